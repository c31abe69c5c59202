/*
 * Derives PBKDF2 keys and random bytes with the Windows CNG functions and reads one console line
 * with echo off. pbkdf2Sha256 opens a Provider for each call and closes it on return or throw;
 * randomBytes asks the system's preferred generator and needs no provider. readHiddenLine keeps an
 * EchoOff object just for the read, then ends the prompt's line itself.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#include <io.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

#include "platform/files.h"
#include "platform/password_hash.h"

namespace platform {
namespace {

// An NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// negative.
bool succeeded(NTSTATUS status) {
    return status >= 0;
}

// An algorithm provider, closed when the object goes.
class Provider {
public:
    // When this throws, the destructor does not run, so a handle that was never opened is not
    // closed.
    Provider(LPCWSTR algorithm, ULONG flags) {
        if (!succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) {
            throw std::runtime_error("the system's cryptography provider cannot be opened");
        }
    }
    ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The console's echo off for the life of the object.
class EchoOff {
public:
    EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
        // on_ is true only when the old mode was read and the new one set, so the destructor never
        // writes back a mode that was not saved.
        on_ = GetConsoleMode(input_, &saved_) != 0 &&
              SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~EchoOff() {
        if (on_) {
            SetConsoleMode(input_, saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool on_ = false;
};

}  // namespace

std::string pbkdf2Sha256(const std::string& password, const std::string& salt,
                         std::uint32_t iterations, std::size_t length) {
    if (iterations == 0 || password.size() > ULONG_MAX || salt.size() > ULONG_MAX ||
        length > ULONG_MAX) {
        throw std::runtime_error("PBKDF2: a size out of range");
    }
    // BCryptDeriveKeyPBKDF2 needs a hash provider opened with the HMAC flag as its pseudorandom
    // function; plain SHA-256 would not do.
    const Provider hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    std::string key(length, '\0');
    std::string secret = password;  // the call takes non-const buffers
    std::string salted = salt;
    if (!succeeded(BCryptDeriveKeyPBKDF2(
            hmac.get(), reinterpret_cast<PUCHAR>(secret.data()), static_cast<ULONG>(secret.size()),
            reinterpret_cast<PUCHAR>(salted.data()), static_cast<ULONG>(salted.size()), iterations,
            reinterpret_cast<PUCHAR>(key.data()), static_cast<ULONG>(key.size()), 0))) {
        // The working copy of the password is wiped on the failing path as well as after success.
        // SecureZeroMemory is used because the compiler may not drop it, as it may a memset before
        // the string's destruction.
        SecureZeroMemory(secret.data(), secret.size());
        throw std::runtime_error("PBKDF2 failed in the system's cryptography");
    }
    SecureZeroMemory(secret.data(), secret.size());
    return key;
}

std::string randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // A null algorithm handle is allowed only together with BCRYPT_USE_SYSTEM_PREFERRED_RNG. The
    // size test stands first so that the cast to ULONG cannot cut the count.
    if (count > ULONG_MAX ||
        !succeeded(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                                   static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        throw std::runtime_error("no random bytes from the system");
    }
    return bytes;
}

std::optional<std::string> readHiddenLine(const std::string& prompt) {
    if (_isatty(_fileno(stdin)) == 0) {
        return std::nullopt;
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::optional<std::string> line;
    {
        // The inner scope restores the echo before the line end is written below, and also on the
        // early return.
        const EchoOff quiet;
        line = standardInputLine();
        if (!line) {
            return std::nullopt;
        }
    }
    // With echo off the console does not show the Enter key, so the line end is written here.
    std::fputs("\n", stderr);
    // A carriage return left at the end is dropped: "abc\r" becomes "abc", and a lone "\r" becomes
    // an empty line, which is still a line and not none.
    if (!line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return line;
}

}  // namespace platform
