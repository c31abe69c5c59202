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
        const std::string refused =
            "No label was printed: the printer " + shown + " did not accept the page size.";

        // The label is a page of its own size: a paper the driver lists, or else a custom
        // size (DMPAPER_USER), as long as the driver takes custom sizes that small or large.
        const detail::PrinterPapers papers{info.supportedPageSizes(),
                                           info.supportsCustomPageSizes(),
                                           info.minimumPhysicalPageSize().sizePoints(),
                                           info.maximumPhysicalPageSize().sizePoints()};
        if (detail::paperFor(papers, pageSize) == detail::PaperUse::None) {
            throw PrintError(withLabelText(refused, text));
        }
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Label"));
        printer.setCopyCount(1);
        printer.setDuplex(QPrinter::DuplexNone);
        // No margins on the device: renderLabel places the band from the page corner itself.
        printer.setFullPage(true);
        if (!printer.setPageOrientation(QPageLayout::Portrait) || !printer.setPageSize(pageSize) ||
            !printer.setPageMargins(QMarginsF(), QPageLayout::Millimeter)) {
            throw PrintError(withLabelText(refused, text));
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
