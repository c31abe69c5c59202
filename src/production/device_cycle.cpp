/*
 * Takes one device from the operator's selection to a written tag, a stored row and a label.
 * DeviceCycle owns what lasts between devices (settings, store, clock, counters) and makes a fresh
 * DeviceWrite for each run. There the steps follow in a fixed order and share one DeviceOutcome,
 * which each fills in and which is returned wherever the write ends. With production mode on, an
 * ending after the memory step goes through stored(), so the operator is shown a pass, fail or
 * duplicate only once its row exists; a store failure shows "Record Error" instead.
 */
#include "production/device_cycle.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>

#include "label/data_matrix.h"
#include "production/label_streak.h"
#include "reader/tag_exchange.h"
#include "reader/tag_write.h"

namespace production {
namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char above 127 can have. verify() uses this to compare codes regardless of case.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// One device's write. The reader layer's write steps, and around them what
// production mode adds: learn the UID, guard against duplicates, verify, record.
// Each step returns false when the write ends there; `device_` then says why.
class DeviceWrite {
public:
    // Settings, store, clock, counters, binding, view and hooks are kept as references and `found`
    // as a bare pointer, so all must outlive the object. DeviceCycle::run meets this by using it
    // as a temporary within one call.
    DeviceWrite(const config::ProductionSettings& settings, records::RecordStore& store,
                const records::Clock& clock, Counters& counters, reader::ReaderBinding& binding,
                reader::OperatorView& view, const CycleHooks& hooks, Trigger trigger,
                const reader::Inventory* found)
        : settings_(settings),
          store_(store),
          clock_(clock),
          counters_(counters),
          binding_(binding),
          view_(view),
          hooks_(hooks),
          trigger_(trigger),
          found_(found) {}

    DeviceOutcome run() {
        // The local pointer keeps the hold until run() returns by whatever path, so the holdBack
        // question, the row and the passed hook all fall under the same hold. The cast below only
        // quiets a warning about an unused variable.
        const std::shared_ptr<void> orderHeld = hooks_.holdOrder ? hooks_.holdOrder() : nullptr;
        static_cast<void>(orderHeld);
        if (hooks_.holdBack) {
            // This must stay ahead of begin() and runOriginal(), since both save the memory file.
            // The return comes before any call to stored(), so a device held back leaves no row
            // and no count.
            if (const std::string why = hooks_.holdBack(view_.modelText(), view_.currentText());
                !why.empty()) {
                device_.heldBack = why;
                out().reason = why;
                view_.log("Error : " + why + ", nothing sent");
                reader::showWriteStatus(view_, out(), why, reader::kYellow);
                return device_;
            }
        }
        if (hooks_.workOrder) {
            // Asked after the hold and the holdBack question, and before any step that can store a
            // row, so that failed and duplicate rows carry the number too.
            order_ = hooks_.workOrder();
        }
        if (!settings_.enabled) {
            return runOriginal();
        }
        if (!begin()) {
            return device_;
        }
        const bool addressed = settings_.learnsUid();
        // Checked before any exchange with the tag. The limit depends on whether the write is
        // addressed to a UID, so the same flag is passed on.
        if (const std::string tooLong = reader::codeTooLong(out().code, addressed);
            !tooLong.empty()) {
            return fail(tooLong, "code too long");
        }
        // The order matters: guardDuplicate() looks up the UID that learnUid() has just set. When
        // the settings do not learn the UID, the guard is skipped even if it is switched on.
        if (addressed && (!learnUid() || (settings_.duplicateGuard && !guardDuplicate()))) {
            return device_;
        }
        if (!writeCode() || (settings_.verify && !verify())) {
            return device_;
        }
        // Continuous mode's label comes just before the row, so that the row says when none
        // came out; a button write's once the device is recorded.
        const bool labelFirst = trigger_ == Trigger::Automatic;
        if (labelFirst) {
            printLabel();
            // A missing label does not turn the pass into a failure: the row is still stored as a
            // pass, with its detail reading "label not printed: " and the short reason.
            if (device_.label.status == LabelResult::Status::NotPrinted) {
                detail_ += (detail_.empty() ? "" : ", ") + std::string("label not printed: ") +
                           device_.labelError;
            }
        }
        // If the row is refused, the write ends here: no work order counts the device, no success
        // is shown and a button write prints no label.
        if (!stored(records::kPass, detail_)) {
            return device_;
        }
        out().passed = true;
        if (hooks_.passed) {
            hooks_.passed(out());
        }
        reader::showWriteSuccessful(view_, out());
        if (!labelFirst) {
            printLabel();
        }
        // Set only past the stored row. In continuous mode a label may be printed and the row then
        // refused; label.status says Printed while labelled stays false.
        device_.labelled = device_.label.status == LabelResult::Status::Printed;
        return device_;
    }

private:
    reader::Outcome& out() { return device_.outcome; }

