#pragma once

#include <functional>
#include <memory>
#include <string>

#include "records/record_store.h"

namespace records {

// The store that the setting `Records` names: a PostgreSQL URI (the line's server, with
// records-pending.db in the program folder for outages) or an SQLite file, relative to the
// program folder unless absolute; without Records, rows kept in memory for this run. `log`
// takes the store's own lines (an outage starting or ending). A URI that cannot be used (a
// password in it above all) gives a store whose every call throws RecordError with the
// reason, which never repeats a password: the front end reports it where it reports any
// store that cannot be opened.
std::unique_ptr<RecordStore> makeRecordStore(const std::string& records,
                                             const std::string& programDirectory,
                                             std::function<void(const std::string&)> log);

// `Records` as the log and the screen may show it: without any password part.
std::string shownRecords(const std::string& records);

}  // namespace records
