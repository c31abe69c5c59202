#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "config/selection_memory.h"
#include "unprivileged.h"

namespace fs = std::filesystem;
using config::SelectionMemory;

namespace {

class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("memory_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::all);  // reachable for the unprivileged child
        path = (dir / "DefaultModuleFile.TXT").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string read() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    SelectionMemory loaded(const std::string& bytes) {
        write(bytes);
        SelectionMemory memory;
        memory.Load(path);
        return memory;
    }
    static std::string lookup(const SelectionMemory& memory, const std::string& model) {
        const config::RememberedSelection found = memory.FindRememberedCurrent(model);
        EXPECT_EQ(found.model, model);
        return found.current;
    }

    fs::path dir;
    std::string path;
};

}  // namespace

TEST_F(Memory, LoadsEveryKindOfLineEnd) {
    struct Case {
        std::string bytes;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"A=1\r\nB=2\r\n", {"A=1", "B=2"}},
        {"A=1\nB=2", {"A=1", "B=2"}},  // LF only, last line without an end
        {"A=1\rB=2\r", {"A=1", "B=2"}},
        {"A=1\r\n\r\nB=2\n", {"A=1", "", "B=2"}},  // empty line kept
        {"A=1\r\nB=2\0C=3\r\n", {"A=1", "B=2"}},   // NUL ends the content
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loaded(c.bytes).entries(), c.entries) << testing::PrintToString(c.bytes);
    }
}

TEST_F(Memory, ModelsMatchTheirOwnLineExactly) {
    // The old containment rule gave A1 the 700mA of A10 and a model "350" the
    // line X=350mA.
    const SelectionMemory memory =
        loaded("A10=700mA\r\nA1=350mA\r\nX=350mA\r\nLegacy\r\nM=a=b\r\na1=999\r\n");
    EXPECT_EQ(lookup(memory, "A1"), "350mA");
    EXPECT_EQ(lookup(memory, "A10"), "700mA");
    EXPECT_EQ(lookup(memory, "350"), "");
    EXPECT_EQ(lookup(memory, "Legacy"), "") << "a line without = belongs to no model";
    EXPECT_EQ(lookup(memory, "M"), "a=b");
    EXPECT_EQ(lookup(memory, "Unknown"), "");
}

TEST_F(Memory, EmptyModelGivesTheMostRecentSelection) {
    struct Case {
        std::string bytes, model, current;
    };
    for (const Case& c : std::vector<Case>{{"B=500mA\r\nA=1\r\n", "B", "500mA"},
                                           {"=\r\nA=1\r\n", "", ""},
                                           {"Legacy\r\n", "", "Legacy"},
                                           {"\r\nA=1\r\n", "", ""},
                                           {"", "", ""}}) {
        const config::RememberedSelection found = loaded(c.bytes).FindRememberedCurrent("");
        EXPECT_EQ(found.model, c.model) << c.bytes;
        EXPECT_EQ(found.current, c.current) << c.bytes;
    }
}

TEST_F(Memory, RememberingMovesTheModelsOwnLineToTheTopAndSavesWithCrLf) {
    SelectionMemory memory = loaded("A10=700mA\nA1=350mA\nLegacy\n");
    memory.RememberSelection("A1", "500mA", path);
    EXPECT_EQ(read(), "A1=500mA\r\nA10=700mA\r\nLegacy\r\n");
    memory.RememberSelection("B", "", path);
    memory.RememberSelection("", "", path);
    EXPECT_EQ(read(), "=\r\nB=\r\nA1=500mA\r\nA10=700mA\r\nLegacy\r\n");
}

TEST_F(Memory, MissingFileIsCreatedByTheFirstSave) {
    SelectionMemory memory;
    memory.Load(path);
    EXPECT_TRUE(memory.entries().empty());
    memory.RememberSelection("ModelA", "350mA", path);
    EXPECT_EQ(read(), "ModelA=350mA\r\n");
}

TEST_F(Memory, SaveFailuresNameTheFileAndKeepTheChangeInMemory) {
    for (const std::string& target : {std::string(), (dir / "no" / "such" / "dir.txt").string()}) {
        SelectionMemory memory;
        try {
            memory.RememberSelection("ModelA", "350mA", target);
            ADD_FAILURE() << "saved to " << target;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file " + target);
        }
        EXPECT_EQ(memory.entries(), std::vector<std::string>{"ModelA=350mA"});
    }
}

