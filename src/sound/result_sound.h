#pragma once

#include <memory>

namespace sound {

// The two sounds an operator tells apart without looking.
enum class Cue { Pass, Fail };

// Plays a cue and returns at once; a station without a sound device, or without the platform's
// sound library, stays silent. Never throws.
class CuePlayer {
public:
    virtual ~CuePlayer() = default;
    virtual void play(Cue cue) = 0;
};

// The platform's own event sounds: the desktop's sound theme through libcanberra on Linux
// (loaded when first needed), the system's sounds on Windows.
std::unique_ptr<CuePlayer> makeSystemPlayer();

}  // namespace sound
