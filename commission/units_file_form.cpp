/*
 * Writes an edited list of units back into the lines a units file was read from, changing as
 * little of the user's text as it can. LayoutWithUnits pairs each current unit with the original
 * read from the same line and walks the old lines in order. Lines without a unit are copied,
 * unchanged units keep their line, edited ones get only their changed cells rewritten, and units
 * with no original are appended as new rows. One Writing, built by WritingFor, carries the
 * separator, line end, columns and mask style, plus split scratch that each Split overwrites.
 * UnitsFileBytes then joins the lines and encodes them as UTF-8 or UTF-16.
 */
#include "commission/units_file_form.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>

#include "commission/strict_address.h"
#include "commission/units_file_fields.h"
#include "net/hardware_address_text.h"
#include "output/utf8_decode.h"

namespace {

using Columns = std::vector<std::optional<UnitField>>;

// The columns of a file whose layout names none: hardware, address, mask and gateway, by place.
constexpr UnitField kByPlace[] = {UnitField::kHardware, UnitField::kAddress, UnitField::kMask, UnitField::kGateway};
// A new file's header order; NewUnitsFileLayout writes these columns' names in this order.
constexpr UnitField kNewFileColumns[] = {UnitField::kName, UnitField::kHardware, UnitField::kAddress,
                                         UnitField::kMask, UnitField::kGateway, UnitField::kCommunity};
// The order in which columns a file lacks are added after its own.
constexpr UnitField kAddable[] = {UnitField::kMask, UnitField::kGateway, UnitField::kName, UnitField::kCommunity};
// The fields compared, and rewritten when they differ, for an edited row; a unit's extras are not
// among them, so their cells are never touched.
constexpr UnitField kEveryField[] = {UnitField::kHardware, UnitField::kAddress, UnitField::kMask,
                                     UnitField::kGateway,  UnitField::kName,    UnitField::kCommunity};

// The header word written for a column this writer adds, or for every column of a new file or a
// new header.
const char* ColumnName(UnitField field) {
    switch (field) {
        case UnitField::kHardware: return "hw";
        case UnitField::kAddress: return "ip";
        case UnitField::kMask: return "mask";
        case UnitField::kGateway: return "gateway";
        case UnitField::kName: return "name";
        case UnitField::kCommunity: return "community";
        default: break;  // a unit's extras: never a column this writer adds
    }
    return "";
}

// An empty column list stands for the by-place layout, so callers always get a list with one entry
// per place.
Columns ColumnsOf(const UnitsFileLayout& layout) {
    return layout.columns.empty() ? Columns(std::begin(kByPlace), std::end(kByPlace)) : layout.columns;
}

// The first column holding `field`, or -1 when there is none; a column the reader did not know is
// an empty optional and never matches.
int PlaceOf(const Columns& columns, UnitField field) {
    const auto place = std::find(columns.begin(), columns.end(), std::optional<UnitField>(field));
    return place != columns.end() ? static_cast<int>(place - columns.begin()) : -1;
}

// As the reader has them: none for columns by place.
std::vector<bool> FreeTextOf(const Columns& readerColumns) {
    std::vector<bool> freeText;
    for (const std::optional<UnitField>& column : readerColumns) {
        freeText.push_back(IsFreeTextColumn(column));
    }
    return freeText;
}

// Hardware addresses are compared byte for byte over the whole array.
bool SameField(const UnitSettings& a, const UnitSettings& b, UnitField field) {
    switch (field) {
        case UnitField::kHardware:
            return std::memcmp(a.hardwareAddress, b.hardwareAddress, sizeof a.hardwareAddress) == 0;
        case UnitField::kAddress: return a.ipAddress == b.ipAddress;
        case UnitField::kMask: return a.subnetMask == b.subnetMask;
        case UnitField::kGateway: return a.gateway == b.gateway;
        case UnitField::kName: return a.name == b.name;
        case UnitField::kCommunity: return a.options.community == b.options.community;
        default: break;  // a unit's extras' cells stay as they were written
    }
    // Any other field always counts as the same, so it never makes a row count as edited.
    return true;
}

// A value that an empty or missing cell would not read as.
bool NeedsCell(const UnitSettings& unit, UnitField field, const UnitDefaults& defaults) {
    // Only mask, gateway, name and community are asked about, by WritingFor. A mask or gateway
    // equal to `defaults`, or an empty name or community, reads back the same from an empty cell,
    // so it needs no column.
    switch (field) {
        case UnitField::kMask: return defaults.subnetMask != unit.subnetMask;
        case UnitField::kGateway: return defaults.gateway != unit.gateway;
        case UnitField::kName: return !unit.name.empty();
        case UnitField::kCommunity: return !unit.options.community.empty();
        default: return true;
    }
}

// The field's text; a mask in the style of `style`, a mask as the file writes it elsewhere, so
// that a file of "/24" masks stays one.
std::string FieldText(const UnitSettings& unit, UnitField field, std::string_view style) {
    switch (field) {
        case UnitField::kHardware: return HardwareAddressText(unit.hardwareAddress);
        case UnitField::kAddress: return AddressText(unit.ipAddress);
        case UnitField::kMask:
            if (!style.empty() && (style.front() == '/' || style.find('.') == std::string_view::npos)) {
                return (style.front() == '/' ? "/" : "") + std::to_string(PrefixLength(unit.subnetMask));
            }
            return AddressText(unit.subnetMask);
        case UnitField::kGateway: return AddressText(unit.gateway);
        case UnitField::kName: return unit.name;
        case UnitField::kCommunity: return unit.options.community;
        default: break;
    }
    return "";
}

// The state that one write-back shares across rows: built once by WritingFor, then used by Header,
// EditedRow, WithoutStrayComment and NewRow.
struct Writing {
    char separator;
    std::string lineEnd;        // "\r" for a file of CRLF lines: '\n' joins the lines
    Columns columns;            // the file's, and those added
    // Whether '#' is text at each place, as the reader split the rows; it does not cover added
    // columns.
    std::vector<bool> freeText;
    // Empty when no unit was read or its row has no mask cell; FieldText then writes masks dotted.
    std::string maskStyle;      // the first row's mask cell as written
    // Scratch of each row's split, kept from row to row.
    std::string unquoted;
    std::vector<std::string_view> fields;
    std::vector<FieldSpan> spans;
};

// Callers append raw's tail past this body, so a CRLF line keeps its '\r'.
std::string_view WithoutCarriageReturn(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// Each split writes into the shared scratch, so fields and spans from an earlier split are
// overwritten here.
void Split(Writing& writing, std::string_view body, const std::vector<bool>& freeText) {
    SplitFields(body, writing.separator, freeText, writing.unquoted, writing.fields, writing.spans);
}

// The row with the cells at `changes` (place, text), in order of place, written anew: a cell
// beyond the row's last is added after it, with empty cells between.
std::string RewrittenRow(Writing& writing, const std::string& raw, const std::vector<bool>& freeText,
                         const std::vector<std::pair<std::size_t, std::string>>& changes) {
    const std::string_view body = WithoutCarriageReturn(raw);
    Split(writing, body, freeText);
    std::string row(body);
    const std::size_t cells = writing.spans.size();
    // Cells past the row's end are built as one run: a separator before each place, and the
    // change's text where a change falls at that place.
    if (!changes.empty() && changes.back().first >= cells) {
        std::string added;
        auto change = changes.begin();
        // Example: row "aa,bb" (2 cells) with changes (1,"x") and (3,"y") builds ",,y", so the row
        // becomes "aa,bb,,y", then "aa,x,,y".
        for (std::size_t place = cells; place <= changes.back().first; ++place) {
            added += writing.separator;
            while (change != changes.end() && change->first < place) {
                ++change;
            }
            if (change != changes.end() && change->first == place) {
                added += change->second;
            }
        }
        // The run goes right after the last cell, before any comment that follows it; a row
        // without cells gets it at its end.
        row.insert(cells == 0 ? row.size() : writing.spans.back().end, added);
    }
    // Replacing from the right leaves the spans to the left valid, whatever the new text's length.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (change->first < cells) {
            const FieldSpan span = writing.spans[change->first];
            row.replace(span.begin, span.end - span.begin, change->second);
        }
    }
    // raw's tail past the body is its '\r', if it has one.
    return row + std::string(raw.substr(body.size()));
}

