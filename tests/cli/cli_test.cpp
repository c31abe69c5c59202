// The command line as a test station calls it: the real program, run from a copy of the
// program folder against the simulated board.
#include <QJsonArray>
#include <ctime>
#include <set>

#include "cli_fixture.h"
#include "kept_file_cases.h"
#include "socket_printer.h"
#include "unprivileged.h"

namespace clitest {
namespace {

using Lines = std::vector<std::string>;

// Text output has one line per model, its name followed by CURRENT=CODE pairs; JSON nests the same
// data as an array of models, each with an array of currents. The 44-character code of "Long" is
// listed in full although a write of it is refused (case code_too_long below), so listing does not
// check a code's length.
TEST_F(CommandLineFolder, ListsTheModelsInListOrderWithCurrentsAndCodes) {
    const Result text = cli({"list"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out,
              "ModelA: 350mA=0A0B0C0D 700mA=0A0B0C1E\nModelB: 500mA=0B0C0D0E\nLong: Big=" +
                  std::string(44, 'A') + "\n");

    const Result json = cli({"--json", "list"});
    ASSERT_EQ(json.status, 0);
    const QJsonObject object = parseJson(json.out);
    EXPECT_EQ(str(object, "command"), "list");
    EXPECT_TRUE(object.value("ok").toBool());
    const QJsonArray models = object.value("models").toArray();
    ASSERT_EQ(models.size(), 3);
    EXPECT_EQ(models[0].toObject().value("model").toString(), "ModelA");
    const QJsonArray currents = models[0].toObject().value("currents").toArray();
    ASSERT_EQ(currents.size(), 2);
    EXPECT_EQ(currents[1].toObject().value("current").toString(), "700mA");
    EXPECT_EQ(currents[1].toObject().value("code").toString(), "0A0B0C1E");
    EXPECT_EQ(models[2].toObject().value("model").toString(), "Long");
    EXPECT_EQ(logLines(), Lines{}) << "listing touches nothing and logs nothing";
}

TEST_F(CommandLineFolder, WriteThenReadBackOnTheSimulatedBoard) {
    // --no-label keeps the printer out of the test: the object then reports the label as "skipped"
    // and the exit status depends on the tag alone.
    const Result write = cli({"--json", "--no-label", "write", "ModelA", "700mA"});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.err, "");
    const QJsonObject written = parseJson(write.out);
    EXPECT_EQ(str(written, "command"), "write");
    EXPECT_TRUE(written.value("ok").toBool());
    EXPECT_EQ(str(written, "model"), "ModelA");
    EXPECT_EQ(str(written, "current"), "700mA");
    EXPECT_EQ(str(written, "code"), "0A0B0C1E");
    EXPECT_EQ(str(written, "result"), "pass");
    EXPECT_EQ(str(written, "label"), "skipped");
    EXPECT_EQ(str(written, "detail"), "");
    EXPECT_TRUE(written.value("ms").isDouble());
    EXPECT_EQ(block0(), "0A0B0C1E");
    // The memory line the write leaves behind is also the input of the next run: the read without
    // a model takes "ModelA" from it.
    EXPECT_EQ(memory(), "ModelA=700mA\r\n");

    // Without a model the read looks the code up in the model of the last write, as the
    // window shows it after start-up.
    const Result read = cli({"--json", "read"});
    ASSERT_EQ(read.status, 0) << read.err;
    const QJsonObject got = parseJson(read.out);
    EXPECT_EQ(str(got, "model"), "ModelA");
    EXPECT_EQ(str(got, "code"), "0A0B0C1E");
    EXPECT_EQ(str(got, "current"), "700mA");
    EXPECT_EQ(str(got, "result"), "pass");

    // A model that has no current with this code: the code, and an empty current.
    const Result other = cli({"read", "ModelB"});
    // A code that no current of the model carries is still a good read with exit status 0. The
    // failing counterpart is a blank tag, in ReadOfABlankTagFailsWithItsReason.
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out, "Read Successful: code 0A0B0C1E, current none of model \"ModelB\"\n");

