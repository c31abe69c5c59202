#pragma once

#include <cstddef>
#include <string>

namespace reader {

// True when a reader answer to an ISO 15693 exchange reports a tag that
// answered without error: result code "80", a length byte that counts exactly
// the bytes after it, at least `dataBytes` data bytes between the tag's
// response flags and its CRC, the tag's error flag clear, and no CRC error or
// collision in the status byte.
bool isGoodTagAnswer(const std::string& response, std::size_t dataBytes);

}  // namespace reader
