// The rows the crash driver writes and the check that a record read back holds every told one.
#pragma once

#include <string>

#include "commission/io/record_store.h"
#include "commission/strict_address.h"

inline constexpr RecordTime kFirstTime = 1'800'000'000;

inline const char* RecordStepName(RecordStep step) {
    switch (step) {
        case RecordStep::kAppendWritten: return "append-written";
        case RecordStep::kAppendSynced: return "append-synced";
        case RecordStep::kCompactionWritten: return "compaction-written";
        case RecordStep::kCompactionSynced: return "compaction-synced";
        case RecordStep::kCompactionRenamed: return "compaction-renamed";
    }
    return "";
}

inline RecordHardwareAddress CrashUnitAddress(long unit) {
    return {0x02, 0x00, 0x5E, 0x10, static_cast<std::uint8_t>(unit >> 8), static_cast<std::uint8_t>(unit)};
}

inline RecordRow CrashRow(long number, long units) {
    const long unit = number % units;
    RecordRow row;
    const RecordHardwareAddress address = CrashUnitAddress(unit);
    row.key = HardwareAddressKey(address.data());
    row.hardwareAddress = address;
    row.address = NetOrder(0xC0000200u + 1u + static_cast<std::uint32_t>(unit % 250));
    row.configured = kFirstTime + number;
    return row;
}

// Empty if `rows` holds, for every unit, its last row numbered up to `told` or a later one of its
// own, and no row the driver could not have written; else what is wrong.
inline std::string MissingTold(const RecordSet& rows, long told, long units) {
    for (long unit = 0; unit < units && unit <= told; ++unit) {
        const long last = told - ((told - unit) % units + units) % units;
        const RecordRow expected = CrashRow(last, units);
        const RecordRow* found = rows.Find(expected.key);
        if (found == nullptr) {
            return "unit " + std::to_string(unit) + " missing; told " + std::to_string(told);
        }
        const long number = static_cast<long>(found->configured.value_or(0) - kFirstTime);
        if (number < last || number % units != unit || !(CrashRow(number, units) == *found)) {
            return "unit " + std::to_string(unit) + " holds row " + std::to_string(number) + ", told " +
                   std::to_string(last);
        }
    }
    return {};
}
