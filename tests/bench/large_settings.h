#pragma once

#include <cstdio>
#include <string>

// A station's settings at scale: 1,000 models of 100 currents each (about 1.6 MB).
inline std::string largeSettings(const std::string& memoryPath) {
    std::string ini =
        "[SYSTEM]\nDefaultModuleFile=" + memoryPath + "\nCaption=Bench\n[SelectModule]\n";
    for (int m = 0; m < 1000; ++m)
        ini += "Model" + std::to_string(m) + "=1\n";
    for (int m = 0; m < 1000; ++m) {
        ini += "[Model" + std::to_string(m) + "]\n";
        for (int c = 0; c < 100; ++c) {
            char code[9];
            std::snprintf(code, sizeof code, "%04X%04X", m, c);
            ini += std::to_string(c * 10) + "mA=" + code + "\n";
        }
    }
    ini += "[PRINT]\nPage_Width=70\nPage_Length=35\nFont_Size=12\n";
    return ini;
}
