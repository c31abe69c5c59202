// The settings reader on arbitrary file content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const config::IniFile ini = config::IniFile::fromText(text);

    // The sections the tool reads, and the first section named in the input.
    std::string named;
    if (const auto open = text.find('['); open != std::string::npos) {
        named = text.substr(open + 1, text.find(']', open) - open - 1);
    }
    for (const std::string& section :
         {std::string("SYSTEM"), std::string("SelectModule"), std::string("PRINT"), named}) {
        for (const std::string& key : ini.readKeyNames(section)) {
            const std::string value = ini.readString(section, key, "");
            if (value.size() > config::IniFile::kMaxValueLength) {
                std::abort();  // values are cut at the documented length
            }
            ini.readInteger(section, key, -1);
        }
    }
    std::int32_t value = 0;
    config::parseInteger(text, value);
    return 0;
}
