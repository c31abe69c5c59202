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

namespace {

// Every action its own letter: W write, L reader lost, U unreadable, ^ lifted, . nothing.
std::string actions(TagWatch& watch, const std::vector<reader::Inventory>& looks,
                    std::vector<std::string>* log = nullptr) {
    std::string letters;
    for (const auto& found : looks) {
        const auto step = watch.look(found);
        switch (step.action) {
            case TagWatch::Action::Write:
                letters += 'W';
                break;
            case TagWatch::Action::ReaderLost:
                letters += 'L';
                break;
            case TagWatch::Action::Unreadable:
                letters += 'U';
                break;
            case TagWatch::Action::Lifted:
                letters += '^';
                break;
            case TagWatch::Action::None:
                letters += '.';
                break;
        }
        if (log)
            log->insert(log->end(), step.log.begin(), step.log.end());
    }
    return letters;
}

reader::Inventory answered(TagPresence presence, const char* answer) {
    reader::Inventory found = look(presence);
    found.request = "260100";
    found.answer = answer;
    return found;
}

}  // namespace

// What cannot be read counts once two looks in a row saw it, and at every look after (a
// tag still sliding on may answer badly once); the log says so once.
TEST(TagWatch, UnreadableAnswersAndLiftsAreReportedWhileTheyLast) {
    const auto damaged = answered(TagPresence::Unreadable, "80080000ABCD");
    const auto collision = answered(TagPresence::Collision, "80080000ABCD01");
    struct Case {
        const char* name;
        std::vector<reader::Inventory> looks;
        std::string actions;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"damaged on every look after a pass",
         {kA, damaged, damaged, damaged},
         "W.UU",
         {"Tag laid, UID=A", "Tag unreadable (Request=260100),Response:80080000ABCD"}},
        {"a single damaged answer is nothing",
         {kA, damaged, kA, damaged, kA},
         "W....",
         {"Tag laid, UID=A"}},
        {"a slow swap: lifted, damaged, then the next tag",
         {kA, kNone, kNone, kNone, damaged, damaged, kB},
         "W.^^.UW",
         {"Tag laid, UID=A", "Tag lifted", "Tag unreadable (Request=260100),Response:80080000ABCD",
          "Tag laid, UID=B"}},
        {"several tags over a device already written",
         {kA, collision, collision},
         "W.U",
         {"Tag laid, UID=A",
          "More than one tag on the reader (Request=260100),"
          "Response:80080000ABCD01"}},
        // The write reported these tags: they need no second word until they go.
        {"several tags the write already met", {collision, collision, collision}, "W..", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagWatch watch;
        std::vector<std::string> log;
        EXPECT_EQ(actions(watch, c.looks, &log), c.actions);
        EXPECT_EQ(log, c.log);
    }
}

// A device whose row could not be stored is written again while it stays, once asked.
TEST(TagWatch, ADeviceAskedAgainIsWrittenAtTheNextLook) {
    TagWatch watch;
    EXPECT_EQ(actions(watch, {kA, kA}), "W.");
    watch.writeAgain();
    EXPECT_EQ(actions(watch, {kA, kA}), "W.");
}
