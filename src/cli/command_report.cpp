#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/command.h"
#include "platform/files.h"
#include "records/record_reader.h"
#include "records/report_figures.h"
#include "report/html_report.h"
#include "report/report_layout.h"

namespace cli {
namespace {

QDate dateOf(const Day& day) {
    return QDate(day.year, day.month, day.day);
}

// A bound given as a local time, the time itself; as a day, where its pages begin (`next`: the
// day after it, for --to, whose day is included).
QDateTime boundOf(const Day& day, const std::vector<int>& shifts, bool next) {
    if (day.hasTime()) {
        return records::localTimeOn(dateOf(day), day.hour * 60 + day.minute);
    }
    return records::dayStart(dateOf(day).addDays(next ? 1 : 0), shifts);
}

// The PDF as the label module draws it: into a private folder, from which it is written as
// every file named on request is (a link followed, a device or "-" written directly).
std::string pdfBytes(Session& session, const report::Drawing& drawing) {
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        throw std::runtime_error("the report cannot be drawn: no temporary folder: " +
                                 folder.errorString().toStdString());
    }
    const std::string path = folder.filePath("report.pdf").toStdString();
    session.labels().writeReportPdf(drawing, path);
    std::string bytes;
    if (!platform::readWholeFile(path, bytes)) {
        throw std::runtime_error("the report drawn in " + path + " cannot be read back");
    }
    return bytes;
}

}  // namespace

Report shiftReport(Session& session) {
    const Invocation& invocation = session.invocation();
    const ProgramFolder& folder = session.folder();
    const std::string& file = invocation.operands[0];
    const ReportFormat format = reportFormat(file).value_or(ReportFormat::Html);
    const config::ProductionSettings production = session.productionSettings();
    const std::vector<int>& shifts = production.shifts;
    // Today by default (with shifts, the day the running shift began on); one bound given
    // alone is that day, or from it to today.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = records::shiftOf(now, shifts).first.date();
    const QDate to = invocation.to
                         ? dateOf(*invocation.to)
                         : (invocation.from ? std::max(dateOf(*invocation.from), today) : today);
    const Day toDay = invocation.to.value_or(Day{to.year(), to.month(), to.day(), {}});
    const QDateTime end = boundOf(toDay, shifts, true);
    // --to a local time alone: from the start of the day its last page began on (06:00 ends
    // the night shift that began the day before).
    const QDate from = invocation.from   ? dateOf(*invocation.from)
                       : toDay.hasTime() ? records::shiftOf(end.addSecs(-60), shifts).first.date()
                                         : to;
    const Day fromDay = invocation.from.value_or(Day{from.year(), from.month(), from.day(), {}});
    const QDateTime start = boundOf(fromDay, shifts, false);
    const bool timed = (invocation.from && invocation.from->hasTime()) ||
                       (invocation.to && invocation.to->hasTime());
    const auto given = [](const std::optional<Day>& day, const QDate& date) {
        return day ? day->text : date.toString(Qt::ISODate).toStdString();
    };
    Report report = reportWith({{"file", file},
                                {"from", given(invocation.from, from)},
                                {"to", given(invocation.to, to)},
                                {"station", invocation.station}});
    // "-": the report is standard output, and what is said of it goes to standard error.
    report.lineToErrors = file == kStandardOutput;
    const auto fail = [&](const std::string& reason, const char* why) {
        report.fields.add("pages", std::int64_t{0});
        report.status = kFailed;
        report.reason = why;
        report.detail = reason;
        folder.log("Error : report " + reason);
        return report;
    };
    // A station set up without records: wrong use, as a missing settings file is.
    if (production.records.empty()) {
        const std::string reason =
            "not available: no record store (no Records file in [PRODUCTION])";
        folder.log("Error : report " + reason);
        throw UsageError(reason, reason::kNoRecords);
    }
    // Shifts that cannot be read must not pass for a report by days.
    if (!production.shiftsProblem.empty()) {
        return fail(production.shiftsProblem, reason::kFailed);
    }
    if (timed && end <= start) {
        throw UsageError("--from " + given(invocation.from, from) + " is not before --to " +
                         given(invocation.to, to));
    }
    refuseKeptFile(session, file, production, "the report");
    // The PDF is drawn by Qt's GUI library, which wants its application object before any
    // other; the HTML needs only Qt Core (and its SQL drivers).
    try {
        if (format == ReportFormat::Pdf) {
            session.labels().startApplication();
        } else {
            session.startCoreApplication();
        }
    } catch (const std::exception& error) {
        return fail(error.what(), reason::kFailed);
    }
    report::Drawing drawing;
    records::ReportFigures figures;
    try {
        const std::unique_ptr<records::RecordReader> reader = records::makeRecordReader(
            production.records, folder.stationDirectory(), records::kLongQuestions);
        figures = records::reportFigures(*reader, start, end, shifts, invocation.station, now,
                                         invocation.order, invocation.orders);
        drawing = report::layoutReport(figures);
    } catch (const records::RecordError& error) {
        return fail(error.what(), reason::kStoreFailed);
    }
    try {
        if (format == ReportFormat::Pdf) {
            writeCommandFile(file, pdfBytes(session, drawing), platform::InPlace::Refused);
        } else {
            writeCommandFile(file, report::htmlReport(drawing), platform::InPlace::Allowed);
        }
    } catch (const std::exception& error) {
        return fail(error.what(), reason::kFileFailed);
    }
    std::int64_t devices = 0;
    for (const records::DayFigures& day : figures.days) {
        devices += day.totals.total();
    }
    // A report without records is written (its page says so), but a station's name mistyped or
    // a range not yet come must not pass for a quiet shift.
    if (devices == 0) {
        const std::string range =
            timed ? "from " + given(invocation.from, from) + " to " + given(invocation.to, to)
            : from == to ? "on " + from.toString(Qt::ISODate).toStdString()
                         : "from " + from.toString(Qt::ISODate).toStdString() + " to " +
                               to.toString(Qt::ISODate).toStdString();
        report.notice =
            "no records " +
            (invocation.station.empty() ? std::string()
                                        : "of station " + named(invocation.station) + " ") +
            range;
        if (from > today) {
            report.notice += ": the range lies in the future (today is " +
                             today.toString(Qt::ISODate).toStdString() + ")";
        }
    }
    report.fields.add("pages", static_cast<std::int64_t>(drawing.pages.size()));
    report.fields.add("devices", devices);
    report.fields.add("notice", report.notice);
    // Attempts are the rows (what "devices" has always counted); the distinct UIDs among them
    // and the first-pass yield over the whole range.
    report.fields.add("attempts", devices);
    report.fields.add("unique_devices", figures.devices.devices);
    report.fields.addDecimal(
        "first_pass_yield",
        figures.devices.firstAttempts == 0
            ? std::nullopt
            : std::optional<double>(records::firstPassPercent(figures.devices)));
    report.line = "Report of " + std::to_string(devices) + " records on " +
                  std::to_string(drawing.pages.size()) + " page" +
                  (drawing.pages.size() == 1 ? "" : "s") + " written to " + file;
    return report;
}

}  // namespace cli
