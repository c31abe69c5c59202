// pcsc-virtual-card: an ISO 15693 storage card on vpcd's virtual reader, answering
// the storage-card commands of PC/SC part 3 as a contactless desk reader does for
// such a tag. A test steers it through a control socket in its folder.
//
//   pcsc-virtual-card serve DIR PORT
//   pcsc-virtual-card ctl DIR COMMAND...
//   pcsc-virtual-card wait-reader NAME SECONDS   until pcscd lists the reader with a card on it
//
// DIR holds card.state: the UID, the reader's conventions and the blocks that are not zero.
// Control commands, one line each, answered "ok ..." or "error ...":
//   lift | lay                 the tag leaves the reader (connection to vpcd closed) or comes back
//   read N | write N HEX       a block (decimal number, 8 hex digits)
//   write-error SW|off         writes answer this status word and keep the block
//   read-error SW|off          reads answer this status word
//   blocks N | uid HEX         memory size; UID (16 hex digits, most significant byte first)
//   mode M                     how the reader carries ISO 15693 (kept in card.state):
//                                storage-block, storage-byte, storage-block-p1: READ/UPDATE
//                                BINARY with the block in P2, the byte address in P1 P2, or the
//                                block in P1 (P2 00); transparent: only the part 3 transparent
//                                exchange (FF C2) and GET DATA; no-iso15693: 6A 81 to everything;
//                                readers that take part of the address or none of it:
//                                storage-p2-only (the block in P2, P1 ignored), storage-p1-only
//                                (the block in P1, P2 ignored), storage-no-address (block 0)
//   addressing block|byte      mode storage-block or storage-byte
//   uid-order lsb-first|msb-first   the byte order of GET DATA's UID (kept in card.state)
//   read-le 04|00              the Le READ BINARY wants; another gets 6C and this one
//   reset                      on the reader, no faults, 28 zero blocks, the first UID,
//                              storage-block, UID least significant byte first, Le 04
//   status | quit

#include <PCSC/winscard.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Bytes in one block. The same figure is the default Le of READ BINARY, the divisor that turns a
// byte address into a block number and, less one, the block size reported in the system
// information answer.
constexpr std::size_t kBlockSize = 4;
// ATR of an ISO 15693 (part 3) tag on a PC/SC part 3 reader, card name 00 14.
const Bytes kAtr{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                 0x03, 0x06, 0x0B, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x77};

