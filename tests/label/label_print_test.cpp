// The product's printing path: the system's default printer, through CUPS.
// Run through ctest: the fixture "cups" starts the private daemon these tests print to.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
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
#include "socket_printer.h"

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
    const auto queued = [] {
        std::string lines;
        if (FILE* pipe = ::popen("lpstat -o STOPPED 2>/dev/null", "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) {
                lines += buffer;
            }
            ::pclose(pipe);
        }
        return lines;
    };
    const std::string before = queued();
    // LPDEST makes the stopped queue the default for this process.
    const std::string message = printError("350mA");
    EXPECT_EQ(message,
              "No label was printed: the printer \"STOPPED\" is stopped. Label text: \"350mA\"");
    EXPECT_EQ(queued(), before);
}

// A queue that says idle and accepting takes the job, and its backend then retries a printer
// that does not answer: the label is not printed, and its job does not stay to print later.
TEST(DefaultPrinter, UnreachablePrinterIsALabelNotPrintedAndItsJobCancelled) {
    // LPDEST names this queue.
    const SocketPrinter printer("UNREACHABLE", SocketPrinter::Device::Refuses);
    ASSERT_TRUE(printer.ready());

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
    EXPECT_EQ(printer.queuedJobs(), "");
}

// A printer that takes the job: CUPS completes it once the backend has sent it all.
TEST(DefaultPrinter, SocketPrinterThatTakesTheJobPrintsTheLabel) {
    // LPDEST names this queue.
    const SocketPrinter printer("TAKER", SocketPrinter::Device::Takes);
    ASSERT_TRUE(printer.ready());
    EXPECT_EQ(printError("350mA"), "");
    EXPECT_GT(printer.bytesTaken(), 0u);
    EXPECT_EQ(printer.queuedJobs(), "");
}

// A server that forgets each job once it ends (PreserveJobHistory No) cannot say that the label
// printed: it counts as not printed at once, and the message says what to set. (This one did
// reach the printer.)
TEST(NoJobHistory, AForgottenJobIsALabelNotPrintedThatSaysWhy) {
    const SocketPrinter printer("TAKER", SocketPrinter::Device::Takes);
    ASSERT_TRUE(printer.ready());
    const auto started = std::chrono::steady_clock::now();
    const std::string message = printError("350mA");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    static const QRegularExpression says(QStringLiteral(
        R"(^No label was printed: the printer "TAKER" did not say that it printed the label: )"
        R"(the print server forgot its job \d+ \(it must keep the job history, )"
        R"(PreserveJobHistory Yes\)\. Label text: "350mA"$)"));
    EXPECT_TRUE(says.match(QString::fromStdString(message)).hasMatch()) << message;
    EXPECT_GT(printer.bytesTaken(), 0u);
}

// A print server that takes the connection and then never answers (a hung or stopped cupsd):
// no label, said as such within the bound of each question, never "no default printer".
TEST(SilentPrintServer, IsALabelNotPrintedWithinItsBound) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("silent.sock").toStdString();
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);  // taken by the kernel, never accepted nor answered
    ::setenv("CUPS_SERVER", path.c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    const std::string message = printError("350mA");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(message.rfind("No label was printed: the print server did not answer", 0), 0u)
        << message;
    ::close(server);
}

TEST(NoPrinter, PrintingSaysNoLabelWasPrinted) {
    EXPECT_EQ(printError("350mA"),
              "No label was printed because no default printer is set. Label text: \"350mA\"");
    EXPECT_EQ(printError(""),
              "No label was printed because no default printer is set. Label text: \"\"");
}

}  // namespace
