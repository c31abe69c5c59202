// Where one call of the command line spends its time: preloaded into it
// (LD_PRELOAD=build/tests/bench/libcw_call_timeline.so), it notes when each library is
// loaded, each sync, rename and unlink, and the opening of the station's files, with how
// long each took, and prints the list to standard error as the program ends (times in ms
// from the program's first constructor). It sees only calls made through the program's
// global symbol lookup: not those of a library bound to itself first (SQLite).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Fixed storage: the notes are taken inside the loader and libc's own calls.
char notes[32768];
std::size_t used = 0;

Clock::time_point& start() {
    static Clock::time_point begun = Clock::now();
    return begun;
}

double since(Clock::time_point at) {
    return std::chrono::duration<double, std::milli>(at - start()).count();
}

void note(Clock::time_point began, const char* what, const char* name) {
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    if (used < sizeof notes) {
        const int n = std::snprintf(notes + used, sizeof notes - used, "%8.3f %-9s %6.3f  %s\n",
                                    since(began), what, took, name != nullptr ? name : "");
        used += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool stationFile(const char* path) {
    for (const char* part : {"records", "sim.", "LOG/", "Module", ".ini", ".order"}) {
        if (std::strstr(path, part) != nullptr) {
            return true;
        }
    }
    return false;
}

int openNoted(const char* entry, const char* path, int flags, mode_t mode) {
    using Open = int (*)(const char*, int, ...);
    static Open real = next<Open>(entry);
    const Clock::time_point began = Clock::now();
    const int fd = real(path, flags, mode);
    if (stationFile(path)) {
        note(began, "open", path);
    }
    return fd;
}

// As open(2): a mode follows only when the file may be made.
bool takesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

__attribute__((constructor)) void begin() {
    start();
}

__attribute__((destructor)) void end() {
    note(Clock::now(), "end", nullptr);
    std::fputs("      at what        took  (ms)\n", stderr);
    std::fwrite(notes, 1, used, stderr);
}

}  // namespace

extern "C" {

void* dlopen(const char* file, int mode) {
    static auto real = next<void* (*)(const char*, int)>("dlopen");
    const Clock::time_point began = Clock::now();
    void* handle = real(file, mode);
    note(began, "dlopen", file);
    return handle;
}

int fdatasync(int fd) {
    static auto real = next<int (*)(int)>("fdatasync");
    const Clock::time_point began = Clock::now();
    const int result = real(fd);
    char name[64];
    std::snprintf(name, sizeof name, "descriptor %d", fd);
    note(began, "fdatasync", name);
    return result;
}

int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    const Clock::time_point began = Clock::now();
    const int result = real(fd);
    char name[64];
    std::snprintf(name, sizeof name, "descriptor %d", fd);
    note(began, "fsync", name);
    return result;
}

int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    const Clock::time_point began = Clock::now();
    const int result = real(from, to);
    note(began, "rename", to);
    return result;
}

int unlink(const char* path) {
    static auto real = next<int (*)(const char*)>("unlink");
    const Clock::time_point began = Clock::now();
    const int result = real(path);
    note(began, "unlink", path);
    return result;
}

int open(const char* path, int flags, ...) {
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = takesMode(flags) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return openNoted("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = takesMode(flags) ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return openNoted("open64", path, flags, mode);
}

}  // extern "C"
