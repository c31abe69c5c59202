#pragma once

#include <string>
#include <variant>

namespace production {

// One production station as a state machine, without Qt: the events the window reports, the
// state they lead to, and the result panel and band worked out from that state alone.
//
// The state has two parts that move independently:
// - the device on the reader: none, laid, being written, or its result (pass, fail, duplicate,
//   written but not recorded); an unreadable answer (CRC error, a UID the reader refuses, a
//   collision) lies over it, shown as FAIL with its reason, until a readable tag or a lift;
// - the line's conditions: reader lost, records away, printer paused (any of them at once).
//
// The rules the panel follows:
// - A device's result stays until the device is lifted (a lift the looks saw) or another
//   device is found or written. Nothing else erases it: a lost reader, a store that goes away
//   or comes back, a detection, the printer's pause.
// - A line condition that arrives while a device is shown appears beside it (`notice`, and the
//   band); once no device is shown it takes the panel's word itself. A device laid while the
//   line is stopped shows the condition's word over its UID: it waits.
// - One exception: a passed device is not shown as PASS while the printer has paused the line;
//   the panel says PRINTER NOT READY over the device, its missing label and that it passed.
// - PASS only once the row is stored. A device written whose row could not be stored shows
//   NOT RECORDED until it is lifted or recorded after all, whether or not the store is back;
//   the panel never says WAITING FOR DEVICE while a device is known to lie on the reader.
// - A failed or refused device whose row could not be stored keeps its own reason (why it
//   failed); the store's absence shows as the notice.
// - An unreadable answer hides the device beneath it but does not forget it: the same UID read
//   again brings its result back (the looks will not write it twice); another UID is a new
//   device.
// - A write, once started, owns the device until its end (a verdict, then the record): looks
//   that arrive meanwhile (found, unreadable, lifted) are ignored, except the UID a button
//   write learns.
//
// The window sends, for one device: DeviceFound (continuous mode; a button write may send it
// after WriteStarted, once it learned the UID), WriteStarted, then Written and Verified, or
// WriteFailed / Duplicate; then Recorded or RecordFailed for the row; the label's events come
// before the record in continuous mode and after it for a button write.
namespace station {

// The events, as the window reports them.

// The looks saw a readable tag with this UID (TagWatch: "Tag laid").
struct DeviceFound {
    std::string uid;
};
// Something lies on the reader that cannot be read; `reason` in the operator's words, e.g.
// "More than one tag on the reader", "Tag did not answer".
struct DeviceUnreadable {
    std::string reason;
};
// The looks saw the reader empty (TagWatch: "Tag lifted").
struct DeviceLifted {};
// A write begins with this selection.
struct WriteStarted {
    std::string model;
    std::string current;
};
// The tag confirmed the code.
struct Written {};
// The code read back is the code sent.
struct Verified {};
// The write or its verify failed; `reason` as the panel shows it, e.g. "Tag not written".
struct WriteFailed {
    std::string reason;
    bool nothingSent = false;  // held back before the tag was touched: the device is as it came
};
// The duplicate guard refused the UID; `reason` e.g. "Already written at <time>".
struct Duplicate {
    std::string reason;
};
// The device's row was stored (which also proves the store works again).
struct Recorded {};
// The device's row could not be stored: the store is away.
struct RecordFailed {};
struct LabelPrinted {};
// `problem` as the label line shows it after "Label not printed: ".
struct LabelFailed {
    std::string problem;
};
// Labels failed too often in a row: the line waits for the operator.
struct PrinterPaused {};
// The operator's OK in the printer's pause message: the line goes on (the printer's pause
// ends only here; a detection leaves it paused).
struct OperatorOk {};
struct ReaderLost {};
// "Detect Product" succeeded; a device may still lie on the reader.
struct ReaderDetected {};
// A check found the store unusable (at start, or a retry that failed).
struct StoreAway {};
// A check found the store writable again.
struct StoreBack {};

using Event =
    std::variant<DeviceFound, DeviceUnreadable, DeviceLifted, WriteStarted, Written, Verified,
                 WriteFailed, Duplicate, Recorded, RecordFailed, LabelPrinted, LabelFailed,
                 PrinterPaused, OperatorOk, ReaderLost, ReaderDetected, StoreAway, StoreBack>;

// Continuous mode sees lifts; a button-only station never does, so its band waits for the next
// click as soon as a result is shown.
enum class Mode { Continuous, Button };

enum class Phase {
    None,         // nothing known on the reader
    Laid,         // found, its write not started (about to, or held back by the line)
    Writing,      // the write runs; the code not yet confirmed
    Written,      // the tag holds the code; verify, label or record still to come
    Passed,       // written and recorded
    Failed,       // not written (or written wrong); its reason says why
    Duplicate,    // refused by the duplicate guard
    NotRecorded,  // written, but its row could not be stored
};

// The device on the reader, as far as the station knows it.
struct Device {
    Phase phase = Phase::None;
    std::string uid;  // empty while unknown
    std::string model;
    std::string current;
    std::string reason;        // Failed, Duplicate: in the operator's words
    bool untouched = false;    // Failed before anything was sent: not a reject
    std::string labelProblem;  // why its label did not come out; empty: printed or not tried

