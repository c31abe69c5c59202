/*
 * Runs the command line against a simulated reader to check work orders from start to end: which
 * writes an order lets through, how it counts them, and who may start or end it. Each test gets a
 * folder with production settings, where the order is kept in a file and so carries over from one
 * program run to the next. The tests judge a step by its exit status and then by its traces: JSON
 * output, tag contents, exported records and log lines. The steps within a test build on each
 * other, so their order matters, above all where a new tag is presented between writes. The last
 * two tests cover the password that guards orders and how it is set.
 */
#include <algorithm>
#include <thread>

#include "cli_fixture.h"
#include "config/engineer_password.h"

namespace clitest {
namespace {

// The whole line must match, so a changed word or count makes it fail.
bool logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A station in production mode with a work order; the engineer's password where a test sets it.
class OrderStation : public CommandLineFolder {
protected:
    // The base class goes first, since station() writes its settings into what that has set up.
    void SetUp() override {
        CommandLineFolder::SetUp();
        station();
    }
    // Replaces the settings. The text given is passed on to the standard settings, and a test
    // calls this again to set an engineer's password or change it midway.
    void station(const std::string& system = "") const {
        settings(standardSettings(system) +
                 "[PRODUCTION]\nVerify=1\nRecords=records.sqlite\nDuplicateGuard=1\n"
                 "Station=Line 1\n");
    }
    // The command line with `input` as its standard input.
    Result withInput(const std::string& input, const std::vector<std::string>& arguments) const {
        writeFile(dir_ / ".stdin", input);
        // The shell receives the program as $0 and the arguments as "$@", so an argument with
        // spaces or quotes stays one argument. .stdin is a relative name and needs dir_ as the
        // working directory. Through exec the exit status is that of the program itself.
        std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" < .stdin",
                                          (dir_ / "currentwriter-cli").string()};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return runProgram("/bin/sh", shell, dir_);
    }
    // The file exists exactly as long as the tests expect an order to run, so they use it to see
    // whether a start or end took effect.
    bool orderFile() const { return fs::exists(dir_ / "currentwriter.order"); }
};

// An order of two devices is used up, then a third write is tried, the order ended and the records
// exported. Along the way the statuses are told apart: 2 for wrong use, 3 for a duplicate and 4
// for a complete order.
TEST_F(OrderStation, WritesTheOrdersDevicesAndRefusesTheNextWithNothingSent) {
    const Result started = cli({"--json", "order", "start", "WO-17", "ModelA", "700mA", "2"});
    ASSERT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(str(parseJson(started.out), "order"), "WO-17");

    // Another selection waits until the order ends.
    EXPECT_EQ(cli({"--no-label", "write", "ModelB", "500mA"}).status, 2);
    EXPECT_EQ(cli({"--no-label", "order", "start", "WO-18", "ModelB", "500mA", "1"}).status, 2);

    const Result first = cli({"--json", "--no-label", "write"});
    ASSERT_EQ(first.status, 0) << first.err;
    const QJsonObject one = parseJson(first.out);
    EXPECT_EQ(str(one, "model"), "ModelA");
    EXPECT_EQ(str(one, "current"), "700mA");
    // One of two is done here, which leaves one. The duplicate that follows must not change that,
    // so the second device brings the remainder to 0.
    EXPECT_EQ(one.value("done").toInt(), 1);
    EXPECT_EQ(one.value("remaining").toInt(), 1);
    EXPECT_EQ(block0(), "0A0B0C1E");

    // The same tag again is refused as a duplicate and does not count.
    EXPECT_EQ(cli({"--no-label", "write"}).status, 3);
    // Without another tag the next write would be refused as a duplicate as well.
    ASSERT_EQ(sim({"next"}).status, 0);
    // Naming the order's own model and current is allowed.
    const Result second = cli({"--json", "--no-label", "write", "ModelA", "700mA"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(parseJson(second.out).value("remaining").toInt(), 0);

    // The third device: exit status 4, and the reader is never called.
    ASSERT_EQ(sim({"next"}).status, 0);
    // The simulator's library is set aside and a recording one takes its name. If the refused
    // write reached the reader, calls.txt would appear. Both files must be put back afterwards,
    // because later steps write tags again.
    fs::rename(dir_ / "libCR95HF.so", dir_ / "sim.so");
    fs::copy_file(CW_RECORDING_READER, dir_ / "libCR95HF.so");
    const Result third = cli({"--json", "--no-label", "write"});
    EXPECT_EQ(third.status, 4) << third.err;
    const QJsonObject refused = parseJson(third.out);
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_EQ(str(refused, "reason"), "order_complete");
    EXPECT_NE(str(refused, "detail").find("Order WO-17 is complete (2 of 2 done)"),
              std::string::npos)
        << str(refused, "detail");
    EXPECT_FALSE(fs::exists(dir_ / "calls.txt"));
    // The same refusal without --json must give the same status.
    EXPECT_EQ(cli({"--no-label", "write"}).status, 4);
    fs::remove(dir_ / "libCR95HF.so");
    fs::rename(dir_ / "sim.so", dir_ / "libCR95HF.so");

    const Result shown = cli({"order", "show"});
    EXPECT_EQ(shown.out, "Order WO-17: ModelA 700mA, complete, 2 of 2 done\n");
    const Result ended = cli({"order", "end"});
    EXPECT_EQ(ended.status, 0) << ended.err;
    // Ending the order removes its file, and from then on show reports that none runs.
    EXPECT_FALSE(orderFile());
    EXPECT_EQ(cli({"order", "show"}).out, "No work order runs\n");
    // Without an order, write needs its model and current again.
    EXPECT_EQ(cli({"--no-label", "write"}).status, 2);

    // The records carry the order: asked for, in a column after detail.
    ASSERT_EQ(sim({"next"}).status, 0);
    // This write is made outside an order, so its record must have an empty order column.
    ASSERT_EQ(cli({"--no-label", "write", "ModelB", "500mA"}).status, 0);
    ASSERT_EQ(cli({"export-records", "plain.csv"}).status, 0);
    // Without --orders the export must not mention the order at all.
    EXPECT_EQ(readFile(dir_ / "plain.csv").find("WO-17"), std::string::npos);
    ASSERT_EQ(cli({"export-records", "all.csv", "--orders"}).status, 0);
    const std::string all = readFile(dir_ / "all.csv");
    EXPECT_EQ(all.substr(0, all.find("\r\n")),
              "time,station,model,current,code,uid,result,detail,order");
    // The two commas after pass enclose an empty detail, and the order number is the last field.
    EXPECT_NE(all.find(",pass,,WO-17\r\n"), std::string::npos) << all;
    EXPECT_NE(all.find(",duplicate,already written at "), std::string::npos) << all;
    EXPECT_NE(all.find(",ModelB,500mA,"), std::string::npos) << all;
    EXPECT_NE(all.find(",pass,,\r\n"), std::string::npos) << all;  // no order
    const Result exported = cli({"--json", "export-records", "one.csv", "--order", "WO-17"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The write refused because the order was complete leaves no row here, and the ModelB write
    // belongs to no order.
    EXPECT_EQ(parseJson(exported.out).value("rows").toInt(), 3);  // two passes and the duplicate
    EXPECT_EQ(cli({"export-records", "x.csv", "--order"}).status, 2);

    const std::vector<std::string> lines = logLines();
    EXPECT_TRUE(logged(lines, "Order Start : WO-17,Model=ModelA,Current=700mA,Quantity=2"));
    EXPECT_TRUE(logged(lines, "Error : Order WO-17 is complete (2 of 2 done), nothing sent"));
    EXPECT_TRUE(logged(lines, "Order End : WO-17,Done=2 of 2"));
}

// Programs writing devices of one order at the same time (several stations' sequencers in one
// folder, or the window beside them) never pass its quantity: one device is written and
// counted at a time.
TEST_F(OrderStation, WritesAtTheSameTimeNeverPassTheQuantity) {
    // The order has room for a single device while four programs try to write one each.
    ASSERT_EQ(cli({"order", "start", "WO-1", "ModelA", "350mA", "1"}).status, 0);
    constexpr int kPrograms = 4;
    std::vector<std::map<std::string, std::string>> boards;
    for (int n = 0; n < kPrograms; ++n) {
        const fs::path board = dir_ / ("board" + std::to_string(n));
        fs::create_directory(board);
        const std::map<std::string, std::string> environment = {{"CR95HF_SIM_DIR", board.string()}};
        // Board 0 steps on one tag and board 3 four, so no two boards hold the same tag. Otherwise
        // the duplicate guard could refuse a write with 3 before the quantity mattered.
        for (int tag = 0; tag <= n; ++tag) {  // a tag of its own on each board
            ASSERT_EQ(runProgram(dir_ / "cr95hf-sim", {"next"}, dir_, environment).status, 0);
        }
        // The delay draws out the reader's work so that the four programs overlap.
        ASSERT_EQ(runProgram(dir_ / "cr95hf-sim", {"delay", "200"}, dir_, environment).status, 0);
        boards.push_back(environment);
    }
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<Result> results(kPrograms);
    std::vector<std::thread> programs;
    for (int n = 0; n < kPrograms; ++n) {
        // n is captured by value because the loop goes on changing it. What is captured by
        // reference outlives the threads, which are joined below.
        programs.emplace_back([&, n] {
            results[n] = cli({"--json", "--no-label", "write"}, boards[n]);
        });
    }
    for (std::thread& program : programs) {
        program.join();
    }
    int written = 0;
    for (const Result& result : results) {
        // Each program must either write its tag or find the order complete; other statuses are
        // failures.
        EXPECT_TRUE(result.status == 0 || result.status == 4) << result.status << result.err;
        written += result.status == 0 ? 1 : 0;
    }
    EXPECT_EQ(written, 1);
    EXPECT_NE(cli({"order", "show"}).out.find("1 of 1"), std::string::npos)
        << cli({"order", "show"}).out;
}

// Each list breaks the command in its own way: a missing or unknown action, no quantity or a
// quantity of 0, an unknown current or model, an empty number, a number starting with = or +, or a
// word too many.
TEST_F(OrderStation, WrongOrdersAreWrongUse) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"order"},
             {"order", "begin"},
             {"order", "start", "1", "ModelA", "700mA"},
             {"order", "start", "1", "ModelA", "700mA", "0"},
             {"order", "start", "1", "ModelA", "999mA", "2"},
             {"order", "start", "1", "ModelZ", "700mA", "2"},
             {"order", "start", "", "ModelA", "700mA", "2"},
             // a spreadsheet formula in the CSV export
             {"order", "start", "=HYPERLINK(\"http://x\")", "ModelA", "700mA", "2"},
             {"order", "start", "+1", "ModelA", "700mA", "2"},
             {"order", "show", "extra"}}) {
        EXPECT_EQ(cli(arguments).status, 2) << arguments.size();
        // Checked after each case, so that an order left behind is reported with the arguments
        // that caused it.
        EXPECT_FALSE(orderFile());
    }
    // An order file that does not read stops the write, nothing sent; order end clears it.
    writeFile(dir_ / "currentwriter.order", "[ORDER]\nNumber=1\n");
    // A known value in the block shows whether the refused write touched the tag.
    setBlock0("01020304");
    EXPECT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 1);
    EXPECT_EQ(block0(), "01020304");
    EXPECT_EQ(cli({"order", "end"}).status, 0);
    // The same write passes once the unreadable order is cleared, so the file alone had stopped
    // it.
    EXPECT_EQ(cli({"--no-label", "write", "ModelA", "700mA"}).status, 0);
}

