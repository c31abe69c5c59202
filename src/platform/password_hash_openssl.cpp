/*
 * Derives PBKDF2 keys and random bytes with OpenSSL functions looked up at run time, and reads one
 * terminal line with echo off. Both pbkdf2Sha256 and randomBytes reach the library through
 * crypto(), which keeps a single library object for the whole process and throws when it is not
 * usable. readHiddenLine needs no library: it holds an EchoOff object while the line is read, and
 * the object's destructor puts the terminal back.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

#include "platform/files.h"
#include "platform/library_functions.h"
#include "platform/password_hash.h"

namespace platform {
namespace {

// libcrypto, loaded when a password is first hashed: every other start (the window, a write)
// maps none of it.
class CryptoLibrary : public LoadedLibrary {
public:
    CryptoLibrary() : LoadedLibrary("libcrypto.so.3") {
        LibraryFunctions functions(library_, "the OpenSSL library libcrypto.so.3", "libssl3");
        functions.resolve("PKCS5_PBKDF2_HMAC", pbkdf2);
        functions.resolve("EVP_sha256", sha256);
        functions.resolve("RAND_bytes", randomBytes);
        error_ = functions.error();
    }

    // decltype gives each pointer the exact signature from OpenSSL's header without evaluating the
    // function, so naming it here creates no link dependency on libcrypto.
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
};

// The static is built on the first call, once even when threads race. An unusable library stays in
// place, so later calls throw its error again and do not try another load.
const CryptoLibrary& crypto() {
    static const CryptoLibrary library;
    if (!library.usable()) {
        throw std::runtime_error(library.error());
    }
    return library;
}

}  // namespace

std::string pbkdf2Sha256(const std::string& password, const std::string& salt,
                         std::uint32_t iterations, std::size_t length) {
    // OpenSSL takes these lengths and the iteration count as int. A larger value would change in
    // the casts below, so it is refused before the library is even loaded.
    if (iterations == 0 || iterations > INT_MAX || password.size() > INT_MAX ||
        salt.size() > INT_MAX || length > INT_MAX) {
        throw std::runtime_error("PBKDF2: a size out of range");
    }
    const CryptoLibrary& library = crypto();
    std::string key(length, '\0');
    if (library.pbkdf2(password.data(), static_cast<int>(password.size()),
                       reinterpret_cast<const unsigned char*>(salt.data()),
                       static_cast<int>(salt.size()), static_cast<int>(iterations),
                       library.sha256(), static_cast<int>(length),
                       reinterpret_cast<unsigned char*>(key.data())) != 1) {
        throw std::runtime_error("PBKDF2 failed in OpenSSL");
    }
    return key;
}

std::string randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // The size test comes first: an oversized count neither loads the library nor reaches the cast
    // to int. RAND_bytes reports success with 1 only.
    if (count > INT_MAX || crypto().randomBytes(reinterpret_cast<unsigned char*>(bytes.data()),
                                                static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes from OpenSSL");
    }
    return bytes;
}

namespace {

// The terminal's echo off for the life of the object.
class EchoOff {
public:
    EchoOff() : on_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (on_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // ECHONL still echoes the newline while ECHO is off, so the cursor leaves the prompt's
            // line on Enter.
            quiet.c_lflag |= ECHONL;
            // TCSAFLUSH also discards input typed but not yet read. From here on_ means that the
            // mode was changed and the destructor must restore it.
            on_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (on_) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool on_ = false;
};

}  // namespace

std::optional<std::string> readHiddenLine(const std::string& prompt) {
    if (isatty(STDIN_FILENO) == 0) {
        return std::nullopt;
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    const EchoOff quiet;
    return standardInputLine();
}

}  // namespace platform