    // Both reads get the same answer because nothing writes to the tag between them. The code
    // 0A0B0C1E stands in it right after 800800.
    const std::string readAnswer = "8008000A0B0C1E206A00";
    // The log is compared whole, over all three runs that appended to it, so a reader call added,
    // dropped or moved fails here. Each run opens with its command line and then connects and
    // selects the protocol anew, as no connection outlives a process. The write request ends in
    // block number 00 and the code: 022100 and 0A0B0C1E. No verifying read follows it, since these
    // settings do not turn production mode on.
    EXPECT_EQ(
        logLines(),
        (Lines{"Command line: --json --no-label write ModelA 700mA",
               "DEMO-CR95HF-A is connected and ready to be used:CR95HF simulator 1.0",
               "ISO15693 protocol selected (Request=010D):0000", "Write iRet=0",
               "Write block 0 (Request=0221000A0B0C1E),Response:80040078F000",
               "Command line: --json read",
               "DEMO-CR95HF-A is connected and ready to be used:CR95HF simulator 1.0",
               "ISO15693 protocol selected (Request=010D):0000", "Read iRet=0",
               "Read block 0 (Request=022000),Response:" + readAnswer, "Command line: read ModelB",
               "DEMO-CR95HF-A is connected and ready to be used:CR95HF simulator 1.0",
               "ISO15693 protocol selected (Request=010D):0000", "Read iRet=0",
               "Read block 0 (Request=022000),Response:" + readAnswer}));
}

// --json and write's own --no-label are taken after the command as before it.
TEST_F(CommandLineFolder, OptionsAfterTheCommand) {
    // The same write as in the test before with both options moved behind the arguments. Neither
    // may be counted as an argument, or the command would be refused for taking two.
    const Result write = cli({"write", "ModelA", "700mA", "--json", "--no-label"});
    ASSERT_EQ(write.status, 0) << write.err;
    const QJsonObject object = parseJson(write.out);
    EXPECT_EQ(str(object, "label"), "skipped");
    EXPECT_EQ(str(object, "reason"), "");
    EXPECT_EQ(block0(), "0A0B0C1E");
    const Result list = cli({"list", "--json"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(str(parseJson(list.out), "command"), "list");
    // Wrong use after the command still answers in JSON.
    const Result wrong = cli({"read", "ModelX", "--json"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(str(parseJson(wrong.out), "reason"), "wrong_use");
}

TEST_F(CommandLineFolder, WriteMovesTheModelToTheTopOfTheMemoryAndKeepsTheOthers) {
    // ModelA starts on the second line with another current. Afterwards it must stand first with
    // the new current and its old line must be gone: a write that merely put a line in front would
    // leave three lines, two of them for ModelA.
    writeFile(dir_ / "DefaultModuleFile.TXT", "ModelB=500mA\r\nModelA=350mA\r\n");
    const Result write = cli({"--no-label", "write", "ModelA", "700mA"});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "Write Successful\n");
    EXPECT_EQ(memory(), "ModelA=700mA\r\nModelB=500mA\r\n");
}

TEST_F(CommandLineFolder, DetectRunsTheSixSteps) {
    const Result run = cli({"--json", "detect"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject object = parseJson(run.out);
    EXPECT_EQ(str(object, "status"), "Detect Successful");
    // Seven lines for six steps: the first is the command line, which is logged ahead of any
    // reader call.
    EXPECT_EQ(logLines(),
              (Lines{"Command line: --json detect", "Get DLL version:CR95HF simulator 1.0",
                     "DEMO-CR95HF-A is connected and ready to be used:CR95HF simulator 1.0",
                     "DEMO-CR95HF-A is connected and USBhandle check OK.",
                     "MCU version:CR95HF simulated board MCU 1.0", "Echo command answer:5500",
                     "ISO15693 protocol selected (Request=010D):0000"}));
}

// A blank tag was never written: the read fails, and says why; its line stays the window's.
TEST_F(CommandLineFolder, ReadOfABlankTagFailsWithItsReason) {
    // Nothing has written to the simulated tag in this test, so block 0 holds 00000000. The exit
    // status and the JSON result say fail, while the text line further down still reads "Read
    // Successful", so a caller has to go by the status and not by the words.
    const Result run = cli({"--json", "read", "ModelA"});
    EXPECT_EQ(run.status, 1) << run.err;
    const QJsonObject object = parseJson(run.out);
    EXPECT_EQ(str(object, "code"), "00000000");
    EXPECT_EQ(str(object, "current"), "");
    EXPECT_EQ(str(object, "result"), "fail");
    EXPECT_EQ(str(object, "reason"), "blank_tag");
    EXPECT_NE(run.err.find("the tag is blank: block 0 holds 00000000"), std::string::npos)
        << run.err;
    const Result text = cli({"read", "ModelA"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "Read Successful: code 00000000, current none of model \"ModelA\"\n");

    // Zeros that are a current's code are that current.
    settings("[SYSTEM]\nDebug=1\n[SelectModule]\nModelC=1\n[ModelC]\nOff=00000000\n");
    // The same tag, now read against a model whose current "Off" has the code 00000000. The
    // look-up of the code has to come before the verdict "blank": tested the other way round, this
    // tag would be reported as blank_tag.
    const Result coded = cli({"--json", "read", "ModelC"});
    EXPECT_EQ(coded.status, 0) << coded.err;
    EXPECT_EQ(str(parseJson(coded.out), "current"), "Off");
    EXPECT_EQ(str(parseJson(coded.out), "reason"), "");
}

// Wrong use: exit status 2, the reason in words, nothing sent to the reader (the board is
// replaced by a library that notes every call) and the memory untouched.
struct WrongUse {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table. The test body compares it with
    // "settings_missing", so renaming that case changes what it does.
    const char* name;
    std::vector<std::string> arguments;
    std::string message;  // a part of the message on standard error
    // The JSON object's reason. The cases that need a record store override it with "no_records";
    // their exit status is 2 all the same.
    std::string reason = "wrong_use";
};
// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Without it, a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const WrongUse& c, std::ostream* out) {
    *out << c.name;
}

// Joins the program folder with the table's parameter. GoogleTest builds a new fixture object for
// every case, so SetUp runs again before each row.
class WrongUseTest : public CommandLineFolder, public ::testing::WithParamInterface<WrongUse> {};

TEST_P(WrongUseTest, ExitsWithTwoAndSendsNothing) {
    // The recording library takes the simulated board's file name, so the program loads it without
    // a change to the settings. Its calls.txt is then the evidence: as long as that file does not
    // exist, no reader call was made.
    fs::remove(dir_ / "libCR95HF.so");
    fs::copy_file(CW_RECORDING_READER, dir_ / "libCR95HF.so");
    // A line for another model, so that a memory file rewritten, emptied or given a new first line
    // shows up in the comparison below.
    writeFile(dir_ / "DefaultModuleFile.TXT", "ModelB=500mA\r\n");
    // A missing settings file cannot be expressed as an argument, so this one case is recognised
    // by its name and prepared here.
    if (std::string(GetParam().name) == "settings_missing") {
        fs::remove(dir_ / "currentwriter.ini");
    }
    const Result run = cli(GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "calls.txt")) << readFile(dir_ / "calls.txt");
    EXPECT_EQ(memory(), "ModelB=500mA\r\n");

    // The same with --json: one object whose detail says why.
    std::vector<std::string> json = GetParam().arguments;
    // Put in front so that the case's own arguments keep their order and their end: an unknown
    // option at the end stays at the end, and the case without any arguments becomes "--json"
    // alone, still without a command.
    json.insert(json.begin(), "--json");
    const Result jsonRun = cli(json);
    EXPECT_EQ(jsonRun.status, 2);
    const QJsonObject object = parseJson(jsonRun.out);
    EXPECT_FALSE(object.value("ok").toBool());
    // Names that are not UTF-8 come out as the window shows them, as Windows-1252.
    std::string message = GetParam().message;
    // Standard error carries the name's bytes as given, but JSON has to be valid UTF-8. So the
    // expected text is converted too: "Mod", E8, "le" becomes "Mod", C3 A8, "le". One replacement
    // is enough because no message in the table holds the byte twice.
    if (const auto at = message.find('\xE8'); at != std::string::npos) {
        message.replace(at, 1, "\xC3\xA8");
    }
    EXPECT_NE(str(object, "detail").find(message), std::string::npos) << str(object, "detail");
    EXPECT_EQ(str(object, "reason"), GetParam().reason);
    EXPECT_FALSE(fs::exists(dir_ / "calls.txt"));
}

// In UTF-8 the byte E8 opens a sequence of three, but the "l" after it (6C) cannot continue one.
// In Windows-1252 the same byte is "è".
const std::string kLatin1Model = "Mod\xE8le";  // not valid UTF-8

// Some rows fix how the arguments are split. An unknown option after the command counts as a
// further argument, so "--force" behind a complete write gives "write takes two arguments", and
// "--no-label" after read is taken for a model's name. Names match exactly: "modela" and "700mA "
// with a trailing blank are unknown. The code "Big" has 44 characters, one above the limit of 43.
// The function at the end takes each test's name from the row.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongUseTest,
    ::testing::Values(
        WrongUse{"no_command", {}, "no command given; the commands are detect, read, write"},
        WrongUse{"unknown_command", {"erase"}, "unknown command \"erase\""},
        WrongUse{"unknown_option",
                 {"--force", "write", "ModelA", "700mA"},
                 "unknown option \"--force\""},
        WrongUse{"unknown_model",
                 {"write", "ModelX", "700mA"},
                 "unknown model \"ModelX\"; the models are \"ModelA\", \"ModelB\", \"Long\""},
        WrongUse{"model_in_other_case", {"write", "modela", "700mA"}, "unknown model \"modela\""},
        WrongUse{"model_not_utf8",
                 {"write", kLatin1Model, "700mA"},
                 "unknown model \"" + kLatin1Model + "\""},
        WrongUse{"unknown_current",
                 {"write", "ModelA", "1A"},
                 "unknown current \"1A\" for model \"ModelA\"; its currents are \"350mA\", "
                 "\"700mA\""},
        WrongUse{"current_with_blank", {"write", "ModelA", "700mA "}, "unknown current \"700mA \""},
        WrongUse{"code_too_long", {"write", "Long", "Big"}, "44 characters long; at most 43"},
        WrongUse{"write_without_current", {"write", "ModelA"}, "write takes two arguments"},
        WrongUse{"unknown_option_after_command",
                 {"write", "ModelA", "700mA", "--force"},
                 "write takes two arguments"},
        WrongUse{
            "option_of_another_command", {"read", "--no-label"}, "unknown model \"--no-label\""},
        WrongUse{"export_without_records",
                 {"export-records", "x.csv"},
                 "not available: no record store",
                 "no_records"},
        WrongUse{"report_without_records",
                 {"report", "x.pdf"},
                 "not available: no record store",
                 "no_records"},
        WrongUse{"read_unknown_model", {"read", "ModelX"}, "unknown model \"ModelX\""},
        WrongUse{"bad_day",
                 {"export-records", "out.csv", "--from", "2026-02-30"},
                 "\"2026-02-30\" is not a calendar day"},
        WrongUse{"report_of_another_format",
                 {"report", "out.csv"},
                 "report writes FILE.pdf or FILE.html, not \"out.csv\""},
        WrongUse{"report_backwards",
                 {"report", "out.pdf", "--from", "2026-03-02", "--to", "2026-03-01"},
                 "--from 2026-03-02 comes after --to 2026-03-01"},
        WrongUse{"report_backwards_in_local_time",
                 {"report", "out.html", "--from", "2026-12-17T06:00", "--to", "2026-12-16T22:00"},
                 "--from 2026-12-17T06:00 comes after --to 2026-12-16T22:00"},
        WrongUse{"report_at_no_such_time",
                 {"report", "out.html", "--from", "2026-12-16T24:00"},
                 "\"2026-12-16T24:00\" is not a calendar day written YYYY-MM-DD nor a local time"},
        // The export's bounds stay days.
        WrongUse{"export_at_a_time",
                 {"export-records", "out.csv", "--from", "2026-12-16T22:00"},
                 "\"2026-12-16T22:00\" is not a calendar day written YYYY-MM-DD"},
        WrongUse{"report_station_without_name",
                 {"report", "out.html", "--station"},
                 "--station needs a station's name"},
        WrongUse{
            "settings_missing", {"write", "ModelA", "700mA"}, "currentwriter.ini cannot be read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineFolder, NamesAreMatchedAsBytes) {
    // Two models that look alike: one in Latin-1, one in UTF-8. Each argument finds its own.
    settings("[SYSTEM]\nDebug=1\n[SelectModule]\n" + kLatin1Model + "=1\nMod\xC3\xA8le=1\n[" +
             kLatin1Model + "]\n1A=11111111\n[Mod\xC3\xA8le]\n1A=22222222\n");
    // Both models call their current "1A" but give it different codes, so block 0 tells whose
    // section was used: 11111111 for the Latin-1 name, 22222222 for the UTF-8 one. A comparison of
    // the displayed names could not tell the two apart.
    ASSERT_EQ(cli({"--no-label", "write", kLatin1Model, "1A"}).status, 0);
    EXPECT_EQ(block0(), "11111111");
    const Result run = cli({"--json", "--no-label", "write", "Mod\xC3\xA8le", "1A"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(block0(), "22222222");
    EXPECT_EQ(str(parseJson(run.out), "model"), "Mod\xC3\xA8le");
    // A name that is not UTF-8 still gives valid JSON, shown as the window shows it.
    const Result latin = cli({"--json", "read", kLatin1Model});
    // Only the name's form matters here. The tag holds 22222222 by now, a code the Latin-1 model
    // does not have, so the result is left unchecked.
    EXPECT_EQ(parseJson(latin.out).value("model").toString(), QString::fromUtf8("Mod\u00E8le"));
    // The log keeps the bytes as given.
    EXPECT_EQ(logLines().front(), "Command line: --no-label write " + kLatin1Model + " 1A");
}

TEST_F(CommandLineFolder, AnArgumentCannotStartALogLineOfItsOwn) {
    // The line break sits inside the model's name and is followed by text in the form of a log
    // entry's time. Written out raw, it would read as a separate entry for a write that never took
    // place.
    const Result run = cli({"write", "ModelA\r\n00:00:00:000 Write block 0", "700mA"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(logLines().front(),
              "Command line: write \"ModelA\\x0D\\x0A00:00:00:000 Write block 0\" 700mA");
    // The name is echoed a second time in the error message, so the escaping has to cover that
    // path as well as the command line: CR and LF come out as \x0D and \x0A in both.
    EXPECT_EQ(
        logLines().back(),
        "Error : unknown model \"ModelA\\x0D\\x0A00:00:00:000 Write block 0\"; the models are "
        "\"ModelA\", \"ModelB\", \"Long\"");
}

// Failures of the reader or the tag: exit status 1 with the reason.
struct Failure {
    const char* name;
    // Run in order before the program starts, each as one call of the simulator. An empty list
    // leaves the board plugged in with its tag in place.
    std::vector<std::vector<std::string>> board;  // cr95hf-sim commands
    std::vector<std::string> arguments;
    std::string message;  // part of standard error
    // Compared as the beginning of the last line, so a case may leave out a changing end.
    std::string lastLog;  // the last log line
    // An empty string means that nothing was saved: the run failed before it came to the memory
    // file.
    std::string memory;   // the memory file afterwards
};

void PrintTo(const Failure& c, std::ostream* out) {
    *out << c.name;
}

class FailureTest : public CommandLineFolder, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureTest, ExitsWithOneAndSaysWhy) {
    // A value that is not the code of any current used in the table. The writes here would store
    // 0A0B0C1E, so one that got through in spite of the reported failure changes the block and is
    // caught at the end.
    setBlock0("01020304");
    for (const auto& command : GetParam().board) {
        ASSERT_EQ(sim(command).status, 0);
    }
    // Matches the beginning of the name and so covers both no_library cases, the write and the
    // detect. A new case whose name starts like this loses its library too.
    if (std::string(GetParam().name).rfind("no_library", 0) == 0) {
        fs::remove(dir_ / "libCR95HF.so");
    }
    const Result run = cli(GetParam().arguments);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // Has to be an ASSERT: the next line calls back() on the log's lines, which is undefined for
    // an empty vector.
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back().rfind(GetParam().lastLog, 0), 0u) << logLines().back();
    EXPECT_EQ(memory(), GetParam().memory);
    // Brings the board back to normal whatever the case did to it: fault off, plugged in, tag in
    // place. All three commands run for every case, so they have to succeed as well when there is
    // nothing to undo. Only then is block 0 looked at.
    ASSERT_EQ(sim({"fault", "write-error", "off"}).status, 0);
    ASSERT_EQ(sim({"plug"}).status, 0);
    ASSERT_EQ(sim({"lay"}).status, 0);
    EXPECT_EQ(block0(), "01020304") << "the tag was changed";
}

const std::vector<std::string> kWrite = {"--no-label", "write", "ModelA", "700mA"};

// The last field shows how far each write came. With the library missing or the board unplugged,
// the reader is not ready and the memory stays empty. With the tag lifted or refusing the write,
// the memory already holds ModelA=700mA. So the order is reader check, memory file, tag. A read
// leaves the memory alone in either case.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        Failure{"no_library_write",
                {},
                kWrite,
                "Reader library not loaded: libCR95HF.so: ",
                "Error : DEMO-CR95HF-A is not ready to be used.",
                ""},
        Failure{"no_library_detect",
                {},
                {"detect"},
                "DLL version Error : no communication with MCU:: Get DLL version Error. (Reader "
                "library not loaded: libCR95HF.so: ",
                "Get DLL version Error.",
                ""},
        Failure{"unplugged_write",
                {{"unplug"}},
                kWrite,
                "not ready to be used",
                "Error : DEMO-CR95HF-A is not ready to be used.",
                ""},
        Failure{"unplugged_read",
                {{"unplug"}},
                {"read"},
                "not ready to be used",
                "Error : DEMO-CR95HF-A is not ready to be used.",
                ""},
        Failure{"unplugged_detect",
                {{"unplug"}},
                {"detect"},
                "Error : DEMO-CR95HF-A not ready to be used",
                "Error : DEMO-CR95HF-A is not ready to be used.",
                ""},
        // As "Write Data": the memory is saved before the tag is written.
        Failure{"no_tag_write",
                {{"lift"}},
                kWrite,
                "Write Fail: Error : Write block 0 (Request=0221000A0B0C1E) Fail:8700",
                "Error : Write block 0 (Request=0221000A0B0C1E) Fail:8700",
                "ModelA=700mA\r\n"},
        Failure{"no_tag_read",
                {{"lift"}},
                {"read"},
                "Read Fail: Error : Read block 0 (Request=022000) Fail:8700",
                "Error : Read block 0 (Request=022000) Fail:8700",
                ""},
        Failure{"tag_error_write",
                {{"fault", "write-error", "on"}},
                kWrite,
                "Write Fail: Error : Write block 0 (Request=0221000A0B0C1E) Fail:8005010F",
                "Error : Write block 0 (Request=0221000A0B0C1E) Fail:8005010F",
                "ModelA=700mA\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineFolder, AMemoryFileThatCannotBeSavedStopsTheWriteBeforeTheTag) {
    // The memory file lies in a folder that does not exist, so saving it fails while reader and
    // tag are both in order. What stops the write can therefore only be the memory file.
    settings(
        "[SYSTEM]\nDefaultModuleFile=no-such-folder/memory.txt\nDebug=1\n"
        "[SelectModule]\nModelA=1\n[ModelA]\n700mA=0A0B0C1E\n");
    const Result run = cli({"--json", "--no-label", "write", "ModelA", "700mA"});
    EXPECT_EQ(run.status, 1);
    const QJsonObject object = parseJson(run.out);
    EXPECT_EQ(str(object, "result"), "fail");
    EXPECT_NE(str(object, "detail").find("no-such-folder/memory.txt"), std::string::npos);
    EXPECT_NE(str(object, "detail").find("Nothing was sent to the tag."), std::string::npos);
    // Still blank: the failed save came before the write request. Were the order turned round, the
    // tag would hold 0A0B0C1E with no memory of it.
    EXPECT_EQ(block0(), "00000000");
    EXPECT_EQ(logLines().back().rfind("Error : ", 0), 0u) << logLines().back();
}

TEST_F(CommandLineFolder, TheReaderLibrarySettingChoosesTheLibraryAsInTheWindow) {
    fs::create_directory(dir_ / "readers");
    // Moved and renamed, so nothing is left under the default name: a program that ignored the
    // setting would find no library at all and fail.
    fs::rename(dir_ / "libCR95HF.so", dir_ / "readers" / "libother.so");
    settings(standardSettings("ReaderLibrary=readers/libother.so\n"));
    const Result run = cli({"--no-label", "write", "ModelA", "700mA"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The simulated board keeps its tag beside the library it was loaded from.
    EXPECT_NE(readFile(dir_ / "readers" / "cr95hf-sim.state").find("0A0B0C1E"), std::string::npos);

    // A relative path is resolved against the program folder, and the message gives the full
    // result. Without the setting the message names just "libCR95HF.so", as in the no_library
    // cases above.
    settings(standardSettings("ReaderLibrary=readers/missing.so\n"));
    const Result missing = cli({"--no-label", "write", "ModelA", "700mA"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(
        missing.err.find("Reader library not loaded: " + (dir_ / "readers/missing.so").string()),
        std::string::npos)
        << missing.err;
}

TEST_F(CommandLineFolder, HelpAndVersion) {
    const Result help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("write MODEL CURRENT"), std::string::npos);

    // A command's --help is its usage, whatever else is given, and sends nothing.
    fs::remove(dir_ / "libCR95HF.so");
    // The library that records its calls stands in for the board again, so that "sends nothing"
    // can be checked by the absence of calls.txt.
    fs::copy_file(CW_RECORDING_READER, dir_ / "libCR95HF.so");
    // Help wins over everything beside it: too few arguments, a model that does not exist, and a
    // complete write that would otherwise have been carried out.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"write", "--help"},
          {"write", "ModelX", "-h"},
          {"--json", "write", "ModelA", "700mA", "--help"}}) {
        const Result usage = cli(arguments);
        EXPECT_EQ(usage.status, 0) << usage.err;
        EXPECT_EQ(usage.out.rfind("Usage: currentwriter-cli [--json] write MODEL CURRENT\n", 0), 0u)
            << usage.out;
        EXPECT_NE(usage.out.find("--no-label"), std::string::npos);
        EXPECT_EQ(usage.out.find("export-records"), std::string::npos) << "only write's usage";
    }
    for (const char* command :
         {"detect", "read", "list", "export-records", "report", "order", "engineer-password"}) {
        const Result usage = cli({command, "--help"});
        EXPECT_EQ(usage.status, 0) << command << usage.err;
        EXPECT_EQ(usage.out.rfind("Usage: currentwriter-cli [--json] " + std::string(command), 0),
                  0u)
            << usage.out;
    }
    EXPECT_FALSE(fs::exists(dir_ / "calls.txt"));
    // Must stay ahead of the run below. Asking for help leaves no log line, but wrong use is
    // logged, as AnArgumentCannotStartALogLineOfItsOwn shows.
    EXPECT_EQ(logLines(), Lines{});
    // After "--" it is an argument.
    EXPECT_EQ(cli({"read", "--", "--help"}).status, 2);
    EXPECT_FALSE(fs::exists(dir_ / "calls.txt"));
    const Result version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("currentwriter-cli ", 0), 0u);
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// Labels: the window's label code, on the default printer.
class Label : public CommandLineFolder {
protected:
    void SetUp() override {
        CommandLineFolder::SetUp();
        // One model with one current. The current's name is the text on the label, and it is
        // unusual enough to be recognised in messages and among the jobs in a print spool.
        settings("[SYSTEM]\nDebug=1\n[SelectModule]\nModelA=1\n[ModelA]\nCLI-777mA=0A0B0C1E\n");
    }
};

TEST_F(Label, AFailedPrintIsExitStatusOneAndTheTagStaysWritten) {
    if (std::getenv("CW_CUPS_ENV") != nullptr) {
        GTEST_SKIP() << "runs where no printer is set up";
    }
    const Result run = cli({"--json", "write", "ModelA", "CLI-777mA"});
    // The status covers the whole command while "result" covers the tag alone: pass for the tag,
    // failed for the label, and together status 1 with ok false. A caller that repeats the command
    // on status 1 without looking at "result" would write the tag a second time.
    EXPECT_EQ(run.status, 1);
    const QJsonObject object = parseJson(run.out);
    EXPECT_FALSE(object.value("ok").toBool());
    EXPECT_EQ(str(object, "result"), "pass");
    EXPECT_EQ(str(object, "label"), "failed");
    EXPECT_EQ(str(object, "reason"), "label_failed");
    EXPECT_NE(str(object, "detail").find("no default printer"), std::string::npos);
    EXPECT_NE(run.err.find("\"CLI-777mA\"; the tag stays written."), std::string::npos) << run.err;
    EXPECT_EQ(block0(), "0A0B0C1E");
    EXPECT_EQ(logLines().back(),
              "Print Error : No label was printed because no default printer is set. Label "
              "text: \"CLI-777mA\"");
}

// Run by CTest with the private CUPS daemon (fixture "cups").
TEST_F(Label, PrintedOnTheDefaultPrinterAfterTheWrite) {
    // Holds the path of a file, not the settings themselves. Where the variable is missing there
    // is no daemon to print to, and the test is skipped.
    const char* envFile = std::getenv("CW_CUPS_ENV");
    if (envFile == nullptr) {
        GTEST_SKIP() << "needs the CUPS test fixture";
    }
    std::map<std::string, std::string> cups;
    std::istringstream lines(readFile(envFile));
    // Takes lines of the form NAME='value' and ignores the rest. For A='xy' the mark is found at 1
    // and the length is 6, so the value starts at 3 and has 6 - 1 - 3 = 2 characters, which drops
    // the closing quote. The size check keeps a line that ends right after the opening quote from
    // making that length wrap below zero.
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find("='");
        if (equals != std::string::npos && line.size() > equals + 2) {
            cups[line.substr(0, equals)] = line.substr(equals + 2, line.size() - equals - 3);
        }
    }
    const fs::path spool = cups["CW_CUPS_SPOOL_DIR"];
    // Lists the documents in the spool. CUPS keeps a job's control data in files starting with "c"
    // and its documents in files starting with "d" that end in the document's number, as in
    // d00012-001. The length is tested first because substr would throw on a name shorter than
    // four characters.
    const auto jobs = [&] {
        std::set<fs::path> found;
        for (const auto& entry : fs::directory_iterator(spool)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name[0] == 'd' && name.substr(name.size() - 4) == "-001") {
                found.insert(entry.path());
            }
        }
        return found;
    };
    // Taken before anything is printed: the spool may hold jobs of other tests, and the ones that
    // belong to this test are found as the difference.
    const std::set<fs::path> before = jobs();

    // As the original station; then in production mode, where the record store wants Qt's
    // application object before the label. Both layouts ask for the DataMatrix code, which
    // only production mode's label carries, as the window's.
    const std::string plain =
        "[SYSTEM]\nDebug=1\n[SelectModule]\nModelA=1\n[ModelA]\nCLI-777mA=0A0B0C1E\n"
        "[PRINT]\nDataMatrix=1\n";
    std::string uid;
    for (const std::string& ini : {plain, plain + "[PRODUCTION]\nVerify=1\nRecords=r.sqlite\n"}) {
        settings(ini);
        // Lays a new tag for each round. Otherwise the code left by the first round would satisfy
        // the check of block 0 in the second, even if nothing had been written.
        ASSERT_EQ(sim({"next"}).status, 0);
        // The variables are blanked so that the caller's environment has no say: the label has to
        // be drawn without a display, and LPDEST, which CUPS takes as the name of the destination,
        // must not lead away from the default printer.
        const Result run = cli({"--json", "write", "ModelA", "CLI-777mA"},
                               {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"LPDEST", ""}});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(str(parseJson(run.out), "label"), "printed");
        EXPECT_EQ(block0(), "0A0B0C1E");
        // Overwritten in each round, so what remains is the UID of the production round, the one
        // whose label carries it in its code.
        uid = str(parseJson(run.out), "uid");
    }
    ASSERT_EQ(uid.size(), 16u);

    // The job as the program sent it: one page reading the current's name, and the code read
    // back as a scanner would (rasterised at a label printer's 203 dpi, decoded by dmtxread).
    std::vector<std::string> texts;
    std::multiset<std::string> codes;
    for (const fs::path& job : jobs()) {
        if (before.count(job) == 0) {
            const Result text = runProgram("/usr/bin/pdftotext", {job.string(), "-"}, dir_);
            // pdftotext ends a page with a form feed, so the text is cut at the first line break
            // or form feed, which leaves the label's first line.
            texts.push_back(text.out.substr(0, text.out.find_first_of("\n\f")));
            // Named without an extension because pdftoppm adds ".png" itself; dmtxread below is
            // given the name with it.
            const fs::path png = dir_ / job.filename();
            ASSERT_EQ(
                runProgram(
                    "/usr/bin/pdftoppm",
                    {"-r", "203", "-gray", "-png", "-singlefile", job.string(), png.string()}, dir_)
                    .status,
                0);
            // Stops at the first code found or gives up after 5,000 ms. The plain label has no
            // code and yields an empty string, which is expected, so the exit status is not
            // checked here.
            codes.insert(
                runProgram("/usr/bin/dmtxread", {"-N1", "-m", "5000", png.string() + ".png"}, dir_)
                    .out);
        }
    }
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "CLI-777mA"), 2)
        << "new jobs: " << texts.size();
    // A multiset, so it does not matter which of the two pages was looked at first. The empty
    // entry is the plain station's label; the other holds UID, model, current and code, separated
    // by semicolons.
    EXPECT_EQ(codes, (std::multiset<std::string>{"", uid + ";ModelA;CLI-777mA;0A0B0C1E"}));
}

// A printer that cannot be reached, behind a queue that takes the job: the label failed, its
// job is cancelled, the tag stays written.
TEST_F(Label, AnUnreachablePrinterIsAFailedLabel) {
    if (std::getenv("CW_CUPS_ENV") == nullptr) {
        GTEST_SKIP() << "needs the CUPS test fixture";
    }
    const SocketPrinter printer("UNREACHABLE_CLI", SocketPrinter::Device::Refuses);
    ASSERT_TRUE(printer.ready());
    // LPDEST chooses the queue under test, so the fixture's default printer stays out of it. The
    // expected message names a limit of 10 s, and this run can take about that long.
    const Result run =
        cli({"--json", "write", "ModelA", "CLI-777mA"},
            {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"LPDEST", "UNREACHABLE_CLI"}});
    EXPECT_EQ(run.status, 1) << run.err;
    const QJsonObject object = parseJson(run.out);
    EXPECT_EQ(str(object, "result"), "pass");
    EXPECT_EQ(str(object, "label"), "failed");
    EXPECT_EQ(str(object, "reason"), "label_failed");
    EXPECT_EQ(block0(), "0A0B0C1E");
    const std::string logged = logLines().back();
    EXPECT_EQ(logged.rfind("Print Error : No label was printed: the printer \"UNREACHABLE_CLI\" "
                           "did not print the label within 10 s",
                           0),
              0u)
        << logged;
    EXPECT_EQ(printer.queuedJobs(), "");
}

// The label module comes with the program: one left from an older installation (it draws no
// DataMatrix code) or none at all is a label that was not printed, never a silent one.
TEST_F(Label, AnOlderOrMissingModuleIsAFailedLabelThatSaysSo) {
    const fs::path module = dir_ / fs::path(CW_LABEL_MODULE).filename();
    // Overwrites the module beside the program with the old one. "older" has to be the first case,
    // since "missing" then deletes this same file.
    fs::copy_file(CW_OLD_LABEL_MODULE, module, fs::copy_options::overwrite_existing);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"older",
         " is older than currentwriter-cli (it has no currentwriter_print_label_2); "
         "install both from the same package. Label text: \"CLI-777mA\""},
        {"missing", " is missing or damaged. Label text: \"CLI-777mA\""}};
    for (const auto& [name, says] : cases) {
        SCOPED_TRACE(name);
        if (name == "missing") {
            fs::remove(module);
        }
        // Both rounds write to the same tag. That works because these settings have no duplicate
        // guard, which would refuse the second write with status 3.
        const Result run = cli({"--json", "write", "ModelA", "CLI-777mA"});
        EXPECT_EQ(run.status, 1);
        const QJsonObject object = parseJson(run.out);
        EXPECT_EQ(str(object, "result"), "pass");
        EXPECT_EQ(str(object, "label"), "failed");
        EXPECT_NE(str(object, "detail").find(says + "; the tag stays written."), std::string::npos)
            << str(object, "detail");
        EXPECT_EQ(block0(), "0A0B0C1E");
        const std::string logged = logLines().back();
        EXPECT_EQ(logged.rfind("Print Error : No label was printed: the label module ", 0), 0u)
            << logged;
        // The log ends where "says" ends, whereas the JSON detail adds that the tag stays written.
        // Hence the longer text is looked for above and the shorter one here.
        EXPECT_NE(logged.find(says), std::string::npos) << logged;
    }
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// Production mode: UID, verify, records and the duplicate guard, as the window's device cycle
// does them; the record store read back through export-records.
class Production : public CommandLineFolder {
protected:
    void SetUp() override {
        CommandLineFolder::SetUp();
        // The guard is on for every test of this class that keeps these settings: a second write
        // to the same tag is refused until the simulator lays the next one. Several tests below
        // replace the settings and so do without the guard, the verifying read or the station's
        // name.
        settings(standardSettings() +
                 "[PRODUCTION]\nVerify=1\nRecords=records.sqlite\nDuplicateGuard=1\n"
                 "Station=Line 1\n");
    }

