#include "production/result_view.h"

#include <QDateTime>

#include "records/record_store.h"

namespace production {
namespace {

// Okabe and Ito's palette, chosen to stay apart for protan, deutan and tritan vision.
constexpr std::uint32_t kBlue = 0x0072B2;
constexpr std::uint32_t kVermillion = 0xD55E00;
constexpr std::uint32_t kYellow = 0xF0E442;
constexpr std::uint32_t kReddishPurple = 0xCC79A7;
constexpr std::uint32_t kOrange = 0xE69F00;
constexpr std::uint32_t kSkyBlue = 0x56B4E9;
constexpr std::uint32_t kBluishGreen = 0x009E73;
constexpr std::uint32_t kLightGrey = 0xE6E6E6;
constexpr std::uint32_t kDarkGrey = 0x3C3C3C;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The row's detail in the words an operator at the line uses.
std::string failureReason(const std::string& detail, const std::string& code) {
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

// The row keeps the earlier pass's time in UTC; the operator reads it on the local clock.
std::string duplicateReason(const std::string& detail) {
    const std::string at = " at ";
    if (!startsWith(detail, "already written" + at) || detail.size() <= 15 + at.size()) {
        return "Already written" + (detail.size() > 16 && startsWith(detail, "already written")
                                        ? detail.substr(15)
                                        : std::string());
    }
    return "Already written at " + localRecordTime(detail.substr(15 + at.size()));
}

ResultView viewOf(const station::Panel& panel) {
    const Colours colours = coloursFor(panel.tone);
    return {panel.tone,   panel.word,  panel.symbol,       panel.reason,
            panel.device, panel.label, colours.background, colours.foreground};
}

}  // namespace

Colours coloursFor(station::Tone tone) {
    switch (tone) {
        case station::Tone::Waiting:
            return {kLightGrey, kBlack};
        case station::Tone::Writing:
            return {kSkyBlue, kBlack};
        case station::Tone::Pass:
            return {kBlue, kWhite};
        case station::Tone::Fail:
            return {kVermillion, kWhite};
        case station::Tone::Duplicate:
            return {kYellow, kBlack};
        case station::Tone::NotRecorded:
            return {kOrange, kBlack};
        case station::Tone::ReaderLost:
            return {kDarkGrey, kWhite};
        case station::Tone::RecordsOffline:
            return {kReddishPurple, kBlack};
        case station::Tone::PrinterNotReady:
            return {kBluishGreen, kBlack};
    }
    return {kLightGrey, kBlack};
}

std::vector<station::Event> deviceEvents(const DeviceOutcome& device, bool labelBeforeRecord) {
    using namespace station;
    std::vector<Event> events;
    if (!device.outcome.uid.empty()) {
        events.push_back(DeviceFound{device.outcome.uid});
    }
    const std::string& verdict = device.recordError ? device.verdict : device.result;
    if (device.written || verdict == records::kPass) {
        events.push_back(Written{});  // a pass is written, whoever made the outcome
    }
    if (device.verified) {
        events.push_back(Verified{});
    }
    std::vector<Event> label;
    if (!device.labelError.empty()) {
        label.push_back(LabelFailed{device.labelError});
    } else if (device.labelled) {
        label.push_back(LabelPrinted{});
    }
    if (verdict == records::kPass) {
        if (labelBeforeRecord) {
            events.insert(events.end(), label.begin(), label.end());
        }
    } else if (verdict == records::kDuplicate) {
        events.push_back(Duplicate{duplicateReason(device.detail)});
    } else if (!device.heldBack.empty()) {
        events.push_back(WriteFailed{device.heldBack, true});
    } else if (verdict == records::kFail || !device.recordError) {
        events.push_back(WriteFailed{failureReason(device.detail, device.outcome.code)});
    }
    if (device.recordError) {
        events.push_back(RecordFailed{});
    } else if (!device.result.empty()) {
        events.push_back(Recorded{});
    }
    if (verdict == records::kPass && !labelBeforeRecord) {
        events.insert(events.end(), label.begin(), label.end());
    }
    return events;
}

ResultView deviceView(const DeviceOutcome& device) {
    StationState machine(station::Mode::Button);
    machine.on(station::WriteStarted{device.outcome.model, device.outcome.current});
    for (const station::Event& event : deviceEvents(device, false)) {
        machine.on(event);
    }
    return viewOf(machine.panel());
}

ResultView stationView(StationCondition condition) {
    station::State state;
    state.readerLost = condition == StationCondition::ReaderLost;
    state.recordsAway = condition == StationCondition::RecordsOffline;
    return viewOf(station::panelFor(state));
}

std::string handlingText(station::Handling handling) {
    switch (handling) {
        case station::Handling::None:
            return {};
        case station::Handling::Leave:
            return "Leave the device on the reader";
        case station::Handling::Lift:
            return "Lift the device";
        case station::Handling::LiftAndLabel:
            return "Lift the device: it still needs its label";
        case station::Handling::SetAside:
            return "Lift the device and put it apart";
        case station::Handling::KeepForRecord:
            return "Keep the device apart until it is recorded";
    }
    return {};
}

std::string localRecordTime(const std::string& recordTime) {
    const QDateTime utc =
        QDateTime::fromString(QString::fromStdString(recordTime), Qt::ISODateWithMs);
    if (!utc.isValid() || utc.timeSpec() != Qt::UTC) {
        return recordTime;
    }
    const QDateTime local = utc.toLocalTime();
    return (local.toString("yyyy-MM-dd HH:mm:ss") + " " + local.timeZoneAbbreviation())
        .toStdString();
}

std::string unreadableReason(reader::TagPresence presence) {
    return failureReason(
        presence == reader::TagPresence::Collision ? "collision" : "inventory failed", "");
}

std::string recordsBandText(const records::StoreStatus& status) {
    return status.offline ? "Records: offline, " + std::to_string(status.waiting) + " waiting"
                          : std::string();
}

}  // namespace production
