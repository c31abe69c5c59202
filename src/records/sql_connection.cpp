#include "records/sql_connection.h"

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

}  // namespace records
