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

// Creates an SQLite file that does not exist yet as an empty one, with the mode every
// file of the tool gets (0666 less the umask): SQLite itself would make it 0644, and
// the other operators of a shared station folder could not write the records.
// Failures are left to SQLite's own open to report.
void createSqliteFile(const QString& path);

}  // namespace records
