#include <QDate>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "platform/files.h"
#include "records/postgres_address.h"
#include "records/record_reader.h"
#include "records/record_store.h"
#include "records/record_time.h"
#include "records/records_csv.h"

namespace cli {
namespace {

// The record time at the start of the local day `day` plus `days`; without a day,
// the start or the end of all time.
std::string dayStart(const std::optional<Day>& day, int days) {
    if (!day) {
        return days == 0 ? std::string() : std::string("~");  // '~' sorts after every digit
    }
    const QDate date = QDate(day->year, day->month, day->day).addDays(days);
    return records::recordTime(date.startOfDay());
}

}  // namespace

Report exportRecords(Session& session) {
    const Invocation& invocation = session.invocation();
    const ProgramFolder& folder = session.folder();
    const std::string& file = invocation.operands[0];
    Report report = reportWith({{"file", file},
                                {"from", invocation.from ? invocation.from->text : ""},
                                {"to", invocation.to ? invocation.to->text : ""}});
    if (invocation.orders) {
        report.fields.add("order", invocation.order);
    }
    // "-": the CSV is standard output, and what is said of it goes to standard error.
    report.lineToErrors = file == kStandardOutput;
    const auto fail = [&](const std::string& reason, const char* why) {
        report.fields.add("rows", std::int64_t{0});
        report.status = kFailed;
        report.reason = why;
        report.detail = reason;
        folder.log("Error : export-records " + reason);
        return report;
    };
    const config::ProductionSettings production = session.productionSettings();
    // A station set up without records: wrong use, as a missing settings file is.
    if (production.records.empty()) {
        const std::string reason =
            "not available: no record store (no Records file in [PRODUCTION])";
        folder.log("Error : export-records " + reason);
        throw UsageError(reason, reason::kNoRecords);
    }
    // An SQLite file is read, never made, by an export.
    const std::string path = config::recordsPath(folder.stationDirectory(), production.records);
    refuseKeptFile(session, file, production, "the CSV");
    if (!records::isPostgresUri(production.records) && !platform::isExistingFile(path)) {
        return fail("the record store " + path + " does not exist", reason::kStoreFailed);
    }
    session.startCoreApplication();
    std::int64_t rows = 0;
    try {
        // Read-only, with a bound of its own on the server, and written as the rows arrive.
        const std::unique_ptr<records::RecordReader> reader = records::makeRecordReader(
            production.records, folder.stationDirectory(), records::kLongQuestions);
        records::RecordFilter range{
            dayStart(invocation.from, 0), dayStart(invocation.to, 1), {}, {}, {}, {}};
        range.order = invocation.order;
        // Renamed into place whole: a failed export leaves an earlier CSV as it was.
        writeCommandFile(
            file,
            [&](const std::function<void(const std::string&)>& write) {
                rows = records::writeRecordsCsv(
                    *reader, range, write,
                    invocation.orders ? records::CsvOrder::Column : records::CsvOrder::None);
            },
            platform::InPlace::Refused);
    } catch (const records::RecordError& error) {
        return fail(error.what(), reason::kStoreFailed);
    } catch (const std::exception& error) {
        return fail(error.what(), reason::kFileFailed);
    }
    report.fields.add("rows", rows);
    report.line = std::to_string(rows) + " records written to " + file;
    return report;
}

}  // namespace cli
