#pragma once

#include <cstdio>
#include <string>

// Runs the simulated board's control program (SIM_CONTROL, set by CMake) with the arguments and
// returns what it printed, errors included. popen runs it through the shell, and under Wine
// (MinGW's popen is _popen) through cmd.exe, which reads "2>&1" the same way.
inline std::string simulator(const std::string& arguments) {
    const std::string command = std::string(SIM_CONTROL) + " " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}
