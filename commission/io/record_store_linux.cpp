/*
 * Keeps the record file with POSIX calls. Open reads the whole file through an O_APPEND descriptor
 * and parses it with ReadRecordText, then either cuts a torn tail or marks the store for
 * compaction. Sync either appends the pending rows with one write and one fdatasync, or calls
 * Compact. Compact writes the whole current set to path + ".new", syncs it, renames it over the
 * record, syncs the folder and swaps descriptors. m_mustCompact is the state they share: any
 * failed step sets it, and the next Sync then rewrites the file whole instead of appending.
 */
#include "commission/io/record_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// One hook for every store in the process: WatchSteps replaces it, and Reached calls it only while
// it is set.
void (*g_watch)(RecordStep step) = nullptr;

void Reached(RecordStep step) {
    if (g_watch != nullptr) {
        g_watch(step);
    }
}

// The folder a path's file is in, for its sync: "." for the working folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // For example "rec/a.log" gives "rec", "a.log" gives "." and "/a.log" gives "/" rather than an
    // empty string.
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

int WriteAll(int file, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(file, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // EINTR only retries. A write that takes zero bytes while text is left would loop forever,
        // so it counts as EIO.
        if (wrote <= 0) {
            return wrote < 0 ? errno : EIO;
        }
        // A short write drops what went out, and the loop writes the rest.
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

// Appends until read returns 0, the end of the file. A fresh descriptor reads from offset 0 even
// under O_APPEND.
int ReadAll(int file, std::string& text) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

int SyncFolder(const std::string& path) {
    // Syncing the folder makes a rename's new entry durable, and O_DIRECTORY makes a path that is
    // not a folder fail.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return errno;
    }
    const int error = ::fsync(folder) == 0 ? 0 : errno;
    ::close(folder);
    return error;
}

// A descriptor of -1 (no file, or a store moved from) is skipped and gives 0.
int Close(int file) { return file >= 0 && ::close(file) != 0 ? errno : 0; }

// The text read from `path`, and its descriptor open for appending; ENOENT if there is none.
int OpenExisting(const std::string& path, int& file, std::string& text) {
    // O_APPEND puts every later write at the end whatever the read offset, and O_NOFOLLOW refuses
    // a symbolic link at the path.
    file = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) {
        return errno;
    }
    const int error = ReadAll(file, text);
    if (error != 0) {
        ::close(file);
        // After a failed read the caller holds no descriptor to close.
        file = -1;
    }
    return error;
}

}  // namespace

void RecordStore::WatchSteps(void (*watch)(RecordStep step)) { g_watch = watch; }

RecordStore::RecordStore(std::string path, int file, RecordSet set, std::size_t fileRows)
    : m_path(std::move(path)), m_file(file), m_set(std::move(set)), m_fileRows(fileRows) {}

// The moved-from store keeps -1, so its destructor cannot close the descriptor this one now owns.
RecordStore::RecordStore(RecordStore&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_file(std::exchange(other.m_file, -1)),
      m_set(std::move(other.m_set)),
      m_pending(std::move(other.m_pending)),
      m_fileRows(other.m_fileRows),
      m_mustCompact(other.m_mustCompact) {}

RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
    if (this != &other) {
        // The descriptor held now is closed first, or it would leak when the other's takes its
        // place.
        Close(m_file);
        m_path = std::move(other.m_path);
        m_file = std::exchange(other.m_file, -1);
        m_set = std::move(other.m_set);
        m_pending = std::move(other.m_pending);
        m_fileRows = other.m_fileRows;
        m_mustCompact = other.m_mustCompact;
    }
    return *this;
}

RecordStore::~RecordStore() { Close(m_file); }

