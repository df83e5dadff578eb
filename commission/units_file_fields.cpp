/*
 * Splits a units file's lines into fields and names the columns of a header row. SeparatorOf
 * chooses among ',', ';' and tab by counting them outside quotes. Split walks the fields one by
 * one: it unquotes a "..." field into the shared unquoted buffer, trims blanks, and ends a line at
 * a '#' comment except in free-text columns. The resulting views point into the line or into
 * unquoted. NameHeaderColumns normalizes each header word and maps it to a field through its own
 * table, the extras' names and the option tags.
 */
#include "commission/units_file_fields.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "commission/unit_extras.h"

namespace {

constexpr char kCommentMark = '#';
constexpr char kQuote = '"';
constexpr char kSeparators[] = {',', ';', '\t'};

bool IsBlank(char c, char separator) {
    // The separator itself is never blank, so with a tab separator "a\t\tb" keeps its empty middle
    // field.
    return c != separator && (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f');
}

std::string_view Trimmed(std::string_view text, char separator) {
    while (!text.empty() && IsBlank(text.front(), separator)) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back(), separator)) {
        text.remove_suffix(1);
    }
    return text;
}

// "hostname" names the unit where no other column does, and is then also its host name where it
// is one; beside a name column it is the host name alone. True for the first.
bool HostNameColumn(const std::vector<std::string_view>& fields, std::vector<std::optional<UnitField>>& columns) {
    // For example, "name,hostname" makes the second column kHostName and gives false; "hostname"
    // alone stays kName and gives true.
    std::size_t names = 0;
    std::optional<std::size_t> hostName;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == UnitField::kName) {
            ++names;
            if (Normalized(fields[i]) == "hostname") {
                hostName = i;
            }
        }
    }
    if (hostName && names > 1) {
        columns[*hostName] = UnitField::kHostName;
    }
    return hostName && names == 1;
}

}  // namespace

char SeparatorOf(std::string_view line) {
    std::size_t counts[std::size(kSeparators)] = {};
    bool quoted = false;
    for (char c : line) {
        if (c == kQuote) {
            // The separators inside quotes are not counted.
            quoted = !quoted;
        }
        for (std::size_t i = 0; i < std::size(kSeparators); ++i) {
            counts[i] += !quoted && c == kSeparators[i] ? 1 : 0;
        }
    }
    const std::size_t most = static_cast<std::size_t>(std::max_element(std::begin(counts), std::end(counts)) - counts);
    // max_element gives the first maximum, so ties go to the earlier separator: "a,b;c" gives ','.
    // A line with none gives ','.
    return counts[most] == 0 ? kSeparators[0] : kSeparators[most];
}

namespace {

void Split(std::string_view line, char separator, const std::vector<bool>& freeText, std::string& unquoted,
           std::vector<std::string_view>& fields, std::vector<FieldSpan>* spans) {
    fields.clear();
    unquoted.clear();
    if (spans != nullptr) {
        spans->clear();
    }
    std::size_t start = 0;
    for (;;) {
        // Free-text columns keep '#' as text; fields past the known columns treat it as a comment.
        const bool comments = fields.size() >= freeText.size() || !freeText[fields.size()];
        std::size_t i = start;
        while (i < line.size() && IsBlank(line[i], separator)) {
            ++i;
        }
        if (i < line.size() && line[i] == kQuote) {
            const std::size_t from = unquoted.size();
            std::size_t j = i + 1;
            for (; j < line.size(); ++j) {
                if (line[j] == kQuote) {
                    // A doubled quote inside a quoted field stands for one quote.
                    if (j + 1 < line.size() && line[j + 1] == kQuote) {
                        unquoted += kQuote;
                        ++j;
                        continue;
                    }
                    break;
                }
                unquoted += line[j];
            }
            std::size_t after = j + 1;
            while (after < line.size() && IsBlank(line[after], separator)) {
                ++after;
            }
            // A quoted field counts only when it is closed and followed, after blanks, by the end,
            // a separator or a comment; otherwise it is read raw.
            if (j < line.size() &&
                (after >= line.size() || line[after] == separator || (comments && line[after] == kCommentMark))) {
                fields.push_back(std::string_view(unquoted).substr(from));
                if (spans != nullptr) {
                    spans->push_back({i, j + 1});
                }
                if (after >= line.size() || line[after] == kCommentMark) {
                    return;
                }
                start = after + 1;
                continue;
            }
            // The unquoted text is rolled back, and the field, quotes and all, is read below.
            unquoted.resize(from);  // not a quoted field after all: read as it stands
        }
        std::size_t end = i;
        for (; end < line.size() && line[end] != separator; ++end) {
            // '#' starts a comment only at the field's start or after a blank, so "a#b" stays one
            // value.
            if (comments && line[end] == kCommentMark && (end == i || IsBlank(line[end - 1], separator))) {
                break;
            }
        }
        fields.push_back(Trimmed(line.substr(i, end - i), separator));
        if (spans != nullptr) {
            // The span begins after the leading blanks and covers the trimmed text.
            spans->push_back({i, i + fields.back().size()});
        }
        // A line ending in a separator gives one more empty field: "a," gives "a" and "".
        if (end >= line.size() || line[end] != separator) {
            return;
        }
        start = end + 1;
    }
}

}  // namespace

