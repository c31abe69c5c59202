#include "reader/tag_write.h"

#include "reader/tag_exchange.h"

namespace reader {

Outcome beginWrite(OperatorView& view, const WriteHooks& hooks, WriteTrigger trigger,
                   const std::string& seenUid) {
    Outcome outcome;
    if (trigger == WriteTrigger::Button) {
        view.log("Write Button Click");
    }
    outcome.model = view.modelText();
    outcome.current = view.currentText();
    hooks.select(outcome.model, outcome.current);
    const std::string selection = "SelectModule=" + outcome.model + ",Current=" + outcome.current;
    view.log(trigger == WriteTrigger::Button ? "Write Button clicked," + selection
                                             : "Auto Write, UID=" + seenUid + "," + selection);
    hooks.remember(outcome.model, outcome.current);
    outcome.code = view.codeText();
    return outcome;
}

std::string codeTooLong(const std::string& code, bool addressed) {
    const std::size_t most = maxCodeLength(addressed);
    if (code.size() <= most) {
        return {};
    }
    return "Error : Write block 0 not sent, code too long (" + std::to_string(code.size()) +
           " characters, at most " + std::to_string(most) + "):" + code;
}

BlockExchange sendCode(ReaderBinding& binding, OperatorView& view, Outcome& outcome,
                       const std::string& uid) {
    const BlockExchange write = writeBlock0(binding, outcome.code, uid);
    view.log("Write iRet=" + std::to_string(write.callResult));
    outcome.answer = write.answer;
    return write;
}

std::string writeRefused(const BlockExchange& write) {
    return "Error : Write block 0 (Request=" + write.request + ") Fail:" + write.answer;
}

std::string writeConfirmed(const BlockExchange& write) {
    return "Write block 0 (Request=" + write.request + "),Response:" + write.answer;
}

void showWriteStatus(OperatorView& view, Outcome& outcome, const std::string& status,
                     std::uint32_t colour) {
    view.setColor(Field::WriteResult, colour);
    view.setText(Field::WriteResult, status);
    outcome.status = status;
    outcome.colour = colour;
}

void showWriteFail(OperatorView& view, Outcome& outcome) {
    showWriteStatus(view, outcome, "Write Fail", kRed);
}

void showWriteSuccessful(OperatorView& view, Outcome& outcome) {
    showWriteStatus(view, outcome, "Write Successful", kGreen);
}

Outcome runTagWrite(ReaderBinding& binding, OperatorView& view, const WriteHooks& hooks) {
    Outcome outcome = beginWrite(view, hooks);
    const auto fail = [&](const std::string& reason) {
        showWriteFail(view, outcome);
        view.log(reason);
        outcome.reason = reason;
        return outcome;
    };
    if (const std::string tooLong = codeTooLong(outcome.code, false); !tooLong.empty()) {
        return fail(tooLong);
    }
    const BlockExchange write = sendCode(binding, view, outcome, "");
    if (!write.good) {
        return fail(writeRefused(write));
    }
    showWriteSuccessful(view, outcome);
    view.log(writeConfirmed(write));
    outcome.passed = true;
    hooks.printLabel(outcome.current);
    return outcome;
}

}  // namespace reader
