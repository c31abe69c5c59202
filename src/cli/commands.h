#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/json_writer.h"

namespace cli {

// What a command came to: the exit status, one line for a person, the reason
// when it failed, and the command's own fields for the JSON object.
struct Report {
    int status = kDone;
    std::string line;  // standard output, without --json
    // The command wrote its file to standard output: the line (or the JSON object) goes to
    // standard error instead.
    bool lineToErrors = false;
    std::string reason;  // failed: one word of reasonTable(); empty when done
    std::string detail;  // why it failed, in words; empty when done
    // Done, but not as asked for (a report without records): one line on standard error.
    std::string notice;
    JsonObject fields;  // between "ok" and "reason" in the JSON object
};

class Session;

// An option a command takes after its name.
struct OptionEntry {
    const char* name;   // "--from"
    const char* value;  // what follows it, "YYYY-MM-DD"; nullptr for a flag
    const char* text;
};

// One way of calling a command: its arguments (options shown as written) and what it does.
struct FormEntry {
    const char* arguments;  // after the command's name; "" for none
    const char* text;
};

// The one list of commands: parsing, dispatch, --help and the manual page all read it.
struct CommandEntry {
    const char* name;
    std::vector<FormEntry> forms;
    std::vector<OptionEntry> options;
    Report (*run)(Session& session);
    bool logsCommandLine;  // every command but list logs its command line first
};

const std::vector<CommandEntry>& commandTable();
// Nothing when `name` is no command.
const CommandEntry* findCommand(const std::string& name);

// Runs one parsed command against the program folder `programDirectory`.
// `arguments` are the command line's arguments as given, for the log.
// Throws UsageError for wrong use found on the way (settings, model, current).
Report runCommand(const Invocation& invocation, const std::vector<std::string>& arguments,
                  const std::string& programDirectory);

}  // namespace cli
