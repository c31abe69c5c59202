#include "report/pdf_report.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

namespace report {
namespace {

QColor colour(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

Qt::Alignment alignment(Align align) {
    const Qt::Alignment across = align == Align::Left     ? Qt::AlignLeft
                                 : align == Align::Center ? Qt::AlignHCenter
                                                          : Qt::AlignRight;
    return across | Qt::AlignVCenter;
}

}  // namespace

void paintPage(QPainter& painter, const Page& page, double scale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Text sizes are points of the drawing: on this device a point is `scale` pixels.
    const double pointsPerPixel = 72.0 / painter.device()->logicalDpiY();
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    for (const Shape& shape : page.shapes) {
        const QRectF area(shape.x * scale, shape.y * scale, shape.width * scale,
                          shape.height * scale);
        switch (shape.kind) {
            case Shape::Kind::Box:
                painter.fillRect(area, colour(shape.color));
                break;
            case Shape::Kind::Line:
                painter.setPen(QPen(colour(shape.color), shape.size * scale));
                painter.drawLine(area.topLeft(), area.bottomRight());
                break;
            case Shape::Kind::Text:
                font.setPointSizeF(shape.size * scale * pointsPerPixel);
                font.setBold(shape.bold);
                painter.setFont(font);
                painter.setPen(colour(shape.color));
                // Wide enough never to wrap or cut a word: the drawing placed it.
                painter.drawText(area, alignment(shape.align) | Qt::TextDontClip,
                                 QString::fromStdString(shape.text));
                break;
        }
    }
    painter.restore();
}

QByteArray pdfReport(const Drawing& drawing) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromStdString(drawing.title));
        writer.setCreator(QStringLiteral("currentwriter"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QSizeF(drawing.width, drawing.height), QPageSize::Point),
                        QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(300);
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw std::runtime_error("the PDF writer could not start");
        }
        const double scale = writer.resolution() / 72.0;
        bool first = true;
        for (const Page& page : drawing.pages) {
            if (!first) {
                writer.newPage();
            }
            first = false;
            paintPage(painter, page, scale);
        }
        painter.end();
    }
    return bytes;
}

}  // namespace report
