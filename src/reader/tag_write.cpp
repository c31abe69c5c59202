#include "reader/tag_write.h"

#include "reader/tag_exchange.h"

namespace reader {

Outcome beginWrite(OperatorPanel& panel, const WriteHooks& hooks, WriteTrigger trigger,
                   const std::string& seenUid) {
    Outcome outcome;
    if (trigger == WriteTrigger::Button) {
        panel.log("Write Button Click");
    }
    outcome.model = panel.modelText();
    outcome.current = panel.currentText();
    hooks.select(outcome.model, outcome.current);
    const std::string selection = "SelectModule=" + outcome.model + ",Current=" + outcome.current;
    panel.log(trigger == WriteTrigger::Button ? "Write Button clicked," + selection
                                              : "Auto Write, UID=" + seenUid + "," + selection);
    hooks.remember(outcome.model, outcome.current);
    outcome.code = panel.codeText();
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

BlockExchange sendCode(ReaderBinding& binding, OperatorPanel& panel, Outcome& outcome,
                       const std::string& uid) {
    const BlockExchange write = writeBlock0(binding, outcome.code, uid);
    panel.log("Write iRet=" + std::to_string(write.callResult));
    outcome.answer = write.answer;
    return write;
}

std::string writeRefused(const BlockExchange& write) {
    return "Error : Write block 0 (Request=" + write.request + ") Fail:" + write.answer;
}

std::string writeConfirmed(const BlockExchange& write) {
    return "Write block 0 (Request=" + write.request + "),Response:" + write.answer;
}

void showWriteStatus(OperatorPanel& panel, Outcome& outcome, const std::string& status,
                     std::uint32_t colour) {
    panel.setColor(Field::WriteResult, colour);
    panel.setText(Field::WriteResult, status);
    outcome.status = status;
    outcome.colour = colour;
}

void showWriteFail(OperatorPanel& panel, Outcome& outcome) {
    showWriteStatus(panel, outcome, "Write Fail", kRed);
}

void showWriteSuccessful(OperatorPanel& panel, Outcome& outcome) {
    showWriteStatus(panel, outcome, "Write Successful", kGreen);
}

Outcome runTagWrite(ReaderBinding& binding, OperatorPanel& panel, const WriteHooks& hooks) {
    Outcome outcome = beginWrite(panel, hooks);
    const auto fail = [&](const std::string& reason) {
        showWriteFail(panel, outcome);
        panel.log(reason);
        outcome.reason = reason;
        return outcome;
    };
    if (const std::string tooLong = codeTooLong(outcome.code, false); !tooLong.empty()) {
        return fail(tooLong);
    }
    const BlockExchange write = sendCode(binding, panel, outcome, "");
    if (!write.good) {
        return fail(writeRefused(write));
    }
    showWriteSuccessful(panel, outcome);
    panel.log(writeConfirmed(write));
    outcome.passed = true;
    hooks.printLabel(outcome.current);
    return outcome;
}

}  // namespace reader
