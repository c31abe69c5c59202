#include <dlfcn.h>
#include <link.h>

#include "platform/dynamic_library.h"

namespace platform {

DynamicLibrary::DynamicLibrary(const std::string& name) {
    ::dlerror();
    handle_.reset(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = reason != nullptr ? reason : name + ": cannot be loaded";
    }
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
