#pragma once

// The Windows files' one bridge between the tool's 8-bit strings and the
// system's UTF-16 calls.

#include <string>
#include <string_view>

namespace platform {

// The tool's path string for a wide-character call: UTF-8 where it is valid
// UTF-8, otherwise bytes in the system's code page (settings files from older
// stations).
std::wstring widen(std::string_view text);

// UTF-8 only, for names the tool made itself: invalid bytes become U+FFFD,
// never code-page characters.
std::wstring widenUtf8(std::string_view utf8);

// The system's UTF-16 as UTF-8.
std::string narrow(std::wstring_view text);

// The full path of a loaded module's file (nullptr: the program's), as UTF-8;
// empty when the system cannot say.
std::string moduleFilePath(void* module);

}  // namespace platform
