#pragma once

#include <QSqlDatabase>
#include <QString>

namespace records {

// A Qt SQL connection under a name of its own, removed again when this goes.
class SqlConnection {
public:
    explicit SqlConnection(const QString& driver);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

}  // namespace records
