#pragma once

#include <string>
#include <vector>

#include "records/record_store.h"

namespace records {

// The rows as CSV (RFC 4180): a header row, CR LF after every row, a field in double
// quotes (its quotes doubled) when it holds a comma, a quote or a line break.
std::string recordsCsv(const std::vector<DeviceRecord>& rows);

}  // namespace records
