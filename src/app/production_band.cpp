#include "app/production_band.h"

#include "production/result_view.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "production/device_cycle.h"

namespace app {
namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* label = new QLabel(parent);  // owned by its Qt parent
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

// The logo ends at 457; the band follows it, and the window grows by its height.
constexpr int kBandTop = 462;

}  // namespace

BandFigures figuresOf(production::DeviceCycle& cycle) {
    const production::Counters& counters = cycle.counters();
    return {counters.passes(), counters.failures(), counters.total(), counters.yieldPercent(),
            cycle.store().status()};
}

ProductionBand::ProductionBand(QWidget* parent, bool recordsRow, bool recordsButton)
    : QFrame(parent) {
    setObjectName("ProductionBand");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setGeometry(0, kBandTop, 407, kHeight + (recordsRow ? kRecordsRowHeight : 0));
    passes_ = makeLabel(this, "PassCount", {8, 5, 90, 18});
    failures_ = makeLabel(this, "FailCount", {100, 5, 90, 18});
    total_ = makeLabel(this, "TotalCount", {192, 5, 90, 18});
    yield_ = makeLabel(this, "YieldPercent", {284, 5, 115, 18});
    lastUid_ = makeLabel(this, "LastUid", {8, 26, 180, 18});
    state_ = makeLabel(this, "StationState", {192, 26, 145, 18});
    records_ = makeLabel(this, "RecordsState", {8, 47, 391, 18});
    records_->setAutoFillBackground(true);
    records_->setVisible(recordsRow);
    if (recordsButton) {
        auto* records = new QPushButton("Records", this);  // owned by the band
        records->setObjectName("RecordsButton");
        records->setGeometry(341, 24, 58, 22);
        connect(records, &QPushButton::clicked, this, &ProductionBand::recordsClicked);
    }
}

void ProductionBand::showFigures(const BandFigures& figures) {
    const std::string text = production::recordsBandText(figures.records);
    records_->setText(QString::fromStdString(text));
    QPalette palette = records_->palette();
    palette.setColor(QPalette::Window,
                     text.empty() ? this->palette().color(QPalette::Window) : QColor(255, 255, 0));
    records_->setPalette(palette);
    passes_->setText(QString("Pass: %1").arg(figures.passes));
    failures_->setText(QString("Fail: %1").arg(figures.failures));
    total_->setText(QString("Total: %1").arg(figures.total));
    yield_->setText(QString("Yield: %1 %").arg(figures.yieldPercent, 0, 'f', 1));
}

void ProductionBand::showState(const std::string& state, const std::string& uid) {
    state_->setText(QString::fromStdString(state));
    lastUid_->setText("UID: " + QString::fromStdString(uid));
}

std::string ProductionBand::stateText() const {
    return state_->text().toStdString();
}

std::string ProductionBand::recordsText() const {
    return records_->text().toStdString();
}

}  // namespace app
