#include "records/sqlite_library.h"

namespace records {

SqliteLibrary::SqliteLibrary() : LoadedLibrary(kSqliteFileName) {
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
