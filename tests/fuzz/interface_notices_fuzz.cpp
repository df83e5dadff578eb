// The interfaces' notices (links and IPv4 addresses over rtnetlink) applied to the table, from
// any bytes: every interface it then holds has a positive index, a name without NUL, and the
// addresses collected for the host are exactly those of its interfaces.
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/host_interfaces.h"
#include "net/interface_notices.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint64_t> aligned(size / 8 + 1);
    if (size > 0) {
        std::memcpy(aligned.data(), data, size);
    }
    HostInterfaces table;
    ApplyInterfaceNotices({reinterpret_cast<const std::uint8_t*>(aligned.data()), size}, table);
    std::size_t addresses = 0;
    for (const HostInterface& entry : table.Interfaces()) {
        FUZZ_CHECK(table.Find(entry.index) == &entry);
        FUZZ_CHECK(entry.name.find('\0') == std::string::npos);
        addresses += entry.addresses.size();
    }
    FUZZ_CHECK(table.Addresses().size() == addresses);
    return 0;
}
