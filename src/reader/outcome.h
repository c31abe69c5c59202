#pragma once

#include <cstdint>
#include <string>

#include "reader/operator_view.h"

namespace reader {

// What a sequence came to, as a value: callers that act on it (continuous mode,
// the records, the counters, a command line) use this instead of the texts shown.
struct Outcome {
    bool passed = false;
    std::string status;            // the status line's last text
    std::uint32_t colour = kGray;  // and its colour
    std::string model;             // the model shown (read, write)
    std::string current;           // write: the current chosen; read: the current matching the code
    std::string code;              // read: the code in block 0; write: the code sent
    std::string uid;               // 16 hex digits, most significant byte first; empty when unknown
    std::string reason;            // why it did not pass (the error logged); empty when it passed
    std::string answer;            // the reader's last answer
};

}  // namespace reader
