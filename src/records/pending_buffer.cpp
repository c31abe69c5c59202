#include "records/pending_buffer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "platform/files.h"
#include "records/record_sql.h"
#include "records/sql_connection.h"

namespace records {

namespace {

// Small enough that another program in the folder never waits long for the file.
constexpr int kBatch = 25;

// Qt runs a plain statement through sqlite3_prepare, which takes one statement only.
bool execAll(QSqlDatabase db, const QStringList& statements, QSqlError& error) {
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            error = query.lastError();
            return false;
        }
    }
    return true;
}

// Only the latest pass of a UID matters to the guard.
bool keepPass(QSqlQuery& query, const DeviceRecord& record) {
    query.prepare(
        QStringLiteral("INSERT OR REPLACE INTO known_passes (uid, \"time\", station, "
                       "model, \"current\", code, result, detail) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(recordText(record.uid));
    for (const std::string* value : {&record.time, &record.station, &record.model, &record.current,
                                     &record.code, &record.result, &record.detail}) {
        query.addBindValue(recordText(*value));
    }
    return query.exec();
}

}  // namespace

PendingBuffer::PendingBuffer(std::string path)
    : path_(std::move(path)), table_(path_), connection_(QStringLiteral("QSQLITE")) {}

bool PendingBuffer::fail(const std::string& what, const QString& reason, std::string& error) const {
    const std::string hint = platform::writeAccessHint(path_);
    error = "Records: the offline buffer " + path_ + " cannot be " + what + ": " +
            reason.toStdString() + (hint.empty() ? "" : " - " + hint);
    return false;
}

bool PendingBuffer::open(std::string& error) {
    QSqlDatabase db = connection_.database();
    if (db.isOpen()) {
        return true;
    }
    try {
        table_.open();
    } catch (const RecordError& e) {
        error = e.what();
        return false;
    }
    createSqliteFile(QString::fromStdString(path_));
    db.setDatabaseName(QString::fromStdString(path_));
    // A second program in the same folder waits for the other's send to end.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        return fail("opened", db.lastError().text(), error);
    }
    QSqlError sqlError;
    if (!execAll(db,
                 {QStringLiteral("CREATE TABLE IF NOT EXISTS known_passes (uid TEXT PRIMARY "
                                 "KEY, \"time\" TEXT, station TEXT, model TEXT, \"current\" "
                                 "TEXT, code TEXT, result TEXT, detail TEXT)")},
                 sqlError)) {
        db.close();
        return fail("opened", sqlError.text(), error);
    }
    return true;
}

bool PendingBuffer::add(const DeviceRecord& record, std::string& error) {
    if (!open(error)) {
        return false;
    }
    try {
        table_.add(record);
    } catch (const RecordError& e) {
        error = e.what();
        return false;
    }
    return true;
}

std::int64_t PendingBuffer::waiting() {
    std::string error;
    if (!open(error)) {
        return -1;
    }
    QSqlQuery query(connection_.database());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM devices")) || !query.next()) {
        return -1;
    }
    return query.value(0).toLongLong();
}

bool PendingBuffer::findPassed(const std::string& uid, std::optional<DeviceRecord>& found,
                               std::string& error) {
    if (!findWaiting(uid, found, error)) {
        return false;
    }
    if (found) {
        return true;
    }
    QSqlQuery query(connection_.database());
    query.prepare(
        QStringLiteral("SELECT \"time\", station, model, \"current\", code, uid, "
                       "result, detail FROM known_passes WHERE uid = ?"));
    query.addBindValue(QString::fromStdString(uid));
    if (!query.exec()) {
        return fail("read", query.lastError().text(), error);
    }
    if (query.next()) {
        found = recordAt(query);
    }
    return true;
}

bool PendingBuffer::count(const std::string& station, const std::string& from,
                          const std::string& to, Counts& counts, std::string& error) {
    if (!open(error)) {
        return false;
    }
    try {
        const Counts waiting = table_.counts(station, from, to);
        counts.passes += waiting.passes;
        counts.failures += waiting.failures;
        counts.duplicates += waiting.duplicates;
    } catch (const RecordError& e) {
        error = e.what();
        return false;
    }
    return true;
}

void PendingBuffer::rememberPass(const DeviceRecord& record) {
    std::string error;
    if (record.result != kPass || record.uid.empty() || !open(error)) {
        return;
    }
    QSqlQuery query(connection_.database());
    // A lost hint only weakens the guard while offline; the records themselves are safe.
    keepPass(query, record);
}

bool PendingBuffer::findWaiting(const std::string& uid, std::optional<DeviceRecord>& found,
                                std::string& error) {
    found.reset();
    if (!open(error)) {
        return false;
    }
    try {
        found = table_.findPassed(uid);
    } catch (const RecordError& e) {
        error = e.what();
        return false;
    }
    return true;
}

bool PendingBuffer::drain(const Send& send, std::chrono::milliseconds step, bool& more,
                          bool& sendFailed, std::string& error) {
    sendFailed = false;
    more = true;
    if (!open(error)) {
        return false;
    }
    QSqlDatabase db = connection_.database();
    const auto until = std::chrono::steady_clock::now() + step;
    for (int sent = 0; sent == 0 || (sent < kStepRows && std::chrono::steady_clock::now() < until);
         sent += kBatch) {
        QSqlQuery query(db);
        // IMMEDIATE: the write lock from the start, so no other program sends these rows too.
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            return fail("locked", query.lastError().text(), error);
        }
        std::vector<qint64> ids;
        std::vector<DeviceRecord> batch;
        query.prepare(QStringLiteral("SELECT id, ") + kRecordColumns +
                      QStringLiteral(", work_order FROM devices ORDER BY id LIMIT ?"));
        query.addBindValue(kBatch);
        if (!query.exec()) {
            const QString reason = query.lastError().text();
            query.exec(QStringLiteral("ROLLBACK"));
            return fail("read", reason, error);
        }
        while (query.next()) {
            ids.push_back(query.value(0).toLongLong());
            batch.push_back(recordAt(query, 1));
            batch.back().order = query.value(9).toString().toStdString();
        }
        query.finish();
        if (batch.empty()) {
            query.exec(QStringLiteral("ROLLBACK"));
            more = false;
            return true;
        }
        if (!send(batch)) {
            query.exec(QStringLiteral("ROLLBACK"));
            sendFailed = true;
            return false;
        }
        // The server holds them now; should this delete be lost, the next send finds them
        // on the server and skips them.
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM devices WHERE id = ?"));
        for (const qint64 id : ids) {
            remove.addBindValue(id);
            if (!remove.exec()) {
                const QString reason = remove.lastError().text();
                query.exec(QStringLiteral("ROLLBACK"));
                return fail("written", reason, error);
            }
        }
        // In the same transaction: a pass leaves the waiting rows only into the passes known.
        QSqlQuery known(db);
        for (const DeviceRecord& record : batch) {
            if (record.result == kPass && !record.uid.empty() && !keepPass(known, record)) {
                const QString reason = known.lastError().text();
                query.exec(QStringLiteral("ROLLBACK"));
                return fail("written", reason, error);
            }
        }
        if (!query.exec(QStringLiteral("COMMIT"))) {
            const QString reason = query.lastError().text();
            query.exec(QStringLiteral("ROLLBACK"));
            return fail("written", reason, error);
        }
        if (batch.size() < static_cast<std::size_t>(kBatch)) {
            more = false;
            return true;
        }
    }
    return true;
}

}  // namespace records
