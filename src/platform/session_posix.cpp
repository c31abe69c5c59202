#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/session.h"

namespace platform {

void provideRuntimeFolder() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set != nullptr && *set != '\0') {
        return;
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string folder =
        std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") +
        "/currentwriter-runtime-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    // Another user's folder, a link or a folder others may enter is never taken.
    struct stat made {};
    if (::lstat(folder.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) ||
        made.st_uid != ::getuid() || (made.st_mode & 0077) != 0) {
        return;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

}  // namespace platform
