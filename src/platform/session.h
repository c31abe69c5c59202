#pragma once

namespace platform {

// Started as root or outside a desktop session, the environment names no runtime folder and
// Qt says so on every start. Names a private one (made with mode 0700, owned by this user) when
// none is set; leaves the environment as it is when such a folder cannot be had. Call before
// the Qt application object is made. Windows has no such folder: nothing to do there.
void provideRuntimeFolder();

}  // namespace platform
