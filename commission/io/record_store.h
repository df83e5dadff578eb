// The record on disk: rows appended to one file and made durable in groups, as databases commit.
// A caller appends the rows that became due, calls Sync once, and tells (prints, hands to a hook)
// only the rows Sync gives back: those are on disk, so a run killed at any instant after that
// reopens with them. The file is compacted (the current rows written to a new file beside it,
// synced, renamed over it, and the folder synced) once it holds more than twice the rows of the
// current set, and at Open when it does already.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commission/record_file.h"

struct RecordOpen;

// The points between a sync's steps where a crash leaves a different file behind, for the tests
// that kill a run at each (RecordStore::WatchSteps).
enum class RecordStep {
    kAppendWritten,      // the rows written to the file, not yet synced
    kAppendSynced,       // and synced, before Sync returns
    kCompactionWritten,  // the new file written beside the record, not yet synced
    kCompactionSynced,   // the new file synced, not yet renamed over the record
    kCompactionRenamed,  // renamed, the folder not yet synced
};

class RecordStore {
public:
    // Reads the record at `path` (a missing file is an empty record, made at once with its
    // header). A torn last line is cut off the file. See RecordOpen for what comes back.
    static RecordOpen Open(const std::string& path);

    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;
    RecordStore(RecordStore&& other) noexcept;
    RecordStore& operator=(RecordStore&& other) noexcept;
    ~RecordStore();

    // The row goes into the current set at once and waits for Sync to reach the file. Not yet
    // durable: do not tell it.
    void Append(const RecordRow& row);

    // The rows appended since the last Sync, in one write and one fdatasync (or one compaction):
    // on success they are durable and come back in `durable`, to be told now. On failure, `error`
    // is the errno and nothing is durable; the rows stay due, and the next Sync writes the whole
    // set into a new file, since after a failed write or sync the old one's state is not known.
    struct Synced {
        int error = 0;
        std::vector<RecordRow> durable;
    };
    Synced Sync();

    // Called at each step of every store's syncs: a test's seam, never set by the programs.
    static void WatchSteps(void (*watch)(RecordStep step));

    const RecordSet& Rows() const { return m_set; }
    std::size_t Pending() const { return m_pending.size(); }
    // Rows the file holds (earlier rows of a key too), which compaction brings down.
    std::size_t FileRows() const { return m_fileRows; }

private:
    RecordStore(std::string path, int file, RecordSet set, std::size_t fileRows);
    int Compact();

    std::string m_path;
    int m_file = -1;
    RecordSet m_set;
    std::vector<RecordRow> m_pending;
    std::size_t m_fileRows = 0;
    bool m_mustCompact = false;
};

// Open's answer: the store, or `error` (an errno, or kRecordNotRecord when the file is not a
// record of this version, which is then left untouched); and the faults of lines left out, each
// to be told with its line number.
inline constexpr int kRecordNotRecord = -1;
struct RecordOpen {
    int error = 0;
    std::optional<RecordStore> store;
    std::vector<RecordLineFault> faults;
};