    // The rows as CSV, each without its time (checked for its form).
    std::vector<std::string> rows(const std::vector<std::string>& range = {}) {
        // Each call exports to the same out.csv and replaces the one before. The range is passed
        // on as further options; an empty one exports everything.
        std::vector<std::string> arguments = {"export-records", "out.csv"};
        arguments.insert(arguments.end(), range.begin(), range.end());
        const Result run = cli(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> lines;
        const std::string csv = readFile(dir_ / "out.csv");
        std::size_t at = 0;
        // Splits at CR LF and starts again two characters on. It does not look at quotes, so it
        // suits only records whose fields contain no line break.
        for (std::size_t end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::string line = csv.substr(at, end - at);
            if (!lines.empty()) {
                // The first line is the header and has no time. In the others the time takes 24
                // characters, as in 2026-01-02T03:04:05.678Z: "T" at 10, "Z" at 23 and the comma
                // at 24. Cutting off 25 leaves the row from the station onwards, which no longer
                // depends on when the test ran.
                EXPECT_EQ(line.size() > 25 && line[10] == 'T' && line[23] == 'Z' && line[24] == ',',
                          true)
                    << line;
                line = line.substr(25);
            }
            lines.push_back(line);
        }
        // After the last CR LF, "at" stands at the end of the text. Anything left over would be a
        // row without its line end, which the loop drops silently.
        EXPECT_EQ(at, csv.size()) << "every row ends with CR LF";
        return lines;
    }
};

TEST_F(Production, WritesVerifiesRecordsAndRefusesADuplicate) {
    const Result first = cli({"--json", "--no-label", "write", "ModelA", "700mA"});
    ASSERT_EQ(first.status, 0) << first.err;
    const QJsonObject written = parseJson(first.out);
    EXPECT_EQ(str(written, "uid"), "E004010012345678");
    EXPECT_EQ(str(written, "result"), "pass");
    EXPECT_EQ(block0(), "0A0B0C1E");

    // The same tag again, for another current: refused, exit status 3, the tag unchanged.
    const Result again = cli({"--json", "--no-label", "write", "ModelA", "350mA"});
    EXPECT_EQ(again.status, 3) << again.err;
    const QJsonObject refused = parseJson(again.out);
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_EQ(str(refused, "result"), "duplicate");
    EXPECT_EQ(str(refused, "uid"), "E004010012345678");
    EXPECT_NE(str(refused, "detail").find("Already written"), std::string::npos);
    EXPECT_EQ(block0(), "0A0B0C1E");

    // The next device; then one whose write the tag confirms without keeping it.
    ASSERT_EQ(sim({"next"}).status, 0);
    EXPECT_EQ(cli({"--no-label", "write", "ModelB", "500mA"}).status, 0);
    ASSERT_EQ(sim({"next"}).status, 0);
    // With this fault the tag reports success but stays blank. Only the verifying read notices, so
    // the error is that of the verify step and not of the write.
    ASSERT_EQ(sim({"fault", "write-lost", "on"}).status, 0);
    const Result lost = cli({"--no-label", "write", "ModelA", "700mA"});
    EXPECT_EQ(lost.status, 1);
    EXPECT_NE(lost.err.find("Write Fail: Error : Verify block 0 read 00000000, expected 0A0B0C1E"),
              std::string::npos)
        << lost.err;

    const Lines csv = rows();
    // The header and one row for each of the four attempts: the refused duplicate and the failed
    // write are recorded as well as the two that passed. The simulator counts the UIDs up in
    // hexadecimal, hence 5678, 5679 and 567A at the end.
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[0], "time,station,model,current,code,uid,result,detail");
    EXPECT_EQ(csv[1], "Line 1,ModelA,700mA,0A0B0C1E,E004010012345678,pass,");
    // Compared only up to "20", the start of the year: after it comes the time of the first write,
    // which differs from run to run.
    EXPECT_EQ(csv[2].rfind("Line 1,ModelA,350mA,0A0B0C0D,E004010012345678,duplicate,already "
                           "written at 20",
                           0),
              0u)
        << csv[2];
    EXPECT_EQ(csv[3], "Line 1,ModelB,500mA,0B0C0D0E,E004010012345679,pass,");
    EXPECT_EQ(csv[4], "Line 1,ModelA,700mA,0A0B0C1E,E00401001234567A,fail,verify read 00000000");

