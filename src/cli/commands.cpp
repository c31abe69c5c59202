#include "cli/commands.h"

#include "cli/command.h"
#include "cli/engineer_commands.h"

namespace cli {

const std::vector<CommandEntry>& commandTable() {
    static const OptionEntry from{"--from", "YYYY-MM-DD", "from this local day on (included)"};
    static const OptionEntry to{"--to", "YYYY-MM-DD", "up to this local day (included)"};
    // The report's pages are local days or, with Shifts= in [PRODUCTION], shifts: a bound may
    // be a local time too.
    static const OptionEntry reportFrom{
        "--from", "YYYY-MM-DD[THH:MM]",
        "from this local day's first page (its midnight, or its first shift) or this local time"};
    static const OptionEntry reportTo{
        "--to", "YYYY-MM-DD[THH:MM]",
        "up to this local day's last page (included) or to this local time (not included)"};
    static const OptionEntry passwordStdin{
        "--password-stdin", nullptr,
        "the password is the first line of standard input, not asked on the terminal"};
    static const std::vector<CommandEntry> table = {
        {"detect", {{"", "the six steps of \"Detect Product\""}}, {}, detectReader, true},
        {"read",
         {{"[MODEL]",
           "read block 0; print the code and the current it stands for (MODEL: the model to look "
           "it up in; by default the model of the last write, as the window shows it); a blank "
           "tag fails"}},
         {},
         readTag,
         true},
        {"write",
         {{"MODEL CURRENT",
           "write the current's code from the settings, as \"Write Data\" does, and print the "
           "label"},
          {"",
           "the same with the running work order's model and current; refused once the "
           "order's quantity is done"}},
         {{"--no-label", nullptr, "no label after the write"}},
         writeTag,
         true},
        {"list",
         {{"", "the models in list order, with currents and codes"}},
         {},
         listModels,
         false},
        {"export-records",
         {{"FILE.csv [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--order ORDER | --orders]",
           "the record store's rows as CSV (FILE - : standard output)"}},
         {from,
          to,
          {"--order", "ORDER", "one work order's rows, with a column order after detail"},
          {"--orders", nullptr, "every row with its work order in a column after detail"}},
         exportRecords,
         true},
        {"report",
         {{"FILE.pdf|FILE.html [--from YYYY-MM-DD[THH:MM]] [--to YYYY-MM-DD[THH:MM]] [--station "
           "NAME] [--order ORDER | --orders]",
           "the shift report: a page per local day, or per shift with Shifts= in [PRODUCTION] "
           "(today by default), with attempts, devices, yield and first-pass yield, attempts "
           "per hour, stations, models, failures by reason and tags passed more than once (FILE "
           "- : the HTML on standard output)"}},
         {reportFrom,
          reportTo,
          {"--station", "NAME", "one station's records"},
          {"--order", "ORDER", "one work order's records, with a table of work orders"},
          {"--orders", nullptr, "each day's records counted per work order as well"}},
         shiftReport,
         true},
        {"order",
         {{"start ORDER MODEL CURRENT QUANTITY [--password-stdin]",
           "start a work order for this station"},
          {"show", "the running order, done and remaining"},
          {"end [--password-stdin]", "end the running order"}},
         {passwordStdin},
         workOrder,
         true},
        {"engineer-password",
         {{"[--password-stdin]", "set the engineer's password (asked twice)"}},
         {passwordStdin},
         setEngineerPassword,
         true},
    };
    return table;
}

const CommandEntry* findCommand(const std::string& name) {
    for (const CommandEntry& command : commandTable()) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

Report runCommand(const Invocation& invocation, const std::vector<std::string>& arguments,
                  const std::string& programDirectory) {
    Session session(invocation, arguments, programDirectory);
    const CommandEntry* command = findCommand(invocation.command);
    if (command == nullptr) {
        throw UsageError("unknown command " + named(invocation.command));
    }
    if (command->logsCommandLine) {
        session.view().logCommandLine();
    }
    return command->run(session);
}

}  // namespace cli