    // "Write Data" without production mode: the reader layer's write, its memory and its
    // label (text only, as the window prints it without production mode) kept as results.
    DeviceOutcome runOriginal() {
        reader::WriteHooks write = remembering();
        // Replaces the copied printLabel hook so that the result is kept in device_.label. The
        // second argument is empty: this mode has no DataMatrix text.
        write.printLabel = [this](const std::string& text) { device_.label = labelOf(text, {}); };
        try {
            out() = reader::runTagWrite(binding_, view_, write);
        } catch (...) {
            // memoryFailure_ tells the two kinds of exception apart. If the remember wrapper set
            // it, the failure is already in device_.memory and becomes a normal result; anything
            // else goes on to the caller.
            if (!memoryFailure_) {
                throw;
            }
            return device_;
        }
        device_.written = out().passed;
        if (out().passed && hooks_.passed) {
            hooks_.passed(out());
        }
        if (device_.label.status == LabelResult::Status::NotPrinted) {
            device_.labelError = shortLabelProblem(device_.label.message);
        }
        device_.labelled = device_.label.status == LabelResult::Status::Printed;
        return device_;
    }

    // The hooks with a remember that keeps what became of the memory file. It still throws,
    // which is how the reader layer's write stops before the tag; run() catches it.
    reader::WriteHooks remembering() {
        // Copies only the WriteHooks part of hooks_, so the caller's hooks stay unchanged. The
        // wrapper captures this and must not be used after the DeviceWrite is gone.
        reader::WriteHooks write = hooks_;
        write.remember = [this](const std::string& model, const std::string& current) {
            try {
                hooks_.remember(model, current);
            } catch (const std::exception& error) {
                device_.memory = {MemoryResult::Status::NotSaved, error.what()};
                // Only errors derived from std::exception are recorded here. Anything else passes
                // through with memoryFailure_ unset, so the callers rethrow it.
                memoryFailure_ = std::current_exception();
                throw;
            }
            device_.memory.status = MemoryResult::Status::Saved;
        };
        return write;
    }

    // Opens the write; false when the memory could not be saved (nothing was sent).
    bool begin() {
        try {
            // A UID already seen by the look is handed over at the start; without a look it is
            // empty and learnUid() fills it in later if the settings ask for it.
            out() = reader::beginWrite(view_, remembering(), trigger_,
                                       found_ != nullptr ? found_->uid : std::string());
        } catch (...) {
            if (!memoryFailure_) {
                throw;
            }
            return false;
        }
        return true;
    }

    // Production mode's label: the current's text and the device's DataMatrix code.
    void printLabel() {
        device_.label = labelOf(out().current, label::deviceLabelCode(out().uid, out().model,
                                                                      out().current, out().code));
        if (device_.label.status == LabelResult::Status::NotPrinted) {
            device_.labelError = shortLabelProblem(device_.label.message);
        }
    }