TEST_F(OrderStation, TheEngineersPasswordGuardsTheOrder) {
    // The setting holds a hash of the password, not the password itself.
    station("EngineerPassword=" + config::hashPassword("line engineer", 1000) + "\n");
    const std::vector<std::string> start = {"order", "start", "WO-1", "ModelA", "700mA", "1"};

    // No terminal to ask on, a wrong password, an empty one: exit status 5, no order.
    EXPECT_EQ(cli(start).status, 5);
    std::vector<std::string> fromInput = start;
    fromInput.push_back("--password-stdin");
    EXPECT_EQ(withInput("wrong one\n", fromInput).status, 5);
    EXPECT_EQ(withInput("\n", fromInput).status, 5);
    // --json has to stand before the command, so it is put in front for one call and taken out
    // again, as the list is used further below.
    fromInput.insert(fromInput.begin(), "--json");
    EXPECT_EQ(str(parseJson(withInput("wrong one\n", fromInput).out), "reason"),
              "engineer_refused");
    fromInput.erase(fromInput.begin());
    EXPECT_FALSE(orderFile());

    const Result signedIn = withInput("line engineer\n", fromInput);
    EXPECT_EQ(signedIn.status, 0) << signedIn.err;
    EXPECT_TRUE(orderFile());
    // Ending an order needs the password just as starting one does, and a refused end leaves the
    // order in place.
    EXPECT_EQ(cli({"order", "end"}).status, 5);
    EXPECT_TRUE(orderFile());
    // A CR before the line feed does not count as part of the password.
    EXPECT_EQ(withInput("line engineer\r\n", {"order", "end", "--password-stdin"}).status, 0);
    EXPECT_FALSE(orderFile());

    const std::vector<std::string> lines = logLines();
    // The log tells three refusals apart: no terminal to ask on, a wrong password and an empty
    // one. The action that was asked for follows in brackets.
    EXPECT_TRUE(
        logged(lines,
               "Engineer Sign In refused : no password given (no terminal; use --password-stdin) "
               "(start a work order)"));
    EXPECT_TRUE(logged(lines, "Engineer Sign In refused : wrong password (start a work order)"));
    EXPECT_TRUE(logged(lines, "Engineer Sign In refused : no password given (start a work order)"));
    EXPECT_TRUE(logged(lines, "Engineer Sign In : command line (start a work order)"));
    EXPECT_TRUE(logged(lines,
                       "Engineer Sign In refused : no password given (no terminal; use "
                       "--password-stdin) (end the work order)"));

    // A setting that is no hash refuses every sign-in.
    station("EngineerPassword=line engineer\n");
    // The input equals the setting character for character and is still refused, because the
    // setting is never compared as plain text.
    const Result broken = withInput("line engineer\n", fromInput);
    EXPECT_EQ(broken.status, 5);
    EXPECT_NE(broken.err.find("not a password hash"), std::string::npos) << broken.err;
}

