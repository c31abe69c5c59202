#pragma once

namespace app {

// Program entry: the main window, then the hidden label window, then the event
// loop until the main window closes. Always returns 0.
int runApplication(int argc, char** argv);

}  // namespace app
