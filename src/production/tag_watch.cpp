#include "production/tag_watch.h"

namespace production {

TagWatch::Step TagWatch::look(const reader::Inventory& found) {
    Step step;
    switch (found.presence) {
        case reader::TagPresence::Found:
            emptyLooks_ = 0;
            if (found.uid != present_) {
                if (!present_.empty()) {
                    step.log.push_back("Tag lifted");
                }
                step.log.push_back("Tag laid, UID=" + found.uid);
                present_ = found.uid;
                armed_ = true;
            }
            break;
        case reader::TagPresence::Collision:
            // Several tags: the write reports it once, then they have to go.
            emptyLooks_ = 0;
            break;
        case reader::TagPresence::None:
            if (++emptyLooks_ >= 2) {
                if (!present_.empty()) {
                    step.log.push_back("Tag lifted");
                    present_.clear();
                }
                armed_ = true;
            }
            return step;
        case reader::TagPresence::Unreadable:
            emptyLooks_ = 0;  // something lies there: look again
            return step;
        case reader::TagPresence::ReaderError:
            step.action = Action::ReaderLost;
            return step;
    }
    if (armed_) {
        armed_ = false;
        step.action = Action::Write;
    }
    return step;
}

void TagWatch::handled(const std::string& uid) {
    if (!uid.empty()) {
        present_ = uid;
    }
    emptyLooks_ = 0;
    armed_ = false;
}

}  // namespace production
