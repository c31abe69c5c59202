#pragma once

#include <libpq-fe.h>

#include <string>

#include "platform/library_functions.h"

namespace records {

// libpq's run-time name and the Debian package that installs it.
inline constexpr const char* kLibpqFileName = "libpq.so.5";
inline constexpr const char* kLibpqPackage = "libpq5";

// The few libpq calls the station makes itself (Qt's database driver loads the same library,
// whose connection's socket PQsocket gives the store's call watch). Loaded at run time, so that a
// start whose records stay in a file never maps libpq and all it pulls in (Kerberos, LDAP, TLS).
class LibpqLibrary : public platform::LoadedLibrary {
public:
    // `fileName`: another name only where a test needs a library that is missing.
    explicit LibpqLibrary(const std::string& fileName = kLibpqFileName);

    decltype(&::PQconninfoParse) conninfoParse = nullptr;
    decltype(&::PQconninfoFree) conninfoFree = nullptr;
    decltype(&::PQfreemem) freemem = nullptr;
    decltype(&::PQping) ping = nullptr;
    decltype(&::PQsocket) socket = nullptr;
};

// The station's one copy, loaded by the first call from any thread and kept to the end.
const LibpqLibrary& libpq();

}  // namespace records
