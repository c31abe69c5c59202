#include "production/work_order.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "platform/files.h"

namespace production {
namespace {

constexpr std::size_t kMaxFieldLength = 64;
constexpr std::string_view kPassedKey = "Passed=";
// The file's first bytes kept to tell the same order grown from another one in its place.
constexpr std::size_t kKeptHead = 1024;

bool hasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string nowText() {
    const std::tm local = platform::localTime(std::time(nullptr));
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The UIDs counted: a reader's 16 upper-case hex digits kept as their number (a quarter of the
// memory of the text), any other as it is.
class CountedUids {
public:
    bool contains(const std::string& uid) const {
        if (const std::optional<std::uint64_t> number = hexUid(uid)) {
            return numbers_.count(*number) > 0;
        }
        return others_.count(uid) > 0;
    }
    // False when `uid` was counted before; an unknown UID ("") is never.
    bool add(std::string_view uid) {
        if (uid.empty()) {
            return true;
        }
        if (const std::optional<std::uint64_t> number = hexUid(uid)) {
            return numbers_.insert(*number).second;
        }
        return others_.insert(std::string(uid)).second;
    }

private:
    static std::optional<std::uint64_t> hexUid(std::string_view uid) {
        if (uid.size() != 16) {
            return std::nullopt;
        }
        std::uint64_t number = 0;
        for (const char c : uid) {
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            number = number << 4 | static_cast<std::uint64_t>(digit);
        }
        return number;
    }

    std::unordered_set<std::uint64_t> numbers_;
    std::unordered_set<std::string> others_;
};

// A last line without its line end that begins a Passed line: an append cut short.
bool tornAppend(std::string_view line) {
    return !line.empty() && (kPassedKey.substr(0, line.size()) == line ||
                             line.substr(0, kPassedKey.size()) == kPassedKey);
}

// `size` bytes of `in` from `offset`; throws when they cannot be read.
std::string readAt(std::ifstream& in, std::uint64_t offset, std::uint64_t size,
                   const std::string& path) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size == 0) {
        return bytes;
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in || in.gcount() != static_cast<std::streamsize>(size)) {
        throw WorkOrderError("the order file " + path + " cannot be read");
    }
    return bytes;
}

}  // namespace

// What a read of the order file gathered.
struct OrderReading {
    WorkOrder order;
    CountedUids uids;
    bool section = false;
    bool quantity = false;

    // One line without its line end. With `passedOnly` a line of another key is not taken:
    // false.
    bool apply(std::string_view line, bool passedOnly);
    // The lines of `text` that end; the length taken. With `passedOnly` it stops before a line
    // of another key, `other` set.
    std::size_t readLines(std::string_view text, bool passedOnly, bool& other);
    void check() const;
};

bool OrderReading::apply(std::string_view line, bool passedOnly) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.empty() || line[0] == ';') {
        return true;
    }
    const std::size_t equals = line.find('=');
    if (section && equals != std::string_view::npos && line.substr(0, equals + 1) == kPassedKey) {
        // A tag counts once, however often a hand-edited file names it.
        if (uids.add(line.substr(equals + 1))) {
            ++order.passedCount;
        }
        return true;
    }
    if (passedOnly) {
        return false;
    }
    if (line == "[ORDER]") {
        section = true;
        return true;
    }
    if (!section || equals == std::string_view::npos) {
        throw WorkOrderError("the order file has a line that is no order's: " +
                             std::string(line.substr(0, kMaxFieldLength)));
    }
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "Number") {
        order.number = value;
    } else if (key == "Model") {
        order.model = value;
    } else if (key == "Current") {
        order.current = value;
    } else if (key == "Quantity") {
        const std::optional<int> parsed = parseQuantity(value);
        if (!parsed) {
            throw WorkOrderError("the order file's quantity \"" + value.substr(0, kMaxFieldLength) +
                                 "\" is not 1 to " + std::to_string(kMaxQuantity));
        }
        order.quantity = *parsed;
        quantity = true;
    } else if (key == "Started") {
        order.started = value;
    }
    // Another key is a later version's: kept out of the count, not an error.
    return true;
}

