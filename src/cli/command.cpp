#include "cli/command.h"

#include <QSysInfo>
#include <algorithm>

#include "log/operation_log.h"
#include "production/work_order.h"
#include "records/kept_files.h"
#include "records/record_store_factory.h"

namespace cli {
namespace {

std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + named(name);
    }
    return list;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Session::Session(const Invocation& invocation, const std::vector<std::string>& arguments,
                 const std::string& programDirectory)
    : invocation_(invocation),
      folder_(programDirectory),
      labels_(programDirectory),
      view_([this](const std::string& line) { folder_.log(line); }, commandLineText(arguments)) {}

config::ProductionSettings Session::productionSettings() const {
    return config::readProductionSettings(folder_.settings(),
                                          QSysInfo::machineHostName().toStdString());
}

std::unique_ptr<records::RecordStore> Session::recordStore(
    const config::ProductionSettings& production) const {
    return records::makeRecordStore(production.records, folder_.stationDirectory(),
                                    [this](const std::string& line) { folder_.log(line); });
}

void Session::startCoreApplication() {
    if (QCoreApplication::instance() == nullptr) {
        core_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
}

void Session::logLoadProblems(const reader::ReaderBinding& binding) const {
    for (const std::string& line : binding.loadReport()) {
        if (line.rfind("Reader library loaded: ", 0) != 0) {
            folder_.log(line);
        }
    }
}

void refuseKeptFile(Session& session, const std::string& file,
                    const config::ProductionSettings& production, const std::string& written) {
    if (file == kStandardOutput) {
        return;
    }
    const ProgramFolder& folder = session.folder();
    const std::vector<platform::KeptFile> kept = records::keptFiles(
        {production.records, folder.stationDirectory(), folder.settingsPath(), folder.memoryPath(),
         folder.dayLogFile(), production::WorkOrderFile(folder.stationDirectory()).path()});
    session.checked([&] {
        if (const platform::KeptFile* hit = platform::keptFileNamed(file, kept)) {
            throw UsageError(named(file) + " is " + hit->what + "; " + written +
                             " would destroy it: name another file");
        }
    });
}

void writeCommandFile(const std::string& file, const std::string& content,
                      platform::InPlace inPlace) {
    if (file == kStandardOutput) {
        platform::writeStandardOutput(content);
        return;
    }
    platform::writeNamedFile(file, content, inPlace);
}

void writeCommandFile(const std::string& file, const platform::ContentPieces& produce,
                      platform::InPlace inPlace) {
    if (file == kStandardOutput) {
        produce([](const std::string& piece) { platform::writeStandardOutput(piece); });
        return;
    }
    platform::writeNamedFile(file, produce, inPlace);
}

std::string named(const std::string& text) {
    // Appended rather than "\"" + ...: GCC 12 warns falsely (-Wrestrict) on that form.
    std::string result(1, '"');
    result += withoutControls(text);
    result += '"';
    return result;
}

void requireModel(const config::IniFile& settings, const std::string& model) {
    const std::vector<std::string> models = settings.readKeyNames("SelectModule");
    if (!contains(models, model)) {
        throw UsageError("unknown model " + named(model) +
                         (models.empty() ? "; the settings list no models"
                                         : "; the models are " + quotedList(models)));
    }
}

void requireCurrent(const config::IniFile& settings, const std::string& model,
                    const std::string& current) {
    const std::vector<std::string> currents = settings.readKeyNames(model);
    if (!contains(currents, current)) {
        throw UsageError("unknown current " + named(current) + " for model " + named(model) +
                         (currents.empty() ? "; the model has no currents"
                                           : "; its currents are " + quotedList(currents)));
    }
}

std::string failure(const reader::Outcome& outcome) {
    return outcome.reason.empty() ? outcome.status : outcome.status + ": " + outcome.reason;
}

Report reportWith(const Fields& fields) {
    Report report;
    for (const auto& [key, value] : fields) {
        report.fields.add(key, value);
    }
    return report;
}

std::string missingLibrary(const reader::ReaderBinding& binding) {
    const std::vector<std::string> report = binding.loadReport();
    return report.empty() ? std::string("Reader library not loaded") : report.front();
}

std::string notReadyText(const reader::ReaderBinding& binding, const std::string& reason) {
    return (binding.isLoaded() ? reason : missingLibrary(binding)) +
           "; nothing was sent to the tag";
}

const char* notReadyReason(const reader::ReaderBinding& binding) {
    return binding.isLoaded() ? reason::kReaderNotReady : reason::kNoReaderLibrary;
}

Report notReadyReport(const reader::ReaderBinding& binding, const std::string& reason,
                      const Fields& fields) {
    Report report = reportWith(fields);
    report.fields.add("result", "fail");
    report.status = kFailed;
    report.reason = notReadyReason(binding);
    report.line = "Reader not ready";
    report.detail = notReadyText(binding, reason);
    return report;
}

}  // namespace cli
