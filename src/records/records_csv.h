#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/record_reader.h"
#include "records/record_store.h"

namespace records {

// Whether the rows carry their work order: a column `order` after `detail`, only when asked, so
// that the tools reading the eight columns read them as before.
enum class CsvOrder { None, Column };

// The rows as CSV (RFC 4180): a header row, CR LF after every row, a field in double
// quotes (its quotes doubled) when it holds a comma, a quote or a line break.
std::string recordsCsv(const std::vector<DeviceRecord>& rows, CsvOrder order = CsvOrder::None);

// The same CSV of the rows the reader gives for `filter` (eachRow), handed to `write` in
// pieces of about 64 KiB as the rows arrive, so that a year of a line's rows never stands in
// memory at once. Returns the rows written; throws what the reader or `write` throws.
std::int64_t writeRecordsCsv(RecordReader& reader, const RecordFilter& filter,
                             const std::function<void(const std::string&)>& write,
                             CsvOrder order = CsvOrder::None);

}  // namespace records
