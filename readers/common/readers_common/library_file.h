#pragma once

#include <filesystem>

namespace readers_common {

// The reader library file this code is linked into, found from an address inside it;
// empty when the system cannot tell. Its settings and state files sit beside it.
std::filesystem::path thisLibraryFile();

}  // namespace readers_common
