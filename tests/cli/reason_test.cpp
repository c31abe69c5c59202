// The JSON's reason for every fault the simulated board can play, in the window's own write and
// in production mode: a test sequencer branches on it.
#include "cli_fixture.h"

namespace clitest {
namespace {

// One row of the table: how the station and the board are prepared, what is run, and what the
// status and the JSON must then say.
struct Fault {
    // Also used as the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string production;  // the [PRODUCTION] keys; empty: none
    // cr95hf-sim commands; "cli ..." runs the command line first, "remove-library" removes the
    // board's library
    std::vector<std::vector<std::string>> board;
    std::vector<std::string> arguments;  // after --json
    int status;
    // Empty for a run that passes, and then the JSON must carry no reason either.
    std::string reason;
    std::string result;  // the JSON's result; empty: not checked
};
// GoogleTest finds this function by the argument's type and prints the name in place of the
// struct's bytes.
void PrintTo(const Fault& c, std::ostream* out) {
    *out << c.name;
}

class FaultTest : public CommandLineFolder, public ::testing::WithParamInterface<Fault> {};

// The order of steps counts: settings first, then a known tag, then the board's faults, and last
// the one run that is judged.
TEST_P(FaultTest, CarriesItsReason) {
    const Fault& c = GetParam();
    // Rows without production keys keep the settings the fixture made.
    if (!c.production.empty()) {
        settings(standardSettings() + "[PRODUCTION]\n" + c.production);
        // One row names this directory as its record store. A directory cannot be opened as a
        // database file, which brings about store_failed.
        fs::create_directory(dir_ / "folder");
    }
    // The block is set before the board's commands, so a row can still overwrite it, as read_blank
    // does with 00000000. The value is not blank, which read_passes depends on.
    setBlock0("01020304");
    for (const auto& command : c.board) {
        if (command == std::vector<std::string>{"remove-library"}) {
            fs::remove(dir_ / "libCR95HF.so");
        } else if (command[0] == "cli") {
            // The leading "cli" is dropped and the rest are the arguments. This run must pass,
            // because it makes the record that the duplicate and export rows rely on.
            ASSERT_EQ(cli({command.begin() + 1, command.end()}).status, 0);
        } else {
            // A simulator command that fails ends the test here; otherwise the run would be judged
            // without its fault.
            ASSERT_EQ(sim(command).status, 0) << command[0];
        }
    }
    std::vector<std::string> arguments = c.arguments;
    // The switch is added here for every row, so the rows list only what differs.
    arguments.insert(arguments.begin(), "--json");
    const Result run = cli(arguments);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const QJsonObject object = parseJson(run.out);
    EXPECT_EQ(str(object, "reason"), c.reason) << str(object, "detail");
    // ok and detail both follow from the status: with 0, ok is true and detail is empty. With any
    // other status, including 3 for a duplicate, ok is false and detail must say something.
    EXPECT_EQ(object.value("ok").toBool(), c.status == 0);
    EXPECT_EQ(str(object, "detail").empty(), c.status == 0) << str(object, "detail");
    // Rows for commands such as detect or export leave the result empty, and it is then not
    // compared.
    if (!c.result.empty()) {
        EXPECT_EQ(str(object, "result"), c.result);
    }
}

const std::vector<std::string> kWrite = {"--no-label", "write", "ModelA", "700mA"};
const std::vector<std::string> kRead = {"read", "ModelA"};
const std::vector<std::string> kDetect = {"detect"};
// Rows with these keys verify what was written, keep records and refuse a tag already written.
const std::string kProduction = "Verify=1\nRecords=records.sqlite\nDuplicateGuard=1\n";
using Board = std::vector<std::vector<std::string>>;
const Board kUnplugged = {{"unplug"}};
const Board kNoLibrary = {{"remove-library"}};
const Board kLifted = {{"lift"}};
const Board kCrc = {{"fault", "crc", "on"}};
const Board kCollision = {{"fault", "collision", "on"}};
const Board kTagError = {{"fault", "write-error", "on"}};
// The tag gives no answer at all, so the expected reason is no_tag, where kTagError expects
// write_failed.
const Board kTimeout = {{"fault", "write-error", "timeout"}};
// The write is reported as done but does not hold, so only a verify can notice it.
const Board kLost = {{"fault", "write-lost", "on"}};
const Board kLocked = {{"lock", "0"}};
// fail-entry makes one function of the reader's library fail, named exactly as the library exports
// it. The three boards differ in the step that fails: exchange, connection or protocol selection.
const Board kNoExchange = {{"fault", "fail-entry", "CR95HFDll_SendReceive", "on"}};
const Board kNoConnection = {{"fault", "fail-entry", "CR95HFDLL_USBconnect", "on"}};
const Board kNoSelect = {{"fault", "fail-entry", "CR95HFDll_Select", "on"}};

// Most board faults appear twice, with the window's own write and with production keys, and must
// give the same reason in both. A lost write is the exception: without verify it passes with
// status 0, while Verify=1 turns it into verify_mismatch. Rows with an empty result are those for
// detect, export and report, and the one whose store cannot be opened. A new fault needs a row
// here with a name of its own, since the function at the end makes the test's name from it.
INSTANTIATE_TEST_SUITE_P(
    Matrix, FaultTest,
    ::testing::Values(
        Fault{"write_passes", "", {}, kWrite, 0, "", "pass"},
        Fault{"read_passes", "", {}, kRead, 0, "", "pass"},  // 01020304: no current, not blank
        Fault{"read_blank", "", {{"write", "0", "00000000"}}, kRead, 1, "blank_tag", "fail"},
        Fault{"detect_passes", "", {}, kDetect, 0, "", ""},
        Fault{"write_no_library", "", kNoLibrary, kWrite, 1, "no_reader_library", "fail"},
        Fault{"read_no_library", "", kNoLibrary, kRead, 1, "no_reader_library", "fail"},
        Fault{"detect_no_library", "", kNoLibrary, kDetect, 1, "no_reader_library", ""},
        Fault{"write_unplugged", "", kUnplugged, kWrite, 1, "reader_not_ready", "fail"},
        Fault{"read_unplugged", "", kUnplugged, kRead, 1, "reader_not_ready", "fail"},
        Fault{"detect_unplugged", "", kUnplugged, kDetect, 1, "reader_not_ready", ""},
        Fault{"write_no_connection", "", kNoConnection, kWrite, 1, "reader_not_ready", "fail"},
        Fault{"detect_no_select", "", kNoSelect, kDetect, 1, "reader_not_ready", ""},
        Fault{"read_no_select", "", kNoSelect, kRead, 1, "reader_not_ready", "fail"},
        Fault{"write_no_exchange", "", kNoExchange, kWrite, 1, "reader_error", "fail"},
        Fault{"read_no_exchange", "", kNoExchange, kRead, 1, "reader_error", "fail"},
        Fault{"write_no_tag", "", kLifted, kWrite, 1, "no_tag", "fail"},
        Fault{"read_no_tag", "", kLifted, kRead, 1, "no_tag", "fail"},
        Fault{"write_tag_silent", "", kTimeout, kWrite, 1, "no_tag", "fail"},
        Fault{"write_crc", "", kCrc, kWrite, 1, "crc_error", "fail"},
        Fault{"read_crc", "", kCrc, kRead, 1, "crc_error", "fail"},
        Fault{"write_collision", "", kCollision, kWrite, 1, "collision", "fail"},
        Fault{"read_collision", "", kCollision, kRead, 1, "collision", "fail"},
        Fault{"write_tag_error", "", kTagError, kWrite, 1, "write_failed", "fail"},
        Fault{"write_tag_error_code",
              "",
              {{"fault", "write-error", "13"}},
              kWrite,
              1,
              "write_failed",
              "fail"},
        Fault{"write_locked", "", kLocked, kWrite, 1, "write_failed", "fail"},
        // Without a verify a torn write is not seen: the window's own write passes it too.
        Fault{"write_lost_unverified", "", kLost, kWrite, 0, "", "pass"},
        Fault{"production_passes", kProduction, {}, kWrite, 0, "", "pass"},
        Fault{"production_no_tag", kProduction, kLifted, kWrite, 1, "no_tag", "fail"},
        Fault{"production_crc", kProduction, kCrc, kWrite, 1, "crc_error", "fail"},
        Fault{"production_collision", kProduction, kCollision, kWrite, 1, "collision", "fail"},
        Fault{"production_tag_error", kProduction, kTagError, kWrite, 1, "write_failed", "fail"},
        Fault{"production_tag_silent", kProduction, kTimeout, kWrite, 1, "no_tag", "fail"},
        Fault{"production_locked", kProduction, kLocked, kWrite, 1, "write_failed", "fail"},
        Fault{"production_lost", kProduction, kLost, kWrite, 1, "verify_mismatch", "fail"},
        Fault{"production_no_exchange", kProduction, kNoExchange, kWrite, 1, "reader_error",
              "fail"},
        Fault{"production_unplugged", kProduction, kUnplugged, kWrite, 1, "reader_not_ready",
              "fail"},
        Fault{"production_store_unusable",
              "Verify=1\nRecords=folder\n",
              {},
              kWrite,
              1,
              "store_failed",
              ""},
        Fault{"export_of_a_missing_store",
              "Records=none.sqlite\n",
              {},
              {"export-records", "x.csv"},
              1,
              "store_failed",
              ""},
        Fault{"report_of_a_missing_store",
              "Records=none.sqlite\n",
              {},
              {"report", "x.html"},
              1,
              "store_failed",
              ""},
        Fault{"production_duplicate",
              kProduction,
              {{"cli", "--no-label", "write", "ModelA", "700mA"}},
              kWrite,
              3,
              "duplicate",
              "duplicate"},
        Fault{"export_to_a_missing_folder",
              kProduction,
              {{"cli", "--no-label", "write", "ModelA", "700mA"}},
              {"export-records", "no/x.csv"},
              1,
              "file_failed",
              ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clitest
