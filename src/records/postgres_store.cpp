#include "records/postgres_store.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <vector>

#include "records/libpq_library.h"
#include "records/postgres_watch.h"
#include "records/record_sql.h"

namespace records {

namespace {

// Every call on the server's connection ends within this bound of the client's own: beyond the
// server's statement_timeout (3 s), so a server that answers says its own words first.
constexpr std::chrono::seconds kCallBound(5);

// The longest a call on the store spends on the waiting records before its own work.
constexpr std::chrono::milliseconds kStep(100);

// The stored time as the station's own store writes it.
const QString kTimeText =
    QStringLiteral("to_char(\"time\" AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')");
const QString kSelectRecord =
    QStringLiteral(
        "SELECT %1, station, model, \"current\", code, uid, result, detail FROM devices ")
        .arg(kTimeText);

// A record goes in unless the server already holds it: a send whose answer was lost is
// repeated without a second row. A row with a UID is looked up by its UID; one without (no
// tag answered) by its time and station, since thousands of rows share the empty UID: the
// check's `uid || ''` keeps the server off the UID index for those.
const QString kInsertColumns = QStringLiteral(
    "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, detail) "
    "SELECT CAST(? AS timestamptz), ?, ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM "
    "devices WHERE ");
const QString kInsertCheck = QStringLiteral(
    " = ? AND \"time\" = CAST(? AS timestamptz) AND station = ? AND model = ? AND "
    "\"current\" = ? AND code = ? AND result = ? AND detail = ?)");
const QString kInsert = kInsertColumns + QStringLiteral("uid") + kInsertCheck;
const QString kInsertWithoutUid = kInsertColumns + QStringLiteral("uid || ''") + kInsertCheck;
// The same with the work order's column, on a table that has it.
const QString kInsertOrderedColumns = QStringLiteral(
    "INSERT INTO devices (\"time\", station, model, \"current\", code, uid, result, detail, "
    "work_order) SELECT CAST(? AS timestamptz), ?, ?, ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT "
    "1 FROM devices WHERE ");
const QString kInsertOrdered = kInsertOrderedColumns + QStringLiteral("uid") + kInsertCheck;
const QString kInsertOrderedWithoutUid =
    kInsertOrderedColumns + QStringLiteral("uid || ''") + kInsertCheck;
const QString kOrderColumnProbe = QStringLiteral("SELECT work_order FROM devices WHERE false");
const QString kAddOrderColumn =
    QStringLiteral("ALTER TABLE devices ADD COLUMN IF NOT EXISTS work_order text");

// The indexes the line's questions need besides the UID's: the report's and the export's
// ranges (time; station and time), the send of rows without a UID (time), and the tags
// passed more than once (the UIDs of the passes).
struct Index {
    const char* name;
    const char* on;
};
constexpr Index kIndexes[] = {
    {"devices_time", "devices (\"time\")"},
    {"devices_station_time", "devices (station, \"time\")"},
    {"devices_pass_uid", "devices (uid) WHERE result = 'pass'"},
};

// A table made before these indexes gets them from a station whose role owns it, while it is
// small enough to index within a statement's bound (the index is built holding off other
// stations' rows); otherwise the database administrator adds them.
constexpr double kIndexedAtOnce = 200000;

QStringList createStatements() {
    QStringList statements = {
        QStringLiteral("CREATE TABLE devices (id bigserial PRIMARY KEY, \"time\" timestamptz NOT "
                       "NULL, station text, model text, \"current\" text, code text, uid text, "
                       "result text, detail text, work_order text)"),
        QStringLiteral("CREATE INDEX devices_uid ON devices (uid)")};
    for (const Index& index : kIndexes) {
        statements << QStringLiteral("CREATE INDEX %1 ON %2")
                          .arg(QLatin1String(index.name), QLatin1String(index.on));
    }
    return statements;
}

const QStringList kCreate = createStatements();

// A bound of a time range as the server's type takes it. The interface compares times as
// text, so an empty bound lies before every time and one after the digits ('~') after all.
std::string timeBound(const std::string& bound) {
    if (bound.empty() || bound[0] < '0') {
        return "-infinity";
    }
    if (bound[0] > '9') {
        return "infinity";
    }
    return bound;
}

// query_canceled (statement_timeout) and lock_not_available (lock_timeout).
bool timedOut(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    return state == QLatin1String("57014") || state == QLatin1String("55P03");
}

std::string words(const QString& text) {
    return text.trimmed().toStdString();
}

// libpq's own words for a connection that broke under a call.
bool connectionCut(const QString& text) {
    for (const char* cut :
         {"server closed the connection unexpectedly", "could not receive data from server",
          "could not send data to server", "SSL SYSCALL error",
          "SSL connection has been closed unexpectedly", "no connection to the server"}) {
        if (text.contains(QLatin1String(cut))) {
            return true;
        }
    }
    return false;
}

// libpq's least connect_timeout: a start that failed no sooner had no answer in time.
constexpr std::chrono::seconds kLeastConnectTimeout(2);

// Whether the start of a connection ended as an outage: without the server's answer (libpq's
// own wait ran out, the path going silent once the start had begun, or the connection was cut),
// or with all of the server's connections taken. The server's
// own words come as "SEVERITY:  text", two spaces, in whatever language it speaks; a refusal
// libpq makes itself after the server asked (no password for it) comes at once.
bool startWasAnOutage(const QString& text, std::chrono::steady_clock::duration took) {
    // A server whose connections are all taken (the role's limit, max_connections) is busy,
    // not refusing the station: its records wait as in any outage.
    for (const char* full : {"too many connections", "remaining connection slots are reserved"}) {
        if (text.contains(QLatin1String(full))) {
            return true;
        }
    }
    static const QRegularExpression serverWords(QStringLiteral("(^|\\s)\\S+:  \\S"));
    if (serverWords.match(text).hasMatch()) {
        return false;
    }
    return took >= kLeastConnectTimeout || text.contains(QLatin1String("timeout expired")) ||
           connectionCut(text);
}

void addCount(Counts& counts, const std::string& result, int n) {
    if (result == kPass) {
        counts.passes += n;
    } else if (result == kFail) {
        counts.failures += n;
    } else {
        counts.duplicates += n;
    }
}

bool insertRow(QSqlQuery& query, const DeviceRecord& record, bool ordered) {
    bindRecord(query, record);
    if (ordered) {
        query.addBindValue(recordText(record.order));
    }
    for (const std::string* value :
         {&record.uid, &record.time, &record.station, &record.model, &record.current, &record.code,
          &record.result, &record.detail}) {
        query.addBindValue(recordText(*value));
    }
    return query.exec();
}

// Adds what kIndexes lists and the table lacks, or logs what the administrator runs. Never
// fails the store: without them the questions are slow, not wrong.
void addMissingIndexes(QSqlDatabase db, const std::string& shown,
                       const std::function<void(const std::string&)>& log,
                       const std::function<bool(const std::function<bool()>&)>& onServer) {
    QSqlQuery query(db);
    if (!onServer([&] {
            return query.exec(QStringLiteral(
                "SELECT c.relname FROM pg_index AS i JOIN pg_class AS c ON c.oid = i.indexrelid "
                "WHERE i.indrelid = 'devices'::regclass"));
        })) {
        return;
    }
    QStringList present;
    while (query.next()) {
        present << query.value(0).toString();
    }
    std::vector<const Index*> missing;
    for (const Index& index : kIndexes) {
        if (!present.contains(QLatin1String(index.name))) {
            missing.push_back(&index);
        }
    }
    if (missing.empty()) {
        return;
    }
    // reltuples: the server's estimate of the rows, -1 before the table was first analysed.
    const bool mayIndex = onServer([&] {
                              return query.exec(
                                  QStringLiteral("SELECT pg_has_role(relowner, 'USAGE'), reltuples "
                                                 "FROM pg_class WHERE oid = 'devices'::regclass"));
                          }) &&
                          query.next() && query.value(0).toBool() &&
                          query.value(1).toDouble() < kIndexedAtOnce;
    std::string names;
    std::string statements;
    for (const Index* index : missing) {
        const QString create = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2")
                                   .arg(QLatin1String(index->name), QLatin1String(index->on));
        if (mayIndex && onServer([&] { return query.exec(create); })) {
            log("Records: index " + std::string(index->name) + " added to table devices on " +
                shown);
            continue;
        }
        names += (names.empty() ? "" : ", ") + std::string(index->name);
        statements += " CREATE INDEX CONCURRENTLY IF NOT EXISTS " + std::string(index->name) +
                      " ON " + index->on + ";";
    }
    if (!names.empty()) {
        log("Records: table devices on " + shown + " lacks the indexes " + names +
            ", so the report, export-records and the send of waiting records read the whole "
            "table; they are not added here (this role does not own the table, or it holds "
            "too many rows to index within a statement's bound): the database administrator "
            "runs" +
            statements);
    }
}

}  // namespace

struct PostgresRecordStore::Server {
    // First, so it watches the release of the statements too.
    CallWatch watch;
    bool cut = false;  // a call ran out of time and its socket was shut: the connection is broken
    SqlConnection connection{QStringLiteral("QPSQL")};
    // Prepared once per connection: each device then costs one exchange per statement.
    std::optional<QSqlQuery> insert;
    std::optional<QSqlQuery> insertWithoutUid;
    std::optional<QSqlQuery> lookUp;
    // The table has the work order's column: rows are stored with their order.
    bool ordered = false;

