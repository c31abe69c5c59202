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

#include "platform/text.h"

namespace label {

namespace {

constexpr double kMmPerInch = 25.4;
// The text element's top edge sits this far below the band's top edge.
constexpr double kTextTopInBandMm = 1.32;
// PDF viewers and printer filters refuse pages longer than 200 inches on a side.
constexpr int kMaxPageSideMm = 5080;

}  // namespace

namespace detail {

std::string withLabelText(const std::string& message, const std::string& text) {
    return message + " Label text: \"" + text + "\"";
}

std::string quoted(const QString& s) {
    return "\"" + s.toLocal8Bit().toStdString() + "\"";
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

void writeLabelPdf(QIODevice& out, const LabelLayout& layout, const std::string& text) {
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
    renderLabel(painter, layout, text);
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
    return layout;
}

void renderLabel(QPainter& painter, const LabelLayout& layout, const std::string& text) {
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
}

PdfLabelPrinter::PdfLabelPrinter(std::string path) : path_(std::move(path)) {}

void PdfLabelPrinter::print(const LabelLayout& layout, const std::string& text) {
    QFile file(QString::fromLocal8Bit(path_));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw PrintError(withLabelText(
            "No label was printed: the file \"" + path_ + "\" could not be written.", text));
    }
    detail::writeLabelPdf(file, layout, text);
}

LabelForm::LabelForm(std::unique_ptr<LabelPrinter> printer) : printer_(std::move(printer)) {
    if (!printer_) {
        throw std::invalid_argument("LabelForm needs a printer");
    }
}

void LabelForm::applyLayout(const config::IniFile& settings) {
    QuickRep1 = readLabelLayout(settings);
}

void LabelForm::print(const std::string& text) {
    QRLabel1 = text;
    printer_->print(QuickRep1, QRLabel1);
}

}  // namespace label
