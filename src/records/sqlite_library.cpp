#include "records/sqlite_library.h"

namespace records {

// Debian's SQLite binds about 1,200 calls to its own exported functions as it loads: looked up
// through every library of the program first, they cost 1.5 million instructions, a third of
// what the command line's production write adds to a bare Qt program's start. Bound to the same
// functions either way; the process keeps one copy, which Qt's SQLite driver shares.
SqliteLibrary::SqliteLibrary() : LoadedLibrary(kSqliteFileName, {.ownFunctionsFirst = true}) {
    platform::LibraryFunctions functions(
        library_, std::string("the SQLite library ") + kSqliteFileName, kSqlitePackage);
    functions.resolve("sqlite3_open_v2", open);
    functions.resolve("sqlite3_close_v2", close);
    functions.resolve("sqlite3_busy_timeout", busyTimeout);
    functions.resolve("sqlite3_errmsg", errmsg);
    functions.resolve("sqlite3_exec", exec);
    functions.resolve("sqlite3_prepare_v2", prepare);
    functions.resolve("sqlite3_finalize", finalize);
    functions.resolve("sqlite3_bind_text", bindText);
    functions.resolve("sqlite3_step", step);
    functions.resolve("sqlite3_column_text", columnText);
    functions.resolve("sqlite3_column_bytes", columnBytes);
    functions.resolve("sqlite3_column_int", columnInt);
    error_ = functions.error();
}

const SqliteLibrary& sqlite() {
    static const SqliteLibrary library;
    return library;
}

}  // namespace records
