#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "records/postgres_address.h"
#include "records/record_store.h"

// The private server a CTest fixture started; CW_PG_ENV names its pg.env file.
class PgServer {
public:
    PgServer() {
        const char* file = std::getenv("CW_PG_ENV");
        if (file == nullptr) {
            ADD_FAILURE() << "CW_PG_ENV is not set: run this test through ctest (fixture postgres)";
            return;
        }
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos && line.size() > eq + 2) {
                values_[line.substr(0, eq)] = line.substr(eq + 2, line.size() - eq - 3);
            }
        }
        if (values_.count("CW_PG_HOST") == 0) {
            ADD_FAILURE() << "no server described in " << file;
        }
        dir_ = values_["CW_PG_DIR"];
    }

    const std::string& dir() const { return dir_; }

    std::string uri(const std::string& role, const std::string& database) const {
        return "postgresql://" + role + "@/" + database + "?host=" + host() + "&port=" + port();
    }

    records::PostgresAddress address(const std::string& role, const std::string& database) const {
        std::string error;
        auto parsed = records::parsePostgresUri(uri(role, database), error);
        EXPECT_TRUE(parsed) << error;
        return parsed.value_or(records::PostgresAddress{});
    }

    // Runs SQL as the superuser on `database`; returns the first column of every row.
    std::vector<std::string> sql(const std::string& database, const std::string& statement) {
        std::vector<std::string> out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "pg-admin");
            db.setConnectOptions(QString::fromStdString("host='" + host() + "' port='" + port() +
                                                        "' user='postgres' dbname='" + database +
                                                        "'"));
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QString::fromStdString(statement)))
                << statement << ": " << query.lastError().text().toStdString();
            while (query.isSelect() && query.next()) {
                out.push_back(query.value(0).toString().toStdString());
            }
        }
        QSqlDatabase::removeDatabase("pg-admin");
        return out;
    }

    // A new empty database owned by `owner`.
    void freshDatabase(const std::string& name, const std::string& owner = "postgres") {
        sql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        sql("postgres", "CREATE DATABASE " + name + " OWNER " + owner);
    }

    // Makes table devices with the administrator's SQL, granted to `station`.
    void adminCreatesTable(const std::string& database, const std::string& station) {
        QProcess psql;
        psql.start(
            "psql",
            {"-X", "-q", "-h", QString::fromStdString(host()), "-p", QString::fromStdString(port()),
             "-U", "postgres", "-d", QString::fromStdString(database), "-v",
             QString::fromStdString("station=" + station), "-f", QStringLiteral(CW_RECORDS_SQL)});
        ASSERT_TRUE(psql.waitForFinished(30000));
        ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
    }

    // Stops or starts the server again, keeping its data.
    void control(const char* what) {
        const std::string command = std::string("bash '" CW_PG_CONTROL "' '") + dir_ + "' " + what;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

private:
    std::string host() const { return values_.at("CW_PG_HOST"); }
    std::string port() const { return values_.at("CW_PG_PORT"); }

    std::map<std::string, std::string> values_;
    std::string dir_;
};

inline records::DeviceRecord record(const std::string& time, const std::string& station,
                                    const std::string& uid, const std::string& result = "pass") {
    return {time, station, "ModelA", "700mA", "0A0B0C1E", uid, result, ""};
}