// A comment after the row's cells is no comment once the cell it ends up in (its own, or the last
// one written after it) is a name, a community or a column the reader does not know: it would be
// read as that cell's text. It is then moved to `commentLine`, a line of its own before the row,
// and the row is returned without it. `lastWritten`: the place of the last cell written, or npos.
std::string WithoutStrayComment(Writing& writing, const std::string& raw, std::size_t lastWritten,
                                std::string& commentLine) {
    const std::string_view body = WithoutCarriageReturn(raw);
    Split(writing, body, writing.freeText);
    // A row with no cells has no comment to move.
    if (writing.spans.empty()) {
        return raw;
    }
    const std::size_t cellsEnd = writing.spans.back().end;
    // Anything but blanks after the last cell is the row's comment.
    const std::size_t comment = body.find_first_not_of(" \t\v\f\r", cellsEnd);
    std::size_t column = writing.spans.size() - 1;
    // When cells are appended past the row's end, the comment ends up after the last of them, so
    // that column is the one checked.
    if (lastWritten != std::string::npos && lastWritten > column) {
        column = lastWritten;
    }
    if (comment == std::string_view::npos || column >= writing.columns.size() ||
        !IsFreeTextColumn(writing.columns[column])) {
        return raw;
    }
    // The moved comment gets the file's line end, like the rows around it.
    commentLine = std::string(body.substr(comment)) + writing.lineEnd;
    return std::string(body.substr(0, cellsEnd)) + std::string(raw.substr(body.size()));
}

