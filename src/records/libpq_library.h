#pragma once

#include <libpq-fe.h>

#include <string>

#include "platform/dynamic_library.h"

namespace records {

// libpq's run-time name and the Debian package that installs it.
inline constexpr const char* kLibpqFileName = "libpq.so.5";
inline constexpr const char* kLibpqPackage = "libpq5";

// The few libpq calls the station makes itself (Qt's database driver loads its own). Loaded at
// run time, so that a start whose records stay in a file never maps libpq and all it pulls in
// (Kerberos, LDAP, TLS).
class LibpqLibrary {
public:
    // `fileName`: another name only where a test needs a library that is missing.
    explicit LibpqLibrary(const std::string& fileName = kLibpqFileName);

    // False when the library or one of the calls below is missing.
    bool usable() const { return error_.empty(); }
    // Why not, for the operator: names the library and the Debian package.
    const std::string& error() const { return error_; }

    decltype(&::PQconninfoParse) conninfoParse = nullptr;
    decltype(&::PQconninfoFree) conninfoFree = nullptr;
    decltype(&::PQfreemem) freemem = nullptr;
    decltype(&::PQping) ping = nullptr;

private:
    platform::DynamicLibrary library_;
    std::string error_;
};

// The station's one copy, loaded by the first call from any thread and kept to the end.
const LibpqLibrary& libpq();

}  // namespace records
