// The system's own sounds on Windows. MessageBeep queues the sound and returns at once; a
// station without a sound device stays silent.
#include <windows.h>

#include "sound/result_sound.h"

namespace sound {
namespace {

class SystemSoundPlayer : public CuePlayer {
public:
    void play(Cue cue) override { ::MessageBeep(cue == Cue::Pass ? MB_OK : MB_ICONHAND); }
};

}  // namespace

std::unique_ptr<CuePlayer> makeSystemPlayer() {
    return std::make_unique<SystemSoundPlayer>();
}

}  // namespace sound
