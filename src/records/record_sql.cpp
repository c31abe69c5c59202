#include "records/record_sql.h"

#include <QVariant>

namespace records {

namespace {
QString text(const std::string& value) {
    return QString::fromStdString(value);
}
}  // namespace

void bindRecord(QSqlQuery& query, const DeviceRecord& record) {
    for (const std::string* value : {&record.time, &record.station, &record.model, &record.current,
                                     &record.code, &record.uid, &record.result, &record.detail}) {
        query.addBindValue(text(*value));
    }
}

DeviceRecord recordAt(const QSqlQuery& query, int first) {
    DeviceRecord record;
    for (std::string* value : {&record.time, &record.station, &record.model, &record.current,
                               &record.code, &record.uid, &record.result, &record.detail}) {
        *value = query.value(first++).toString().toStdString();
    }
    return record;
}

}  // namespace records
