// One Windows-1252 name (an original station's settings file) is one name everywhere: stored,
// asked by the Records window and the report (the settings' bytes), by `--station` (the command
// line's bytes, UTF-8 here, Windows-1252 from a Windows console), shown and reported.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "config/ini_file.h"
#include "config/production_settings.h"
#include "production/station_state.h"
#include "records/record_reader.h"
#include "records/report_figures.h"
#include "records/sqlite_record_store.h"
#include "report/html_report.h"
#include "report/report_layout.h"

namespace {

// The literal is split after the escape because a hex escape takes every hex digit that follows,
// and the f of the next part is one: unsplit, BC and f would be read as a single value too large
// for a char.
const std::string kShown =
    "Pr\xC3\xBC"
    "fplatz 3";  // as UTF-8

TEST(StationName, AWindows1252NameIsOneNameEverywhere) {
    // The settings file's bytes, 0xFC for the u with two dots.
    const config::ProductionSettings settings =
        config::readProductionSettings(config::IniFile::fromText("[PRODUCTION]\r\nStation=Pr\xFC"
                                                                 "fplatz 3\r\n"),
                                       "host");
    ASSERT_EQ(settings.station,
              "Pr\xFC"
              "fplatz 3")
        << "the file's bytes, kept as they are";

    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    {
        // The inner block destroys the store before the reader below opens the same file.
        records::SqliteRecordStore store(path);
        store.add({"2026-06-01T08:00:00.000Z", settings.station, "Modell \xC4", "350mA", "0A0B0C0D",
                   "E004010000000001", records::kPass, ""});
        // Differs from the first row only in minute, station and UID, so a question that ignored
        // the station would find two rows and fail the counts of one below.
        store.add({"2026-06-01T08:01:00.000Z", "Other", "Modell \xC4", "350mA", "0A0B0C0D",
                   "E004010000000002", records::kPass, ""});
        // The bounds are text: the empty string sorts before, and ~ after, a time that starts with
        // a digit, so the range is open at both ends.
        EXPECT_EQ(store.counts(settings.station, "", "~").passes, 1);
    }
    const auto reader = records::makeRecordReader(path, dir.path().toStdString());
    const struct {
        const char* asked;
        std::string station;
    } asks[] = {{"settings file, Windows console", settings.station}, {"UTF-8 console", kShown}};
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.asked);
        records::RecordFilter filter{"", "~", ask.station, "", "", ""};
        const std::vector<records::DeviceRecord> rows = reader->newestRows(filter, 10);
        ASSERT_EQ(rows.size(), 1u) << "the Records window's rows";
        EXPECT_EQ(rows[0].station, kShown);
        EXPECT_EQ(rows[0].model, "Modell \xC3\x84");
        // The filter takes the model in the settings' encoding, 0xC4, although the row came back
        // as UTF-8, 0xC3 0x84; both are the same capital A with two dots.
        filter.model = "Modell \xC4";
        EXPECT_EQ(reader->newestRows(filter, 10).size(), 1u) << "the model filter";

        const records::ReportFigures figures =
            records::reportFigures(*reader, QDate(2026, 6, 1), QDate(2026, 6, 1), ask.station,
                                   QDateTime::currentDateTime());
        ASSERT_EQ(figures.days.size(), 1u) << "the report of the station";
        EXPECT_EQ(figures.days[0].totals.passes, 1);
        const std::string html = report::htmlReport(report::layoutReport(figures));
        EXPECT_NE(html.find("station " + kShown), std::string::npos);
        // 0xFC occurs in no valid UTF-8 text, so finding it would mean that stored bytes reached
        // the page unconverted.
        EXPECT_EQ(html.find("\xFC"), std::string::npos) << "no byte of another encoding";
    }

    // The result panel's device line.
    production::station::State state;
    state.device.phase = production::station::Phase::Passed;
    state.device.model = "Modell \xC4";
    state.device.current = "350mA";
    EXPECT_EQ(production::station::panelFor(state).device, "Modell \xC3\x84   350mA");
}

}  // namespace
