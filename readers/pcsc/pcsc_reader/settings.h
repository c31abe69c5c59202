#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pcsc_reader/frames.h"

namespace pcsc_reader {

inline constexpr const char* kSettingsFileName = "pcsc-reader.ini";

// How ISO 15693 requests reach the tag: storage-card READ/UPDATE BINARY, the raw frame
// through the part 3 transparent exchange, or chosen per reader.
enum class Profile { kAuto, kStorage, kTransparent };

// Section [PCSC] of pcsc-reader.ini beside the library.
struct Settings {
    std::string reader;  // part of the PC/SC reader name; empty: the first reader
    Profile profile = Profile::kAuto;
    Addressing addressing = Addressing::kBlock;
    bool addressingSet = false;  // given in the file: a reader table row does not override it
    std::uint8_t readLe = 0x04;  // Le of READ BINARY: 04 or 00 ("one whole block")
    UidOrder uidOrder = UidOrder::kAuto;
    bool trace = false;  // every APDU and answer into kTraceFileName
};

// Where the library finds its settings file and writes its trace. In a program folder both
// lie beside the library. An installed package puts the tool's paths file beside it
// (currentwriter.paths, [PATHS] Settings= and Station=): the settings file then lies beside
// the tool's settings (/etc/currentwriter, a conffile) and the trace goes into the station
// folder, which the operators may write. A relative path is taken from the library's folder.
struct Folders {
    std::filesystem::path settings;
    std::filesystem::path trace;
};
inline constexpr const char* kPathsFileName = "currentwriter.paths";
// nullopt when the paths file is there but cannot be read: the folders are then unknown.
std::optional<Folders> findFolders(const std::filesystem::path& libraryFolder);

// The settings in `text`; nullopt when a key holds a value that is none of its words, or a
// key is none of the known ones, since a guess could put a code into the wrong block or
// onto the wrong tag.
std::optional<Settings> parseSettings(const std::string& text);
// The settings file in `folder`; a missing file gives the defaults. A file that cannot be
// read, or holds an unknown key or value, gives no settings and says why.
struct LoadedSettings {
    std::optional<Settings> settings;
    std::string problem;
    bool unreadable = false;  // the file is there but could not be read
};
LoadedSettings loadSettings(const std::filesystem::path& folder);

// The words of each setting, as the file and cr95hf-pcsc write them.
const char* profileName(Profile profile);
const char* addressingName(Addressing addressing);
const char* uidOrderName(UidOrder order);

// `text` with `Key=value` set in [PCSC]: the key's line replaced, else added to the
// section (made at the end if there is none). Other lines stay as they were.
std::string withSetting(const std::string& text, const std::string& key, const std::string& value);

}  // namespace pcsc_reader
