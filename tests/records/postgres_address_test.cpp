#include "records/postgres_address.h"

#include <gtest/gtest.h>

#include "records/libpq_library.h"

using records::isPostgresUri;
using records::parsePostgresUri;
using records::withoutPassword;

TEST(PostgresUri, FileNamesAreNotServers) {
    EXPECT_TRUE(isPostgresUri("postgresql://line/records"));
    EXPECT_TRUE(isPostgresUri("postgres://line/records"));
    EXPECT_FALSE(isPostgresUri("records.db"));
    EXPECT_FALSE(isPostgresUri("postgresql.db"));
    EXPECT_FALSE(isPostgresUri(""));
}

// Every connection is bounded: connecting, a dead peer, and each statement on the server.
#define CW_BOUNDS                                                                       \
    " keepalives='1' keepalives_idle='2' keepalives_interval='1' keepalives_count='3' " \
    "tcp_user_timeout='5000' options='-c statement_timeout=3000 -c lock_timeout=2000'"

TEST(PostgresUri, BecomesQuotedDriverOptions) {
    const struct {
        const char* uri;
        const char* options;
        const char* shown = nullptr;  // nullptr: the URI as it is
    } cases[] = {
        {"postgresql://station@db.line.example:5433/records?sslmode=verify-full",
         "user='station' dbname='records' host='db.line.example' port='5433' "
         "sslmode='verify-full' connect_timeout='3'" CW_BOUNDS},
        {"postgresql:///records?service=line",
         "service='line' dbname='records' "
         "connect_timeout='3'" CW_BOUNDS},
        // A socket folder, percent-encoded or as an option; a given time-out is kept.
        {"postgresql://st@%2Frun%2Fpg/acc?connect_timeout=10",  // options in libpq's order
         "user='st' connect_timeout='10' dbname='acc' host='/run/pg'" CW_BOUNDS},
        // No time-out at all (libpq's 0 waits for ever) is the station's own 3 s.
        {"postgresql://st@line/acc?connect_timeout=0",
         "user='st' dbname='acc' host='line' connect_timeout='3'" CW_BOUNDS,
         "postgresql://st@line/acc?connect_timeout=0"},
        {"postgresql://st@line/acc?connect_timeout=-1",
         "user='st' dbname='acc' host='line' connect_timeout='3'" CW_BOUNDS},
        // The engineer's own bounds stay; the missing ones are added.
        {"postgresql://line/acc?keepalives_idle=30&options=-c%20statement_timeout%3D9000",
         "dbname='acc' host='line' options='-c statement_timeout=9000 -c lock_timeout=2000' "
         "keepalives_idle='30' connect_timeout='3' keepalives='1' keepalives_interval='1' "
         "keepalives_count='3' tcp_user_timeout='5000'",
         // Values of keys outside the harmless few are never shown.
         "postgresql://line/acc?keepalives_idle=***&options=***"},
        {"postgresql://[::1]:5432/acc",
         "dbname='acc' host='::1' port='5432' "
         "connect_timeout='3'" CW_BOUNDS},
        // Quotes and backslashes stay inside their value.
        {"postgresql://line/acc?application_name=it%27s%5C%20x%27%20user%3Dpostgres",
         "dbname='acc' host='line' application_name='it\\'s\\\\ x\\' user=postgres' "
         "connect_timeout='3'" CW_BOUNDS},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto address = parsePostgresUri(c.uri, error);
        ASSERT_TRUE(address) << c.uri << ": " << error;
        EXPECT_EQ(address->connectOptions, c.options) << c.uri;
        EXPECT_EQ(address->shown, c.shown != nullptr ? c.shown : c.uri);
    }
}

TEST(PostgresUri, RefusesPasswordsWithoutRepeatingThem) {
    for (const char* uri : {
             "postgresql://station:s3cret@line/acc",
             "postgresql://station:s3cret@line:5432/acc?sslmode=require",
             "postgresql://station:s3/cret@line/acc",
             "postgresql://station@line/acc?password=s3cret",
             "postgresql://station@line/acc?sslmode=require&password=s3cret&port=5432",
             "postgresql://station@line/acc?pass%77ord=s3cret",
             "postgresql://station@line/acc?Password=s3cret",
             "postgresql://station@line/acc?PASSWORD=s3cret",
             "postgresql://station:s3?cret@line/acc",
             "postgresql://station:s3@cret@line/acc",
         }) {
        std::string error;
        EXPECT_FALSE(parsePostgresUri(uri, error)) << uri;
        EXPECT_NE(error.find("password"), std::string::npos) << error;
        EXPECT_EQ(error.find("s3"), std::string::npos) << error;
    }
}

