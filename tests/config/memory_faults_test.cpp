// Every step of the memory save made to fail through the file-system seam,
// with the write sequence driven as "Write Data" drives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "canned_answers.h"
#include "config/selection_memory.h"
#include "fake_reader.h"
#include "faulty_file_system.h"
#include "reader/tag_write.h"
#include "recording_view.h"

namespace fs = std::filesystem;
using Step = FaultyFileSystem::Step;
using Fault = FaultyFileSystem::Fault;

namespace {

const std::string kOld = "ModelB=500mA\r\nA=1\r\n";

struct SaveFault {
    const char* name;
    std::vector<Fault> faults;
};

void PrintTo(const SaveFault& fault, std::ostream* out) {
    *out << fault.name;
}

class MemorySaveFault : public ::testing::TestWithParam<SaveFault> {
protected:
    void SetUp() override {
        // A folder of its own, so runs in other checkouts never share it.
        dir = fs::temp_directory_path() / (std::string("memory_faults_") + GetParam().name + "_" +
                                           std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "memory.txt").string();
        std::ofstream(path, std::ios::binary) << kOld;
        view.model = "ModelA";
        view.current = "350mA";
        view.code = "0A0B0C0D";
        hooks.select = [](const std::string&, const std::string&) {};
        hooks.remember = [this](const std::string& model, const std::string& current) {
            memory.RememberSelection(model, current, path);
        };
        hooks.printLabel = [](const std::string&) {};
        fake.set("SendReceive", 0, kWriteDone);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string read() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
    std::string path;
    FaultyFileSystem files;
    config::SelectionMemory memory{files};
    FakeReader fake{FAKE_FULL};
    reader::ReaderBinding binding{FAKE_FULL};
    RecordingView view;
    reader::WriteHooks hooks;
};

}  // namespace

TEST_P(MemorySaveFault, OldFileStaysWholeAndNothingIsSent) {
    for (const Fault& fault : GetParam().faults) {
        files.add(fault);
    }
    memory.Load(path);
    try {
        reader::runTagWrite(binding, view, hooks);
        ADD_FAILURE() << "the write went on after a failed save";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + path);
    }
    EXPECT_EQ(fake.calls(), "");
    EXPECT_EQ(read(), kOld);
    EXPECT_EQ(filesInFolder(), 1u) << "no temporary file left behind";

    // The fault has passed: the next write saves and reaches the tag.
    reader::runTagWrite(binding, view, hooks);
    EXPECT_EQ(fake.lastRequest(), "0221000A0B0C0D");
    EXPECT_EQ(read(), "ModelA=350mA\r\n" + kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MemorySaveFault,
    ::testing::Values(SaveFault{"temporaryFileNotCreated",
                                {{Step::CreateTemporary, std::errc::too_many_files_open}}},
                      SaveFault{"shortWriteThenFullDisk",
                                {{Step::Write, std::errc::no_space_on_device, 0, 1, 5}}},
                      SaveFault{"fullDisk", {{Step::Write, std::errc::no_space_on_device}}},
                      SaveFault{"ioErrorOnFlush", {{Step::Flush, std::errc::io_error}}},
                      SaveFault{"ioErrorOnClose", {{Step::Close, std::errc::io_error}}},
                      SaveFault{"renameFails",
                                {{Step::Replace, std::errc::device_or_resource_busy}}},
                      // The folder refuses the temporary file, and the rewrite in place fails too.
                      SaveFault{"folderAndFileRefused",
                                {{Step::CreateTemporary, std::errc::permission_denied},
                                 {Step::OpenOverwrite, std::errc::permission_denied}}},
                      SaveFault{"inPlaceFullDiskHalfWay",
                                {{Step::CreateTemporary, std::errc::permission_denied},
                                 {Step::Write, std::errc::no_space_on_device, 0, 1, 8}}},
                      SaveFault{"inPlaceIoErrorOnFlush",
                                {{Step::CreateTemporary, std::errc::permission_denied},
                                 {Step::Flush, std::errc::io_error}}}),
    [](const auto& info) { return std::string(info.param.name); });
