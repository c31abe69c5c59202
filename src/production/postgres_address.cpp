#include "production/postgres_address.h"

#include <libpq-fe.h>

#include <memory>
#include <set>
#include <utility>

namespace production {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// libpq's own quoting for a value in a key='value' connection string.
std::string quoted(std::string_view value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

// The connection's own bounds: 3 s to connect, and a peer that stops answering is noticed
// within about 5 s whether the connection is idle (keepalives) or waits for an answer
// (tcp_user_timeout).
constexpr std::pair<std::string_view, std::string_view> kConnectionBounds[] = {
    {"connect_timeout", "3"},     {"keepalives", "1"},       {"keepalives_idle", "2"},
    {"keepalives_interval", "1"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "5000"}};

// Every statement ends within 3 s, and a lock held elsewhere is given up after 2 s: the
// server's settings for this session, unless the URI's own `options` set them.
constexpr std::pair<std::string_view, std::string_view> kStatementBounds[] = {
    {"statement_timeout", "3000"}, {"lock_timeout", "2000"}};

std::string withStatementBounds(std::string_view options) {
    std::string out(options);
    for (const auto& [setting, value] : kStatementBounds) {
        if (options.find(setting) == std::string_view::npos) {
            if (!out.empty()) {
                out += ' ';
            }
            out += "-c " + std::string(setting) + '=' + std::string(value);
        }
    }
    return out;
}

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// The text without user:secret@ and password=... options; `removed` tells whether there was one.
std::string stripPassword(std::string_view uri, bool& removed) {
    std::string out(uri);
    const auto scheme = out.find("://");
    if (scheme != std::string::npos) {
        // The user part ends at the last '@' before the options; looking past the first '/'
        // also catches a password holding an unencoded '/'.
        const auto start = scheme + 3;
        const auto end = out.find('?', start);
        const auto at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= start) {
            const auto colon = out.find(':', start);
            if (colon != std::string::npos && colon < at) {
                out.erase(colon, at - colon);
                removed = true;
            }
        }
    }
    const auto query = out.find('?');
    if (query == std::string::npos) {
        return out;
    }
    std::string kept = out.substr(0, query + 1);
    std::string_view rest = std::string_view(out).substr(query + 1);
    bool first = true;
    while (true) {
        const auto amp = rest.find('&');
        const auto option = rest.substr(0, amp);
        if (startsWith(option, "password=")) {
            removed = true;
        } else {
            if (!first) {
                kept += '&';
            }
            kept += option;
            first = false;
        }
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    if (first) {
        kept.pop_back();  // nothing left after '?'
    }
    return kept;
}

}  // namespace

bool isPostgresUri(std::string_view text) {
    return startsWith(text, "postgresql://") || startsWith(text, "postgres://");
}

std::string withoutPassword(std::string_view uri) {
    bool removed = false;
    return stripPassword(uri, removed);
}

std::optional<PostgresAddress> parsePostgresUri(std::string_view text, std::string& error) {
    bool hasPassword = false;
    const std::string shown = stripPassword(text, hasPassword);
    if (!isPostgresUri(text)) {
        error = "Records: '" + shown + "' is not a PostgreSQL URI (postgresql://...)";
        return std::nullopt;
    }
    if (hasPassword) {
        error = "Records: a password in the settings is not accepted (" + shown +
                "); give it in the PostgreSQL password file or use a service file or "
                "certificate authentication";
        return std::nullopt;
    }

    char* parseError = nullptr;
    const std::string uri(text);
    std::unique_ptr<PQconninfoOption, OptionsFree> options(
        PQconninfoParse(uri.c_str(), &parseError));
    if (!options) {
        std::string reason = parseError != nullptr ? parseError : "out of memory";
        PQfreemem(parseError);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
            reason.pop_back();
        }
        error = "Records: the PostgreSQL URI " + shown + " is not valid: " + reason;
        return std::nullopt;
    }

    PostgresAddress address;
    address.shown = shown;
    std::set<std::string_view> given;
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        if (o->val == nullptr) {
            continue;
        }
        const std::string_view keyword(o->keyword);
        const std::string_view value(o->val);
        if (keyword == "password") {
            // Reached only through a spelling the text check above does not know.
            error =
                "Records: a password in the settings is not accepted; give it in the "
                "PostgreSQL password file or use a service file or certificate "
                "authentication";
            return std::nullopt;
        }
        // Qt's driver turns every ';' of its options into a space, which would change the value.
        if (value.find(';') != std::string_view::npos) {
            error = "Records: the PostgreSQL URI " + shown + " has a ';' in its option '" +
                    std::string(keyword) + "', which the database driver cannot pass on";
            return std::nullopt;
        }
        given.insert(keyword);
        if (!address.connectOptions.empty()) {
            address.connectOptions += ' ';
        }
        // Keywords come from libpq's own list, so only the values need quoting.
        address.connectOptions +=
            std::string(keyword) + '=' +
            quoted(keyword == "options" ? withStatementBounds(value) : std::string(value));
    }
    // No call may hold a device for long: a host that is away, a dead peer or a stalled server
    // sends the record to the offline buffer instead. What the URI sets itself stays.
    for (const auto& [keyword, value] : kConnectionBounds) {
        if (given.count(keyword) == 0) {
            address.connectOptions += ' ' + std::string(keyword) + '=' + quoted(value);
        }
    }
    if (given.count("options") == 0) {
        address.connectOptions += " options=" + quoted(withStatementBounds(""));
    }
    return address;
}

}  // namespace production
