#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "config/production_settings.h"
#include "production/counters.h"
#include "reader/operator_panel.h"
#include "reader/outcome.h"
#include "reader/reader_binding.h"
#include "reader/tag_exchange.h"
#include "reader/tag_write.h"
#include "records/record_store.h"
#include "records/record_time.h"

namespace production {

using Trigger = reader::WriteTrigger;

// What the write needs of its surroundings besides the panel: the original
// write's hooks (select, remember, print the label) and production mode's own.
struct CycleHooks : reader::WriteHooks {
    CycleHooks() = default;
    explicit CycleHooks(reader::WriteHooks write) : reader::WriteHooks(std::move(write)) {}

    // Production mode's label for the device, used in place of printLabel when set. With
    // labelBeforeRecord (continuous mode) it runs before the row is stored and returns why no
    // label came out (empty: printed), which the row's detail keeps; otherwise it runs after
    // the row, and a label that did not come out is the hook's own to report.
    std::function<std::string(const reader::Outcome& device)> deviceLabel;
    bool labelBeforeRecord = false;
    // A button write of a UID that already passed: true writes it again.
    std::function<bool(const records::DeviceRecord& earlier)> confirmRewrite;
    // A record could not be stored or looked up: tell the operator.
    std::function<void(const std::string& message)> recordError;
};

struct DeviceOutcome {
    reader::Outcome outcome;   // passed: written, verified when asked, recorded
    std::string result;        // the row's result; empty when no row was stored
    std::string detail;        // the row's detail, also when the store refused the row
    bool recordError = false;  // the store failed: no label, continuous mode pauses
    // The row's result as meant, also when the store refused it; empty when the store failed
    // before the device had a verdict (the duplicate guard's question).
    std::string verdict;
    // The tag confirmed the code: a record error after it leaves a written device without a
    // row, not a failed one.
    bool written = false;
    bool verified = false;  // the code read back is the code sent
    bool labelled = false;
    std::string labelError;  // why the device's label did not come out (continuous mode)
};

// Production mode's write of one device: the tag's UID (Inventory) when the
// settings ask for it, the duplicate guard, the write addressed to that UID,
// the verify, the record, then the label. Texts and log lines extend those of
// the original write.
class DeviceCycle {
public:
    // `store` may be a records::MemoryRecordStore when there is no Records file.
    DeviceCycle(config::ProductionSettings settings, std::unique_ptr<records::RecordStore> store,
                records::Clock clock = records::systemClock);

    // Button: learns the UID itself. Automatic: `found` is the look that saw the tag.
    DeviceOutcome write(reader::ReaderBinding& binding, reader::OperatorPanel& panel,
                        const CycleHooks& hooks, Trigger trigger,
                        const reader::Inventory* found = nullptr);

    const config::ProductionSettings& settings() const { return settings_; }
    records::RecordStore& store() { return *store_; }
    Counters& counters() { return counters_; }
    const Counters& counters() const { return counters_; }

private:
    config::ProductionSettings settings_;
    std::unique_ptr<records::RecordStore> store_;
    records::Clock clock_;
    Counters counters_;
};

}  // namespace production
