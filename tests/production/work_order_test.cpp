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

    // Each device's line is appended to the header; read again as a restart would.
    EXPECT_EQ(read(dir / "currentwriter.order"),
              "[ORDER]\nNumber=4711\nModel=ModelA\nCurrent=350mA\nQuantity=2\n"
              "Started=2027-01-04 11:52:00\nPassed=E004015000000001\nPassed=E004015000000002\n");
    const auto again = WorkOrderFile(dir.string()).load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->done(), 2);

    EXPECT_EQ(file.end()->number, "4711");
    EXPECT_FALSE(fs::exists(dir / "currentwriter.order"));
    EXPECT_FALSE(file.end());
    EXPECT_FALSE(file.countPassed("E004015000000003"));  // no order: nothing counted
}

TEST_F(OrderFolder, UnknownUidsCountEachPass) {
    const WorkOrderFile file(dir.string());
    file.start(order(3));
    file.countPassed("");
    const auto o = file.countPassed("");
    EXPECT_EQ(o->done(), 2);
    EXPECT_EQ(production::orderLine(*o), "Order 4711: ModelA 350mA, 2 of 3 done, 1 to go");
}

// A hand-edited file may name a tag twice, or in another spelling of its case.
TEST_F(OrderFolder, EachTagCountsOnceHoweverOftenTheFileNamesIt) {
    const std::string head = "[ORDER]\nNumber=1\nModel=A\nCurrent=B\nQuantity=9\n";
    const struct {
        const char* passed;
        int done;
    } cases[] = {
        {"Passed=E004015000000001\nPassed=E004015000000001\n", 1},
        {"Passed=E004015000000001\nPassed=E004015000000002\nPassed=E004015000000001\n", 2},
        {"Passed=e004015000000001\nPassed=E004015000000001\n", 2},  // as the reader gave them
        {"Passed=X1\nPassed=X1\nPassed=\nPassed=\n", 3},            // unknown UIDs count each
    };
    const WorkOrderFile file(dir.string());
    for (const auto& c : cases) {
        EXPECT_EQ(production::parseWorkOrder(head + c.passed).done(), c.done) << c.passed;
        std::ofstream(dir / "currentwriter.order", std::ios::binary) << head + c.passed;
        EXPECT_EQ(file.load()->done(), c.done) << c.passed;
        // A tag the file names already is not counted again.
        EXPECT_EQ(file.countPassed("E004015000000001")->done(), c.done + (c.done == 3 ? 1 : 0))
            << c.passed;
    }
}

// A crash in the middle of a device's append leaves a line without its end: that device is not
// counted (the order still reads), and its piece goes before the next device's line.
TEST_F(OrderFolder, ALineACrashCutShortCountsNothingAndIsCutOff) {
    const std::string head =
        "[ORDER]\nNumber=1\nModel=A\nCurrent=B\nQuantity=9\nPassed=E004015000000001\n";
    for (const char* torn :
         {"P", "Pass", "Passed", "Passed=", "Passed=E00401500000", "Passed=E0\r"}) {
        std::ofstream(dir / "currentwriter.order", std::ios::binary) << head + torn;
        const WorkOrderFile file(dir.string());
        EXPECT_EQ(file.load()->done(), 1) << torn;
        EXPECT_EQ(WorkOrderFile(dir.string()).load()->done(), 1) << torn;
        EXPECT_EQ(file.countPassed("E004015000000002")->done(), 2) << torn;
        EXPECT_EQ(read(dir / "currentwriter.order"), head + "Passed=E004015000000002\n") << torn;
        EXPECT_EQ(WorkOrderFile(dir.string()).load()->done(), 2) << torn;
    }
    // A hand-edited file whose last line has no line end keeps that line.
    std::ofstream(dir / "currentwriter.order", std::ios::binary)
        << "[ORDER]\nNumber=1\nModel=A\nCurrent=B\nQuantity=9";
    const WorkOrderFile file(dir.string());
    EXPECT_EQ(file.load()->quantity, 9);
    EXPECT_EQ(file.countPassed("E004015000000002")->done(), 1);
    EXPECT_EQ(read(dir / "currentwriter.order"),
              "[ORDER]\nNumber=1\nModel=A\nCurrent=B\nQuantity=9\nPassed=E004015000000002\n");
    EXPECT_EQ(file.load()->done(), 1);
}

