#include "records/record_reader.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

#include "config/production_settings.h"
#include "platform/files.h"
#include "records/postgres_address.h"
#include "records/record_sql.h"
#include "records/record_time.h"
#include "records/server_call_bound.h"
#include "records/sql_connection.h"

namespace records {
namespace {

// What differs between the station's SQLite file (times as text) and the line's server
// (timestamptz); everything else is the same SQL.
struct Dialect {
    QString driver;
    QString connectOptions;
    QString time;     // the stored time as a record time
    QString bound;    // a bound record time as the column's type
    QString hour;     // the UTC hour, YYYY-MM-DDTHH
    QString quarter;  // the quarter within it, 0 to 3
    bool postgres = false;
};

Dialect sqliteDialect() {
    return {QStringLiteral("QSQLITE"),
            // Read-only: this connection can never hold the write lock; in WAL mode the
            // station's writes go on beside it.
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"),
            QStringLiteral("\"time\""), QStringLiteral("?"),
            QStringLiteral("substr(\"time\", 1, 13)"),
            QStringLiteral("CAST(substr(\"time\", 15, 2) AS INTEGER) / 15"), false};
}

Dialect postgresDialect(const std::string& connectOptions) {
    const QString utc = QStringLiteral("(\"time\" AT TIME ZONE 'UTC')");
    return {QStringLiteral("QPSQL"),
            QString::fromStdString(connectOptions),
            QStringLiteral("to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')").arg(utc),
            QStringLiteral("CAST(? AS timestamptz)"),
            QStringLiteral("to_char(%1, 'YYYY-MM-DD\"T\"HH24')").arg(utc),
            QStringLiteral("CAST(floor(extract(minute FROM %1) / 15) AS integer)").arg(utc),
            true};
}

// A bound of a range as the column's type takes it, compared as the store compares it (see
// textBound): an empty bound lies before every time and '~' after all of them.
QString timeBound(const std::string& bound, bool postgres) {
    const std::string text = textBound(bound);
    if (postgres && text.empty()) {
        return QStringLiteral("-infinity");
    }
    if (postgres && text[0] > '9') {
        return QStringLiteral("infinity");
    }
    return QString::fromStdString(text);
}

constexpr std::size_t kUidDigits = 16;

// Part of a UID for LIKE, its wildcards taken literally; UIDs are written in capitals.
QString uidPattern(const std::string& part) {
    QString escaped;
    for (const QChar c : QString::fromStdString(part).toUpper()) {
        if (c == '%' || c == '_' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return '%' + escaped + '%';
}

class SqlRecordReader : public RecordReader {
    // A question's rows, each fetched within the row's bound (a long answer streams from the
    // server one row at a time, so a pause between two rows is a pause of the server).
    class Rows {
    public:
        Rows(QSqlQuery query, SqlRecordReader& reader)
            : query_(std::move(query)), reader_(reader) {}
        bool next() {
            bool more = false;
            reader_.bounded(kRowBound, false, [&] { more = query_.next(); });
            return more;
        }
        QVariant value(int column) const { return query_.value(column); }
        QSqlError lastError() const { return query_.lastError(); }
        const QSqlQuery& query() const { return query_; }

    private:
        QSqlQuery query_;
        SqlRecordReader& reader_;
    };

    // The station's own bounds on the line's server, beside the server's statement limit: to
    // connect, and between two answers; the connection's own statement limit.
    static constexpr std::chrono::milliseconds kRowBound{5000};
    static constexpr std::chrono::milliseconds kConnectionLimit{3000};

public:
    SqlRecordReader(Dialect dialect, QString databaseName, std::string shown,
                    std::chrono::milliseconds serverLimit = {})
        : dialect_(std::move(dialect)),
          databaseName_(std::move(databaseName)),
          shown_(std::move(shown)),
          serverLimit_(serverLimit),
          connection_(dialect_.driver) {}

    std::vector<QuarterCount> quarterCounts(const RecordFilter& filter) override {
        Rows query = run(QStringLiteral("SELECT %1, %2, station, result, count(*) FROM devices "
                                        "WHERE %3 GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4"),
                         {dialect_.hour, dialect_.quarter}, filter);
        return perQuarter<QuarterCount>(query);
    }

    std::vector<OrderCount> orderCounts(const RecordFilter& filter) override {
        const QString order = orderColumn();
        Rows query =
            run(QStringLiteral("SELECT %1, %2, COALESCE(") + order +
                    QStringLiteral(", ''), result, count(*) FROM devices WHERE %3 GROUP BY 1, 2, "
                                   "3, 4 ORDER BY 1, 2, 3, 4"),
                {dialect_.hour, dialect_.quarter}, filter);
        return perQuarter<OrderCount>(query);
    }

    DeviceCounts deviceCounts(const RecordFilter& filter) override {
        // Each UID of the range looks up its first attempt through the uid index; that
        // attempt counts when the range's own conditions hold for it too.
        Rows query = run(
            QStringLiteral(
                "SELECT count(*), COALESCE(sum(CASE WHEN earliest.id IS NULL THEN 0 ELSE 1 END), "
                "0), "
                "COALESCE(sum(CASE WHEN earliest.result = 'pass' THEN 1 ELSE 0 END), 0) FROM "
                "(SELECT DISTINCT uid FROM devices WHERE %3 AND uid <> '') AS ranged LEFT JOIN "
                "devices AS earliest ON earliest.id = (SELECT tried.id FROM devices AS tried WHERE "
                "tried.uid = ranged.uid AND tried.result IN ('pass', 'fail') ORDER BY "
                "tried.\"time\", tried.id LIMIT 1) AND %4"),
            {}, filter);
        DeviceCounts counts;
        if (query.next()) {
            counts = {query.value(0).toLongLong(), query.value(1).toLongLong(),
                      query.value(2).toLongLong()};
        }
        return counts;
    }

    std::int64_t distinctDevices(const RecordFilter& filter) override {
        Rows query =
            run(QStringLiteral("SELECT count(DISTINCT uid) FROM devices WHERE %3 AND uid <> ''"),
                {}, filter);
        return query.next() ? query.value(0).toLongLong() : 0;
    }

    std::vector<ModelCount> modelCounts(const RecordFilter& filter, bool byOrder) override {
        const QString order =
            byOrder ? QStringLiteral(", COALESCE(%1, '')").arg(orderColumn()) : QString();
        Rows query = run(
            QStringLiteral("SELECT model, \"current\", sum(CASE WHEN result = 'pass' THEN 1 ELSE "
                           "0 END), sum(CASE WHEN result = 'fail' THEN 1 ELSE 0 END), sum(CASE "
                           "WHEN result = 'duplicate' THEN 1 ELSE 0 END), count(DISTINCT "
                           "NULLIF(uid, ''))%1 FROM devices WHERE %3 GROUP BY model, \"current\"%1 "
                           "ORDER BY model, \"current\"%1")
                .replace(QStringLiteral("%1"), order),
            {}, filter);
        std::vector<ModelCount> counts;
        while (query.next()) {
            ModelCount count;
            count.model = query.value(0).toString().toStdString();
            count.current = query.value(1).toString().toStdString();
            count.passes = query.value(2).toLongLong();
            count.failures = query.value(3).toLongLong();
            count.duplicates = query.value(4).toLongLong();
            count.devices = query.value(5).toLongLong();
            if (byOrder) {
                count.order = query.value(6).toString().toStdString();
            }
            counts.push_back(std::move(count));
        }
        return counts;
    }

    std::vector<ReasonCount> failureReasons(const RecordFilter& filter) override {
        RecordFilter failed = filter;
        failed.result = kFail;
        Rows query = run(QStringLiteral("SELECT detail, count(*) FROM devices WHERE %3 "
                                        "GROUP BY detail ORDER BY 2 DESC, 1"),
                         {}, failed);
        std::vector<ReasonCount> reasons;
        while (query.next()) {
            reasons.push_back(
                {query.value(0).toString().toStdString(), query.value(1).toLongLong()});
        }
        return reasons;
    }

    std::vector<RepeatedPass> repeatedPasses(const RecordFilter& filter) override {
        return passedTwice(filter, std::nullopt).first;
    }

    RepeatedPasses firstRepeatedPasses(const RecordFilter& filter, std::size_t limit) override {
        return passedTwice(filter, limit);
    }

    RepeatedPasses repeatedAmong(const std::vector<std::string>& uids, std::size_t limit) override {
        // Each UID through the uid index of its passes, some hundred in one question.
        constexpr std::size_t kPerQuestion = 500;
        RepeatedPasses repeated;
        const RecordFilter always{"", "~", "", "", "", ""};
        for (std::size_t at = 0; at < uids.size(); at += kPerQuestion) {
            const std::size_t end = std::min(uids.size(), at + kPerQuestion);
            QVariantList values;
            QStringList marks;
            for (std::size_t i = at; i < end; ++i) {
                values << recordText(uids[i]);
                marks << QStringLiteral("?");
            }
            Rows query =
                run(QStringLiteral("SELECT uid, count(*), min(%1), max(%1) FROM devices "
                                   "WHERE %3 AND result = 'pass' AND uid IN (") +
                        marks.join(',') + QStringLiteral(") GROUP BY uid HAVING count(*) > 1"),
                    {dialect_.time}, always, values);
            while (query.next()) {
                repeated.first.push_back({query.value(0).toString().toStdString(),
                                          query.value(1).toLongLong(),
                                          query.value(2).toString().toStdString(),
                                          query.value(3).toString().toStdString()});
            }
        }
        std::sort(repeated.first.begin(), repeated.first.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.uid < b.uid;
        });
        repeated.total = static_cast<std::int64_t>(repeated.first.size());
        if (repeated.first.size() > limit) {
            repeated.first.resize(limit);
        }
        return repeated;
    }

    PageCounts pageCounts(const RecordFilter& filter, bool byOrder) override {
        const QString column = orderColumn();
        const QString order = byOrder && !column.startsWith('\'')
                                  ? QStringLiteral("COALESCE(%1, '')").arg(column)
                                  : QStringLiteral("''");
        // One pass over the page's rows, by model and result. A UID with no other row in the whole
        // store (most of them: the uid index answers that alone) is one device of this page whose
        // first attempt is that row; only the others look their first attempt up among their rows.
        Rows query = run(
            QStringLiteral(
                "SELECT g.model, g.cur, g.ord, g.shared, g.result, g.n, earliest.result FROM "
                "(SELECT model, \"current\" AS cur, %1 AS ord, CASE WHEN uid IS NULL OR uid = '' "
                "THEN NULL WHEN EXISTS (SELECT 1 FROM devices AS other WHERE other.uid = r.uid AND "
                "other.id <> r.id) THEN uid ELSE '' END AS shared, result, count(*) AS n FROM "
                "devices AS r WHERE %3 GROUP BY 1, 2, 3, 4, 5) AS g LEFT JOIN devices AS earliest "
                "ON earliest.id = CASE WHEN g.shared IS NULL OR g.shared = '' THEN NULL ELSE "
                "(SELECT tried.id FROM devices AS tried WHERE tried.uid = g.shared AND "
                "tried.result IN ('pass', 'fail') ORDER BY tried.\"time\", tried.id LIMIT 1) END "
                "AND %4 ORDER BY g.model, g.cur, g.ord, g.shared"),
            {order}, filter);
        PageCounts counts;
        counts.sharedKnown = true;
        // A shared UID's first attempt when it is among the page's rows (empty: it is not).
        std::map<std::string, std::string> firstResults;
        std::string lastShared;
        std::set<std::string> passed;
        while (query.next()) {
            const std::string model = query.value(0).toString().toStdString();
            const std::string current = query.value(1).toString().toStdString();
            const std::string ord = byOrder ? query.value(2).toString().toStdString() : "";
            if (counts.models.empty() || counts.models.back().model != model ||
                counts.models.back().current != current || counts.models.back().order != ord) {
                ModelCount next;
                next.model = model;
                next.current = current;
                next.order = ord;
                counts.models.push_back(std::move(next));
                lastShared.clear();
            }
            ModelCount& row = counts.models.back();
            const std::string result = query.value(4).toString().toStdString();
            const std::int64_t rows = query.value(5).toLongLong();
            row.passes += result == kPass ? rows : 0;
            row.failures += result == kFail ? rows : 0;
            row.duplicates += result == kDuplicate ? rows : 0;
            if (query.value(3).isNull()) {
                continue;  // rows without a UID: attempts of no known device
            }
            const std::string uid = query.value(3).toString().toStdString();
            if (uid.empty()) {
                // The UID's only row: a device, first tried here unless it was refused.
                row.devices += rows;
                counts.devices.devices += rows;
                if (result == kPass || result == kFail) {
                    counts.devices.firstAttempts += rows;
                    counts.devices.firstPasses += result == kPass ? rows : 0;
                }
                continue;
            }
            // A model's rows come by UID: one device of the model however many results.
            if (uid != lastShared) {
                ++row.devices;
                lastShared = uid;
            }
            if (result == kPass) {
                passed.insert(uid);
            }
            firstResults.emplace(uid, query.value(6).isNull()
                                          ? std::string()
                                          : query.value(6).toString().toStdString());
        }
        counts.sharedPassed.assign(passed.begin(), passed.end());
        for (const auto& [uid, result] : firstResults) {
            counts.shared.push_back(uid);
            ++counts.devices.devices;
            if (!result.empty()) {
                ++counts.devices.firstAttempts;
                counts.devices.firstPasses += result == kPass ? 1 : 0;
            }
        }
        return counts;
    }

    std::vector<DeviceRecord> newestRows(const RecordFilter& filter, int limit) override {
        Rows query =
            run(QStringLiteral("SELECT %1, station, model, \"current\", code, uid, result, detail, "
                               "%2 FROM devices WHERE %3 ORDER BY \"time\" DESC, id DESC LIMIT ") +
                    QString::number(std::max(limit, 0)),
                {dialect_.time, orderColumn()}, filter);
        std::vector<DeviceRecord> rows;
        while (query.next()) {
            rows.push_back(withOrder(query));
        }
        return rows;
    }

    std::int64_t eachRow(const RecordFilter& filter,
                         const std::function<void(const DeviceRecord&)>& row) override {
        // Forward only: SQLite steps through the rows, the server's driver takes them one at
        // a time (single-row mode) instead of the whole result at once.
        Rows query =
            run(QStringLiteral("SELECT %1, station, model, \"current\", code, uid, result, detail, "
                               "%2 FROM devices WHERE %3 ORDER BY id"),
                {dialect_.time, orderColumn()}, filter);
        std::int64_t rows = 0;
        while (query.next()) {
            row(withOrder(query));
            ++rows;
        }
        if (query.lastError().isValid()) {
            fail(query.lastError());
        }
        return rows;
    }

private:
    // The range's passed UIDs with more than one pass in the whole store, at any station and
    // time, by their first pass; at most `limit` of them, with how many there are.
    RepeatedPasses passedTwice(const RecordFilter& filter, std::optional<std::size_t> limit) {
        RecordFilter passed = filter;
        passed.result = kPass;
        // A passed row whose UID has no other pass (found in the uid index alone) is skipped
        // before the rest are counted: the cost follows the range's rows, not the store's.
        Rows query = run(
            QStringLiteral(
                "SELECT uid, passes, first_pass, last_pass, count(*) OVER () FROM (SELECT uid, "
                "passes, "
                "(SELECT min(%1) FROM devices WHERE uid = tags.uid AND result = 'pass') AS "
                "first_pass, "
                "(SELECT max(%1) FROM devices WHERE uid = tags.uid AND result = 'pass') AS "
                "last_pass "
                "FROM (SELECT ranged.uid, (SELECT count(*) FROM devices AS passed WHERE "
                "passed.uid = ranged.uid AND passed.result = 'pass') AS passes FROM (SELECT "
                "DISTINCT uid FROM devices AS r WHERE %3 AND uid <> '' AND EXISTS (SELECT 1 FROM "
                "devices AS other WHERE other.uid = r.uid AND other.result = 'pass' AND other.id "
                "<> r.id)) AS ranged) AS tags WHERE passes > 1) AS listed ORDER BY first_pass, "
                "uid") +
                (limit ? QStringLiteral(" LIMIT %1").arg(*limit) : QString()),
            {dialect_.time}, passed);
        RepeatedPasses repeated;
        while (query.next()) {
            repeated.total = query.value(4).toLongLong();
            repeated.first.push_back(
                {query.value(0).toString().toStdString(), query.value(1).toLongLong(),
                 query.value(2).toString().toStdString(), query.value(3).toString().toStdString()});
        }
        return repeated;
    }

    // Rows of hour, quarter, a grouping and a result with their count, as "HH:MM" quarters.
    template <typename Count>
    static std::vector<Count> perQuarter(Rows& query) {
        std::vector<Count> counts;
        while (query.next()) {
            const int quarter = query.value(1).toInt();
            counts.push_back({query.value(0).toString().toStdString() + ":" +
                                  (quarter == 0 ? std::string("00") : std::to_string(quarter * 15)),
                              query.value(2).toString().toStdString(),
                              query.value(3).toString().toStdString(),
                              query.value(4).toLongLong()});
        }
        return counts;
    }

    // The work order's column, or an empty text for a store made before work orders (a line's
    // server whose table the station may not change): asked once a connection.
    QString orderColumn() {
        if (!hasOrder_) {
            QSqlQuery probe(open());
            bool has = false;
            bounded(kRowBound, false, [&] {
                has = probe.exec(QStringLiteral("SELECT work_order FROM devices WHERE 1 = 0"));
            });
            hasOrder_ = has;
        }
        return *hasOrder_ ? QStringLiteral("work_order") : QStringLiteral("''");
    }

    // The record at the row's start and its order after the eight columns.
    static DeviceRecord withOrder(const Rows& query) {
        DeviceRecord record = recordAt(query.query());
        record.order = query.value(8).toString().toStdString();
        return record;
    }

    [[noreturn]] void fail(const QSqlError& error) {
        const QString words = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        // A failed question closes the connection: the next one opens it afresh.
        connection_.database().close();
        throw RecordError("The record store " + shown_ +
                          " cannot be read: " + words.trimmed().toStdString());
    }

    void limitOnServer(QSqlDatabase& db) {
        QSqlQuery set(db);
        bool limited = true;
        bounded(kRowBound, false, [&] {
            limited =
                serverLimit_.count() == 0 ||
                set.exec(QStringLiteral("SET statement_timeout = %1").arg(serverLimit_.count()));
        });
        if (!limited) {
            fail(set.lastError());
        }
        // A question whose program has gone ends on the server within seconds instead of
        // running to its end (PostgreSQL 14 on; an older server does without).
        bounded(kRowBound, false,
                [&] { set.exec(QStringLiteral("SET client_connection_check_interval = 2000")); });
    }

    QSqlDatabase open() {
        QSqlDatabase db = connection_.database();
        if (!db.isValid()) {
            throw RecordError("The record store " + shown_ + " cannot be read: the " +
                              dialect_.driver.toStdString() + " driver of Qt SQL is missing");
        }
        if (!db.isOpen()) {
            db.setDatabaseName(databaseName_);
            db.setConnectOptions(dialect_.connectOptions);
            bool opened = false;
            bounded(kRowBound, true, [&] { opened = db.open(); });
            if (!opened) {
                fail(db.lastError());
            }
            hasOrder_.reset();
            if (dialect_.postgres) {
                limitOnServer(db);
            }
        }
        return db;
    }

    // The filter's conditions on the columns of `table` (empty: unnamed), their values added
    // to `values` in order.
    QString conditionsOf(const RecordFilter& filter, const QString& table, QVariantList& values) {
        const QString prefix = table.isEmpty() ? QString() : table + '.';
        QStringList conditions = {QStringLiteral("%1\"time\" >= %2").arg(prefix, dialect_.bound),
                                  QStringLiteral("%1\"time\" < %2").arg(prefix, dialect_.bound)};
        values << timeBound(filter.from, dialect_.postgres)
               << timeBound(filter.to, dialect_.postgres);
        // A name is asked as the store keeps it (recordText): a Windows-1252 station or model
        // of the settings file finds the rows stored under it.
        const auto equal = [&](const char* column, const std::string& value) {
            if (!value.empty()) {
                conditions << QStringLiteral("%1%2 = ?").arg(prefix, QLatin1String(column));
                values << recordText(value);
            }
        };
        equal("station", filter.station);
        equal("model", filter.model);
        equal("result", filter.result);
        if (!filter.order.empty()) {
            // A store without the column holds no order's rows.
            const QString column = orderColumn();
            conditions << QStringLiteral("%1 = ?").arg(column.startsWith('\'') ? column
                                                                               : prefix + column);
            values << recordText(filter.order);
        }
        if (filter.uid.size() == kUidDigits) {
            // A whole UID: the uid index finds it.
            equal("uid", QString::fromStdString(filter.uid).toUpper().toStdString());
        } else if (!filter.uid.empty()) {
            conditions << QStringLiteral("%1uid LIKE ? ESCAPE '\\'").arg(prefix);
            values << uidPattern(filter.uid);
        }
        return conditions.join(QStringLiteral(" AND "));
    }

    // `statement` with %1, %2 taken from `columns`, %3 the filter's conditions and %4 the same
    // on the table named first (after %3 in the statement), whose values are bound in order,
    // then `after`'s.
    Rows run(QString statement, std::initializer_list<QString> columns, const RecordFilter& filter,
             const QVariantList& after = {}) {
        QSqlDatabase db = open();
        QVariantList values;
        const QString conditions = conditionsOf(filter, {}, values);
        const QString onFirst = statement.contains(QStringLiteral("%4"))
                                    ? conditionsOf(filter, QStringLiteral("earliest"), values)
                                    : QString();
        int argument = 1;
        for (const QString& column : columns) {
            statement.replace(QStringLiteral("%%1").arg(argument++), column);
        }
        statement.replace(QStringLiteral("%3"), conditions);
        statement.replace(QStringLiteral("%4"), onFirst);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool prepared = false;
        bounded(kRowBound, false, [&] { prepared = query.prepare(statement); });
        if (!prepared) {
            fail(query.lastError());
        }
        for (const QVariant& value : values + after) {
            query.addBindValue(value);
        }
        // The first answer comes once the server has its first row: up to the question's
        // own bound there, and a little more.
        const std::chrono::milliseconds first =
            (serverLimit_.count() > 0 ? serverLimit_ : kConnectionLimit) + kRowBound;
        bool ran = false;
        bounded(first, false, [&] { ran = query.exec(); });
        if (!ran) {
            fail(query.lastError());
        }
        return Rows(std::move(query), *this);
    }

    // `call`, on the line's server within `limit` of the station's own: a server that is
    // paused or a path that stops answering ends the question instead of holding it.
    template <typename Call>
    void bounded(std::chrono::milliseconds limit, bool opening, Call&& call) {
        if (!bound_) {
            call();
            return;
        }
        if (bound_->run(connection_.database().driver(), opening, limit, call)) {
            connection_.database().close();
            throw RecordError("The record store " + shown_ +
                              " cannot be read: the server did not answer within " +
                              std::to_string(limit.count() / 1000) + " s");
        }
    }

    Dialect dialect_;
    QString databaseName_;
    std::string shown_;
    std::chrono::milliseconds serverLimit_;
    SqlConnection connection_;
    std::unique_ptr<ServerCallBound> bound_ = dialect_.postgres ? makeServerCallBound() : nullptr;
    std::optional<bool> hasOrder_;
};

class RefusedRecordReader : public RecordReader {
public:
    explicit RefusedRecordReader(std::string reason) : reason_(std::move(reason)) {}
    std::vector<QuarterCount> quarterCounts(const RecordFilter&) override { refuse(); }
    std::vector<ReasonCount> failureReasons(const RecordFilter&) override { refuse(); }
    std::vector<RepeatedPass> repeatedPasses(const RecordFilter&) override { refuse(); }
    std::vector<DeviceRecord> newestRows(const RecordFilter&, int) override { refuse(); }
    std::vector<OrderCount> orderCounts(const RecordFilter&) override { refuse(); }
    DeviceCounts deviceCounts(const RecordFilter&) override { refuse(); }
    std::int64_t distinctDevices(const RecordFilter&) override { refuse(); }
    std::vector<ModelCount> modelCounts(const RecordFilter&, bool) override { refuse(); }
    std::int64_t eachRow(const RecordFilter&,
                         const std::function<void(const DeviceRecord&)>&) override {
        refuse();
    }

private:
    [[noreturn]] void refuse() const { throw RecordError(reason_); }
    std::string reason_;
};

}  // namespace

std::unique_ptr<RecordReader> makeRecordReader(const std::string& records,
                                               const std::string& programDirectory,
                                               std::chrono::milliseconds serverLimit) {
    if (records.empty()) {
        return std::make_unique<RefusedRecordReader>(
            "No record store: no Records file in [PRODUCTION]");
    }
    if (isPostgresUri(records)) {
        std::string error;
        const auto address = parsePostgresUri(records, error);
        if (!address) {
            return std::make_unique<RefusedRecordReader>(error);
        }
        return std::make_unique<SqlRecordReader>(postgresDialect(address->connectOptions),
                                                 QString(), address->shown, serverLimit);
    }
    const std::string path = config::recordsPath(programDirectory, records);
    // A reader never makes a store.
    if (!platform::isExistingFile(path)) {
        return std::make_unique<RefusedRecordReader>("The record store " + path +
                                                     " does not exist");
    }
    return std::make_unique<SqlRecordReader>(sqliteDialect(), QString::fromStdString(path), path);
}

}  // namespace records