void SplitFields(std::string_view line, char separator, const std::vector<bool>& freeText, std::string& unquoted,
                 std::vector<std::string_view>& fields) {
    Split(line, separator, freeText, unquoted, fields, nullptr);
}

void SplitFields(std::string_view line, char separator, const std::vector<bool>& freeText, std::string& unquoted,
                 std::vector<std::string_view>& fields, std::vector<FieldSpan>& spans) {
    Split(line, separator, freeText, unquoted, fields, &spans);
}

// For example, "IP Address" and "ip_address" both give "ipaddress"; only ASCII letters are
// lowered.
std::string Normalized(std::string_view word) {
    std::string normal;
    for (char c : word) {
        if (c == ' ' || c == '\t' || c == '_') {
            continue;
        }
        normal += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return normal;
}

bool IsFreeTextColumn(const std::optional<UnitField>& column) {
    // Unknown columns count as free text too, so '#' in them is kept.
    return !column || *column == UnitField::kName || *column == UnitField::kCommunity ||
           *column == UnitField::kBootFile || *column == UnitField::kOption;
}

HeaderColumns NameHeaderColumns(const std::vector<std::string_view>& fields) {
    struct ColumnName {
        const char* word;  // normalized
        UnitField field;
    };
    static const ColumnName kNames[] = {
        {"hw", UnitField::kHardware},     {"mac", UnitField::kHardware},      {"macaddress", UnitField::kHardware},
        {"hardwareaddress", UnitField::kHardware}, {"ip", UnitField::kAddress}, {"address", UnitField::kAddress},
        {"ipaddress", UnitField::kAddress}, {"mask", UnitField::kMask},       {"netmask", UnitField::kMask},
        {"subnetmask", UnitField::kMask}, {"prefix", UnitField::kMask},       {"gateway", UnitField::kGateway},
        {"router", UnitField::kGateway},  {"defaultgateway", UnitField::kGateway}, {"name", UnitField::kName},
        {"label", UnitField::kName},      {"device", UnitField::kName},       {"hostname", UnitField::kName},
        {"community", UnitField::kCommunity},
    };
    HeaderColumns header;
    for (const std::string_view field : fields) {
        const std::string word = Normalized(field);
        // Matches in kNames take precedence over the extras' names.
        std::optional<UnitField> column = ExtrasColumnNamed(word);
        for (const ColumnName& name : kNames) {
            if (word == name.word) {
                column = name.field;
            }
        }
        const std::optional<int> tag = OptionColumnTag(word);
        // An option tag overrides any other name; an option that may not be given is recorded
        // once, at the first such column.
        if (tag && MayGiveOption(*tag)) {
            column = UnitField::kOption;
        } else if (tag && !header.unfitOption) {
            header.unfitOption = header.columns.size();
        }
        header.named = header.named || column;
        header.columns.push_back(column);
        // A tag is kept only for a named column; every other column gets 0.
        header.optionTags.push_back(tag && column ? static_cast<std::uint8_t>(*tag) : 0);
    }
    // Run after all the columns are named, since it must count every name column.
    header.hostNameFromName = HostNameColumn(fields, header.columns);
    return header;
}
