// The Records window as a line engineer uses it: rows appear as the station stores them, a
// range or a shift is chosen, the rows are exported as CSV, and every question is asked off
// the window's thread.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>

#include "app/records_dialog.h"
#include "board_window.h"
#include "records/record_time.h"
#include "records/records_csv.h"

namespace {

// Generous for a loaded machine; a passing wait ends at once.
constexpr int kPatience = 30000;

std::string shown(const WindowHarness& s, const char* label) {
    return s.find<QLabel>(label)->text().toUtf8().toStdString();
}

app::RecordsDialog* openRecords(BoardWindow& s) {
    QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
    return s.form->findChild<app::RecordsDialog*>("RecordsDialog");
}

// What an export or a save said once it ended: empty, or why it failed.
std::string ended(const std::function<void(app::RecordsDialog::Saved)>& start) {
    std::optional<std::string> problem;
    start([&problem](const std::string& why) { problem = why; });
    if (!QTest::qWaitFor([&problem] { return problem.has_value(); }, kPatience)) {
        return "no answer";
    }
    return *problem;
}

// A reader that notes the thread of every question it is asked.
class ThreadNotingReader : public records::RecordReader {
public:
    ThreadNotingReader(std::unique_ptr<records::RecordReader> reader,
                       std::shared_ptr<std::set<QThread*>> threads,
                       std::shared_ptr<std::mutex> lock)
        : reader_(std::move(reader)), threads_(std::move(threads)), lock_(std::move(lock)) {}

    template <typename Question>
    auto noted(Question question) {
        {
            const std::lock_guard<std::mutex> held(*lock_);
            threads_->insert(QThread::currentThread());
        }
        return question();
    }
    std::vector<records::QuarterCount> quarterCounts(const records::RecordFilter& f) override {
        return noted([&] { return reader_->quarterCounts(f); });
    }
    std::vector<records::ReasonCount> failureReasons(const records::RecordFilter& f) override {
        return noted([&] { return reader_->failureReasons(f); });
    }
    std::vector<records::RepeatedPass> repeatedPasses(const records::RecordFilter& f) override {
        return noted([&] { return reader_->repeatedPasses(f); });
    }
    std::vector<records::DeviceRecord> newestRows(const records::RecordFilter& f,
                                                  int limit) override {
        return noted([&] { return reader_->newestRows(f, limit); });
    }
    std::int64_t eachRow(const records::RecordFilter& f,
                         const std::function<void(const records::DeviceRecord&)>& row) override {
        return noted([&] { return reader_->eachRow(f, row); });
    }
    records::DeviceCounts deviceCounts(const records::RecordFilter& f) override {
        return noted([&] { return reader_->deviceCounts(f); });
    }
    std::int64_t distinctDevices(const records::RecordFilter& f) override {
        return noted([&] { return reader_->distinctDevices(f); });
    }
    std::vector<records::ModelCount> modelCounts(const records::RecordFilter& f,
                                                 bool byOrder) override {
        return noted([&] { return reader_->modelCounts(f, byOrder); });
    }

private:
    std::unique_ptr<records::RecordReader> reader_;
    std::shared_ptr<std::set<QThread*>> threads_;
    std::shared_ptr<std::mutex> lock_;
};

records::DeviceRecord row(const QDateTime& time, const std::string& uid, const char* result) {
    return {records::recordTime(time), "L", "ModelA", "350mA", "0A0B0C0D", uid, result, ""};
}

}  // namespace

class RecordsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void rowsAppearAsTheStationStoresThem();
    void exportsTheCsvOfExportRecordsAndNeverOntoTheStationsFiles();
    void takesAShiftOrARangeAndAsksOffTheWindowsThread();
    // The dialogs made here alone: no question of theirs runs on past the tests.
    void cleanupTestCase() { QVERIFY(app::RecordsQuestions::allEnded(std::chrono::seconds(30))); }
};

// Nothing clicked: the dialog open beside the station shows each device once it is stored.
void RecordsWindowTest::rowsAppearAsTheStationStoresThem() {
    BoardWindow s;
    s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\nStation=L\n")
        .show();
    QVERIFY(QTest::qWaitFor([&s] { return shown(s, "ResultWord") == "PASS"; }, kPatience));
    app::RecordsDialog* dialog = openRecords(s);
    QVERIFY(dialog != nullptr);
    dialog->setRefreshInterval(100);
    auto* table = dialog->findChild<QTableWidget*>("RecordsTable");
    auto* summary = dialog->findChild<QLabel*>("RecordsSummary");
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kPatience);
    for (std::size_t devices = 2; devices <= 3; ++devices) {
        simulator("next");
        QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), devices, kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), static_cast<int>(devices), kPatience);
    }
    QCOMPARE(table->item(0, 5)->text().toStdString(), s.rows().back().uid);  // the newest first
    QTRY_VERIFY_WITH_TIMEOUT(summary->text().contains("3 attempts, 3 devices, 3 pass"), kPatience);
    QVERIFY2(summary->text().contains("first-pass yield 100.0 %"), qPrintable(summary->text()));
    QVERIFY(s.errors.empty());
}

