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
    std::string detail;  // why it failed, in words; empty when done
    JsonObject fields;   // between "ok" and "detail" in the JSON object
};

// Runs one parsed command against the program folder `programDirectory`.
// `arguments` are the command line's arguments as given, for the log.
// Throws UsageError for wrong use found on the way (settings, model, current).
Report runCommand(const Invocation& invocation, const std::vector<std::string>& arguments,
                  const std::string& programDirectory);

}  // namespace cli
