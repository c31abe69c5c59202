#include "reader/tag_write.h"

#include "reader/tag_exchange.h"

namespace reader {

Outcome runTagWrite(CCR95HFDLLWORKER& binding, OperatorPanel& panel, const WriteHooks& hooks) {
    Outcome outcome;
    panel.log("Write Button Click");
    outcome.model = panel.modelText();
    outcome.current = panel.currentText();
    hooks.select(outcome.model, outcome.current);
    panel.log("Write Button clicked,SelectModule=" + outcome.model + ",Current=" + outcome.current);

    hooks.remember(outcome.model, outcome.current);

    outcome.code = panel.codeText();
    const auto fail = [&](const std::string& reason) {
        panel.setColor(Field::WriteResult, kRed);
        panel.setText(Field::WriteResult, "Write Fail");
        panel.log(reason);
        outcome.status = "Write Fail";
        outcome.colour = kRed;
        outcome.reason = reason;
        return outcome;
    };
    if (outcome.code.size() > kMaxCodeLength) {
        return fail("Error : Write block 0 not sent, code too long (" +
                    std::to_string(outcome.code.size()) + " characters, at most " +
                    std::to_string(kMaxCodeLength) + "):" + outcome.code);
    }

    const BlockExchange write = writeBlock0(binding, outcome.code, "");
    panel.log("Write iRet=" + std::to_string(write.callResult));
    outcome.answer = write.answer;
    if (!write.good) {
        return fail("Error : Write block 0 (Request=" + write.request + ") Fail:" + write.answer);
    }
    panel.setColor(Field::WriteResult, kGreen);
    panel.setText(Field::WriteResult, "Write Successful");
    panel.log("Write block 0 (Request=" + write.request + "),Response:" + write.answer);
    outcome.passed = true;
    outcome.status = "Write Successful";
    outcome.colour = kGreen;
    hooks.printLabel(outcome.current);
    return outcome;
}

}  // namespace reader
