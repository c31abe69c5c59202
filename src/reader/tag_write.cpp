#include "reader/tag_write.h"

#include <algorithm>

#include "reader/tag_answer.h"

namespace reader {

void runTagWrite(CCR95HFDLLWORKER& binding, OperatorPanel& panel, const WriteHooks& hooks) {
    RequestBuffer request{};
    ResponseBuffer response{};
    panel.log("Write Button Click");
    const std::string model = panel.modelText();
    const std::string current = panel.currentText();
    hooks.select(model, current);
    panel.log("Write Button clicked,SelectModule=" + model + ",Current=" + current);

    hooks.remember(model, current);

    const std::string code = panel.codeText();
    if (code.size() > kMaxCodeLength) {
        panel.setColor(Field::WriteResult, kRed);
        panel.setText(Field::WriteResult, "Write Fail");
        panel.log("Error : Write block 0 not sent, code too long (" + std::to_string(code.size()) +
                  " characters, at most " + std::to_string(kMaxCodeLength) + "):" + code);
        return;
    }
    const std::string requestText = "022100" + code;
    std::copy(requestText.begin(), requestText.end(), request.begin());

    const std::int32_t result = binding.SendReceive(request, response);
    panel.log("Write iRet=" + std::to_string(result));

    const std::string answer = textOf(response);
    // A write answer carries no data: flags, CRC and status only.
    if (isGoodTagAnswer(answer, 0)) {
        panel.setColor(Field::WriteResult, kGreen);
        panel.setText(Field::WriteResult, "Write Successful");
        panel.log("Write block 0 (Request=" + requestText + "),Response:" + answer);
        hooks.printLabel(current);
    } else {
        panel.setColor(Field::WriteResult, kRed);
        panel.setText(Field::WriteResult, "Write Fail");
        panel.log("Error : Write block 0 (Request=" + requestText + ") Fail:" + answer);
    }
}

}  // namespace reader
