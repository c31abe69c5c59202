#include "records/sqlite_record_store.h"

#include <initializer_list>

#include "platform/files.h"
#include "platform/text.h"
#include "records/record_time.h"
#include "records/sql_connection.h"
#include "records/sqlite_library.h"

namespace records {
namespace {

// Identifiers are quoted: "time" and "current" are key words in SQL.
#define CW_COLUMNS \
    R"("time", "station", "model", "current", "code", "uid", "result", "detail", "work_order")"

// How long a call waits for another program's lock on the file before it fails.
constexpr int kBusyTimeoutMs = 2000;

// Kept in the file's user_version once its table, column and indexes are as below: a file
// that has it needs none of the statements that make them.
constexpr int kSchemaVersion = 1;

}  // namespace

void SqliteRecordStore::Close::operator()(sqlite3* db) const {
    // Waits for no statement: one still alive closes the file when it is finalized.
    sqlite().close(db);
}

// One prepared statement with its values bound in order; finalized when it goes.
class SqliteRecordStore::Statement {
public:
    Statement(SqliteRecordStore& store, const char* sql) : store_(store) {
        if (sqlite().prepare(store.db_.get(), sql, -1, &statement_, nullptr) != SQLITE_OK) {
            store.failCall("Unable to execute statement");
        }
    }
    ~Statement() { sqlite().finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Names and texts as the operator sees them, which is how every store keeps them: UTF-8
    // as it is, anything else (a Windows-1252 settings file) converted from Windows-1252.
    Statement& bind(const std::string& value) {
        const std::string text = platform::shownText(value);
        if (sqlite().bindText(statement_, ++bound_, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            store_.failCall("Unable to bind parameters");
        }
        return *this;
    }

    // True while a row is there to read.
    bool step() {
        const int result = sqlite().step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            store_.failCall("Unable to fetch row");
        }
        return false;
    }

    std::string text(int column) const {
        const auto* value = sqlite().columnText(statement_, column);
        return value == nullptr ? std::string()
                                : std::string(reinterpret_cast<const char*>(value),
                                              sqlite().columnBytes(statement_, column));
    }
    int number(int column) const { return sqlite().columnInt(statement_, column); }

    // The row's columns in CW_COLUMNS' order.
    DeviceRecord record() const {
        DeviceRecord row;
        std::string* fields[] = {&row.time, &row.station, &row.model,  &row.current, &row.code,
                                 &row.uid,  &row.result,  &row.detail, &row.order};
        for (int i = 0; i < 9; ++i) {
            *fields[i] = text(i);
        }
        return row;
    }

private:
    SqliteRecordStore& store_;
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
};

SqliteRecordStore::SqliteRecordStore(std::string path) : path_(std::move(path)) {}

SqliteRecordStore::~SqliteRecordStore() = default;

void SqliteRecordStore::fail(const std::string& reason) {
    db_.reset();
    const std::string hint = platform::writeAccessHint(path_);
    throw RecordError("The record store " + path_ + " cannot be used: " + reason +
                      (hint.empty() ? "" : " - " + hint));
}

void SqliteRecordStore::failCall(const char* what) {
    fail(std::string(sqlite().errmsg(db_.get())) + " " + what);
}

void SqliteRecordStore::execute(const char* sql) {
    Statement statement(*this, sql);
    while (statement.step()) {
    }
}

void SqliteRecordStore::requireFileOpened() {
    if (!opened_ || platform::fileIdentity(path_) == opened_) {
        return;
    }
    fail(
        "its file was replaced or removed while open; rows are stored again once that file is "
        "back, or after a restart");
}

void SqliteRecordStore::open() {
    if (identified_) {
        requireFileOpened();
    }
    if (db_) {
        return;
    }
    if (!sqlite().usable()) {
        fail(sqlite().error());
    }
    createSqliteFile(QString::fromStdString(path_));
    sqlite3* db = nullptr;
    const int opened = sqlite().open(
        path_.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX,
        nullptr);
    db_.reset(db);  // a handle comes back even when the open fails, to tell why
    if (opened != SQLITE_OK) {
        failCall("Error opening database");
    }
    sqlite().busyTimeout(db, kBusyTimeoutMs);
    // Every row on the disk before the label prints, even across a power cut.
    execute("PRAGMA synchronous=FULL");
    if (schemaVersion() < kSchemaVersion) {
        makeSchema();
    }
    if (!identified_) {
        opened_ = platform::fileIdentity(path_);
        identified_ = true;
    }
}

int SqliteRecordStore::schemaVersion() {
    Statement query(*this, "PRAGMA user_version");
    return query.step() ? query.number(0) : 0;
}

void SqliteRecordStore::makeSchema() {
    for (const char* statement :
         {"PRAGMA journal_mode=WAL",
          "CREATE TABLE IF NOT EXISTS devices (id INTEGER PRIMARY KEY, \"time\" TEXT, "
          "\"station\" TEXT, \"model\" TEXT, \"current\" TEXT, \"code\" TEXT, \"uid\" TEXT, "
          "\"result\" TEXT, \"detail\" TEXT, \"work_order\" TEXT)",
          "CREATE INDEX IF NOT EXISTS devices_uid ON devices (\"uid\", \"result\")",
          "CREATE INDEX IF NOT EXISTS devices_station_time ON devices (\"station\", \"time\")",
          // The report counts a day's rows by station and result from this index alone.
          "CREATE INDEX IF NOT EXISTS devices_time_station_result ON devices (\"time\", "
          "\"station\", \"result\")",
          "DROP INDEX IF EXISTS devices_time"}) {
        execute(statement);
    }
    // A store made before work orders gets their column; its rows read as without an order.
    // Unquoted: SQLite takes a quoted name it does not know for a text.
    const char* orderColumn = "SELECT work_order FROM devices WHERE 0";
    if (sqlite().exec(db_.get(), orderColumn, nullptr, nullptr, nullptr) != SQLITE_OK &&
        sqlite().exec(db_.get(), "ALTER TABLE devices ADD COLUMN \"work_order\" TEXT", nullptr,
                      nullptr, nullptr) != SQLITE_OK) {
        const std::string reason = std::string(sqlite().errmsg(db_.get())) + " Unable to fetch row";
        // Another program may have added it meanwhile.
        if (sqlite().exec(db_.get(), orderColumn, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(reason);
        }
    }
    execute(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
}

void SqliteRecordStore::checkWritable() {
    open();
    // A row stored and taken back: proves the file, its folder and the disk take writes.
    if (sqlite().exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failCall("Unable to begin transaction");
    }
    const bool stored =
        sqlite().exec(db_.get(), "INSERT INTO devices (\"result\") VALUES ('probe')", nullptr,
                      nullptr, nullptr) == SQLITE_OK;
    const std::string reason = std::string(sqlite().errmsg(db_.get())) + " Unable to fetch row";
    sqlite().exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (!stored) {
        fail(reason);
    }
}

void SqliteRecordStore::add(const DeviceRecord& record) {
    open();
    Statement insert(*this,
                     "INSERT INTO devices (" CW_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const std::string* value :
         {&record.time, &record.station, &record.model, &record.current, &record.code, &record.uid,
          &record.result, &record.detail, &record.order}) {
        insert.bind(*value);
    }
    insert.step();
}

std::optional<DeviceRecord> SqliteRecordStore::findPassed(const std::string& uid) {
    open();
    Statement query(*this, "SELECT " CW_COLUMNS
                           " FROM devices WHERE \"uid\" = ? AND \"result\" = ? "
                           "ORDER BY id DESC LIMIT 1");
    query.bind(uid).bind(kPass);
    if (!query.step()) {
        return std::nullopt;
    }
    return query.record();
}

Counts SqliteRecordStore::counts(const std::string& station, const std::string& from,
                                 const std::string& to) {
    open();
    Statement query(
        *this,
        "SELECT \"result\", COUNT(*) FROM devices WHERE \"station\" = ? AND \"time\" >= ? "
        "AND \"time\" < ? GROUP BY \"result\"");
    // The stored times are text of a fixed form: a bound outside its years is made to fit.
    query.bind(station).bind(textBound(from)).bind(textBound(to));
    Counts counts;
    while (query.step()) {
        const std::string result = query.text(0);
        const int count = query.number(1);
        if (result == kPass) {
            counts.passes = count;
        } else if (result == kFail) {
            counts.failures = count;
        } else if (result == kDuplicate) {
            counts.duplicates = count;
        }
    }
    return counts;
}

std::vector<DeviceRecord> SqliteRecordStore::rowsBetween(const std::string& from,
                                                         const std::string& to) {
    open();
    Statement query(*this, "SELECT " CW_COLUMNS
                           " FROM devices WHERE \"time\" >= ? AND \"time\" < ? ORDER BY id");
    query.bind(textBound(from)).bind(textBound(to));
    std::vector<DeviceRecord> rows;
    while (query.step()) {
        rows.push_back(query.record());
    }
    return rows;
}

}  // namespace records
