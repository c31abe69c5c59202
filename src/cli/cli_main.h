#pragma once

#include <cstdio>

namespace cli {

// The command line's front end and its one error boundary: parses the
// arguments, runs the command in the program folder of the running program,
// writes the result and returns the exit status.
int runCommandLine(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace cli