void RecordsWindowTest::exportsTheCsvOfExportRecordsAndNeverOntoTheStationsFiles() {
    BoardWindow s;
    s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\nStation=L\n")
        .show();
    QVERIFY(QTest::qWaitFor([&s] { return shown(s, "ResultWord") == "PASS"; }, kPatience));
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
    app::RecordsDialog* dialog = openRecords(s);
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->findChild<QPushButton*>("ExportCsvButton") != nullptr);
    const auto exported = [&](const std::string& name) {
        return ended([&](app::RecordsDialog::Saved saved) {
            dialog->exportCsv(QString::fromStdString(s.path(name)), saved);
        });
    };
    QCOMPARE(exported("rows.csv"), std::string());
    QCOMPARE(s.readFile("rows.csv"), records::recordsCsv(s.rows()));

    // The record store, the settings and the memory file are kept.
    for (const char* kept : {"records.db", "currentwriter.ini", "./memory.txt"}) {
        const std::string why = exported(kept);
        QVERIFY2(why.find("the CSV would destroy it: name another file") != std::string::npos,
                 (std::string(kept) + ": " + why).c_str());
    }
    QCOMPARE(s.rows().size(), size_t(2));

    // The order filter: that order's rows, with the order's column as export-records --order.
    dialog->findChild<QLineEdit*>("RecordsOrderFilter")->setText("WO-none");
    QCOMPARE(exported("order.csv"), std::string());
    QCOMPARE(s.readFile("order.csv"), records::recordsCsv({}, records::CsvOrder::Column));
    QVERIFY(s.errors.empty());
}

// The choice of a shift or a range, over rows placed about the shift that runs now; the
// questions, the ones asked again every few seconds too, never on the window's thread.
void RecordsWindowTest::takesAShiftOrARangeAndAsksOffTheWindowsThread() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.db").toStdString();
    const std::vector<int> shifts = {6 * 60, 14 * 60, 22 * 60};
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime thisShift = records::shiftOf(now, shifts).first;
    {
        records::SqliteRecordStore store(path);
        store.add(row(thisShift, "E004010000000001", records::kFail));
        store.add(row(thisShift.addSecs(1), "E004010000000001", records::kPass));
        store.add(row(thisShift.addSecs(-1), "E004010000000002", records::kPass));
        store.add(row(thisShift.addDays(-3), "E004010000000003", records::kPass));
        store.add(row(thisShift.addDays(-30), "E004010000000004", records::kPass));
    }
    auto threads = std::make_shared<std::set<QThread*>>();
    auto lock = std::make_shared<std::mutex>();
    QWidget parent;
    app::RecordsDialog dialog(
        [path, threads, lock] {
            return std::make_unique<ThreadNotingReader>(records::makeRecordReader(path, "/"),
                                                        threads, lock);
        },
        "L", {}, &parent, shifts);
    dialog.setRefreshInterval(50);
    auto* table = dialog.findChild<QTableWidget*>("RecordsTable");
    auto* summary = dialog.findChild<QLabel*>("RecordsSummary");
    auto* range = dialog.findChild<QComboBox*>("RecordsRangeChoice");
    QCOMPARE(range->currentText(), QString("This shift"));
    QCOMPARE(dialog.windowTitle(), QString("Records of this shift"));
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(summary->text().contains("2 attempts, 1 devices"), kPatience);
    // Its first attempt failed.
    QVERIFY2(summary->text().contains("first-pass yield 0.0 %"), qPrintable(summary->text()));

    dialog.chooseRange(app::RecordsDialog::Range::PreviousShift);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kPatience);
    QCOMPARE(table->item(0, 5)->text(), QString("E004010000000002"));
    dialog.chooseRange(app::RecordsDialog::Range::LastSevenDays);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(summary->text().contains("4 attempts, 3 devices"), kPatience);
    dialog.chooseRange(app::RecordsDialog::Range::Today);
    QCOMPARE(dialog.windowTitle(), QString("Records of today"));

    // Several rounds asked again by the dialog's own timer.
    QTest::qWait(300);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.waiting(), 0, kPatience);
    {
        const std::lock_guard<std::mutex> held(*lock);
        QVERIFY(!threads->empty());
        QVERIFY(threads->count(QThread::currentThread()) == 0);
    }

    // Without shifts the list has only days.
    app::RecordsDialog days([path] { return records::makeRecordReader(path, "/"); }, "L", {},
                            &parent);
    QCOMPARE(days.findChild<QComboBox*>("RecordsRangeChoice")->currentText(), QString("Today"));
    QCOMPARE(days.findChild<QComboBox*>("RecordsRangeChoice")
                 ->findData(static_cast<int>(app::RecordsDialog::Range::ThisShift)),
             -1);
}

QTEST_MAIN(RecordsWindowTest)
#include "records_window_test.moc"
