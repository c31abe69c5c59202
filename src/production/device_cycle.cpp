#include "production/device_cycle.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "reader/tag_exchange.h"
#include "reader/tag_write.h"

namespace production {
namespace {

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
    DeviceWrite(const config::ProductionSettings& settings, records::RecordStore& store,
                const records::Clock& clock, Counters& counters, reader::ReaderBinding& binding,
                reader::OperatorPanel& panel, const CycleHooks& hooks, Trigger trigger,
                const reader::Inventory* found)
        : settings_(settings),
          store_(store),
          clock_(clock),
          counters_(counters),
          binding_(binding),
          panel_(panel),
          hooks_(hooks),
          trigger_(trigger),
          found_(found) {}

    DeviceOutcome run() {
        out() = reader::beginWrite(panel_, hooks_, trigger_,
                                   found_ != nullptr ? found_->uid : std::string());
        const bool addressed = settings_.learnsUid();
        if (const std::string tooLong = reader::codeTooLong(out().code, addressed);
            !tooLong.empty()) {
            return fail(tooLong, "code too long");
        }
        if (addressed && (!learnUid() || (settings_.duplicateGuard && !guardDuplicate()))) {
            return device_;
        }
        if (!writeCode() || (settings_.verify && !verify())) {
            return device_;
        }
        if (hooks_.labelBeforeRecord) {
            labelBeforeRecord();
        }
        if (!stored(records::kPass, detail_)) {
            return device_;
        }
        out().passed = true;
        reader::showWriteSuccessful(panel_, out());
        if (hooks_.labelBeforeRecord) {
            device_.labelled = hooks_.deviceLabel && device_.labelError.empty();
        } else if (hooks_.deviceLabel) {
            hooks_.deviceLabel(out());
            device_.labelled = true;
        } else if (hooks_.printLabel) {
            hooks_.printLabel(out().current);
            device_.labelled = true;
        }
        return device_;
    }

private:
    reader::Outcome& out() { return device_.outcome; }

    // Inventory, or the look that saw the tag: the UID the write is addressed to.
    bool learnUid() {
        const reader::Inventory looked = trigger_ == Trigger::Button || found_ == nullptr
                                             ? reader::runInventory(binding_)
                                             : *found_;
        const std::string inventoryText = "(Request=" + looked.request + "):" + looked.answer;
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
            panel_.log("Tag UID=" + out().uid + " (Request=" + looked.request +
                       "),Response:" + looked.answer);
        }
        return true;
    }

    // A UID that already passed is refused, unless the operator asks for it again.
    bool guardDuplicate() {
        std::optional<records::DeviceRecord> earlier;
        try {
            earlier = store_.findPassed(out().uid);
        } catch (const records::RecordError& error) {
            recordFailed(error);
            return false;
        }
        if (!earlier) {
            return true;
        }
        panel_.log("Already written, UID=" + out().uid + " at " + earlier->time +
                   ",Model=" + earlier->model + ",Current=" + earlier->current);
        if (trigger_ == Trigger::Button && hooks_.confirmRewrite &&
            hooks_.confirmRewrite(*earlier)) {
            panel_.log("Rewrite confirmed, UID=" + out().uid);
            detail_ = "override";
            return true;
        }
        out().reason = "already written at " + earlier->time;
        if (stored(records::kDuplicate, out().reason)) {
            reader::showWriteStatus(panel_, out(), "Already written", reader::kYellow);
        }
        return false;
    }

    bool writeCode() {
        const reader::BlockExchange written = reader::sendCode(binding_, panel_, out(), out().uid);
        if (!written.good) {
            fail(reader::writeRefused(written), "write failed: " + written.answer);
            return false;
        }
        panel_.log(reader::writeConfirmed(written));
        device_.written = true;
        return true;
    }

    // Reads block 0 back: the tag must hold the code sent.
    bool verify() {
        const reader::BlockExchange read = reader::readBlock0(binding_, out().uid);
        panel_.log("Verify block 0 (Request=" + read.request + "),Response:" + read.answer);
        out().answer = read.answer;
        if (read.good && upper(read.data) == upper(out().code)) {
            device_.verified = true;
            return true;
        }
        fail("Error : Verify block 0 read " + read.data + ", expected " + out().code,
             read.good ? "verify read " + read.data : "verify read failed: " + read.answer);
        return false;
    }

    // Continuous mode's label comes just before the row, so that the row says when none came out.
    void labelBeforeRecord() {
        if (!hooks_.deviceLabel) {
            return;
        }
        device_.labelError = hooks_.deviceLabel(out());
        if (!device_.labelError.empty()) {
            detail_ += (detail_.empty() ? "" : ", ") + std::string("label not printed: ") +
                       device_.labelError;
        }
    }

    // Stores the row before anything tells the operator the device is done.
    bool stored(const char* result, const std::string& detail) {
        device_.verdict = result;
        device_.detail = detail;
        try {
            store_.add(records::DeviceRecord{records::recordTime(clock_()), settings_.station,
                                             out().model, out().current, out().code, out().uid,
                                             result, detail});
        } catch (const records::RecordError& error) {
            recordFailed(error);
            return false;
        }
        device_.result = result;
        counters_.count(result, out().uid);
        return true;
    }

    DeviceOutcome fail(const std::string& reason, const std::string& detail) {
        panel_.log(reason);
        out().reason = reason;
        if (stored(records::kFail, detail)) {
            reader::showWriteFail(panel_, out());
        }
        return device_;
    }

    void recordFailed(const records::RecordError& error) {
        device_.recordError = true;
        device_.result.clear();
        panel_.log(std::string("Record Error : ") + error.what());
        reader::showWriteStatus(panel_, out(), "Record Error", reader::kRed);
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
    reader::OperatorPanel& panel_;
    const CycleHooks& hooks_;
    Trigger trigger_;
    const reader::Inventory* found_;
    DeviceOutcome device_;
    std::string detail_;  // the passing row's detail: "override" for a confirmed rewrite
};

}  // namespace

DeviceCycle::DeviceCycle(config::ProductionSettings settings,
                         std::unique_ptr<records::RecordStore> store, records::Clock clock)
    : settings_(std::move(settings)),
      store_(std::move(store)),
      clock_(std::move(clock)),
      counters_(*store_, settings_.station, clock_) {}

DeviceOutcome DeviceCycle::write(reader::ReaderBinding& binding, reader::OperatorPanel& panel,
                                 const CycleHooks& hooks, Trigger trigger,
                                 const reader::Inventory* found) {
    return DeviceWrite(settings_, *store_, clock_, counters_, binding, panel, hooks, trigger, found)
        .run();
}

}  // namespace production
