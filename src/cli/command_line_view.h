#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/operator_view.h"

namespace cli {

// The operator view of the reader sequences without a window: the selection
// given on the command line and the day log. What the status lines would show
// comes back in the sequences' outcome, so texts and colours go nowhere.
class CommandLineView : public reader::OperatorView {
public:
    using LogSink = std::function<void(const std::string&)>;

    // `commandLine` is logged where the window logs the operator's click.
    CommandLineView(LogSink sink, std::string commandLine);

    void select(std::string model, std::vector<std::string> currents, std::string current,
                std::string code);

    void setText(reader::Field, const std::string&) override {}
    void setColor(reader::Field, std::uint32_t) override {}
    std::string modelText() const override { return model_; }
    std::string currentText() const override { return current_; }
    std::vector<std::string> currentItems() const override { return currents_; }
    std::string codeText() const override { return code_; }
    void log(const std::string& message) override;

    // "Command line: <arguments>", once: where the window logs the operator's click.
    void logCommandLine();

private:
    LogSink sink_;
    std::string commandLine_;
    std::string model_, current_, code_;
    std::vector<std::string> currents_;
    bool commandLogged_ = false;
};

// The text with control characters written as \xHH, so that a name taken from
// the command line never starts a log line of its own.
std::string withoutControls(const std::string& text);

// The arguments as one line for the log: each one as given, in double quotes
// when empty or holding blanks or quotes, control characters as \xHH so that
// no argument can start a line of its own.
std::string commandLineText(const std::vector<std::string>& arguments);

}  // namespace cli
