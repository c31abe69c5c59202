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
constexpr const char* kOrderHeader = "time,station,model,current,code,uid,result,detail,order\r\n";
constexpr std::size_t kPiece = 64 * 1024;

void appendRow(std::string& csv, const DeviceRecord& row, CsvOrder order) {
    bool first = true;
    for (const std::string* field : {&row.time, &row.station, &row.model, &row.current, &row.code,
                                     &row.uid, &row.result, &row.detail}) {
        if (!first) {
            csv += ',';
        }
        csv += csvField(*field);
        first = false;
    }
    if (order == CsvOrder::Column) {
        csv += ',' + csvField(row.order);
    }
    csv += "\r\n";
}

}  // namespace

std::string recordsCsv(const std::vector<DeviceRecord>& rows, CsvOrder order) {
    std::string csv = order == CsvOrder::Column ? kOrderHeader : kHeader;
    for (const DeviceRecord& row : rows) {
        appendRow(csv, row, order);
    }
    return csv;
}

std::int64_t writeRecordsCsv(RecordReader& reader, const RecordFilter& filter,
                             const std::function<void(const std::string&)>& write, CsvOrder order) {
    std::string piece = order == CsvOrder::Column ? kOrderHeader : kHeader;
    piece.reserve(kPiece + 1024);
    const std::int64_t rows = reader.eachRow(filter, [&](const DeviceRecord& row) {
        appendRow(piece, row, order);
        if (piece.size() >= kPiece) {
            write(piece);
            piece.clear();
        }
    });
    write(piece);
    return rows;
}

}  // namespace records
