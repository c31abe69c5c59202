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

// Never the superuser: the cases that need POSIX modes are blacklisted on Windows
// (tests/app/BLACKLIST).
inline unsigned geteuid() {
    return 1000;
}
#endif
