#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/production_station.h"
#include "app/records_questions.h"
#include "label/label_report.h"

// Sets an environment variable for the life of the object and restores the old
// value afterwards, also when a test fails half-way.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Changes the working directory until the object goes away.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(before_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path before_;
};

// Records the labels instead of printing them; can act as a missing printer.
struct RecordingPrinter : label::LabelPrinter {
    std::vector<std::string>* printed;
    bool* offline;
    std::function<void()>* during;  // runs while the label prints, as a printer's events would
    RecordingPrinter(std::vector<std::string>* p, bool* o, std::function<void()>* d = nullptr)
        : printed(p), offline(o), during(d) {}
    void print(const label::LabelLayout&, const std::string& text) override {
        if (during != nullptr && *during) {
            (*during)();
        }
        if (*offline) {
            throw label::PrintError(
                "No label was printed because no default printer is set. "
                "Label text: \"" +
                text + "\"");
        }
        printed->push_back(text);
    }
    // Runs while a handed label is waited for, as a printer that takes its time would.
    std::function<void()>* finishing = nullptr;
    std::unique_ptr<label::HandedLabel> handOver(const label::LabelLayout& layout,
                                                 const std::string& text,
                                                 const std::string& dataMatrix) override {
        auto handed = label::LabelPrinter::handOver(layout, text, dataMatrix);
        if (finishing == nullptr || !*finishing) {
            return handed;
        }
        struct Waiting : label::HandedLabel {
            std::function<void()> wait;
            void finish() override { wait(); }
        };
        auto waiting = std::make_unique<Waiting>();
        waiting->wait = *finishing;
        return waiting;
    }
    // Production labels: the DataMatrix code's text is kept beside the label's.
    std::vector<std::string>* codes = nullptr;
    void printWithCode(const label::LabelLayout& layout, const std::string& text,
                       const std::string& dataMatrix) override {
        print(layout, text);
        if (codes != nullptr) {
            codes->push_back(dataMatrix);
        }
    }
};

// A program folder of its own with a settings file, and the real main window
// started from it.
struct WindowHarness {
    QTemporaryDir dir;
    std::vector<std::string> errors;
    std::vector<std::string> printed;
    bool printerOffline = false;
    std::function<void()> whilePrinting;
    std::function<void()> whileWaitedFor;  // runs where a handed label is waited for
    std::unique_ptr<app::MainWindow> form;
    std::unique_ptr<label::LabelForm> labels;
    oplog::LocalDateTime now{2026, 12, 15, 10, 20, 30, 123};
    std::function<void()> processEvents;  // empty: Qt's own
    std::function<void()> beforeRestore;
    std::function<bool(const std::string&)> confirmRewrite;  // empty: the dialog
    std::function<void(const std::string&)> confirmPause;    // empty: the dialog
    std::function<void(sound::Cue)> playSound;               // empty: the system's sounds
    std::vector<std::string> codes;                          // the labels' DataMatrix texts

    // The window goes first; then the Records window's questions still on their way end, so
    // that no thread of the test's runs on past it (and into the next test, or the exit).
    ~WindowHarness() {
        form.reset();
        if (!app::RecordsQuestions::allEnded(std::chrono::seconds(30))) {
            qWarning("a Records window's question still runs 30 s after its window closed");
        }
    }
    WindowHarness() = default;
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    std::string path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void settings(const std::string& ini) const { writeFile("currentwriter.ini", ini); }

    app::MainWindow& start(const std::string& library = "/nonexistent/libCR95HF.so") {
        app::AppOptions options;
        options.programPath = path("currentwriter");
        options.libraryName = library;
        options.showError = [this](const std::string& message) { errors.push_back(message); };
        options.clock = [this] { return now; };
        options.sleep = [](int) {};
        options.processEvents = processEvents;
        options.beforeRestore = beforeRestore;
        options.confirmRewrite = confirmRewrite;
        options.confirmPause = confirmPause;
        options.playSound = playSound;
        form = std::make_unique<app::MainWindow>(options);
        auto printer =
            std::make_unique<RecordingPrinter>(&printed, &printerOffline, &whilePrinting);
        printer->codes = &codes;
        printer->finishing = &whileWaitedFor;
        labels = std::make_unique<label::LabelForm>(std::move(printer));
        form->setLabelForm(labels.get());
        // A production station opens its records beside the window: tests start from the
        // store's answer.
        if (const app::ProductionStation* station = form->production()) {
            if (!QTest::qWaitFor([station] { return !station->opening(); }, 60000)) {
                QTest::qFail("the records did not open", __FILE__, __LINE__);
            }
        }
        return *form;
    }

    template <typename T>
    T* find(const char* name) const {
        T* widget = form->findChild<T*>(name);
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }
    std::string text(const char* name) const { return find<QLineEdit>(name)->text().toStdString(); }
    QColor colour(const char* name) const {
        return find<QLineEdit>(name)->palette().color(QPalette::Base);
    }
    // What the operator sees, as UTF-8.
    std::string shownText(const char* name) const {
        return find<QLineEdit>(name)->text().toUtf8().toStdString();
    }
    QComboBox* models() const { return find<QComboBox>("ModeComboBox"); }
    QComboBox* currents() const { return find<QComboBox>("CurrentComboBox"); }

    // As the operator does it: a choice in the list raises its change event.
    void chooseModel(int index) const {
        models()->setCurrentIndex(index);
        emit models()->activated(index);
    }
    void chooseCurrent(int index) const {
        currents()->setCurrentIndex(index);
        emit currents()->activated(index);
    }
    // As the operator clicks. In production mode "Write Data" returns at once and the device is
    // written beside the window: the click is followed until the device is done.
    void click(const char* button) const {
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        waitForTheDevice();
    }
    void waitForTheDevice() const {
        if (const app::ProductionStation* station = form->production()) {
            if (!QTest::qWaitFor([station] { return !station->busy(); }, 60000)) {
                QFAIL("the device's write did not end");
            }
        }
    }

    // The day's log, one entry a line, without time stamps.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile("LOG/20261215/currentwriter.txt"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line.size() >= 13 ? line.substr(13) : line);
        }
        return lines;
    }
};

// The demo-like settings most window tests start from.
inline std::string standardSettings(const std::string& memoryPath, const std::string& extra = "") {
    return "[SYSTEM]\nDefaultModuleFile=" + memoryPath +
           "\nCaption=Current Writer\nProductName=Module Type A\nDebug=1\n" + extra +
           "[SelectModule]\nModelA=1\nModelB=1\nA1=1\nA10=1\n"
           "[ModelA]\n350mA=0A0B0C0D\n700mA=0A0B0C1E\n"
           "[ModelB]\n500mA=0B0C0D0E\nBig=\n"
           "[A1]\n350mA=0000A001\n700mA=0000A002\n"
           "[A10]\n700mA=000A1002\n";
}
