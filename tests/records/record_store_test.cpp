#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <filesystem>
#include <fstream>

#include "record_edges.h"
#include "records/sqlite_record_store.h"
#include "unprivileged.h"

using records::DeviceRecord;
using records::RecordError;
using records::SqliteRecordStore;

namespace {

DeviceRecord row(const std::string& time, const std::string& uid, const char* result,
                 const std::string& station = "S1") {
    return {time, station, "ModelA", "350mA", "0A0B0C0D", uid, result, ""};
}

// What any SQLite client sees in the file.
std::vector<std::string> query(const std::string& path, const QString& sql) {
    std::vector<std::string> values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(QString::fromStdString(path));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql));
        while (q.next())
            values.push_back(q.value(0).toString().toStdString());
    }
    QSqlDatabase::removeDatabase("probe");
    return values;
}

struct Store : ::testing::Test {
    QTemporaryDir dir;
    std::string path = dir.filePath("records.db").toStdString();
};

}  // namespace

TEST_F(Store, CreatedOnFirstUseWithExactlyTheRecordColumnsInWal) {
    {
        SqliteRecordStore store(path);
        store.add(row("2026-12-15T09:00:00.000Z", "E004010012345678", records::kPass));
    }
    EXPECT_EQ(query(path, "SELECT name FROM pragma_table_info('devices') ORDER BY cid"),
              (std::vector<std::string>{"id", "time", "station", "model", "current", "code", "uid",
                                        "result", "detail", "work_order"}));
    EXPECT_EQ(query(path, "SELECT type FROM pragma_table_info('devices') ORDER BY cid"),
              (std::vector<std::string>{"INTEGER", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT",
                                        "TEXT", "TEXT", "TEXT"}));
    EXPECT_EQ(query(path, "PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));
    EXPECT_EQ(query(path, "SELECT uid || '/' || result FROM devices"),
              (std::vector<std::string>{"E004010012345678/pass"}));
}

TEST_F(Store, RowsComeBackAsStoredWhateverTheirText) {
    SqliteRecordStore store(path);
    // Text that would change the statement if it were pasted into the SQL.
    DeviceRecord odd = row("2026-12-15T09:00:01.000Z", "E0'); DROP TABLE devices;--", "fail");
    odd.model = "Model \"A\" 'quoted' ?";
    odd.detail = "write failed: 8700";
    store.add(row("2026-12-15T09:00:00.000Z", "E004010012345678", records::kPass));
    store.add(odd);
    store.add(row("2026-12-16T00:00:00.000Z", "E004010012345679", records::kPass));
    const auto rows = store.rowsBetween("2026-12-15", "2026-12-16");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], odd);
}

TEST_F(Store, FindsTheLatestPassOfAUidAndCountsAStationsDay) {
    SqliteRecordStore store(path);
    store.add(row("2026-12-15T08:00:00.000Z", "U1", records::kFail));
    EXPECT_FALSE(store.findPassed("U1"));
    store.add(row("2026-12-15T08:01:00.000Z", "U1", records::kPass));
    store.add({"2026-12-15T08:02:00.000Z", "S1", "ModelB", "500mA", "0B0C0D0E", "U1",
               records::kPass, "override"});
    store.add(row("2026-12-15T08:03:00.000Z", "U1", records::kDuplicate));
    store.add(row("2026-12-15T08:04:00.000Z", "U2", records::kPass, "S2"));
    store.add(row("2026-12-14T23:59:59.999Z", "U3", records::kPass));
    const auto found = store.findPassed("U1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->model, "ModelB");
    EXPECT_EQ(found->detail, "override");
    EXPECT_FALSE(store.findPassed("u1")) << "UIDs are stored in capitals";

    const auto counts = store.counts("S1", "2026-12-15T00:00:00.000Z", "2026-12-16T00:00:00.000Z");
    EXPECT_EQ(counts.passes, 2);
    EXPECT_EQ(counts.failures, 1);
    EXPECT_EQ(counts.duplicates, 1);
}

TEST_F(Store, AStoreThatCannotBeUsedSaysWhichFileAndWhy) {
    const std::string missingFolder = dir.filePath("no/such/folder/records.db").toStdString();
    SqliteRecordStore store(missingFolder);
    try {
        store.add(row("2026-12-15T08:00:00.000Z", "U1", records::kPass));
        FAIL() << "stored into a missing folder";
    } catch (const RecordError& error) {
        EXPECT_NE(std::string(error.what()).find(missingFolder), std::string::npos) << error.what();
    }
    EXPECT_THROW(store.checkWritable(), RecordError);
    EXPECT_THROW(store.findPassed("U1"), RecordError);

    // Not a database at all.
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs("this is a text file, not records\n", file);
    std::fclose(file);
    SqliteRecordStore text(path);
    EXPECT_THROW(text.open(), RecordError);
}

// A file replaced (a PDF saved over it) or removed while the store has it open takes no row
// into the file that is gone: every call fails, saying why, and no file is made anew, until
// that file is back under its name.
TEST_F(Store, AFileReplacedOrRemovedWhileOpenTakesNoRowUntilItIsBack) {
    namespace fs = std::filesystem;
    for (const bool replaced : {true, false}) {
        const std::string aside = path + ".aside";
        fs::remove(path);
        SqliteRecordStore store(path);
        store.add(row("2026-12-15T08:00:00.000Z", "U1", records::kPass));
        fs::rename(path, aside);
        if (replaced) {
            std::ofstream(path, std::ios::binary) << "%PDF-1.4\n";
        }
        try {
            store.add(row("2026-12-15T08:01:00.000Z", "U2", records::kPass));
            ADD_FAILURE() << "stored into a file that is gone, replaced: " << replaced;
        } catch (const RecordError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("replaced or removed"), std::string::npos)
                << error.what();
        }
        EXPECT_THROW(store.checkWritable(), RecordError);
        EXPECT_THROW(store.findPassed("U1"), RecordError);
        EXPECT_EQ(fs::exists(path), replaced) << "no store made anew";

        fs::rename(aside, path);
        store.add(row("2026-12-15T08:02:00.000Z", "U3", records::kPass));
        const auto rows = store.rowsBetween("", "~");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].uid, "U3");
    }
}

