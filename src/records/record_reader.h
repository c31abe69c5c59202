#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/record_store.h"

namespace records {

// Rows of one station and one result in one UTC quarter of an hour. Every time zone's offset is
// a whole number of quarters, so a quarter lies in one local hour wherever the station is.
struct QuarterCount {
    std::string quarter;  // UTC start, YYYY-MM-DDTHH:MM with the minutes 00, 15, 30 or 45
    std::string station;
    std::string result;
    std::int64_t count = 0;
};

struct ReasonCount {
    std::string reason;  // the failed rows' detail
    std::int64_t count = 0;
};

// Rows of one work order (empty: none) and one result in one UTC quarter of an hour.
struct OrderCount {
    std::string quarter;  // as QuarterCount's
    std::string order;
    std::string result;
    std::int64_t count = 0;
};

// The distinct devices (UIDs; rows without one are attempts of no known device) among a
// range's rows, and those of them whose first write attempt (pass or fail, at any station and
// time) is among the range's rows: the first-pass yield is firstPasses of firstAttempts.
struct DeviceCounts {
    std::int64_t devices = 0;
    std::int64_t firstAttempts = 0;
    std::int64_t firstPasses = 0;
};

// Rows of one model and current (and work order, when asked by order) by result, with the
// distinct devices among them.
struct ModelCount {
    std::string model;
    std::string current;
    std::string order;  // empty: not asked by order, or rows without one
    std::int64_t passes = 0;
    std::int64_t failures = 0;
    std::int64_t duplicates = 0;
    std::int64_t devices = 0;
};

// A tag passed more than once: it was written twice.
struct RepeatedPass {
    std::string uid;
    std::int64_t passes = 0;
    std::string first;  // record times of its first and last pass
    std::string last;
};

// The first tags of a list of tags passed more than once, and how many the list has.
struct RepeatedPasses {
    std::vector<RepeatedPass> first;
    std::int64_t total = 0;
};

// A page's devices and models asked at once: what deviceCounts and modelCounts answer, and the
// page's UIDs that have more than one row in the whole store (the others lie on one page
// only), so that the distinct devices of several pages add up without asking again.
struct PageCounts {
    DeviceCounts devices;
    std::vector<ModelCount> models;
    std::vector<std::string> shared;
    std::vector<std::string> sharedPassed;  // those of them passed among the page's rows
    bool sharedKnown = false;               // false: `shared` was not asked
};

// Which rows a question is about: from <= time < to (record times), one station or (empty)
// every station; the table's filters: part of the UID (all 16 digits: that UID), a model, a
// result (empty: any).
struct RecordFilter {
    std::string from;
    std::string to;
    std::string station;
    std::string uid;
    std::string model;
    std::string result;
    std::string order = {};  // one work order's rows; empty: any
};

// Questions about the stored records, counted by the store's own SQL (GROUP BY), never by
// reading every row into the program. Read-only: it never holds a lock that would stop a
// device being recorded (a read-only SQLite connection in WAL mode, or the server's own
// snapshots), and each question is its own short transaction. Throws RecordError.
class RecordReader {
public:
    virtual ~RecordReader() = default;

    // The rows per UTC quarter, station and result (the filter's range and station).
    virtual std::vector<QuarterCount> quarterCounts(const RecordFilter& filter) = 0;
    // The failed rows per detail, most frequent first.
    virtual std::vector<ReasonCount> failureReasons(const RecordFilter& filter) = 0;
    // The UIDs with a pass in the filter's range (and station) that have more than one pass in
    // the whole store, at any station and time.
    virtual std::vector<RepeatedPass> repeatedPasses(const RecordFilter& filter) = 0;
    // The first `limit` of repeatedPasses, in its order, and how many it has.
    virtual RepeatedPasses firstRepeatedPasses(const RecordFilter& filter, std::size_t limit) {
        RepeatedPasses passes;
        passes.first = repeatedPasses(filter);
        passes.total = static_cast<std::int64_t>(passes.first.size());
        if (passes.first.size() > limit) {
            passes.first.resize(limit);
        }
        return passes;
    }
    // Of `uids`, those with more than one pass in the whole store, in repeatedPasses's order:
    // the first `limit` and how many. A page's tags passed more than once are those of its
    // PageCounts::sharedPassed.
    virtual RepeatedPasses repeatedAmong(const std::vector<std::string>& uids, std::size_t limit) {
        RepeatedPasses passes;
        for (const std::string& uid : uids) {
            RecordFilter any{"", "~", "", uid, "", ""};
            for (RepeatedPass& pass : repeatedPasses(any)) {
                passes.first.push_back(std::move(pass));
            }
        }
        std::sort(passes.first.begin(), passes.first.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.uid < b.uid;
        });
        passes.total = static_cast<std::int64_t>(passes.first.size());
        if (passes.first.size() > limit) {
            passes.first.resize(limit);
        }
        return passes;
    }
    // At most `limit` rows, the newest first, with every filter applied.
    virtual std::vector<DeviceRecord> newestRows(const RecordFilter& filter, int limit) = 0;
    // Every row with every filter applied, in the order they were stored, handed to `row` one
    // at a time as the store sends them: the memory used does not grow with their number.
    // Returns how many there were.
    virtual std::int64_t eachRow(const RecordFilter& filter,
                                 const std::function<void(const DeviceRecord&)>& row) = 0;
    // The distinct devices of the filter's rows and their first attempts (see DeviceCounts).
    virtual DeviceCounts deviceCounts(const RecordFilter& filter) = 0;
    // The distinct UIDs of the filter's rows alone (DeviceCounts::devices, without the first
    // attempts' look-up).
    virtual std::int64_t distinctDevices(const RecordFilter& filter) = 0;
    // The rows per model and current (and work order with `byOrder`), in that order.
    virtual std::vector<ModelCount> modelCounts(const RecordFilter& filter, bool byOrder) = 0;
    // deviceCounts and modelCounts of one page together (see PageCounts).
    virtual PageCounts pageCounts(const RecordFilter& filter, bool byOrder) {
        return {deviceCounts(filter), modelCounts(filter, byOrder), {}, {}, false};
    }
    // The rows per UTC quarter, work order and result; asked only by a report by orders. A
    // store without orders answers none.
    virtual std::vector<OrderCount> orderCounts(const RecordFilter& filter) {
        static_cast<void>(filter);
        return {};
    }
};

// How long one question may run on the line's server for the command line's report and
// export, which read up to a year of a line's rows. The devices' own statements keep their
// short bound; a program that ends (Ctrl+C) ends its question on the server too.
inline constexpr std::chrono::milliseconds kLongQuestions = std::chrono::minutes(30);

// The reader of the store that `Records` names (as makeRecordStore finds it): the SQLite file,
// which must exist, or the line's PostgreSQL server. Without Records, or with a URI that
// cannot be used, a reader whose every question throws RecordError with the reason.
// `serverLimit`: each question's bound on the server; zero keeps the connection's own (the
// URI's, 3 s unless it sets one), which the window's questions use.
std::unique_ptr<RecordReader> makeRecordReader(const std::string& records,
                                               const std::string& programDirectory,
                                               std::chrono::milliseconds serverLimit = {});

}  // namespace records
