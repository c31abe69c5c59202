#include <dlfcn.h>
#include <link.h>

#include "platform/dynamic_library.h"

namespace platform {

namespace {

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

DynamicLibrary::DynamicLibrary(const std::string& name, StayLoaded) {
    handle_.reset(open(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE, error_));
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
