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

constexpr const char* kHeader = "time,station,model,current,code,uid,result,detail\r\n";
constexpr std::size_t kPiece = 64 * 1024;

void appendRow(std::string& csv, const DeviceRecord& row) {
    bool first = true;
    for (const std::string* field : {&row.time, &row.station, &row.model, &row.current, &row.code,
                                     &row.uid, &row.result, &row.detail}) {
        if (!first) {
            csv += ',';
        }
        csv += csvField(*field);
        first = false;
    }
    csv += "\r\n";
}

}  // namespace

std::string recordsCsv(const std::vector<DeviceRecord>& rows) {
    std::string csv = kHeader;
    for (const DeviceRecord& row : rows) {
        appendRow(csv, row);
    }
    return csv;
}

std::int64_t writeRecordsCsv(RecordReader& reader, const RecordFilter& filter,
                             const std::function<void(const std::string&)>& write) {
    std::string piece = kHeader;
    piece.reserve(kPiece + 1024);
    const std::int64_t rows = reader.eachRow(filter, [&](const DeviceRecord& row) {
        appendRow(piece, row);
        if (piece.size() >= kPiece) {
            write(piece);
            piece.clear();
        }
    });
    write(piece);
    return rows;
}

}  // namespace records