    const Lines log = logLines();
    // The verifying read is addressed to the one tag. ISO 15693 sends the UID with its lowest byte
    // first, so E00401001234567A appears as 7A563412000104E0, followed by block number 00. The
    // answer carries 00000000 where the code should be.
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Verify block 0 (Request=22207A563412000104E000),Response:"
                        "8008000000000077CF00"),
              log.end());
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

struct ProductionFailure {
    const char* name;
    // Follows the section's heading directly, so every key needs its own line end.
    std::string production;                       // the [PRODUCTION] keys
    std::vector<std::vector<std::string>> board;  // cr95hf-sim commands
    std::vector<std::string> arguments;
    // Empty for exports and reports, which handle no tag; the test then leaves the field
    // unchecked.
    std::string status;  // the JSON object's result
    std::string detail;  // part of its detail
};
void PrintTo(const ProductionFailure& c, std::ostream* out) {
    *out << c.name;
}

class ProductionFailureTest : public CommandLineFolder,
                              public ::testing::WithParamInterface<ProductionFailure> {};

TEST_P(ProductionFailureTest, ExitsWithOneAndSaysWhy) {
    const ProductionFailure& c = GetParam();
    settings(standardSettings() + "[PRODUCTION]\n" + c.production);
    // The case record_store_unusable names this directory as its record file, which SQLite cannot
    // open as a database. It is made for every case, but no other refers to it.
    fs::create_directory(dir_ / "folder");
    for (const auto& command : c.board) {
        ASSERT_EQ(sim(command).status, 0);
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "--json");
    const Result run = cli(arguments);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const QJsonObject object = parseJson(run.out);
    EXPECT_FALSE(object.value("ok").toBool());
    if (!c.status.empty()) {
        EXPECT_EQ(str(object, "result"), c.status);
    }
    // The same sentence has to reach both readers: programs through the JSON detail, and people
    // through standard error.
    EXPECT_NE(str(object, "detail").find(c.detail), std::string::npos) << str(object, "detail");
    EXPECT_NE(run.err.find(c.detail), std::string::npos) << run.err;
}

