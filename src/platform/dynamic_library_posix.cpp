#include <dlfcn.h>
#include <link.h>

#include "platform/dynamic_library.h"

namespace platform {

namespace {

// The sanitizers' runtimes refuse a library bound to itself first (its calls to malloc and the
// like would miss their interceptors): a sanitized build binds every library as usual.
#if defined(__has_feature)
#define CW_SANITIZER_FEATURE(name) __has_feature(name)
#else
#define CW_SANITIZER_FEATURE(name) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) ||                     \
    CW_SANITIZER_FEATURE(address_sanitizer) || CW_SANITIZER_FEATURE(thread_sanitizer) || \
    CW_SANITIZER_FEATURE(memory_sanitizer)
constexpr int kOwnFunctionsFirst = 0;
#else
constexpr int kOwnFunctionsFirst = RTLD_DEEPBIND;
#endif
#undef CW_SANITIZER_FEATURE

void* open(const std::string& name, int flags, std::string& error) {
    ::dlerror();
    void* handle = ::dlopen(name.c_str(), flags);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : name + ": cannot be loaded";
    }
    return handle;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string& name) {
    handle_.reset(open(name, RTLD_NOW | RTLD_LOCAL, error_));
}

DynamicLibrary::DynamicLibrary(const std::string& name, StayLoaded how) {
    const int binding = how.ownFunctionsFirst ? kOwnFunctionsFirst : 0;
    handle_.reset(open(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE | binding, error_));
}

void DynamicLibrary::Closer::operator()(void* handle) const noexcept {
    ::dlclose(handle);
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_.get(), name) : nullptr;
}

std::string DynamicLibrary::path() const {
    link_map* map = nullptr;
    if (!handle_ || ::dlinfo(handle_.get(), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

std::string nativeLibraryName(const std::string& windowsName) {
    if (windowsName.find('/') != std::string::npos) {
        return windowsName;
    }
    std::string stem = windowsName;
    const std::string dll = ".dll";
    if (stem.size() > dll.size() && stem.compare(stem.size() - dll.size(), dll.size(), dll) == 0) {
        stem.resize(stem.size() - dll.size());
        return "lib" + stem + ".so";
    }
    return windowsName;
}

}  // namespace platform
