// A units file's faults in words, as the command line prints them and the window shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commission/unit_fault.h"

// The fault without where it is: "address '192.0.2.400': 400 is above 255".
std::string UnitFaultText(const UnitFault& fault);
// With the file's name and the line before it: "units.csv:4: address ...", or "units.csv: no units"
// for a fault of the whole file.
std::string UnitFaultLine(std::string_view file, const UnitFault& fault);
// Every fault as UnitFaultLine says it, in order.
std::vector<std::string> UnitFaultLines(std::string_view file, const std::vector<UnitFault>& faults);

// A field as a fault echoes it: in quotes, a long one cut.
std::string EchoedField(std::string_view field);
// Why no host can have an address of kAddressNamesNoHost to kAddressReserved: "is a loopback
// address".
std::string NoHostWords(UnitFaultKind kind);

// Which options may be given raw, in words.
std::string OptionTagRule();

// Rows in ascending order as a person reads them: runs of consecutive rows as ranges with an en
// dash, the rest by commas: "2, 5, 9–12".
std::string RowRangesText(const std::vector<int>& rows);
// Every fault once with all its rows, so that 40 rows lacking a gateway make one line, not 40:
// "units.csv: rows 2–41: no default gateway: ...". A fault of one row, and one of the whole file,
// as UnitFaultLine says it. In the order of each fault's first row.
std::vector<std::string> GroupedFaultLines(std::string_view file, const std::vector<UnitFault>& faults);