// The row with the cells that changed written anew (a stray comment moved, as above).
std::string EditedRow(Writing& writing, const std::string& raw, const UnitSettings& original,
                      const UnitSettings& current, std::string& commentLine) {
    // This split only gives each changed cell's old text, used as its mask style.
    Split(writing, WithoutCarriageReturn(raw), writing.freeText);
    std::vector<std::pair<std::size_t, std::string>> changes;
    for (const UnitField field : kEveryField) {
        const int place = PlaceOf(writing.columns, field);
        if (place < 0 || SameField(original, current, field)) {
            continue;
        }
        const auto at = static_cast<std::size_t>(place);
        // `before` views the shared scratch, so the new text is built now, before
        // WithoutStrayComment and RewrittenRow split again. An empty or missing cell falls back to
        // the first row's mask style.
        const std::string_view before = at < writing.fields.size() ? writing.fields[at] : std::string_view();
        changes.emplace_back(at, QuotedField(FieldText(current, field, before.empty() ? writing.maskStyle : before)));
    }
    // RewrittenRow needs the changes in order of place, and kEveryField's order is not the file's.
    std::sort(changes.begin(), changes.end());
    // The comment is moved first, and the cells are then rewritten on the row without it.
    const std::string row =
        WithoutStrayComment(writing, raw, changes.empty() ? std::string::npos : changes.back().first, commentLine);
    return RewrittenRow(writing, row, writing.freeText, changes);
}

std::string NewRow(const Writing& writing, const UnitSettings& unit) {
    std::string row;
    // One cell per column in the writing's order, empty for a column the reader did not know; this
    // row was never read, so it gets the file's line end.
    for (std::size_t i = 0; i < writing.columns.size(); ++i) {
        if (i > 0) {
            row += writing.separator;
        }
        if (writing.columns[i]) {
            row += QuotedField(FieldText(unit, *writing.columns[i], writing.maskStyle));
        }
    }
    return row + writing.lineEnd;
}

// The header with the columns the file lacked added at its end; one made anew for a file without.
std::string Header(Writing& writing, const UnitsFileLayout& layout) {
    std::vector<std::pair<std::size_t, std::string>> added;
    // Without a header line, the split runs on the bare line end, and `had` is 0 regardless.
    const std::string raw = layout.headerLine > 0 ? layout.lines[static_cast<std::size_t>(layout.headerLine) - 1]
                                                  : writing.lineEnd;
    Split(writing, WithoutCarriageReturn(raw), {});
    const std::size_t had = layout.headerLine > 0 ? writing.spans.size() : 0;
    // Every column from the header's cell count on is an added one, named in place order.
    for (std::size_t i = had; i < writing.columns.size(); ++i) {
        added.emplace_back(i, ColumnName(*writing.columns[i]));
    }
    // With no header to extend, one is built naming every column, the by-place ones and the added
    // ones.
    if (had == 0) {
        std::string header;
        for (const auto& [place, name] : added) {
            header += (place > 0 ? std::string(1, writing.separator) : std::string()) + name;
        }
        return header + writing.lineEnd;
    }
    // The header is split with no free text, and the names go after its last cell.
    return RewrittenRow(writing, raw, {}, added);
}

