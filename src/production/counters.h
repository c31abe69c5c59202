#pragma once

#include <string>

#include "records/record_store.h"
#include "records/record_time.h"

namespace production {

// Passes and failures of this station: with a lasting store, today's rows
// (so they survive a restart); otherwise the writes since start-up. Refused
// duplicates are rows but not devices written: they count in neither.
class Counters {
public:
    Counters(records::RecordStore& store, std::string station, records::Clock clock);

    // Loads today's figures from a lasting store; throws records::RecordError. From the first
    // call on, the figures follow the store (a new day, the store back, a load that failed).
    void reload();
    // One more row stored now.
    void count(const std::string& result, const std::string& uid);
    // Loads the figures again when the store came back since they were loaded: figures
    // loaded while its server was away lack the rows the server holds.
    void follow();
    // Loads the figures again when they are older than kFollowSeconds: rows that other programs
    // stored at this station meanwhile (the command line beside the window, rows sent from an
    // offline buffer later) count too. Throws records::RecordError.
    void refresh();
    // How old loaded figures may grow: a write after that loads them instead of adding one, and
    // the window's idle timer asks refresh() as often. Each load is one count of the station's
    // day through the store's index on station and time.
    static constexpr int kFollowSeconds = 5;

    int passes() const { return passes_; }
    int failures() const { return failures_; }
    int total() const { return passes_ + failures_; }
    // Passes in per cent of the total; 0 when nothing was written.
    double yieldPercent() const;
    const std::string& lastUid() const { return lastUid_; }

private:
    bool stale() const;

    records::RecordStore& store_;
    std::string station_;
    records::Clock clock_;
    std::string dayEnd_;  // the figures are today's until this record time
    int comebacks_ = 0;   // the store's comebacks when the figures were loaded
    bool shown_ = false;  // reload() was asked: the figures are the store's
    QDateTime loadedAt_;  // when the figures were last loaded
    int passes_ = 0;
    int failures_ = 0;
    std::string lastUid_;
};

}  // namespace production
