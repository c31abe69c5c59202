#include "cli/arguments.h"

#include <chrono>

#include "cli/command_line_view.h"

namespace cli {
namespace {

constexpr const char* kCommands =
    "detect, read, write, list, export-records, report, order, engineer-password";

std::string quoted(const std::string& text) {
    return "\"" + withoutControls(text) + "\"";
}

void expectOperands(const std::string& command, const std::vector<std::string>& operands,
                    std::size_t least, std::size_t most, const char* form) {
    if (operands.size() < least || operands.size() > most) {
        throw UsageError(command + " takes " + form + " (options such as --json go before the " +
                         "command)");
    }
}

}  // namespace

std::optional<ReportFormat> reportFormat(const std::string& file) {
    const auto endsWith = [&](const std::string& ending) {
        if (file.size() <= ending.size()) {
            return false;
        }
        for (std::size_t i = 0; i < ending.size(); ++i) {
            const char c = file[file.size() - ending.size() + i];
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != ending[i]) {
                return false;
            }
        }
        return true;
    };
    if (endsWith(".pdf")) {
        return ReportFormat::Pdf;
    }
    if (endsWith(".html") || endsWith(".htm")) {
        return ReportFormat::Html;
    }
    return std::nullopt;
}

std::optional<Day> parseDay(const std::string& text) {
    const auto digits = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    Day day;
    day.text = text;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4, day.year) ||
        !digits(5, 2, day.month) || !digits(8, 2, day.day)) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{year{day.year}, month{static_cast<unsigned>(day.month)},
                              std::chrono::day{static_cast<unsigned>(day.day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return day;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    Invocation& invocation = parsed.invocation;
    try {
        std::size_t i = 0;
        for (; i < arguments.size(); ++i) {
            const std::string& argument = arguments[i];
            if (argument == "--json") {
                invocation.json = true;
            } else if (argument == "--no-label") {
                invocation.noLabel = true;
            } else if (argument == "--help" || argument == "-h") {
                invocation.help = true;
                return parsed;
            } else if (argument == "--version") {
                invocation.version = true;
                return parsed;
            } else if (!argument.empty() && argument[0] == '-') {
                throw UsageError("unknown option " + quoted(argument) +
                                 "; the options are --json, --no-label, --help and --version");
            } else {
                break;
            }
        }
        if (i == arguments.size()) {
            throw UsageError(std::string("no command given; the commands are ") + kCommands);
        }
        invocation.command = arguments[i];
        const std::string& command = invocation.command;
        std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      arguments.end());

        if (command == "detect" || command == "list") {
            expectOperands(command, rest, 0, 0, "no arguments");
        } else if (command == "read") {
            expectOperands(command, rest, 0, 1, "at most one argument, the model");
        } else if (command == "write") {
            // Without them: the running work order's model and current.
            if (rest.size() == 1 || rest.size() > 2) {
                expectOperands(command, rest, 2, 2,
                               "two arguments, MODEL and CURRENT, or none while a work order runs");
            }
        } else if (command == "order" || command == "engineer-password") {
            std::vector<std::string> operands;
            for (const std::string& argument : rest) {
                if (argument == "--password-stdin") {
                    invocation.passwordStdin = true;
                } else {
                    operands.push_back(argument);
                }
            }
            if (command == "engineer-password") {
                expectOperands(command, operands, 0, 0, "no arguments but --password-stdin");
            } else if (operands.empty() ||
                       (operands[0] != "start" && operands[0] != "show" && operands[0] != "end")) {
                throw UsageError("order takes start ORDER MODEL CURRENT QUANTITY, show or end");
            } else if (operands[0] == "start") {
                expectOperands("order start", operands, 5, 5,
                               "four arguments, ORDER MODEL CURRENT QUANTITY");
            } else {
                expectOperands("order " + operands[0], operands, 1, 1, "no arguments");
            }
            rest = operands;
        } else if (command == "export-records" || command == "report") {
            const bool report = command == "report";
            std::vector<std::string> files;
            for (std::size_t k = 0; k < rest.size(); ++k) {
                const std::string& argument = rest[k];
                if (report && argument == "--station") {
                    if (k + 1 == rest.size() || rest[k + 1].empty()) {
                        throw UsageError("--station needs a station's name");
                    }
                    invocation.station = rest[++k];
                } else if (argument == "--from" || argument == "--to") {
                    if (k + 1 == rest.size()) {
                        throw UsageError(argument + " needs a day, YYYY-MM-DD");
                    }
                    const std::optional<Day> day = parseDay(rest[++k]);
                    if (!day) {
                        throw UsageError(argument + " " + quoted(rest[k]) +
                                         " is not a calendar day written YYYY-MM-DD");
                    }
                    (argument == "--from" ? invocation.from : invocation.to) = day;
                } else {
                    files.push_back(argument);
                }
            }
            expectOperands(command, files, 1, 1,
                           report ? "one file name, FILE.pdf or FILE.html, and optionally --from "
                                    "YYYY-MM-DD, --to YYYY-MM-DD and --station NAME"
                                  : "one file name, FILE.csv, and optionally --from YYYY-MM-DD and "
                                    "--to YYYY-MM-DD");
            if (files[0].empty()) {
                throw UsageError(command + " needs a file name, not an empty text");
            }
            // "-" is standard output (the HTML report).
            if (report && files[0] != "-" && !reportFormat(files[0])) {
                throw UsageError("report writes FILE.pdf or FILE.html, not " + quoted(files[0]));
            }
            if (report && invocation.from && invocation.to &&
                invocation.from->text > invocation.to->text) {
                throw UsageError("--from " + invocation.from->text + " comes after --to " +
                                 invocation.to->text);
            }
            rest = files;
        } else {
            throw UsageError("unknown command " + quoted(command) + "; the commands are " +
                             kCommands);
        }
        invocation.operands = std::move(rest);
    } catch (const UsageError& error) {
        parsed.wrongUse = error;
    }
    return parsed;
}

std::string usageText() {
    return "Usage: currentwriter-cli [--json] [--no-label] COMMAND\n"
           "\n"
           "Commands:\n"
           "  detect                     the six steps of \"Detect Product\"\n"
           "  read [MODEL]               read block 0; print the code and the current it stands\n"
           "                             for (MODEL: the model to look it up in; by default the\n"
           "                             model of the last write, as the window shows it)\n"
           "  write MODEL CURRENT        write the current's code from the settings, as\n"
           "                             \"Write Data\" does, and print the label\n"
           "  write                      the same with the running work order's model and\n"
           "                             current; refused once the order's quantity is done\n"
           "  list                       the models in list order, with currents and codes\n"
           "  export-records FILE.csv [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
           "                             the record store's rows as CSV\n"
           "  report FILE.pdf|FILE.html [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--station NAME]\n"
           "                             the shift report: a page per local day (today by\n"
           "                             default) with totals, devices per hour, stations,\n"
           "                             failures by reason and tags passed more than once\n"
           "  order start ORDER MODEL CURRENT QUANTITY [--password-stdin]\n"
           "                             start a work order for this station\n"
           "  order show                 the running order, done and remaining\n"
           "  order end [--password-stdin]\n"
           "                             end the running order\n"
           "  engineer-password [--password-stdin]\n"
           "                             set the engineer's password (asked twice)\n"
           "\n"
           "Options:\n"
           "  --json       exactly one JSON object on standard output\n"
           "  --no-label   no label after a write\n"
           "  --help       this text\n"
           "  --version    the program's version\n"
           "\n"
           "Exit status: 0 done, 1 the operation failed, 2 wrong use, 3 refused as a "
           "duplicate,\n"
           "4 refused: the work order is complete, 5 refused: the engineer's password is\n"
           "missing or wrong.\n";
}

}  // namespace cli
