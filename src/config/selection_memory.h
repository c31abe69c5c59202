#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace config {

// A model and the current remembered for it.
struct RememberedSelection {
    std::string model;
    std::string current;
};

// The memory of the last current written for each model: a most-recent-first
// list of "model=current" lines, loaded once at start-up and saved whole after
// every change. A line belongs to a model when the text before its first "="
// equals the model's name exactly; a line without "=" belongs to no model and
// is kept as it is.
class SelectionMemory {
public:
    // `files` lets tests make the steps of a save fail.
    explicit SelectionMemory(platform::FileSystem& files = platform::systemFileSystem())
        : files_(&files) {}

    // Replaces the entries by the lines of the file at `path`, if it names an
    // existing file. A file that exists but cannot be read leaves the memory
    // empty, makes every later save refuse to overwrite it, and throws
    // std::runtime_error naming the file.
    void Load(const std::string& path);

    // With a model: the model and the current of its most recent line, or an
    // empty current. With an empty model: the first line split into model and
    // current (both empty without lines).
    RememberedSelection FindRememberedCurrent(const std::string& model) const;

    // Moves the model's line to the top with the new current and saves the
    // whole list to `path`. Throws std::runtime_error naming the file when the
    // save fails; the old file then stays whole and the list keeps the change.
    // A file in a folder that refuses the temporary file of the atomic save is
    // rewritten in place; the first time that happens the result is a line for
    // the operation log saying so, otherwise it is empty.
    std::string RememberSelection(const std::string& model, const std::string& current,
                                  const std::string& path);

    // Whether `model`=`current` is already the first line, of this list and of the file at
    // `path` (asked itself: another program may have saved another selection into it since).
    // A station writing device after device with one selection then skips the save and its
    // wait for the disk.
    bool savedFirst(const std::string& model, const std::string& current,
                    const std::string& path) const;

    const std::vector<std::string>& entries() const { return entries_; }

private:
    platform::FileSystem* files_;
    std::vector<std::string> entries_;
    bool inPlaceReported_ = false;
    std::string unreadFile_;  // a file that could not be loaded: never overwritten
};

// Splits a line at its first "=": model part and current part. A line without
// "=" has no model part and the whole line as its current part.
RememberedSelection splitEntry(const std::string& entry);

}  // namespace config
