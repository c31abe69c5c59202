// The manual page, made from the tables the usage text comes from, so that the two cannot
// tell different stories. The build writes it with the hidden option --manual.
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/failure_reason.h"

#ifndef CW_VERSION
#define CW_VERSION "0"
#endif

namespace cli {
namespace {

// Text as roff shows it: backslashes and hyphens escaped, no line taken for a request.
std::string roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// A form's arguments: words in capitals (and FILE.csv) in italics, the rest in bold.
std::string synopsis(const std::string& name, const std::string& arguments) {
    std::string out = "\\fB" + roff(name) + "\\fR" + (arguments.empty() ? "" : " ");
    std::string word;
    const auto flush = [&] {
        if (word.empty()) {
            return;
        }
        const bool value = word[0] >= 'A' && word[0] <= 'Z';
        out += (value ? "\\fI" : "\\fB") + roff(word) + "\\fR";
        word.clear();
    };
    for (const char c : arguments) {
        if (c == '[' || c == ']' || c == '|' || c == ' ') {
            flush();
            out += c == ' ' ? std::string(" ") : std::string(1, c);
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

std::string option(const OptionEntry& entry) {
    return ".TP\n\\fB" + roff(entry.name) + "\\fR" +
           (entry.value != nullptr ? " \\fI" + roff(entry.value) + "\\fR" : std::string()) + "\n" +
           roff(entry.text) + ".\n";
}

}  // namespace

std::string manualPage() {
    std::string page = ".TH CURRENTWRITER\\-CLI 1 \"\" \"currentwriter " CW_VERSION
                       "\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "currentwriter\\-cli \\- write, read and check NFC tags from an automated "
                       "test station\n"
                       ".SH SYNOPSIS\n"
                       ".B currentwriter\\-cli\n"
                       "[\\fB\\-\\-json\\fR] [\\fB\\-\\-no\\-label\\fR] \\fICOMMAND\\fR "
                       "[\\fIARGUMENTS\\fR]\n"
                       ".br\n"
                       ".B currentwriter\\-cli\n"
                       "\\fICOMMAND\\fR \\fB\\-\\-help\\fR\n"
                       ".br\n"
                       ".B currentwriter\\-cli\n"
                       "\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
                       ".SH DESCRIPTION\n"
                       ".B currentwriter\\-cli\n"
                       "does what the buttons of\n"
                       ".BR currentwriter (1)\n"
                       "do, for a test sequencer that calls a program and reads its exit status "
                       "and output.\n"
                       "It uses the same settings, reader library, selection memory, day log, "
                       "label and,\n"
                       "with a \\fB[PRODUCTION]\\fR section, the same verify, records and "
                       "duplicate guard.\n"
                       "It needs no display.\n"
                       ".PP\n"
                       "Options go before the command or after it; after \\fB\\-\\-\\fR every "
                       "argument is the command's own.\n"
                       "A model or current is matched exactly, byte for byte.\n"
                       ".SH COMMANDS\n";
    for (const CommandEntry& command : commandTable()) {
        for (const FormEntry& form : command.forms) {
            page +=
                ".TP\n" + synopsis(command.name, form.arguments) + "\n" + roff(form.text) + ".\n";
        }
        if (!command.options.empty()) {
            page += ".RS\n";
            for (const OptionEntry& entry : command.options) {
                page += option(entry);
            }
            page += ".RE\n";
        }
    }
    page += ".SH OPTIONS\n";
    for (const OptionEntry& entry : globalOptions()) {
        page += option(entry);
    }
    page += ".SH EXIT STATUS\n";
    for (const ExitStatusEntry& status : exitStatusTable()) {
        page += ".TP\n.B " + std::to_string(status.status) + "\n" + roff(status.text) + ".\n";
    }
    page +=
        ".SH OUTPUT\n"
        "One line for a person on standard output, errors in words on standard error.\n"
        "With \\fB\\-\\-json\\fR exactly one JSON object on one line on standard output, with\n"
        "\\fBok\\fR, the command's own fields, \\fBreason\\fR (empty when done) and "
        "\\fBdetail\\fR (why it failed, in words).\n"
        "A write whose label failed has \\fB\"result\":\"pass\"\\fR: the device passed.\n"
        "The reasons:\n";
    for (const ReasonEntry& entry : reasonTable()) {
        page += ".TP\n.B " + roff(entry.name) + "\n" + roff(entry.text) + " (exit status " +
                std::to_string(entry.status) + ").\n";
    }
    page +=
        ".SH FILES\n"
        "The settings file \\fI/etc/currentwriter/currentwriter.ini\\fR and the station folder\n"
        "\\fI/var/lib/currentwriter/\\fR, as for\n"
        ".BR currentwriter (1).\n"
        ".SH EXAMPLE\n"
        ".nf\n"
        "currentwriter\\-cli \\-\\-no\\-label write ModelA 700mA || exit $?\n"
        "currentwriter\\-cli report shift.pdf \\-\\-from 2026\\-10\\-19 \\-\\-station Line\\-1\n"
        ".fi\n"
        ".SH SEE ALSO\n"
        ".BR currentwriter (1),\n"
        ".I /usr/share/doc/currentwriter/\n";
    return page;
}

}  // namespace cli
