// cr95hf-sim: plays the production line's part for the simulated reader board by
// changing the files the library reads on every call.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cr95hf_sim/scenario.h"
#include "cr95hf_sim/storage.h"
#include "cr95hf_sim/tag_memory.h"
#include "readers_common/entry_points.h"
#include "readers_common/hex.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kHelp = R"(usage: cr95hf-sim <command> [arguments]

Controls the simulated reader board (libCR95HF.so). Its files live beside this
program, or in the directory named by CR95HF_SIM_DIR.

commands:
  status                         board, tag, faults and the blocks that are set
  plug | unplug                  plug the board in or pull it out
  lay | lift                     lay the tag on the reader or lift it off
  next                           lift the tag, give it the next UID, clear its
                                 blocks and lay it again (the next device)
  read <block>                   print the block's data in hexadecimal
  write <block> <hex>            set the block's data (locks do not apply here)
  lock <block> | unlock <block>  set or clear the block's lock bit
  fault write-error on|off|timeout|<code>
                                 writes answer tag error <code> (on: 0F) or nothing
  fault write-lost on|off        writes are confirmed but change nothing
  fault crc on|off               answers carry a CRC error
  fault collision on|off         answers report a collision
  fault fail-entry <name> on|off the entry point <name> fails (result 1)
  delay <ms>                     wait before each exchange with the tag
  set <key> <value>              any key of cr95hf-sim.ini (block_size, uid, ...)
  reset                          back to the defaults: tag on a plugged-in board,
                                 no faults, all blocks zero and unlocked
  --help                         this text
)";

std::filesystem::path programPath(const char* argv0) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        path = std::filesystem::absolute(argv0, error);
    }
    return path;
}

