#include "readers_common/entry_points.h"

#include <algorithm>

namespace readers_common {

bool isEntryPointName(std::string_view name) {
    return std::find(kEntryPointNames.begin(), kEntryPointNames.end(), name) !=
           kEntryPointNames.end();
}

}  // namespace readers_common
