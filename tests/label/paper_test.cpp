#include <gtest/gtest.h>

#include <QList>
#include <QPageSize>
#include <QSize>
#include <QSizeF>

#include "label/label_print_p.h"

namespace {

using label::detail::paperFor;
using label::detail::PaperUse;
using label::detail::PrinterPapers;

QPageSize mm(double width, double length) {
    return QPageSize(QSizeF(width, length), QPageSize::Millimeter, {}, QPageSize::ExactMatch);
}

// The label's page against what a Windows driver may offer: its listed papers first, then a
// custom size inside the driver's range.
TEST(PaperFor, ListedPaperThenCustomSizeInTheDriversRange) {
    const QPageSize label = mm(70, 35);
    const QList<QPageSize> office{QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)};
    const QList<QPageSize> labels{mm(100, 50), mm(70, 35)};
    const QSize tiny(36, 36);
    const QSize huge(100000, 100000);
    struct Case {
        const char* what;
        PrinterPapers printer;
        PaperUse expected;
    };
    const Case cases[] = {
        {"the label listed", {labels, false, {}, {}}, PaperUse::Listed},
        {"listed wins over custom", {labels, true, tiny, huge}, PaperUse::Listed},
        {"custom sizes from 1/2 inch", {office, true, tiny, huge}, PaperUse::Custom},
        {"exactly the smallest custom size",
         {office, true, label.sizePoints(), huge},
         PaperUse::Custom},
        // Wine with an office PPD: the smallest custom size is its smallest paper.
        {"custom sizes from an envelope up",
         {office, true, mm(98.4, 190.5).sizePoints(), huge},
         PaperUse::None},
        {"the label longer than the largest", {office, true, tiny, QSize(300, 90)}, PaperUse::None},
        {"no custom sizes", {office, false, tiny, huge}, PaperUse::None},
        {"no papers at all", {{}, false, {}, {}}, PaperUse::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paperFor(c.printer, label), c.expected) << c.what;
    }
}

}  // namespace
