#include "records/postgres_address.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <utility>

#include "records/libpq_library.h"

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
    void operator()(PQconninfoOption* options) const { libpq().conninfoFree(options); }
};

// A query key as libpq takes it (%XX decoded: "ho%73t" is host), in lower case for the
// comparisons below, which must not depend on the spelling.
std::string keyOf(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c == '%' && i + 2 < key.size() &&
            std::isxdigit(static_cast<unsigned char>(key[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(key[i + 2]))) {
            c = static_cast<char>(std::stoi(std::string(key.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Query keys whose values say where and how to connect, never who may: shown as they are.
bool harmlessKey(const std::string& key) {
    for (const char* harmless : {"host", "port", "dbname", "user", "sslmode", "connect_timeout",
                                 "application_name", "service"}) {
        if (key == harmless) {
            return true;
        }
    }
    return false;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// A whole number above zero, as libpq reads a time-out ("+5" and " 5" are not).
bool positiveNumber(std::string_view text) {
    return allDigits(text) && text.find_first_not_of('0') != std::string_view::npos;
}

constexpr std::string_view kHidden = "***";

// The text with every password and every query value outside the harmless keys replaced by
// ***; `password` tells whether there was a password (in the user part or as an option).
std::string masked(std::string_view uri, bool& password) {
    std::string out(uri);
    const auto scheme = out.find("://");
    std::size_t queryFrom = 0;
    if (scheme != std::string::npos) {
        const auto start = scheme + 3;
        // libpq ends the user part at the first '@' before any '/'; a password may hold more
        // '@' (unencoded), so all up to the last '@' before the path (or the options) is hidden.
        const auto stop = out.find_first_of("@/", start);
        if (stop != std::string::npos && out[stop] == '@') {
            auto pathStart = out.find('/', stop);
            if (pathStart == std::string::npos) {
                pathStart = out.find('?', stop);
            }
            const auto at =
                out.rfind('@', pathStart == std::string::npos ? pathStart : pathStart - 1);
            const auto colon = out.find(':', start);
            if (colon < stop) {
                out.replace(colon + 1, at - colon - 1, kHidden);
                password = true;
                queryFrom = colon + 1 + kHidden.size() + 1;
            } else {
                queryFrom = stop + 1;
            }
        } else {
            // A password holding an unencoded '/' (st:pa/ss@host): libpq reads "st" as the
            // host and "pa" as its port, which no real port looks like. A digit port is a
            // port, and an '@' after it belongs to the database name (host:5432/my@db).
            const auto at = out.find('@', start);
            const bool bracketed = start < out.size() && out[start] == '[';
            const auto colon = bracketed ? std::string::npos : out.find(':', start);
            const auto slash = out.find('/', start);
            if (at != std::string::npos && colon < slash && slash < at &&
                !allDigits(std::string_view(out).substr(colon + 1, slash - colon - 1))) {
                out.replace(colon + 1, at - colon - 1, kHidden);
                password = true;
                queryFrom = colon + 1 + kHidden.size() + 1;
            } else {
                queryFrom = start;
            }
        }
    }
    const auto query = out.find('?', queryFrom);
    if (query == std::string::npos) {
        return out;
    }
    std::string kept = out.substr(0, query + 1);
    std::string_view rest = std::string_view(out).substr(query + 1);
    while (true) {
        const auto amp = rest.find('&');
        const auto option = rest.substr(0, amp);
        const auto eq = option.find('=');
        const auto key = option.substr(0, eq);
        if (eq == std::string_view::npos) {
            // Not key=value: libpq refuses it, and it may be anything.
            kept += kHidden;
        } else if (harmlessKey(keyOf(key))) {
            kept += option;
        } else {
            password = password || keyOf(key) == "password";
            kept += std::string(key) + "=" + std::string(kHidden);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        kept += '&';
        rest.remove_prefix(amp + 1);
    }
    return kept;
}

// libpq's reason for refusing a URI quotes parts of it, a malformed password's too: a quoted
// part that the shown text does not hold is hidden.
std::string shownReason(std::string reason, const std::string& shown) {
    std::size_t from = 0;
    while (true) {
        const auto open = reason.find('"', from);
        if (open == std::string::npos) {
            break;
        }
        const auto close = reason.find('"', open + 1);
        if (close == std::string::npos) {
            reason.replace(open + 1, std::string::npos, kHidden);
            break;
        }
        const std::string quotedPart = reason.substr(open + 1, close - open - 1);
        if (shown.find(quotedPart) == std::string::npos) {
            reason.replace(open + 1, close - open - 1, kHidden);
            from = open + kHidden.size() + 2;
        } else {
            from = close + 1;
        }
    }
    return reason;
}

}  // namespace

bool isPostgresUri(std::string_view text) {
    return startsWith(text, "postgresql://") || startsWith(text, "postgres://");
}

std::string withoutPassword(std::string_view uri) {
    bool password = false;
    return masked(uri, password);
}

std::optional<PostgresAddress> parsePostgresUri(std::string_view text, std::string& error) {
    bool hasPassword = false;
    const std::string shown = masked(text, hasPassword);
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

    // The first URI that names a server loads libpq; a station without it hears why here,
    // before any record is taken.
    const LibpqLibrary& library = libpq();
    if (!library.usable()) {
        error = "Records: the server " + shown + " cannot be used: " + library.error();
        return std::nullopt;
    }
    char* parseError = nullptr;
    const std::string uri(text);
    std::unique_ptr<PQconninfoOption, OptionsFree> options(
        library.conninfoParse(uri.c_str(), &parseError));
    if (!options) {
        std::string reason = parseError != nullptr ? parseError : "out of memory";
        library.freemem(parseError);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) {
            reason.pop_back();
        }
        error =
            "Records: the PostgreSQL URI " + shown + " is not valid: " + shownReason(reason, shown);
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
        // libpq waits for ever with no time-out (0, or one below zero): a device would wait
        // with it. The engineer's own bound stays; no bound at all is never taken.
        if (keyword == "connect_timeout" && !positiveNumber(value)) {
            continue;  // the station's own 3 s below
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

}  // namespace records