TEST_F(Store, ReadOnlyFileRefusesWritesAndRecoversWhenWritableAgain) {
    {
        SqliteRecordStore store(path);
        store.add(row("2026-12-15T08:00:00.000Z", "U1", records::kPass));
    }
    namespace fs = std::filesystem;
    fs::permissions(dir.path().toStdString(), fs::perms(0755));
    fs::permissions(path, fs::perms(0644));
    const int outcome = runUnprivileged([&] {
        // A folder the store's user may read but not write: no journal, no rows.
        SqliteRecordStore store(path);
        try {
            store.checkWritable();
            return 1;
        } catch (const RecordError&) {
        }
        try {
            store.add(row("2026-12-15T08:01:00.000Z", "U2", records::kPass));
            return 2;
        } catch (const RecordError&) {
        }
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    SqliteRecordStore store(path);
    EXPECT_NO_THROW(store.checkWritable());
    EXPECT_EQ(store.rowsBetween("", "~").size(), 1u) << "the probe left no row behind";
}

TEST_F(Store, RangesAreComparedAsTimesToTheirEdges) {
    SqliteRecordStore sqlite(path);
    records::MemoryRecordStore memory;
    for (records::RecordStore* store : {static_cast<records::RecordStore*>(&sqlite),
                                        static_cast<records::RecordStore*>(&memory)}) {
        record_edges::addRows(*store);
        record_edges::expectRanges(*store);
    }
}

// A station moved from Windows names its models in Windows-1252: each name is kept as the
// operator sees it, in UTF-8, and two names stay two.
TEST_F(Store, NamesAreStoredAsTheOperatorSeesThem) {
    {
        SqliteRecordStore store(path);
        DeviceRecord grave = row("2026-12-15T08:00:00.000Z", "U1", records::kPass, "L\xEDnea");
        grave.model = "Mod\xE8le";
        grave.current =
            "5\xB5"
            "A";
        DeviceRecord acute = row("2026-12-15T08:00:01.000Z", "U2", records::kPass, "L\xEDnea");
        acute.model = "Mod\xE9le";
        DeviceRecord utf8 = row("2026-12-15T08:00:02.000Z", "U3", records::kPass, "L\xC3\xADnea");
        utf8.model = "Mod\xC3\xA8le \xE2\x82\xAC";
        for (const DeviceRecord& r : {grave, acute, utf8}) {
            store.add(r);
        }
        const auto rows = store.rowsBetween("", "~");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].model, "Mod\xC3\xA8le");
        EXPECT_EQ(rows[0].current,
                  "5\xC2\xB5"
                  "A");
        EXPECT_EQ(rows[1].model, "Mod\xC3\xA9le");
        EXPECT_EQ(rows[2].model, "Mod\xC3\xA8le \xE2\x82\xAC");
        EXPECT_EQ(rows[0].station, "L\xC3\xADnea");
        // The station counts its rows by its name, whichever way the settings spell it.
        EXPECT_EQ(store.counts("L\xEDnea", "", "~").passes, 3);
        EXPECT_EQ(store.counts("L\xC3\xADnea", "", "~").passes, 3);
        EXPECT_EQ(store.findPassed("U2")->model, "Mod\xC3\xA9le");
    }
    EXPECT_EQ(
        query(path, "SELECT model FROM devices ORDER BY id"),
        (std::vector<std::string>{"Mod\xC3\xA8le", "Mod\xC3\xA9le", "Mod\xC3\xA8le \xE2\x82\xAC"}));
}

// The questions of a line's year of rows need indexes: made at first start, and added to a
// file made before them when the station next opens it.
TEST_F(Store, TheQuestionsIndexesAreMadeAtFirstStartAndAddedToAnOlderFile) {
    const std::vector<std::string> indexes = {"devices_station_time", "devices_time_station_result",
                                              "devices_uid"};
    const QString names =
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
        "'devices' ORDER BY name";
    SqliteRecordStore(path).open();
    EXPECT_EQ(query(path, names), indexes);
    const std::string older = dir.filePath("older.db").toStdString();
    query(older,
          "CREATE TABLE devices (id INTEGER PRIMARY KEY, \"time\" TEXT, \"station\" TEXT, "
          "\"model\" TEXT, \"current\" TEXT, \"code\" TEXT, \"uid\" TEXT, \"result\" TEXT, "
          "\"detail\" TEXT)");
    SqliteRecordStore(older).open();
    EXPECT_EQ(query(older, names), indexes);
}
