/*
 * Keeps a list's rows in their own order, plus a view over them: the model indexes that pass a
 * case-insensitive filter, stable-sorted by one column when one is chosen, with a table from model
 * index back to view position. SetRows, SortBy and SetFilter rebuild the whole view. AppendRow
 * places one new row by binary search. UpdateRow only replaces the row and reports whether the
 * caller must call Rebuild. Each column's order decides how its cells compare: as text, as dotted
 * addresses, as numbers, or by the row's rank.
 */
#include "commission_ui/list_model.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// Only A to Z are lowered; every other byte, UTF-8 bytes included, passes as it is.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

// The needle must already be lower case; only the text's characters are lowered as they are
// compared.
bool ContainsIgnoringCase(const std::string& text, const std::string& lowerNeedle) {
    const auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                                   [](char a, char b) { return LowerAscii(a) == b; });
    // std::search finds an empty needle at the start, and for an empty text the start is also the
    // end; the second test makes an empty needle match every text, empty ones too.
    return found != text.end() || lowerNeedle.empty();
}

// A decimal number of up to 19 digits and nothing else.
std::optional<std::uint64_t> NumberValue(const std::string& text, std::size_t& at) {
    const std::size_t start = at;
    std::uint64_t value = 0;
    // At most 19 digits are read, so the value stays below 10^19 and fits in 64 bits; a twentieth
    // digit is left unread.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 19) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        ++at;
    }
    if (at == start) {
        return std::nullopt;
    }
    return value;
}

// Any text left after the digits makes it no number, as with "12a" or a twentieth digit; "007"
// reads as 7.
std::optional<std::uint64_t> WholeNumber(const std::string& text) {
    std::size_t at = 0;
    const auto value = NumberValue(text, at);
    return at == text.size() ? value : std::nullopt;
}

std::optional<std::uint64_t> AddressValue(const std::string& text) {
    std::uint64_t value = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        // From the second part on, a dot must come first; a text that ends early or has another
        // character there is no address.
        if (part > 0 && (at >= text.size() || text[at++] != '.')) {
            return std::nullopt;
        }
        const auto byte = NumberValue(text, at);
        if (!byte || *byte > 255) {
            return std::nullopt;
        }
        value = value << 8 | *byte;
    }
    return at == text.size() ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// A cell without a value comes before every value.
bool LessValue(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
    if (!a || !b) {
        // True only when a has no value and b has one; two empty cells compare equal.
        return !a && b;
    }
    return *a < *b;
}

