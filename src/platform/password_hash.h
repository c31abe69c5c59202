#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// PBKDF2 with HMAC-SHA-256 (RFC 8018): `length` bytes derived from the password and the salt.
// OpenSSL's on POSIX, the system's (bcrypt.dll) on Windows. Throws std::runtime_error when the
// library fails.
std::string pbkdf2Sha256(const std::string& password, const std::string& salt,
                         std::uint32_t iterations, std::size_t length);

// `count` bytes from the system's cryptographic random source. Throws std::runtime_error.
std::string randomBytes(std::size_t count);

// One line typed on the terminal without echo, after `prompt` on standard error; the line end
// dropped. None when standard input is no terminal.
std::optional<std::string> readHiddenLine(const std::string& prompt);

}  // namespace platform
