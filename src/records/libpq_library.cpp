#include "records/libpq_library.h"

namespace records {

LibpqLibrary::LibpqLibrary(const std::string& fileName) : LoadedLibrary(fileName) {
    platform::LibraryFunctions functions(library_, "the PostgreSQL client library " + fileName,
                                         kLibpqPackage);
    functions.resolve("PQconninfoParse", conninfoParse);
    functions.resolve("PQconninfoFree", conninfoFree);
    functions.resolve("PQfreemem", freemem);
    functions.resolve("PQping", ping);
    functions.resolve("PQsocket", socket);
    error_ = functions.error();
}

const LibpqLibrary& libpq() {
    static const LibpqLibrary library;
    return library;
}

}  // namespace records
