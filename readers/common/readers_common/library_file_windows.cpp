#include <windows.h>

#include "readers_common/library_file.h"

namespace readers_common {

std::filesystem::path thisLibraryFile() {
    HMODULE module = nullptr;
    ::GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&thisLibraryFile), &module);
    char name[MAX_PATH] = {};
    ::GetModuleFileNameA(module, name, MAX_PATH);
    return std::filesystem::path(name);
}

}  // namespace readers_common
