#include "cli/command_line_view.h"

#include <cstdio>

namespace cli {

CommandLineView::CommandLineView(LogSink sink, std::string commandLine)
    : sink_(std::move(sink)), commandLine_(std::move(commandLine)) {}

void CommandLineView::select(std::string model, std::vector<std::string> currents,
                             std::string current, std::string code) {
    model_ = std::move(model);
    currents_ = std::move(currents);
    current_ = std::move(current);
    code_ = std::move(code);
}

void CommandLineView::log(const std::string& message) {
    // The sequences log the operator's click and, for a write, the selection the
    // click took from the lists. There was no click here: the command line that
    // ran, with its arguments, stands in their place.
    if (message == "Detect Button Click" || message == "Read Button Click" ||
        message == "Write Button Click") {
        logCommandLine();
        return;
    }
    if (message.rfind("Write Button clicked,", 0) == 0) {
        return;
    }
    sink_(message);
}

void CommandLineView::logCommandLine() {
    if (!commandLogged_) {
        commandLogged_ = true;
        sink_("Command line: " + commandLine_);
    }
}

std::string withoutControls(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string commandLineText(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        bool quote = argument.empty();
        std::string text;
        for (const char c : argument) {
            if (c == '"' || c == '\\') {
                quote = true;
                text += '\\';
            }
            quote = quote || c == ' ';
            text += withoutControls(std::string(1, c));
        }
        line += quote ? "\"" + text + "\"" : text;
    }
    return line;
}

}  // namespace cli
