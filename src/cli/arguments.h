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

// The command line was not understood; what() says why, for a person.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A calendar day given as YYYY-MM-DD.
struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
    std::string text;  // as given
};

struct Invocation {
    bool json = false;
    bool noLabel = false;
    bool help = false;
    bool version = false;
    std::string command;                // "detect", "read", ...; empty with --help/--version
    std::vector<std::string> operands;  // read: [MODEL]; write: [MODEL CURRENT]; export: FILE;
                                        // order: start ORDER MODEL CURRENT QUANTITY, show, end
    std::optional<Day> from, to;        // export-records, report
    std::string station;                // report: one station's records; empty: all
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

// Options come before the command; after it every argument is the command's
// own, taken byte for byte.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// The usage text shown by --help.
std::string usageText();

// Parses YYYY-MM-DD (a real calendar day); nothing when it is not one.
std::optional<Day> parseDay(const std::string& text);

}  // namespace cli
