#include "production/work_order.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/files.h"

namespace production {
namespace {

constexpr std::size_t kMaxFieldLength = 64;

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

}  // namespace

int WorkOrder::done() const {
    return static_cast<int>(passed.size());
}

bool WorkOrder::countPassed(const std::string& uid) {
    if (!uid.empty() && std::find(passed.begin(), passed.end(), uid) != passed.end()) {
        return false;
    }
    passed.push_back(uid);
    return true;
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
    for (const std::string& uid : order.passed) {
        text += "Passed=" + uid + "\n";
    }
    return text;
}

WorkOrder parseWorkOrder(const std::string& text) {
    WorkOrder order;
    bool section = false;
    bool quantity = false;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line == "[ORDER]") {
            section = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!section || equals == std::string::npos) {
            throw WorkOrderError("the order file has a line that is no order's: " +
                                 line.substr(0, kMaxFieldLength));
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "Number") {
            order.number = value;
        } else if (key == "Model") {
            order.model = value;
        } else if (key == "Current") {
            order.current = value;
        } else if (key == "Quantity") {
            const std::optional<int> parsed = parseQuantity(value);
            if (!parsed) {
                throw WorkOrderError("the order file's quantity \"" +
                                     value.substr(0, kMaxFieldLength) + "\" is not 1 to " +
                                     std::to_string(kMaxQuantity));
            }
            order.quantity = *parsed;
            quantity = true;
        } else if (key == "Started") {
            order.started = value;
        } else if (key == "Passed") {
            order.passed.push_back(value);
        }
        // Another key is a later version's: kept out of the count, not an error.
    }
    if (const std::string problem = orderNumberProblem(order.number); !problem.empty()) {
        throw WorkOrderError("the order file names no usable order: " + problem);
    }
    if (order.model.empty() || order.current.empty() || !quantity) {
        throw WorkOrderError("the order file lacks the model, the current or the quantity");
    }
    return order;
}

WorkOrderFile::WorkOrderFile(const std::string& stationDirectory)
    : path_(stationDirectory + platform::kPathSeparator + kWorkOrderFileName) {}

std::optional<WorkOrder> WorkOrderFile::load() const {
    if (!platform::isExistingFile(path_)) {
        // A folder or other thing in its place is no order, but no missing one either.
        std::error_code error;
        if (std::filesystem::exists(platform::nativePath(path_), error)) {
            throw WorkOrderError("the order file " + path_ + " is not a file");
        }
        return std::nullopt;
    }
    std::string text;
    if (!platform::readWholeFile(path_, text)) {
        throw WorkOrderError("the order file " + path_ + " cannot be read");
    }
    try {
        return parseWorkOrder(text);
    } catch (const WorkOrderError& error) {
        throw WorkOrderError(std::string(error.what()) + " (" + path_ + ")");
    }
}

void WorkOrderFile::start(WorkOrder order) const {
    if (const std::optional<WorkOrder> running = load()) {
        throw WorkOrderError("order " + running->number +
                             " is running; end it before starting another");
    }
    if (const std::string problem = orderNumberProblem(order.number); !problem.empty()) {
        throw WorkOrderError(problem);
    }
    if (order.quantity < 1 || order.quantity > kMaxQuantity) {
        throw WorkOrderError("the quantity must be 1 to " + std::to_string(kMaxQuantity));
    }
    if (order.model.empty() || order.current.empty() || hasControl(order.model) ||
        hasControl(order.current)) {
        throw WorkOrderError("an order needs a model and a current");
    }
    order.passed.clear();
    if (order.started.empty()) {
        order.started = nowText();
    }
    platform::writeFileAtomically(path_, workOrderText(order));
}

std::optional<WorkOrder> WorkOrderFile::end() const {
    std::optional<WorkOrder> running;
    try {
        running = load();
    } catch (const WorkOrderError&) {
        // An unreadable order is ended all the same: that is how a station gets out of it.
    }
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
    std::optional<WorkOrder> order = load();
    if (order && order->countPassed(uid)) {
        platform::writeFileAtomically(path_, workOrderText(*order));
    }
    return order;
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
