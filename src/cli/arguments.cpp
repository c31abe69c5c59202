#include "cli/arguments.h"

#include <algorithm>
#include <chrono>

#include "cli/command_line_view.h"
#include "cli/commands.h"

namespace cli {
namespace {

std::string commandNames() {
    std::string names;
    for (const CommandEntry& command : commandTable()) {
        names += (names.empty() ? "" : ", ") + std::string(command.name);
    }
    return names;
}

std::string quoted(const std::string& text) {
    return "\"" + withoutControls(text) + "\"";
}

void expectOperands(const std::string& command, const std::vector<std::string>& operands,
                    std::size_t least, std::size_t most, const char* form) {
    if (operands.size() < least || operands.size() > most) {
        throw UsageError(command + " takes " + form);
    }
}

// What follows the command: its options as given, in order, and its own arguments.
struct CommandArguments {
    std::vector<std::pair<std::string, std::optional<std::string>>> options;
    std::vector<std::string> operands;
};

CommandArguments splitCommandArguments(const CommandEntry& command,
                                       const std::vector<std::string>& rest,
                                       Invocation& invocation) {
    CommandArguments split;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        const std::string& argument = rest[k];
        if (argument == "--") {
            split.operands.insert(split.operands.end(),
                                  rest.begin() + static_cast<std::ptrdiff_t>(k) + 1, rest.end());
            break;
        }
        if (argument == "--json") {
            invocation.json = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            invocation.help = true;
            continue;
        }
        const OptionEntry* option = nullptr;
        for (const OptionEntry& own : command.options) {
            if (argument == own.name) {
                option = &own;
            }
        }
        if (option == nullptr) {
            split.operands.push_back(argument);
        } else if (option->value == nullptr) {
            split.options.emplace_back(argument, std::nullopt);
        } else {
            split.options.emplace_back(argument, k + 1 < rest.size()
                                                     ? std::optional<std::string>(rest[++k])
                                                     : std::nullopt);
        }
    }
    return split;
}

std::string joined(const std::string& name, const char* arguments) {
    return arguments == nullptr || *arguments == '\0' ? name : name + " " + arguments;
}

// The words of `text` from `column` on, a line broken before 79 columns and continued at
// `indent`.
std::string wrapped(const std::string& text, std::size_t column, std::size_t indent) {
    constexpr std::size_t kWidth = 79;
    std::string out;
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        if (!first && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
        at = end + 1;
    }
    return out + "\n";
}

// "  NAME   text", the text beside the names, or below a long one.
std::string listed(const std::string& name, const std::string& text) {
    constexpr std::size_t kIndent = 29;
    const std::string head = "  " + name;
    return head.size() + 1 > kIndent
               ? head + "\n" + std::string(kIndent, ' ') + wrapped(text, kIndent, kIndent)
               : head + std::string(kIndent - head.size(), ' ') + wrapped(text, kIndent, kIndent);
}

std::string exitStatusText() {
    std::string text = "Exit status:";
    for (const ExitStatusEntry& status : exitStatusTable()) {
        text += (status.status == kDone ? " " : ", ") + std::to_string(status.status) + " " +
                status.text;
    }
    return wrapped(text + ".", 0, 0);
}

}  // namespace

const std::vector<OptionEntry>& globalOptions() {
    static const std::vector<OptionEntry> options = {
        {"--json", nullptr, "exactly one JSON object on standard output"},
        {"--no-label", nullptr, "no label after a write"},
        {"--help", nullptr, "this text; after a command, that command's usage"},
        {"--version", nullptr, "the program's version"},
    };
    return options;
}

const std::vector<ExitStatusEntry>& exitStatusTable() {
    static const std::vector<ExitStatusEntry> table = {
        {kDone, "done"},
        {kFailed, "the operation failed"},
        {kWrongUse, "wrong use"},
        {kDuplicate, "refused as a duplicate"},
        {kOrderComplete, "refused: the work order is complete"},
        {kNotSignedIn, "refused: the engineer's password is missing or wrong"},
    };
    return table;
}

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