    // printDeviceLabel wins over printLabel. The plain hook returns nothing, so its label counts
    // as printed once the call returns; with neither hook set the status stays NotAsked.
    LabelResult labelOf(const std::string& text, const std::string& dataMatrix) {
        if (hooks_.printDeviceLabel) {
            return hooks_.printDeviceLabel(text, dataMatrix);
        }
        if (hooks_.printLabel) {
            hooks_.printLabel(text);  // text only; a failure is the hook's own to report
            return LabelResult::printed();
        }
        return {};
    }

    // Inventory, or the look that saw the tag: the UID the write is addressed to.
    bool learnUid() {
        // A button write always runs its own inventory, even when `found` is given, because the
        // tag on the reader may have changed since. Continuous mode uses the look that triggered
        // it and saves an exchange.
        const reader::Inventory looked = trigger_ == Trigger::Button || found_ == nullptr
                                             ? reader::runInventory(binding_)
                                             : *found_;
        const std::string inventoryText = "(Request=" + looked.request + "):" + looked.answer;
        // Only exactly one readable tag lets the write go on. Each other case stores a failed row
        // through fail(), with the full exchange in the log and a short detail in the row.
        switch (looked.presence) {
            case reader::TagPresence::Found:
                break;
            case reader::TagPresence::None:
                fail("Error : Write block 0 not sent, no tag answered the inventory " +
                         inventoryText,
                     "no tag");
                return false;
            case reader::TagPresence::Collision:
                fail(
                    "Error : Write block 0 not sent, more than one tag answered the "
                    "inventory " +
                        inventoryText,
                    "collision");
                return false;
            case reader::TagPresence::Unreadable:
            case reader::TagPresence::ReaderError:
                fail("Error : Write block 0 not sent, inventory failed " + inventoryText,
                     "inventory failed");
                return false;
        }
        out().uid = looked.uid;
        if (trigger_ == Trigger::Button) {
            view_.log("Tag UID=" + out().uid + " (Request=" + looked.request +
                      "),Response:" + looked.answer);
        }
        return true;
    }

    // A UID that already passed is refused, unless the operator asks for it again.
    bool guardDuplicate() {
        std::optional<records::DeviceRecord> earlier;
        try {
            // When the store cannot answer, the write ends before the tag is touched: a duplicate
            // could not be ruled out.
            earlier = store_.findPassed(out().uid);
        } catch (const records::RecordError& error) {
            recordFailed(error);
            return false;
        }
        if (!earlier) {
            return true;
        }
        view_.log("Already written, UID=" + out().uid + " at " + earlier->time +
                  ",Model=" + earlier->model + ",Current=" + earlier->current);
        // Only a button write may ask the operator. In continuous mode, or without the hook, a
        // known UID is refused without a question.
        if (trigger_ == Trigger::Button && hooks_.confirmRewrite &&
            hooks_.confirmRewrite(*earlier)) {
            view_.log("Rewrite confirmed, UID=" + out().uid);
            // Kept for the passing row only. If the write or the verify then fails, that row
            // carries the failure's own detail.
            detail_ = "override";
            return true;
        }
        out().reason = "already written at " + earlier->time;
        // The refusal gets a row of its own. If that row cannot be stored, "Already written" is
        // not shown, so the "Record Error" status from recordFailed() stays visible.
        if (stored(records::kDuplicate, out().reason)) {
            reader::showWriteStatus(view_, out(), "Already written", reader::kYellow);
        }
        return false;
    }

    // Sets written as soon as the tag confirms the code, ahead of the verify. A device can
    // therefore be written and still end with a failed row, when the read back does not match.
    bool writeCode() {
        const reader::BlockExchange written = reader::sendCode(binding_, view_, out(), out().uid);
        if (!written.good) {
            fail(reader::writeRefused(written), "write failed: " + written.answer);
            return false;
        }
        view_.log(reader::writeConfirmed(written));
        device_.written = true;
        return true;
    }

