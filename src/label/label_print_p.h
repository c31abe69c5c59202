#pragma once

// Shared by the label report and the per-platform printers; not part of the label's interface.

#include <QIODevice>
#include <QPageSize>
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

}  // namespace label::detail
