#include "production/result_view.h"

#include "records/record_store.h"

namespace production {
namespace {

// Okabe and Ito's palette, chosen to stay apart for protan, deutan and tritan vision.
constexpr std::uint32_t kBlue = 0x0072B2;
constexpr std::uint32_t kVermillion = 0xD55E00;
constexpr std::uint32_t kYellow = 0xF0E442;
constexpr std::uint32_t kReddishPurple = 0xCC79A7;
constexpr std::uint32_t kLightGrey = 0xE6E6E6;
constexpr std::uint32_t kDarkGrey = 0x3C3C3C;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The row's detail in the words an operator at the line uses.
std::string failureReason(const DeviceOutcome& device) {
    if (device.recordError) {
        return "Record not stored";
    }
    const std::string& detail = device.detail;
    const std::string& code = device.outcome.code;
    if (detail == "no tag") {
        return "No tag on the reader";
    }
    if (detail == "collision") {
        return "More than one tag on the reader";
    }
    if (detail == "inventory failed") {
        return "Tag did not answer";
    }
    if (detail == "code too long") {
        return "Code too long for the tag";
    }
    if (startsWith(detail, "write failed")) {
        return "Tag not written";
    }
    if (startsWith(detail, "verify read failed")) {
        return "Verify read failed";
    }
    if (startsWith(detail, "verify read ")) {
        return "Verify read " + detail.substr(12) + ", expected " + code;
    }
    return "Tag not written";
}

std::string deviceLine(const reader::Outcome& outcome) {
    std::string line = outcome.model + "   " + outcome.current;
    if (!outcome.uid.empty()) {
        line += "   UID " + outcome.uid;
    }
    return line;
}

}  // namespace

ResultView deviceView(const DeviceOutcome& device) {
    ResultView view;
    view.device = deviceLine(device.outcome);
    if (!device.labelError.empty()) {
        view.label = "Label not printed: " + device.labelError;
    }
    if (device.outcome.passed && device.result == records::kPass) {
        view.state = PanelState::Pass;
        view.word = "PASS";
        view.symbol = "\u2714";  // heavy check mark
        view.background = kBlue;
        view.foreground = kWhite;
    } else if (device.result == records::kDuplicate) {
        view.state = PanelState::Duplicate;
        view.word = "DUPLICATE";
        view.symbol = "\u26A0";  // warning sign
        view.reason = "Already written" +
                      (device.detail.size() > 16 && startsWith(device.detail, "already written")
                           ? device.detail.substr(15)
                           : std::string());
        view.background = kYellow;
        view.foreground = kBlack;
    } else {
        view.state = PanelState::Fail;
        view.word = "FAIL";
        view.symbol = "\u2718";  // heavy ballot X
        view.reason = failureReason(device);
        view.background = kVermillion;
        view.foreground = kWhite;
    }
    return view;
}

ResultView stationView(StationCondition condition) {
    ResultView view;
    switch (condition) {
        case StationCondition::WaitingForDevice:
            view.state = PanelState::WaitingForDevice;
            view.word = "WAITING FOR DEVICE";
            view.symbol = "\u2026";  // ellipsis
            view.reason = "Lay the next device on the reader";
            view.background = kLightGrey;
            view.foreground = kBlack;
            break;
        case StationCondition::ReaderLost:
            view.state = PanelState::ReaderLost;
            view.word = "READER LOST";
            view.symbol = "\u2298";  // circled division slash
            view.reason = "Check the reader's cable, then Detect Product";
            view.background = kDarkGrey;
            view.foreground = kWhite;
            break;
        case StationCondition::RecordsOffline:
            view.state = PanelState::RecordsOffline;
            view.word = "RECORDS OFFLINE";
            view.symbol = "\u26C1";  // stacked disks: the store
            view.reason = "Devices wait until a record can be stored";
            view.background = kReddishPurple;
            view.foreground = kBlack;
            break;
    }
    return view;
}

}  // namespace production