    // Reads block 0 back: the tag must hold the code sent.
    bool verify() {
        const reader::BlockExchange read = reader::readBlock0(binding_, out().uid);
        view_.log("Verify block 0 (Request=" + read.request + "),Response:" + read.answer);
        // The outcome's answer becomes that of the read back, whether or not the codes match.
        out().answer = read.answer;
        // Case is ignored because only the digits count: "00ab" read back matches "00AB" sent. A
        // failed read never passes, whatever its data holds.
        if (read.good && upper(read.data) == upper(out().code)) {
            device_.verified = true;
            return true;
        }
        // The row's detail separates a tag that answered with another code from a read that
        // failed; the log line has the same form for both.
        fail("Error : Verify block 0 read " + read.data + ", expected " + out().code,
             read.good ? "verify read " + read.data : "verify read failed: " + read.answer);
        return false;
    }

    // Stores the row before anything tells the operator the device is done.
    bool stored(const char* result, const std::string& detail) {
        // verdict and detail are set before the store is asked, so they survive a refused row.
        // result is set only after add() returns, which makes an empty result mean that no row was
        // stored.
        device_.verdict = result;
        device_.detail = detail;
        try {
            store_.add(records::DeviceRecord{records::recordTime(clock_()), settings_.station,
                                             out().model, out().current, out().code, out().uid,
                                             result, detail, order_});
        } catch (const records::RecordError& error) {
            recordFailed(error);
            return false;
        }
        device_.result = result;
        // Must follow add(): the counters may load the day's figures from the store at this point
        // and then expect the new row to be among them.
        counters_.count(result, out().uid);
        return true;
    }

    // Logs, sets the reason and stores a failed row; the failure display appears only if that row
    // was stored. The outcome is returned so that run() can pass it straight on, while the steps
    // ignore it and return false.
    DeviceOutcome fail(const std::string& reason, const std::string& detail) {
        view_.log(reason);
        out().reason = reason;
        if (stored(records::kFail, detail)) {
            reader::showWriteFail(view_, out());
        }
        return device_;
    }

    // Clears result but leaves verdict and written, so the caller can still tell that a tag was
    // written without a row. An earlier reason, such as a failed verify, is kept; the store's
    // message is used only when there is none.
    void recordFailed(const records::RecordError& error) {
        device_.recordError = true;
        device_.result.clear();
        view_.log(std::string("Record Error : ") + error.what());
        reader::showWriteStatus(view_, out(), "Record Error", reader::kRed);
        out().passed = false;
        if (out().reason.empty()) {
            out().reason = error.what();
        }
        if (hooks_.recordError) {
            hooks_.recordError(error.what());
        }
    }

    const config::ProductionSettings& settings_;
    records::RecordStore& store_;
    const records::Clock& clock_;
    Counters& counters_;
    reader::ReaderBinding& binding_;
    reader::OperatorView& view_;
    const CycleHooks& hooks_;
    Trigger trigger_;
    const reader::Inventory* found_;
    DeviceOutcome device_;
    // Set by the remember wrapper and tested by begin() and runOriginal(); it is never rethrown
    // from here.
    std::exception_ptr memoryFailure_;
    std::string detail_;  // the passing row's detail: "override" for a confirmed rewrite
    std::string order_;   // the work order the device belongs to
};

}  // namespace

// counters_ is built from *store_, settings_ and clock_, and members are initialised in the order
// the class declares them. counters_ must therefore stay declared last, and `store` must not be
// null.
DeviceCycle::DeviceCycle(config::ProductionSettings settings,
                         std::unique_ptr<records::RecordStore> store, records::Clock clock)
    : settings_(std::move(settings)),
      store_(std::move(store)),
      clock_(std::move(clock)),
      counters_(*store_, settings_.station, clock_) {}

// A new DeviceWrite for each call means that no detail, order or memory failure carries over to
// the next device; only the store and the counters do.
DeviceOutcome DeviceCycle::run(reader::ReaderBinding& binding, reader::OperatorView& view,
                               const CycleHooks& hooks, Trigger trigger,
                               const reader::Inventory* found) {
    return DeviceWrite(settings_, *store_, clock_, counters_, binding, view, hooks, trigger, found)
        .run();
}

}  // namespace production