TEST_F(OrderStation, EngineerPasswordSetsOnlyItsKey) {
    const std::string before = readFile(dir_ / "currentwriter.ini");
    // A password that is too short and a call without a terminal both count as wrong use, and
    // neither may change the settings.
    EXPECT_EQ(withInput("short\n", {"engineer-password", "--password-stdin"}).status, 2);
    EXPECT_EQ(cli({"engineer-password"}).status, 2);  // no terminal
    EXPECT_EQ(readFile(dir_ / "currentwriter.ini"), before);

    // No password is set yet, so one line of input is enough.
    const Result set = withInput("first secret\n", {"engineer-password", "--password-stdin"});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string after = readFile(dir_ / "currentwriter.ini");
    const std::size_t at = after.find("EngineerPassword=pbkdf2-sha256$600000$");
    ASSERT_NE(at, std::string::npos) << after;
    EXPECT_EQ(after.find("first secret"), std::string::npos);
    const std::size_t lineEnd = after.find('\n', at);
    // Cutting out the new line together with its line feed must give back the old file byte for
    // byte, so no other key, comment or order of lines has changed.
    EXPECT_EQ(after.substr(0, at) + after.substr(lineEnd + 1), before);

    // Changed only by who knows the current one: its line first, then the new password.
    EXPECT_EQ(withInput("guess\nsecond secret\n", {"engineer-password", "--password-stdin"}).status,
              5);
    EXPECT_EQ(readFile(dir_ / "currentwriter.ini"), after);
    // The first line is the current password and the second the new one. Above, a wrong first line
    // left the file as it was.
    EXPECT_EQ(withInput("first secret\nsecond secret\n", {"engineer-password", "--password-stdin"})
                  .status,
              0);
    // Starting an order with the second password shows that the change took effect.
    EXPECT_EQ(withInput("second secret\n",
                        {"order", "start", "WO-2", "ModelB", "500mA", "3", "--password-stdin"})
                  .status,
              0);
}

}  // namespace
}  // namespace clitest
