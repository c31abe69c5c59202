#include "cli/commands.h"

#include "cli/command.h"
#include "cli/engineer_commands.h"

namespace cli {

Report runCommand(const Invocation& invocation, const std::vector<std::string>& arguments,
                  const std::string& programDirectory) {
    Session session(invocation, arguments, programDirectory);
    const std::string& command = invocation.command;
    if (command == "list") {
        return listModels(session);
    }
    session.view().logCommandLine();
    if (command == "detect") {
        return detectReader(session);
    }
    if (command == "read") {
        return readTag(session);
    }
    if (command == "write") {
        return writeTag(session);
    }
    if (command == "report") {
        return shiftReport(session);
    }
    if (command == "order") {
        return workOrder(session);
    }
    if (command == "engineer-password") {
        return setEngineerPassword(session);
    }
    return exportRecords(session);
}

}  // namespace cli
