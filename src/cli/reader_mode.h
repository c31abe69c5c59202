#pragma once

#include <string>

#include "reader/operator_panel.h"
#include "reader/reader_binding.h"

namespace cli {

// Each run of the command line is a new process, and the board forgets its
// connection with it: connect the board and select ISO 15693, as "Detect
// Product" does, without its waits. Logs the detection's lines for these two
// steps. Returns an empty text when the reader is ready, else why it is not.
std::string enterIso15693Mode(reader::ReaderBinding& binding, reader::OperatorPanel& panel);

}  // namespace cli
