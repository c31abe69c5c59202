#pragma once

#include <QFrame>
#include <string>

#include "records/record_store.h"

class QLabel;
class QPushButton;

namespace production {
class DeviceCycle;
}

namespace app {

// What the band's figures show: the station's counters and how its store stands.
struct BandFigures {
    int passes = 0;
    int failures = 0;
    int total = 0;
    double yieldPercent = 0.0;
    records::StoreStatus records;
};

// The figures as the cycle has them now; asks nothing of the store (its status is the one it
// reported after its last call). Taken where the cycle runs, shown on the window's thread.
BandFigures figuresOf(production::DeviceCycle& cycle);

// Production mode's band below the logo: the counters (PassCount, FailCount, TotalCount,
// YieldPercent), the device's UID (LastUid), the station's state (StationState), with the
// line's server a row for it (RecordsState), and with Records a Records button
// (RecordsButton). Object name ProductionBand.
class ProductionBand : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    // With the records on the line's server the band has a row for the server's state.
    static constexpr int kRecordsRowHeight = 22;

    ProductionBand(QWidget* parent, bool recordsRow, bool recordsButton);

    void showFigures(const BandFigures& figures);
    // The station's state and the UID of the device shown (empty: none).
    void showState(const std::string& state, const std::string& uid);
    std::string stateText() const;
    std::string recordsText() const;

signals:
    void recordsClicked();

private:
    QLabel* passes_;
    QLabel* failures_;
    QLabel* total_;
    QLabel* yield_;
    QLabel* lastUid_;
    QLabel* state_;
    QLabel* records_;
};

}  // namespace app