    // Null when the server would not prepare it (a lock held elsewhere delays that too).
    QSqlQuery* prepared(std::optional<QSqlQuery>& query, const QString& statement,
                        QSqlError& failed) {
        if (!query) {
            query.emplace(connection.database());
            if (!call([&] { return query->prepare(statement); })) {
                failed = query->lastError();
                query.reset();
                return nullptr;
            }
        }
        return &*query;
    }

    QSqlQuery* insertFor(const DeviceRecord& record, QSqlError& failed) {
        if (record.uid.empty()) {
            return prepared(insertWithoutUid,
                            ordered ? kInsertOrderedWithoutUid : kInsertWithoutUid, failed);
        }
        return prepared(insert, ordered ? kInsertOrdered : kInsert, failed);
    }

    ~Server() { release(); }

    // One call on the connection, within kCallBound.
    template <typename Call>
    auto call(Call&& run) -> decltype(run()) {
        const int socket = cut ? -1 : connectionSocket(connection.database().driver());
        return watched([socket] { return socket; }, run);
    }
    bool open() {
        QSqlDatabase db = connection.database();
        return watched(openingSocket(db.driver()), [&] { return db.open(); });
    }
    // Frees the statements prepared on the server (Qt asks it to as each goes). False when
    // the server did not answer meanwhile.
    bool release() {
        const bool broken = cut;
        call([this] {
            insert.reset();
            insertWithoutUid.reset();
            lookUp.reset();
        });
        return broken || !cut;
    }

private:
    template <typename Call>
    auto watched(CallWatch::Socket socket, Call&& run) -> decltype(run()) {
        struct Noted {
            Server& server;
            ~Noted() { server.cut = server.cut || server.watch.cut(); }
        } noted{*this};
        const CallWatch::Watched watching = watch.watch(kCallBound, std::move(socket));
        return run();
    }
};

PostgresRecordStore::PostgresRecordStore(PostgresAddress address, std::string bufferPath, Log log,
                                         std::chrono::milliseconds retryInterval, Clock clock)
    : address_(std::move(address)),
      buffer_(std::move(bufferPath)),
      log_(std::move(log)),
      retryInterval_(retryInterval),
      clock_(std::move(clock)) {}

PostgresRecordStore::~PostgresRecordStore() = default;

bool PostgresRecordStore::serverAnswers() const {
    // A server that answers a ping is up and refused for a reason of its own (role, password,
    // database); one that is down, starting or stopping is offline.
    // Only an address libpq parsed comes here, so the library is there.
    const LibpqLibrary& library = libpq();
    return library.usable() && library.ping(address_.connectOptions.c_str()) == PQPING_OK;
}

PostgresRecordStore::Reach PostgresRecordStore::failure(const QSqlError& failed,
                                                        const std::string& what,
                                                        std::string& error) {
    const QString serverWords =
        failed.databaseText().isEmpty() ? failed.text() : failed.databaseText();
    // Dropped at the next connect, once no query of it is left.
    drop_ = true;
    // A call that ran out of the client's own time: a server that stopped answering.
    if (server_ && server_->cut) {
        error = "no answer within " + std::to_string(kCallBound.count()) + " s";
        return Reach::Offline;
    }
    // Options libpq refuses before it tries the server (a mistyped sslmode or service): no
    // server will ever take them, and records kept waiting for it would keep the line's
    // duplicate guard off unseen.
    if (const LibpqLibrary& library = libpq();
        library.usable() && library.ping(address_.connectOptions.c_str()) == PQPING_NO_ATTEMPT) {
        error = "Records: the server " + address_.shown +
                " cannot be used with the options of its address: " + words(serverWords);
        return Reach::Refused;
    }
    // A statement that ran out of time (a lock held elsewhere, a stalled server) is an outage
    // like any other: the server did nothing with it, and the record waits in the buffer. So is
    // a failure without a state of the server's whose words are none or libpq's own: the
    // connection was cut under it. A connection kept from an earlier call may have been cut by
    // a restart instead: the caller tries once more on a fresh one.
    const bool cutUnder = !keptConnection_ && failed.nativeErrorCode().isEmpty() &&
                          (words(serverWords).empty() || connectionCut(serverWords));
    if (timedOut(failed) || cutUnder || !serverAnswers()) {
        error = words(serverWords);
        return Reach::Offline;
    }
    error =
        "Records: the server " + address_.shown + " refused " + what + ": " + words(serverWords);
    return Reach::Refused;
}

PostgresRecordStore::Reach PostgresRecordStore::connect(std::string& error) {
    if (server_ && !drop_ && !server_->cut && server_->connection.database().isOpen()) {
        keptConnection_ = true;
        return Reach::Done;
    }
    keptConnection_ = false;
    // A server that does not answer while the old connection lets go is not asked again now.
    const bool released = !server_ || server_->release();
    server_.reset();
    if (!released) {
        error = "no answer within " + std::to_string(kCallBound.count()) + " s";
        return Reach::Offline;
    }
    drop_ = false;
    insertChecked_ = false;
    server_ = std::make_unique<Server>();
    QSqlDatabase db = server_->connection.database();
    db.setConnectOptions(QString::fromStdString(address_.connectOptions));
    const auto started = std::chrono::steady_clock::now();
    if (!server_->open()) {
        const QSqlError failed = db.lastError();
        // A ping may pass where the session's start did not (the path falls silent after the
        // first bytes): only the server's own answer is a refusal.
        if (!server_->cut &&
            startWasAnOutage(failed.databaseText(), std::chrono::steady_clock::now() - started)) {
            drop_ = true;
            error = words(failed.databaseText());
            return Reach::Offline;
        }
        return failure(failed, "the connection", error);
    }
    return ensureTable(error);
}

PostgresRecordStore::Reach PostgresRecordStore::ensureTable(std::string& error) {
    QSqlDatabase db = server_->connection.database();
    QSqlQuery query(db);
    // CREATE TABLE IF NOT EXISTS needs CREATE on the schema even when the table is there, and
    // a station's role usually has none: look first.
    const QString exists = QStringLiteral("SELECT to_regclass('devices') IS NOT NULL");
    if (!server_->call([&] { return query.exec(exists); }) || !query.next()) {
        return failure(query.lastError(), "to show its tables", error);
    }
    if (query.value(0).toBool()) {
        query.finish();
        addMissingIndexes(db, address_.shown, log_,
                          [this](const std::function<bool()>& run) { return server_->call(run); });
        findOrderColumn(db);
        return Reach::Done;
    }
    server_->call([&] { return db.transaction(); });
    for (const QString& statement : kCreate) {
        if (!server_->call([&] { return query.exec(statement); })) {
            const QSqlError reason = query.lastError();
            server_->call([&] { return db.rollback(); });
            // Another station may have made it meanwhile.
            QSqlQuery again(db);
            if (server_->call([&] { return again.exec(exists); }) && again.next() &&
                again.value(0).toBool()) {
                findOrderColumn(db);
                return Reach::Done;
            }
            return failure(reason, "to create the missing table devices", error);
        }
    }
    if (!server_->call([&] { return db.commit(); })) {
        return failure(db.lastError(), "to create the missing table devices", error);
    }
    log_("Records: table devices created on " + address_.shown);
    server_->ordered = true;
    return Reach::Done;
}

void PostgresRecordStore::findOrderColumn(QSqlDatabase& db) {
    QSqlQuery query(db);
    server_->ordered = server_->call([&] { return query.exec(kOrderColumnProbe); });
}

void PostgresRecordStore::addOrderColumn() {
    if (server_->ordered || orderColumnTried_) {
        return;
    }
    orderColumnTried_ = true;
    // A table made before work orders gets their column from a role that owns it (adding a
    // column without a default changes no row), once a row of an order comes: a line without
    // orders sees no change. Its lock is waited for briefly: the other stations' rows queue
    // behind it.
    QSqlDatabase db = server_->connection.database();
    QSqlQuery query(db);
    server_->call([&] { return db.transaction(); });
    server_->ordered =
        server_->call([&] { return query.exec(QStringLiteral("SET LOCAL lock_timeout = 200")); }) &&
        server_->call([&] { return query.exec(kAddOrderColumn); }) &&
        server_->call([&] { return db.commit(); });
    if (!server_->ordered) {
        server_->call([&] { return db.rollback(); });
    }
    query.finish();
    if (server_->ordered) {
        // The inserts prepared without the column are made again with it.
        server_->call([this] {
            server_->insert.reset();
            server_->insertWithoutUid.reset();
        });
        log_("Records: column work_order added to table devices on " + address_.shown);
    } else {
        log_("Records: table devices on " + address_.shown +
             " has no column work_order and this role may not add it; rows are stored without "
             "their work order until the administrator runs: " +
             kAddOrderColumn.toStdString());
    }
}

PostgresRecordStore::Reach PostgresRecordStore::insert(const DeviceRecord& record,
                                                       std::string& error) {
    if (!record.order.empty()) {
        addOrderColumn();
    }
    QSqlError failed;
    QSqlQuery* query = server_->insertFor(record, failed);
    if (query == nullptr) {
        return failure(failed, "the record", error);
    }
    if (!server_->call([&] { return insertRow(*query, record, server_->ordered); })) {
        return failure(query->lastError(), "the record", error);
    }
    buffer_.rememberPass(record);
    return Reach::Done;
}

PostgresRecordStore::Reach PostgresRecordStore::sendWaiting(std::string& error) {
    QSqlDatabase db = server_->connection.database();
    QSqlError serverWords;
    const auto send = [&](const std::vector<DeviceRecord>& batch) {
        // One transaction per batch: one commit on the server instead of one per record.
        if (!server_->call([&] { return db.transaction(); })) {
            serverWords = db.lastError();
            return false;
        }
        for (const DeviceRecord& record : batch) {
            QSqlQuery* query = server_->insertFor(record, serverWords);
            if (query == nullptr) {
                server_->call([&] { return db.rollback(); });
                return false;
            }
            if (!server_->call([&] { return insertRow(*query, record, server_->ordered); })) {
                serverWords = query->lastError();
                server_->call([&] { return db.rollback(); });
                return false;
            }
        }
        if (!server_->call([&] { return db.commit(); })) {
            serverWords = db.lastError();
            return false;
        }
        return true;
    };
    bool sendFailed = false;
    bool more = false;
    std::string bufferError;
    if (buffer_.drain(send, kStep, more, sendFailed, bufferError)) {
        sending_ = more;
        return Reach::Done;
    }
    sending_ = false;
    if (sendFailed) {
        return failure(serverWords, "the waiting records", error);
    }
    error = bufferError;
    return Reach::Refused;
}

bool PostgresRecordStore::dueForRetry() const {
    return !offline_ || lastTry_ == std::chrono::steady_clock::time_point{} ||
           clock_() - lastTry_ >= retryInterval_;
}

PostgresRecordStore::Reach PostgresRecordStore::connectAndSend(std::string& error, bool step) {
    Reach result = connect(error);
    // Rows in the buffer go first, whoever left them there: this program during an outage,
    // or another program in the folder (the command line) during one this program never saw.
    // An unreadable buffer (-1) is tried too, so its error is reported.
    if (result == Reach::Done && (sending_ ? step : buffer_.waiting() != 0)) {
        return sendWaiting(error);
    }
    if (result == Reach::Done && offline_) {
        // A server that takes connections may still be stalled (a lock held on the table):
        // it is back only once the table answers.
        QSqlQuery query(server_->connection.database());
        if (!server_->call(
                [&] { return query.exec(QStringLiteral("SELECT 1 FROM devices LIMIT 0")); })) {
            return failure(query.lastError(), "to read the records", error);
        }
    }
    return result;
}

PostgresRecordStore::Reach PostgresRecordStore::reach(std::string& error, bool step) {
    if (!dueForRetry()) {
        if (!refusedWhileOffline_.empty()) {
            error = refusedWhileOffline_;
            return Reach::Refused;
        }
        error = "not asked again yet";
        return Reach::Offline;
    }
    lastTry_ = clock_();
    refusedWhileOffline_.clear();
    // While offline a ping comes first: a host that is away costs one time-out, not two.
    if (offline_ && !serverAnswers()) {
        error = "no answer yet";
        return Reach::Offline;
    }
    const bool reused = server_ && !drop_ && server_->connection.database().isOpen();
    Reach result = connectAndSend(error, step);
    // A connection kept from before may have been cut by a server restart: one fresh try.
    if (result == Reach::Refused && reused) {
        drop_ = true;
        result = connectAndSend(error, step);
    }
    if (result == Reach::Done && offline_) {
        backOnline();
    }
    if (result == Reach::Refused && offline_) {
        refusedWhileOffline_ = error;
        // Heard by a retry, whose caller has no one to tell: the log says it.
        if (error != refusalLogged_) {
            refusalLogged_ = error;
            log_(error + "; records wait in " + buffer_.path());
        }
    }
    if (result == Reach::Done) {
        refusalLogged_.clear();
    }
    if (result != Reach::Done) {
        sending_ = false;  // asked again with the next call or retry, not step after step
    }
    return result;
}

void PostgresRecordStore::goOffline(const std::string& reason) {
    if (offline_) {
        return;
    }
    offline_ = true;
    sending_ = false;
    log_("Records: the server " + address_.shown + " cannot be reached (" + reason +
         "); records wait in " + buffer_.path());
}

void PostgresRecordStore::backOnline() {
    offline_ = false;
    ++comebacks_;
    log_("Records: the server " + address_.shown + " answers again; the waiting records are sent");
}

void PostgresRecordStore::open() {
    std::string error;
    if (!buffer_.open(error)) {
        throw RecordError(error);
    }
    const Reach result = reach(error);
    if (result == Reach::Refused) {
        throw RecordError(error);
    }
    if (result == Reach::Offline) {
        goOffline(error);
    }
}

PostgresRecordStore::Reach PostgresRecordStore::mayInsert(std::string& error) {
    if (insertChecked_) {
        return Reach::Done;
    }
    QSqlDatabase db = server_->connection.database();
    QSqlQuery query(db);
    // The plan of an insert is checked against the role's rights, so a missing right is
    // named by the server before anything is tried.
    if (!server_->call([&] {
            return query.exec(QStringLiteral("EXPLAIN INSERT INTO devices (") + kRecordColumns +
                              QStringLiteral(") VALUES (now(), '', '', '', '', '', '', '')"));
        })) {
        return failure(query.lastError(), "the records", error);
    }
    // A new row's id comes from the table's sequence, which the plan does not touch.
    if (!server_->call([&] {
            return query.exec(QStringLiteral(
                "SELECT has_sequence_privilege(pg_get_serial_sequence('devices', 'id'), "
                "'USAGE'), pg_get_serial_sequence('devices', 'id'), current_user"));
        }) ||
        !query.next()) {
        return failure(query.lastError(), "to show the rights on table devices", error);
    }
    if (!query.value(0).toBool()) {
        error = "Records: the server " + address_.shown + " refused the records: role " +
                query.value(2).toString().toStdString() + " has no USAGE on sequence " +
                query.value(1).toString().toStdString();
        return Reach::Refused;
    }
    query.finish();
    // A row stored and taken back: rights alone do not show that a read-only database or
    // server, a constraint or a trigger lets rows in. The sequence keeps the number it gave.
    if (!server_->call([&] { return db.transaction(); })) {
        return failure(db.lastError().databaseText(), "the records", error);
    }
    const bool stored = server_->call([&] {
        return query.exec(QStringLiteral("INSERT INTO devices (") + kRecordColumns +
                          QStringLiteral(") VALUES (now(), '', '', '', '', '', '', '')"));
    });
    const QString reason = query.lastError().databaseText();
    query.finish();
    server_->call([&] { return db.rollback(); });
    if (!stored) {
        return failure(reason, "the records", error);
    }
    insertChecked_ = true;
    return Reach::Done;
}

void PostgresRecordStore::checkWritable() {
    std::string error;
    Reach result = reach(error, false);
    if (result == Reach::Done) {
        result = mayInsert(error);
    }
    if (result == Reach::Refused) {
        throw RecordError(error);
    }
    if (result == Reach::Offline) {
        goOffline(error);
        if (!buffer_.open(error)) {
            throw RecordError(error);
        }
    }
}

void PostgresRecordStore::add(const DeviceRecord& record) {
    std::string error;
    Reach result = reach(error);
    if (result == Reach::Done && sending_) {
        // Behind the records still waiting, so the server gets them all in their order.
        if (!buffer_.add(record, error)) {
            throw RecordError(error);
        }
        return;
    }
    if (result == Reach::Done) {
        result = insert(record, error);
        if (result == Reach::Refused) {
            // The connection may have been cut since: once more on a fresh one.
            result = connect(error);
            if (result == Reach::Done) {
                result = insert(record, error);
            }
        }
    }
    if (result == Reach::Refused) {
        throw RecordError(error);
    }
    if (result == Reach::Offline) {
        goOffline(error);
        if (!buffer_.add(record, error)) {
            throw RecordError(error);
        }
    }
}

PostgresRecordStore::Reach PostgresRecordStore::lookUp(const std::string& uid,
                                                       std::optional<DeviceRecord>& found,
                                                       std::string& error) {
    QSqlError failed;
    QSqlQuery* query = server_->prepared(
        server_->lookUp,
        kSelectRecord +
            QStringLiteral("WHERE uid = ? AND result = 'pass' ORDER BY id DESC LIMIT 1"),
        failed);
    if (query == nullptr) {
        return failure(failed, "to look up the UID", error);
    }
    query->addBindValue(QString::fromStdString(uid));
    if (!server_->call([&] { return query->exec(); })) {
        return failure(query->lastError(), "to look up the UID", error);
    }
    if (query->next()) {
        found = recordAt(*query);
        buffer_.rememberPass(*found);
    }
    query->finish();
    return Reach::Done;
}

std::optional<DeviceRecord> PostgresRecordStore::findPassed(const std::string& uid) {
    std::optional<DeviceRecord> found;
    std::string error;
    Reach result = reach(error, false);
    if (result == Reach::Done) {
        result = lookUp(uid, found, error);
        if (result == Reach::Refused) {
            result = connect(error);
            if (result == Reach::Done) {
                result = lookUp(uid, found, error);
            }
        }
    }
    if (result == Reach::Done && sending_) {
        // A pass still waiting is a pass all the same.
        std::optional<DeviceRecord> waiting;
        if (!buffer_.findWaiting(uid, waiting, error)) {
            throw RecordError(error);
        }
        if (waiting && (!found || found->time < waiting->time)) {
            found = waiting;
        }
    }
    if (result == Reach::Refused) {
        throw RecordError(error);
    }
    if (result == Reach::Offline) {
        goOffline(error);
        log_("Records: could not ask the server about UID=" + uid +
             "; the waiting records and the passes last known were asked instead");
        if (!buffer_.findPassed(uid, found, error)) {
            throw RecordError(error);
        }
    }
    return found;
}

PostgresRecordStore::Reach PostgresRecordStore::count(const std::string& station,
                                                      const std::string& from,
                                                      const std::string& to, Counts& counts,
                                                      std::string& error) {
    QSqlQuery query(server_->connection.database());
    // Qt frees the prepared statement on the server as it goes, within a call's bound too.
    const auto release = qScopeGuard([&] { server_->call([&] { query.clear(); }); });
    if (!server_->call([&] {
            return query.prepare(
                QStringLiteral("SELECT result, count(*) FROM devices WHERE station = ? AND "
                               "\"time\" >= CAST(? AS timestamptz) AND \"time\" < CAST(? AS "
                               "timestamptz) GROUP BY result"));
        })) {
        return failure(query.lastError(), "to count the records", error);
    }
    for (const std::string& bound : {station, timeBound(from), timeBound(to)}) {
        query.addBindValue(recordText(bound));
    }
    if (!server_->call([&] { return query.exec(); })) {
        return failure(query.lastError(), "to count the records", error);
    }
    counts = {};
    while (query.next()) {
        addCount(counts, query.value(0).toString().toStdString(), query.value(1).toInt());
    }
    lastCounts_ = CountsAsked{station, from, to, counts};
    return Reach::Done;
}

Counts PostgresRecordStore::counts(const std::string& station, const std::string& from,
                                   const std::string& to) {
    Counts counts;
    std::string error;
    Reach result = reach(error, false);
    if (result == Reach::Done) {
        result = count(station, from, to, counts, error);
    }
    if (result == Reach::Done && sending_ && !buffer_.count(station, from, to, counts, error)) {
        throw RecordError(error);
    }
    if (result == Reach::Refused) {
        throw RecordError(error);
    }
    if (result == Reach::Offline) {
        goOffline(error);
        if (lastCounts_ && lastCounts_->station == station && lastCounts_->from == from &&
            lastCounts_->to == to) {
            counts = lastCounts_->counts;
        }
        if (!buffer_.count(station, from, to, counts, error)) {
            throw RecordError(error);
        }
    }
    return counts;
}

std::vector<DeviceRecord> PostgresRecordStore::rowsBetween(const std::string& from,
                                                           const std::string& to) {
    std::string reason;
    Reach result = reach(reason, false);
    std::vector<DeviceRecord> out;
    if (result == Reach::Done) {
        QSqlQuery query(server_->connection.database());
        const auto release = qScopeGuard([&] { server_->call([&] { query.clear(); }); });
        query.setForwardOnly(true);
        const bool prepared = server_->call([&] {
            return query.prepare(kSelectRecord +
                                 QStringLiteral("WHERE \"time\" >= CAST(? AS timestamptz) AND "
                                                "\"time\" < CAST(? AS timestamptz) ORDER BY id"));
        });
        query.addBindValue(QString::fromStdString(timeBound(from)));
        query.addBindValue(QString::fromStdString(timeBound(to)));
        // Row by row from the server: each row within a call's bound.
        if (prepared && server_->call([&] { return query.exec(); })) {
            while (server_->call([&] { return query.next(); })) {
                out.push_back(recordAt(query));
            }
            // The rows stop early when the connection failed: no part for the whole.
            if (!server_->cut && query.lastError().type() == QSqlError::NoError) {
                return out;
            }
        }
        result = failure(query.lastError(), "to read the records", reason);
    }
    if (result == Reach::Offline) {
        throw RecordError("Records: the server " + address_.shown + " cannot be reached (" +
                          reason + ")");
    }
    throw RecordError(reason);
}

void PostgresRecordStore::retry() {
    // Online, rows left in the buffer by another program in the folder are sent too.
    if (!offline_ && !sending_ && buffer_.waiting() == 0) {
        return;
    }
    lastTry_ = {};  // the caller sets the pace
    std::string error;
    if (reach(error) == Reach::Refused) {
        throw RecordError(error);
    }
}

}  // namespace records
