#pragma once

#include <QFrame>
#include <string>

#include "production/station_state.h"

class QLabel;

namespace app {

// Production mode's big result, read from two metres: the state's symbol and word (at least 8 %
// of the screen's height, larger as the panel grows), the reason in plain words (at least half
// the word), what to do with the device, the device's model, current and UID, a label that did
// not come out, a line's condition beside a device's result in its own colours, and the model
// and current the next device gets. Each part has an object name: ResultSymbol, ResultWord,
// ResultReason, ResultAction, ResultDevice, ResultLabel, ResultNotice, LabelFailures,
// ResultSelection.
class ResultPanel : public QFrame {
    Q_OBJECT
public:
    explicit ResultPanel(QWidget* parent);

    void display(const production::station::Panel& panel);
    const production::station::Panel& shown() const { return shown_; }
    // Devices of this run whose label did not come out; the line is hidden while there are none.
    void setLabelFailures(int count);
    // The model and current the next device gets (names as the settings file has them);
    // `changed` marks a change made since the last device, until the next one starts.
    void showSelection(const std::string& model, const std::string& current, bool changed);

    // The word's and the reason's least sizes on the screen the panel is on.
    int minimumWordPixels() const;
    // The least size that keeps every part readable at the least sizes.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The largest sizes from the least up that fit the panel's parts into its height.
    void applyFonts();
    void setSizes(int wordPixels);
    int contentHeight() const;
    bool wordsFit() const;

    production::station::Panel shown_;
    QLabel* symbol_;
    QLabel* word_;
    QLabel* reason_;
    QLabel* action_;
    QLabel* device_;
    QLabel* label_;
    QLabel* notice_;
    QLabel* labelFailures_;
    QLabel* selection_;
    bool selectionMarked_ = false;
};

}  // namespace app
