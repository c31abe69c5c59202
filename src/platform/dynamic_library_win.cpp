#include <windows.h>

#include <string>

#include "platform/dynamic_library.h"

namespace platform {
namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(),
                              length);
    }
    return result;
}

std::string narrow(const wchar_t* text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    }
    return result;
}

// The system's text for an error code, without the line end it carries.
std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::unique_ptr<wchar_t, HLOCAL (*)(HLOCAL)> owned(buffer, &::LocalFree);
    if (length == 0 || buffer == nullptr) {
        return "error " + std::to_string(code);
    }
    std::string message = narrow(buffer, static_cast<int>(length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string& name) {
    handle_.reset(reinterpret_cast<void*>(::LoadLibraryW(wide(name).c_str())));
    if (!handle_) {
        error_ = name + ": " + systemMessage(::GetLastError());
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
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(reinterpret_cast<HMODULE>(handle_.get()),
                                                  buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return narrow(buffer.data(), static_cast<int>(length));
        }
        buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
    }
}

std::string nativeLibraryName(const std::string& windowsName) {
    return windowsName;
}

}  // namespace platform
