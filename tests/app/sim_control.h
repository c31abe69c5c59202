#pragma once

#include <cstdio>
#include <string>

// Runs the simulated board's control program (SIM_CONTROL, set by CMake) and returns what it
// printed.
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
