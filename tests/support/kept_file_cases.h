#pragma once

// The names under which a station's own files are reached, one table for every writer of a
// file named on request (export-records, report, the Records window's "Save report..."): each
// name must be refused with what it reaches, and leave that file as it was.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace keptfiles {

namespace fs = std::filesystem;

// The station's files, each in `folder` (the day log in a folder below it). The buffer need
// not exist.
struct StationFiles {
    fs::path folder;
    fs::path store;
    fs::path buffer;
    fs::path dayLog;
    fs::path settings;
    fs::path memory;

    std::vector<fs::path> all() const { return {store, buffer, dayLog, settings, memory}; }
};

struct Case {
    std::string name;  // relative to the folder; a link's ends in .pdf or .html, as a report's must
    std::string says;  // in the refusal
};

inline std::string relative(const StationFiles& files, const fs::path& path) {
    return fs::relative(path, files.folder).string();
}

// Makes the links the cases name, and gives the cases.
inline std::vector<Case> cases(const StationFiles& files) {
    const fs::path& dir = files.folder;
    fs::create_directories(dir / "sub");
    fs::create_symlink(files.store, dir / "store-link.html");
    fs::create_hard_link(files.store, dir / "store-hard.pdf");
    fs::create_symlink(files.buffer, dir / "buffer-link.pdf");  // dangling: no buffer yet
    fs::create_symlink(files.dayLog, dir / "log-link.html");
    fs::create_hard_link(files.dayLog, dir / "log-hard.pdf");
    fs::create_hard_link(files.settings, dir / "settings-hard.html");
    fs::create_symlink(fs::relative(files.memory, dir), dir / "memory-link.pdf");
    const std::string store = relative(files, files.store);
    return {
        {store, "the record store"},
        {"./" + store, "the record store"},
        {"sub/../" + store, "the record store"},
        {files.store.string(), "the record store"},
        {"store-link.html", "the record store"},
        {"store-hard.pdf", "the record store"},
        {store + "-wal", "(its -wal file)"},
        {"sub/../" + store + "-shm", "(its -shm file)"},
        {store + "-journal", "(its -journal file)"},
        {relative(files, files.buffer), "the offline buffer"},
        {"./" + relative(files, files.buffer) + "-wal", "the offline buffer"},
        {"buffer-link.pdf", "the offline buffer"},
        {relative(files, files.dayLog), "today's day log"},
        {"log-link.html", "today's day log"},
        {"log-hard.pdf", "today's day log"},
        {relative(files, files.settings), "the settings file"},
        {"settings-hard.html", "the settings file"},
        {relative(files, files.memory), "the memory file"},
        {"memory-link.pdf", "the memory file"},
        {"currentwriter.order", "the work order's file"},
        {"./currentwriter.order.lock", "the work order's file"},
    };
}

inline std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the station's files hold; a missing file is not in it.
inline std::map<fs::path, std::string> contents(const StationFiles& files) {
    std::map<fs::path, std::string> held;
    for (const fs::path& file : files.all()) {
        if (fs::exists(file)) {
            held[file] = bytesOf(file);
        }
    }
    return held;
}

// Empty when every file holds what it held (the day log may have grown by a line that tells
// of the refusal, and nothing came to be where nothing was); else the file that changed.
inline std::string changed(const StationFiles& files,
                           const std::map<fs::path, std::string>& before) {
    const std::map<fs::path, std::string> now = contents(files);
    for (const fs::path& file : files.all()) {
        const auto was = before.find(file), is = now.find(file);
        if ((was == before.end()) != (is == now.end()) ||
            (is != now.end() && !fs::is_regular_file(fs::symlink_status(file)))) {
            return file.string();
        }
        if (is != now.end() && (file == files.dayLog ? is->second.rfind(was->second, 0) != 0
                                                     : is->second != was->second)) {
            return file.string();
        }
    }
    return {};
}

}  // namespace keptfiles
