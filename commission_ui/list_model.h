// The rows of a list as the user sees them: every row's texts kept by its place in the program's
// own order (the model index), and the view made of them: the rows that pass the filter, in the
// order of the column the user sorts by. A virtual list asks it only for the rows it draws, so a
// list of 10,000 rows costs what its visible rows cost.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How a column's texts compare.
enum class ColumnOrder {
    kText,     // case-insensitive text
    kAddress,  // dotted IPv4 addresses by their value; a cell that is none comes first
    kNumber,   // unsigned decimal numbers by their value; a cell that is none comes first
    kRank,     // the row's rank (ListRow::rank), not its text
};

struct ListRow {
    std::vector<std::string> texts;  // one per column
    int rank = 0;                    // what a kRank column sorts by
    bool problem = false;            // kept by "problems only"
};

// The characters of a UTF-8 text, not its bytes: what a column's width follows.
std::size_t CharacterCount(const std::string& text);

class ListModel {
public:
    explicit ListModel(std::vector<ColumnOrder> columns);

    // The list becomes `rows`; the view is made again.
    void SetRows(std::vector<ListRow> rows);
    // A row after the last, put in the view where the order and the filter place it: what a
    // list that only grows costs per row, not the whole list's sort.
    void AppendRow(ListRow row);
    // Row `index` becomes `row`. True when that may move the row in the view or take it in or out
    // of it (its sort key or its passing the filter changed): Rebuild() then, once for all rows
    // changed together. False when only its texts elsewhere changed: redrawing it is enough.
    bool UpdateRow(std::size_t index, ListRow row);
    // The view made again from the rows, the filter and the order.
    void Rebuild();

    // Sorts by `column` (-1: the program's own order), stable: rows that compare equal keep their
    // own order in either direction.
    void SortBy(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool Ascending() const { return m_ascending; }
    // Only the rows with `text` in any cell (ignoring case), and with `problemsOnly` only the
    // rows that are problems.
    void SetFilter(const std::string& text, bool problemsOnly);

    std::size_t RowCount() const { return m_rows.size(); }
    const ListRow& Row(std::size_t index) const { return m_rows[index]; }
    std::size_t ViewCount() const { return m_view.size(); }
    // The model index of the row shown at `viewIndex` (< ViewCount()).
    std::size_t ModelIndex(std::size_t viewIndex) const { return m_view[viewIndex]; }
    // Where row `index` is shown; -1 while the filter hides it (or there is no such row).
    int ViewIndex(std::size_t index) const;
    // The cell's text at a view index; empty beyond the rows or columns.
    const std::string& CellText(std::size_t viewIndex, std::size_t column) const;
    // The longest text of the column among all rows (hidden ones too, so that the column does not
    // change its width with the filter).
    std::string WidestText(std::size_t column) const;

private:
    bool Passes(const ListRow& row) const;
    bool Less(const ListRow& a, const ListRow& b) const;
    void MakeViewPositions();

    std::vector<ColumnOrder> m_columns;
    std::vector<ListRow> m_rows;
    std::vector<std::size_t> m_view;          // model indexes, in view order
    std::vector<int> m_viewPosition;          // by model index; -1 when hidden
    int m_sortColumn = -1;
    bool m_ascending = true;
    std::string m_filter;                     // lower case
    bool m_problemsOnly = false;
};
