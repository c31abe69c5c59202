#include "production/device_cycle.h"

#include <algorithm>
#include <cctype>

#include "reader/tag_exchange.h"

namespace production {
namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

DeviceCycle::DeviceCycle(config::ProductionSettings settings,
                         std::unique_ptr<records::RecordStore> store, records::Clock clock)
    : settings_(std::move(settings)),
      store_(std::move(store)),
      clock_(std::move(clock)),
      counters_(*store_, settings_.station, clock_) {}

DeviceOutcome DeviceCycle::write(reader::CCR95HFDLLWORKER& binding, reader::OperatorPanel& panel,
                                 const CycleHooks& hooks, Trigger trigger,
                                 const reader::Inventory* found) {
    DeviceOutcome device;
    reader::Outcome& out = device.outcome;
    out.model = panel.modelText();
    out.current = panel.currentText();
    if (trigger == Trigger::Button) {
        panel.log("Write Button Click");
        hooks.select(out.model, out.current);
        panel.log("Write Button clicked,SelectModule=" + out.model + ",Current=" + out.current);
    } else {
        hooks.select(out.model, out.current);
        panel.log("Auto Write, UID=" + (found ? found->uid : std::string()) +
                  ",SelectModule=" + out.model + ",Current=" + out.current);
    }
    hooks.remember(out.model, out.current);
    out.code = panel.codeText();

    const auto show = [&](const std::string& status, std::uint32_t colour) {
        panel.setColor(reader::Field::WriteResult, colour);
        panel.setText(reader::Field::WriteResult, status);
        out.status = status;
        out.colour = colour;
    };
    const auto recordFailed = [&](const records::RecordError& error) {
        device.recordError = true;
        device.result.clear();
        panel.log(std::string("Record Error : ") + error.what());
        show("Record Error", reader::kRed);
        out.passed = false;
        if (out.reason.empty()) {
            out.reason = error.what();
        }
        if (hooks.recordError) {
            hooks.recordError(error.what());
        }
        return device;
    };
    // The row is stored before anything tells the operator the device is done.
    const auto record = [&](const char* result, const std::string& detail) {
        records::DeviceRecord row{records::recordTime(clock_()),
                                  settings_.station,
                                  out.model,
                                  out.current,
                                  out.code,
                                  out.uid,
                                  result,
                                  detail};
        store_->add(row);
        device.result = result;
        device.detail = detail;
        counters_.count(result, out.uid);
    };
    const auto fail = [&](const std::string& reason, const std::string& detail) {
        panel.log(reason);
        out.reason = reason;
        try {
            record(records::kFail, detail);
        } catch (const records::RecordError& error) {
            return recordFailed(error);
        }
        show("Write Fail", reader::kRed);
        return device;
    };

    const bool addressed = settings_.learnsUid();
    const std::size_t maxLength =
        addressed ? reader::kMaxAddressedCodeLength : reader::kMaxCodeLength;
    if (out.code.size() > maxLength) {
        return fail("Error : Write block 0 not sent, code too long (" +
                        std::to_string(out.code.size()) + " characters, at most " +
                        std::to_string(maxLength) + "):" + out.code,
                    "code too long");
    }

    std::string detail;
    if (addressed) {
        reader::Inventory looked;
        if (trigger == Trigger::Button || found == nullptr) {
            looked = reader::runInventory(binding);
        } else {
            looked = *found;
        }
        const std::string inventoryText = "(Request=" + looked.request + "):" + looked.answer;
        switch (looked.presence) {
            case reader::TagPresence::Found:
                break;
            case reader::TagPresence::None:
                return fail("Error : Write block 0 not sent, no tag answered the inventory " +
                                inventoryText,
                            "no tag");
            case reader::TagPresence::Collision:
                return fail(
                    "Error : Write block 0 not sent, more than one tag answered the "
                    "inventory " +
                        inventoryText,
                    "collision");
            case reader::TagPresence::Unreadable:
            case reader::TagPresence::ReaderError:
                return fail("Error : Write block 0 not sent, inventory failed " + inventoryText,
                            "inventory failed");
        }
        out.uid = looked.uid;
        if (trigger == Trigger::Button) {
            panel.log("Tag UID=" + out.uid + " (Request=" + looked.request +
                      "),Response:" + looked.answer);
        }

        if (settings_.duplicateGuard) {
            std::optional<records::DeviceRecord> earlier;
            try {
                earlier = store_->findPassed(out.uid);
            } catch (const records::RecordError& error) {
                return recordFailed(error);
            }
            if (earlier) {
                panel.log("Already written, UID=" + out.uid + " at " + earlier->time +
                          ",Model=" + earlier->model + ",Current=" + earlier->current);
                if (trigger == Trigger::Button && hooks.confirmRewrite &&
                    hooks.confirmRewrite(*earlier)) {
                    panel.log("Rewrite confirmed, UID=" + out.uid);
                    detail = "override";
                } else {
                    out.reason = "already written at " + earlier->time;
                    try {
                        record(records::kDuplicate, out.reason);
                    } catch (const records::RecordError& error) {
                        return recordFailed(error);
                    }
                    show("Already written", reader::kYellow);
                    return device;
                }
            }
        }
    }

    const reader::BlockExchange written = reader::writeBlock0(binding, out.code, out.uid);
    panel.log("Write iRet=" + std::to_string(written.callResult));
    out.answer = written.answer;
    if (!written.good) {
        return fail(
            "Error : Write block 0 (Request=" + written.request + ") Fail:" + written.answer,
            "write failed: " + written.answer);
    }
    panel.log("Write block 0 (Request=" + written.request + "),Response:" + written.answer);

    if (settings_.verify) {
        const reader::BlockExchange read = reader::readBlock0(binding, out.uid);
        panel.log("Verify block 0 (Request=" + read.request + "),Response:" + read.answer);
        out.answer = read.answer;
        if (!read.good || upper(read.data) != upper(out.code)) {
            return fail(
                "Error : Verify block 0 read " + read.data + ", expected " + out.code,
                read.good ? "verify read " + read.data : "verify read failed: " + read.answer);
        }
    }

    // Continuous mode's label comes just before the row, so that the row says when none came out.
    if (hooks.labelBeforeRecord && hooks.deviceLabel) {
        device.labelError = hooks.deviceLabel(out);
        if (!device.labelError.empty()) {
            detail += (detail.empty() ? "" : ", ") + std::string("label not printed: ") +
                      device.labelError;
        }
    }
    try {
        record(records::kPass, detail);
    } catch (const records::RecordError& error) {
        return recordFailed(error);
    }
    device.outcome.passed = true;
    show("Write Successful", reader::kGreen);
    if (hooks.labelBeforeRecord) {
        device.labelled = hooks.deviceLabel && device.labelError.empty();
    } else if (hooks.deviceLabel) {
        hooks.deviceLabel(out);
        device.labelled = true;
    } else if (hooks.printLabel) {
        hooks.printLabel(out.current);
        device.labelled = true;
    }
    return device;
}

}  // namespace production