    bool operator==(const Device&) const = default;
};

// The machine's whole state: the panel is worked out from it alone.
struct State {
    Mode mode = Mode::Continuous;
    Device device;
    std::string unreadable;  // not empty: the reader answers for something it cannot read
    bool readerLost = false;
    bool recordsAway = false;
    bool printerPaused = false;

    bool operator==(const State&) const = default;
};

// The colour the panel takes, one per word; the window maps each to its colours.
enum class Tone {
    Waiting,
    Writing,
    Pass,
    Fail,
    Duplicate,
    NotRecorded,
    ReaderLost,
    RecordsOffline,
    PrinterNotReady
};

// What the operator is to do with the device on the reader.
enum class Handling {
    None,           // no device known on the reader
    Leave,          // being written, or waiting for the line: leave it there
    Lift,           // done: lift it and lay the next
    LiftAndLabel,   // passed, but its label did not come out: it needs one
    SetAside,       // failed: lift it and put it apart
    KeepForRecord,  // written without a row: keep it apart until it is recorded
};

struct Panel {
    std::string word;    // "PASS", "FAIL", "WRITING", ...: read from two metres
    std::string symbol;  // one per word, so colour is never the only sign
    std::string reason;  // plain words under the word; may be empty
    std::string device;  // "ModelA   350mA   UID E004..." or "UID E004..."; empty: none shown
    std::string label;   // "Label not printed: <why>"
    // A line condition beside a device's result (or a second one beside the first), e.g.
    // "READER LOST: Check the reader's cable, then Detect Product"; empty when none.
    std::string notice;
    Tone noticeTone = Tone::Waiting;  // the notice's condition, for its colours
    Tone tone = Tone::Waiting;
    Handling handling = Handling::None;
    // The panel shows a device's progress or result. When false, the window's write status
    // ("Write Fail" in red) belongs to a device that is gone: clear it too.
    bool showsDevice = false;
    std::string band;  // the band's state: "Waiting for a device", "Lift the device", ...
    std::string uid;   // the band's UID: the device shown's; empty when none or unknown

    bool operator==(const Panel&) const = default;
};

// The symbol that goes with a tone's word, e.g. for a notice.
std::string symbolFor(Tone tone);

// The state after an event: a pure function, which StationState applies one event at a time.
State next(State state, const Event& event);
// The panel and band for a state: a pure function, the same state always shows the same.
Panel panelFor(const State& state);

}  // namespace station

// The station as the window holds it: the events in the order they come, the panel at any time.
class StationState {
public:
    explicit StationState(station::Mode mode = station::Mode::Continuous);

    void on(const station::Event& event);
    const station::State& state() const { return state_; }
    station::Panel panel() const { return station::panelFor(state_); }

private:
    station::State state_;
};

}  // namespace production