Writing WritingFor(const UnitsFileLayout& layout, char separator, const UnitDefaults& defaults,
                   const std::vector<UnitSettings>& original, const std::vector<UnitSettings>& current) {
    // freeText comes from the reader's columns, not the ones added below, so each row splits as it
    // was read.
    Writing writing{separator, "", ColumnsOf(layout), FreeTextOf(layout.columns), "", {}, {}, {}};
    // The first line alone decides the line end of every line made here.
    if (!layout.lines.empty() && !layout.lines.front().empty() && layout.lines.front().back() == '\r') {
        writing.lineEnd = "\r";
    }
    // Example: in a by-place file where every unit has the default mask and gateway and one is
    // named "Pump", only a name column is added.
    for (const UnitField field : kAddable) {
        if (PlaceOf(writing.columns, field) >= 0) {
            continue;
        }
        if (std::any_of(current.begin(), current.end(),
                        [&](const UnitSettings& unit) { return NeedsCell(unit, field, defaults); })) {
            writing.columns.emplace_back(field);
        }
    }
    // The mask's place among the file's own columns, since the rows as read have no cells in added
    // ones; the style is taken from the first original unit's row.
    const int maskPlace = PlaceOf(ColumnsOf(layout), UnitField::kMask);
    if (!original.empty() && maskPlace >= 0 && original.front().line > 0 &&
        static_cast<std::size_t>(original.front().line) <= layout.lines.size()) {
        Split(writing, WithoutCarriageReturn(layout.lines[static_cast<std::size_t>(original.front().line) - 1]),
              writing.freeText);
        if (static_cast<std::size_t>(maskPlace) < writing.fields.size()) {
            writing.maskStyle = writing.fields[static_cast<std::size_t>(maskPlace)];
        }
    }
    return writing;
}

}  // namespace