RecordOpen RecordStore::Open(const std::string& path) {
    RecordOpen opened;
    int file = -1;
    std::string text;
    const int error = OpenExisting(path, file, text);
    // ENOENT goes on with file -1 and empty text; the file < 0 case below then forces a
    // compaction, which creates the file.
    if (error != 0 && error != ENOENT) {
        opened.error = error;
        return opened;
    }
    RecordRead read = ReadRecordText(text);
    if (read.NotRecord()) {
        // A file that is not a record is closed and left as it is, but its faults still come back.
        Close(file);
        opened.error = kRecordNotRecord;
        opened.faults = std::move(read.faults);
        return opened;
    }
    opened.faults = std::move(read.faults);
    RecordStore store(path, file, std::move(read.rows), read.fileRows);
    // A missing file, a header alone torn, or more old rows than the bound: written afresh. A torn
    // last line is cut off, or the next row would be glued to it.
    store.m_mustCompact = file < 0 || read.whole == 0 || store.m_fileRows > 2 * store.m_set.Size();
    // read.whole counts the bytes of whole lines: with 120 bytes read and 100 whole, ftruncate
    // cuts 20. If that fails, the store's destructor closes the descriptor.
    if (!store.m_mustCompact && read.whole != text.size() &&
        (::ftruncate(file, static_cast<off_t>(read.whole)) != 0 || ::fdatasync(file) != 0)) {
        opened.error = errno;
        return opened;
    }
    if (store.m_mustCompact) {
        // On failure no store comes back, though the faults still do.
        opened.error = store.Compact();
        if (opened.error != 0) {
            return opened;
        }
    }
    opened.store.emplace(std::move(store));
    return opened;
}

void RecordStore::Append(const RecordRow& row) {
    // The set takes the row at once, so Rows and any compaction see it before it is durable.
    // m_pending keeps it for the append and for the caller.
    m_set.Put(row);
    m_pending.push_back(row);
}

RecordStore::Synced RecordStore::Sync() {
    Synced synced;
    if (m_pending.empty() && !m_mustCompact) {
        return synced;
    }
    // For example, 5 file rows plus 2 pending over a set of 3 gives 7 > 6, so the file is
    // rewritten rather than grown.
    if (m_mustCompact || m_fileRows + m_pending.size() > 2 * m_set.Size()) {
        synced.error = Compact();
    } else {
        std::string text;
        for (const RecordRow& row : m_pending) {
            text += RecordLine(row);
        }
        synced.error = WriteAll(m_file, text);
        if (synced.error == 0) {
            Reached(RecordStep::kAppendWritten);
            synced.error = ::fdatasync(m_file) == 0 ? 0 : errno;
        }
        if (synced.error == 0) {
            // The count grows only by rows known to be synced.
            m_fileRows += m_pending.size();
            Reached(RecordStep::kAppendSynced);
        }
        m_mustCompact = synced.error != 0;
    }
    if (synced.error == 0) {
        // Pending rows are handed out only on success. On failure they stay due, and m_set already
        // holds them for a compaction.
        synced.durable = std::exchange(m_pending, {});
    }
    return synced;
}

// The current set, pending rows and all, into a new file beside the record that takes its
// place; the old file stays whole until the rename, so a crash on the way leaves one or the other.
int RecordStore::Compact() {
    // The fixed name keeps the rename within one folder, and O_TRUNC clears whatever an earlier
    // crashed compaction left there.
    const std::string fresh = m_path + ".new";
    const int file = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0) {
        return errno;
    }
    struct stat old{};
    int error = WriteAll(file, m_set.Text());
    // The new file takes the old one's permission bits. With no old file it keeps 0644 less the
    // umask.
    if (error == 0 && m_file >= 0 && ::fstat(m_file, &old) == 0) {
        error = ::fchmod(file, old.st_mode & 07777) == 0 ? 0 : errno;
    }
    if (error == 0) {
        Reached(RecordStep::kCompactionWritten);
        error = ::fdatasync(file) == 0 ? 0 : errno;
    }
    if (error == 0) {
        Reached(RecordStep::kCompactionSynced);
        error = ::rename(fresh.c_str(), m_path.c_str()) == 0 ? 0 : errno;
    }
    // After the rename the path names the new file, so its descriptor is kept even if the folder
    // sync then fails.
    const bool renamed = error == 0;
    if (renamed) {
        Reached(RecordStep::kCompactionRenamed);
        error = SyncFolder(m_path);
    }
    // Before the rename the old file is untouched, and only the new one's name is removed.
    if (!renamed) {
        ::close(file);
        ::unlink(fresh.c_str());
    } else {
        Close(m_file);
        m_file = file;
        // Every pending row is already in m_set, so the file now holds exactly the set's rows.
        m_fileRows = m_set.Size();
    }
    // A folder not synced may yet lose the rename: the next Sync tries again.
    m_mustCompact = error != 0;
    return error;
}
