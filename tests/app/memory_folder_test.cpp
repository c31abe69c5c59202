// "Write Data" with the memory file in a folder the user may not add files to.
#include <sys/stat.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "board_window.h"
#include "unprivileged.h"

namespace fs = std::filesystem;

class MemoryFolderTest : public QObject {
    Q_OBJECT

private slots:
    void writeDataWithMemoryInLockedFolder();
};

void MemoryFolderTest::writeDataWithMemoryInLockedFolder() {
    BoardWindow s;
    fs::permissions(s.dir.path().toStdString(), fs::perms::all);  // reachable for "nobody"
    const std::string memory = s.path("shared/memory.txt");
    fs::create_directory(s.path("shared"));
    s.writeFile("shared/memory.txt", "ModelB=500mA\r\n");
    ::chmod(memory.c_str(), 0666);
    ::chmod(s.path("shared").c_str(), 0555);
    s.settings(standardSettings(memory));
    s.startOnTheBoard();
    // Everything but the memory's folder open to "nobody": the log, the simulated tag.
    simulator("write 0 00000000");
    for (const auto& entry : fs::recursive_directory_iterator(s.dir.path().toStdString()))
        if (entry.path() != s.path("shared") && entry.path() != memory)
            fs::permissions(entry.path(), fs::perms::all);
    QTest::mouseClick(s.find<QPushButton>("DetectButton"), Qt::LeftButton);  // selects the protocol
    s.models()->setCurrentIndex(0);                                          // ModelA, 350mA
    emit s.models()->activated(0);

    const int outcome = runUnprivileged([&] {
        for (int i = 0; i < 2; ++i) {
            s.click("WriteButton");
            if (s.text("WriteResultEdit") != "Write Successful")
                return 10 + i;
        }
        return s.errors.empty() ? 0 : 20;
    });
    ::chmod(s.path("shared").c_str(), 0755);
    QCOMPARE(outcome, 0);

    QCOMPARE(simulator("read 0").substr(0, 8), std::string("0A0B0C0D"));
    QCOMPARE(s.readFile("shared/memory.txt"), std::string("ModelA=350mA\r\nModelB=500mA\r\n"));
    QCOMPARE(std::distance(fs::directory_iterator(s.path("shared")), fs::directory_iterator()), 1);
    const std::vector<std::string> log = s.logLines();
    const std::string notice = "Memory file " + memory +
                               " rewritten in place: its folder does not allow a temporary file "
                               "beside it";
    QCOMPARE(std::count(log.begin(), log.end(), notice), std::ptrdiff_t{1});
    const std::string written = "Write block 0 (Request=0221000A0B0C0D),Response:80040078F000";
    QCOMPARE(std::count(log.begin(), log.end(), written), std::ptrdiff_t{2});
}

QTEST_MAIN(MemoryFolderTest)
#include "memory_folder_test.moc"