TEST_F(Memory, ReadOnlyFileIsNotReplaced) {
    write("A=1\r\n");
    ::chmod(path.c_str(), 0444);
    const int outcome = runUnprivileged([&] {
        SelectionMemory memory;
        memory.Load(path);
        try {
            memory.RememberSelection("B", "2", path);
        } catch (const std::runtime_error&) {
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(read(), "A=1\r\n");
}

TEST_F(Memory, UnreadableFileIsReportedAndNeverOverwritten) {
    write("A=1\r\n");
    ::chmod(path.c_str(), 0);
    const int outcome = runUnprivileged([&] {
        SelectionMemory memory;
        try {
            memory.Load(path);
            return 1;
        } catch (const std::runtime_error& error) {
            if (std::string(error.what()).find(path) == std::string::npos)
                return 2;
        }
        if (!memory.entries().empty())
            return 3;
        try {
            memory.RememberSelection("B", "2", path);
            return 4;
        } catch (const std::runtime_error& error) {
            return std::string(error.what()).find(path) == std::string::npos ? 5 : 0;
        }
    });
    EXPECT_EQ(outcome, 0);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(read(), "A=1\r\n");
}

// A shared memory file in a folder the user may not add files to.
TEST_F(Memory, WritableFileInLockedFolderIsRewrittenInPlaceAndSaidOnce) {
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const std::string file = (locked / "memory.txt").string();
    std::ofstream(file, std::ios::binary) << "A=1\r\n";
    ::chmod(file.c_str(), 0666);
    ::chmod(locked.c_str(), 0555);
    struct stat before {};
    ::stat(file.c_str(), &before);
    const int outcome = runUnprivileged([&] {
        SelectionMemory memory;
        memory.Load(file);
        const std::string first = memory.RememberSelection("B", "2", file);
        const std::string second = memory.RememberSelection("C", "3", file);
        if (first.find(file) == std::string::npos || first.find("in place") == std::string::npos)
            return 1;
        return second.empty() ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "C=3\r\nB=2\r\nA=1\r\n");
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);

    // Folder and file both refused: the save fails and the file stays as it was.
    ::chmod(file.c_str(), 0444);
    const int refused = runUnprivileged([&] {
        SelectionMemory memory;
        memory.Load(file);
        try {
            memory.RememberSelection("D", "4", file);
        } catch (const std::runtime_error& error) {
            return std::string(error.what()) == "Cannot create file " + file ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(refused, 0);
    ::chmod(locked.c_str(), 0755);
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "C=3\r\nB=2\r\nA=1\r\n");
}

TEST_F(Memory, RelativePathFollowsTheWorkingDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    SelectionMemory memory;
    memory.RememberSelection("A", "1", "DefaultModuleFile.TXT");
    fs::current_path(before);
    EXPECT_EQ(read(), "A=1\r\n");
}

// A save is skipped only when the selection already leads the list and the file itself: a file
// that another program rewrote since it was loaded, or one cut short, is saved again.
TEST_F(Memory, SavedFirstAsksTheFileAsWellAsTheList) {
    struct Case {
        const char* loadedFrom;
        const char* fileNow;
        bool saved;
    };
    for (const Case& c : {
             Case{"A1=350mA\r\nA10=700mA\r\n", "A1=350mA\r\nA10=700mA\r\n", true},
             Case{"A1=350mA\n", "A1=350mA\n", true},
             Case{"A10=700mA\r\nA1=350mA\r\n", "A10=700mA\r\nA1=350mA\r\n", false},
             Case{"A1=350mA\r\n", "A1=700mA\r\nA1=350mA\r\n", false},  // another program's
             Case{"A1=350mA\r\n", "A1=350mA", false},                   // cut short
             Case{"A1=350mA\r\n", "A1=350mAX\r\n", false},
             Case{"A1=350mA\r\n", "", false},
         }) {
        const SelectionMemory memory = loaded(c.loadedFrom);
        write(c.fileNow);
        EXPECT_EQ(memory.savedFirst("A1", "350mA", path), c.saved) << c.loadedFrom << c.fileNow;
    }
    fs::remove(path);
    EXPECT_FALSE(loaded("A1=350mA\r\n").savedFirst("A1", "350mA", (dir / "gone").string()));
}
