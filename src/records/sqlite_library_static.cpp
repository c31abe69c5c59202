// SQLite linked in (Windows: the copy inside the static Qt's SQLite driver, which Qt SQL needs
// anyway): its calls are there from the start and nothing is loaded.
#include "records/sqlite_library.h"

namespace records {

// An empty name loads nothing; the calls are the linked ones.
SqliteLibrary::SqliteLibrary() : LoadedLibrary(std::string()) {
    open = &::sqlite3_open_v2;
    close = &::sqlite3_close_v2;
    busyTimeout = &::sqlite3_busy_timeout;
    errmsg = &::sqlite3_errmsg;
    exec = &::sqlite3_exec;
    prepare = &::sqlite3_prepare_v2;
    finalize = &::sqlite3_finalize;
    bindText = &::sqlite3_bind_text;
    step = &::sqlite3_step;
    columnText = &::sqlite3_column_text;
    columnBytes = &::sqlite3_column_bytes;
    columnInt = &::sqlite3_column_int;
}

const SqliteLibrary& sqlite() {
    static const SqliteLibrary library;
    return library;
}

}  // namespace records
