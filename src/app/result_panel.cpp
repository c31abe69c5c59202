#include "app/result_panel.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/text.h"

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

// A condensed face keeps "WAITING FOR DEVICE" to two lines in a narrow panel.
QFont pixelFont(int pixels, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setStretch(QFont::Condensed);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The longest single words the panel's word may hold: the panel is never narrower.
constexpr const char* kLongestWords[] = {"DUPLICATE", "RECORDED", "WAITING", "PRINTER", "OFFLINE"};

constexpr int kMargin = 8;
// The word's least height as a share of the screen's, in per cent.
constexpr int kMinimumWordPercent = 8;

int half(int pixels) {
    return (pixels + 1) / 2;
}

}  // namespace

ResultPanel::ResultPanel(QWidget* parent) : QFrame(parent) {
    setObjectName("ResultPanel");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);  // owned by the panel
    layout->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
    layout->setSpacing(0);
    auto* headline = new QHBoxLayout;  // owned by the panel's layout once added
    symbol_ = makePart(this, "ResultSymbol");
    symbol_->setWordWrap(false);
    word_ = makePart(this, "ResultWord");
    headline->addWidget(symbol_, 0);
    headline->addWidget(word_, 1);
    layout->addLayout(headline, 1);
    reason_ = makePart(this, "ResultReason");
    action_ = makePart(this, "ResultAction");
    device_ = makePart(this, "ResultDevice");
    label_ = makePart(this, "ResultLabel");
    notice_ = makePart(this, "ResultNotice");
    notice_->setAutoFillBackground(true);
    labelFailures_ = makePart(this, "LabelFailures");
    selection_ = makePart(this, "ResultSelection");
    selection_->setAutoFillBackground(true);
    for (QLabel* part : {reason_, action_, device_, label_, notice_, labelFailures_, selection_}) {
        layout->addWidget(part, 0);
    }
    labelFailures_->hide();
    selection_->hide();
    display(production::station::panelFor({}));
}

void ResultPanel::display(const production::station::Panel& panel) {
    if (panel == shown_ && !word_->text().isEmpty()) {
        return;  // the looks show the same panel many times a second
    }
    shown_ = panel;
    const QPalette palette = coloured(this->palette(), panel.tone);
    setPalette(palette);
    for (QLabel* part : {symbol_, word_, reason_, action_, device_, label_, labelFailures_}) {
        part->setPalette(palette);
    }
    if (!selectionMarked_) {
        selection_->setPalette(palette);
    }
    symbol_->setText(QString::fromStdString(panel.symbol));
    word_->setText(QString::fromStdString(panel.word));
    reason_->setText(QString::fromStdString(panel.reason));
    // What to do with the device, unless the reason says it already (WRITING).
    const std::string action = production::handlingText(panel.handling);
    action_->setText(action == panel.reason ? QString() : QString::fromStdString(action));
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
    for (QLabel* part : {reason_, action_, device_, label_, notice_}) {
        part->setVisible(!part->text().isEmpty());
    }
    applyFonts();
}

void ResultPanel::setLabelFailures(int count) {
    labelFailures_->setText(QString("Labels not printed: %1").arg(count));
    if (labelFailures_->isHidden() == (count > 0)) {
        labelFailures_->setVisible(count > 0);
        applyFonts();
    }
}

void ResultPanel::showSelection(const std::string& model, const std::string& current,
                                bool changed) {
    const QString names = QString::fromUtf8(platform::shownText(model)) + "   " +
                          QString::fromUtf8(platform::shownText(current));
    selection_->setText((changed ? "\u26A0 Changed: next device " : "Next device: ") + names);
    selectionMarked_ = changed;
    QPalette palette = this->palette();
    if (changed) {
        const production::Colours colours =
            production::coloursFor(production::station::Tone::Duplicate);
        palette.setColor(QPalette::Window, rgb(colours.background));
        palette.setColor(QPalette::WindowText, rgb(colours.foreground));
    }
    selection_->setPalette(palette);
    selection_->setAutoFillBackground(changed);
    selection_->show();
    applyFonts();
}

void ResultPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    applyFonts();
}

int ResultPanel::minimumWordPixels() const {
    const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const int screenHeight = on != nullptr ? on->geometry().height() : 768;
    return (screenHeight * kMinimumWordPercent + 99) / 100;
}

// The word and the reason (and what to do) scale with the panel; the lines about the device
// and the line keep the size that reads at the least word, so that they never crowd them out.
void ResultPanel::setSizes(int wordPixels) {
    const int reasonPixels = half(wordPixels);
    const int linePixels = std::max(16, half(minimumWordPixels()) * 4 / 5);
    symbol_->setFont(pixelFont(wordPixels, true));
    word_->setFont(pixelFont(wordPixels, true));
    reason_->setFont(pixelFont(reasonPixels, true));
    action_->setFont(pixelFont(reasonPixels, true));
    device_->setFont(pixelFont(linePixels, false));
    label_->setFont(pixelFont(linePixels, true));
    notice_->setFont(pixelFont(linePixels, true));
    labelFailures_->setFont(pixelFont(std::max(14, linePixels * 3 / 4), false));
    selection_->setFont(pixelFont(linePixels, true));
}

// The height the parts take at their present sizes in the panel's width.
int ResultPanel::contentHeight() const {
    const int width = contentsRect().width() - 2 * kMargin;
    int height = kMargin;
    height += word_->heightForWidth(std::max(1, width - symbol_->sizeHint().width()));
    for (const QLabel* part :
         {reason_, action_, device_, label_, notice_, labelFailures_, selection_}) {
        if (!part->isHidden()) {
            height += part->heightForWidth(width);
        }
    }
    return height;
}

// Whether each word of the headline fits its line: a label breaks lines only between words.
bool ResultPanel::wordsFit() const {
    const QFontMetrics metrics(word_->font());
    const int width = contentsRect().width() - 2 * kMargin - symbol_->sizeHint().width();
    for (const QString& part : word_->text().split(' ', Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(part) > width) {
            return false;
        }
    }
    return true;
}

// The word grows with the panel (full screen), never below what reads from two metres; from a
// fifth of the panel's height it shrinks towards the least size until the parts fit.
void ResultPanel::applyFonts() {
    const int least = minimumWordPixels();
    int wordPixels = std::max(least, height() / 5);
    setSizes(wordPixels);
    while (wordPixels > least && (!wordsFit() || contentHeight() > contentsRect().height())) {
        wordPixels = std::max(least, wordPixels * 9 / 10);
        setSizes(wordPixels);
    }
}

QSize ResultPanel::minimumSizeHint() const {
    const int wordPixels = minimumWordPixels();
    const QFontMetrics word(pixelFont(wordPixels, true));
    const QFontMetrics reason(pixelFont(half(wordPixels), true));
    const QFontMetrics line(pixelFont(std::max(16, half(wordPixels) * 4 / 5), true));
    int widest = 0;
    for (const char* longest : kLongestWords) {
        widest = std::max(widest, word.horizontalAdvance(QString::fromLatin1(longest)));
    }
    const int frame = 2 * frameWidth();
    const int width =
        widest + word.horizontalAdvance(QString::fromUtf8("\u2759\u2759")) + 4 * kMargin + frame;
    // Two lines of the word and of the reason, one for what to do, and five more lines.
    const int height = 2 * word.lineSpacing() + 3 * reason.lineSpacing() + 5 * line.lineSpacing() +
                       2 * kMargin + frame;
    return {width, height};
}

}  // namespace app
