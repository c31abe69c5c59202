#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "readers_common/hex.h"

namespace sim {

using readers_common::Bytes;

// The tag's blocks and lock bits as kept in cr95hf-sim.state, one line a block
// that differs from the default ("<block> <hex data> [locked]"). Blocks not listed
// are all zero and unlocked.
class TagMemory {
public:
    // Always `size` bytes: zero filled, or cut when the block size setting
    // changed since the block was written.
    Bytes data(unsigned block, unsigned size) const;
    bool locked(unsigned block) const;

    void setData(unsigned block, Bytes data);
    void setLocked(unsigned block, bool locked);

    static TagMemory parse(std::string_view text);
    std::string format() const;

    // Empty memory when the file is missing.
    static TagMemory load(const std::filesystem::path& directory);
    bool save(const std::filesystem::path& directory) const;

private:
    struct Block {
        Bytes data;
        bool locked = false;
    };
    std::map<unsigned, Block> blocks_;
};

}  // namespace sim