const std::vector<std::string> kProductionWrite = {"--no-label", "write", "ModelA", "700mA"};

// An unusable store does not keep the tag from being written, so its message has to say that the
// device now lacks a record and a label. The next two rows show that Records alone and
// DuplicateGuard alone each lead to an inventory, and that it must find exactly one tag: none and
// several both fail. 14:10 is refused as a shift because 10 minutes is no multiple of 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductionFailureTest,
    ::testing::Values(
        ProductionFailure{
            "record_store_unusable",
            "Verify=1\nRecords=folder\n",
            {},
            kProductionWrite,
            "fail",
            "cannot be used: unable to open database file Error opening database. The "
            "tag was written, but no record of it was stored and no label printed."},
        ProductionFailure{"no_tag_at_inventory",
                          "Records=records.sqlite\n",
                          {{"lift"}},
                          kProductionWrite,
                          "fail",
                          "no tag answered the inventory (Request=260100):8700"},
        ProductionFailure{"collision",
                          "DuplicateGuard=1\n",
                          {{"fault", "collision", "on"}},
                          kProductionWrite,
                          "fail",
                          "more than one tag answered the inventory"},
        ProductionFailure{"export_of_a_missing_store",
                          "Records=none.sqlite\n",
                          {},
                          {"export-records", "x.csv"},
                          "",
                          "none.sqlite does not exist"},
        ProductionFailure{"report_of_a_missing_store",
                          "Records=none.sqlite\n",
                          {},
                          {"report", "x.html"},
                          "",
                          "none.sqlite does not exist"},
        // The calendar has no year 0: refused at once (a loop over its days never ended).
        ProductionFailure{"report_from_a_day_of_year_zero",
                          "Records=records.sqlite\n",
                          {},
                          {"report", "x.html", "--from", "0000-01-01"},
                          "",
                          "year 0"},
        // Shifts it cannot read must not pass for a report by days.
        ProductionFailure{"report_with_shifts_between_quarters",
                          "Records=records.sqlite\nShifts=06:00,14:10\n",
                          {},
                          {"report", "x.html"},
                          "",
                          "\"14:10\" is not a local time HH:MM on a quarter of an hour"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names from a Windows-1252 settings file reach the export as the operator sees them, in
// UTF-8, and two names stay two.
// A line that labels its devices elsewhere (Label=0): the command line prints none, as the
// window, and a station without a printer writes with exit status 0.
TEST_F(Production, NoLabelWhereTheLineLabelsElsewhere) {
    if (std::getenv("CW_CUPS_ENV") != nullptr) {
        GTEST_SKIP() << "runs where no printer is set up";
    }
    // Replaces the class's settings. The command below does not pass --no-label, so "skipped" can
    // only come from Label=0; without that key the missing printer would turn this into exit
    // status 1.
    settings(standardSettings() + "[PRODUCTION]\nRecords=records.sqlite\nLabel=0\n");
    const Result run = cli({"--json", "write", "ModelA", "700mA"});
    EXPECT_EQ(run.status, 0) << run.err;
    const QJsonObject object = parseJson(run.out);
    EXPECT_EQ(str(object, "result"), "pass");
    EXPECT_EQ(str(object, "label"), "skipped");
    EXPECT_EQ(block0(), "0A0B0C1E");
    // Goes through the whole log, because a print that was tried and failed could leave its line
    // anywhere and not just at the end.
    for (const std::string& line : logLines()) {
        EXPECT_EQ(line.find("Print Error"), std::string::npos) << line;
    }
}

TEST_F(Production, NamesThatAreNotUtf8AreExportedAsTheOperatorSeesThem) {
    // Split in two because "A" is a hexadecimal digit: in one literal the escape would swallow it
    // and read B5A.
    const std::string current =
        "5\xB5"
        "A";  // 5µA in Windows-1252
    // The two models differ in a single byte, E8 against E9, and neither is valid UTF-8. A
    // conversion that put the same replacement character for both would make them one name in the
    // export. Their codes differ too, so each row can be matched to its model.
    settings("[SYSTEM]\nDebug=1\n[SelectModule]\nMod\xE8le=1\nMod\xE9le=1\n[Mod\xE8le]\n" +
             current + "=11111111\n[Mod\xE9le]\n" + current +
             "=22222222\n[PRODUCTION]\nRecords=records.sqlite\nStation=L\xEDnea\n");
    ASSERT_EQ(cli({"--no-label", "write", "Mod\xE8le", current}).status, 0);
    ASSERT_EQ(sim({"next"}).status, 0);
    ASSERT_EQ(cli({"--no-label", "write", "Mod\xE9le", current}).status, 0);
    const Lines csv = rows();
    ASSERT_EQ(csv.size(), 3u);
    const std::string shownCurrent =
        "5\xC2\xB5"
        "A";
    EXPECT_EQ(csv[1],
              "L\xC3\xADnea,Mod\xC3\xA8le," + shownCurrent + ",11111111,E004010012345678,pass,");
    EXPECT_EQ(csv[2],
              "L\xC3\xADnea,Mod\xC3\xA9le," + shownCurrent + ",22222222,E004010012345679,pass,");
}

// Today's report from the station's records, as PDF (through the label module) and as HTML.
TEST_F(Production, ReportOfTodayAsPdfAndHtml) {
    ASSERT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 0);
    // The second write on the same tag is refused with status 3 but still recorded. It gives the
    // report two records for one device.
    ASSERT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 3);
    for (const char* file : {"shift.pdf", "shift.html"}) {
        const Result run = cli({"--json", "report", file});
        ASSERT_EQ(run.status, 0) << run.err;
        const QJsonObject object = parseJson(run.out);
        EXPECT_EQ(object.value("pages").toInt(), 1);
        // Counts records and not tags, hence 2 here beside 1 for unique_devices. The yield goes by
        // the device's first attempt: one of one passed, so 100.
        EXPECT_EQ(object.value("devices").toInt(), 2);
        // The refused duplicate is an attempt of the one device, which passed at its first.
        EXPECT_EQ(object.value("attempts").toInt(), 2);
        EXPECT_EQ(object.value("unique_devices").toInt(), 1);
        EXPECT_EQ(object.value("first_pass_yield").toDouble(), 100.0);
    }
    EXPECT_EQ(readFile(dir_ / "shift.pdf").substr(0, 5), "%PDF-");
    const std::string html = readFile(dir_ / "shift.html");
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find(">Line 1<"), std::string::npos);
    EXPECT_EQ(html.find(">Tags passed"), std::string::npos) << "the guard let no tag pass twice";
    // Another station's report has no records: written, and said on standard error, so that a
    // name mistyped does not pass for a quiet shift.
    const Result other = cli({"report", "other.html", "--station", "Line 2"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(readFile(dir_ / "other.html").find("No records of station Line 2"),
              std::string::npos);
    EXPECT_NE(other.err.find("report: no records of station \"Line 2\" on "), std::string::npos)
        << other.err;
    const Result json = cli({"report", "other.html", "--station", "Line 2", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(parseJson(json.out).value("devices").toInt(), 0);
    // Null and not 0: with no device there is nothing to divide by, and a yield of 0 would read as
    // if every device had failed.
    EXPECT_TRUE(parseJson(json.out).value("first_pass_yield").isNull()) << "no device tried";
    EXPECT_NE(str(parseJson(json.out), "notice").find("no records of station"), std::string::npos);
    EXPECT_EQ(str(parseJson(json.out), "reason"), "");
    // A range not yet come.
    const Result future = cli({"--json", "report", "future.html", "--from", "2999-01-01"});
    // An empty report is written with status 0 in this case too. The notice on standard error
    // gives the reason, so that a mistyped year is not taken for a day without work.
    ASSERT_EQ(future.status, 0) << future.err;
    EXPECT_EQ(parseJson(future.out).value("devices").toInt(), 0);
    EXPECT_NE(future.err.find("no records on 2999-01-01: the range lies in the future (today is "),
              std::string::npos)
        << future.err;
    // Records: nothing said.
    EXPECT_EQ(cli({"report", "shift.html"}).err, "");
}

// Libraries come from beside the program and the system's folders, never from the folder the
// program is started in: a file there named as one of them (here not a library at all) would
// stop the program, or run inside it. SQLite, then the label module's Qt GUI, then Qt itself.
TEST_F(Production, TheFolderItIsStartedInLendsItNoLibrary) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    // Starts the program from its own folder but with another working directory. The write still
    // knows ModelA and its code, so settings and reader are looked for beside the program as well.
    const auto run = [&](const std::vector<std::string>& arguments) {
        return runProgram(dir_ / "currentwriter-cli", arguments, elsewhere);
    };
    // The false libraries are added one at a time and stay, so each later run meets all of them so
    // far. Every command is chosen to need the library just added: the write opens the records,
    // the PDF goes through the label module, and Qt's core is needed even for --version.
    writeFile(elsewhere / "libsqlite3.so.0", "not a library");
    const Result write = run({"--no-label", "write", "ModelA", "700mA"});
    EXPECT_EQ(write.status, 0) << write.err;
    writeFile(elsewhere / "libQt6Gui.so.6", "not a library");
    // An absolute path, so that the PDF lands in the program folder whichever directory a relative
    // name would be taken from.
    const Result report = run({"report", (dir_ / "shift.pdf").string()});
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(readFile(dir_ / "shift.pdf").substr(0, 5), "%PDF-");
    writeFile(elsewhere / "libQt6Core.so.6", "not a library");
    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
}

// With shifts the report's bounds may be local times: the hour about the device holds it, the
// hour before does not.
TEST_F(Production, ReportBetweenLocalTimesWithShifts) {
    // Replaces the settings to add the shifts; the guard is gone with them, which does not matter
    // for a single write.
    settings(standardSettings() +
             "[PRODUCTION]\nRecords=records.sqlite\nStation=Line 1\nShifts=06:00,14:00,22:00\n");
    ASSERT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 0);
    // Formats a moment as the option expects it, in local time and cut to the minute. The bounds
    // lie an hour from the write, so the dropped seconds cannot push the record out of its range.
    const auto at = [](std::time_t t) {
        std::tm local{};
        ::localtime_r(&t, &local);
        char text[24];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &local);
        return std::string(text);
    };
    const std::time_t now = std::time(nullptr);
    // With a write at 10:20 the ranges are 09:20 to 11:20, which holds it, 08:20 to 09:20, which
    // does not, and one with only its end given. An empty "from" means that the option is left
    // out, not that it is passed empty.
    const struct {
        std::string from, to;
        int devices;
    } ranges[] = {{at(now - 3600), at(now + 3600), 1},
                  {at(now - 7200), at(now - 3600), 0},
                  {"", at(now + 3600), 1}};
    for (const auto& range : ranges) {
        std::vector<std::string> arguments = {"--json", "report", "between.html", "--to", range.to};
        if (!range.from.empty()) {
            arguments.insert(arguments.end(), {"--from", range.from});
        }
        const Result run = cli(arguments);
        ASSERT_EQ(run.status, 0) << range.from << " " << range.to << ": " << run.err;
        EXPECT_EQ(parseJson(run.out).value("attempts").toInt(), range.devices)
            << range.from << " " << range.to;
        // The object repeats the bound with its time, which shows that it was not reduced to a
        // day.
        EXPECT_EQ(str(parseJson(run.out), "to"), range.to);
    }
    EXPECT_NE(readFile(dir_ / "between.html").find("Shift report "), std::string::npos);
}

