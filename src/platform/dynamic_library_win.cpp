#include <windows.h>

#include <string>
#include <string_view>

#include "platform/dynamic_library.h"
#include "platform/text_win.h"

namespace platform {
namespace {

// The system's text for an error code, without the line end it carries.
std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // LocalFree is __stdcall on 32 bits: a deleter object, not a plain function pointer.
    struct LocalFreer {
        void operator()(wchar_t* text) const noexcept { ::LocalFree(text); }
    };
    std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
    if (length == 0 || buffer == nullptr) {
        return "error " + std::to_string(code);
    }
    std::string message = narrow(std::wstring_view(buffer, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string& name) {
    handle_.reset(reinterpret_cast<void*>(::LoadLibraryW(widenUtf8(name).c_str())));
    if (!handle_) {
        error_ = name + ": " + systemMessage(::GetLastError());
    }
}

// A DLL's calls to its own functions never go through other modules: nothing to choose there.
DynamicLibrary::DynamicLibrary(const std::string& name, StayLoaded) : DynamicLibrary(name) {
    // Pinned, FreeLibrary leaves the module mapped until the process ends; a failed pin only
    // leaves the ordinary lifetime.
    HMODULE pinned = nullptr;
    if (handle_) {
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             reinterpret_cast<LPCWSTR>(handle_.get()), &pinned);
    }
}

void DynamicLibrary::Closer::operator()(void* handle) const noexcept {
    ::FreeLibrary(reinterpret_cast<HMODULE>(handle));
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!handle_) {
        return nullptr;
    }
    return reinterpret_cast<void*>(
        ::GetProcAddress(reinterpret_cast<HMODULE>(handle_.get()), name));
}

std::string DynamicLibrary::path() const {
    if (!handle_) {
        return {};
    }
    return moduleFilePath(handle_.get());
}

std::string nativeLibraryName(const std::string& windowsName) {
    return windowsName;
}

}  // namespace platform
