#include "production/counters.h"

namespace production {

Counters::Counters(records::RecordStore& store, std::string station, records::Clock clock)
    : store_(store), station_(std::move(station)), clock_(std::move(clock)) {}

void Counters::reload() {
    if (!store_.persistent()) {
        return;
    }
    shown_ = true;
    const records::TimeRange today = records::localDayOf(clock_());
    const records::Counts counts = store_.counts(station_, today.from, today.to);
    passes_ = counts.passes;
    failures_ = counts.failures;
    dayEnd_ = today.to;
    comebacks_ = store_.comebacks();
    loadedAt_ = clock_();
}

bool Counters::stale() const {
    return !loadedAt_.isValid() || loadedAt_.secsTo(clock_()) >= kFollowSeconds ||
           clock_() < loadedAt_;
}

void Counters::refresh() {
    if (store_.persistent() && shown_ && stale()) {
        reload();
    }
}

void Counters::follow() {
    if (store_.persistent() && store_.comebacks() != comebacks_) {
        reload();
    }
}

void Counters::count(const std::string& result, const std::string& uid) {
    if (!uid.empty()) {
        lastUid_ = uid;
    }
    // Figures nobody loaded (the command line's one write) are never counted from the store:
    // on a line's server that is a whole day's rows at every write.
    if (store_.persistent() && shown_ &&
        (records::recordTime(clock_()) >= dayEnd_ || store_.comebacks() != comebacks_)) {
        reload();  // a new day, or the store back: the row just stored is already counted
        return;
    }
    if (store_.persistent() && shown_ && stale()) {
        try {
            reload();  // the row just stored among them, and what others stored meanwhile
            return;
        } catch (const records::RecordError&) {
            // Counted here; loaded again at the next write or the idle timer's.
        }
    }
    if (result == records::kPass) {
        ++passes_;
    } else if (result == records::kFail) {
        ++failures_;
    }
}

double Counters::yieldPercent() const {
    return total() == 0 ? 0.0 : 100.0 * passes_ / total();
}

}  // namespace production
