#include "cr95hf_sim/tag_memory.h"

#include <algorithm>
#include <sstream>

#include "cr95hf_sim/storage.h"

namespace sim {
namespace {

// Generous bound so a damaged file cannot make one block huge.
constexpr std::size_t kMaxStoredBlockBytes = 32;

}  // namespace

Bytes TagMemory::data(unsigned block, unsigned size) const {
    Bytes result(size, 0);
    const auto found = blocks_.find(block);
    if (found != blocks_.end()) {
        const std::size_t n = std::min<std::size_t>(size, found->second.data.size());
        std::copy_n(found->second.data.begin(), n, result.begin());
    }
    return result;
}

bool TagMemory::locked(unsigned block) const {
    const auto found = blocks_.find(block);
    return found != blocks_.end() && found->second.locked;
}

void TagMemory::setData(unsigned block, Bytes data) {
    blocks_[block].data = std::move(data);
}

void TagMemory::setLocked(unsigned block, bool locked) {
    blocks_[block].locked = locked;
}

TagMemory TagMemory::parse(std::string_view text) {
    TagMemory memory;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string index;
        std::string hex;
        std::string flag;
        if (!(words >> index >> hex) || index.front() == '#') {
            continue;
        }
        words >> flag;
        unsigned block = 0;
        std::size_t used = 0;
        try {
            const unsigned long value = std::stoul(index, &used, 10);
            if (used != index.size() || value >= 65536) {
                continue;
            }
            block = static_cast<unsigned>(value);
        } catch (const std::exception&) {
            continue;
        }
        auto bytes = readers_common::parseHex(hex);
        if (!bytes || bytes->size() > kMaxStoredBlockBytes) {
            continue;
        }
        memory.blocks_[block] = Block{std::move(*bytes), flag == "locked"};
    }
    return memory;
}

std::string TagMemory::format() const {
    std::ostringstream out;
    out << "# block data [locked]; blocks not listed are zero and unlocked\n";
    for (const auto& [index, block] : blocks_) {
        out << index << ' '
            << (block.data.empty() ? std::string("00") : readers_common::toHex(block.data))
            << (block.locked ? " locked" : "") << '\n';
    }
    return out.str();
}

TagMemory TagMemory::load(const std::filesystem::path& directory) {
    const auto text = readTextFile(directory / kStateFileName);
    return text ? parse(*text) : TagMemory{};
}

bool TagMemory::save(const std::filesystem::path& directory) const {
    return replaceTextFile(directory / kStateFileName, format());
}

}  // namespace sim
