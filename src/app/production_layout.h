#pragma once

#include <QObject>
#include <QRect>

class QWidget;

namespace app {

class ProductionBand;
class ResultPanel;

// Production mode's window on the screen it is on: the original controls and the band in a
// column on the left, the result panel in all the space beside them. The window opens filling
// the screen's free area (maximized), keeps a least size that shows the panel and the buttons,
// and F11 / Esc enter and leave full screen with or without a window manager.
class ProductionLayout : public QObject {
    Q_OBJECT
public:
    // The original controls' width: the column on the left.
    static constexpr int kColumnWidth = 407;

    ProductionLayout(QWidget& window, ProductionBand& band, ResultPanel& panel);

    // F11: full screen, or back. Esc: back from full screen.
    void toggleFullScreen();
    void leaveFullScreen();
    // The Records window beside the panel, over the controls' column.
    void placeBesidePanel(QWidget& dialog) const;
    void layOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToScreen();
    void keepLeastSize();
    // Without a window manager nobody acts on a state change: the window takes `target` itself
    // if it is still where it was a moment later.
    void settle(const QRect& from, const QRect& target);

    QWidget& window_;
    ProductionBand& band_;
    ResultPanel& panel_;
    QRect normal_;  // the geometry before full screen
    bool fitted_ = false;
};

}  // namespace app