TEST_F(Production, ExportKeepsToTheDaysAndQuotesAsRfc4180) {
    // A model's name with a comma, a blank and quotes. A field like this has to be put in quotes
    // with its own quotes doubled: Big, "Q" becomes "Big, ""Q""".
    settings(
        "[SYSTEM]\nDebug=1\n[SelectModule]\nBig, \"Q\"=1\n[Big, \"Q\"]\n1A=11111111\n"
        "[PRODUCTION]\nRecords=records.sqlite\n");
    ASSERT_EQ(cli({"--no-label", "write", "Big, \"Q\"", "1A"}).status, 0);
    const std::time_t now = std::time(nullptr);
    const auto day = [](std::time_t t) {
        std::tm local{};
        ::localtime_r(&t, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return std::string(text);
    };
    const std::string today = day(now), yesterday = day(now - 86400), tomorrow = day(now + 86400);
    const std::string row = ",\"Big, \"\"Q\"\"\",1A,11111111,E004010012345678,pass,";
    // Both bounds belong to the range: today given as the start, as the end or beside yesterday
    // finds the record each time. The last two rows use the ends of the calendar, where a step to
    // the day before or after would leave the years 1 to 9999.
    for (const auto& range :
         std::vector<std::vector<std::string>>{{},
                                               {"--from", today},
                                               {"--to", today},
                                               {"--from", yesterday, "--to", today},
                                               {"--to", "9999-12-31"},
                                               {"--from", "0001-01-01", "--to", "9999-12-31"}}) {
        const Lines csv = rows(range);
        ASSERT_EQ(csv.size(), 2u);
        // Compared from the first comma on, which leaves out the station: these settings do not
        // name one.
        EXPECT_EQ(csv[1].substr(csv[1].find(',')), row);
    }
    EXPECT_EQ(rows({"--to", yesterday}).size(), 1u) << "the header alone";
    EXPECT_EQ(rows({"--from", tomorrow}).size(), 1u);
    EXPECT_EQ(rows({"--from", "9999-12-31"}).size(), 1u);
    EXPECT_EQ(rows({"--to", "0001-01-01"}).size(), 1u);
}

// Neither an export nor a report writes onto one of the station's own files (the record store, a
// file SQLite keeps beside it, the offline buffer, today's day log, the settings file, the memory
// file), however the name is spelled: wrong use, and the store stays whole and usable.
TEST_F(Production, ExportAndReportNeverReplaceTheStationsOwnFiles) {
    // Brings the files into being that the test is about: the record store, today's log and the
    // memory file. Only with real contents can damage be seen.
    ASSERT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 0);
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(today, sizeof today, "%Y%m%d", &local);
    const keptfiles::StationFiles files{dir_,
                                        dir_ / "records.sqlite",
                                        dir_ / "records-pending.db",
                                        dir_ / "LOG" / today / "currentwriter.txt",
                                        dir_ / "currentwriter.ini",
                                        dir_ / "DefaultModuleFile.TXT"};
    const auto before = keptfiles::contents(files);
    // Five files are named and four exist. The offline buffer has not been needed, but its name
    // must be refused all the same.
    ASSERT_EQ(before.size(), 4u) << "all but the buffer are there";
    for (const keptfiles::Case& c : keptfiles::cases(files)) {
        for (const auto& [command, writer] :
             {std::pair{"export-records", "the CSV"}, std::pair{"report", "the report"}}) {
            const Result run = cli({command, c.name});
            EXPECT_EQ(run.status, 2) << command << " " << c.name;
            // Checked after every run and not once at the end, so that a failure names the command
            // and the spelling that did the damage.
            EXPECT_EQ(keptfiles::changed(files, before), "") << command << " " << c.name;
            const bool reportName = c.name.ends_with(".pdf") || c.name.ends_with(".html");
            // Converted to a std::string because "command" is a plain pointer, and == between two
            // pointers would compare addresses instead of text.
            if (command == std::string("report") && !reportName) {
                continue;  // refused by its name's ending already
            }
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
            EXPECT_NE(run.err.find(std::string(writer) + " would destroy it: name another file"),
                      std::string::npos)
                << run.err;
        }
    }
    // The link was given as a target too. It must not have been replaced by a report, which would
    // leave the store whole but the link lost.
    EXPECT_TRUE(fs::is_symlink(dir_ / "store-link.html"));
    EXPECT_EQ(rows().size(), 2u) << "the store still answers";
    // A name that only looks alike is another file.
    EXPECT_EQ(cli({"export-records", "records.sqlite.csv"}).status, 0);
    EXPECT_EQ(cli({"report", "currentwriter.ini.html"}).status, 0);
}

