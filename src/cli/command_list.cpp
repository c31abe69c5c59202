#include "cli/command.h"

namespace cli {

Report listModels(Session& session) {
    Report report;
    JsonArray models;
    const config::IniFile& settings = session.folder().settings();
    for (const std::string& model : settings.readKeyNames("SelectModule")) {
        JsonArray currents;
        std::string line = model + ":";
        for (const std::string& current : settings.readKeyNames(model)) {
            const std::string code = settings.readString(model, current, "NOT MATCHED");
            currents.append(JsonObject().add("current", current).add("code", code));
            line += " " + current + "=" + code;
        }
        models.append(JsonObject().add("model", model).add("currents", currents));
        report.line += (report.line.empty() ? "" : "\n") + line;
    }
    report.fields.add("models", models);
    return report;
}

}  // namespace cli
