#include "net/interface_names.h"
#include "net/interface_names_win32.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include <vector>

#include "output/utf16_text.h"

bool ForEachAdapterRecord(const std::function<bool(const IP_ADAPTER_ADDRESSES&)>& visit) {
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the call that sizes it and the one that fills it.
    for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        result = ::GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                        reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) {
        return false;
    }
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        if (visit(*adapter)) {
            break;
        }
    }
    return true;
}

std::string AdapterName(const IP_ADAPTER_ADDRESSES& adapter) {
    return adapter.FriendlyName != nullptr ? Utf8FromUtf16(adapter.FriendlyName) : std::string();
}

namespace {

// Every adapter with its index, its name as the network settings show it and whether it is a
// loopback one; the visit returns true to stop.
template <class Visit>
void ForEachAdapter(Visit visit) {
    ForEachAdapterRecord([&](const IP_ADAPTER_ADDRESSES& adapter) {
        return visit(static_cast<int>(adapter.IfIndex), AdapterName(adapter),
                     adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK);
    });
}

}  // namespace

bool SameAdapterName(std::string_view a, std::string_view b) {
    const std::wstring wideA = Utf16FromUtf8(a);
    const std::wstring wideB = Utf16FromUtf8(b);
    return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

// Windows keeps no two adapters whose names differ only in case, but Wine shows Linux's names,
// which may: the one named exactly wins there. Wine also keeps a deleted adapter beside the one
// made again under its name: of those, the last listed (the highest index, the newest) wins.
int InterfaceIndexByName(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    int exact = 0;
    int ignoringCase = 0;
    ForEachAdapter([&](int index, const std::string& adapterName, bool) {
        if (adapterName == name) {
            exact = index;
        } else if (SameAdapterName(adapterName, name)) {
            ignoringCase = index;
        }
        return false;
    });
    return exact != 0 ? exact : ignoringCase;
}

std::string InterfaceNameByIndex(int index) {
    std::string found;
    ForEachAdapter([&](int adapterIndex, const std::string& adapterName, bool) {
        if (adapterIndex != index) {
            return false;
        }
        found = adapterName;
        return true;
    });
    return index > 0 ? found : std::string();
}

bool InterfaceIsLoopback(int index) {
    bool loopback = false;
    ForEachAdapter([&](int adapterIndex, const std::string&, bool isLoopback) {
        loopback = adapterIndex == index && isLoopback;
        return adapterIndex == index;
    });
    return index > 0 && loopback;
}

bool SameInterfaceName(std::string_view a, std::string_view b) { return SameAdapterName(a, b); }
