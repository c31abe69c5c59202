/*
 * Turns the reader's looks, one at a time, into a step: write the tag, report it unreadable or
 * lifted, or report the reader lost, plus lines for the log. The flag armed_ decides on writing: a
 * new UID, two empty looks or writeAgain() set it, and the look that returns Write clears it.
 * Counts of looks in a row keep a single empty or damaged look from being taken as final.
 */
#include "production/tag_watch.h"

namespace production {
namespace {

// A damaged answer may be a tag still moving onto the reader: two in a row count.
constexpr int kLooksToCount = 2;

std::string answered(const reader::Inventory& found) {
    return " (Request=" + found.request + "),Response:" + found.answer;
}

}  // namespace

TagWatch::Step TagWatch::look(const reader::Inventory& found) {
    Step step;
    const bool unreadable = found.presence == reader::TagPresence::Collision ||
                            found.presence == reader::TagPresence::Unreadable;
    // Collisions and damaged answers share this run: one of each in a row already makes two. Any
    // other look, a reader error included, resets it.
    unreadableLooks_ = unreadable ? unreadableLooks_ + 1 : 0;
    if (found.presence != reader::TagPresence::None &&
        found.presence != reader::TagPresence::ReaderError) {
        emptyLooks_ = 0;  // something lies there
    }
    switch (found.presence) {
        case reader::TagPresence::Found:
            collisionWritten_ = false;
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
            if (armed_) {
                // Breaks out to the Write below even on the first collision. The flag then
                // silences later collisions until a readable tag or two empty looks.
                collisionWritten_ = true;
                break;
            }
            if (!collisionWritten_ && unreadableLooks_ >= kLooksToCount) {
                // Equality logs a lasting collision once, at the second look, while the action
                // repeats at every look.
                if (unreadableLooks_ == kLooksToCount) {
                    step.log.push_back("More than one tag on the reader" + answered(found));
                }
                step.action = Action::Unreadable;
            }
            return step;
        case reader::TagPresence::None:
            if (++emptyLooks_ >= kLooksToCount) {
                if (!present_.empty()) {
                    step.log.push_back("Tag lifted");
                    present_.clear();
                }
                armed_ = true;
                collisionWritten_ = false;
                step.action = Action::Lifted;
            }
            return step;
        case reader::TagPresence::Unreadable:
            // Neither a tag to write nor an empty reader: look again.
            if (unreadableLooks_ >= kLooksToCount) {
                if (unreadableLooks_ == kLooksToCount) {
                    step.log.push_back("Tag unreadable" + answered(found));
                }
                step.action = Action::Unreadable;
            }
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
    // Without a UID the last one known stays, so finding that same tag again does not arm a write.
    if (!uid.empty()) {
        present_ = uid;
    }
    emptyLooks_ = 0;
    armed_ = false;
}

}  // namespace production
