#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Exit statuses a test station reads.
enum ExitStatus : int {
    kDone = 0,
    kFailed = 1,         // reader, tag, verify, record store or label
    kWrongUse = 2,       // unknown command, model or current; unreadable settings
    kDuplicate = 3,      // refused: the tag was written before
    kOrderComplete = 4,  // refused: the work order's quantity is reached; nothing sent
    kNotSignedIn = 5,    // refused: the engineer's password is missing or wrong
};

// The command line was not understood; what() says why, for a person, and reason() in one word
// for a test sequencer.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& what, const char* reason = "wrong_use")
        : std::runtime_error(what), reason_(reason) {}
    const char* reason() const { return reason_; }

private:
    const char* reason_;
};

// A calendar day given as YYYY-MM-DD, or (the report's) a local time YYYY-MM-DDTHH:MM.
struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
    std::string text;  // as given
    int hour = -1;     // -1: the day alone
    int minute = 0;
    bool hasTime() const { return hour >= 0; }
};

struct Invocation {
    bool json = false;
    bool noLabel = false;
    bool help = false;  // with a command: that command's usage
    bool version = false;
    bool manual = false;                // the manual page, for the build
    std::string command;                // "detect", "read", ...; empty with --help/--version
    std::vector<std::string> operands;  // read: [MODEL]; write: [MODEL CURRENT]; export: FILE;
                                        // order: start ORDER MODEL CURRENT QUANTITY, show, end
    std::optional<Day> from, to;        // export-records, report
    std::string station;                // report: one station's records; empty: all
    // export-records: one work order's rows (--order), or every row (--orders), with the
    // order's column.
    std::string order;
    bool orders = false;
    // order start/end, engineer-password: the password is read from standard input, not asked
    // on the terminal.
    bool passwordStdin = false;
};

enum class ReportFormat { Pdf, Html };

// The report's format by the file name's ending (.pdf, .html or .htm, in any case).
std::optional<ReportFormat> reportFormat(const std::string& file);

// The command line as understood, or why it was not.
struct ParsedArguments {
    // `invocation.command` is set as soon as it is known, also when a later argument
    // is wrong: the error names the command.
    Invocation invocation;
    std::optional<UsageError> wrongUse;  // the command line was not understood
};

// Options come before the command or after it. After the command, what is not one of its
// options (commandTable()), --json, --help or -h is its own argument, taken byte for byte,
// and so is every argument after "--".
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// The usage text shown by --help.
std::string usageText();
// One command's usage, shown by COMMAND --help; empty for no command.
std::string commandUsage(const std::string& command);

struct OptionEntry;
// The options before the command, for the usage and the manual page.
const std::vector<OptionEntry>& globalOptions();
struct ExitStatusEntry {
    int status;
    const char* text;
};
const std::vector<ExitStatusEntry>& exitStatusTable();

// The manual page currentwriter-cli.1 (roff), made from the same table as the usage.
std::string manualPage();

// Parses YYYY-MM-DD (a real calendar day); nothing when it is not one.
std::optional<Day> parseDay(const std::string& text);
// A day, or a day and a local time YYYY-MM-DDTHH:MM.
std::optional<Day> parseDayOrTime(const std::string& text);

}  // namespace cli