// An empty text gives an empty vector, not nullopt, so callers that need a fixed length check the
// size themselves. The isxdigit tests are needed beside sscanf, because %2x skips blanks and takes
// a sign: " 5" or "+5" would otherwise pass as a byte.
std::optional<Bytes> parseHex(const std::string& text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::string toHex(const Bytes& bytes) {
    std::string text;
    // Two digits and the closing NUL that snprintf writes.
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// Accepts plain decimal digits up to and including limit. The cap of six characters keeps the
// value at 999999 or less, so stoul can neither throw nor overflow before the range test.
std::optional<unsigned> parseNumber(const std::string& text, unsigned limit) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    return value <= limit ? std::optional(value) : std::nullopt;
}

// The tag and the reader's conventions in one place. save() keeps the UID, size, mode, UID order,
// Le and non-zero blocks. The locked set, the session flags and the two injected errors live only
// in memory and are gone after a restart.
struct Card {
    fs::path dir;
    Bytes uid{0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};  // most significant byte first
    unsigned blockCount = 28;
    // Sparse: a number without an entry reads as four zero bytes. Lowering blockCount leaves
    // higher entries in the map; they are only out of reach for the reader until the count grows
    // again.
    std::map<unsigned, Bytes> blocks;
    std::string mode = "storage-block";
    bool uidMsbFirst = false;
    // Either 4 or 0, compared with the Le byte as it stands in the command.
    std::uint8_t readLe = kBlockSize;
    // Filled by the lock command in tagFrame, which also refuses writes to these blocks and
    // reports them when a read sets the option flag.
    std::set<unsigned> locked;
    bool session = false;   // a transparent session is open
    bool iso15693 = false;  // and switched to ISO 15693
    // While set, these replace the result of a write or a read. They stay in force for every later
    // command until control() clears them or resets the card.
    std::optional<std::uint16_t> writeError;
    std::optional<std::uint16_t> readError;

    // Returns a copy and never adds an entry, so reading an untouched block does not grow the map.
    Bytes block(unsigned number) const {
        const auto found = blocks.find(number);
        return found == blocks.end() ? Bytes(kBlockSize, 0) : found->second;
    }

    // Reads pairs of words, such as "uid-order msb-first" or "12 01020304". With no file the loop
    // does not run and the defaults stand; a UID, count or block that does not parse is skipped
    // and leaves the value already held.
    void load() {
        std::ifstream in(dir / "card.state");
        std::string key;
        std::string value;
        while (in >> key >> value) {
            if (key == "uid") {
                if (auto bytes = parseHex(value); bytes && bytes->size() == 8) {
                    uid = *bytes;
                }
            } else if (key == "blocks") {
                blockCount = parseNumber(value, 65536).value_or(blockCount);
            } else if (key == "mode") {
                mode = value;
            } else if (key == "uid-order") {
                uidMsbFirst = value == "msb-first";
            } else if (key == "read-le") {
                readLe = value == "00" ? 0 : kBlockSize;
            } else if (auto number = parseNumber(key, 65535)) {
                // A key made of digits is a block number. The named keys all contain letters, so
                // parseNumber cannot mistake one for a block.
                if (auto bytes = parseHex(value); bytes && bytes->size() == kBlockSize) {
                    blocks[*number] = *bytes;
                }
            }
        }
    }

    // Temporary file, then rename: a reader of the file never sees half of it.
    bool save() const {
        const fs::path file = dir / "card.state";
        // In the same folder as the target, so the rename stays within one file system and can
        // replace the old file in one step.
        const fs::path temporary = dir / "card.state.tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << "uid " << toHex(uid) << "\nblocks " << blockCount << "\nmode " << mode
                << "\nuid-order " << (uidMsbFirst ? "msb-first" : "lsb-first") << "\nread-le "
                << (readLe == 0 ? "00" : "04") << "\n";
            for (const auto& [number, data] : blocks) {
                // Zero blocks are left out, even those written back to zero. load() then finds no
                // entry for them and block() supplies the zeros, so nothing is lost.
                if (data != Bytes(kBlockSize, 0)) {
                    out << number << ' ' << toHex(data) << "\n";
                }
            }
            // Flushing here brings a write error, such as a full disk, to light before the rename,
            // so the previous state file stays in place. The inner scope closes the stream before
            // the file is moved.
            if (!out.flush()) {
                return false;
            }
        }
        std::error_code error;
        fs::rename(temporary, file, error);
        return !error;
    }

    // Builds a reader's response: the data, if there is any, then the status word with its high
    // byte first. 0x6A82 with no data becomes 6A 82. It is static so that Server::status() can
    // print a word without a card.
    static Bytes status(std::uint16_t word, Bytes data = {}) {
        data.push_back(static_cast<std::uint8_t>(word >> 8));
        data.push_back(static_cast<std::uint8_t>(word & 0xFF));
        return data;
    }

    // The block a READ/UPDATE BINARY addresses, or the status word refusing it.
    std::optional<unsigned> addressed(std::uint8_t p1, std::uint8_t p2,
                                      std::uint16_t& refusal) const {
        // P1 and P2 start out as one 16-bit number: P1 01, P2 04 is 260. Mode storage-block
        // matches no branch below and keeps it as the block number. refusal is written only when
        // the result is nullopt.
        unsigned address = static_cast<unsigned>(p1) << 8 | p2;
        if (mode == "storage-p2-only") {
            address = p2;
        } else if (mode == "storage-p1-only") {
            address = p1;
        } else if (mode == "storage-no-address") {
            address = 0;
        } else if (mode == "storage-block-p1") {
            if (p2 != 0) {
                refusal = 0x6B00;
                return std::nullopt;
            }
            address = p1;
        } else if (mode == "storage-byte") {
            // A byte address must fall on the start of a block. 00 08 becomes block 2, while 00 06
            // is refused, since a read or write covers exactly one block.
            if (address % kBlockSize != 0) {
                refusal = 0x6A82;
                return std::nullopt;
            }
            address /= kBlockSize;
        }
        // Tested after the mode has turned the address into a block number, so one check serves
        // all modes. With a block count of 0 even block 0 is refused.
        if (address >= blockCount) {
            refusal = 0x6A82;
            return std::nullopt;
        }
        return address;
    }

    // An ISO 15693 tag answering a raw frame (no CRC); nullopt when it stays silent.
    std::optional<Bytes> tagFrame(const Bytes& frame) {
        // Flags and command are the least a frame can hold; the two reads below depend on this.
        if (frame.size() < 2) {
            return std::nullopt;
        }
        const std::uint8_t flags = frame[0];
        const std::uint8_t command = frame[1];
        // ISO 15693 sends the UID least significant byte first, the reverse of how it is stored.
        // The default UID goes out as 78 56 34 12 00 01 04 E0, and masks and addressed frames are
        // compared in that order.
        const Bytes onAir(uid.rbegin(), uid.rend());
        const auto error = [](std::uint8_t code) { return Bytes{0x01, code}; };
        // This flag decides what two others mean. In an inventory, 0x10 announces an AFI byte and
        // 0x20 asks for a single slot; in other requests 0x10 addresses the selected tag and 0x20
        // says that a UID follows. The two cases must therefore stay apart.
        if (flags & 0x04) {  // inventory: [AFI], mask length, mask
            std::size_t at = 2;
            if (command != 0x01) {
                return std::nullopt;
            }
            if (flags & 0x10) {
                if (frame.size() <= at || frame[at++] != 0x00) {
                    return std::nullopt;  // the tag's AFI is 00
                }
            }
            if (frame.size() <= at) {
                return std::nullopt;
            }
            const unsigned bits = frame[at++];
            // The mask length is in bits and the mask fills whole bytes: 12 bits take 2. The frame
            // must end right there. The limit of 64 keeps the loop below inside the eight UID
            // bytes.
            if (bits > 64 || frame.size() != at + (bits + 7) / 8) {
                return std::nullopt;
            }
            for (unsigned bit = 0; bit < bits; ++bit) {
                // Bits are compared from the lowest of the first byte upward: bit 9 of the mask is
                // bit 1 of its second byte, held against the same place in onAir. One difference
                // keeps the tag silent; an empty mask matches.
                const bool want = frame[at + bit / 8] >> (bit % 8) & 1;
                if (want != static_cast<bool>(onAir[bit / 8] >> (bit % 8) & 1)) {
                    return std::nullopt;
                }
            }
            // 16 slots: only the tag whose next four UID bits are 0 answers in slot 0.
            if (!(flags & 0x20) && bits <= 60 && ((onAir[bits / 8] >> (bits % 8)) & 0x0F) != 0) {
                return std::nullopt;
            }
            // Two zero bytes, the response flags and the DSFID, come before the UID.
            Bytes answer{0x00, 0x00};
            answer.insert(answer.end(), onAir.begin(), onAir.end());
            return answer;
        }
        std::size_t at = 2;
        if (flags & 0x20) {
            // The length is tested first, because std::equal reads eight bytes from the frame
            // whatever its size.
            if (frame.size() < at + 8 ||
                !std::equal(onAir.begin(), onAir.end(), frame.begin() + 2)) {
                return std::nullopt;  // another tag is addressed
            }
            // Moves past the UID so that the commands below find their parameters at the same
            // index in both forms. For block 5 the number is at index 2 in 02 20 05 and at index
            // 10 when the UID stands between.
            at += 8;
        }
        // No command here puts the tag in the selected state, so a request meant for a selected
        // tag gets no answer.
        if (flags & 0x10) {
            return std::nullopt;  // never selected
        }
        // Block numbers in these frames are one byte, so a frame reaches blocks 0 to 255 at most.
        // An index past the end gives nullopt, which the commands answer with error 0F.
        const auto blockAt = [&](std::size_t index) -> std::optional<unsigned> {
            return index < frame.size() ? std::optional<unsigned>(frame[index]) : std::nullopt;
        };
        switch (command) {
            case 0x20: {  // read single block, option flag: the lock status first
                const auto number = blockAt(at);
                // The frame must end right after the block number; missing or extra bytes are a
                // malformed request, reported before the block itself is looked at.
                if (!number || frame.size() != at + 1) {
                    return error(0x0F);
                }
                if (*number >= blockCount) {
                    return error(0x10);
                }
                Bytes answer{0x00};
                // The option flag puts one lock byte before the data, so the answer grows from 5
                // bytes to 6.
                if (flags & 0x40) {
                    answer.push_back(locked.count(*number) ? 0x01 : 0x00);
                }
                const Bytes data = block(*number);
                answer.insert(answer.end(), data.begin(), data.end());
                return answer;
            }
            case 0x21: {  // write single block
                const auto number = blockAt(at);
                if (!number || frame.size() != at + 1 + kBlockSize) {
                    return error(0x0F);
                }
                if (*number >= blockCount) {
                    return error(0x10);
                }
                if (locked.count(*number)) {
                    return error(0x12);
                }
                // All that follows the block number is data, and the length test above has made
                // that exactly four bytes.
                blocks[*number] =
                    Bytes(frame.begin() + static_cast<std::ptrdiff_t>(at) + 1, frame.end());
                return save() ? Bytes{0x00} : error(0x13);
            }
            case 0x22: {  // lock block
                const auto number = blockAt(at);
                if (!number || frame.size() != at + 1) {
                    return error(0x0F);
                }
                if (*number >= blockCount) {
                    return error(0x10);
                }
                // insert reports false when the block is already in the set, which gives a second
                // lock its own error code without a separate lookup.
                if (!locked.insert(*number).second) {
                    return error(0x11);
                }
                return Bytes{0x00};
            }
            case 0x2B: {  // system information: UID, DSFID, AFI, memory size, IC reference
                Bytes answer{0x00, 0x0F};
                answer.insert(answer.end(), onAir.begin(), onAir.end());
                // Sizes are sent less one: 28 blocks of 4 bytes become 1B 03. The 0F above
                // announces that all four optional fields follow, so the order and number of these
                // bytes must match it.
                answer.insert(answer.end(), {0x00, 0x00, static_cast<std::uint8_t>(blockCount - 1),
                                             static_cast<std::uint8_t>(kBlockSize - 1), 0x01});
                return answer;
            }
            default:
                return error(0x01);
        }
    }

    // The part 3 transparent exchange: C0 status object, the tag's answer in object 97.
    Bytes transparentApdu(const Bytes& command) {
        // The status word appears twice, in the C0 object and as the trailer. object is the place
        // of the failing data object counted from 1, or 0 when none is to blame. A tag answer of
        // 00 gives C0 03 00 90 00 97 01 00 90 00. The longest answer tagFrame builds is 15 bytes,
        // so one length byte is enough.
        const auto answer = [](std::uint16_t word, std::uint8_t object, const Bytes* tag) {
            Bytes data{0xC0, 0x03, object, static_cast<std::uint8_t>(word >> 8),
                       static_cast<std::uint8_t>(word & 0xFF)};
            if (tag != nullptr) {
                data.push_back(0x97);
                data.push_back(static_cast<std::uint8_t>(tag->size()));
                data.insert(data.end(), tag->begin(), tag->end());
            }
            return status(word, data);
        };
        // FF C2 00 P2 Lc objects [Le]
        if (command.size() < 5 || command[2] != 0x00 || command.size() < 5u + command[4]) {
            return status(0x6700);
        }
        const Bytes objects(command.begin() + 5, command.begin() + 5 + command[4]);
        std::optional<Bytes> frame;
        bool timer = false;
        std::uint8_t index = 0;
        for (std::size_t at = 0; at + 1 < objects.size();) {
            ++index;
            std::uint16_t tag = objects[at++];
            // 5F opens a two-byte tag: 5F 46 becomes 0x5F46.
            if (tag == 0x5F) {
                if (at + 1 >= objects.size()) {
                    return answer(0x6700, index, nullptr);
                }
                tag = static_cast<std::uint16_t>(tag << 8 | objects[at++]);
            }
            std::size_t length = objects[at++];
            // 81 is the long form of the length, where the real length is in the next byte.
            if (length == 0x81 && at < objects.size()) {
                length = objects[at++];
            }
            if (at + length > objects.size()) {
                return answer(0x6700, index, nullptr);
            }
            const Bytes value(objects.begin() + static_cast<std::ptrdiff_t>(at),
                              objects.begin() + static_cast<std::ptrdiff_t>(at + length));
            // Advanced before the switch, so each break leaves the loop at the next object.
            at += length;
            // P2 goes above the tag, so tag 81 under P2 00 is 0x0081 and 8F under P2 02 is 0x028F.
            // A two-byte tag would blend with P2: 5F46 under P2 01 gives 5F46 again. That is why
            // the default branch compares tag and P2 separately.
            switch (command[3] << 8 | tag) {
                // A new session forgets the protocol, so the host must switch to ISO 15693 again
                // before it can send a frame.
                case 0x0081:
                    session = true;
                    iso15693 = false;
                    break;
                case 0x0082:
                    session = false;
                    break;
                case 0x028F:
                    // Switching needs an open session, and 02 03 is the only value accepted.
                    if (!session || value != Bytes{0x02, 0x03}) {
                        return answer(0x6A81, index, nullptr);
                    }
                    iso15693 = true;
                    break;
                default:
                    if ((tag == 0x5F46 && command[3] == 0x01) ||
                        (tag == 0x95 && command[3] == 0x01)) {
                        if (tag == 0x5F46) {
                            // Only the presence of a four-byte timer value is noted; the time
                            // itself is not used.
                            timer = length == 4;
                        } else {
                            // Kept until the loop is over, so the timer object may come before or
                            // after the frame. If there are several frames the last one counts.
                            frame = value;
                        }
                        break;
                    }
                    return answer(0x6A81, index, nullptr);
            }
        }
        if (command[3] != 0x01) {
            return answer(0x9000, 0, nullptr);
        }
        if (!session || !iso15693 || !frame) {
            return answer(0x6A81, 0, nullptr);
        }
        // A tag programming its memory answers later than the reader's default wait.
        const bool programs = frame->size() >= 2 && !((*frame)[0] & 0x04) &&
                              ((*frame)[1] == 0x21 || (*frame)[1] == 0x22);
        // Answered before tagFrame runs, so a write or lock sent without a timer leaves the memory
        // as it was.
        if (programs && !timer) {
            return answer(0x6401, 0, nullptr);
        }
        if (programs && (*frame)[1] == 0x21 && writeError) {
            return answer(*writeError, 0, nullptr);
        }
        // Applies to each frame that does not program memory, inventory and system information
        // included, not only to block reads.
        if (!programs && readError) {
            return answer(*readError, 0, nullptr);
        }
        // A silent tag looks the same to the host as one that answers too late: both give 6401.
        const auto reply = tagFrame(*frame);
        if (!reply) {
            return answer(0x6401, 0, nullptr);
        }
        return answer(0x9000, 0, &*reply);
    }

    // Entry point for the commands vpcd passes on. The gates run from general to specific: length,
    // class FF, then what the mode allows, and only then the instruction. A mode can thus refuse a
    // command before its parameters are looked at.
    Bytes apdu(const Bytes& command) {
        if (command.size() < 4) {
            return status(0x6700);
        }
        if (command[0] != 0xFF) {
            return status(0x6E00);
        }
        if (mode == "no-iso15693") {
            return status(0x6A81);
        }
        if (command[1] == 0xC2) {
            return mode == "transparent" ? transparentApdu(command) : status(0x6A81);
        }
        // GET DATA passes through to the switch below, so the UID can be read in transparent mode
        // without a session.
        if (mode == "transparent" && command[1] != 0xCA) {
            return status(0x6A81);
        }
        const std::uint8_t ins = command[1];
        const std::uint8_t p1 = command[2];
        const std::uint8_t p2 = command[3];
        std::uint16_t refusal = 0;
        switch (ins) {
            case 0xCA: {  // GET DATA: P1 00 is the UID
                if (command.size() != 5 || p1 != 0x00 || p2 != 0x00) {
                    return status(0x6A81);
                }
                Bytes answer = uid;
                if (!uidMsbFirst) {
                    answer.assign(uid.rbegin(), uid.rend());
                }
                return status(0x9000, answer);
            }
            case 0xB0: {  // READ BINARY
                if (command.size() != 5) {
                    return status(0x6700);
                }
                if (command[4] != readLe) {
                    // The low byte tells the host which Le to repeat the command with: 6C04 when 4
                    // is wanted, 6C00 when 0 is. The answer to a matching Le is a whole block in
                    // either case.
                    return status(0x6C00 | readLe);
                }
                const auto number = addressed(p1, p2, refusal);
                if (!number) {
                    return status(refusal);
                }
                // Comes after the address check, so a block outside the memory keeps its own
                // status word even while a read error is set.
                if (readError) {
                    return status(*readError);
                }
                return status(0x9000, block(*number));
            }
            case 0xD6: {  // UPDATE BINARY
                // Lc must account for the rest of the command exactly, so a valid update is 9
                // bytes: header, Lc 04 and one block.
                if (command.size() < 5 || command.size() != 5u + command[4]) {
                    return status(0x6700);
                }
                if (command[4] != kBlockSize) {
                    return status(0x6700);
                }
                const auto number = addressed(p1, p2, refusal);
                if (!number) {
                    return status(refusal);
                }
                // Leaves before the block is stored, so an injected write error never changes the
                // memory.
                if (writeError) {
                    return status(*writeError);
                }
                blocks[*number] = Bytes(command.begin() + 5, command.end());
                // Success is reported only once the state file is written; otherwise the reader
                // answers 6581.
                return status(save() ? 0x9000 : 0x6581);
            }
            default:
                return status(0x6D00);
        }
    }
};

