// The files of a production station in the window: a saved report never replaces one of them,
// and a record store whose file went away while open takes no device as PASS.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "app/production_station.h"
#include "app/records_dialog.h"
#include "board_window.h"
#include "kept_file_cases.h"

namespace fs = std::filesystem;

namespace {

// Generous for a loaded machine; a passing wait ends at once.
constexpr int kPatience = 30000;

std::string shown(const WindowHarness& s, const char* label) {
    return s.find<QLabel>(label)->text().toUtf8().toStdString();
}

// A station whose first device passed, with its store, day log, settings and memory file.
bool stationWithADevice(BoardWindow& s) {
    s.startInProduction("Verify=1\nAutoStart=1\nPollInterval=50\nRecords=records.db\nStation=L\n")
        .show();
    return QTest::qWaitFor([&s] { return shown(s, "ResultWord") == "PASS"; }, kPatience);
}

app::RecordsDialog* openRecords(BoardWindow& s) {
    QTest::mouseClick(s.find<QPushButton>("RecordsButton"), Qt::LeftButton);
    return s.form->findChild<app::RecordsDialog*>("RecordsDialog");
}

}  // namespace

// The record locks this process holds on `path`, as the kernel lists them in /proc/locks.
int locksHeldOn(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return -1;
    }
    char file[64];
    std::snprintf(file, sizeof file, " %02x:%02x:%llu ", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    const std::string mine = " " + std::to_string(::getpid()) + file;
    std::ifstream locks("/proc/locks");
    int held = 0;
    for (std::string line; std::getline(locks, line);) {
        held += line.find(mine) != std::string::npos ? 1 : 0;
    }
    return held;
}

// A save asked of the dialog and waited for: empty, or why it was refused.
std::string savedReport(app::RecordsDialog& dialog, const std::string& name) {
    std::optional<std::string> problem;
    dialog.saveReport(QString::fromStdString(name), app::RecordsDialog::Format::Pdf,
                      [&problem](const std::string& why) { problem = why; });
    if (!QTest::qWaitFor([&problem] { return problem.has_value(); }, kPatience)) {
        return "no answer";
    }
    return *problem;
}

class StationFilesTest : public QObject {
    Q_OBJECT

private slots:
    void savedReportNeverReplacesTheStationsOwnFiles();
    void savedReportFollowsALinkAndTheTypeChosen();
    void storeFileReplacedOrRemovedPausesTheStation();
    void theFileDialogLeavesTheStoresLocksAlone();
};

void StationFilesTest::savedReportNeverReplacesTheStationsOwnFiles() {
    BoardWindow s;
    QVERIFY(stationWithADevice(s));
    app::RecordsDialog* dialog = openRecords(s);
    QVERIFY(dialog != nullptr);
    const fs::path dir = s.dir.path().toStdString();
    const keptfiles::StationFiles files{dir,
                                        dir / "records.db",
                                        dir / "records-pending.db",
                                        dir / "LOG/20261215/currentwriter.txt",
                                        dir / "currentwriter.ini",
                                        dir / "memory.txt"};
    const auto before = keptfiles::contents(files);
    QCOMPARE(before.size(), size_t(4));  // all but the buffer
    for (const keptfiles::Case& c : keptfiles::cases(files)) {
        const std::string name = (dir / c.name).string();
        const std::string why = savedReport(*dialog, name);
        QVERIFY2(!why.empty(), ("saved over " + c.name).c_str());
        QVERIFY2(why.find(c.says) != std::string::npos, (c.name + ": " + why).c_str());
        QVERIFY2(why.find("the report would destroy it: name another file") != std::string::npos,
                 why.c_str());
        QCOMPARE(keptfiles::changed(files, before), std::string());
    }
    // The station goes on storing its devices.
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
}

