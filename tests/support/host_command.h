// Runs a shell command line on the machine's own system (Linux): the tests' server fixtures are
// Linux scripts also where the test runs as a Windows program under Wine. Returns the exit
// status; `output` gets what it wrote to stdout and stderr.
#pragma once

#ifdef _WIN32
#include "host_command_win.h"
#else
#include "host_command_posix.h"
#endif