// Returns the exit code, so a caller can print the message and leave with one return statement.
int fail(const std::string& message) {
    std::cerr << "pcsc-virtual-card: " << message << "\n";
    return 1;
}

bool sendAll(int fd, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE would end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// vpcd acknowledges late unless asked on every receive (its length and payload
// come in two sends, which Nagle and delayed ACK would hold up by ~40 ms).
bool receiveAll(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        // Set again before each recv, because Linux does not keep quick acknowledgement on for
        // good.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        const ssize_t n = ::recv(fd, data + got, size - got, 0);
        // Zero means that the peer closed the connection. Only an interrupted call is tried again;
        // a message cut short counts as a failure.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connectVpcd(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Sends each reply at once instead of letting it wait for an earlier packet to be
    // acknowledged.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One message from vpcd, answered; false when the connection is gone.
bool serveMessage(int fd, Card& card) {
    // Each message begins with its length, high byte first: 00 05 announces a five-byte command.
    std::array<std::uint8_t, 2> header{};
    if (!receiveAll(fd, header.data(), header.size())) {
        return false;
    }
    Bytes message(static_cast<std::size_t>(header[0] << 8 | header[1]));
    if (!receiveAll(fd, message.data(), message.size())) {
        return false;
    }
    Bytes reply;
    // A single byte is a control code from vpcd, not a command, since a command has at least four
    // bytes. Code 04 asks for the ATR.
    if (message.size() == 1) {
        if (message[0] != 0x04) {
            return true;  // power off, power on, reset: no answer
        }
        reply = kAtr;
    } else {
        reply = card.apdu(message);
    }
    // Length and reply go out in one buffer, so there is no small second packet to be held back.
    Bytes framed{static_cast<std::uint8_t>(reply.size() >> 8),
                 static_cast<std::uint8_t>(reply.size() & 0xFF)};
    framed.insert(framed.end(), reply.begin(), reply.end());
    return sendAll(fd, framed);
}

std::optional<std::uint16_t> parseStatusWord(const std::string& text) {
    const auto bytes = parseHex(text);
    if (!bytes || bytes->size() != 2) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>((*bytes)[0] << 8 | (*bytes)[1]);
}

// Ties the card to its two channels: vpcd, which brings reader commands, and the control socket.
// One thread serves both in turn, so the card needs no lock.
struct Server {
    Card card;
    unsigned port = 0;
    int vpcd = -1;
    // Whether the tag is meant to be on the reader. It stays true when vpcd goes away by itself,
    // so status() reports the card as present only if the connection is there too.
    bool laid = true;
    bool quit = false;

    void lift() {
        if (vpcd >= 0) {
            ::close(vpcd);
            vpcd = -1;
        }
        laid = false;
    }

    // vpcd may still be starting: try for a while.
    bool lay() {
        laid = true;
        for (int attempt = 0; vpcd < 0 && attempt < 100; ++attempt) {
            vpcd = connectVpcd(port);
            if (vpcd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return vpcd >= 0;
    }

    std::string status() const {
        std::ostringstream text;
        text << "ok present=" << (laid && vpcd >= 0 ? "yes" : "no") << " uid=" << toHex(card.uid)
             << " blocks=" << card.blockCount << " mode=" << card.mode
             << " uid-order=" << (card.uidMsbFirst ? "msb-first" : "lsb-first")
             << " write-error=" << (card.writeError ? toHex(Card::status(*card.writeError)) : "off")
             << " read-error=" << (card.readError ? toHex(Card::status(*card.readError)) : "off");
        return text.str();
    }

    // Runs one command line and returns the answer without its newline. Words are split at white
    // space, and a known command with the wrong number of words falls through to the unknown
    // command error at the end.
    std::string control(const std::string& line) {
        std::istringstream words(line);
        std::vector<std::string> args;
        for (std::string word; words >> word;) {
            args.push_back(word);
        }
        // count includes the command word itself, so a match guarantees that args[1] up to
        // args[count - 1] exist.
        const auto is = [&](const char* name, std::size_t count) {
            return !args.empty() && args[0] == name && args.size() == count;
        };
        if (is("lift", 1)) {
            lift();
            return "ok";
        }
        if (is("lay", 1)) {
            return lay() ? "ok" : "error vpcd does not accept the card";
        }
        if (is("status", 1)) {
            return status();
        }
        if (is("quit", 1)) {
            quit = true;
            return "ok";
        }
        if (is("read", 2)) {
            const auto number = parseNumber(args[1], 65535);
            return number ? "ok " + toHex(card.block(*number)) : "error bad block number";
        }
        if (is("write", 3)) {
            const auto number = parseNumber(args[1], 65535);
            const auto data = parseHex(args[2]);
            if (!number || !data || data->size() != kBlockSize) {
                return "error usage: write N HEX (8 hex digits)";
            }
            // Goes straight to the map, past the write error, the locks and the block count, so a
            // test can prepare memory whatever faults are set.
            card.blocks[*number] = *data;
            return card.save() ? "ok" : "error state file not written";
        }
        if (is("write-error", 2) || is("read-error", 2)) {
            // A reference, so the same code sets or clears whichever error was named.
            auto& error = args[0] == "write-error" ? card.writeError : card.readError;
            if (args[1] == "off") {
                error.reset();
                return "ok";
            }
            const auto word = parseStatusWord(args[1]);
            if (!word) {
                return "error a status word is 4 hex digits";
            }
            error = word;
            return "ok";
        }
        if (is("blocks", 2)) {
            const auto count = parseNumber(args[1], 65536);
            if (!count) {
                return "error bad block count";
            }
            card.blockCount = *count;
            return card.save() ? "ok" : "error state file not written";
        }
        if (is("addressing", 2) && (args[1] == "block" || args[1] == "byte")) {
            card.mode = "storage-" + args[1];
            return card.save() ? "ok" : "error state file not written";
        }
        if (is("mode", 2)) {
            // Only these names are accepted. A new mode has to be added here as well as in
            // Card::addressed or Card::apdu, where the names are compared as text.
            for (const char* mode :
                 {"storage-block", "storage-byte", "storage-block-p1", "storage-p2-only",
                  "storage-p1-only", "storage-no-address", "transparent", "no-iso15693"}) {
                if (args[1] == mode) {
                    card.mode = mode;
                    return card.save() ? "ok" : "error state file not written";
                }
            }
            return "error unknown mode " + args[1];
        }
        if (is("uid-order", 2) && (args[1] == "lsb-first" || args[1] == "msb-first")) {
            card.uidMsbFirst = args[1] == "msb-first";
            return card.save() ? "ok" : "error state file not written";
        }
        if (is("read-le", 2) && (args[1] == "04" || args[1] == "00")) {
            card.readLe = args[1] == "00" ? 0 : kBlockSize;
            return card.save() ? "ok" : "error state file not written";
        }
        if (is("reset", 1)) {
            // A new Card brings every default back at once, locks, session and faults included.
            // The folder must be carried over, or save() would write to the current directory.
            Card fresh;
            fresh.dir = card.dir;
            card = fresh;
            if (!card.save()) {
                return "error state file not written";
            }
            return lay() ? "ok" : "error vpcd does not accept the card";
        }
        if (is("uid", 2)) {
            const auto uid = parseHex(args[1]);
            if (!uid || uid->size() != 8) {
                return "error a UID is 16 hex digits";
            }
            card.uid = *uid;
            return card.save() ? "ok" : "error state file not written";
        }
        return "error unknown command: " + line;
    }

    // Takes one client, one line and one answer, then closes. The serve loop waits for it, so the
    // time limit below bounds how long a stalled client can hold up the reader.
    void serveControl(int listener) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        // A client that never finishes its line must not keep vpcd waiting for the card.
        const timeval limit{2, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string line;
        char c = 0;
        // Reads byte by byte up to the newline. The cap of 200 characters stops a client that
        // sends without end.
        while (line.size() < 200 && ::recv(client, &c, 1, 0) == 1 && c != '\n') {
            line += c;
        }
        const std::string reply = control(line) + "\n";
        sendAll(client, Bytes(reply.begin(), reply.end()));
        ::close(client);
    }
};

int serve(int argc, char** argv) {
    if (argc != 4) {
        return fail("usage: serve DIR PORT");
    }
    Server server;
    server.card.dir = argv[2];
    const auto port = parseNumber(argv[3], 65535);
    if (!port) {
        return fail("bad port " + std::string(argv[3]));
    }
    server.port = *port;
    // pcscd is started by the shell this program replaces: reap it when it ends.
    std::signal(SIGCHLD, SIG_IGN);
    server.card.load();

    // DIR may be a link into a short folder: the socket's name must fit in sun_path.
    const fs::path socketPath = fs::weakly_canonical(server.card.dir) / "card.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the closing NUL, which makes the strcpy below fit.
    if (socketPath.native().size() >= sizeof address.sun_path) {
        return fail("control socket path too long: " + socketPath.native());
    }
    std::strcpy(address.sun_path, socketPath.c_str());
    // A socket file left by an earlier run would make bind fail with the address in use.
    fs::remove(socketPath);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
        return fail("cannot listen on " + socketPath.native() + ": " + std::strerror(errno));
    }
    // Done after listen, so control clients can already connect and queue while vpcd is still
    // starting. The state was loaded earlier, so the first command from the reader sees the stored
    // card.
    if (!server.lay()) {
        return fail("vpcd does not accept the card on port " + std::to_string(server.port));
    }

    while (!server.quit) {
        // Rebuilt on each round because lift, lay or a lost connection changes the vpcd
        // descriptor. When there is none, count leaves the second entry out.
        std::array<pollfd, 2> fds{pollfd{listener, POLLIN, 0}, pollfd{server.vpcd, POLLIN, 0}};
        const nfds_t count = server.vpcd >= 0 ? 2 : 1;
        if (::poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(std::string("poll: ") + std::strerror(errno));
        }
        // Any event counts, hang-up and error too; the read in serveMessage then fails and reports
        // the loss. This runs before the control socket, because a lift there closes the
        // descriptor these events belong to.
        if (count == 2 && fds[1].revents != 0 && !serveMessage(server.vpcd, server.card)) {
            // vpcd went away (pcscd stopped): the card is off the reader.
            ::close(server.vpcd);
            // The loop goes on without a card. A later lay or reset command connects again.
            server.vpcd = -1;
        }
        if (fds[0].revents & POLLIN) {
            server.serveControl(listener);
        }
    }
    ::close(listener);
    fs::remove(socketPath);
    return 0;
}

int control(int argc, char** argv) {
    if (argc < 4) {
        return fail("usage: ctl DIR COMMAND...");
    }
    std::string line;
    for (int i = 3; i < argc; ++i) {
        // The shell's arguments are joined with single blanks, so "write 5 01020304" arrives as
        // one line whether it was quoted or not.
        line += (i > 3 ? " " : "") + std::string(argv[i]);
    }
    const fs::path socketPath = fs::weakly_canonical(fs::path(argv[2])) / "card.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.native().size() >= sizeof address.sun_path) {
        return fail("control socket path too long");
    }
    std::strcpy(address.sun_path, socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("no card listens on " + socketPath.native());
    }
    line += "\n";
    sendAll(fd, Bytes(line.begin(), line.end()));
    std::string reply;
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') {
        reply += c;
    }
    ::close(fd);
    // Anything that does not begin with "ok" becomes an error message and exit code 1. An empty
    // reply means that the connection ended before an answer came.
    if (reply.rfind("ok", 0) != 0) {
        return fail(reply.empty() ? "no answer" : reply);
    }
    // Skips "ok " and prints the rest; a bare "ok" prints nothing.
    if (reply.size() > 3) {
        std::cout << reply.substr(3) << "\n";
    }
    return 0;
}

// A fixture's check that pcscd is really up: the reader listed, the card on it.
int waitReader(int argc, char** argv) {
    if (argc != 4) {
        return fail("usage: wait-reader NAME SECONDS");
    }
    const std::string name = argv[2];
    const auto seconds = parseNumber(argv[3], 600);
    if (!seconds) {
        return fail("bad time-out");
    }
    // The steady clock is not moved by changes to the system time. With 0 seconds the loop never
    // asks and the call fails at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);
    std::string last = "no answer yet";
    while (std::chrono::steady_clock::now() < deadline) {
        // A new context on each round, because pcscd may not be running yet at the first tries. It
        // is released before the result is judged, so no path leaks it.
        SCARDCONTEXT context = 0;
        LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
        if (result == SCARD_S_SUCCESS) {
            SCARD_READERSTATE state{};
            state.szReader = name.c_str();
            // With the state given as unaware and a time-out of 0, the call returns the present
            // state at once instead of waiting for a change.
            state.dwCurrentState = SCARD_STATE_UNAWARE;
            result = SCardGetStatusChange(context, 0, &state, 1);
            SCardReleaseContext(context);
            if (result == SCARD_S_SUCCESS && (state.dwEventState & SCARD_STATE_PRESENT)) {
                return 0;
            }
            // Keeps the latest reason, so the final message tells a missing reader or service from
            // a reader without a card.
            last =
                result == SCARD_S_SUCCESS ? "reader listed, no card" : pcsc_stringify_error(result);
        } else {
            last = pcsc_stringify_error(result);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail("reader \"" + name + "\" with a card not seen: " + last);
}

}  // namespace

// A missing or unknown command exits with 2, while a command that ran and failed exits with 1.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "serve") {
        return serve(argc, argv);
    }
    if (command == "ctl") {
        return control(argc, argv);
    }
    if (command == "wait-reader") {
        return waitReader(argc, argv);
    }
    std::cerr << "usage: pcsc-virtual-card serve DIR PORT [options] | ctl DIR COMMAND...\n";
    return 2;
}
