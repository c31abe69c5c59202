#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "config/ini_file.h"

namespace config {

// The engineer's password as [SYSTEM] EngineerPassword= keeps it: never the password, a salted
// PBKDF2-HMAC-SHA-256 hash that names its own scheme and work,
//   pbkdf2-sha256$ITERATIONS$SALT$HASH   (salt and hash in base64)
inline constexpr const char* kPasswordScheme = "pbkdf2-sha256";
inline constexpr std::uint32_t kPasswordIterations = 600000;
inline constexpr std::size_t kMinPasswordLength = 8;

// The setting holds no hash this program can check: every sign-in is refused.
class PasswordSettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new hash of `password` with a random 16-byte salt. Throws std::runtime_error when the
// system gives no random bytes.
std::string hashPassword(const std::string& password,
                         std::uint32_t iterations = kPasswordIterations);
// Whether `password` is the one `stored` was made from, compared in constant time. Throws
// PasswordSettingError when `stored` is no hash of the scheme above.
bool passwordMatches(const std::string& password, const std::string& stored);
// Why `password` cannot be the engineer's (too short, control characters); empty when it can.
std::string passwordProblem(const std::string& password);

// The settings: the hash (empty: no sign-in, the tool as it always was) and how long a signed-in
// engineer may leave the window untouched ([SYSTEM] EngineerIdleMinutes=, 5 by default).
struct EngineerSettings {
    std::string passwordHash;
    int idleMinutes = 5;
    bool guarded() const { return !passwordHash.empty(); }
};
EngineerSettings readEngineerSettings(const IniFile& settings);

// The settings file's text with [SYSTEM] EngineerPassword= set to `hash`: the key's line replaced
// where it is, added under [SYSTEM], or a [SYSTEM] section added at the end; every other byte
// kept, the file's own line ends used.
std::string withEngineerPassword(const std::string& settingsText, const std::string& hash);

// The engineer's sign-in in a window: it ends after the idle time without a guarded action.
class EngineerSignIn {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    EngineerSignIn(EngineerSettings settings, Clock clock = std::chrono::steady_clock::now);

    bool required() const { return settings_.guarded(); }
    // True when the password matches (the engineer is signed in from now). Throws
    // PasswordSettingError when the setting holds no usable hash.
    bool signIn(const std::string& password);
    void signOut() { signedIn_ = false; }
    // Signed in and not idle for longer than the idle time; an expired sign-in ends here, and
    // `expired` (when given) tells the caller so.
    bool signedIn(bool* expired = nullptr);
    // A guarded action ran: the idle time starts again.
    void touch() { last_ = clock_(); }

private:
    EngineerSettings settings_;
    Clock clock_;
    bool signedIn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace config
