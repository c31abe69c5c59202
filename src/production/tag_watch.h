#pragma once

#include <string>
#include <vector>

#include "reader/tag_exchange.h"

namespace production {

// Continuous mode's judgement of one look for a tag after another: when a tag
// is new and gets written, and when it counts as lifted. A tag stays handled
// until the reader has seen no tag for two looks in a row (a single empty look
// may be a hand passing over the reader); a different UID is a different tag.
class TagWatch {
public:
    enum class Action { None, Write, ReaderLost };
    struct Step {
        Action action = Action::None;
        std::vector<std::string> log;  // "Tag laid, UID=..." / "Tag lifted"
    };

    Step look(const reader::Inventory& found);
    // A tag written by other means (the button): not to be written again while it stays.
    void handled(const std::string& uid);

    // A tag lies on the reader that has been handled (or cannot be).
    bool waitingForLift() const { return !armed_; }

private:
    std::string present_;  // the UID on the reader, as last logged
    int emptyLooks_ = 0;
    bool armed_ = true;  // the next tag seen gets written
};

}  // namespace production
