#pragma once

#include <QByteArray>

#include "report/drawing.h"

class QPainter;

namespace report {

// Draws one page with `painter`, each point `scale` device pixels.
void paintPage(QPainter& painter, const Page& page, double scale);

// The drawing as a PDF file's bytes, through Qt's PDF writer (needs a QGuiApplication).
QByteArray pdfReport(const Drawing& drawing);

}  // namespace report
