#include "app/result_panel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "production/result_view.h"

namespace app {
namespace {

QColor rgb(std::uint32_t colour) {
    return QColor(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>(colour & 0xFF));
}

QPalette coloured(QPalette palette, production::station::Tone tone) {
    const production::Colours colours = production::coloursFor(tone);
    palette.setColor(QPalette::Window, rgb(colours.background));
    palette.setColor(QPalette::WindowText, rgb(colours.foreground));
    return palette;
}

QLabel* makePart(QWidget* parent, const char* name) {
    auto* part = new QLabel(parent);  // owned by the panel
    part->setObjectName(name);
    part->setAlignment(Qt::AlignCenter);
    part->setWordWrap(true);
    part->setTextFormat(Qt::PlainText);
    return part;
}

// A condensed face keeps "WAITING FOR DEVICE" to two lines in the window's 407 pixels.
QFont pixelFont(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setStretch(QFont::Condensed);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

ResultPanel::ResultPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("ResultPanel");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);  // owned by the panel
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(0);
    auto* headline = new QHBoxLayout;  // owned by the panel's layout once added
    symbol_ = makePart(this, "ResultSymbol");
    symbol_->setWordWrap(false);
    word_ = makePart(this, "ResultWord");
    headline->addWidget(symbol_, 0);
    headline->addWidget(word_, 1);
    layout->addLayout(headline, 1);
    reason_ = makePart(this, "ResultReason");
    device_ = makePart(this, "ResultDevice");
    label_ = makePart(this, "ResultLabel");
    notice_ = makePart(this, "ResultNotice");
    notice_->setAutoFillBackground(true);
    labelFailures_ = makePart(this, "LabelFailures");
    for (QLabel* part : {reason_, device_, label_, notice_, labelFailures_}) {
        layout->addWidget(part, 0);
    }
    labelFailures_->hide();
    applyFonts();
    display(production::station::panelFor({}));
}

void ResultPanel::display(const production::station::Panel& panel) {
    if (panel == shown_) {
        return;  // the looks show the same panel many times a second
    }
    shown_ = panel;
    const QPalette palette = coloured(this->palette(), panel.tone);
    setPalette(palette);
    for (QLabel* part : {symbol_, word_, reason_, device_, label_, labelFailures_}) {
        part->setPalette(palette);
    }
    symbol_->setText(QString::fromStdString(panel.symbol));
    word_->setText(QString::fromStdString(panel.word));
    reason_->setText(QString::fromStdString(panel.reason));
    device_->setText(QString::fromStdString(panel.device));
    label_->setText(panel.label.empty()
                        ? QString()
                        : QString::fromUtf8("\u26A0 ") + QString::fromStdString(panel.label));
    // The condition's own colours and symbol set it apart from the device's result beside it.
    notice_->setPalette(coloured(notice_->palette(), panel.noticeTone));
    notice_->setText(panel.notice.empty()
                         ? QString()
                         : QString::fromStdString(production::station::symbolFor(panel.noticeTone) +
                                                  " " + panel.notice));
    label_->setVisible(!panel.label.empty());
    reason_->setVisible(!panel.reason.empty());
    device_->setVisible(!panel.device.empty());
    notice_->setVisible(!panel.notice.empty());
}

void ResultPanel::setLabelFailures(int count) {
    labelFailures_->setText(QString("Labels not printed: %1").arg(count));
    labelFailures_->setVisible(count > 0);
}

void ResultPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    applyFonts();
}

// The word grows with the panel (full screen), never below what reads from two metres.
void ResultPanel::applyFonts() {
    const int wordPixels = std::max(kMinimumWordPixels, height() / 5);
    symbol_->setFont(pixelFont(wordPixels, true));
    word_->setFont(pixelFont(wordPixels, true));
    const int linePixels = std::max(18, wordPixels * 2 / 5);
    reason_->setFont(pixelFont(linePixels, true));
    device_->setFont(pixelFont(std::max(16, linePixels * 4 / 5), false));
    label_->setFont(pixelFont(std::max(16, linePixels * 4 / 5), true));
    notice_->setFont(pixelFont(std::max(16, linePixels * 4 / 5), true));
    labelFailures_->setFont(pixelFont(std::max(14, linePixels * 3 / 5), false));
}

}  // namespace app
