#include "records/record_sql.h"

#include <QVariant>

#include "platform/text.h"

namespace records {

QString recordText(const std::string& bytes) {
    return QString::fromUtf8(platform::shownText(bytes));
}

void bindRecord(QSqlQuery& query, const DeviceRecord& record) {
    for (const std::string* value : {&record.time, &record.station, &record.model, &record.current,
                                     &record.code, &record.uid, &record.result, &record.detail}) {
        query.addBindValue(recordText(*value));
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
