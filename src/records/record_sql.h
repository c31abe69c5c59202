#pragma once

#include <QSqlQuery>
#include <QString>

#include "records/record_store.h"

namespace records {

// The columns of table `devices` after `id`, in their order, as both stores name them.
inline const QString kRecordColumns =
    QStringLiteral("\"time\", station, model, \"current\", code, uid, result, detail");

// A name or text of a record as the operator sees it, which is how every store keeps it:
// UTF-8 as it is, anything else (a Windows-1252 settings file) converted from Windows-1252.
QString recordText(const std::string& bytes);

// Binds the eight column values of `record`, in column order, as positional values.
void bindRecord(QSqlQuery& query, const DeviceRecord& record);

// The record whose eight columns start at `first` in the query's current row.
DeviceRecord recordAt(const QSqlQuery& query, int first = 0);

}  // namespace records
