#include "reader/tag_read.h"

#include "reader/tag_answer.h"
#include "reader/tag_exchange.h"

namespace reader {

Outcome runTagRead(ReaderBinding& binding, const config::IniFile& settings, OperatorView& view) {
    Outcome outcome;
    view.log("Read Button Click");
    const BlockExchange read = readBlock0(binding, "");
    view.log("Read iRet=" + std::to_string(read.callResult));
    outcome.answer = read.answer;

    // The call's result is only logged: the tag's answer decides.
    if (read.good) {
        view.setColor(Field::ReadResult, kGreen);
        view.setText(Field::ReadResult, "Read Successful");
        outcome.code = read.data;
        view.setText(Field::ReadCode, outcome.code);
        view.log("Read block 0 (Request=" + read.request + "),Response:" + read.answer);
        outcome.passed = true;
        outcome.status = "Read Successful";
        outcome.colour = kGreen;
    } else {
        view.setColor(Field::ReadResult, kRed);
        view.setText(Field::ReadResult, "Read Fail");
        view.setText(Field::ReadCode, "");
        outcome.reason = "Error : Read block 0 (Request=" + read.request + ") Fail:" + read.answer;
        view.log(outcome.reason);
        outcome.status = "Read Fail";
        outcome.colour = kRed;
    }

    // Which current of the shown model carries this code; the first in list order
    // wins. No match empties the field, so it never names a current that the code
    // beside it does not stand for.
    outcome.model = view.modelText();
    for (const std::string& current : view.currentItems()) {
        if (settings.readString(outcome.model, current, "NOT MATCHED") == outcome.code) {
            view.setText(Field::ReadCurrent, current);
            outcome.current = current;
            return outcome;
        }
    }
    view.setText(Field::ReadCurrent, "");
    return outcome;
}

}  // namespace reader
