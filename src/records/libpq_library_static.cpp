// libpq linked in (Windows: the static library of scripts/libpq-mingw.sh, as Debian has none for
// MinGW): its calls are there from the start and nothing is loaded. Qt's PostgreSQL driver is
// linked in beside it, as a static plugin.
#include <QtPlugin>

#include "records/libpq_library.h"

Q_IMPORT_PLUGIN(QPSQLDriverPlugin)

namespace records {

// The default name takes the linked calls; another one names a library this program never loads.
LibpqLibrary::LibpqLibrary(const std::string& fileName) : LoadedLibrary(std::string()) {
    if (fileName != kLibpqFileName) {
        error_ = "the PostgreSQL client library is linked into this program, not loaded from " +
                 fileName;
        return;
    }
    conninfoParse = &::PQconninfoParse;
    conninfoFree = &::PQconninfoFree;
    freemem = &::PQfreemem;
    ping = &::PQping;
    socket = &::PQsocket;
}

const LibpqLibrary& libpq() {
    static const LibpqLibrary library;
    return library;
}

}  // namespace records
