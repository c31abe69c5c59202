#include "app/production_layout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "app/production_band.h"
#include "app/result_panel.h"

namespace app {
namespace {

// How long a window manager may take to act on full screen before the window acts itself.
constexpr int kSettleMs = 300;

QScreen* screenOf(const QWidget& window) {
    return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

}  // namespace

ProductionLayout::ProductionLayout(QWidget& window, ProductionBand& band, ResultPanel& panel)
    : QObject(&window), window_(window), band_(band), panel_(panel) {
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), &window);  // owned by the window
    fullScreen->setObjectName("FullScreenShortcut");
    connect(fullScreen, &QShortcut::activated, this, [this] { toggleFullScreen(); });
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), &window);  // owned by the window
    leave->setObjectName("LeaveFullScreenShortcut");
    connect(leave, &QShortcut::activated, this, [this] { leaveFullScreen(); });
    window.installEventFilter(this);
    fitToScreen();
    layOut();
}

// The window fills the free area of its screen: placed there (what shows without a window
// manager) and maximized (a window manager then fits its frame in as well).
void ProductionLayout::fitToScreen() {
    const QScreen* screen = screenOf(window_);
    if (screen == nullptr) {
        return;
    }
    const QRect free = screen->availableGeometry();
    const QSize panel = panel_.minimumSizeHint();
    const QSize least(kColumnWidth + panel.width(),
                      std::max(band_.geometry().bottom() + 1, panel.height()));
    window_.setMinimumSize(least.boundedTo(free.size()));
    if (!fitted_) {
        fitted_ = true;
        window_.setGeometry(free);
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    }
}

void ProductionLayout::layOut() {
    const int panelWidth = std::max(0, window_.width() - kColumnWidth);
    panel_.setGeometry(kColumnWidth, 0, panelWidth, window_.height());
}

bool ProductionLayout::eventFilter(QObject* watched, QEvent* event) {
    // Without a window manager the window is never active, and no shortcut of it fires: the
    // keys come as they are, to the control with the focus and on to the window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_F11 ||
             (key->key() == Qt::Key_Escape && window_.isFullScreen()))) {
            if (key->key() == Qt::Key_F11) {
                toggleFullScreen();
            } else {
                leaveFullScreen();
            }
            return true;
        }
    }
    if (watched == &window_) {
        if (event->type() == QEvent::Resize) {
            layOut();
            keepLeastSize();
        } else if (event->type() == QEvent::ScreenChangeInternal) {
            fitToScreen();  // the least size follows the screen's height
        }
    }
    return QObject::eventFilter(watched, event);
}

void ProductionLayout::keepLeastSize() {
    // Without a window manager nothing holds the window to its least size (a resize by another
    // program, xdotool's): it takes that size back once the resize is through.
    const QSize least = window_.minimumSize();
    if (window_.width() < least.width() || window_.height() < least.height()) {
        QTimer::singleShot(0, this, [this] {
            const QSize wanted = window_.size().expandedTo(window_.minimumSize());
            if (wanted != window_.size() && !window_.isMinimized()) {
                window_.resize(wanted);
            }
        });
    }
}

void ProductionLayout::toggleFullScreen() {
    if (window_.isFullScreen()) {
        leaveFullScreen();
        return;
    }
    const QScreen* screen = screenOf(window_);
    normal_ = window_.geometry();
    window_.setWindowState(window_.windowState() | Qt::WindowFullScreen);
    if (screen != nullptr) {
        settle(normal_, screen->geometry());
    }
}

void ProductionLayout::leaveFullScreen() {
    if (!window_.isFullScreen()) {
        return;
    }
    const QRect from = window_.geometry();
    // Back to what it was: maximized, as it opened, or the size the operator gave it.
    window_.setWindowState(window_.windowState() & ~Qt::WindowFullScreen);
    if (normal_.isValid()) {
        settle(from, normal_);
    }
}

void ProductionLayout::settle(const QRect& from, const QRect& target) {
    const Qt::WindowStates wanted = window_.windowState();
    QTimer::singleShot(kSettleMs, this, [this, from, target, wanted] {
        if (window_.geometry() == from && from != target) {
            window_.setGeometry(target);
            window_.setWindowState(wanted);  // a window's new geometry clears its state
        }
    });
}

void ProductionLayout::placeBesidePanel(QWidget& dialog) const {
    // The frame as the window system drew it (the dialog shows already); none without one.
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    const QPoint origin = window_.mapToGlobal(QPoint(0, 0));
    dialog.resize(std::max(kColumnWidth - frame.width(), dialog.minimumSizeHint().width()),
                  std::max(dialog.minimumSizeHint().height(),
                           std::min(window_.height() - frame.height(), dialog.height())));
    dialog.move(origin);
}

}  // namespace app
