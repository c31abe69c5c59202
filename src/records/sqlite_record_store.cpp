#include "records/sqlite_record_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <initializer_list>

#include "platform/files.h"
#include "records/record_sql.h"
#include "records/record_time.h"
#include "records/sql_connection.h"

namespace records {
namespace {

// Identifiers are quoted: "time" and "current" are key words in SQL.
constexpr const char* kColumns =
    R"("time", "station", "model", "current", "code", "uid", "result", "detail", "work_order")";

// Names and texts as the operator sees them (see recordText).
QString qs(const std::string& text) {
    return recordText(text);
}

DeviceRecord rowOf(const QSqlQuery& query) {
    DeviceRecord row;
    // Same order as kColumns.
    std::string* fields[] = {&row.time, &row.station, &row.model,  &row.current, &row.code,
                             &row.uid,  &row.result,  &row.detail, &row.order};
    for (int i = 0; i < 9; ++i) {
        *fields[i] = query.value(i).toString().toStdString();
    }
    return row;
}

}  // namespace

SqliteRecordStore::SqliteRecordStore(std::string path) : path_(std::move(path)) {
    static std::atomic<int> next{0};
    connection_ = QString("cw_records_%1").arg(next++);
}

SqliteRecordStore::~SqliteRecordStore() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

void SqliteRecordStore::fail(const QString& reason) {
    db_.close();
    const std::string hint = platform::writeAccessHint(path_);
    throw RecordError("The record store " + path_ + " cannot be used: " + reason.toStdString() +
                      (hint.empty() ? "" : " - " + hint));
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
    if (db_.isOpen()) {
        return;
    }
    if (!db_.isValid()) {
        db_ = QSqlDatabase::addDatabase("QSQLITE", connection_);
        if (!db_.isValid()) {
            fail("the SQLite driver of Qt SQL is not installed");
        }
    }
    createSqliteFile(QString::fromStdString(path_));
    db_.setDatabaseName(QString::fromStdString(path_));
    db_.setConnectOptions("QSQLITE_BUSY_TIMEOUT=2000");
    if (!db_.open()) {
        fail(db_.lastError().text());
    }
    QSqlQuery query(db_);
    for (const char* statement :
         {"PRAGMA journal_mode=WAL",
          // Every row on the disk before the label prints, even across a power cut.
          "PRAGMA synchronous=FULL",
          "CREATE TABLE IF NOT EXISTS devices (id INTEGER PRIMARY KEY, \"time\" TEXT, "
          "\"station\" TEXT, \"model\" TEXT, \"current\" TEXT, \"code\" TEXT, \"uid\" TEXT, "
          "\"result\" TEXT, \"detail\" TEXT, \"work_order\" TEXT)",
          "CREATE INDEX IF NOT EXISTS devices_uid ON devices (\"uid\", \"result\")",
          "CREATE INDEX IF NOT EXISTS devices_station_time ON devices (\"station\", \"time\")",
          // The report counts a day's rows by station and result from this index alone.
          "CREATE INDEX IF NOT EXISTS devices_time_station_result ON devices (\"time\", "
          "\"station\", \"result\")",
          "DROP INDEX IF EXISTS devices_time"}) {
        if (!query.exec(statement)) {
            fail(query.lastError().text());
        }
    }
    // A store made before work orders gets their column; its rows read as without an order.
    // Unquoted: SQLite takes a quoted name it does not know for a text.
    const char* orderColumn = "SELECT work_order FROM devices WHERE 0";
    if (!query.exec(orderColumn) &&
        !query.exec("ALTER TABLE devices ADD COLUMN \"work_order\" TEXT")) {
        const QString reason = query.lastError().text();
        if (!query.exec(orderColumn)) {  // another program may have added it meanwhile
            fail(reason);
        }
    }
    if (!identified_) {
        opened_ = platform::fileIdentity(path_);
        identified_ = true;
    }
}

void SqliteRecordStore::checkWritable() {
    open();
    // A row stored and taken back: proves the file, its folder and the disk take writes.
    if (!db_.transaction()) {
        fail(db_.lastError().text());
    }
    QSqlQuery query(db_);
    const bool stored = query.exec("INSERT INTO devices (\"result\") VALUES ('probe')");
    const QString reason = query.lastError().text();
    db_.rollback();
    if (!stored) {
        fail(reason);
    }
}

void SqliteRecordStore::add(const DeviceRecord& record) {
    open();
    QSqlQuery query(db_);
    query.prepare(
        QString("INSERT INTO devices (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns));
    for (const std::string* value :
         {&record.time, &record.station, &record.model, &record.current, &record.code, &record.uid,
          &record.result, &record.detail, &record.order}) {
        query.addBindValue(qs(*value));
    }
    if (!query.exec()) {
        fail(query.lastError().text());
    }
}

std::optional<DeviceRecord> SqliteRecordStore::findPassed(const std::string& uid) {
    open();
    QSqlQuery query(db_);
    query.prepare(QString("SELECT %1 FROM devices WHERE \"uid\" = ? AND \"result\" = ? "
                          "ORDER BY id DESC LIMIT 1")
                      .arg(kColumns));
    query.addBindValue(qs(uid));
    query.addBindValue(QString(kPass));
    if (!query.exec()) {
        fail(query.lastError().text());
    }
    if (!query.next()) {
        return std::nullopt;
    }
    return rowOf(query);
}

Counts SqliteRecordStore::counts(const std::string& station, const std::string& from,
                                 const std::string& to) {
    open();
    QSqlQuery query(db_);
    query.prepare(
        "SELECT \"result\", COUNT(*) FROM devices WHERE \"station\" = ? AND \"time\" >= ? "
        "AND \"time\" < ? GROUP BY \"result\"");
    // The stored times are text of a fixed form: a bound outside its years is made to fit.
    for (const std::string& value : {station, textBound(from), textBound(to)}) {
        query.addBindValue(qs(value));
    }
    if (!query.exec()) {
        fail(query.lastError().text());
    }
    Counts counts;
    while (query.next()) {
        const QString result = query.value(0).toString();
        const int count = query.value(1).toInt();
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
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    query.prepare(QString("SELECT %1 FROM devices WHERE \"time\" >= ? AND \"time\" < ? ORDER BY id")
                      .arg(kColumns));
    query.addBindValue(qs(textBound(from)));
    query.addBindValue(qs(textBound(to)));
    if (!query.exec()) {
        fail(query.lastError().text());
    }
    std::vector<DeviceRecord> rows;
    while (query.next()) {
        rows.push_back(rowOf(query));
    }
    return rows;
}

}  // namespace records
