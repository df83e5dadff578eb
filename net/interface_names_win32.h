// What the Windows socket layer asks of the adapters beyond their names.
#pragma once

#include <winsock2.h>
#include <iphlpapi.h>

#include <functional>
#include <string>
#include <string_view>

// Whether two adapter names (UTF-8) are one name as Windows compares them: without regard to case,
// character by character of UTF-16 ("Conexión" and "CONEXIÓN" are).
bool SameAdapterName(std::string_view a, std::string_view b);

// Every adapter's record with its IPv4 addresses, as GetAdaptersAddresses gives it; the visit
// returns true to stop. False when the list could not be read.
bool ForEachAdapterRecord(const std::function<bool(const IP_ADAPTER_ADDRESSES&)>& visit);

// The adapter's name as the network settings show it, in UTF-8.
std::string AdapterName(const IP_ADAPTER_ADDRESSES& adapter);
