// A run that writes a record as a server would, for the tests that kill it: it appends rows in
// groups, syncs each group and prints "told N" (N the last row's number) only after its Sync has
// returned, as a server tells its lines. Row i is unit i % units's, configured at kFirstTime + i,
// so that a reader knows which row of each unit is the latest told.
// Arguments: the record's path, the rows, the units, the rows in a group. With RECORD_CRASH_AT set
// to a step's name (or "appended": rows appended, Sync not yet called) it stops there for good,
// once a row has been told, after printing "at STEP", so that the test can kill it there.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commission/io/record_store.h"
#include "record_rows.h"

namespace {

const char* g_crashAt = nullptr;
long g_told = -1;

void StopHere(const char* step) {
    if (g_crashAt != nullptr && g_told >= 0 && std::strcmp(g_crashAt, step) == 0) {
        std::printf("at %s\n", step);
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
}

void Watch(RecordStep step) { StopHere(RecordStepName(step)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s RECORD ROWS UNITS GROUP\n", argv[0]);
        return 2;
    }
    g_crashAt = std::getenv("RECORD_CRASH_AT");
    const long rows = std::atol(argv[2]);
    const long units = std::atol(argv[3]);
    const long group = std::atol(argv[4]);
    RecordStore::WatchSteps(Watch);
    RecordOpen opened = RecordStore::Open(argv[1]);
    if (opened.error != 0) {
        std::fprintf(stderr, "open: %d\n", opened.error);
        return 1;
    }
    RecordStore& store = *opened.store;
    for (long next = 0; next < rows;) {
        for (long end = std::min(rows, next + group); next < end; ++next) {
            store.Append(CrashRow(next, units));
        }
        StopHere("appended");
        const RecordStore::Synced synced = store.Sync();
        if (synced.error != 0) {
            std::fprintf(stderr, "sync: %s\n", std::strerror(synced.error));
            return 1;
        }
        g_told = next - 1;
        std::printf("told %ld\n", g_told);
        std::fflush(stdout);
    }
    return 0;
}
