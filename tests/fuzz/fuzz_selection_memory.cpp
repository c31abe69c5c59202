// The selection memory loader on arbitrary file content, and the save after a
// write: what is saved must load back as exactly the list that was saved.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/selection_memory.h"

namespace {

namespace fs = std::filesystem;

// A private folder, on tmpfs where there is one, so that saving stays cheap.
const fs::path& folder() {
    static const fs::path path = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path made = base / ("cw_fuzz_memory_" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] { fs::remove_all(folder()); });
        return made;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = (folder() / "input.txt").string();
    const std::string saved = (folder() / "saved.txt").string();
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    config::SelectionMemory memory;
    memory.Load(input);
    const std::string model = memory.FindRememberedCurrent("").model;  // the start-up restore
    if (model.find('=') != std::string::npos) {
        std::abort();  // the model part ends at the first "="
    }
    memory.FindRememberedCurrent(model);

    const std::string chosen = model.empty() ? "ModelA" : model;
    memory.RememberSelection(chosen, "350mA", saved);
    config::SelectionMemory reloaded;
    reloaded.Load(saved);
    if (reloaded.entries() != memory.entries()) {
        std::abort();  // the save lost or changed a line
    }
    if (reloaded.FindRememberedCurrent(chosen).current != "350mA") {
        std::abort();
    }
    return 0;
}
