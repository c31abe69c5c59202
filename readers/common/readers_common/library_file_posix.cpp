#include <dlfcn.h>

#include "readers_common/library_file.h"

namespace readers_common {

std::filesystem::path thisLibraryFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&thisLibraryFile), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::absolute(info.dli_fname);
}

}  // namespace readers_common
