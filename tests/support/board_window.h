#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "records/sqlite_record_store.h"
#include "sim_control.h"
#include "window_harness.h"

// The real window started from its own program folder on the simulated board (SIM_LIBRARY, set
// by CMake). The board keeps its state in the program folder (CR95HF_SIM_DIR) while the object
// lives, so simulator() steers this window's board and no other test's.
struct BoardWindow : WindowHarness {
    EnvironmentVariable boardFolder{"CR95HF_SIM_DIR", dir.path().toStdString()};

    // The window with the settings already written; the board as it is.
    app::MainWindow& startOnTheBoard() { return start(SIM_LIBRARY); }

    // A production station on a board back at its defaults, with ModelA / 350mA (0A0B0C0D)
    // chosen. `production` is the [PRODUCTION] section's lines; `extra` more sections after it.
    app::MainWindow& startInProduction(const std::string& production,
                                       const std::string& memory = "memory.txt",
                                       const std::string& extra = "") {
        simulator("reset");
        settings(standardSettings(path(memory), "[PRODUCTION]\n" + production + extra));
        app::MainWindow& window = startOnTheBoard();
        chooseModel(0);
        chooseCurrent(0);
        return window;
    }

    // The rows of a records file in the program folder.
    std::vector<records::DeviceRecord> rows(const char* file = "records.db") const {
        return records::SqliteRecordStore(path(file)).rowsBetween("", "~");
    }

    int countLines(const std::string& line) const {
        const auto lines = logLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    bool hasLine(const std::string& line) const { return countLines(line) > 0; }
};