bool LessText(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

// A row with fewer texts than columns reads as empty in the rest.
const std::string& Cell(const ListRow& row, std::size_t column) {
    static const std::string kNone;
    return column < row.texts.size() ? row.texts[column] : kNone;
}

}  // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte character
// counts once.
std::size_t CharacterCount(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

ListModel::ListModel(std::vector<ColumnOrder> columns) : m_columns(std::move(columns)) {}

void ListModel::SetRows(std::vector<ListRow> rows) {
    m_rows = std::move(rows);
    Rebuild();
}

void ListModel::AppendRow(ListRow row) {
    m_rows.push_back(std::move(row));
    const std::size_t index = m_rows.size() - 1;
    // The new row's position starts hidden, which keeps m_viewPosition as long as m_rows.
    m_viewPosition.push_back(-1);
    if (!Passes(m_rows[index])) {
        return;
    }
    auto at = m_view.end();
    if (m_sortColumn >= 0) {
        // After every row it does not come before: the last of its equals, as a stable sort puts it.
        at = std::upper_bound(m_view.begin(), m_view.end(), index, [this](std::size_t a, std::size_t b) {
            // upper_bound passes the new index as the first argument, so this asks whether the new
            // row comes before each row already in view order.
            return m_ascending ? Less(m_rows[a], m_rows[b]) : Less(m_rows[b], m_rows[a]);
        });
    }
    const auto from = static_cast<std::size_t>(at - m_view.begin());
    m_view.insert(at, index);
    // Every row from the insertion point on moved down one place, so their positions are written
    // again; rows before it keep theirs.
    for (std::size_t i = from; i < m_view.size(); ++i) {
        m_viewPosition[m_view[i]] = static_cast<int>(i);
    }
}

bool ListModel::UpdateRow(std::size_t index, ListRow row) {
    if (index >= m_rows.size()) {
        return false;
    }
    // The view is not touched here: a row that changed place or stopped passing stays where it was
    // until Rebuild.
    ListRow& kept = m_rows[index];
    const bool passedBefore = Passes(kept);
    // m_sortColumn is tested first so that Less never runs without a sort column; if neither row
    // comes before the other, the key did not change.
    const bool sortKeyChanged = m_sortColumn >= 0 && (Less(kept, row) || Less(row, kept));
    kept = std::move(row);
    return sortKeyChanged || Passes(kept) != passedBefore;
}

void ListModel::SortBy(int column, bool ascending) {
    // A column outside the known columns falls back to the program's own order, so Less never
    // indexes m_columns out of range.
    m_sortColumn = column >= 0 && static_cast<std::size_t>(column) < m_columns.size() ? column : -1;
    m_ascending = ascending;
    Rebuild();
}

void ListModel::SetFilter(const std::string& text, bool problemsOnly) {
    // Lowered once here, so Passes compares each cell against a needle that is already lower case.
    m_filter = LowerText(text);
    m_problemsOnly = problemsOnly;
    Rebuild();
}

bool ListModel::Passes(const ListRow& row) const {
    if (m_problemsOnly && !row.problem) {
        return false;
    }
    // An empty filter passes every row, even one without texts, which any_of would otherwise
    // reject.
    if (m_filter.empty()) {
        return true;
    }
    return std::any_of(row.texts.begin(), row.texts.end(),
                       [this](const std::string& text) { return ContainsIgnoringCase(text, m_filter); });
}

bool ListModel::Less(const ListRow& a, const ListRow& b) const {
    const auto column = static_cast<std::size_t>(m_sortColumn);
    switch (m_columns[column]) {
        case ColumnOrder::kAddress: return LessValue(AddressValue(Cell(a, column)), AddressValue(Cell(b, column)));
        case ColumnOrder::kNumber: return LessValue(WholeNumber(Cell(a, column)), WholeNumber(Cell(b, column)));
        case ColumnOrder::kRank: return a.rank < b.rank;
        case ColumnOrder::kText: break;
    }
    return LessText(Cell(a, column), Cell(b, column));
}

void ListModel::Rebuild() {
    m_view.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (Passes(m_rows[i])) {
            m_view.push_back(i);
        }
    }
    if (m_sortColumn >= 0) {
        // Descending swaps the arguments rather than reversing the result, so that equal rows stay
        // in their own order.
        std::stable_sort(m_view.begin(), m_view.end(), [this](std::size_t a, std::size_t b) {
            return m_ascending ? Less(m_rows[a], m_rows[b]) : Less(m_rows[b], m_rows[a]);
        });
    }
    // The positions are made after sorting, since the sort may have changed every row's place.
    MakeViewPositions();
}

void ListModel::MakeViewPositions() {
    m_viewPosition.assign(m_rows.size(), -1);
    for (std::size_t i = 0; i < m_view.size(); ++i) {
        m_viewPosition[m_view[i]] = static_cast<int>(i);
    }
}

int ListModel::ViewIndex(std::size_t index) const { return index < m_viewPosition.size() ? m_viewPosition[index] : -1; }

const std::string& ListModel::CellText(std::size_t viewIndex, std::size_t column) const {
    static const std::string kNone;
    return viewIndex < m_view.size() ? Cell(m_rows[m_view[viewIndex]], column) : kNone;
}

std::string ListModel::WidestText(std::size_t column) const {
    std::string widest;
    std::size_t widestCount = 0;
    for (const ListRow& row : m_rows) {
        const std::string& text = Cell(row, column);
        // Strictly greater, so among texts of equal width the first row's is kept; a column that
        // is empty in every row gives an empty text.
        if (const std::size_t count = CharacterCount(text); count > widestCount) {
            widest = text;
            widestCount = count;
        }
    }
    return widest;
}