TEST(PostgresUri, ShownWithEveryPasswordAndUnknownValueHiddenEvenWhenInvalid) {
    const struct {
        const char* uri;
        const char* shown;
    } cases[] = {
        {"postgresql://st:pw@line:5432/acc?sslmode=require",
         "postgresql://st:***@line:5432/acc?sslmode=require"},
        {"postgresql://st@line/acc?password=pw&sslmode=require",
         "postgresql://st@line/acc?password=***&sslmode=require"},
        {"postgresql://line/acc?sslmode=require&password=pw",
         "postgresql://line/acc?sslmode=require&password=***"},
        {"postgresql://st:pw@line:notaport/acc", "postgresql://st:***@line:notaport/acc"},
        // Any spelling of the key; harmless keys are recognised in any case too.
        {"postgresql://line/acc?Password=s3cret", "postgresql://line/acc?Password=***"},
        {"postgresql://line/acc?PASSWORD=s3cret&SSLMODE=require&Port=5432",
         "postgresql://line/acc?PASSWORD=***&SSLMODE=require&Port=5432"},
        {"postgresql://line/acc?pass%77ord=s3cret", "postgresql://line/acc?pass%77ord=***"},
        // Values of keys that are not known to be harmless, and text that is no option.
        {"postgresql://line/acc?sslpassword=s3cret&options=-c%20x%3Ds3&s3cret",
         "postgresql://line/acc?sslpassword=***&options=***&***"},
        {"postgresql://line/acc?application_name=cw&connect_timeout=5&service=l&host=h&port=1&"
         "dbname=d&user=u",
         "postgresql://line/acc?application_name=cw&connect_timeout=5&service=l&host=h&port=1&"
         "dbname=d&user=u"},
        // Passwords holding reserved characters, unencoded.
        {"postgresql://st:s3?cret@line/acc", "postgresql://st:***@line/acc"},
        {"postgresql://st:s3@cr@t@line/acc?sslmode=require",
         "postgresql://st:***@line/acc?sslmode=require"},
        {"postgresql://st:s3/cret@line/acc", "postgresql://st:***@line/acc"},
        {"postgresql://st:s3#cr&t=x@line/acc", "postgresql://st:***@line/acc"},
        {"postgresql://st:s3%40cret@line/acc", "postgresql://st:***@line/acc"},
        // An '@' in the database name is no password.
        {"postgresql://line:5432/my@db", "postgresql://line:5432/my@db"},
        {"postgresql://st@line:5432/my@db?sslmode=require",
         "postgresql://st@line:5432/my@db?sslmode=require"},
        {"postgresql://[::1]:5432/my@db", "postgresql://[::1]:5432/my@db"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withoutPassword(c.uri), c.shown) << c.uri;
        // What the operator reads when the URI is refused shows no more than that.
        std::string error;
        if (!parsePostgresUri(c.uri, error)) {
            EXPECT_EQ(error.find("s3"), std::string::npos) << error;
            EXPECT_EQ(error.find("pw"), std::string::npos) << error;
            EXPECT_EQ(error.find("cret"), std::string::npos) << error;
        }
    }
}

TEST(PostgresUri, ADatabaseNameWithAnAtIsNoPassword) {
    for (const char* uri : {"postgresql://line:5432/my@db", "postgresql://st@line/my@db",
                            "postgresql://st@line:5432/my@db?sslmode=require"}) {
        std::string error;
        const auto address = parsePostgresUri(uri, error);
        ASSERT_TRUE(address) << uri << ": " << error;
        EXPECT_NE(address->connectOptions.find("dbname='my@db'"), std::string::npos)
            << address->connectOptions;
        EXPECT_EQ(address->shown, uri);
    }
}

TEST(PostgresUri, InvalidOrUnknownIsRefusedWithAReason) {
    for (const char* uri : {"postgresql://[::1/acc", "postgresql://line/acc?colour=red",
                            "postgresql://line/acc?application_name=a%3Bb"}) {
        std::string error;
        EXPECT_FALSE(parsePostgresUri(uri, error)) << uri;
        EXPECT_FALSE(error.empty());
    }
}

// libpq is loaded when a URI first names a server: a station without it is told which library
// and which Debian package it lacks, and the installed one has every call the station makes.
TEST(PostgresUri, LibpqIsLoadedOnUseAndAMissingOneIsNamed) {
    const records::LibpqLibrary installed;
    EXPECT_TRUE(installed.usable()) << installed.error();

    const records::LibpqLibrary missing("libpq-missing.so.5");
    EXPECT_FALSE(missing.usable());
    for (const char* named :
         {"libpq-missing.so.5", "Debian package libpq5", "could not be loaded"}) {
        EXPECT_NE(missing.error().find(named), std::string::npos) << missing.error();
    }
}
