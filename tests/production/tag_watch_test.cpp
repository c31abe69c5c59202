#include <gtest/gtest.h>

#include "production/tag_watch.h"

using production::TagWatch;
using reader::TagPresence;

namespace {

reader::Inventory look(TagPresence presence, const std::string& uid = "") {
    reader::Inventory found;
    found.presence = presence;
    found.uid = uid;
    return found;
}
const reader::Inventory kNone = look(TagPresence::None);
const reader::Inventory kA = look(TagPresence::Found, "A");
const reader::Inventory kB = look(TagPresence::Found, "B");

// Runs the looks; one letter per look: W write, L reader lost, . nothing.
std::string run(TagWatch& watch, const std::vector<reader::Inventory>& looks,
                std::vector<std::string>* log = nullptr) {
    std::string actions;
    for (const auto& found : looks) {
        const auto step = watch.look(found);
        actions += step.action == TagWatch::Action::Write        ? 'W'
                   : step.action == TagWatch::Action::ReaderLost ? 'L'
                                                                 : '.';
        if (log)
            log->insert(log->end(), step.log.begin(), step.log.end());
    }
    return actions;
}

}  // namespace

TEST(TagWatch, ATagIsWrittenOnceWhileItStays) {
    TagWatch watch;
    std::vector<std::string> log;
    EXPECT_EQ(run(watch, {kNone, kA, kA, kA, kNone, kA, kNone, kNone, kA}, &log), ".W......W");
    // One empty look is not a lift; two are.
    EXPECT_EQ(log, (std::vector<std::string>{"Tag laid, UID=A", "Tag lifted", "Tag laid, UID=A"}));
}

TEST(TagWatch, ADifferentUidIsADifferentDevice) {
    TagWatch watch;
    std::vector<std::string> log;
    EXPECT_EQ(run(watch, {kA, kB, kB}, &log), "WW.");
    EXPECT_EQ(log, (std::vector<std::string>{"Tag laid, UID=A", "Tag lifted", "Tag laid, UID=B"}));
}

TEST(TagWatch, CollisionsAndDamagedAnswers) {
    TagWatch watch;
    const auto collision = look(TagPresence::Collision);
    const auto damaged = look(TagPresence::Unreadable);
    // A collision is written (and fails) once, until the reader is empty again.
    EXPECT_EQ(run(watch, {collision, collision, kNone, kNone, collision}), "W...W");
    // A damaged answer is neither a tag to write nor an empty reader.
    TagWatch other;
    EXPECT_EQ(run(other, {kA, kNone, damaged, kNone, kA}), "W....");
    EXPECT_EQ(run(other, {look(TagPresence::ReaderError)}), "L");
}

TEST(TagWatch, ATagWrittenByTheButtonIsNotWrittenAgain) {
    TagWatch watch;
    watch.handled("A");
    EXPECT_EQ(run(watch, {kA, kA, kNone, kNone, kA}), "....W");
}
