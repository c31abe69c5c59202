#include "label/label_report.h"

#include "label/label_print_p.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <algorithm>
#include <utility>

#include "label/data_matrix.h"
#include "platform/text.h"

namespace label {

namespace {

constexpr double kMmPerInch = 25.4;
// The text element's top edge sits this far below the band's top edge.
constexpr double kTextTopInBandMm = 1.32;
// PDF viewers and printer filters refuse pages longer than 200 inches on a side.
constexpr int kMaxPageSideMm = 5080;
constexpr int kMinModuleMicrometres = 100;

// The code's modules as squares, on white with a one-module quiet zone around them.
void drawDataMatrix(QPainter& painter, const QRectF& band, const LabelLayout& layout,
                    const std::string& code, double dotsPerMmX, double dotsPerMmY) {
    const DataMatrixSymbol symbol = encodeDataMatrix(code);
    const double moduleMm = layout.dataMatrixModule / 1000.0;
    const double moduleX = moduleMm * dotsPerMmX;
    const double moduleY = moduleMm * dotsPerMmY;
    const double left = band.left() + layout.dataMatrixLeft * dotsPerMmX;
    const double top = band.top() + layout.dataMatrixTop * dotsPerMmY;
    painter.fillRect(QRectF(left - moduleX, top - moduleY, (symbol.columns() + 2) * moduleX,
                            (symbol.rows() + 2) * moduleY),
                     Qt::white);
    for (int row = 0; row < symbol.rows(); ++row) {
        for (int column = 0; column < symbol.columns(); ++column) {
            if (symbol.modules[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]) {
                painter.fillRect(
                    QRectF(left + column * moduleX, top + row * moduleY, moduleX, moduleY),
                    Qt::black);
            }
        }
    }
}

}  // namespace

namespace detail {

std::string withLabelText(const std::string& message, const std::string& text) {
    return message + " Label text: \"" + text + "\"";
}

std::string quoted(const QString& s) {
    // Appended rather than "\"" + ...: GCC 12 warns falsely (-Wrestrict) on that form.
    std::string result(1, '"');
    result += s.toLocal8Bit().toStdString();
    result += '"';
    return result;
}

QPageSize labelPageSize(const LabelLayout& layout) {
    return QPageSize(QSizeF(layout.pageWidth, layout.pageLength), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

QPageSize printablePageSize(const LabelLayout& layout, const std::string& text) {
    const auto sideOk = [](int mm) { return mm > 0 && mm <= kMaxPageSideMm; };
    const QPageSize pageSize = labelPageSize(layout);
    if (!sideOk(layout.pageWidth) || !sideOk(layout.pageLength) || !pageSize.isValid()) {
        throw PrintError(withLabelText("No label was printed: a page of " +
                                           std::to_string(layout.pageWidth) + " mm x " +
                                           std::to_string(layout.pageLength) +
                                           " mm (Page_Width x Page_Length) cannot be printed.",
                                       text));
    }
    return pageSize;
}

PaperUse paperFor(const PrinterPapers& printer, const QPageSize& page) {
    const QSize wanted = page.sizePoints();
    for (const QPageSize& paper : printer.listed) {
        if (paper.sizePoints() == wanted) {
            return PaperUse::Listed;
        }
    }
    const QSize& low = printer.customMinimumPoints;
    const QSize& high = printer.customMaximumPoints;
    if (printer.customSizes && wanted.width() >= low.width() && wanted.height() >= low.height() &&
        wanted.width() <= high.width() && wanted.height() <= high.height()) {
        return PaperUse::Custom;
    }
    return PaperUse::None;
}

void writeLabelPdf(QIODevice& out, const LabelLayout& layout, const std::string& text,
                   const std::string& dataMatrix) {
    const QPageSize pageSize = printablePageSize(layout, text);
    QPdfWriter writer(&out);
    writer.setCreator(QStringLiteral("Current Writer"));
    writer.setTitle(QStringLiteral("Label"));
    // No margins on the device: renderLabel places the band from the page corner itself.
    if (!writer.setPageLayout(
            QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter))) {
        throw PrintError(
            withLabelText("No label was printed: the page size was not accepted.", text));
    }
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw PrintError(
            withLabelText("No label was printed: the page could not be started.", text));
    }
    renderLabel(painter, layout, text, dataMatrix);
    if (!painter.end()) {
        throw PrintError(
            withLabelText("No label was printed: the page could not be finished.", text));
    }
}

}  // namespace detail

using detail::withLabelText;

LabelLayout readLabelLayout(const config::IniFile& settings) {
    LabelLayout layout;
    const auto read = [&settings](const char* key, int& field) {
        field = settings.readInteger("PRINT", key, field);
    };
    read("Page_BottomMargin", layout.pageBottomMargin);
    read("Page_LeftMargin", layout.pageLeftMargin);
    read("Page_Length", layout.pageLength);
    read("Page_RightMargin", layout.pageRightMargin);
    read("Page_TopMargin", layout.pageTopMargin);
    read("Page_Width", layout.pageWidth);
    read("Band_Height", layout.bandHeight);
    read("Band_Width", layout.bandWidth);
    read("Font_Size", layout.fontSize);
    layout.dataMatrix = settings.readInteger("PRINT", "DataMatrix", 0) != 0;
    read("DataMatrix_Left", layout.dataMatrixLeft);
    read("DataMatrix_Top", layout.dataMatrixTop);
    read("DataMatrix_Module", layout.dataMatrixModule);
    // Below a tenth of a millimetre no label printer draws a module, and no scanner reads one.
    layout.dataMatrixModule = std::max(layout.dataMatrixModule, kMinModuleMicrometres);
    return layout;
}

void renderLabel(QPainter& painter, const LabelLayout& layout, const std::string& text,
                 const std::string& dataMatrix) {
    const QPaintDevice* device = painter.device();
    const double dotsPerMmX = device->logicalDpiX() / kMmPerInch;
    const double dotsPerMmY = device->logicalDpiY() / kMmPerInch;

    const QRectF band(layout.pageLeftMargin * dotsPerMmX, layout.pageTopMargin * dotsPerMmY,
                      layout.bandWidth * dotsPerMmX, layout.bandHeight * dotsPerMmY);
    painter.fillRect(band, Qt::white);

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(std::max(1, layout.fontSize));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    painter.setFont(font);
    const QFontMetricsF metrics(painter.font(), painter.device());

    // Auto-sized element: as wide as its text, one line.
    // The label carries the text as the window shows it.
    const QString line = QString::fromUtf8(platform::shownText(text));
    const QRectF element(band.left(), band.top() + kTextTopInBandMm * dotsPerMmY,
                         metrics.horizontalAdvance(line), metrics.height());
    painter.fillRect(element, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(element.left(), element.top() + metrics.ascent()), line);
    if (layout.dataMatrix && !dataMatrix.empty()) {
        drawDataMatrix(painter, band, layout, dataMatrix, dotsPerMmX, dotsPerMmY);
    }
}

PdfLabelPrinter::PdfLabelPrinter(std::string path) : path_(std::move(path)) {}

void PdfLabelPrinter::print(const LabelLayout& layout, const std::string& text) {
    printWithCode(layout, text, {});
}

void PdfLabelPrinter::printWithCode(const LabelLayout& layout, const std::string& text,
                                    const std::string& dataMatrix) {
    QFile file(QString::fromLocal8Bit(path_));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw PrintError(withLabelText(
            "No label was printed: the file \"" + path_ + "\" could not be written.", text));
    }
    detail::writeLabelPdf(file, layout, text, dataMatrix);
}

