#pragma once

#include <QFrame>

#include "production/station_state.h"

class QLabel;

namespace app {

// Production mode's big result, read from two metres: the state's symbol and word (at least
// 48 pixels high, larger as the panel grows, e.g. in full screen), the reason in plain words,
// the device's model, current and UID, a label that did not come out, and a line's condition
// beside a device's result in its own colours. Each part has an object name: ResultSymbol,
// ResultWord, ResultReason, ResultDevice, ResultLabel, ResultNotice, LabelFailures.
class ResultPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMinimumWordPixels = 48;

    explicit ResultPanel(QWidget* parent);

    void display(const production::station::Panel& panel);
    const production::station::Panel& shown() const { return shown_; }
    // Devices of this run whose label did not come out; the line is hidden while there are none.
    void setLabelFailures(int count);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFonts();

    production::station::Panel shown_;
    QLabel* symbol_;
    QLabel* word_;
    QLabel* reason_;
    QLabel* device_;
    QLabel* label_;
    QLabel* notice_;
    QLabel* labelFailures_;
};

}  // namespace app