std::size_t OrderReading::readLines(std::string_view text, bool passedOnly, bool& other) {
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         end = text.find('\n', begin)) {
        if (!apply(text.substr(begin, end - begin), passedOnly)) {
            other = true;
            return begin;
        }
        begin = end + 1;
    }
    return begin;
}

void OrderReading::check() const {
    if (const std::string problem = orderNumberProblem(order.number); !problem.empty()) {
        throw WorkOrderError("the order file names no usable order: " + problem);
    }
    if (order.model.empty() || order.current.empty() || !quantity) {
        throw WorkOrderError("the order file lacks the model, the current or the quantity");
    }
}

namespace {

// The whole text read: `complete` the length of its lines that end; `unterminated` when its
// last line has no line end and is no torn append (a hand-edited file), and was read.
std::unique_ptr<OrderReading> readOrder(std::string_view text, std::size_t& complete,
                                        bool& unterminated) {
    auto reading = std::make_unique<OrderReading>();
    bool other = false;
    complete = reading->readLines(text, false, other);
    const std::string_view rest = text.substr(complete);
    unterminated = !rest.empty() && !tornAppend(rest);
    if (unterminated) {
        reading->apply(rest, false);
    }
    reading->check();
    return reading;
}

// The last line of the first `length` bytes of `text`, with its line end.
std::string lastLineOf(std::string_view text, std::size_t length) {
    if (length < 2) {
        return std::string(text.substr(0, length));
    }
    const std::size_t before = text.rfind('\n', length - 2);
    const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
    return std::string(text.substr(begin, length - begin));
}

}  // namespace

// What the last look at the file read, for the next one.
struct WorkOrderFile::Kept {
    std::mutex mutex;
    std::unique_ptr<OrderReading> reading;  // none: the file is read whole next time
    std::optional<platform::FileIdentity> identity;
    std::uint64_t read = 0;  // the length of the lines read, each with its line end
    // The file's length then: more than `read` by a torn append or an unterminated line.
    std::uint64_t size = 0;
    bool unterminated = false;
    std::string head;      // the file's first bytes
    std::string lastLine;  // the last line read, with its line end

    // The order as the file holds it now; null without a file. Called with `mutex` held.
    const OrderReading* look(const std::string& path);
};

