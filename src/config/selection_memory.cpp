#include "config/selection_memory.h"

#include <algorithm>
#include <stdexcept>

#include "platform/files.h"

namespace config {
namespace {

std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(content.substr(pos));
            break;
        }
        lines.push_back(content.substr(pos, end - pos));
        pos = end + ((content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n')
                         ? 2
                         : 1);
    }
    return lines;
}

bool belongsTo(const std::string& entry, const std::string& model) {
    const std::size_t equals = entry.find('=');
    return !model.empty() && equals != std::string::npos && entry.compare(0, equals, model) == 0 &&
           equals == model.size();
}

}  // namespace

RememberedSelection splitEntry(const std::string& entry) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
        return {{}, entry};
    }
    return {entry.substr(0, equals), entry.substr(equals + 1)};
}

void SelectionMemory::Load(const std::string& path) {
    if (!platform::isExistingFile(path)) {
        return;
    }
    std::string content;
    if (!platform::readWholeFile(path, content)) {
        entries_.clear();
        unreadFile_ = path;
        throw std::runtime_error("Cannot open file " + path +
                                 ". The selection memory starts empty and the file is not "
                                 "overwritten: no write is possible until it can be read.");
    }
    // A NUL ends the content, as it always has.
    content.resize(std::min(content.size(), content.find('\0')));
    entries_ = splitLines(content);
}

RememberedSelection SelectionMemory::FindRememberedCurrent(const std::string& model) const {
    if (!model.empty()) {
        const auto match = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const std::string& e) { return belongsTo(e, model); });
        return {model, match == entries_.end() ? std::string() : splitEntry(*match).current};
    }
    return entries_.empty() ? RememberedSelection() : splitEntry(entries_.front());
}

std::string SelectionMemory::RememberSelection(const std::string& model, const std::string& current,
                                               const std::string& path) {
    const auto old = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const std::string& e) { return belongsTo(e, model); });
    if (old != entries_.end()) {
        entries_.erase(old);
    }
    entries_.insert(entries_.begin(), model + "=" + current);

    if (!unreadFile_.empty()) {
        throw std::runtime_error("Cannot create file " + path +
                                 ": it could not be read at start-up"
                                 " and is not overwritten. Fix the file and restart the tool.");
    }
    std::string content;
    for (const std::string& entry : entries_) {
        content += entry;
        content += "\r\n";
    }
    platform::SaveMethod method = platform::SaveMethod::Replaced;
    try {
        method = platform::writeFileAtomically(path, content, *files_);
    } catch (const std::exception&) {
        const std::string hint = platform::writeAccessHint(path);
        throw std::runtime_error("Cannot create file " + path + (hint.empty() ? "" : " - " + hint));
    }
    if (method == platform::SaveMethod::InPlace && !inPlaceReported_) {
        inPlaceReported_ = true;
        return "Memory file " + path +
               " rewritten in place: its folder does not allow a temporary file beside it";
    }
    return {};
}

bool SelectionMemory::savedFirst(const std::string& model, const std::string& current,
                                 const std::string& path) const {
    const std::string line = model + "=" + current;
    if (entries_.empty() || entries_.front() != line || !unreadFile_.empty()) {
        return false;
    }
    std::string content;
    if (!platform::readWholeFile(path, content)) {
        return false;
    }
    // Lines end as Load reads them; a first line without an end was not saved whole.
    const std::size_t end = content.find_first_of("\r\n");
    return end == line.size() && content.compare(0, end, line) == 0;
}

}  // namespace config
