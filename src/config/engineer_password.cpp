#include "config/engineer_password.h"

#include <algorithm>
#include <vector>

#include "platform/password_hash.h"

namespace config {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Ten times what the tool sets: a sign-in takes about a second at most. A larger count is no
// hash of this tool's, and would hold the window for as long as it takes.
constexpr std::uint32_t kMaxIterations = 10 * kPasswordIterations;
constexpr const char* kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
    std::string text;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : bytes) {
        group = (group << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text += kAlphabet[(group >> bits) & 0x3F];
        }
    }
    if (bits > 0) {
        text += kAlphabet[(group << (6 - bits)) & 0x3F];
    }
    while (text.size() % 4 != 0) {
        text += '=';
    }
    return text;
}

bool unbase64(const std::string& text, std::string& bytes) {
    std::uint32_t group = 0;
    int bits = 0;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=') {
        --end;
    }
    if (text.size() % 4 != 0 || text.size() - end > 2) {
        return false;
    }
    for (std::size_t i = 0; i < end; ++i) {
        const char* at = std::char_traits<char>::find(kAlphabet, 64, text[i]);
        if (at == nullptr) {
            return false;
        }
        group = (group << 6) | static_cast<std::uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return true;
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t at; (at = text.find(separator, begin)) != std::string::npos; begin = at + 1) {
        parts.push_back(text.substr(begin, at - begin));
    }
    parts.push_back(text.substr(begin));
    return parts;
}

// The same length and every byte compared, whatever the first difference.
bool equalInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

std::string hashPassword(const std::string& password, std::uint32_t iterations) {
    const std::string salt = platform::randomBytes(kSaltBytes);
    return std::string(kPasswordScheme) + "$" + std::to_string(iterations) + "$" + base64(salt) +
           "$" + base64(platform::pbkdf2Sha256(password, salt, iterations, kHashBytes));
}

bool passwordMatches(const std::string& password, const std::string& stored) {
    const std::vector<std::string> parts = splitAt(stored, '$');
    std::string salt;
    std::string hash;
    std::int32_t iterations = 0;
    if (parts.size() != 4 || parts[0] != kPasswordScheme || !parseInteger(parts[1], iterations) ||
        iterations < 1 || static_cast<std::uint32_t>(iterations) > kMaxIterations ||
        parts[1].find_first_not_of("0123456789") != std::string::npos ||
        !unbase64(parts[2], salt) || salt.empty() || !unbase64(parts[3], hash) ||
        hash.size() < 16) {
        throw PasswordSettingError(
            "[SYSTEM] EngineerPassword is not a password hash this program can check; remove "
            "the key from the settings file, then set it again with currentwriter-cli "
            "engineer-password");
    }
    return equalInConstantTime(
        platform::pbkdf2Sha256(password, salt, static_cast<std::uint32_t>(iterations), hash.size()),
        hash);
}

std::string passwordProblem(const std::string& password) {
    if (password.size() < kMinPasswordLength) {
        return "the password needs at least " + std::to_string(kMinPasswordLength) + " characters";
    }
    if (std::any_of(password.begin(), password.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
        return "the password cannot hold control characters";
    }
    return {};
}

EngineerSettings readEngineerSettings(const IniFile& settings) {
    EngineerSettings engineer;
    engineer.passwordHash = settings.readString("SYSTEM", "EngineerPassword", "");
    const std::int32_t minutes = settings.readInteger("SYSTEM", "EngineerIdleMinutes", 5);
    engineer.idleMinutes = minutes >= 1 && minutes <= 24 * 60 ? minutes : 5;
    return engineer;
}

std::string withEngineerPassword(const std::string& settingsText, const std::string& hash) {
    const std::string newline =
        settingsText.find("\r\n") != std::string::npos || settingsText.empty() ? "\r\n" : "\n";
    const std::string line = "EngineerPassword=" + hash;
    bool inSystem = false;
    std::size_t systemEnd = std::string::npos;  // where a new key goes: after the header
    std::size_t begin = 0;
    while (begin < settingsText.size()) {
        std::size_t end = settingsText.find('\n', begin);
        const std::size_t next = end == std::string::npos ? settingsText.size() : end + 1;
        std::string text = settingsText.substr(begin, next - begin);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        const std::string name = trimmed(text);
        if (!name.empty() && name.front() == '[') {
            const std::size_t close = name.find(']');
            inSystem =
                close != std::string::npos && lower(trimmed(name.substr(1, close - 1))) == "system";
            if (inSystem && systemEnd == std::string::npos) {
                systemEnd = next;
            }
        } else if (inSystem) {
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos &&
                lower(trimmed(text.substr(0, equals))) == "engineerpassword") {
                // The first one is what the settings reader takes.
                return settingsText.substr(0, begin) + line +
                       settingsText.substr(begin + text.size());
            }
        }
        begin = next;
    }
    if (systemEnd != std::string::npos) {
        std::string result = settingsText;
        if (systemEnd == result.size() && !result.empty() && result.back() != '\n') {
            result += newline;
            systemEnd = result.size();
        }
        return result.insert(systemEnd, line + newline);
    }
    std::string result = settingsText;
    if (!result.empty() && result.back() != '\n') {
        result += newline;
    }
    return result + "[SYSTEM]" + newline + line + newline;
}

EngineerSignIn::EngineerSignIn(EngineerSettings settings, Clock clock)
    : settings_(std::move(settings)), clock_(std::move(clock)) {}

bool EngineerSignIn::signIn(const std::string& password) {
    signedIn_ = passwordMatches(password, settings_.passwordHash);
    if (signedIn_) {
        touch();
    }
    return signedIn_;
}

bool EngineerSignIn::signedIn(bool* expired) {
    if (expired != nullptr) {
        *expired = false;
    }
    if (!signedIn_) {
        return false;
    }
    if (clock_() - last_ > std::chrono::minutes(settings_.idleMinutes)) {
        signedIn_ = false;
        if (expired != nullptr) {
            *expired = true;
        }
        return false;
    }
    return true;
}

}  // namespace config
