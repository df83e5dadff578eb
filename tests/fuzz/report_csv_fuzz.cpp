// The CSV report over any unit names, and a cell alone over any text: the input is the names,
// split at NUL bytes; its first byte also picks the separator (',', ';' or a tab) and whether a
// byte-order mark comes first. Checked: the report parses (RFC 4180, by that separator) after
// the mark, if asked, as a header and a row of eleven cells a unit; no cell begins with a
// character that makes a spreadsheet formula (=, +, -, @, tab, carriage return); each name cell
// is the name itself, or the name after the apostrophe that made it text; any cell alone parses
// as one cell with the same text.
#include <string>
#include <string_view>
#include <vector>

#include "commission/commission_server.h"
#include "commission/event_text.h"
#include "commission/strict_address.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

class Quiet : public CommissionTransport, public CommissionObserver {
public:
    int SendBroadcast(const std::uint8_t*, int, int) override { return 0; }
    int SendUnicast(const std::uint8_t*, int, Ipv4Net, int) override { return 0; }
    int SendToRelay(const std::uint8_t*, int, Ipv4Net) override { return 0; }
    int SendProbe(const UnitSettings&, std::uint32_t) override { return 0; }
    void Event(const CommissionEvent&) override {}
};

using Rows = std::vector<std::vector<std::string>>;

// RFC 4180 with CRLF between rows and cells apart by `separator`; false for text that is not well
// formed.
bool Parse(std::string_view text, char separator, Rows& rows) {
    rows.assign(1, {});
    std::string cell;
    std::size_t i = 0;
    while (i <= text.size()) {
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i == text.size()) {
                    return false;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        cell += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text[i];
            }
        } else {
            while (i < text.size() && text[i] != separator && text.substr(i, 2) != "\r\n") {
                if (text[i] == '"' || text[i] == '\n') {
                    return false;
                }
                cell += text[i++];
            }
        }
        rows.back().push_back(std::move(cell));
        cell.clear();
        if (i == text.size()) {
            return true;
        }
        if (text[i] == separator) {
            ++i;
        } else if (text.substr(i, 2) == "\r\n") {
            i += 2;
            if (i == text.size()) {
                return true;
            }
            rows.emplace_back();
        } else {
            return false;
        }
    }
    return true;
}

bool Formula(const std::string& cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

// The cell's text is `text`, made text with an apostrophe when it would have been a formula.
bool SameText(const std::string& cell, const std::string& text) {
    return Formula(text) ? cell == "'" + text : cell == text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names(1);
    for (const char c : input) {
        if (c == '\0') {
            names.emplace_back();
        } else {
            names.back() += c;
        }
    }
    if (names.size() > 64) {
        return 0;
    }

    constexpr char kSeparators[] = {',', ';', '\t'};
    const CsvForm form{kSeparators[size > 0 ? data[0] % 3 : 0], size > 0 && (data[0] & 4) != 0};
    Rows rows;
    for (const std::string& name : names) {
        FUZZ_CHECK(Parse(CsvCell(name, form.separator), form.separator, rows));
        FUZZ_CHECK(rows.size() == 1 && rows[0].size() == 1);
        FUZZ_CHECK(!Formula(rows[0][0]));
        FUZZ_CHECK(SameText(rows[0][0], name));
    }

    std::vector<UnitSettings> units(names.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i].hardwareAddress[0] = 0x02;
        units[i].hardwareAddress[5] = static_cast<std::uint8_t>(i);
        units[i].ipAddress = NetOrder(0xC0000200u + static_cast<std::uint32_t>(i) + 2);  // 192.0.2.2 on
        units[i].subnetMask = NetOrder(0xFFFFFF00u);
        units[i].gateway = NetOrder(0xC0000201u);
        units[i].name = names[i];
    }
    Quiet quiet;
    const CommissionServer server(units, ServerSettings{}, quiet, quiet);
    std::string report;
    WriteSummaryCsv(server, [&report](std::string_view piece) { report += piece; }, form);
    const std::string_view mark = "\xEF\xBB\xBF";
    FUZZ_CHECK(std::string_view(report).substr(0, mark.size()) == mark ? form.byteOrderMark : !form.byteOrderMark);
    FUZZ_CHECK(Parse(std::string_view(report).substr(form.byteOrderMark ? mark.size() : 0), form.separator, rows));
    FUZZ_CHECK(rows.size() == units.size() + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        FUZZ_CHECK(rows[r].size() == 11);
        for (const std::string& cell : rows[r]) {
            FUZZ_CHECK(!Formula(cell));
        }
        if (r > 0) {
            FUZZ_CHECK(SameText(rows[r][4], names[r - 1]));
        }
    }
    return 0;
}
