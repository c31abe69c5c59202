#include "records/records_csv.h"

namespace records {
namespace {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string recordsCsv(const std::vector<DeviceRecord>& rows) {
    std::string csv = "time,station,model,current,code,uid,result,detail\r\n";
    for (const DeviceRecord& row : rows) {
        bool first = true;
        for (const std::string* field : {&row.time, &row.station, &row.model, &row.current,
                                         &row.code, &row.uid, &row.result, &row.detail}) {
            if (!first) {
                csv += ',';
            }
            csv += csvField(*field);
            first = false;
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace records
