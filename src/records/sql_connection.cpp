#include "records/sql_connection.h"

#include <QFile>
#include <atomic>

namespace records {

namespace {
std::atomic<int> connections{0};
}

SqlConnection::SqlConnection(const QString& driver)
    : name_(QStringLiteral("cw-records-%1").arg(++connections)) {
    QSqlDatabase::addDatabase(driver, name_);
}

SqlConnection::~SqlConnection() {
    {
        QSqlDatabase db = database();
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name_);
}

void createSqliteFile(const QString& path) {
    QFile file(path);
    // ":memory:" and "file:" names are SQLite's own, not files.
    if (!path.isEmpty() && !path.startsWith(u':') && !path.startsWith(QLatin1String("file:")) &&
        !file.exists()) {
        (void)file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
}

}  // namespace records