void StationFilesTest::savedReportFollowsALinkAndTheTypeChosen() {
    BoardWindow s;
    QVERIFY(stationWithADevice(s));
    app::RecordsDialog* dialog = openRecords(s);
    QVERIFY(dialog != nullptr);
    fs::create_directory(s.path("exports"));
    s.writeFile("exports/day.pdf", "earlier");
    fs::create_symlink("exports/day.pdf", s.path("latest.pdf"));
    QCOMPARE(savedReport(*dialog, s.path("latest.pdf")), std::string());
    QVERIFY(fs::is_symlink(s.path("latest.pdf")));
    QCOMPARE(s.readFile("exports/day.pdf").substr(0, 5), std::string("%PDF-"));

    // "HTML" chosen in the file dialog, a name without an ending: an HTML report.
    bool answered = false;
    std::function<void()> answer = [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (files == nullptr) {
            QTimer::singleShot(20, answer);
            return;
        }
        files->selectNameFilter("HTML (*.html)");
        files->selectFile(QString::fromStdString(s.path("shiftC")));
        answered = true;
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    };
    QTimer::singleShot(0, answer);
    QTest::mouseClick(dialog->findChild<QPushButton*>("SaveReportButton"), Qt::LeftButton);
    QVERIFY(answered);
    QTRY_COMPARE_WITH_TIMEOUT(s.readFile("shiftC").substr(0, 15), std::string("<!DOCTYPE html>"),
                              kPatience);
    QVERIFY(s.errors.empty());
}

// The store's file renamed away (removed, or with another file saved in its place) while the
// station has it open: the next device is NOT RECORDED and the station pauses, no row goes to
// the file that is gone, and none is made anew. Once the file is back, the device is stored.
void StationFilesTest::storeFileReplacedOrRemovedPausesTheStation() {
    for (const bool replaced : {true, false}) {
        BoardWindow s;
        QVERIFY(stationWithADevice(s));
        QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(1), kPatience);
        fs::rename(s.path("records.db"), s.path("aside.db"));
        if (replaced) {
            s.writeFile("records.db", "%PDF-1.4\n");
        }
        simulator("next");
        QTRY_COMPARE_WITH_TIMEOUT(shown(s, "StationState"), std::string("Records not ready"),
                                  kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(shown(s, "ResultWord"), std::string("NOT RECORDED"), kPatience);
        QCOMPARE(s.text("WriteResultEdit"), std::string("Record Error"));
        QVERIFY(!s.errors.empty());
        QVERIFY2(s.errors.back().find("replaced or removed") != std::string::npos,
                 s.errors.back().c_str());
        QTest::qWait(300);  // looks meanwhile
        QCOMPARE(fs::exists(s.path("records.db")), replaced);
        QVERIFY(shown(s, "ResultWord") != "PASS");

        fs::rename(s.path("aside.db"), s.path("records.db"));
        QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(shown(s, "ResultWord"), std::string("PASS"), kPatience);
    }
}

// The save dialog lists the station's folder: its record file and SQLite's journal beside it.
// Telling their types must not open them, or the station's SQLite loses its locks on them (a
// close lets go of all the process's locks on a file) and the next program to open the records
// removes the journal the station still writes to.
void StationFilesTest::theFileDialogLeavesTheStoresLocksAlone() {
    BoardWindow s;
    QVERIFY(stationWithADevice(s));
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(1), kPatience);
    const std::string shm = s.path("records.db-shm");
    QVERIFY2(locksHeldOn(shm) > 0, "the store holds no lock on its journal's index");
    app::RecordsDialog* dialog = openRecords(s);
    QVERIFY(dialog != nullptr);
    for (const char* button : {"ExportCsvButton", "SaveReportButton"}) {
        bool listed = false;
        std::function<void()> look = [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (files == nullptr) {
                QTimer::singleShot(20, look);
                return;
            }
            files->setDirectory(s.dir.path());
            // The folder's entries are told in a thread of the dialog's: give it time.
            QTimer::singleShot(1500, files, [&listed, files] {
                listed = true;
                files->reject();
            });
        };
        QTimer::singleShot(0, look);
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY2(listed, button);
        QVERIFY2(locksHeldOn(shm) > 0, button);
    }
    simulator("next");
    QTRY_COMPARE_WITH_TIMEOUT(s.rows().size(), size_t(2), kPatience);
}

QTEST_MAIN(StationFilesTest)
#include "station_files_test.moc"
