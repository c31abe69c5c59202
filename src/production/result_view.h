#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "production/device_cycle.h"
#include "production/station_state.h"
#include "records/record_store.h"

namespace production {

// What the operator's result panel shows, worked out without a widget so that every result's
// words, symbol and colours can be checked in a table. The words are the station's
// (station_state.cpp); the reasons in a device's row and the colours are worked out here.
using PanelState = station::Tone;

// The station's own conditions, between devices.
enum class StationCondition { WaitingForDevice, ReaderLost, RecordsOffline };

// 0xRRGGBB. The palette keeps apart for the common colour-vision deficiencies (blue for a
// pass against vermillion for a failure, never red against green).
struct Colours {
    std::uint32_t background = 0;
    std::uint32_t foreground = 0;
};
Colours coloursFor(station::Tone tone);

struct ResultView {
    PanelState state = PanelState::Waiting;
    std::string word;    // "PASS", "FAIL", ...: the line read from two metres
    std::string symbol;  // a sign of its own per state (UTF-8), so colour is never the only one
    std::string reason;  // plain words under the word, e.g. "Tag not written"; may be empty
    std::string device;  // "ModelA   350mA   UID E004..."; empty between devices
    std::string label;   // "Label not printed: <why>" when the printer let the device down
    std::uint32_t background = 0;
    std::uint32_t foreground = 0;

    bool operator==(const ResultView&) const = default;
};

// The panel after a button write of a device. `result` empty and no record error: the write
// stopped on an error before a row was stored (it is shown as a failure).
ResultView deviceView(const DeviceOutcome& device);
ResultView stationView(StationCondition condition);

// What the station learns from a device's write, the events after WriteStarted, in the order
// they happened: its UID, the code written, the verdict with its reason in the operator's
// words, the label and the row (the label before the row with `labelBeforeRecord`).
std::vector<station::Event> deviceEvents(const DeviceOutcome& device, bool labelBeforeRecord);

// What the operator is to do with the device on the reader, as the panel says it; empty: no
// device known.
std::string handlingText(station::Handling handling);

// A record's time (UTC, records' format) as the operator's clock shows it, e.g.
// "2026-12-16 19:25:23 CET"; a time that cannot be read is returned as it is.
std::string localRecordTime(const std::string& recordTime);

// Why a look cannot read what lies on the reader, in the operator's words.
std::string unreadableReason(reader::TagPresence presence);

// The band's records row: "Records: offline, N waiting" while the line's server is away,
// else empty.
std::string recordsBandText(const records::StoreStatus& status);

}  // namespace production
