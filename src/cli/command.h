#pragma once

#include <QCoreApplication>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/command_line_view.h"
#include "cli/commands.h"
#include "cli/failure_reason.h"
#include "cli/label_output.h"
#include "cli/program_folder.h"
#include "config/ini_file.h"
#include "config/production_settings.h"
#include "platform/files.h"
#include "reader/outcome.h"
#include "reader/reader_binding.h"
#include "records/record_store.h"

namespace cli {

// What every command works with: the program folder, the labels, the operator view
// that logs as the window's does, and Qt's application object when a command needs one.
class Session {
public:
    Session(const Invocation& invocation, const std::vector<std::string>& arguments,
            const std::string& programDirectory);

    const Invocation& invocation() const { return invocation_; }
    const ProgramFolder& folder() const { return folder_; }
    LabelOutput& labels() { return labels_; }
    CommandLineView& view() { return view_; }

    // Wrong use found here is logged after the command line.
    template <typename Check>
    void checked(Check check) {
        try {
            check();
        } catch (const UsageError& error) {
            folder_.log(std::string("Error : ") + error.what());
            throw;
        }
    }

    config::ProductionSettings productionSettings() const;

    // The store that `Records` names, as the window makes it; its own lines go to the log.
    std::unique_ptr<records::RecordStore> recordStore(
        const config::ProductionSettings& production) const;

    // Qt SQL loads its drivers through the application object.
    void startCoreApplication();

    // The window logs at start-up which reader library it loaded; each run here is a
    // start, so only what went wrong is logged: no library, or entry points missing.
    void logLoadProblems(const reader::ReaderBinding& binding) const;

private:
    const Invocation& invocation_;
    int argc_ = 1;
    char program_[18] = "currentwriter-cli";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<QCoreApplication> core_;
    ProgramFolder folder_;
    LabelOutput labels_;
    CommandLineView view_;
};

// One function a command, each in its own file.
Report listModels(Session& session);
Report detectReader(Session& session);
Report readTag(Session& session);
Report writeTag(Session& session);
Report exportRecords(Session& session);
Report shiftReport(Session& session);

// What the commands share.

// A command's file named "-": standard output, as Unix tools have it.
inline constexpr const char* kStandardOutput = "-";

// Wrong use when `file` would replace one of the station's own files (the record store, the
// offline buffer, today's day log, the settings file, the memory file), however spelled;
// `written` names what would destroy it ("the CSV"). Logged as wrong use.
void refuseKeptFile(Session& session, const std::string& file,
                    const config::ProductionSettings& production, const std::string& written);

// Writes a command's file (a link followed, a regular file replaced whole) or, for "-",
// standard output. Throws std::runtime_error.
void writeCommandFile(const std::string& file, const std::string& content,
                      platform::InPlace inPlace);
// The same, of content made in pieces (an export of a year's rows).
void writeCommandFile(const std::string& file, const platform::ContentPieces& produce,
                      platform::InPlace inPlace);

// A name in a message, in quotes; control characters shown as \xHH.
std::string named(const std::string& text);

// A model or current named on the command line, matched byte for byte against the
// settings. Throw UsageError.
void requireModel(const config::IniFile& settings, const std::string& model);
void requireCurrent(const config::IniFile& settings, const std::string& model,
                    const std::string& current);

// The status line's text, and the error logged for it.
std::string failure(const reader::Outcome& outcome);

using Fields = std::vector<std::pair<std::string, std::string>>;
Report reportWith(const Fields& fields);

// Why nothing was sent: the reader's reason, or the library that did not load.
std::string missingLibrary(const reader::ReaderBinding& binding);
std::string notReadyText(const reader::ReaderBinding& binding, const std::string& reason);
// no_reader_library or reader_not_ready.
const char* notReadyReason(const reader::ReaderBinding& binding);
Report notReadyReport(const reader::ReaderBinding& binding, const std::string& reason,
                      const Fields& fields);

}  // namespace cli