// A symbolic link is followed: its target gets the file, and the link stays. "-" is standard
// output, with the line that tells of it on standard error.
TEST_F(Production, ALinkIsWrittenThroughAndADashIsStandardOutput) {
    ASSERT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 0);
    fs::create_directory(dir_ / "exports");
    // Earlier contents in both targets, so the checks below show that they were replaced. The
    // links are relative and are resolved from the folder they lie in, not from the target's.
    writeFile(dir_ / "exports/day.csv", "earlier\r\n");
    writeFile(dir_ / "exports/day.html", "earlier\r\n");
    fs::create_symlink("exports/day.csv", dir_ / "latest.csv");
    fs::create_symlink("exports/day.html", dir_ / "latest.html");
    ASSERT_EQ(cli({"export-records", "latest.csv"}).status, 0);
    ASSERT_EQ(cli({"report", "latest.html"}).status, 0);
    for (const char* link : {"latest.csv", "latest.html"}) {
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
    }
    EXPECT_EQ(readFile(dir_ / "exports/day.csv").rfind("time,station,model,", 0), 0u);
    EXPECT_NE(readFile(dir_ / "exports/day.html").find("<svg"), std::string::npos);

    const Result csv = cli({"export-records", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // Standard output carries the CSV and nothing else, byte for byte what the file got. The line
    // with the count goes to standard error, or it would end up in a pipe's data.
    EXPECT_EQ(csv.out, readFile(dir_ / "exports/day.csv"));
    EXPECT_NE(csv.err.find("1 records written to -"), std::string::npos) << csv.err;
    // "-" has no ending to choose a format by, and the report comes out as HTML. As that takes up
    // standard output, the JSON object moves to standard error, so a caller has to parse the other
    // stream here.
    const Result json = cli({"--json", "report", "-"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("<!DOCTYPE html>", 0), 0u) << json.out.substr(0, 40);
    EXPECT_EQ(parseJson(json.err).value("devices").toInt(), 1);
    EXPECT_FALSE(fs::exists(dir_ / "-"));
}

// An export that cannot rename its temporary file into place (a folder that refuses new
// files) fails and leaves the earlier CSV as it was, rather than rewriting it in place.
TEST_F(Production, AFailedExportLeavesTheEarlierCsvWhole) {
    ASSERT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 0);
    fs::create_directory(dir_ / "out");
    writeFile(dir_ / "out/records.csv", "earlier\r\n");
    // The program will run as another user, who must be able to start it, read the settings and
    // reach the record store. With everything else opened up, the folder "out" is the only thing
    // left that can refuse. The iterator does not return dir_ itself, so that follows separately.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        fs::permissions(entry.path(), fs::perms::all);  // for the unprivileged user
    }
    fs::permissions(dir_, fs::perms::all);
    // Without write permission on the folder no file can be created in it or renamed into it. The
    // CSV itself remains writable, so a program that fell back to rewriting it in place would
    // succeed, and the check of its contents would catch it.
    fs::permissions(dir_ / "out", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    // Run as root the test would prove nothing, because root is not held back by these
    // permissions. The lambda returns just the exit status.
    const int status = runUnprivileged([&] {
        return cli({"export-records", "out/records.csv"}).status;
    });
    // Given back before the checks, so that the folder can be cleared away even when one of them
    // fails.
    fs::permissions(dir_ / "out", fs::perms::all);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readFile(dir_ / "out/records.csv"), "earlier\r\n");
}

}  // namespace
}  // namespace clitest
