#pragma once

#include <memory>
#include <string>

namespace platform {

// A shared library loaded at run time, released when the object goes away.
// Loading failures are not errors: the library is simply absent, and error()
// keeps the loader's own explanation for the engineer.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    // `name` without a directory goes through the platform's ordinary search.
    explicit DynamicLibrary(const std::string& name);
    // Never unmapped once loaded, not even when this object goes: for a library kept in a static
    // whose threads' exit handlers (thread-local data) may run after the static is destroyed.
    struct StayLoaded {
        // Its calls looked up in itself and its own dependencies first, not through every
        // library of the program: for a large library that calls its own exported functions
        // (SQLite), each of which would otherwise cost a search of the whole program as it loads.
        // A replacement of what it calls that another library brings in ahead of the system's
        // (a preloaded malloc) then does not reach it.
        bool ownFunctionsFirst = false;
    };
    DynamicLibrary(const std::string& name, StayLoaded);

    bool isLoaded() const { return handle_ != nullptr; }
    // nullptr when the library is absent or does not export `name` (exact case).
    void* symbol(const char* name) const;
    // The full path of the file that was loaded; empty when none was.
    std::string path() const;
    // Why nothing was loaded, in the loader's words (naming the file); empty when loaded.
    const std::string& error() const { return error_; }

private:
    struct Closer {
        void operator()(void* handle) const noexcept;
    };
    std::unique_ptr<void, Closer> handle_;
    std::string error_;
};

// Maps the library's Windows file name ("CR95HF.dll") to this platform's
// ("libCR95HF.so" on Linux). Names holding a directory are left as they are.
std::string nativeLibraryName(const std::string& windowsName);

}  // namespace platform
