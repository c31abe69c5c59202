#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "reader/operator_view.h"
#include "reader/outcome.h"
#include "reader/reader_binding.h"
#include "reader/tag_exchange.h"

namespace reader {

// What the write needs of the main window besides the operator view.
struct WriteHooks {
    // Records the selection in the window's state (SelectedModel, SelectedCurrent).
    std::function<void(const std::string& model, const std::string& current)> select;
    // Remembers and saves the selection; throws when the memory cannot be saved,
    // which ends the write before anything is sent.
    std::function<void(const std::string& model, const std::string& current)> remember;
    // Prints the label after a successful write.
    std::function<void(const std::string& text)> printLabel;
};

// "Write Data": remembers the selection, writes the code field's text into
// block 0 of the tag, and prints the label when the tag confirms the write.
// Throws what `remember` or `printLabel` throw.
Outcome runTagWrite(ReaderBinding& binding, OperatorView& view, const WriteHooks& hooks);

// The steps of a write, shared by "Write Data" and production mode's device cycle.

// Who started a write: the operator's button, or continuous mode that saw a tag.
enum class WriteTrigger { Button, Automatic };

// Opens a write: logs it, takes the selection (select, then remember, which may
// throw) and the code. `seenUid` names the tag an automatic write saw.
Outcome beginWrite(OperatorView& view, const WriteHooks& hooks,
                   WriteTrigger trigger = WriteTrigger::Button, const std::string& seenUid = {});

// The error logged when the code does not fit the write request; empty when it fits.
std::string codeTooLong(const std::string& code, bool addressed);

// Writes the outcome's code into block 0 (addressed to `uid` when not empty) and
// logs the call's result; the exchange's `good` says whether the tag confirmed it.
BlockExchange sendCode(ReaderBinding& binding, OperatorView& view, Outcome& outcome,
                       const std::string& uid);
// The lines logged for a refused and for a confirmed write.
std::string writeRefused(const BlockExchange& write);
std::string writeConfirmed(const BlockExchange& write);

// Shows a write's end on the status line and keeps it in the outcome.
void showWriteStatus(OperatorView& view, Outcome& outcome, const std::string& status,
                     std::uint32_t colour);
void showWriteFail(OperatorView& view, Outcome& outcome);
void showWriteSuccessful(OperatorView& view, Outcome& outcome);

}  // namespace reader
