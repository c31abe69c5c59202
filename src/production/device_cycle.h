#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "config/production_settings.h"
#include "production/counters.h"
#include "reader/operator_view.h"
#include "reader/outcome.h"
#include "reader/reader_binding.h"
#include "reader/tag_exchange.h"
#include "reader/tag_write.h"
#include "records/record_store.h"
#include "records/record_time.h"

namespace production {

using Trigger = reader::WriteTrigger;

// What became of the selection memory file, saved before anything is sent to the tag.
struct MemoryResult {
    enum class Status { NotAsked, Saved, NotSaved };
    Status status = Status::NotAsked;
    std::string message;  // not saved: why (the remember hook's error); the write stopped there
};

// What became of a device's label.
struct LabelResult {
    enum class Status { NotAsked, Printed, NotPrinted };
    Status status = Status::NotAsked;
    // Not printed: the printer's message for the operator, naming the label's text
    // (label::PrintError's). The panel and the row keep it short (shortLabelProblem).
    std::string message;

    static LabelResult printed() { return {Status::Printed, {}}; }
    static LabelResult notPrinted(std::string why) { return {Status::NotPrinted, std::move(why)}; }
};

// What the write needs of its surroundings besides the operator view: the original
// write's hooks (select, remember, print the label) and production mode's own.
struct CycleHooks : reader::WriteHooks {
    CycleHooks() = default;
    explicit CycleHooks(reader::WriteHooks write) : reader::WriteHooks(std::move(write)) {}

    // Prints a device's label, used in place of printLabel when set: the text (the current)
    // and, in production mode, the DataMatrix code's text (label::deviceLabelCode; drawn when
    // [PRINT] asks for it). A label that did not come out is its result, never an exception.
    // Continuous mode prints it just before the row, so that the row's detail says when none
    // came out; a button write prints it once the row is stored.
    std::function<LabelResult(const std::string& text, const std::string& dataMatrix)>
        printDeviceLabel;
    // A button write of a UID that already passed: true writes it again.
    std::function<bool(const records::DeviceRecord& earlier)> confirmRewrite;
    // A record could not be stored or looked up: tell the operator.
    std::function<void(const std::string& message)> recordError;
    // Asked before anything is sent, the memory file included, with the model and current the
    // device would get: why this device must not be written (its work order is complete, or
    // runs with another model or current); empty writes it. No row is stored for a device held
    // back.
    std::function<std::string(const std::string& model, const std::string& current)> holdBack;
    // Taken before holdBack and kept to the device's end (the work order's lock); may throw.
    std::function<std::shared_ptr<void>()> holdOrder;
    // A device passed (its row stored, before its label): its work order counts it. Reports its
    // own failures; never throws.
    std::function<void(const reader::Outcome& outcome)> passed;
    // The running work order's number, asked once a device is to be written: its rows carry it.
    std::function<std::string()> workOrder;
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
    MemoryResult memory;
    std::string heldBack;  // holdBack's reason: nothing was sent
    // Asked once the tag holds the code (verified when asked): continuous mode's before the
    // row, so its label may have come out for a device whose row the store then refused.
    LabelResult label;
    // The label as the result panel and the window read it until they read `label`: labelled
    // once the row is stored and the label came out; labelError why not, in short
    // (shortLabelProblem).
    bool labelled = false;
    std::string labelError;
};

// One device's write. Production mode's: the tag's UID (Inventory) when the
// settings ask for it, the duplicate guard, the write addressed to that UID,
// the verify, the record, then the label. Without production mode (settings not
// enabled): "Write Data" as the original program wrote, and its label. Texts and
// log lines extend those of the original write.
class DeviceCycle {
public:
    // `store` may be a records::MemoryRecordStore when there is no Records file.
    DeviceCycle(config::ProductionSettings settings, std::unique_ptr<records::RecordStore> store,
                records::Clock clock = records::systemClock);

    // Button: learns the UID itself. Automatic: `found` is the look that saw the tag.
    // The memory file and the label are results in the outcome: a memory that cannot be saved
    // ends the write before the tag, a label that did not come out leaves the device passed.
    DeviceOutcome run(reader::ReaderBinding& binding, reader::OperatorView& view,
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