// The window keeps what it read: what another program changes meanwhile is seen all the same.
TEST_F(OrderFolder, AFileKeptOpenSeesAnotherProgramsChanges) {
    const WorkOrderFile window(dir.string());
    window.start(order(5));
    window.countPassed("E004015000000001");
    EXPECT_EQ(window.load()->done(), 1);
    // The command line counts two more (one of them the window's).
    WorkOrderFile(dir.string()).countPassed("E004015000000002");
    WorkOrderFile(dir.string()).countPassed("E004015000000001");
    EXPECT_EQ(window.load()->done(), 2);
    EXPECT_EQ(window.countPassed("E004015000000002")->done(), 2);
    // ... ends it and starts one of the same header: none counted yet.
    WorkOrderFile(dir.string()).end();
    EXPECT_FALSE(window.load());
    WorkOrderFile(dir.string()).start(order(5));
    EXPECT_EQ(window.load()->done(), 0);
    WorkOrderFile(dir.string()).countPassed("E004015000000003");
    EXPECT_EQ(window.countPassed("E004015000000001")->done(), 2);
    // A hand edit that is no append is read whole.
    std::ofstream(dir / "currentwriter.order", std::ios::binary)
        << "[ORDER]\nNumber=2\nModel=A\nCurrent=B\nQuantity=1\n"
           "Started=2027-01-04 11:52:00\nPassed=E004015000000001\nPassed=E004015000000002\n"
           "Passed=E004015000000003\n";
    EXPECT_EQ(window.load()->number, "2");
    EXPECT_EQ(window.load()->done(), 3);
    std::ofstream(dir / "currentwriter.order", std::ios::app | std::ios::binary) << "Quantity=x\n";
    EXPECT_THROW(window.load(), WorkOrderError);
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

TEST_F(OrderFolder, NumbersAndQuantities) {
    EXPECT_EQ(production::orderNumberProblem("WO-2027/001"), "");
    for (const std::string& bad : {std::string(), std::string("a\nb"), std::string(" 1"),
                                   std::string(65, '1'), std::string("a\x7f")}) {
        EXPECT_NE(production::orderNumberProblem(bad), "") << bad;
    }
    // A new order's number is no spreadsheet formula in the CSV export; an order file that
    // holds one already still reads.
    for (const std::string& formula :
         {std::string("=HYPERLINK(\"http://x\")"), std::string("+1"), std::string("-1"),
          std::string("@SUM(A1)"), std::string("\t1"), std::string("\r1")}) {
        EXPECT_NE(production::newOrderNumberProblem(formula), "") << formula;
        WorkOrder o;
        o.number = formula;
        o.model = "A";
        o.current = "B";
        o.quantity = 1;
        EXPECT_THROW(WorkOrderFile(dir.string()).start(o), WorkOrderError) << formula;
    }
    EXPECT_EQ(production::newOrderNumberProblem("WO-1"), "");
    EXPECT_EQ(
        production::parseWorkOrder("[ORDER]\nNumber=-1\nModel=A\nCurrent=B\nQuantity=1\n").number,
        "-1");
    EXPECT_EQ(production::parseQuantity("2"), 2);
    EXPECT_EQ(production::parseQuantity("1000000"), 1000000);
    for (const char* bad : {"", "0", "-1", "+2", "1000001", "2.0", " 2", "99999999999"}) {
        EXPECT_FALSE(production::parseQuantity(bad)) << bad;
    }
}

}  // namespace