std::optional<Day> parseDayOrTime(const std::string& text) {
    if (text.size() != 16 || text[10] != 'T' || text[13] != ':') {
        return parseDay(text);
    }
    std::optional<Day> day = parseDay(text.substr(0, 10));
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (!day || !digit(11) || !digit(12) || !digit(14) || !digit(15)) {
        return std::nullopt;
    }
    day->hour = (text[11] - '0') * 10 + (text[12] - '0');
    day->minute = (text[14] - '0') * 10 + (text[15] - '0');
    if (day->hour > 23 || day->minute > 59) {
        return std::nullopt;
    }
    day->text = text;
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
            } else if (argument == "--manual") {
                invocation.manual = true;
                return parsed;
            } else if (!argument.empty() && argument[0] == '-') {
                throw UsageError("unknown option " + quoted(argument) +
                                 "; the options are --json, --no-label, --help and --version");
            } else {
                break;
            }
        }
        if (i == arguments.size()) {
            throw UsageError("no command given; the commands are " + commandNames());
        }
        invocation.command = arguments[i];
        const std::string& command = invocation.command;
        const CommandEntry* entry = findCommand(command);
        if (entry == nullptr) {
            throw UsageError("unknown command " + quoted(command) + "; the commands are " +
                             commandNames());
        }
        const CommandArguments split = splitCommandArguments(
            *entry,
            std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                     arguments.end()),
            invocation);
        if (invocation.help) {
            return parsed;  // the command's usage, whatever else was given
        }
        std::vector<std::string> rest = split.operands;
        for (const auto& [option, value] : split.options) {
            if (option == "--no-label") {
                invocation.noLabel = true;
            } else if (option == "--password-stdin") {
                invocation.passwordStdin = true;
            }
        }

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
            if (command == "engineer-password") {
                expectOperands(command, rest, 0, 0, "no arguments but --password-stdin");
            } else if (rest.empty() ||
                       (rest[0] != "start" && rest[0] != "show" && rest[0] != "end")) {
                throw UsageError("order takes start ORDER MODEL CURRENT QUANTITY, show or end");
            } else if (rest[0] == "start") {
                expectOperands("order start", rest, 5, 5,
                               "four arguments, ORDER MODEL CURRENT QUANTITY");
            } else {
                expectOperands("order " + rest[0], rest, 1, 1, "no arguments");
            }
        } else {
            const bool report = command == "report";
            for (const auto& [option, value] : split.options) {
                if (option == "--orders") {
                    invocation.orders = true;
                } else if (option == "--order") {
                    if (!value || value->empty()) {
                        throw UsageError("--order needs a work order's number");
                    }
                    invocation.order = *value;
                    invocation.orders = true;
                } else if (option == "--station") {
                    if (!value || value->empty()) {
                        throw UsageError("--station needs a station's name");
                    }
                    invocation.station = *value;
                } else if (option == "--from" || option == "--to") {
                    if (!value) {
                        throw UsageError(option + (report ? " needs a day, YYYY-MM-DD, or a local "
                                                            "time, YYYY-MM-DDTHH:MM"
                                                          : " needs a day, YYYY-MM-DD"));
                    }
                    const std::optional<Day> day =
                        report ? parseDayOrTime(*value) : parseDay(*value);
                    if (!day) {
                        throw UsageError(option + " " + quoted(*value) +
                                         (report ? " is not a calendar day written YYYY-MM-DD nor "
                                                   "a local time YYYY-MM-DDTHH:MM"
                                                 : " is not a calendar day written YYYY-MM-DD"));
                    }
                    (option == "--from" ? invocation.from : invocation.to) = day;
                }
            }
            expectOperands(command, rest, 1, 1,
                           report ? "one file name, FILE.pdf or FILE.html, and optionally --from "
                                    "YYYY-MM-DD, --to YYYY-MM-DD and --station NAME"
                                  : "one file name, FILE.csv, and optionally --from YYYY-MM-DD and "
                                    "--to YYYY-MM-DD");
            if (rest[0].empty()) {
                throw UsageError(command + " needs a file name, not an empty text");
            }
            // "-" is standard output (the HTML report).
            if (report && rest[0] != "-" && !reportFormat(rest[0])) {
                throw UsageError("report writes FILE.pdf or FILE.html, not " + quoted(rest[0]));
            }
            // Days, or times both: compared as written. A day and a time: once the shifts are
            // known (the report).
            if (report && invocation.from && invocation.to &&
                invocation.from->hasTime() == invocation.to->hasTime() &&
                invocation.from->text > invocation.to->text) {
                throw UsageError("--from " + invocation.from->text + " comes after --to " +
                                 invocation.to->text);
            }
        }
        invocation.operands = std::move(rest);
    } catch (const UsageError& error) {
        parsed.wrongUse = error;
    }
    return parsed;
}

std::string usageText() {
    std::string text =
        "Usage: currentwriter-cli [--json] [--no-label] COMMAND [ARGUMENTS]\n"
        "       currentwriter-cli COMMAND --help\n"
        "\n"
        "Commands:\n";
    for (const CommandEntry& command : commandTable()) {
        for (const FormEntry& form : command.forms) {
            text += listed(joined(command.name, form.arguments), form.text);
        }
    }
    text += "\nOptions:\n";
    for (const OptionEntry& option : globalOptions()) {
        text += listed(option.name, option.text);
    }
    return text + "\n" + exitStatusText();
}

std::string commandUsage(const std::string& name) {
    const CommandEntry* command = findCommand(name);
    if (command == nullptr) {
        return {};
    }
    std::string text;
    for (const FormEntry& form : command->forms) {
        text += (text.empty() ? "Usage: " : "       ") +
                joined("currentwriter-cli [--json] " + std::string(command->name), form.arguments) +
                "\n";
    }
    text += "\n";
    for (const FormEntry& form : command->forms) {
        text += command->forms.size() == 1
                    ? "  " + wrapped(form.text, 2, 2)
                    : listed(joined(command->name, form.arguments), form.text);
    }
    text += "\nOptions:\n";
    for (const OptionEntry& option : command->options) {
        text += listed(joined(option.name, option.value), option.text);
    }
    text += listed("--json", globalOptions()[0].text);
    text += listed("--help", "this text");
    return text + "\n" + exitStatusText();
}

}  // namespace cli
