#include "platform/dynamic_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

DynamicLibrary::DynamicLibrary(const std::string& name) {
#ifdef _WIN32
    handle_.reset(reinterpret_cast<void*>(::LoadLibraryA(name.c_str())));
#else
    handle_.reset(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
#endif
}

void DynamicLibrary::Closer::operator()(void* handle) const noexcept {
#ifdef _WIN32
    ::FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    ::dlclose(handle);
#endif
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!handle_) {
        return nullptr;
    }
#ifdef _WIN32
    return reinterpret_cast<void*>(
        ::GetProcAddress(reinterpret_cast<HMODULE>(handle_.get()), name));
#else
    return ::dlsym(handle_.get(), name);
#endif
}

std::string nativeLibraryName(const std::string& windowsName) {
#ifdef _WIN32
    return windowsName;
#else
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
#endif
}

}  // namespace platform
