#pragma once

#include <cstdint>
#include <string>

#include "production/device_cycle.h"

namespace production {

// What the operator's result panel shows, worked out without a widget so that every result's
// words, symbol and colours can be checked in a table.
enum class PanelState { Pass, Fail, Duplicate, WaitingForDevice, ReaderLost, RecordsOffline };

// The station's own conditions, between devices.
enum class StationCondition { WaitingForDevice, ReaderLost, RecordsOffline };

struct ResultView {
    PanelState state = PanelState::WaitingForDevice;
    std::string word;    // "PASS", "FAIL", ...: the line read from two metres
    std::string symbol;  // a sign of its own per state (UTF-8), so colour is never the only one
    std::string reason;  // plain words under the word, e.g. "Tag not written"; may be empty
    std::string device;  // "ModelA   350mA   UID E004..."; empty between devices
    std::string label;   // "Label not printed: <why>" when the printer let the device down
    // 0xRRGGBB. The palette keeps apart for the common colour-vision deficiencies (blue for a
    // pass against vermillion for a failure, never red against green).
    std::uint32_t background = 0;
    std::uint32_t foreground = 0;

    bool operator==(const ResultView&) const = default;
};

// The panel after a device. `outcome.result` empty and no record error: the write stopped on
// an error before a row was stored (it is shown as a failure).
ResultView deviceView(const DeviceOutcome& device);
ResultView stationView(StationCondition condition);

}  // namespace production
