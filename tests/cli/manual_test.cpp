// The manual page the package installs lists what the command line's table holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/failure_reason.h"

namespace {

// The path comes from the CW_MANUAL_PAGE macro. A file that cannot be opened gives an empty
// string, which the first test asserts against before it searches.
std::string page() {
    std::ifstream in(CW_MANUAL_PAGE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// As roff writes a name: hyphens escaped.
std::string roffName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // For example, --no-label becomes \-\-no\-label.
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

// The section's text, from its heading to the next.
std::string section(const std::string& text, const std::string& heading) {
    // The line feed after the heading keeps a longer heading with the same beginning from
    // matching. A missing section gives an empty text, so the searches in it fail.
    const std::size_t at = text.find(".SH " + heading + "\n");
    if (at == std::string::npos) {
        return {};
    }
    // The last section has no following heading and runs to the end of the page.
    const std::size_t end = text.find("\n.SH ", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(ManualPage, ListsEveryCommandOptionExitStatusAndReasonOfTheTable) {
    const std::string text = page();
    ASSERT_FALSE(text.empty()) << CW_MANUAL_PAGE;
    const std::string commands = section(text, "COMMANDS");
    for (const cli::CommandEntry& command : cli::commandTable()) {
        // The closing \fR is part of the search, so a command whose name merely begins with this
        // one is not counted.
        const std::string name = ".TP\n\\fB" + roffName(command.name) + "\\fR";
        std::size_t forms = 0;
        for (std::size_t at = commands.find(name); at != std::string::npos;
             at = commands.find(name, at + 1)) {
            ++forms;
        }
        // A command needs one entry for each of its forms: two forms in the table call for two
        // entries on the page.
        EXPECT_EQ(forms, command.forms.size()) << command.name;
        for (const cli::OptionEntry& option : command.options) {
            EXPECT_NE(commands.find(".TP\n\\fB" + roffName(option.name) + "\\fR"),
                      std::string::npos)
                << command.name << " " << option.name;
        }
    }
    const std::string options = section(text, "OPTIONS");
    for (const cli::OptionEntry& option : cli::globalOptions()) {
        // Unlike a command's own options, these are not required to follow .TP directly.
        EXPECT_NE(options.find("\\fB" + roffName(option.name) + "\\fR"), std::string::npos)
            << option.name;
    }
    const std::string statuses = section(text, "EXIT STATUS");
    for (const cli::ExitStatusEntry& status : cli::exitStatusTable()) {
        EXPECT_NE(statuses.find(".B " + std::to_string(status.status) + "\n"), std::string::npos)
            << status.status;
    }
    for (const cli::ReasonEntry& reason : cli::reasonTable()) {
        // Reasons are looked for on the whole page, not in one section.
        EXPECT_NE(text.find(".B " + roffName(reason.name) + "\n"), std::string::npos)
            << reason.name;
    }
}

// Every command the parser knows is in the table, and each has its usage.
TEST(ManualPage, TheTableIsWhatTheParserTakes) {
    for (const cli::CommandEntry& command : cli::commandTable()) {
        // With --help the name alone must do, although the command may need further arguments to
        // run.
        const cli::ParsedArguments parsed = cli::parseArguments({command.name, "--help"});
        EXPECT_FALSE(parsed.wrongUse) << command.name;
        EXPECT_TRUE(parsed.invocation.help) << command.name;
        EXPECT_NE(cli::usageText().find("  " + std::string(command.name)), std::string::npos);
        // rfind from position 0 finds only a match at the very start, so this tests how the usage
        // begins.
        EXPECT_EQ(cli::commandUsage(command.name)
                      .rfind("Usage: currentwriter-cli [--json] " + std::string(command.name), 0),
                  0u);
    }
    // A name the parser must refuse shows that it does not simply accept every word.
    EXPECT_TRUE(cli::parseArguments({"erase"}).wrongUse);
}

}  // namespace
