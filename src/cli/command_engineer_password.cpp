/*
 * Guards engineer actions with a password whose hash is in the settings, and sets a new one. Both
 * jobs take the password from standard input or a hidden prompt, as the invocation says. The guard
 * returns when no password is set or the right one is given and throws otherwise, so callers
 * simply go on after it. Setting a password passes the guard first and rewrites the settings file
 * last.
 */
#include <optional>
#include <string>

#include "cli/engineer_commands.h"
#include "config/engineer_password.h"
#include "platform/files.h"
#include "platform/password_hash.h"

namespace cli {
namespace {

// One line of standard input, its line end dropped; none at its end.
std::optional<std::string> standardInputLine() {
    std::optional<std::string> line = platform::standardInputLine();
    // A line ended by CRLF can still carry its carriage return, which would otherwise count as
    // part of the password.
    if (line && !line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return line;
}

std::optional<std::string> askPassword(Session& session, const std::string& prompt) {
    if (session.invocation().passwordStdin) {
        return standardInputLine();
    }
    return platform::readHiddenLine(prompt);
}

}  // namespace

void requireEngineer(Session& session, const std::string& action) {
    const config::EngineerSettings engineer =
        config::readEngineerSettings(session.folder().settings());
    if (!engineer.guarded()) {
        return;
    }
    // Logs, then throws on every call, so the code below the first check can rely on a non-empty
    // password.
    const auto refuse = [&](const std::string& why) {
        session.folder().log("Engineer Sign In refused : " + why + " (" + action + ")");
        throw EngineerRefused("the engineer's sign-in was refused: " + why + "; did not " + action);
    };
    const std::optional<std::string> password = askPassword(session, "Engineer's password: ");
    if (!password || password->empty()) {
        // Only a missing answer without --password-stdin is told as a missing terminal; an empty
        // line typed at the prompt is plainly no password.
        refuse(session.invocation().passwordStdin || password
                   ? "no password given"
                   : "no password given (no terminal; use --password-stdin)");
    }
    bool matches = false;
    try {
        matches = config::passwordMatches(*password, engineer.passwordHash);
    } catch (const config::PasswordSettingError& error) {
        // A stored password setting that cannot be used refuses the sign-in instead of leaving the
        // action open.
        refuse(error.what());
    }
    if (!matches) {
        refuse("wrong password");
    }
    session.folder().log("Engineer Sign In : command line (" + action + ")");
}

Report setEngineerPassword(Session& session) {
    const ProgramFolder& folder = session.folder();
    // A password already set is replaced only by who knows it.
    requireEngineer(session, "change the engineer's password");
    // With --password-stdin on a guarded station, the first line is the present password and the
    // second the new one; on an unguarded station the first line is already the new one.
    const std::optional<std::string> password = askPassword(session, "New engineer's password: ");
    if (!password) {
        throw UsageError(session.invocation().passwordStdin
                             ? "standard input gave no password"
                             : "no terminal to ask the password on; use --password-stdin");
    }
    session.checked([&] {
        if (const std::string problem = config::passwordProblem(*password); !problem.empty()) {
            throw UsageError(problem);
        }
        if (!session.invocation().passwordStdin) {
            const std::optional<std::string> again =
                platform::readHiddenLine("The same password again: ");
            if (!again || *again != *password) {
                throw UsageError("the two passwords differ; nothing was changed");
            }
        }
    });
    std::string text;
    if (!platform::readWholeFile(folder.settingsPath(), text)) {
        throw std::runtime_error("the settings file " + folder.settingsPath() + " cannot be read");
    }
    platform::writeFileAtomically(
        folder.settingsPath(), config::withEngineerPassword(text, config::hashPassword(*password)));
    folder.log("Engineer Password set");
    Report report;
    report.line = "The engineer's password is set in " + folder.settingsPath();
    report.fields.add("settings", folder.settingsPath());
    return report;
}

}  // namespace cli
