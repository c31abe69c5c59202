#include "records/postgres_address.h"

#include <libpq-fe.h>

#include <memory>

namespace records {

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
    bool hasConnectTimeout = false;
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
        hasConnectTimeout = hasConnectTimeout || keyword == "connect_timeout";
        if (!address.connectOptions.empty()) {
            address.connectOptions += ' ';
        }
        // Keywords come from libpq's own list, so only the values need quoting.
        address.connectOptions += std::string(keyword) + '=' + quoted(value);
    }
    // An unreachable host must not hold a device for minutes: fall back to the offline buffer.
    if (!hasConnectTimeout) {
        address.connectOptions += " connect_timeout='3'";
    }
    return address;
}

}  // namespace records
