// What group commit buys the record: ROWS rows appended to a fresh record in FOLDER, once with a
// Sync after every GROUP rows (one write and one fdatasync a group, as a server syncs the rows due
// since its last) and once with a Sync after every row; the time of each and rows a second.
// Sends nothing. Usage: wrenset-bench-record-sync FOLDER [ROWS [GROUP]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "commission/io/record_store.h"

namespace {

RecordRow Row(long number) {
    const long unit = number % 10000;
    const RecordHardwareAddress address = {0x02, 0x00, 0x5E, 0x10, static_cast<std::uint8_t>(unit >> 8),
                                           static_cast<std::uint8_t>(unit)};
    RecordRow row;
    row.key = HardwareAddressKey(address.data());
    row.hardwareAddress = address;
    row.configured = 1'800'000'000 + number;
    return row;
}

// Seconds to append `rows` rows with a Sync after each `group`; negative if a Sync failed.
double Time(const std::string& path, long rows, long group) {
    ::unlink(path.c_str());
    RecordOpen opened = RecordStore::Open(path);
    if (opened.error != 0) {
        return -1;
    }
    RecordStore& store = *opened.store;
    const auto start = std::chrono::steady_clock::now();
    for (long number = 0; number < rows; ++number) {
        store.Append(Row(number));
        if ((number + 1) % group == 0 || number + 1 == rows) {
            if (store.Sync().error != 0) {
                return -1;
            }
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ::unlink(path.c_str());
    return took.count();
}

void Print(const char* what, long rows, double seconds) {
    if (seconds < 0) {
        std::printf("%-22s failed\n", what);
    } else {
        std::printf("%-22s %8.3f s %12.0f rows/s\n", what, seconds, static_cast<double>(rows) / seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [ROWS [GROUP]]\n", argv[0]);
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/bench-record.csv";
    const long rows = argc > 2 ? std::atol(argv[2]) : 10000;
    const long group = argc > 3 ? std::atol(argv[3]) : 100;
    if (rows <= 0 || group <= 0) {
        std::fprintf(stderr, "ROWS and GROUP are positive\n");
        return 2;
    }
    std::printf("%ld rows, %ld a group\n", rows, group);
    Print("group sync", rows, Time(path, rows, group));
    Print("sync after every row", rows, Time(path, rows, 1));
    return 0;
}
