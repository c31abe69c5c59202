#pragma once

#include <string>
#include <vector>

#include "reader/tag_exchange.h"

namespace production {

// Continuous mode's judgement of one look for a tag after another: when a tag
// is new and gets written, and when it counts as lifted. A tag stays handled
// until the reader has seen no tag for two looks in a row (a single empty look
// may be a hand passing over the reader); a different UID is a different tag.
// Something that answers but cannot be read (a damaged answer, or several tags
// over a device already handled) counts once two looks in a row saw it.
class TagWatch {
public:
    enum class Action {
        None,
        Write,
        ReaderLost,
        Unreadable,  // something lies on the reader that cannot be read (at every such look)
        Lifted,      // the reader is empty (at every look once two in a row saw it empty)
    };
    struct Step {
        Action action = Action::None;
        // "Tag laid, UID=..." / "Tag lifted" / "Tag unreadable ..." / "More than one tag ..."
        std::vector<std::string> log;
    };

    Step look(const reader::Inventory& found);
    // A tag written by other means (the button): not to be written again while it stays.
    void handled(const std::string& uid);
    // The tag on the reader is written again at the next look (its row could not be stored).
    void writeAgain() { armed_ = true; }

private:
    std::string present_;  // the UID on the reader, as last logged
    int emptyLooks_ = 0;
    int unreadableLooks_ = 0;        // damaged answers or collisions, in a row
    bool collisionWritten_ = false;  // the write already reported these tags
    bool armed_ = true;              // the next tag seen gets written
};

}  // namespace production
