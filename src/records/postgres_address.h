#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace records {

// A line-wide record server named in the settings by a PostgreSQL connection URI,
// postgresql://[user@]host[:port]/dbname[?options] or postgresql:///dbname?service=NAME.
// Credentials never come from the settings: they come from PostgreSQL's own password
// file, service file or peer/certificate authentication.
struct PostgresAddress {
    std::string connectOptions;  // libpq key='value' pairs for Qt's PostgreSQL driver
    std::string shown;           // the URI as the log and the screen may show it (withoutPassword)
};

// True when the text names a server rather than a file.
bool isPostgresUri(std::string_view text);

// Parses and checks the URI. On failure returns nothing and sets `error` to a message for
// the operator that never repeats a password.
std::optional<PostgresAddress> parsePostgresUri(std::string_view text, std::string& error);

// The URI as the log and the screen may show it, even one that does not parse: every
// password (user:***@, however the user part is spelled) and the value of every query option
// other than host, port, dbname, user, sslmode, connect_timeout, application_name and service
// (in any case) replaced by ***.
std::string withoutPassword(std::string_view uri);

}  // namespace records
