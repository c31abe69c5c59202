// The product's printing path: the system's default printer, through CUPS.
// Run through ctest: the fixture "cups" starts the private daemon these tests print to.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "label/label_report.h"
#include "pdf_probe.h"

namespace {

using label_test::kPointsPerMm;

constexpr double kPageTolerancePt = 0.5;
constexpr double kPositionTolerancePt = 0.05;

// NAME='value' lines as cups-start.sh writes them.
std::map<std::string, std::string> readCupsEnv() {
    std::map<std::string, std::string> env;
    const char* path = std::getenv("CW_CUPS_ENV");
    QFile file(QString::fromLocal8Bit(path ? path : ""));
    if (!file.open(QIODevice::ReadOnly)) {
        return env;
    }
    static const QRegularExpression line(QStringLiteral(R"(^(\w+)='(.*)'$)"));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const auto m = line.match(in.readLine());
        if (m.hasMatch()) {
            env[m.captured(1).toStdString()] = m.captured(2).toStdString();
        }
    }
    return env;
}

std::set<QString> spooledJobs(const QString& spool) {
    const QStringList names = QDir(spool).entryList({QStringLiteral("d*-001")}, QDir::Files);
    return {names.begin(), names.end()};
}

// Polls until done() or the time is up; the print server works on its own schedule.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

std::string printError(const std::string& text) {
    try {
        label::makeDefaultPrinter()->print(label::LabelLayout{}, text);
    } catch (const label::PrintError& e) {
        return e.what();
    }
    return "";
}

TEST(DefaultPrinter, PrintsOneLabelPageWithoutAnyDialog) {
    const auto env = readCupsEnv();
    ASSERT_TRUE(env.count("CW_CUPS_SPOOL_DIR") && env.count("CW_CUPS_PDF_DIR"))
        << "CW_CUPS_ENV does not name the file cups-start.sh writes; run this through ctest";
    const QString spool = QString::fromStdString(env.at("CW_CUPS_SPOOL_DIR"));
    const QString pdfDir = QString::fromStdString(env.at("CW_CUPS_PDF_DIR"));
    const auto before = spooledJobs(spool);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    label::makeDefaultPrinter()->print(label::LabelLayout{}, "350mA");

    // The job as the program handed it over.
    QString job;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& name : spooledJobs(spool)) {
                if (!before.count(name)) {
                    job = name;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(10)))
        << "no job reached the spool " << spool.toStdString();
    const std::string jobPath = QDir(spool).filePath(job).toStdString();
    const auto jobInfo = label_test::pdfInfo(jobPath);
    ASSERT_TRUE(jobInfo) << jobPath;
    EXPECT_EQ(jobInfo->pages, 1);
    EXPECT_NEAR(jobInfo->widthPt, 70 * kPointsPerMm, kPageTolerancePt);
    EXPECT_NEAR(jobInfo->heightPt, 35 * kPointsPerMm, kPageTolerancePt);
    const auto words = label_test::pdfWords(jobPath);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "350mA");
    EXPECT_NEAR(words[0].xMin, 5 * kPointsPerMm, kPositionTolerancePt);
    EXPECT_NEAR(words[0].yMin, 6.32 * kPointsPerMm, kPositionTolerancePt);

    // What came out of the PDF printer: cups-pdf names it <title>-job_<id>.pdf and fills it
    // after creating it empty.
    const int id = job.mid(1, job.indexOf(u'-') - 1).toInt();
    const QString pattern = QStringLiteral("*-job_%1.pdf").arg(id);
    QString printed;
    const bool done = waitFor(
        [&] {
            for (const auto& f : QDir(pdfDir).entryInfoList({pattern}, QDir::Files)) {
                if (f.lastModified() >= started &&
                    label_test::pdfInfo(f.filePath().toStdString())) {
                    printed = f.filePath();
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(done) << "cups-pdf wrote no " << pattern.toStdString() << " into "
                      << pdfDir.toStdString();
    const auto info = label_test::pdfInfo(printed.toStdString());
    EXPECT_EQ(info->pages, 1);
    EXPECT_NEAR(info->widthPt, 70 * kPointsPerMm, kPageTolerancePt);
    EXPECT_NEAR(info->heightPt, 35 * kPointsPerMm, kPageTolerancePt);
    QFile::remove(printed);
}

TEST(DefaultPrinter, RefusedJobIsReportedWithTheText) {
    // LPDEST makes the rejecting queue the default for this process.
    const std::string message = printError("350mA");
    EXPECT_NE(message.find("No label was printed: the printer \"REFUSER\" refused the label"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Label text: \"350mA\""), std::string::npos) << message;
}

// A stopped queue (cupsdisable) would take the job and hold it: the label is not printed, and no
// job waits in the queue.
TEST(DefaultPrinter, StoppedQueueIsALabelNotPrinted) {
    const std::string before = run("lpstat -o STOPPED 2>/dev/null");
    // LPDEST makes the stopped queue the default for this process.
    const std::string message = printError("350mA");
    EXPECT_EQ(message,
              "No label was printed: the printer \"STOPPED\" is stopped. Label text: \"350mA\"");
    EXPECT_EQ(run("lpstat -o STOPPED 2>/dev/null"), before);
}

// A queue that says idle and accepting takes the job, and its backend then retries a printer
// that does not answer: the label is not printed, and its job does not stay to print later.
TEST(DefaultPrinter, UnreachablePrinterIsALabelNotPrintedAndItsJobCancelled) {
    // A port bound and never listened on refuses every connection, and no one else takes it.
    const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return 0;
        }
        return static_cast<int>(ntohs(address.sin_port));  // fd stays open to the end
    }();
    ASSERT_NE(port, 0);
    // LPDEST names this queue. A daemon just started may drop an administrative connection.
    const std::string add =
        "lpadmin -p UNREACHABLE -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
        " -v socket://127.0.0.1:" +
        std::to_string(port) + " 2>&1 && echo added";
    ASSERT_TRUE(waitFor([&] { return run(add).find("added") != std::string::npos; },
                        std::chrono::seconds(5)));

    const auto started = std::chrono::steady_clock::now();
    const std::string message = printError("350mA");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(message.rfind("No label was printed: the printer \"UNREACHABLE\" did not print "
                            "the label within 10 s",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("Label text: \"350mA\""), std::string::npos) << message;
    EXPECT_EQ(message.find("could not be cancelled"), std::string::npos) << message;
    EXPECT_LT(took, std::chrono::seconds(20));
    // Cancelled: nothing left to come out when the printer answers again.
    EXPECT_EQ(run("lpstat -o UNREACHABLE 2>&1"), "");
    run("lpadmin -x UNREACHABLE");
}

TEST(NoPrinter, PrintingSaysNoLabelWasPrinted) {
    EXPECT_EQ(printError("350mA"),
              "No label was printed because no default printer is set. Label text: \"350mA\"");
    EXPECT_EQ(printError(""),
              "No label was printed because no default printer is set. Label text: \"\"");
}

}  // namespace
