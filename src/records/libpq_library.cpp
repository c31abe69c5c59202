#include "records/libpq_library.h"

namespace records {
namespace {

template <typename Function>
void resolve(const platform::DynamicLibrary& library, const char* name, Function& function,
             std::string& missing) {
    function = reinterpret_cast<Function>(library.symbol(name));
    if (function == nullptr && missing.empty()) {
        missing = name;
    }
}

}  // namespace

LibpqLibrary::LibpqLibrary(const std::string& fileName)
    : library_(fileName, platform::DynamicLibrary::StayLoaded{}) {
    const std::string named =
        "the PostgreSQL client library " + fileName + " (Debian package " + kLibpqPackage + ")";
    if (!library_.isLoaded()) {
        error_ = named + " could not be loaded: " + library_.error();
        return;
    }
    std::string missing;
    resolve(library_, "PQconninfoParse", conninfoParse, missing);
    resolve(library_, "PQconninfoFree", conninfoFree, missing);
    resolve(library_, "PQfreemem", freemem, missing);
    resolve(library_, "PQping", ping, missing);
    if (!missing.empty()) {
        error_ = named + " has no " + missing;
    }
}

const LibpqLibrary& libpq() {
    static const LibpqLibrary library;
    return library;
}

}  // namespace records