const OrderReading* WorkOrderFile::Kept::look(const std::string& path) {
    if (!platform::isExistingFile(path)) {
        reading.reset();
        // A folder or other thing in its place is no order, but no missing one either.
        std::error_code error;
        if (std::filesystem::exists(platform::nativePath(path), error)) {
            throw WorkOrderError("the order file " + path + " is not a file");
        }
        return nullptr;
    }
    const std::optional<platform::FileIdentity> now = platform::fileIdentity(path);
    std::ifstream in(platform::nativePath(path), std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (!in || length < 0) {
        reading.reset();
        throw WorkOrderError("the order file " + path + " cannot be read");
    }
    const auto fileSize = static_cast<std::uint64_t>(length);
    try {
        // The same file, grown by lines of counted devices since: only those are read.
        if (reading && !unterminated && now && now == identity && fileSize >= read &&
            readAt(in, 0, head.size(), path) == head &&
            readAt(in, read - lastLine.size(), lastLine.size(), path) == lastLine) {
            const std::string tail = readAt(in, read, fileSize - read, path);
            bool other = false;
            const std::size_t taken = reading->readLines(tail, true, other);
            if (!other &&
                (taken == tail.size() || tornAppend(std::string_view(tail).substr(taken)))) {
                if (taken > 0) {
                    lastLine = lastLineOf(tail, taken);
                }
                read += taken;
                size = fileSize;
                return reading.get();
            }
        }
        reading.reset();
        const std::string text = readAt(in, 0, fileSize, path);
        std::size_t complete = 0;
        reading = readOrder(text, complete, unterminated);
        identity = now;
        read = complete;
        size = fileSize;
        head = text.substr(0, std::min(kKeptHead, complete));
        lastLine = lastLineOf(text, complete);
        return reading.get();
    } catch (const WorkOrderError& error) {
        reading.reset();
        const std::string what = error.what();
        if (what.find(path) != std::string::npos) {
            throw;
        }
        throw WorkOrderError(what + " (" + path + ")");
    }
}

std::string orderNumberProblem(const std::string& number) {
    if (number.empty()) {
        return "an order number cannot be empty";
    }
    if (number.size() > kMaxFieldLength) {
        return "an order number has at most " + std::to_string(kMaxFieldLength) + " characters";
    }
    if (hasControl(number)) {
        return "an order number cannot hold control characters";
    }
    if (number.front() == ' ' || number.back() == ' ') {
        return "an order number cannot begin or end with a blank";
    }
    return {};
}

std::string newOrderNumberProblem(const std::string& number) {
    if (std::string problem = orderNumberProblem(number); !problem.empty()) {
        return problem;
    }
    // Tab and CR, which spreadsheets also take as a formula's start, are control characters.
    if (std::string_view("=+-@").find(number.front()) != std::string_view::npos) {
        return "an order number cannot begin with = + - or @";
    }
    return {};
}

std::optional<int> parseQuantity(const std::string& text) {
    if (text.empty() || text.size() > 7 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    if (value < 1 || value > kMaxQuantity) {
        return std::nullopt;
    }
    return value;
}

std::string workOrderText(const WorkOrder& order) {
    std::string text = "[ORDER]\n";
    text += "Number=" + order.number + "\n";
    text += "Model=" + order.model + "\n";
    text += "Current=" + order.current + "\n";
    text += "Quantity=" + std::to_string(order.quantity) + "\n";
    text += "Started=" + order.started + "\n";
    return text;
}

WorkOrder parseWorkOrder(const std::string& text) {
    std::size_t complete = 0;
    bool unterminated = false;
    return readOrder(text, complete, unterminated)->order;
}

WorkOrderFile::WorkOrderFile(const std::string& stationDirectory)
    : path_(stationDirectory + platform::kPathSeparator + kWorkOrderFileName),
      kept_(std::make_shared<Kept>()) {}

WorkOrderFile::~WorkOrderFile() = default;

std::optional<WorkOrder> WorkOrderFile::load() const {
    const std::lock_guard<std::mutex> held(kept_->mutex);
    const OrderReading* reading = kept_->look(path_);
    return reading != nullptr ? std::optional<WorkOrder>(reading->order) : std::nullopt;
}

void WorkOrderFile::start(WorkOrder order) const {
    if (const std::optional<WorkOrder> running = load()) {
        throw WorkOrderError("order " + running->number +
                             " is running; end it before starting another");
    }
    if (const std::string problem = newOrderNumberProblem(order.number); !problem.empty()) {
        throw WorkOrderError(problem);
    }
    if (order.quantity < 1 || order.quantity > kMaxQuantity) {
        throw WorkOrderError("the quantity must be 1 to " + std::to_string(kMaxQuantity));
    }
    if (order.model.empty() || order.current.empty() || hasControl(order.model) ||
        hasControl(order.current)) {
        throw WorkOrderError("an order needs a model and a current");
    }
    order.passedCount = 0;
    if (order.started.empty()) {
        order.started = nowText();
    }
    const std::lock_guard<std::mutex> held(kept_->mutex);
    kept_->reading.reset();
    platform::writeFileAtomically(path_, workOrderText(order));
}

std::optional<WorkOrder> WorkOrderFile::end() const {
    std::optional<WorkOrder> running;
    try {
        running = load();
    } catch (const WorkOrderError&) {
        // An unreadable order is ended all the same: that is how a station gets out of it.
    }
    const std::lock_guard<std::mutex> held(kept_->mutex);
    kept_->reading.reset();
    std::error_code error;
    const bool removed = std::filesystem::remove(platform::nativePath(path_), error);
    if (error) {
        throw std::runtime_error("the order file " + path_ +
                                 " cannot be removed: " + error.message());
    }
    if (!removed) {
        return std::nullopt;
    }
    if (!running) {
        running = WorkOrder{};  // it ran, unreadable
    }
    return running;
}

std::unique_ptr<platform::FileLock> WorkOrderFile::lock(std::chrono::milliseconds wait) const {
    std::string error;
    std::unique_ptr<platform::FileLock> held = platform::lockFile(path_ + ".lock", wait, error);
    if (!held) {
        throw WorkOrderError("The work order cannot be held for this device: " + error);
    }
    return held;
}

std::optional<WorkOrder> WorkOrderFile::countPassed(const std::string& uid) const {
    const std::lock_guard<std::mutex> held(kept_->mutex);
    Kept& kept = *kept_;
    const auto failed = [&](const std::error_code& error) {
        kept.reading.reset();
        return std::runtime_error("the order file " + path_ +
                                  " cannot be written: " + error.message());
    };
    for (int look = 0;; ++look) {
        const OrderReading* reading = kept.look(path_);
        if (reading == nullptr) {
            return std::nullopt;
        }
        if (!uid.empty() && reading->uids.contains(uid)) {
            return reading->order;
        }
        platform::FileSystem& files = platform::systemFileSystem();
        std::error_code error;
        std::uint64_t size = 0;
        std::unique_ptr<platform::WritableFile> out =
            files.open(path_, platform::OpenMode::Append, error);
        if (out && !error) {
            error = out->size(size);
        }
        if (!out || error) {
            throw failed(error);
        }
        if (size != kept.size || platform::fileIdentity(path_) != kept.identity) {
            // Started or ended meanwhile by a program that does not hold the lock.
            if (look == 0) {
                continue;
            }
            kept.reading.reset();
            throw std::runtime_error("the order file " + path_ + " changed while counting");
        }
        if (kept.read < size && !kept.unterminated) {
            // A device's line that a crash cut short was never counted: it goes before this one.
            std::unique_ptr<platform::WritableFile> cut =
                files.open(path_, platform::OpenMode::Overwrite, error);
            if (cut && !error) {
                error = cut->truncate(kept.read);
            }
            if (cut && !error) {
                error = cut->close();
            }
            if (!cut || error) {
                throw failed(error);
            }
        }
        const std::string line =
            (kept.unterminated ? "\n" : "") + std::string(kPassedKey) + uid + "\n";
        error = platform::writeAll(*out, line);
        if (!error) {
            error = out->flush();
        }
        const std::error_code closed = out->close();
        if (error || closed) {
            throw failed(error ? error : closed);
        }
        kept.reading->uids.add(uid);
        ++kept.reading->order.passedCount;
        const WorkOrder counted = kept.reading->order;
        if (kept.unterminated) {
            kept.reading.reset();  // read whole next time, its lines all ended now
        } else {
            kept.read += line.size();
            kept.size = kept.read;
            kept.lastLine = line;
        }
        return counted;
    }
}

std::string orderLine(const WorkOrder& order) {
    const std::string head =
        "Order " + order.number + ": " + order.model + " " + order.current + ", ";
    if (order.complete()) {
        return head + "complete, " + std::to_string(order.done()) + " of " +
               std::to_string(order.quantity) + " done";
    }
    return head + std::to_string(order.done()) + " of " + std::to_string(order.quantity) +
           " done, " + std::to_string(order.remaining()) + " to go";
}

std::string orderCompleteText(const WorkOrder& order) {
    return "Order " + order.number + " is complete (" + std::to_string(order.done()) + " of " +
           std::to_string(order.quantity) + " done)";
}

}  // namespace production
