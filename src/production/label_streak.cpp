#include "production/label_streak.h"

namespace production {

bool LabelStreak::labelled(const std::string& problem) {
    if (problem.empty()) {
        inARow_ = 0;
        return false;
    }
    ++failures_;
    if (++inARow_ != kPauseAfter) {
        return false;
    }
    pauseProblem_ = problem;  // the message names what stopped the line
    return true;
}

std::string LabelStreak::pauseMessage() const {
    return "No label came out for " + std::to_string(kPauseAfter) +
           " devices in a row: " + pauseProblem_ +
           ".\n\nContinuous mode is paused. Check that the label printer is on, has labels and "
           "is the default printer, then click OK to go on.";
}

std::string shortLabelProblem(const std::string& message) {
    std::string text = message;
    const std::size_t labelText = text.rfind(" Label text: \"");
    if (labelText != std::string::npos) {
        text.erase(labelText);
    }
    for (const char* opening : {"No label was printed because ", "No label was printed: "}) {
        const std::string prefix = opening;
        if (text.rfind(prefix, 0) == 0) {
            text.erase(0, prefix.size());
            break;
        }
    }
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "the printer refused the label" : text;
}

}  // namespace production
