#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sim {

// Names of the simulator's files inside its directory.
inline constexpr const char* kScenarioFileName = "cr95hf-sim.ini";
inline constexpr const char* kStateFileName = "cr95hf-sim.state";
// Overrides the directory beside the library or the control program.
inline constexpr const char* kDirectoryVariable = "CR95HF_SIM_DIR";

// CR95HF_SIM_DIR when set and not empty, otherwise the folder holding `binary`.
std::filesystem::path simulatorDirectory(const std::filesystem::path& binary);

// The whole file, or nullopt when it cannot be read (a missing file included).
std::optional<std::string> readTextFile(const std::filesystem::path& path);

// Replaces the file in one step (temporary file + rename), so a reader in
// another process sees either the old or the new content, never half of it.
bool replaceTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace sim
