#include "cli/label_module.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <QSaveFile>

#include "config/ini_file.h"
#include "label/label_report.h"
#include "report/pdf_report.h"

namespace {

void copyError(const std::string& message, char* error, std::size_t errorSize) {
    if (error == nullptr || errorSize == 0) {
        return;
    }
    const std::size_t length = std::min(message.size(), errorSize - 1);
    std::memcpy(error, message.data(), length);
    error[length] = '\0';
}

// Fonts and the printer list want a GUI application; the platform (CMake's choice:
// offscreen on Linux, the system's own on Windows) needs no display.
char program[] = "currentwriter-cli";
char platformOption[] = "-platform";
char platformName[] = CW_LABEL_PLATFORM;
char* arguments[] = {program, platformOption, platformName, nullptr};
int argumentCount = 3;

// Standard error is for the command line's own words to a test sequencer: Qt's
// notes on its environment (a missing XDG_RUNTIME_DIR and the like) stay out.
void onlyCriticalMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

std::unique_ptr<QGuiApplication> makeApplication() {
    qInstallMessageHandler(onlyCriticalMessages);
    return std::make_unique<QGuiApplication>(argumentCount, arguments);
}

std::unique_ptr<QGuiApplication>& kept() {
    static std::unique_ptr<QGuiApplication> application;
    return application;
}

}  // namespace

#define CW_LABEL_EXPORT extern "C" __attribute__((visibility("default")))

CW_LABEL_EXPORT int currentwriter_label_start() {
    try {
        if (QCoreApplication::instance() == nullptr) {
            kept() = makeApplication();
        }
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

CW_LABEL_EXPORT void currentwriter_label_stop() {
    kept().reset();
}

CW_LABEL_EXPORT int currentwriter_print_label_2(const CwLabel* label, char* error,
                                                std::size_t errorSize) {
    try {
        std::unique_ptr<QGuiApplication> local;
        if (QCoreApplication::instance() == nullptr) {
            local = makeApplication();
        }

        label::LabelForm form(label::makeDefaultPrinter());
        form.applyLayout(
            config::IniFile::fromText(std::string(label->settings, label->settingsLength)));
        // The window's label: the same form, with the device's code when there is one.
        form.print(std::string(label->text, label->textLength),
                   std::string(label->dataMatrix, label->dataMatrixLength));
        return kCwLabelPrinted;
    } catch (const std::exception& failure) {
        copyError(failure.what(), error, errorSize);
    } catch (...) {
        copyError("No label was printed: unknown error.", error, errorSize);
    }
    return kCwLabelNotPrinted;
}

CW_LABEL_EXPORT int currentwriter_report_pdf(const CwReportShape* shapes, std::size_t shapeCount,
                                             std::size_t pageCount, double width, double height,
                                             const char* title, const char* path, char* error,
                                             std::size_t errorSize) {
    try {
        std::unique_ptr<QGuiApplication> local;
        if (QCoreApplication::instance() == nullptr) {
            local = makeApplication();
        }
        report::Drawing drawing;
        drawing.width = width;
        drawing.height = height;
        drawing.title = title;
        drawing.pages.resize(pageCount);
        for (std::size_t i = 0; i < shapeCount; ++i) {
            const CwReportShape& from = shapes[i];
            if (from.page < 0 || static_cast<std::size_t>(from.page) >= pageCount) {
                continue;
            }
            report::Shape shape;
            shape.kind = static_cast<report::Shape::Kind>(from.kind);
            shape.align = static_cast<report::Align>(from.align);
            shape.bold = from.bold != 0;
            shape.x = from.x;
            shape.y = from.y;
            shape.width = from.width;
            shape.height = from.height;
            shape.size = from.size;
            shape.color = from.color;
            shape.text.assign(from.text, from.textLength);
            drawing.pages[static_cast<std::size_t>(from.page)].shapes.push_back(std::move(shape));
        }
        const QByteArray pdf = report::pdfReport(drawing);
        QSaveFile file(QString::fromUtf8(path));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
            copyError("the report cannot be written to " + std::string(path) + ": " +
                          file.errorString().toStdString(),
                      error, errorSize);
            return 1;
        }
        return 0;
    } catch (const std::exception& failure) {
        copyError(failure.what(), error, errorSize);
    } catch (...) {
        copyError("the PDF report could not be drawn: unknown error", error, errorSize);
    }
    return 1;
}