bool parseNumber(std::string_view text, unsigned& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool parseSwitch(std::string_view text, bool& value) {
    if (text == "on") {
        value = true;
        return true;
    }
    if (text == "off") {
        value = false;
        return true;
    }
    return false;
}

class Control {
public:
    explicit Control(std::filesystem::path directory)
        : directory_(std::move(directory)),
          scenario_(sim::loadScenario(directory_)),
          memory_(sim::TagMemory::load(directory_)) {}

    int run(const std::vector<std::string_view>& args) {
        const std::string_view command = args[0];
        const std::size_t count = args.size() - 1;
        if (command == "status" && count == 0) {
            return status();
        }
        if ((command == "plug" || command == "unplug") && count == 0) {
            scenario_.plugged = command == "plug";
            return saveScenario(scenario_.plugged ? "board plugged in" : "board unplugged");
        }
        if ((command == "lay" || command == "lift") && count == 0) {
            scenario_.tagPresent = command == "lay";
            return saveScenario(scenario_.tagPresent ? "tag laid on the reader"
                                                     : "tag lifted off the reader");
        }
        if (command == "next" && count == 0) {
            return next();
        }
        if (command == "read" && count == 1) {
            unsigned block = 0;
            if (!blockNumber(args[1], block)) {
                return kFailed;
            }
            std::cout << readers_common::toHex(memory_.data(block, scenario_.blockSize)) << '\n';
            return kOk;
        }
        if (command == "write" && count == 2) {
            return write(args[1], args[2]);
        }
        if ((command == "lock" || command == "unlock") && count == 1) {
            unsigned block = 0;
            if (!blockNumber(args[1], block)) {
                return kFailed;
            }
            memory_.setLocked(block, command == "lock");
            return saveMemory("block " + std::to_string(block) +
                              (command == "lock" ? " locked" : " unlocked"));
        }
        if (command == "fault" && count >= 2) {
            return fault(args);
        }
        if (command == "delay" && count == 1) {
            return set("delay_ms", args[1]);
        }
        if (command == "set" && count == 2) {
            return set(args[1], args[2]);
        }
        if (command == "reset" && count == 0) {
            scenario_ = sim::Scenario{};
            memory_ = sim::TagMemory{};
            if (!sim::saveScenario(directory_, scenario_) || !memory_.save(directory_)) {
                return cannotSave();
            }
            std::cout << "simulator reset\n";
            return kOk;
        }
        return usage("unknown command or wrong arguments: " + std::string(command));
    }

private:
    // A state file that is there but cannot be read: the defaults loaded in its place are
    // not the simulator's state, so nothing is shown as if they were.
    bool unreadable() const {
        for (const char* name : {sim::kScenarioFileName, sim::kStateFileName}) {
            const std::filesystem::path file = directory_ / name;
            std::error_code error;
            const bool there = std::filesystem::exists(file, error);
            if (!error && there && !sim::readTextFile(file)) {
                error = std::filesystem::is_directory(file)
                            ? std::make_error_code(std::errc::is_a_directory)
                            : std::error_code(errno, std::generic_category());
            }
            if (error) {
                std::cerr << "cr95hf-sim: cannot read " << file.string() << ": " << error.message()
                          << '\n';
                return true;
            }
        }
        return false;
    }

    int status() const {
        if (unreadable()) {
            return kFailed;
        }
        std::string faults;
        const auto add = [&faults](const std::string& text) {
            faults += (faults.empty() ? "" : ", ") + text;
        };
        if (scenario_.writeFault != sim::WriteFault::kNone) {
            add("write-error " + sim::writeFaultText(scenario_));
        }
        if (scenario_.writeLost) {
            add("write-lost");
        }
        if (scenario_.crcError) {
            add("crc");
        }
        if (scenario_.collision) {
            add("collision");
        }
        for (const auto& name : scenario_.failingEntryPoints) {
            add("fail-entry " + name);
        }
        std::cout << "directory: " << directory_.string() << '\n'
                  << "board: " << (scenario_.plugged ? "plugged in" : "unplugged") << '\n'
                  << "tag: " << (scenario_.tagPresent ? "on the reader" : "lifted") << ", UID "
                  << sim::uidText(scenario_) << ", " << scenario_.blockCount << " blocks of "
                  << scenario_.blockSize << " bytes\n"
                  << "faults: " << (faults.empty() ? "none" : faults) << '\n'
                  << "delay: " << scenario_.delayMs << " ms\n";
        for (unsigned block = 0; block < scenario_.blockCount; ++block) {
            const readers_common::Bytes data = memory_.data(block, scenario_.blockSize);
            const bool zero = std::all_of(data.begin(), data.end(), [](auto b) { return b == 0; });
            if (block == 0 || !zero || memory_.locked(block)) {
                std::cout << "block " << block << ": " << readers_common::toHex(data)
                          << (memory_.locked(block) ? " locked" : "") << '\n';
            }
        }
        return kOk;
    }

    // In the order a person would do it, each step saved before the next, so a
    // program using the library never sees the new tag with the old blocks.
    int next() {
        scenario_.tagPresent = false;
        if (!sim::saveScenario(directory_, scenario_)) {
            return cannotSave();
        }
        memory_ = sim::TagMemory{};
        if (!memory_.save(directory_)) {
            return cannotSave();
        }
        sim::nextUid(scenario_);
        scenario_.tagPresent = true;
        return saveScenario("next tag laid on the reader, UID " + sim::uidText(scenario_));
    }

    int write(std::string_view blockText, std::string_view hex) {
        unsigned block = 0;
        if (!blockNumber(blockText, block)) {
            return kFailed;
        }
        const auto data = readers_common::parseHex(hex);
        if (!data || data->size() != scenario_.blockSize) {
            std::cerr << "cr95hf-sim: the data must be " << scenario_.blockSize * 2
                      << " hexadecimal digits\n";
            return kFailed;
        }
        memory_.setData(block, *data);
        return saveMemory("block " + std::to_string(block) + ": " + readers_common::toHex(*data));
    }

    int fault(const std::vector<std::string_view>& args) {
        const std::string_view name = args[1];
        if (name == "write-error" && args.size() == 3) {
            return set("write_error", args[2]);
        }
        bool on = false;
        if ((name == "crc" || name == "collision" || name == "write-lost") && args.size() == 3 &&
            parseSwitch(args[2], on)) {
            (name == "crc"         ? scenario_.crcError
             : name == "collision" ? scenario_.collision
                                   : scenario_.writeLost) = on;
            return saveScenario(std::string(name) + (on ? " fault on" : " fault off"));
        }
        if (name == "fail-entry" && args.size() == 4 && parseSwitch(args[3], on)) {
            const std::string entry(args[2]);
            if (!readers_common::isEntryPointName(entry)) {
                std::cerr << "cr95hf-sim: no entry point named " << entry << '\n';
                return kFailed;
            }
            if (on) {
                scenario_.failingEntryPoints.insert(entry);
            } else {
                scenario_.failingEntryPoints.erase(entry);
            }
            return saveScenario(entry + (on ? " fails" : " works"));
        }
        return usage("unknown fault or wrong arguments");
    }

    int set(std::string_view key, std::string_view value) {
        if (!sim::applySetting(scenario_, key, value)) {
            std::cerr << "cr95hf-sim: invalid setting " << key << " = " << value << '\n';
            return kFailed;
        }
        return saveScenario(std::string(key) + " = " + std::string(value));
    }

    bool blockNumber(std::string_view text, unsigned& block) const {
        if (!parseNumber(text, block) || block >= scenario_.blockCount) {
            std::cerr << "cr95hf-sim: no block " << text << " (the tag has blocks 0 to "
                      << scenario_.blockCount - 1 << ")\n";
            return false;
        }
        return true;
    }

    int saveScenario(const std::string& done) {
        if (!sim::saveScenario(directory_, scenario_)) {
            return cannotSave();
        }
        std::cout << done << '\n';
        return kOk;
    }

    int saveMemory(const std::string& done) {
        if (!memory_.save(directory_)) {
            return cannotSave();
        }
        std::cout << done << '\n';
        return kOk;
    }

    int cannotSave() const {
        std::cerr << "cr95hf-sim: cannot write to " << directory_.string() << '\n';
        return kFailed;
    }

    static int usage(const std::string& message) {
        std::cerr << "cr95hf-sim: " << message << "\n(cr95hf-sim --help lists the commands)\n";
        return kUsage;
    }

    std::filesystem::path directory_;
    sim::Scenario scenario_;
    sim::TagMemory memory_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kHelp;
        return kUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kHelp;
        return kOk;
    }
    try {
        Control control(sim::simulatorDirectory(programPath(argv[0])));
        return control.run(args);
    } catch (const std::exception& error) {
        std::cerr << "cr95hf-sim: " << error.what() << '\n';
        return kFailed;
    }
}
