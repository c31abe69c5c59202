#pragma once

#include <string>
#include <string_view>

namespace platform {

// Settings and memory files are 8-bit text: stations moved from Windows hold
// names in Windows-1252, newer files UTF-8. Names are kept as the file's bytes
// everywhere; this is only how they are shown.

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The text to show for `bytes`, as UTF-8: valid UTF-8 unchanged, anything else
// decoded as Windows-1252 (its five unassigned bytes as the C1 controls of the
// same value).
std::string shownText(std::string_view bytes);

}  // namespace platform
