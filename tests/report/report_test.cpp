/*
 * Stores rows in a SQLite file in a temporary folder, reads them back through a record reader,
 * turns them into report figures and lays those out as a drawing, which is rendered as HTML and
 * PDF; numbers and wording are checked along the way. Some tests start midway with figures or
 * drawings built by hand, to reach a layout or an escape without a database. Stored times are UTC
 * text, while days, shifts and hour labels are local, and the expected values hold for
 * Europe/Berlin. The filters of the reader, the parsing of shifts and the CSV export are tested
 * beside the report.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "config/production_settings.h"
#include "production/result_view.h"
#include "records/record_reader.h"
#include "records/record_time.h"
#include "records/records_csv.h"
#include "records/report_figures.h"
#include "records/sqlite_record_store.h"
#include "report/html_report.h"
#include "report/pdf_report.h"
#include "report/report_layout.h"

using records::DeviceRecord;

namespace {

// Model, current and the value before the UID are the same in each row made here, so tests vary
// only what they are about. The initialiser does not set the order; a test that needs one assigns
// it afterwards, as it does for another model.
DeviceRecord row(const std::string& time, const std::string& uid, const char* result,
                 const std::string& station = "S1", const std::string& detail = "") {
    return {time, station, "ModelA", "350mA", "0A0B0C0D", uid, result, detail};
}

// The PDF's text as a reader of it sees it.
std::string pdfText(const QByteArray& pdf, const QTemporaryDir& dir) {
    // The converter is a separate program that reads a file, so the PDF's bytes go to disk first,
    // into the test's own temporary folder.
    const QString path = dir.filePath("report.pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing writes out what QFile still buffers; without it the other process could read a PDF
    // cut short.
    file.close();
    QProcess run;
    // The dash as output name makes the tool print the text to its standard output, where it is
    // collected below, so no second file is needed.
    run.start(CW_PDFTOTEXT, {path, "-"});
    // False when the program did not start or took longer than 30 seconds. The failure is noted
    // and the function goes on with whatever was printed, so a search for text in the result then
    // fails too.
    EXPECT_TRUE(run.waitForFinished(30000));
    return run.readAllStandardOutput().toStdString();
}

// Every text's words, for an HTML without its markup between them.
std::string htmlText(const std::string& html) {
    std::string text;
    bool inTag = false;
    for (const char c : html) {
        if (c == '<') {
            inTag = true;
            // The space keeps the texts of neighbouring elements apart: two elements holding Pass
            // and Fail give two words and not PassFail. It also means that a phrase is found only
            // if it stands within one element.
            text += ' ';
        } else if (c == '>') {
            // Entities are not decoded, so a text with an ampersand or an angle bracket would have
            // to be searched for in its escaped form.
            inTag = false;
        } else if (!inTag) {
            text += c;
        }
    }
    return text;
}

// A record set, the days to report and what the report must say.
struct Case {
    // Also the end of the test's name in GoogleTest, which takes only letters, digits and
    // underscores and wants each name once.
    const char* name;
    std::vector<DeviceRecord> rows;
    // Local calendar days, both included: a report of one day has the same date twice.
    QDate from, to;
    std::string station;
    // Also the number of entries that devices and hours must have, since the test indexes both up
    // to this count.
    std::size_t days;                   // pages of days with records
    // Compared with the total of passes, failures and duplicates, so these are rows and not
    // distinct UIDs: the SeveralStations case expects 5, though two of its rows have no UID.
    std::vector<std::int64_t> devices;  // per day
    std::vector<std::size_t> hours;     // hours in each day
    // Each must stand unbroken in both outputs, so a text that the layout splits over two shapes
    // does not fit here.
    std::vector<std::string> texts;     // in the HTML and in the PDF's text
};

// Europe/Berlin: the clocks went forward on 29 March 2026 at 02:00 CET and back on 25 October
// 2026 at 03:00 CEST.
std::vector<Case> cases() {
    // Traced by hand: in SeveralStations, Line-A passes 1 of 2 (50.0 %), Line-B 1 of 3 (33.3 %)
    // and both together 2 of 5 (40.0 %). In ClocksBack, 00:30 and 01:30 UTC both read 02:30 on the
    // clock, and 22:59:59.999 UTC is the last millisecond of the local day. In Duplicates, the
    // tag's first pass lies on the day before the report and still counts, while its row marked as
    // duplicate is no further pass; 09:00 UTC is shown as 11:00 CEST.
    return {
        {"Empty",
         {},
         QDate(2026, 6, 1),
         QDate(2026, 6, 1),
         "",
         0,
         {},
         {},
         {"No records on these days", "Europe/Berlin (CET/CEST)"}},
        {"OneDevice",
         {row("2026-06-01T08:15:00.000Z", "E004010000000001", records::kPass)},
         QDate(2026, 6, 1),
         QDate(2026, 6, 1),
         "",
         1,
         {1},
         {24},
         {"Shift report 2026-06-01", "100.0 %", "No failures.", "Europe/Berlin (CET/CEST)"}},
        {"AcrossMidnight",
         // 23:50 and 00:10 local time: one device on each day, though both are the same
         // UTC day.
         {row("2026-06-01T21:50:00.000Z", "E004010000000001", records::kPass),
          row("2026-06-01T22:10:00.000Z", "E004010000000002", records::kFail, "S1", "no tag")},
         QDate(2026, 6, 1),
         QDate(2026, 6, 2),
         "",
         2,
         {1, 1},
         {24, 24},
         {"Shift report 2026-06-01", "Shift report 2026-06-02", "no tag"}},
        {"ClocksForward",
         {row("2026-03-29T00:30:00.000Z", "E004010000000001", records::kPass),
          row("2026-03-29T01:30:00.000Z", "E004010000000002", records::kPass)},
         QDate(2026, 3, 29),
         QDate(2026, 3, 29),
         "",
         1,
         {2},
         {23},
         {"The clocks went forward at 02:00 CET to 03:00 CEST: this day has 23 hours"}},
        {"ClocksBack",
         {row("2026-10-25T00:30:00.000Z", "E004010000000001", records::kPass),
          row("2026-10-25T01:30:00.000Z", "E004010000000002", records::kPass),
          row("2026-10-25T22:59:59.999Z", "E004010000000003", records::kPass)},
         QDate(2026, 10, 25),
         QDate(2026, 10, 25),
         "",
         1,
         {3},
         {25},
         {"The clocks went back at 03:00 CEST to 02:00 CET: this day has 25 hours"}},
        {"SeveralStations",
         {row("2026-06-01T08:00:00.000Z", "E004010000000001", records::kPass, "Line-A"),
          row("2026-06-01T08:01:00.000Z", "E004010000000002", records::kFail, "Line-A",
              "write failed: 8700"),
          row("2026-06-01T08:02:00.000Z", "E004010000000003", records::kPass, "Line-B"),
          row("2026-06-01T08:03:00.000Z", "", records::kFail, "Line-B", "no tag"),
          row("2026-06-01T08:04:00.000Z", "", records::kFail, "Line-B", "no tag")},
         QDate(2026, 6, 1),
         QDate(2026, 6, 1),
         "",
         1,
         {5},
         {24},
         {"Line-A", "Line-B", "50.0 %", "33.3 %", "40.0 %", "write failed: 8700", "all stations"}},
        {"OneStationOfSeveral",
         {row("2026-06-01T08:00:00.000Z", "E004010000000001", records::kPass, "Line-A"),
          row("2026-06-01T08:02:00.000Z", "E004010000000003", records::kFail, "Line-B", "no tag")},
         QDate(2026, 6, 1),
         QDate(2026, 6, 1),
         "Line-A",
         1,
         {1},
         {24},
         {"station Line-A", "No failures."}},
        {"Duplicates",
         {row("2026-05-31T09:00:00.000Z", "E0040100000000AA", records::kPass),
          row("2026-06-01T09:00:00.000Z", "E0040100000000AA", records::kPass, "S1", "override"),
          row("2026-06-01T09:05:00.000Z", "E0040100000000AA", records::kDuplicate, "S1",
              "already written at 2026-06-01T09:00:00.000Z"),
          row("2026-06-01T09:06:00.000Z", "E0040100000000BB", records::kPass)},
         QDate(2026, 6, 1),
         QDate(2026, 6, 1),
         "",
         1,
         {3},
         {24},
         {"Tags passed more than once: 1", "E0040100000000AA", "2026-05-31 11:00:00 CEST",
          "2026-06-01 11:00:00 CEST"}},
    };
}

// GoogleTest finds this by the argument's type and prints the case's name in its messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest makes a new object of this class for each case, so each has an empty folder of its
// own, removed with the object.
class ReportCases : public ::testing::TestWithParam<Case> {
protected:
    // Must stay declared before path: members are initialised in the order of declaration, and
    // path is built from this folder.
    QTemporaryDir dir;
    std::string path = dir.filePath("records.db").toStdString();
};

// Takes one case through the whole chain: the rows into a file, figures from a reader on that
// file, one drawing from the figures, and both formats from that same drawing, so HTML and PDF can
// be held to the same texts.
TEST_P(ReportCases, FiguresAndBothFormats) {
    const Case& c = GetParam();
    {
        records::SqliteRecordStore store(path);
        // The Empty case adds no row, so this is the only call it makes on the store before the
        // reader, which refuses a path without a file, is asked.
        store.open();
        for (const DeviceRecord& r : c.rows) {
            store.add(r);
        }
    }
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    // The report's own time is fixed, later than the range of every case, so that its output does
    // not change with the day the test runs.
    const records::ReportFigures figures = records::reportFigures(
        *reader, c.from, c.to, c.station, QDateTime(QDate(2026, 11, 2), QTime(7, 0)));
    // An assertion and not an expectation, because the loop below indexes the days by the expected
    // count.
    ASSERT_EQ(figures.days.size(), c.days);
    for (std::size_t i = 0; i < c.days; ++i) {
        EXPECT_EQ(figures.days[i].totals.total(), c.devices[i]) << "day " << i;
        EXPECT_EQ(figures.days[i].hours.size(), c.hours[i]) << "day " << i;
        // The hours must add up to the day's total. A row lost in the skipped hour, or counted in
        // both hours of the same name when the clocks go back, would show here even where the
        // number of hours is right.
        std::int64_t inHours = 0;
        for (const records::HourFigures& hour : figures.days[i].hours) {
            inHours += hour.counts.total();
        }
        EXPECT_EQ(inHours, c.devices[i]) << "every device in one hour of its day";
    }

    const report::Drawing drawing = report::layoutReport(figures);
    // Without records there is still one page, which carries the sentence that says so; the days
    // of the other cases each fit on one page.
    EXPECT_EQ(drawing.pages.size(), std::max<std::size_t>(c.days, 1));
    const std::string html = report::htmlReport(drawing);
    const std::string pdf = pdfText(report::pdfReport(drawing), dir);
    const std::string words = htmlText(html);
    // Searched in the markup itself, since the stripped words no longer contain attributes or
    // tags. Any of these would make the page load something from elsewhere.
    for (const char* outside : {"src=", "href=", "<link", "<script", "url("}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << "self-contained: " << outside;
    }
    // A text missing from the PDF prints the whole extracted text, because a line broken in
    // another place is easier to see there than in the file.
    for (const std::string& text : c.texts) {
        EXPECT_NE(words.find(text), std::string::npos) << "HTML lacks: " << text;
        EXPECT_NE(pdf.find(text), std::string::npos) << "PDF lacks: " << text << "\n" << pdf;
    }
}

// The generator names each test after its case, as in
// RecordSets/ReportCases.FiguresAndBothFormats/ClocksBack; without it the tests would carry only
// an index.
INSTANTIATE_TEST_SUITE_P(RecordSets, ReportCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Report, DaylightSavingHoursLabelledAsTheClockShowedThem) {
    // One row passed and the other failed, so the two hours that are both called 02 can be told
    // apart by their counts.
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    {
        records::SqliteRecordStore store(path);
        store.add(
            row("2026-10-25T00:30:00.000Z", "E004010000000001", records::kPass));  // 02:30 CEST
        store.add(
            row("2026-10-25T01:30:00.000Z", "E004010000000002", records::kFail));  // 02:30 CET
        store.add(
            row("2026-03-29T01:14:59.999Z", "E004010000000003", records::kPass));  // 03:14 CEST
    }
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    // Hours are counted in elapsed time from local midnight, 22:00 UTC on the 24th. 00:30 UTC is
    // two and a half hours later and falls in index 2; 01:30 UTC is three and a half hours later
    // and falls in index 3, though the clock shows 02:30 for both.
    const records::DayFigures back = records::dayFigures(*reader, QDate(2026, 10, 25), "");
    ASSERT_EQ(back.hours.size(), 25u);
    EXPECT_EQ(back.hours[2].label, "02");
    EXPECT_EQ(back.hours[3].label, "02");
    EXPECT_EQ(back.hours[2].counts.passes, 1);
    EXPECT_EQ(back.hours[3].counts.failures, 1);
    // Midnight is 23:00 UTC here, and 01:14:59.999 UTC comes just under two and a quarter hours
    // later, so index 2 holds it. The label is 03, as no hour 02 existed that day; from here on
    // index and label differ by one.
    const records::DayFigures forward = records::dayFigures(*reader, QDate(2026, 3, 29), "");
    ASSERT_EQ(forward.hours.size(), 23u);
    EXPECT_EQ(forward.hours[2].label, "03");
    EXPECT_EQ(forward.hours[2].counts.passes, 1);
}

TEST(Report, DuplicateTagsStandFirstInRed) {
    // Built by hand: the layout needs only the figures, so neither a store nor a reader takes
    // part.
    records::ReportFigures figures;
    figures.from = figures.to = QDate(2026, 6, 1);
    records::DayFigures day;
    day.day = figures.from;
    day.totals.passes = 2;
    // Hand-built days need their hours too; a plain day has 24, and they stay at zero here.
    day.hours.resize(24);
    day.repeated.push_back({"E0040100000000AA", 2, "a", "b"});
    figures.days.push_back(day);
    const std::string html = report::htmlReport(report::layoutReport(figures));
    const auto warning = html.find("Tags passed more than once: 1");
    ASSERT_NE(warning, std::string::npos);
    // Compares places in the HTML's text, so it holds the order in which the shapes are written
    // out.
    EXPECT_LT(warning, html.find(">Devices<"));
    // Searches backwards from the warning, because the fill is an attribute of a tag and so stands
    // before the text it colours.
    EXPECT_NE(html.rfind("fill=\"#d55e00\"", warning), std::string::npos);
}

TEST(Report, ManyReasonsContinueOnAnotherPage) {
    records::ReportFigures figures;
    figures.from = figures.to = QDate(2026, 6, 1);
    records::DayFigures day;
    day.day = figures.from;
    day.hours.resize(24);
    // Eighty different reasons with one failure each, more than one page can list. The total of 80
    // below keeps the hand-built figures in agreement with each other.
    for (int i = 0; i < 80; ++i) {
        day.reasons.push_back({"write failed: " + std::to_string(i), 1});
    }
    day.totals.failures = 80;
    figures.days.push_back(day);
    const report::Drawing drawing = report::layoutReport(figures);
    ASSERT_GE(drawing.pages.size(), 2u);
    for (const report::Page& page : drawing.pages) {
        for (const report::Shape& shape : page.shapes) {
            // Each shape has to end at least 39 units above the page's lower edge, on the first
            // page as on those that follow. A list that simply ran on would break this before it
            // left the sheet.
            EXPECT_LE(shape.y + shape.height, drawing.height - 39) << shape.text;
        }
    }
    // The last reason is the one that a wrong page break would lose.
    EXPECT_NE(report::htmlReport(drawing).find("write failed: 79"), std::string::npos);
}

TEST(Report, TextIsEscapedInTheHtml) {
    // The drawing is made directly, so the strings reach the HTML writer exactly as they stand
    // here. Both places where text goes in are tried, the title and a shape.
    report::Drawing drawing;
    drawing.title = "<b>&";
    drawing.pages.push_back({});
    report::Shape shape;
    shape.kind = report::Shape::Kind::Text;
    shape.text = "</text><script>alert(1)</script>";
    drawing.pages[0].shapes.push_back(shape);
    const std::string html = report::htmlReport(drawing);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;/text&gt;&lt;script&gt;"), std::string::npos);
    // The expected title also holds the order of the replacements: if the ampersand were replaced
    // after the brackets, the one in &lt; would be escaped a second time and give &amp;lt;.
    EXPECT_NE(html.find("<title>&lt;b&gt;&amp;</title>"), std::string::npos);
}

TEST(Reader, FiltersTheNewestRowsAndNeverMakesAStore) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    // A bare file name is looked up in the folder given as second argument; the same call finds
    // the file further down, once the store has made it. Until then the question throws.
    EXPECT_THROW(
        records::makeRecordReader("records.db", dir.path().toStdString())->newestRows({}, 10),
        records::RecordError);
    // SQLite makes a missing database when it opens one for writing, so a reader that opened it
    // that way would leave an empty file behind, and a wrong path would look like a store without
    // records.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    records::SqliteRecordStore store(path);
    store.add(row("2026-06-01T08:00:00.000Z", "E004010000000001", records::kPass));
    store.add(row("2026-06-01T08:01:00.000Z", "E0040100000000A1", records::kFail));
    store.add(row("2026-06-01T08:02:00.000Z", "E0040100000000B2", records::kPass, "S2"));
    // The percent sign and the underscore are wildcards of SQL's LIKE. This UID contains both, for
    // the search below that must take them literally.
    store.add(row("2026-06-01T08:03:00.000Z", "E004010000%_0001", records::kPass));
    const auto reader = records::makeRecordReader("records.db", dir.path().toStdString());
    // Runs one filter and returns only the UIDs, in the order of the rows; arguments left out stay
    // empty and do not filter. The limit of 10 is above the number of rows in this test, so it
    // cuts nothing off.
    const auto uids = [&](const std::string& uid, const std::string& station = "",
                          const std::string& model = "", const std::string& result = "") {
        // Plain dates work as bounds because times are compared as text: 2026-06-01 sorts before
        // each time of that day, and 2026-06-02 after all of them.
        const records::RecordFilter filter{"2026-06-01", "2026-06-02", station, uid, model, result};
        std::vector<std::string> found;
        for (const DeviceRecord& r : reader->newestRows(filter, 10)) {
            found.push_back(r.uid);
        }
        return found;
    };
    // Newest first, the reverse of the order in which the rows were stored.
    EXPECT_EQ(uids(""), (std::vector<std::string>{"E004010000%_0001", "E0040100000000B2",
                                                  "E0040100000000A1", "E004010000000001"}));
    // Part of a UID is enough, and the case of its letters does not matter.
    EXPECT_EQ(uids("a1"), (std::vector<std::string>{"E0040100000000A1"}));
    // Taken as wildcards, these two characters would match all four rows; only the UID that
    // contains them may come back.
    EXPECT_EQ(uids("%_"), (std::vector<std::string>{"E004010000%_0001"}));
    // Filters combine: the row that failed drops out by its result and the row of S2 by its
    // station.
    EXPECT_EQ(uids("", "S1", "", "pass"),
              (std::vector<std::string>{"E004010000%_0001", "E004010000000001"}));
    EXPECT_EQ(uids("", "", "Other"), std::vector<std::string>{});
    // The reader's connection stays open; the station records beside it.
    store.add(row("2026-06-01T08:04:00.000Z", "E004010000000009", records::kPass));
    // The same reader as before, so a row stored after its first question must be visible to the
    // next one.
    EXPECT_EQ(uids("0009"), (std::vector<std::string>{"E004010000000009"}));
}

// Passes every question to a reader and counts them; past `limit` it throws, so a report that
// asks per calendar day ends in a failure instead of running for hours.
class CountingReader : public records::RecordReader {
public:
    // Keeps a reference, so the wrapped reader has to outlive this object.
    CountingReader(records::RecordReader& reader, int limit) : reader_(reader), limit_(limit) {}
    template <typename Question>
    auto ask(Question question) {
        // Counted before the question is passed on: with a limit of 50, the 51st throws without
        // reaching the wrapped reader. The return type follows from the question, which lets one
        // function serve all the overrides below. Questions that are not overridden, such as
        // pageCounts, run the base class's version and are not counted in themselves.
        if (++asked > limit_) {
            throw records::RecordError("asked more than " + std::to_string(limit_) + " questions");
        }
        return question();
    }
    std::vector<records::QuarterCount> quarterCounts(const records::RecordFilter& f) override {
        return ask([&] { return reader_.quarterCounts(f); });
    }
    std::vector<records::ReasonCount> failureReasons(const records::RecordFilter& f) override {
        return ask([&] { return reader_.failureReasons(f); });
    }
    std::vector<records::RepeatedPass> repeatedPasses(const records::RecordFilter& f) override {
        return ask([&] { return reader_.repeatedPasses(f); });
    }
    std::vector<DeviceRecord> newestRows(const records::RecordFilter& f, int limit) override {
        return ask([&] { return reader_.newestRows(f, limit); });
    }
    std::int64_t eachRow(const records::RecordFilter& f,
                         const std::function<void(const DeviceRecord&)>& row) override {
        // One question, however many rows it hands to the callback.
        return ask([&] { return reader_.eachRow(f, row); });
    }
    records::DeviceCounts deviceCounts(const records::RecordFilter& f) override {
        return ask([&] { return reader_.deviceCounts(f); });
    }
    std::int64_t distinctDevices(const records::RecordFilter& f) override {
        return ask([&] { return reader_.distinctDevices(f); });
    }
    std::vector<records::ModelCount> modelCounts(const records::RecordFilter& f,
                                                 bool byOrder) override {
        return ask([&] { return reader_.modelCounts(f, byOrder); });
    }
    // Public so that a test can read it, also after a refusal that must have come before the first
    // question.
    int asked = 0;

private:
    records::RecordReader& reader_;
    int limit_;
};

// The report asks per range: bounds centuries apart over a few rows answer at once, and the
// last day of the calendar's years keeps the tags passed more than once.
TEST(Report, AFarRangeAsksPerRangeAndKeepsTheTagsPassedTwice) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    {
        records::SqliteRecordStore store(path);
        // The first two rows are one tag that passed on two days, the third a failure without a
        // tag, and the last a pass years later, so that the days with records lie far apart.
        store.add(row("2026-05-31T09:00:00.000Z", "E0040100000000AA", records::kPass));
        store.add(row("2026-06-01T09:00:00.000Z", "E0040100000000AA", records::kPass));
        store.add(row("2026-06-01T09:01:00.000Z", "", records::kFail, "S1", "no tag"));
        store.add(row("2031-01-01T09:00:00.000Z", "E0040100000000BB", records::kPass));
    }
    const auto file = records::makeRecordReader(path, dir.path().toStdString());
    // The days expected are those with records: 31 May, 1 June and 1 January 2031 in the first
    // range, the first two in the second, the last two in the third. The bounds of the first are
    // nearly three million days apart.
    const struct {
        QDate from, to;
        std::size_t days;
    } ranges[] = {
        {QDate(1900, 1, 1), QDate(9999, 12, 31), 3},
        {QDate(1, 1, 1), QDate(2026, 6, 1), 2},
        {QDate(2026, 6, 1), QDate(9999, 12, 31), 2},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.from.toString(Qt::ISODate).toStdString() + " .. " +
                     range.to.toString(Qt::ISODate).toStdString());
        // A new counter for each range, so each may ask 50 questions. One question per calendar
        // day would end in the reader's exception almost at once.
        CountingReader reader(*file, 50);
        const records::ReportFigures figures =
            records::reportFigures(reader, range.from, range.to, "", QDateTime::currentDateTime());
        ASSERT_EQ(figures.days.size(), range.days);
        // Looked up by date, because 1 June is the second page in the first two ranges and the
        // first page in the third.
        const auto june =
            std::find_if(figures.days.begin(), figures.days.end(),
                         [](const auto& day) { return day.day == QDate(2026, 6, 1); });
        ASSERT_NE(june, figures.days.end());
        ASSERT_EQ(june->repeated.size(), 1u) << "tags passed more than once";
        EXPECT_EQ(june->repeated[0].uid, "E0040100000000AA");
        // Two passes in the third range as well, although the pass of 31 May lies before it: the
        // range decides which tags are listed, but the passes are counted beyond it.
        EXPECT_EQ(june->repeated[0].passes, 2);
        ASSERT_EQ(june->reasons.size(), 1u);
        EXPECT_EQ(june->reasons[0].reason, "no tag");
    }
}

// Qt's calendar has no year 0 (the command line's --from 0000-01-01): refused, never a loop.
TEST(Report, ADayOfYearZeroIsRefused) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    // The store is a temporary, destroyed at the end of this statement, so the file is complete
    // before the reader is made.
    records::SqliteRecordStore(path).add(
        row("2026-06-01T09:00:00.000Z", "E0040100000000AA", records::kPass));
    const auto file = records::makeRecordReader(path, dir.path().toStdString());
    CountingReader reader(*file, 50);
    const QDate yearZero(0, 1, 1);
    // Tried as the first and as the last day, since a check of one bound alone would let the other
    // through.
    for (const auto& [from, to] :
         {std::pair{yearZero, QDate(2026, 6, 1)}, std::pair{QDate(2026, 6, 1), yearZero}}) {
        // Caught by hand and not with EXPECT_THROW, because the message matters too: it has to
        // name the year. The failure after the call is reached only if nothing was thrown.
        try {
            records::reportFigures(reader, from, to, "", QDateTime::currentDateTime());
            ADD_FAILURE() << "no refusal";
        } catch (const records::RecordError& error) {
            EXPECT_NE(std::string(error.what()).find("year 0"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(records::dayFigures(reader, yearZero, ""), records::RecordError);
    // The refusal comes before the data is touched: none of the counted questions was asked.
    EXPECT_EQ(reader.asked, 0);
}

// Attempts are rows, devices the distinct UIDs, and the first-pass yield the devices whose first
// attempt anywhere (pass or fail, any station) passed, of those first tried in the range.
TEST(Report, AttemptsDevicesAndFirstPassYield) {
    // In AFailThenAPassBesideAFirstPass, 2 of 3 attempts pass, 66.7 %, but only B2 of the two
    // devices passed at its first attempt, 50.0 %. In ADuplicateIsAnAttemptOfThePassedDevice the
    // duplicate raises the attempts to 2, yet the yield expected is 100.0 %, as it compares passes
    // with failures only. In FirstTriedAtAnotherStation the device failed at S1 first, so S2 has
    // one attempt and one device, but no first attempt.
    const struct {
        const char* name;
        std::vector<DeviceRecord> rows;
        std::string station;
        std::int64_t attempts, devices, firstAttempts, firstPasses;
        std::string yield, firstPass;
    } cases[] = {
        {"RetriesOfOneUid",
         {row("2026-06-01T08:00:00.000Z", "E0040100000000A1", records::kFail),
          row("2026-06-01T08:01:00.000Z", "E0040100000000A1", records::kFail),
          row("2026-06-01T08:02:00.000Z", "E0040100000000A1", records::kPass)},
         "",
         3,
         1,
         1,
         0,
         "33.3 %",
         "-"},
        {"AFailThenAPassBesideAFirstPass",
         {row("2026-06-01T08:00:00.000Z", "E0040100000000A1", records::kFail),
          row("2026-06-01T08:01:00.000Z", "E0040100000000A1", records::kPass),
          row("2026-06-01T08:02:00.000Z", "E0040100000000B2", records::kPass)},
         "",
         3,
         2,
         2,
         1,
         "66.7 %",
         "50.0 %"},
        {"ADuplicateIsAnAttemptOfThePassedDevice",
         {row("2026-06-01T08:00:00.000Z", "E0040100000000A1", records::kPass),
          row("2026-06-01T08:05:00.000Z", "E0040100000000A1", records::kDuplicate)},
         "",
         2,
         1,
         1,
         1,
         "100.0 %",
         "100.0 %"},
        {"FirstTriedTheDayBefore",
         {row("2026-05-31T08:00:00.000Z", "E0040100000000A1", records::kPass),
          row("2026-06-01T08:05:00.000Z", "E0040100000000A1", records::kDuplicate),
          row("2026-06-01T08:06:00.000Z", "E0040100000000B2", records::kPass)},
         "",
         2,
         2,
         1,
         1,
         "100.0 %",
         "100.0 %"},
        {"NoTagReadIsAnAttemptOfNoDevice",
         {row("2026-06-01T08:00:00.000Z", "", records::kFail, "S1", "no tag"),
          row("2026-06-01T08:01:00.000Z", "E0040100000000A1", records::kPass)},
         "",
         2,
         1,
         1,
         1,
         "50.0 %",
         "100.0 %"},
        {"FirstTriedAtAnotherStation",
         {row("2026-06-01T08:00:00.000Z", "E0040100000000A1", records::kFail, "S1"),
          row("2026-06-01T08:01:00.000Z", "E0040100000000A1", records::kPass, "S2")},
         "S2",
         1,
         1,
         0,
         0,
         "100.0 %",
         "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case has its own folder and no rows of the case
        // before, which would change whose attempt was the first.
        QTemporaryDir dir;
        const std::string path = dir.filePath("records.db").toStdString();
        {
            records::SqliteRecordStore store(path);
            for (const DeviceRecord& r : c.rows) {
                store.add(r);
            }
        }
        const auto reader = records::makeRecordReader(path, dir.path().toStdString());
        const records::ReportFigures figures =
            records::reportFigures(*reader, QDate(2026, 6, 1), QDate(2026, 6, 1), c.station,
                                   QDateTime(QDate(2026, 6, 2), QTime(7, 0)));
        // Has to hold before the reference below is taken from the first element.
        ASSERT_EQ(figures.days.size(), 1u);
        const records::DayFigures& day = figures.days[0];
        EXPECT_EQ(day.totals.total(), c.attempts);
        EXPECT_EQ(day.devices.devices, c.devices);
        EXPECT_EQ(day.devices.firstAttempts, c.firstAttempts);
        EXPECT_EQ(day.devices.firstPasses, c.firstPasses);
        EXPECT_EQ(figures.devices.devices, c.devices) << "one page: the range's own";
        const std::string words = htmlText(report::htmlReport(report::layoutReport(figures)));
        for (const std::string& shown : {std::string("Attempts"), std::string("Devices (UIDs)"),
                                         std::string("First-pass yield"), c.yield, c.firstPass}) {
            EXPECT_NE(words.find(shown), std::string::npos) << shown;
        }
    }
}

// A page's devices and models asked in one pass (the UIDs without another row counted on the
// spot) are what the questions asked alone answer, on the edges where they could differ: a UID
// first tried before the range or at another station, one refused only, one under two models,
// a tie in time, a tag passed twice.
TEST(Report, OnePassOverAPageCountsAsTheQuestionsAlone) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    {
        records::SqliteRecordStore store(path);
        // The station is always named and the model and order only where they matter, so that the
        // edge each row stands for is visible in its line.
        const auto add = [&](const std::string& time, const std::string& uid, const char* result,
                             const std::string& station, const std::string& model = "ModelA",
                             const std::string& order = "") {
            DeviceRecord r = row(time, uid, result, station);
            r.model = model;
            r.order = order;
            store.add(r);
        };
        add("2026-05-31T08:00:00.000Z", "E0040100000000A1", records::kFail, "S1");  // before
        add("2026-06-01T08:00:00.000Z", "E0040100000000A1", records::kPass, "S1");
        add("2026-06-01T08:01:00.000Z", "E0040100000000B2", records::kFail, "S2");  // elsewhere
        add("2026-06-01T08:02:00.000Z", "E0040100000000B2", records::kPass, "S1");
        add("2026-06-01T08:03:00.000Z", "E0040100000000C3", records::kDuplicate, "S1");  // alone
        add("2026-06-01T08:04:00.000Z", "E0040100000000D4", records::kPass, "S1", "ModelA", "W1");
        add("2026-06-01T08:05:00.000Z", "E0040100000000D4", records::kFail, "S1", "ModelB", "W1");
        add("2026-06-01T08:06:00.000Z", "E0040100000000E5", records::kPass, "S2");  // tie, pass
        // Same time to the millisecond as the row before, with another result at another station:
        // which of the two is the first attempt cannot come from the time alone, and both ways of
        // counting must decide it alike.
        add("2026-06-01T08:06:00.000Z", "E0040100000000E5", records::kFail, "S1");  // stored next
        add("2026-06-01T08:07:00.000Z", "E0040100000000F6", records::kPass, "S1");  // twice
        add("2026-06-02T08:07:00.000Z", "E0040100000000F6", records::kPass, "S2");
        add("2026-06-01T08:08:00.000Z", "", records::kFail, "S1");
        add("2026-06-01T08:09:00.000Z", "E0040100000000A7", records::kPass, "S1", "ModelB");
        add("2026-06-01T08:10:00.000Z", "E0040100000000B8", records::kFail, "S2", "ModelB", "W1");
    }
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    // These three helpers write results as text, so one comparison covers every field listed, and
    // a difference is readable in the failure message. As the lists are joined in sequence, the
    // order of the entries has to agree as well.
    const auto text = [](const records::DeviceCounts& c) {
        return std::to_string(c.devices) + " " + std::to_string(c.firstAttempts) + " " +
               std::to_string(c.firstPasses);
    };
    const auto models = [](const std::vector<records::ModelCount>& counts) {
        std::string out;
        for (const records::ModelCount& c : counts) {
            out += c.model + " " + c.current + " " + c.order + " " + std::to_string(c.passes) +
                   " " + std::to_string(c.failures) + " " + std::to_string(c.duplicates) + " " +
                   std::to_string(c.devices) + "; ";
        }
        return out;
    };
    const auto repeated = [](const records::RepeatedPasses& passes) {
        std::string out = std::to_string(passes.total) + ":";
        for (const records::RepeatedPass& p : passes.first) {
            out += " " + p.uid + " " + std::to_string(p.passes) + " " + p.first + " " + p.last;
        }
        return out;
    };
    // For S1 on 1 June the page has nine rows and seven UIDs. A1 was tried the day before and B2
    // at S2 a minute earlier, so neither is a first attempt there, although no row within the
    // filter shows it.
    for (const std::string station : {"", "S1", "S2"}) {
        // A full UTC day, a cut of five minutes and a range open at both ends. The cut starts
        // after B2's failure at 08:01, so that UID's first attempt lies outside it in time, for
        // all stations too.
        for (const auto& [from, to] :
             {std::pair{"2026-06-01T00:00:00.000Z", "2026-06-02T00:00:00.000Z"},
              std::pair{"2026-06-01T08:02:00.000Z", "2026-06-01T08:07:00.000Z"},
              std::pair{"", "~"}}) {
            for (const bool byOrder : {false, true}) {
                const records::RecordFilter filter{from, to, station, "", "", ""};
                SCOPED_TRACE(station + " " + from + " " + std::to_string(byOrder));
                const records::PageCounts page = reader->pageCounts(filter, byOrder);
                // Asserted before sharedPassed is used below.
                ASSERT_TRUE(page.sharedKnown);
                EXPECT_EQ(text(page.devices), text(reader->deviceCounts(filter)));
                EXPECT_EQ(models(page.models), models(reader->modelCounts(filter, byOrder)));
                // The page hands over the UIDs that may have passed more than once, and asking
                // among these must give the same total and list as the full question. F6 is the
                // only tag here with two passes.
                EXPECT_EQ(repeated(reader->repeatedAmong(page.sharedPassed, 200)),
                          repeated(reader->firstRepeatedPasses(filter, 200)));
            }
        }
    }
    // Over two pages the range's devices are each UID once, as the question alone counts them.
    const records::ReportFigures figures = records::reportFigures(
        *reader, QDate(2026, 5, 31), QDate(2026, 6, 2), "", QDateTime(QDate(2026, 6, 3), QTime()));
    ASSERT_EQ(figures.days.size(), 3u);
    // The three pages have 1, 8 and 1 devices, ten in all, but the range has only eight UIDs,
    // because A1 and F6 are each on two pages. The filter's bounds are the local midnights at the
    // start of 31 May and of 3 June, as the report includes its last day.
    EXPECT_EQ(figures.devices.devices,
              reader->distinctDevices({records::recordTime(QDate(2026, 5, 31).startOfDay()),
                                       records::recordTime(QDate(2026, 6, 3).startOfDay()), "", "",
                                       "", ""}));
}

// A page lists the first tags passed more than once (by their first pass) and says how many
// more there are and where they all are; up to the bound the section is as it always was.
TEST(Report, TheTagsPassedTwiceAreListedUpToABound) {
    // Exactly at the bound, where nothing is left out, and three above it.
    for (const std::size_t tags : {records::kRepeatedListed, records::kRepeatedListed + 3}) {
        SCOPED_TRACE(tags);
        QTemporaryDir dir;
        const std::string path = dir.filePath("records.db").toStdString();
        {
            records::SqliteRecordStore store(path);
            store.open();
            for (std::size_t i = 0; i < tags; ++i) {
                // Twelve hex digits in capitals, filled with zeros: tag 10 is E00400000000000A.
                const std::string uid =
                    QString("E004%1").arg(i, 12, 16, QChar('0')).toUpper().toStdString();
                const std::string minute =
                    QString("%1").arg(i % 60, 2, 10, QChar('0')).toStdString();
                // One tag per minute from 06:00 UTC, so tag 75 passes at 07:15 and the order of
                // the first passes is the order of i. This holds up to tag 959 at 21:59 UTC; one
                // more would be 22:00 UTC, which is the next local day in June.
                const std::string hour =
                    QString("%1").arg(6 + i / 60, 2, 10, QChar('0')).toStdString();
                // The first pass lies on the day before the one reported, so a tag counts as
                // repeated only if passes outside the range are seen.
                store.add(
                    row("2026-05-31T" + hour + ":" + minute + ":00.000Z", uid, records::kPass));
                store.add(
                    row("2026-06-01T" + hour + ":" + minute + ":00.000Z", uid, records::kPass));
            }
        }
        const auto reader = records::makeRecordReader(path, dir.path().toStdString());
        const records::ReportFigures figures =
            records::reportFigures(*reader, QDate(2026, 6, 1), QDate(2026, 6, 1), "",
                                   QDateTime(QDate(2026, 6, 2), QTime()));
        ASSERT_EQ(figures.days.size(), 1u);
        const records::DayFigures& day = figures.days[0];
        // The total counts all the tags, while the list beside it stops at the bound.
        EXPECT_EQ(day.repeatedTotal, static_cast<std::int64_t>(tags));
        ASSERT_EQ(day.repeated.size(), records::kRepeatedListed);
        EXPECT_EQ(day.repeated.front().uid, "E004000000000000") << "the first passed first";
        // Index kRepeatedListed - 1 is the last one listed, in the longer round as well, so the
        // three left out are those that passed first the latest.
        EXPECT_EQ(day.repeated.back().uid,
                  QString("E004%1")
                      .arg(records::kRepeatedListed - 1, 12, 16, QChar('0'))
                      .toUpper()
                      .toStdString());
        const std::string words = htmlText(report::htmlReport(report::layoutReport(figures)));
        EXPECT_NE(words.find("Tags passed more than once: " + std::to_string(tags)),
                  std::string::npos);
        const std::string more =
            "... and 3 more, not listed here: currentwriter-cli export-records FILE.csv --from "
            "2026-06-01 --to 2026-06-01 writes every row.";
        // Compares two truth values: the sentence has to be there above the bound and absent at
        // it.
        EXPECT_EQ(words.find(more) != std::string::npos, tags > records::kRepeatedListed)
            << words.substr(0, 2000);
        // The short phrase is looked for as well, so that a note with another number, such as 0
        // more, would be caught at the bound.
        EXPECT_EQ(words.find("not listed here") != std::string::npos,
                  tags > records::kRepeatedListed);
    }
}

// By model and current, and by order as well in a report by orders; a UID on two pages is one
// device of the range.
TEST(Report, ModelsAndOrdersAndTheRangesDevices) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    {
        records::SqliteRecordStore store(path);
        // One record, stored twice: it fails on 1 June and, with time and result changed, passes
        // on 2 June, still with the same UID, model and order.
        DeviceRecord other = row("2026-06-01T08:00:00.000Z", "E0040100000000A1", records::kFail);
        other.model = "ModelB";
        other.current = "700mA";
        other.order = "WO-7";
        store.add(other);
        other.time = "2026-06-02T08:00:00.000Z";
        other.result = records::kPass;
        store.add(other);
        store.add(row("2026-06-01T08:01:00.000Z", "E0040100000000B2", records::kPass));
        store.add(row("2026-06-01T08:02:00.000Z", "E0040100000000C3", records::kPass));
    }
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    // The last argument asks for the models to be split by order as well.
    const records::ReportFigures figures =
        records::reportFigures(*reader, QDate(2026, 6, 1), QDate(2026, 6, 2), "",
                               QDateTime(QDate(2026, 6, 2), QTime(9, 0)), "", true);
    ASSERT_EQ(figures.days.size(), 2u);
    EXPECT_EQ(figures.devices.devices, 3) << "E0040100000000A1 on both days once";
    // All three devices were first tried on 1 June. A1 failed then, and its pass on the next day
    // does not turn that into a first pass, so two remain.
    EXPECT_EQ(figures.devices.firstAttempts, 3);
    EXPECT_EQ(figures.devices.firstPasses, 2);
    const auto& models = figures.days[0].models;
    ASSERT_EQ(models.size(), 2u);
    // The text ends in a space because these rows have no order. The other model stands on a line
    // of its own, with its order.
    EXPECT_EQ(models[0].model + " " + models[0].current + " " + models[0].order, "ModelA 350mA ");
    EXPECT_EQ(models[0].counts.passes, 2);
    EXPECT_EQ(models[0].devices, 2);
    EXPECT_EQ(models[1].model + " " + models[1].current + " " + models[1].order,
              "ModelB 700mA WO-7");
    EXPECT_EQ(models[1].counts.failures, 1);
    const std::string words = htmlText(report::htmlReport(report::layoutReport(figures)));
    EXPECT_NE(words.find("Models"), std::string::npos);
    EXPECT_NE(words.find("WO-7"), std::string::npos);
}

// With shifts a night shift is one page across midnight, its hours in order from 22; a day
// asked is the shifts that start on it, the night's included whole.
TEST(Report, ANightShiftIsOnePage) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    {
        records::SqliteRecordStore store(path);
        // CET: local = UTC + 1.
        store.add(row("2026-12-16T20:59:59.999Z", "E004010000000001", records::kPass));  // 21:59
        // On the shift's first millisecond, while the row before is one millisecond too early for
        // it. The last two rows do the same at the shift's end: 05:59:59.999 belongs to the night,
        // 06:00 no longer does.
        store.add(row("2026-12-16T21:00:00.000Z", "E004010000000002", records::kPass));  // 22:00
        store.add(row("2026-12-16T23:30:00.000Z", "E004010000000003", records::kFail));  // 00:30
        store.add(row("2026-12-17T00:10:00.000Z", "E004010000000003", records::kPass));  // 01:10
        store.add(row("2026-12-17T04:59:59.999Z", "E004010000000004", records::kPass));  // 05:59
        store.add(row("2026-12-17T05:00:00.000Z", "E004010000000005", records::kPass));  // 06:00
    }
    std::string problem;
    // Minutes after local midnight: 360, 840 and 1320. The last shift runs on to the first one of
    // the next day.
    const std::vector<int> shifts = config::parseShifts("06:00,14:00,22:00", problem);
    ASSERT_EQ(problem, "");
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    const QDateTime now(QDate(2026, 12, 17), QTime(7, 0));
    const QDateTime night(QDate(2026, 12, 16), QTime(22, 0));
    const QDateTime morning(QDate(2026, 12, 17), QTime(6, 0));
    const records::ReportFigures one =
        records::reportFigures(*reader, night, morning, shifts, "", now);
    ASSERT_EQ(one.days.size(), 1u);
    const records::DayFigures& page = one.days[0];
    EXPECT_EQ(page.shift, "22:00 to 06:00");
    // The rows at 22:00, 00:30, 01:10 and 05:59 local time. Device 3 has two of them, hence three
    // devices, and as it failed first, only two first passes.
    EXPECT_EQ(page.totals.total(), 4);
    EXPECT_EQ(page.totals.failures, 1);
    EXPECT_EQ(page.devices.devices, 3);
    EXPECT_EQ(page.devices.firstPasses, 2);
    ASSERT_EQ(page.hours.size(), 8u);
    EXPECT_EQ(page.hours.front().label, "22");
    // The hours follow the shift and not the clock's numbers: index 0 is 22, index 1 is 23 and
    // index 2 is 00 of the next date.
    EXPECT_EQ(page.hours[2].label, "00");
    EXPECT_EQ(page.hours[2].counts.failures, 1);
    EXPECT_EQ(page.hours.back().label, "05");
    EXPECT_EQ(page.hours.back().counts.passes, 1);
    const report::Drawing drawing = report::layoutReport(one);
    ASSERT_EQ(drawing.pages.size(), 1u);
    const std::string words = htmlText(report::htmlReport(drawing));
    EXPECT_NE(words.find("Shift report 2026-12-16 22:00 to 06:00"), std::string::npos);
    EXPECT_NE(words.find("Wednesday 16 December 2026 22:00 to Thursday 17 December 06:00"),
              std::string::npos);

    // A bound within the shift: the page covers the part within the range, and says so.
    const records::ReportFigures cut = records::reportFigures(
        *reader, QDateTime(QDate(2026, 12, 17), QTime(0, 0)), morning, shifts, "", now);
    ASSERT_EQ(cut.days.size(), 1u);
    EXPECT_EQ(cut.days[0].totals.total(), 3);
    EXPECT_EQ(cut.days[0].hours.size(), 6u);
    EXPECT_EQ(cut.days[0].hours.front().label, "00");
    EXPECT_EQ(cut.days[0].day, QDate(2026, 12, 16)) << "the night shift of the 16th";
    EXPECT_NE(htmlText(report::htmlReport(report::layoutReport(cut)))
                  .find("Thursday 17 December 2026 00:00 to 06:00 local time"),
              std::string::npos);

    // The day of 16 December: its afternoon shift and its night, whole; the 17th's morning
    // shift is a page of the 17th.
    const records::ReportFigures day =
        records::reportFigures(*reader, records::dayStart(QDate(2026, 12, 16), shifts),
                               records::dayStart(QDate(2026, 12, 17), shifts), shifts, "", now);
    ASSERT_EQ(day.days.size(), 2u);
    EXPECT_EQ(day.days[0].shift, "14:00 to 22:00");
    EXPECT_EQ(day.days[0].totals.total(), 1);
    EXPECT_EQ(day.days[1].totals.total(), 4);
    // Without shifts: a page per local day, as always.
    const records::ReportFigures days =
        records::reportFigures(*reader, QDate(2026, 12, 16), QDate(2026, 12, 17), "", now);
    ASSERT_EQ(days.days.size(), 2u);
    EXPECT_EQ(days.days[0].shift, "");
    EXPECT_EQ(days.days[0].totals.total(), 2);
    EXPECT_EQ(days.days[1].totals.total(), 4);
    EXPECT_NE(
        htmlText(report::htmlReport(report::layoutReport(days))).find("00:00 to 24:00 local time"),
        std::string::npos);
}

// The night the clocks go back has nine hours, 02 twice.
TEST(Report, ANightShiftAcrossTheClockChange) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    records::SqliteRecordStore(path).add(
        row("2026-10-25T01:30:00.000Z", "E004010000000001", records::kPass));  // 02:30 CET
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    // Two shifts, at 06:00 and 22:00. The range below covers both shifts of 24 October, but only
    // the night has a record, so one page is expected.
    const std::vector<int> shifts = {6 * 60, 22 * 60};
    const records::ReportFigures figures = records::reportFigures(
        *reader, records::dayStart(QDate(2026, 10, 24), shifts),
        records::dayStart(QDate(2026, 10, 25), shifts), shifts, "", QDateTime::currentDateTime());
    ASSERT_EQ(figures.days.size(), 1u);
    ASSERT_EQ(figures.days[0].hours.size(), 9u);
    // The labels run 22, 23, 00, 01, 02, 02, 03, 04, 05. Index 5 is the second 02, in CET, and
    // 01:30 UTC falls there, as the first 02 ended at 01:00 UTC.
    EXPECT_EQ(figures.days[0].hours[5].label, "02");
    EXPECT_EQ(figures.days[0].hours[5].counts.passes, 1);
    EXPECT_NE(figures.days[0].clockChange.find("this shift has 9 hours"), std::string::npos)
        << figures.days[0].clockChange;
}

TEST(Settings, ShiftsAreLocalTimesOnQuarters) {
    // Starts are sorted whatever order they are given in, and blanks around them are ignored. A
    // value that is empty or blank means no shifts and is no error, but an empty entry between
    // commas is refused, as are a start given twice, an hour of one digit, 24:00 and a time off
    // the quarter hour.
    const struct {
        const char* value;
        std::vector<int> shifts;
        bool refused;
    } cases[] = {
        {"06:00,14:00,22:00", {360, 840, 1320}, false},
        {"22:00, 06:00", {360, 1320}, false},
        {"", {}, false},
        {"  ", {}, false},
        {"06:15", {375}, false},
        {"6:00", {}, true},
        {"06:10", {}, true},
        {"24:00", {}, true},
        {"06:00,,14:00", {}, true},
        {"06:00,06:00", {}, true},
    };
    for (const auto& c : cases) {
        // New for each value, so that a message from an earlier one cannot be taken for this
        // one's.
        std::string problem;
        EXPECT_EQ(config::parseShifts(c.value, problem), c.shifts) << c.value;
        // A refused value gives an empty list, just as an empty value does; only the message tells
        // the two apart, so a caller has to look at it.
        EXPECT_EQ(!problem.empty(), c.refused) << c.value << ": " << problem;
    }
}

// The result panel's palette, which keeps pass and fail apart where green and red would not.
TEST(Report, ThePanelsColours) {
    EXPECT_EQ(report::kPassColor,
              production::coloursFor(production::station::Tone::Pass).background);
    EXPECT_EQ(report::kFailColor,
              production::coloursFor(production::station::Tone::Fail).background);
    EXPECT_EQ(report::kDuplicateColor,
              production::coloursFor(production::station::Tone::Duplicate).background);
    records::DayFigures day;
    day.hours.resize(24);
    // One pass, one failure and one duplicate in a single hour, so that all three kinds occur in
    // the chart.
    day.hours[8].counts = {1, 1, 1};
    const report::Page chart = report::layoutHourChart(day, 400, 150);
    std::vector<std::string> legend;
    for (const report::Shape& shape : chart.shapes) {
        // Keeps the texts that do not begin with a digit, which drops the numbers on the chart and
        // leaves the legend. The cast is needed because isdigit is undefined for a negative char,
        // such as a byte of a UTF-8 letter.
        if (shape.kind == report::Shape::Kind::Text && !shape.text.empty() &&
            !std::isdigit(static_cast<unsigned char>(shape.text[0]))) {
            legend.push_back(shape.text);
        }
    }
    EXPECT_EQ(legend, (std::vector<std::string>{"Pass", "Fail", "Duplicate"})) << "the legend";
}

// The export's CSV comes in pieces as the rows arrive, byte for byte the CSV of the whole.
TEST(Export, TheCsvIsWrittenInPiecesAsTheRowsArrive) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    // Stays open to the end, as it also supplies the rows that the export is compared with.
    records::SqliteRecordStore store(path);
    for (int i = 0; i < 3000; ++i) {
        // One row per second from 08:00 to 08:49:59 UTC. The comma in a station's name and the
        // quotes and line break in every seventh row's detail are characters that CSV must quote,
        // and with this many rows they come up throughout the pieces.
        store.add(
            row(records::recordTime(QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC).addSecs(i)),
                "E0040100" + QString::number(i).rightJustified(8, '0').toStdString(),
                i % 7 == 0 ? records::kFail : records::kPass, i % 2 ? "S1" : "S,2",
                i % 7 == 0 ? "write failed: \"8700\"\r\nagain" : ""));
    }
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    // The second range takes ten of the fifty minutes. The third ends at the start of the year
    // 10000, whose digits taken as plain text would sort before those of 2026.
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"", "~"},
        {"2026-06-01T08:10:00.000Z", "2026-06-01T08:20:00.000Z"},
        {records::recordTime(QDate(1900, 1, 1).startOfDay()),
         records::recordTime(QDate(9999, 12, 31).addDays(1).startOfDay())}};
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(from + " .. " + to);
        std::string csv;
        std::size_t pieces = 0;
        std::size_t largest = 0;
        // The callback receives the pieces in order, and joined without anything between them they
        // have to be the whole CSV. The value returned is the number of records, not of pieces.
        const std::int64_t rows = records::writeRecordsCsv(
            *reader, {from, to, "", "", "", ""}, [&](const std::string& piece) {
                csv += piece;
                ++pieces;
                largest = std::max(largest, piece.size());
            });
        const std::vector<DeviceRecord> whole = store.rowsBetween(from, to);
        EXPECT_EQ(rows, static_cast<std::int64_t>(whole.size()));
        EXPECT_EQ(csv, records::recordsCsv(whole));
        // The limit on each piece, 66560 bytes, is what keeps the memory for a long export from
        // growing with its rows.
        EXPECT_LE(largest, 65 * 1024u);
        // Only a range that takes in all the rows is long enough for the number of pieces to say
        // anything.
        if (whole.size() == 3000) {
            EXPECT_GT(pieces, 2u) << "in pieces, not at once";
        }
    }
}

}  // namespace

// Has its own main because the Qt application object must exist before the tests run and outlive
// them.
int main(int argc, char** argv) {
    // Fonts for the PDF without a display, also when CTest lists the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set only if nothing is chosen yet, so a platform given from outside wins. It has to come
        // before the application object is constructed, which is when Qt picks its platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
