#include "reader/tag_exchange.h"

#include <algorithm>
#include <cctype>

#include "reader/tag_answer.h"

namespace reader {
namespace {

constexpr std::size_t kBlockBytes = 4;
constexpr std::size_t kCodeStart = 6;   // characters 7 to 14 of a read's answer
constexpr std::size_t kCodeLength = 8;  // the 4 bytes of block 0

// Request flags: high data rate, and the address flag for addressed mode.
std::string prefix(const std::string& command, const std::string& uid) {
    return uid.empty() ? "02" + command : "22" + command + reverseBytes(uid);
}

BlockExchange exchange(ReaderBinding& binding, const std::string& requestText) {
    RequestBuffer request{};
    ResponseBuffer response{};
    std::copy_n(requestText.begin(), std::min(requestText.size(), kRequestBufferSize - 1),
                request.begin());
    BlockExchange result;
    result.callResult = binding.SendReceive(request, response);
    result.request = textOf(request);
    result.answer = textOf(response);
    return result;
}

}  // namespace

std::string reverseBytes(const std::string& hex) {
    std::string reversed;
    reversed.reserve(hex.size());
    for (std::size_t at = hex.size(); at >= 2; at -= 2) {
        reversed.append(hex, at - 2, 2);
    }
    return reversed;
}

BlockExchange readBlock0(ReaderBinding& binding, const std::string& uid) {
    BlockExchange result = exchange(binding, prefix("20", uid) + "00");
    result.good = isGoodTagAnswer(result.answer, kBlockBytes);
    if (result.good) {
        result.data = result.answer.substr(kCodeStart, kCodeLength);
    }
    return result;
}

BlockExchange writeBlock0(ReaderBinding& binding, const std::string& code, const std::string& uid) {
    BlockExchange result = exchange(binding, prefix("21", uid) + "00" + code);
    // A write answer carries no data: flags, CRC and status only.
    result.good = isGoodTagAnswer(result.answer, 0);
    return result;
}

Inventory runInventory(ReaderBinding& binding) {
    // Flags 26: high data rate, inventory, one slot; command 01; no mask.
    const BlockExchange found = exchange(binding, "260100");
    Inventory inventory;
    inventory.callResult = found.callResult;
    inventory.request = found.request;
    inventory.answer = found.answer;
    constexpr std::size_t kDsfidAndUid = 9;
    const std::string& answer = found.answer;
    if (answer == "8700") {
        inventory.presence = TagPresence::None;
    } else if (answer.size() < 4 || answer.compare(0, 2, "80") != 0) {
        inventory.presence = TagPresence::ReaderError;
    } else if (isGoodTagAnswer(answer, kDsfidAndUid)) {
        // 80, length, flags, DSFID, then the UID's 8 bytes.
        inventory.presence = TagPresence::Found;
        inventory.uid = reverseBytes(answer.substr(8, 16));
        std::transform(inventory.uid.begin(), inventory.uid.end(), inventory.uid.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    } else {
        // The status byte's bit 0 reports a collision.
        const std::string status = answer.size() >= 2 ? answer.substr(answer.size() - 2) : "";
        const bool hex = status.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        inventory.presence = hex && !status.empty() && (std::stoi(status, nullptr, 16) & 0x01)
                                 ? TagPresence::Collision
                                 : TagPresence::Unreadable;
    }
    return inventory;
}

}  // namespace reader
