#pragma once

#include <functional>

#include "reader/operator_view.h"
#include "reader/outcome.h"
#include "reader/reader_binding.h"

namespace reader {

// What the detection needs besides the operator view. It lets window events run between
// its steps, and the window may release the binding meanwhile (the operator
// closed it): `binding` then returns nullptr and the run stops without output.
struct DetectionHooks {
    std::function<ReaderBinding*()> binding;
    std::function<void()> processEvents;
    std::function<void(int milliseconds)> sleep;
};

// "Detect Product": library version, USB connection, connection check, MCU
// version, echo and ISO 15693 selection, stopping at the first failure. A run
// stopped because the binding went away has not passed and carries no status.
Outcome runDetection(OperatorView& view, const DetectionHooks& hooks);

// The steps of the detection a run of the command line needs (each run is a new process,
// and the board forgets its connection with it): connect the board and select ISO 15693,
// without the detection's waits, with the same log lines (the connection's line carries the
// library's version, as the detection's does). Empty when the reader is ready, else why not.
std::string enterIso15693Mode(ReaderBinding& binding, OperatorView& view);

}  // namespace reader
