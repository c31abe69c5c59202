#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_command.h"
#include "records/postgres_address.h"
#include "records/record_store.h"
#include "test_sockets.h"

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
        std::string output;
        ASSERT_EQ(
            hostCommand("psql -X -q -h '" + host() + "' -p " + port() + " -U postgres -d '" +
                            database + "' -v 'station=" + station + "' -f '" CW_RECORDS_SQL "'",
                        &output),
            0)
            << output;
    }

    // Stops or starts the server again, keeping its data.
    void control(const char* what) {
        const std::string command = std::string("bash '" CW_PG_CONTROL "' '") + dir_ + "' " + what;
        std::string output;
        ASSERT_EQ(hostCommand(command, &output), 0) << command << ": " << output;
    }

    std::string host() const { return values_.at("CW_PG_HOST"); }
    std::string port() const { return values_.at("CW_PG_PORT"); }

private:
    std::map<std::string, std::string> values_;
    std::string dir_;
};

inline records::DeviceRecord record(const std::string& time, const std::string& station,
                                    const std::string& uid, const std::string& result = "pass") {
    return {time, station, "ModelA", "700mA", "0A0B0C1E", uid, result, ""};
}

// A second session that holds table devices with `LOCK TABLE devices IN ACCESS EXCLUSIVE MODE`:
// a stalled server for every other session, until release() or the object goes. It lets go
// by itself after `atMost`, so a store that waits for the lock without a bound ends the test
// with a failure, not a hang.
class HeldLock {
public:
    HeldLock(const PgServer& pg, const std::string& database,
             std::chrono::seconds atMost = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        // A Qt SQL connection belongs to its thread: this one is made, used and closed there.
        thread_ = std::thread([this,
                               options = "host='" + pg.host() + "' port='" + pg.port() +
                                         "' user='postgres' dbname='" + database + "'",
                               atMost] {
            const QString name = QStringLiteral("pg-lock-%1").arg(reinterpret_cast<quintptr>(this));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
                db.setConnectOptions(QString::fromStdString(options));
                bool locked = db.open() && db.transaction();
                QSqlQuery query(db);
                locked = locked && query.exec("LOCK TABLE devices IN ACCESS EXCLUSIVE MODE");
                std::unique_lock<std::mutex> held(mutex_);
                locked_ = locked;
                state_ = State::Held;
                changed_.notify_all();
                changed_.wait_for(held, atMost, [this] { return state_ == State::Released; });
                db.rollback();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        changed_.wait(lock, [this] { return state_ != State::Starting; });
        EXPECT_TRUE(locked_) << "could not lock table devices";
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = State::Released;
            changed_.notify_all();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    enum class State { Starting, Held, Released };
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Starting;
    bool locked_ = false;
    std::thread thread_;
};

// A host that takes connections and never says a word: a server whose machine hangs. The
// system completes the connections on its own (backlog); nothing is ever read or sent.
class SilentHost {
public:
    SilentHost() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        const bool listening =
            socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(socket_, 64) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        EXPECT_TRUE(listening) << "no silent listener";
        port_ = ntohs(address.sin_port);
    }
    ~SilentHost() {
        if (socket_ >= 0) {
            closeSocket(socket_);
        }
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    std::string uri(const std::string& role, const std::string& database) const {
        return "postgresql://" + role + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};
