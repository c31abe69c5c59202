#include "reader/tag_read.h"

#include <algorithm>

#include "reader/tag_answer.h"

namespace reader {
namespace {

constexpr char kReadBlock0[] = "022000";
constexpr std::size_t kCodeStart = 6;   // characters 7 to 14 of the answer
constexpr std::size_t kCodeLength = 8;  // the 4 bytes of block 0
constexpr std::size_t kBlockBytes = 4;

}  // namespace

void runTagRead(CCR95HFDLLWORKER& binding, const config::IniFile& settings, OperatorPanel& panel) {
    RequestBuffer request{};
    ResponseBuffer response{};
    std::string code;
    panel.log("Read Button Click");
    std::copy(std::begin(kReadBlock0), std::end(kReadBlock0), request.begin());

    const std::int32_t result = binding.SendReceive(request, response);
    panel.log("Read iRet=" + std::to_string(result));

    const std::string answer = textOf(response);
    const std::string requestText = textOf(request);
    // The call's result is only logged: the tag's answer decides.
    if (isGoodTagAnswer(answer, kBlockBytes)) {
        panel.setColor(Field::ReadResult, kGreen);
        panel.setText(Field::ReadResult, "Read Successful");
        code = answer.substr(kCodeStart, kCodeLength);
        panel.setText(Field::ReadCode, code);
        panel.log("Read block 0 (Request=" + requestText + "),Response:" + answer);
    } else {
        panel.setColor(Field::ReadResult, kRed);
        panel.setText(Field::ReadResult, "Read Fail");
        panel.setText(Field::ReadCode, "");
        panel.log("Error : Read block 0 (Request=" + requestText + ") Fail:" + answer);
    }

    // Which current of the shown model carries this code; the first in list order
    // wins. No match empties the field, so it never names a current that the code
    // beside it does not stand for.
    const std::string model = panel.modelText();
    for (const std::string& current : panel.currentItems()) {
        if (settings.readString(model, current, "NOT MATCHED") == code) {
            panel.setText(Field::ReadCurrent, current);
            return;
        }
    }
    panel.setText(Field::ReadCurrent, "");
}

}  // namespace reader