std::string QuotedField(std::string_view field) {
    // ',', ';' and tab are always quoted, whatever the file's separator, and so is a leading '#'
    // or a space at either end. Example: Pump, east becomes "Pump, east", and say "hi" becomes
    // "say ""hi""". An empty field stays empty.
    const bool plain = field.find_first_of(",;\t\"") == std::string_view::npos &&
                       (field.empty() || (field.front() != ' ' && field.front() != '#' && field.back() != ' '));
    if (plain) {
        return std::string(field);
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

UnitsFileLayout NewUnitsFileLayout(char separator) {
    UnitsFileLayout layout;
    std::string header;
    for (const UnitField field : kNewFileColumns) {
        header += (header.empty() ? "" : std::string(1, separator)) + ColumnName(field);
        layout.columns.emplace_back(field);
    }
    // The header is the only line; lastLineEnded keeps its default, so it is written with a line
    // break.
    layout.lines.push_back(std::move(header));
    layout.headerLine = 1;
    return layout;
}

UnitsFileLayout LayoutWithUnits(const UnitsFileLayout& layout, char separator, const UnitDefaults& defaults,
                                const std::vector<UnitSettings>& original, std::vector<UnitSettings>& current) {
    const std::size_t count = layout.lines.size();
    // Indexed by line number from 1: index 0 is never set, and count + 1 entries cover every line.
    std::vector<int> originalAt(count + 1, -1);
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (original[i].line > 0 && static_cast<std::size_t>(original[i].line) <= count) {
            // A later original read on the same line overwrites an earlier one.
            originalAt[static_cast<std::size_t>(original[i].line)] = static_cast<int>(i);
        }
    }
    std::vector<int> currentAt(count + 1, -1);
    std::vector<bool> isNew(current.size(), true);
    for (std::size_t i = 0; i < current.size(); ++i) {
        const auto line = static_cast<std::size_t>(std::max(current[i].line, 0));
        // A current unit claims a line only where an original was read and no earlier current unit
        // claimed it; every other current unit, duplicates included, gets a new row.
        if (line > 0 && line <= count && originalAt[line] >= 0 && currentAt[line] < 0) {
            currentAt[line] = static_cast<int>(i);
            isNew[i] = false;
        }
    }
    Writing writing = WritingFor(layout, separator, defaults, original, current);
    // Columns are only ever added, so a different count means the header must name new ones.
    const bool headerChanged = writing.columns.size() != ColumnsOf(layout).size();
    const auto firstRow = std::find_if(originalAt.begin(), originalAt.end(), [](int at) { return at >= 0; });
    // A file without a header gets one just before its first unit row; with no unit rows, firstRow
    // is the end (index count + 1), so the header goes after the last line. count + 2 is never
    // reached, so no header is inserted.
    const std::size_t headerBefore = headerChanged && layout.headerLine == 0
                                         ? static_cast<std::size_t>(firstRow - originalAt.begin())
                                         : count + 2;
    UnitsFileLayout written;
    written.lines.reserve(count + current.size() + 1);
    written.lastLineEnded = layout.lastLineEnded;
    written.columns = headerChanged ? writing.columns : layout.columns;
    // Running to count + 1 lets a header due after the last line be written, and the break stops
    // there.
    for (std::size_t line = 1; line <= count + 1; ++line) {
        if (line == headerBefore) {
            written.lines.push_back(Header(writing, layout));
            written.headerLine = static_cast<int>(written.lines.size());
        }
        if (line > count) {
            break;
        }
        const std::string& raw = layout.lines[line - 1];
        if (static_cast<int>(line) == layout.headerLine) {
            written.lines.push_back(headerChanged ? Header(writing, layout) : raw);
            written.headerLine = static_cast<int>(written.lines.size());
        } else if (originalAt[line] < 0) {
            written.lines.push_back(raw);
        } else if (const int at = currentAt[line]; at >= 0) {
            const UnitSettings& was = original[static_cast<std::size_t>(originalAt[line])];
            UnitSettings& unit = current[static_cast<std::size_t>(at)];
            const bool same = std::all_of(std::begin(kEveryField), std::end(kEveryField),
                                          [&](UnitField field) { return SameField(was, unit, field); });
            std::string commentLine;
            // Kept as it is, unless a column added makes its comment text.
            std::string row = !same         ? EditedRow(writing, raw, was, unit, commentLine)
                              : headerChanged ? WithoutStrayComment(writing, raw, std::string::npos, commentLine)
                                              : raw;
            // A moved comment goes on its own line, just before its row.
            if (!commentLine.empty()) {
                written.lines.push_back(std::move(commentLine));
            }
            written.lines.push_back(std::move(row));
            // Each kept unit's line now gives its place in the written lines.
            unit.line = static_cast<int>(written.lines.size());
        }
    }
    // New units go after every old line, in the order of `current`.
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (isNew[i]) {
            written.lines.push_back(NewRow(writing, current[i]));
            current[i].line = static_cast<int>(written.lines.size());
        }
    }
    return written;
}

std::string UnitsFileBytes(const TextForm& form, const UnitsFileLayout& layout) {
    std::string text;
    // Lines keep their own '\r'; '\n' is added between lines, and after the last only when the
    // file had one there.
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        text += layout.lines[i];
        if (i + 1 < layout.lines.size() || layout.lastLineEnded) {
            text += '\n';
        }
    }
    if (form.encoding == TextEncoding::kUtf8) {
        return form.byteOrderMark ? "\xEF\xBB\xBF" + text : text;
    }
    // Any encoding but UTF-8 is written as UTF-16, little-endian only for kUtf16Le, always after a
    // byte-order mark.
    const bool little = form.encoding == TextEncoding::kUtf16Le;
    std::string bytes;
    // Each UTF-8 byte gives at most two output bytes, plus two for the mark.
    bytes.reserve(2 * text.size() + 2);
    // Writes one 16-bit unit in the file's byte order: 'A' is 41 00 little-endian and 00 41
    // big-endian.
    const auto put = [&bytes, little](char32_t unit) {
        const auto high = static_cast<char>(unit >> 8 & 0xFF);
        const auto low = static_cast<char>(unit & 0xFF);
        bytes += little ? low : high;
        bytes += little ? high : low;
    };
    put(0xFEFF);
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character character = DecodeUtf8At(text, at);
        // A byte that does not decode is written as U+FFFD and skipped one byte at a time, so the
        // loop always advances.
        const char32_t code = character.length == 0 ? 0xFFFD : character.code;
        at += std::max<std::size_t>(character.length, 1);
        // Example: U+1F600 less 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 +
        // 0x200 = 0xDE00.
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return bytes;
}
