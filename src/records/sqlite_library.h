#pragma once

#include <sqlite3.h>

#include <string>

#include "platform/library_functions.h"

namespace records {

// SQLite's run-time name and the Debian package that installs it.
inline constexpr const char* kSqliteFileName = "libsqlite3.so.0";
inline constexpr const char* kSqlitePackage = "libsqlite3-0";

// The SQLite calls of the station's own record file. Loaded on first use, so that a start
// that keeps no records (an original station) and the window until its records open map no
// SQLite at all.
class SqliteLibrary : public platform::LoadedLibrary {
public:
    SqliteLibrary();

    decltype(&::sqlite3_open_v2) open = nullptr;
    decltype(&::sqlite3_close_v2) close = nullptr;
    decltype(&::sqlite3_busy_timeout) busyTimeout = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_exec) exec = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_bind_text) bindText = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_column_text) columnText = nullptr;
    decltype(&::sqlite3_column_bytes) columnBytes = nullptr;
    decltype(&::sqlite3_column_int) columnInt = nullptr;
};

// The program's one copy, loaded by the first call from any thread and kept to the end.
const SqliteLibrary& sqlite();

}  // namespace records
