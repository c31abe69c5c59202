#include "production/postgres_address.h"

#include <gtest/gtest.h>

using production::isPostgresUri;
using production::parsePostgresUri;
using production::withoutPassword;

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
        // The engineer's own bounds stay; the missing ones are added.
        {"postgresql://line/acc?keepalives_idle=30&options=-c%20statement_timeout%3D9000",
         "dbname='acc' host='line' options='-c statement_timeout=9000 -c lock_timeout=2000' "
         "keepalives_idle='30' connect_timeout='3' keepalives='1' keepalives_interval='1' "
         "keepalives_count='3' tcp_user_timeout='5000'"},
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
        EXPECT_EQ(address->shown, c.uri);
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
         }) {
        std::string error;
        EXPECT_FALSE(parsePostgresUri(uri, error)) << uri;
        EXPECT_NE(error.find("password"), std::string::npos) << error;
        EXPECT_EQ(error.find("s3"), std::string::npos) << error;
    }
}

TEST(PostgresUri, ShownWithoutPasswordEvenWhenInvalid) {
    EXPECT_EQ(withoutPassword("postgresql://st:pw@line:5432/acc?sslmode=require"),
              "postgresql://st@line:5432/acc?sslmode=require");
    EXPECT_EQ(withoutPassword("postgresql://st@line/acc?password=pw&sslmode=require"),
              "postgresql://st@line/acc?sslmode=require");
    EXPECT_EQ(withoutPassword("postgresql://line/acc?sslmode=require&password=pw"),
              "postgresql://line/acc?sslmode=require");
    EXPECT_EQ(withoutPassword("postgresql://line/acc?password=pw"), "postgresql://line/acc");
    EXPECT_EQ(withoutPassword("postgresql://st:pw@line:notaport/acc"),
              "postgresql://st@line:notaport/acc");
}

TEST(PostgresUri, InvalidOrUnknownIsRefusedWithAReason) {
    for (const char* uri : {"postgresql://[::1/acc", "postgresql://line/acc?colour=red",
                            "postgresql://line/acc?application_name=a%3Bb"}) {
        std::string error;
        EXPECT_FALSE(parsePostgresUri(uri, error)) << uri;
        EXPECT_FALSE(error.empty());
    }
}
