#pragma once

// Shared by the label report and the per-platform printers; not part of the label's interface.

#include <QIODevice>
#include <QList>
#include <QPageSize>
#include <QSize>
#include <QString>
#include <string>

#include "label/label_report.h"

namespace label::detail {

// The operator's message with the label's text, so that the label can be made by hand.
std::string withLabelText(const std::string& message, const std::string& text);
// A printer name in double quotes, as the messages show it.
std::string quoted(const QString& s);
// The layout's page, or PrintError when no printer can take a page of that size.
QPageSize printablePageSize(const LabelLayout& layout, const std::string& text);
// The page as one PDF: the form in which the label goes to a file and to the print server.
void writeLabelPdf(QIODevice& out, const LabelLayout& layout, const std::string& text,
                   const std::string& dataMatrix = {});

// What a printer's driver offers for the page: the papers it lists, and custom sizes within a
// range (Windows: DC_PAPERS, DC_MINEXTENT and DC_MAXEXTENT).
struct PrinterPapers {
    QList<QPageSize> listed;
    bool customSizes = false;
    QSize customMinimumPoints;
    QSize customMaximumPoints;
};
enum class PaperUse { Listed, Custom, None };
// How the label's page can be had from the driver: a listed paper of its size (the match Qt's
// print support makes), else a custom size in the driver's range, else not at all.
PaperUse paperFor(const PrinterPapers& printer, const QPageSize& page);

}  // namespace label::detail
