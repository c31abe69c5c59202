#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_lock.h"

namespace production {

// A work order: the line engineer's order number, the model and current every device of it is
// written with, and how many devices it takes. Done counts the devices of the order that
// passed, each tag once (a tag written again counts once); a device whose UID is unknown (the
// original write without production mode) counts each time it passes.
struct WorkOrder {
    std::string number;
    std::string model;
    std::string current;
    int quantity = 0;
    std::string started;  // local time, YYYY-MM-DD HH:MM:SS, for people
    int passedCount = 0;  // the devices counted

    int done() const { return passedCount; }
    int remaining() const { return done() >= quantity ? 0 : quantity - done(); }
    bool complete() const { return done() >= quantity; }
};

// The order file does not read as an order, or an order's field is not allowed.
class WorkOrderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The order file in the station folder. Plain text, one "Key=Value" a line:
//
//   [ORDER]
//   Number=4711
//   Model=ModelA
//   Current=350mA
//   Quantity=2
//   Started=2027-01-04 11:52:00
//   Passed=E004015012345678
//
// one Passed line per counted device, each UID counted once. The header is written whole when
// the order starts; a counted device appends its line. A last line without its line end is an
// append a crash cut short: not counted, and cut off before the next device's line.
inline constexpr const char* kWorkOrderFileName = "currentwriter.order";
// How long a device waits for another program's device of the same order.
inline constexpr std::chrono::milliseconds kOrderWait{15000};
inline constexpr int kMaxQuantity = 1000000;

// Why `number` cannot be an order number (empty, too long, control characters, blanks at its
// ends); empty when it can.
std::string orderNumberProblem(const std::string& number);
// Why a new order cannot take `number`: orderNumberProblem, and a first character that a
// spreadsheet reads as a formula (= + - @) in the Records window's CSV export.
std::string newOrderNumberProblem(const std::string& number);

// The quantity as given on a command line or in a field: a whole number 1..kMaxQuantity.
std::optional<int> parseQuantity(const std::string& text);

// The order's header, as start() writes it.
std::string workOrderText(const WorkOrder& order);
// Throws WorkOrderError naming what is wrong.
WorkOrder parseWorkOrder(const std::string& text);

// The order file of one station folder. Every call looks at the file again: the window and the
// command line share it. What was read is kept (copies of this object share it): a file that
// only grew by whole lines is read from where the last read ended, so a device's cost does not
// grow with the order; any other change reads it whole.
class WorkOrderFile {
public:
    explicit WorkOrderFile(const std::string& stationDirectory);
    ~WorkOrderFile();
    WorkOrderFile(const WorkOrderFile&) = default;
    WorkOrderFile& operator=(const WorkOrderFile&) = default;

    const std::string& path() const { return path_; }

    // The running order; none without a file. Throws WorkOrderError when the file exists but
    // cannot be read or does not read as an order: no device is written then.
    std::optional<WorkOrder> load() const;
    // Starts `order` (none counted); throws WorkOrderError while another order runs,
    // std::runtime_error when the file cannot be written.
    void start(WorkOrder order) const;
    // Ends the running order: the file is removed. Returns the order that ended; none when no
    // order ran. Throws std::runtime_error when the file cannot be removed.
    std::optional<WorkOrder> end() const;
    // Counts a passed device in the running order and appends it to the file; the order as it
    // stands afterwards (none when no order runs). Throws as load() and std::runtime_error when
    // the file cannot be written. The caller holds lock().
    std::optional<WorkOrder> countPassed(const std::string& uid) const;
    // Held while one device of the order is written and counted, so that no other program
    // (the window, another command line) writes or counts one of the same order meanwhile;
    // throws WorkOrderError when another program holds it longer than `wait`.
    std::unique_ptr<platform::FileLock> lock(std::chrono::milliseconds wait) const;

private:
    struct Kept;

    std::string path_;
    std::shared_ptr<Kept> kept_;
};

// What the operator reads: "Order 4711: ModelA 350mA, 1 done, 1 to go" or "... complete".
std::string orderLine(const WorkOrder& order);
// The refusal of a device once the order's quantity is reached.
std::string orderCompleteText(const WorkOrder& order);

}  // namespace production
