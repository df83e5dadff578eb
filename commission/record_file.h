// The record: one row per unit that outlives a run, kept as lines of text so that a person can
// read it and a run killed mid-write loses at most the line it was writing. This file is the
// pure half: a row to its line and back, and the current set of rows. The file's descriptors and
// their syncing are commission/io/record_store.h's.
//
// The text: a header line, then a row a line, each line ended by "\n":
//   wrenset_record_v1,hardware_address,address,configured,verified,verdict,replaced
//   hw:02:00:5E:10:00:01,02:00:5E:10:00:01,192.0.2.20,2026-12-14T11:15:49Z,2026-12-14T11:15:52Z,,
// The header's first cell names the format and its version and heads the unit's key (its kind and
// its bytes as hex pairs); the times are UTC; the verdict is a reason code's word, empty when
// nothing went wrong; an empty cell is a value not known (not configured, not verified, nothing
// replaced). Every cell's alphabet leaves out commas and quotes, so no cell is ever quoted, and a
// quote is a fault like any other. A later row for a key supersedes the earlier ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commission/reason_code.h"
#include "commission/unit_key.h"
#include "net/ipv4_address.h"

inline constexpr std::string_view kRecordHeader =
    "wrenset_record_v1,hardware_address,address,configured,verified,verdict,replaced";

// Seconds since 1970-01-01T00:00:00Z.
using RecordTime = std::int64_t;
using RecordHardwareAddress = std::array<std::uint8_t, 6>;

struct RecordRow {
    UnitKey key;
    std::optional<RecordHardwareAddress> hardwareAddress;  // last served
    std::optional<Ipv4Net> address;
    std::optional<RecordTime> configured;
    std::optional<RecordTime> verified;
    ReasonCode verdict = ReasonCode::kNone;
    std::optional<RecordHardwareAddress> replaced;  // the unit's hardware address before this one

    friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

// What is wrong with a line, for its fault.
enum class RecordFault {
    kNone,
    kNotRecord,       // the first line is not the header: not a record, or one of a later format
    kCellCount,       // not seven cells
    kKey,             // a key of no known kind, or bytes that are not hex pairs of the kind's length
    kHardwareAddress,
    kAddress,
    kTime,            // not YYYY-MM-DDTHH:MM:SSZ, or no such instant
    kVerdict,         // no reason code's word
};

struct RecordLineFault {
    int line = 0;  // from 1, the header's
    RecordFault fault = RecordFault::kNone;
};

// The row's line, with its "\n".
std::string RecordLine(const RecordRow& row);
// The row of one line given without its "\n"; the fault if it is not one.
RecordFault ReadRecordLine(std::string_view line, RecordRow& row);

// "2026-12-14T11:15:49Z", and back (false for any other text or an instant before 1970).
std::string RecordTimeText(RecordTime time);
bool ReadRecordTime(std::string_view text, RecordTime& time);

// "hw:02:00:5E:10:00:01", and back.
std::string RecordKeyText(const UnitKey& key);
bool ReadRecordKey(std::string_view text, UnitKey& key);

// What a fault means, for the line that tells it.
const char* RecordFaultText(RecordFault fault);

// The current rows, one a key, in the order each key first came: what a compacted file holds.
class RecordSet {
public:
    // The row takes the place of its key's earlier row, if any.
    void Put(const RecordRow& row);
    const RecordRow* Find(const UnitKey& key) const;
    const std::vector<RecordRow>& Rows() const { return m_rows; }
    std::size_t Size() const { return m_rows.size(); }

    // The header and every current row: what compaction writes.
    std::string Text() const;

private:
    std::vector<RecordRow> m_rows;
    std::unordered_map<UnitKey, std::size_t, UnitKeyHash> m_where;
};

// A record's text read: its rows, the faults of the lines left out, and the length of the text up
// to the end of its last whole line. A last line without its "\n" was being written when the
// writer stopped: it was never told, so it is dropped without a fault (and `whole` ends before
// it). Any other line that is not a row is a fault with its line number; the rows around it are
// kept. If the first line is not the header, nothing is read and the one fault is kNotRecord.
struct RecordRead {
    RecordSet rows;
    std::vector<RecordLineFault> faults;
    std::size_t fileRows = 0;  // whole lines after the header, faulty ones too
    std::size_t whole = 0;
    bool NotRecord() const { return !faults.empty() && faults.front().fault == RecordFault::kNotRecord; }
};
RecordRead ReadRecordText(std::string_view text);