LabelForm::LabelForm(std::unique_ptr<LabelPrinter> printer) : printer_(std::move(printer)) {
    if (!printer_) {
        throw std::invalid_argument("LabelForm needs a printer");
    }
}

namespace {

struct PrintedLabel : HandedLabel {
    void finish() override {}
};

}  // namespace

std::unique_ptr<HandedLabel> LabelPrinter::handOver(const LabelLayout& layout,
                                                    const std::string& text,
                                                    const std::string& dataMatrix) {
    if (dataMatrix.empty()) {
        print(layout, text);
    } else {
        printWithCode(layout, text, dataMatrix);
    }
    return std::make_unique<PrintedLabel>();
}

void LabelForm::applyLayout(const config::IniFile& settings) {
    layout_ = readLabelLayout(settings);
}

void LabelForm::print(const std::string& text) {
    text_ = text;
    code_.clear();
    printer_->print(layout_, text_);
}

void LabelForm::print(const std::string& text, const std::string& dataMatrix) {
    if (dataMatrix.empty()) {
        print(text);
        return;
    }
    text_ = text;
    code_ = dataMatrix;
    printer_->printWithCode(layout_, text_, code_);
}

std::unique_ptr<HandedLabel> LabelForm::handOver(const std::string& text,
                                                 const std::string& dataMatrix) {
    text_ = text;
    code_ = dataMatrix;
    return printer_->handOver(layout_, text_, code_);
}

}  // namespace label
