#include "reader/tag_read.h"

#include "reader/tag_answer.h"
#include "reader/tag_exchange.h"

namespace reader {

Outcome runTagRead(ReaderBinding& binding, const config::IniFile& settings, OperatorPanel& panel) {
    Outcome outcome;
    panel.log("Read Button Click");
    const BlockExchange read = readBlock0(binding, "");
    panel.log("Read iRet=" + std::to_string(read.callResult));
    outcome.answer = read.answer;

    // The call's result is only logged: the tag's answer decides.
    if (read.good) {
        panel.setColor(Field::ReadResult, kGreen);
        panel.setText(Field::ReadResult, "Read Successful");
        outcome.code = read.data;
        panel.setText(Field::ReadCode, outcome.code);
        panel.log("Read block 0 (Request=" + read.request + "),Response:" + read.answer);
        outcome.passed = true;
        outcome.status = "Read Successful";
        outcome.colour = kGreen;
    } else {
        panel.setColor(Field::ReadResult, kRed);
        panel.setText(Field::ReadResult, "Read Fail");
        panel.setText(Field::ReadCode, "");
        outcome.reason = "Error : Read block 0 (Request=" + read.request + ") Fail:" + read.answer;
        panel.log(outcome.reason);
        outcome.status = "Read Fail";
        outcome.colour = kRed;
    }

    // Which current of the shown model carries this code; the first in list order
    // wins. No match empties the field, so it never names a current that the code
    // beside it does not stand for.
    outcome.model = panel.modelText();
    for (const std::string& current : panel.currentItems()) {
        if (settings.readString(outcome.model, current, "NOT MATCHED") == outcome.code) {
            panel.setText(Field::ReadCurrent, current);
            outcome.current = current;
            return outcome;
        }
    }
    panel.setText(Field::ReadCurrent, "");
    return outcome;
}

}  // namespace reader
