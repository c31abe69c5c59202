#pragma once

// The functions of a library loaded on first use (libpq, libcups, libzint), looked up once,
// with what is missing worded for the operator.

#include <string>
#include <utility>

#include "platform/dynamic_library.h"

namespace platform {

// A library loaded on first use and kept to the end; the class that derives from it holds its
// functions, looked up with LibraryFunctions.
class LoadedLibrary {
public:
    // False when the library or one of its functions is missing.
    bool usable() const { return error_.empty(); }
    // Why not, for the operator: names the library and the Debian package.
    const std::string& error() const { return error_; }

protected:
    explicit LoadedLibrary(const std::string& fileName, DynamicLibrary::StayLoaded how = {})
        : library_(fileName, how) {}

    DynamicLibrary library_;
    std::string error_;
};

// Looks up a loaded library's functions and words what is missing for the operator.
class LibraryFunctions {
public:
    // `named`: how the message calls the library ("the CUPS library libcups.so.2").
    LibraryFunctions(const platform::DynamicLibrary& library, std::string named,
                     const std::string& package)
        : library_(library), named_(std::move(named) + " (Debian package " + package + ")") {}

    template <typename Function>
    void resolve(const char* name, Function& function) {
        function = reinterpret_cast<Function>(library_.symbol(name));
        if (function == nullptr && missing_.empty()) {
            missing_ = name;
        }
    }

    // Empty when the library and every function asked for are there.
    std::string error() const {
        if (!library_.isLoaded()) {
            return named_ + " could not be loaded: " + library_.error();
        }
        return missing_.empty() ? std::string() : named_ + " has no " + missing_;
    }

private:
    const platform::DynamicLibrary& library_;
    std::string named_;
    std::string missing_;
};

}  // namespace platform
