#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace clitest {

namespace fs = std::filesystem;

struct Result {
    int status = -1;  // exit status; -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `program` in `directory` with the arguments as bytes (no re-encoding)
// and `changes` to the environment (an empty value removes the variable).
inline Result runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                         const fs::path& directory,
                         const std::map<std::string, std::string>& changes = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (changes.count(entry.substr(0, entry.find('='))) == 0) {
            environment.push_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            environment.push_back(name + "=" + value);
        }
    }
    std::vector<char*> envp, argv;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string programText = program.string();
    std::vector<std::string> args = arguments;
    argv.push_back(programText.data());
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const fs::path outPath = directory / ".run.out", errPath = directory / ".run.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The program's working directory is the station's folder (the memory file is relative).
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Result run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << programText;
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

inline QJsonObject parseJson(const std::string& out) {
    // Exactly one object, on one line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << out;
    EXPECT_TRUE(document.isObject()) << out;
    return document.object();
}

inline std::string str(const QJsonObject& object, const char* key) {
    EXPECT_TRUE(object.contains(key)) << key;
    return object.value(key).toString().toStdString();
}

// The settings most tests use: two models, and one whose code does not fit a request.
inline std::string standardSettings(const std::string& extra = "") {
    return "[SYSTEM]\nDefaultModuleFile=DefaultModuleFile.TXT\nCaption=Current Writer\n"
           "ProductName=Module Type A\nDebug=1\n" +
           extra +
           "[SelectModule]\nModelA=1\nModelB=1\nLong=1\n"
           "[ModelA]\n350mA=0A0B0C0D\n700mA=0A0B0C1E\n"
           "[ModelB]\n500mA=0B0C0D0E\n"
           "[Long]\nBig=" +
           std::string(44, 'A') + "\n";
}

// A copy of the program folder of its own: the command line, the simulated board
// and its control program, and a settings file; the board starts with a blank tag.
class CommandLineFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cw-cli-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char* file : {CW_CLI_PROGRAM, CW_LABEL_MODULE, SIM_LIBRARY, SIM_CONTROL}) {
            fs::copy_file(file, dir_ / fs::path(file).filename());
        }
        ::unsetenv("CR95HF_SIM_DIR");  // the board keeps its files beside itself, in this copy
        settings(standardSettings());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void settings(const std::string& ini) const { writeFile(dir_ / "currentwriter.ini", ini); }

    Result cli(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}) const {
        return runProgram(dir_ / "currentwriter-cli", arguments, dir_, environment);
    }
    Result sim(const std::vector<std::string>& arguments) const {
        return runProgram(dir_ / "cr95hf-sim", arguments, dir_);
    }
    std::string block0() const {
        std::string out = sim({"read", "0"}).out;
        return out.substr(0, out.find('\n'));
    }
    void setBlock0(const std::string& hex) const { ASSERT_EQ(sim({"write", "0", hex}).status, 0); }

    // Every day file's lines, oldest day first, without time stamps; checks each line's form.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        if (!fs::exists(dir_ / "LOG")) {
            return lines;
        }
        std::vector<fs::path> days;
        for (const auto& entry : fs::directory_iterator(dir_ / "LOG")) {
            days.push_back(entry.path());
        }
        std::sort(days.begin(), days.end());
        for (const fs::path& day : days) {
            std::istringstream in(readFile(day / "currentwriter.txt"));
            for (std::string line; std::getline(in, line);) {
                EXPECT_TRUE(line.size() >= 14 && line.back() == '\r' && line[12] == ' ') << line;
                lines.push_back(line.substr(13, line.size() - 14));
            }
        }
        return lines;
    }
    std::string memory() const { return readFile(dir_ / "DefaultModuleFile.TXT"); }

    fs::path dir_;
};

}  // namespace clitest
