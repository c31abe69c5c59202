#pragma once

#include <string>

#include "cli/command.h"

namespace cli {

// order start ORDER MODEL CURRENT QUANTITY, order show, order end.
Report workOrder(Session& session);
// engineer-password: sets [SYSTEM] EngineerPassword= in the settings file.
Report setEngineerPassword(Session& session);

// With [SYSTEM] EngineerPassword= set, the engineer's password (asked on the terminal, or the
// first line of standard input with --password-stdin) before `action` ("start a work order");
// every sign-in and refusal logged. Throws EngineerRefused when it is missing or wrong, or the
// setting holds no usable hash. Without the key it asks nothing.
class EngineerRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
void requireEngineer(Session& session, const std::string& action);

}  // namespace cli
