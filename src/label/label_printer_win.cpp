// The default printer through Qt's Windows print support: one page, no dialog.
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>
#include <string>

#include "label/label_print_p.h"
#include "label/label_report.h"

namespace label {
namespace {

using detail::quoted;
using detail::withLabelText;

class WindowsLabelPrinter : public LabelPrinter {
public:
    void print(const LabelLayout& layout, const std::string& text) override {
        printWithCode(layout, text, {});
    }

    void printWithCode(const LabelLayout& layout, const std::string& text,
                       const std::string& dataMatrix) override {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            throw PrintError(
                withLabelText("No label was printed because no default printer is set.", text));
        }
        const std::string shown = quoted(info.printerName());
        const QPageSize pageSize = detail::printablePageSize(layout, text);

        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Label"));
        printer.setCopyCount(1);
        printer.setDuplex(QPrinter::DuplexNone);
        // No margins on the device: renderLabel places the band from the page corner itself.
        printer.setFullPage(true);
        if (!printer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(),
                                               QPageLayout::Millimeter))) {
            throw PrintError(withLabelText(
                "No label was printed: the printer " + shown + " did not accept the page size.",
                text));
        }
        QPainter painter;
        if (!painter.begin(&printer)) {
            throw PrintError(withLabelText(
                "No label was printed: the printer " + shown + " refused the label.", text));
        }
        renderLabel(painter, layout, text, dataMatrix);
        if (!painter.end() || printer.printerState() == QPrinter::Error) {
            throw PrintError(withLabelText(
                "No label was printed: the printer " + shown + " could not finish the label.",
                text));
        }
    }
};

}  // namespace

std::unique_ptr<LabelPrinter> makeDefaultPrinter() {
    return std::make_unique<WindowsLabelPrinter>();
}

}  // namespace label
