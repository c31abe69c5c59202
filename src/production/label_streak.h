#pragma once

#include <string>

namespace production {

// Continuous mode's labels: a label that did not come out never stops the line, but a printer
// that fails device after device does, once, with a message that says what to fix.
class LabelStreak {
public:
    static constexpr int kPauseAfter = 3;

    // A device that passed and tried its label: `problem` empty when it came out. True when
    // continuous mode is to pause now.
    bool labelled(const std::string& problem);
    // The operator confirmed the printer is fixed: the next failure counts from one again.
    void resume() { inARow_ = 0; }

    int failures() const { return failures_; }
    int inARow() const { return inARow_; }
    // The message of the last pause: the problem that caused it and what to check.
    std::string pauseMessage() const;

private:
    int failures_ = 0;
    int inARow_ = 0;
    std::string pauseProblem_;
};

// The printer's message (label::PrintError) without its opening and the label's text, as
// the panel and the record's detail keep it: "No label was printed because no default printer
// is set. Label text: "350mA"" -> "no default printer is set".
std::string shortLabelProblem(const std::string& message);

}  // namespace production
