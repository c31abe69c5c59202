#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "production/work_order.h"

namespace fs = std::filesystem;
using production::WorkOrder;
using production::WorkOrderError;
using production::WorkOrderFile;

namespace {

class OrderFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("work_order_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static WorkOrder order(int quantity) {
        WorkOrder o;
        o.number = "4711";
        o.model = "ModelA";
        o.current = "350mA";
        o.quantity = quantity;
        o.started = "2027-01-04 11:52:00";
        return o;
    }

    fs::path dir;
};

TEST_F(OrderFolder, StartCountAndEndThroughTheFile) {
    const WorkOrderFile file(dir.string());
    EXPECT_FALSE(file.load());
    file.start(order(2));
    EXPECT_EQ(read(dir / "currentwriter.order"),
              "[ORDER]\nNumber=4711\nModel=ModelA\nCurrent=350mA\nQuantity=2\n"
              "Started=2027-01-04 11:52:00\n");
    // Another order waits until this one ends.
    EXPECT_THROW(file.start(order(5)), WorkOrderError);

    EXPECT_EQ(file.countPassed("E004015000000001")->done(), 1);
    // The same tag written again (an override) is one device.
    EXPECT_EQ(file.countPassed("E004015000000001")->done(), 1);
    const auto full = file.countPassed("E004015000000002");
    EXPECT_TRUE(full->complete());
    EXPECT_EQ(full->remaining(), 0);
    EXPECT_EQ(production::orderLine(*full), "Order 4711: ModelA 350mA, complete, 2 of 2 done");

    // Read again as a restart would.
    const auto again = WorkOrderFile(dir.string()).load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->passed, (std::vector<std::string>{"E004015000000001", "E004015000000002"}));

    EXPECT_EQ(file.end()->number, "4711");
    EXPECT_FALSE(fs::exists(dir / "currentwriter.order"));
    EXPECT_FALSE(file.end());
    EXPECT_FALSE(file.countPassed("E004015000000003"));  // no order: nothing counted
}

TEST_F(OrderFolder, UnknownUidsCountEachPass) {
    WorkOrder o = order(3);
    EXPECT_TRUE(o.countPassed(""));
    EXPECT_TRUE(o.countPassed(""));
    EXPECT_EQ(o.done(), 2);
    EXPECT_EQ(production::orderLine(o), "Order 4711: ModelA 350mA, 2 of 3 done, 1 to go");
}

TEST_F(OrderFolder, AnUnreadableOrderStopsTheStationButCanBeEnded) {
    const WorkOrderFile file(dir.string());
    for (const char* text :
         {"Number=1\nModel=A\nCurrent=B\nQuantity=2\n",  // no section
          "[ORDER]\nNumber=1\nModel=A\nCurrent=B\nQuantity=0\n",
          "[ORDER]\nNumber=1\nModel=A\nQuantity=2\n", "[ORDER]\nModel=A\nCurrent=B\nQuantity=2\n",
          "[ORDER]\nNumber=1\nModel=A\nCurrent=B\nQuantity=2x\n"}) {
        std::ofstream(dir / "currentwriter.order", std::ios::binary) << text;
        EXPECT_THROW(file.load(), WorkOrderError) << text;
        EXPECT_THROW(file.countPassed("E0"), WorkOrderError) << text;
    }
    EXPECT_TRUE(file.end());
    EXPECT_FALSE(file.load());
}

TEST_F(OrderFolder, ReadsWindowsLineEndsAndIgnoresUnknownKeys) {
    const WorkOrder o = production::parseWorkOrder(
        "[ORDER]\r\nNumber=A=1\r\nModel=M\r\nCurrent=C\r\nQuantity=1\r\nLater=x\r\n"
        "Passed=E0\r\n");
    EXPECT_EQ(o.number, "A=1");
    EXPECT_TRUE(o.complete());
}

TEST(OrderFields, NumbersAndQuantities) {
    EXPECT_EQ(production::orderNumberProblem("WO-2027/001"), "");
    for (const std::string& bad : {std::string(), std::string("a\nb"), std::string(" 1"),
                                   std::string(65, '1'), std::string("a\x7f")}) {
        EXPECT_NE(production::orderNumberProblem(bad), "") << bad;
    }
    EXPECT_EQ(production::parseQuantity("2"), 2);
    EXPECT_EQ(production::parseQuantity("1000000"), 1000000);
    for (const char* bad : {"", "0", "-1", "+2", "1000001", "2.0", " 2", "99999999999"}) {
        EXPECT_FALSE(production::parseQuantity(bad)) << bad;
    }
}

}  // namespace
