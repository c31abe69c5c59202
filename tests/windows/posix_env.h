// setenv, unsetenv and geteuid, which the shared window test fixtures use, over the C runtime of
// Windows. Included before every file of those tests in a Windows build.
#pragma once

#ifdef __cplusplus
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value);
}

// An empty value removes the variable.
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}

// Never the superuser: no Windows account reads past a file's sharing mode.
inline unsigned geteuid() {
    return 1000;
}
#endif
