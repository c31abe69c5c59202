#include "cli/cli_main.h"

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/engineer_commands.h"
#include "cli/failure_reason.h"
#include "platform/files.h"

#ifndef CW_VERSION
#define CW_VERSION "0"
#endif

namespace cli {
namespace {

void put(std::FILE* stream, const std::string& text) {
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fputc('\n', stream);
    }
}

}  // namespace

int runCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    bool json = false;
    std::string command;
    Report report;
    try {
        const ParsedArguments parsed = parseArguments(arguments);
        const Invocation& invocation = parsed.invocation;
        command = invocation.command;
        if (parsed.wrongUse) {
            throw *parsed.wrongUse;
        }
        json = invocation.json;
        if (invocation.help) {
            put(out, command.empty() ? usageText() : commandUsage(command));
            return kDone;
        }
        if (invocation.manual) {
            put(out, manualPage());
            return kDone;
        }
        if (invocation.version) {
            put(out, std::string("currentwriter-cli ") + CW_VERSION);
            return kDone;
        }
        const std::string program = platform::programFilePath();
        if (program.empty()) {
            throw std::runtime_error("the program's own folder cannot be found");
        }
        report = runCommand(invocation, arguments, platform::directoryOf(program));
    } catch (const UsageError& error) {
        // Wrong use: also an unknown command under --json gets its one object.
        for (const std::string& argument : arguments) {
            if (argument == "--") {
                break;
            }
            json = json || argument == "--json";
        }
        report = Report();
        report.status = kWrongUse;
        report.reason = error.reason();
        report.detail = error.what();
        if (!json) {
            report.detail += " (see currentwriter-cli --help)";
        }
    } catch (const EngineerRefused& error) {
        report = Report();
        report.status = kNotSignedIn;
        report.reason = reason::kEngineerRefused;
        report.detail = error.what();
    } catch (const CommandFailure& error) {
        report = Report();
        report.status = kFailed;
        report.reason = error.reason();
        report.detail = error.what();
    } catch (const std::exception& error) {
        report = Report();
        report.status = kFailed;
        report.reason = reason::kFailed;
        report.detail = error.what();
    } catch (...) {
        report = Report();
        report.status = kFailed;
        report.reason = reason::kFailed;
        report.detail = "unknown error";
    }
    // Every failure names its reason, also one a command did not name itself.
    if (report.status != kDone && report.reason.empty()) {
        report.reason = reason::kFailed;
    }

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    std::FILE* const said = report.lineToErrors ? err : out;
    if (json) {
        JsonObject object;
        object.add("command", command).add("ok", report.status == kDone);
        object.merge(report.fields)
            .add("reason", report.reason)
            .add("detail", report.detail)
            .add("ms", std::int64_t{ms});
        put(said, object.text());
    } else {
        put(said, report.line);
    }
    const std::string prefix = "currentwriter-cli: " + (command.empty() ? "" : command + ": ");
    if (!report.detail.empty()) {
        put(err, prefix + report.detail);
    }
    if (!report.notice.empty()) {
        put(err, prefix + report.notice);
    }
    std::fflush(out);
    return report.status;
}

}  // namespace cli
