// The commissioning window's lists: their rows from the list models, sorted and filtered as the
// user asks, the selection kept on its unit, and the Events pane.
#include <algorithm>
#include <numeric>

#include "commission_ui/commission_frame.h"
#include "commission_ui/unit_list_row.h"
#include "commission_ui/unit_rows.h"
#include "output/line_output.h"

// A negative item or column gets an empty text, so it never reaches the model as a huge unsigned
// index.
std::string CCommissionFrame::ModelRows::CellText(int item, int column) const {
    if (item < 0 || column < 0) {
        return {};
    }
    return m_model.CellText(static_cast<std::size_t>(item), static_cast<std::size_t>(column));
}

// A click on the column sorted by turns its order round; on another, sorts by it ascending.
void CCommissionFrame::ModelRows::OnColumnClick(int column) {
    // Sorted by column 2 ascending, a click on 2 gives descending and a click on 3 gives
    // ascending; sorted by 2 descending, a click on 2 gives ascending again.
    const bool ascending = m_model.SortColumn() != column || !m_model.Ascending();
    m_frame.SortList(m_model, m_list, column, ascending);
}

// Only the status bar follows the selection; the rows themselves are not touched.
void CCommissionFrame::ModelRows::OnSelectionChanged() { m_frame.ShowStatus(); }

void CCommissionFrame::Tell(const std::string& line) {
    PrintLine(OutputStream::Error, line);
    m_events.AppendLine(line);
}

// The control's mark is a position in the filtered, sorted view; it is turned into a model index
// so it still names the same row after the view is re-sorted or filtered. A mark at or past the
// view's count, left over from a larger view, counts as none.
int CCommissionFrame::SelectedRow(const ListModel& model, const CListCtrl& list) {
    const int item = list.GetSelectionMark();
    if (item < 0 || static_cast<std::size_t>(item) >= model.ViewCount()) {
        return -1;
    }
    return static_cast<int>(model.ModelIndex(static_cast<std::size_t>(item)));
}

void CCommissionFrame::ShowView(const ListModel& model, CListCtrl& list, int selected) {
    // The count is set before the mark so that the view position being selected exists in the
    // control.
    list.SetItemCount(static_cast<int>(model.ViewCount()));
    list.SetSelectionMark(selected >= 0 ? model.ViewIndex(static_cast<std::size_t>(selected)) : -1);
}

void CCommissionFrame::SortList(ListModel& model, CListCtrl& list, int column, bool ascending) {
    // The selection is read as a model index before the sort moves rows, then put back at the
    // row's new view position. The indicator shows the column and order the model holds after
    // SortBy.
    const int selected = SelectedRow(model, list);
    model.SortBy(column, ascending);
    list.SetSortIndicator(model.SortColumn(), model.Ascending());
    ShowView(model, list, selected);
}

void CCommissionFrame::FitUnitColumns() {
    // Every column is measured again from scratch, so columns can narrow here as well as widen;
    // the counts kept are what FitWiderColumns compares against later.
    m_unitColumnChars.assign(static_cast<std::size_t>(UnitColumn::kCount), 0);
    for (std::size_t column = 0; column < m_unitColumnChars.size(); ++column) {
        const std::string widest = m_unitRows.WidestText(column);
        m_unitColumnChars[column] = CharacterCount(widest);
        m_unitsList.FitColumn(static_cast<int>(column), widest);
    }
}

void CCommissionFrame::FitWiderColumns(CListCtrl& list, std::vector<std::size_t>& columnChars, const ListRow& row) {
    // Growing the vector gives new columns a count of 0, so any non-empty text fits them. A column
    // whose widest is 10 characters is refitted for a 12-character text and keeps 12; an
    // 8-character text changes nothing, so columns only widen here.
    columnChars.resize(std::max(columnChars.size(), row.texts.size()), 0);
    for (std::size_t column = 0; column < row.texts.size(); ++column) {
        if (const std::size_t chars = CharacterCount(row.texts[column]); chars > columnChars[column]) {
            columnChars[column] = chars;
            list.FitColumn(static_cast<int>(column), row.texts[column]);
        }
    }
}

void CCommissionFrame::ShowUnitRows() {
    std::vector<ListRow> rows;
    rows.reserve(m_units.size());
    // Rows go in the order of m_units, so a model index is always the unit's index in m_units.
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        rows.push_back(UnitRow(i));
    }
    m_unitRows.SetRows(std::move(rows));
    // The list changed under the selection: callers select again what they mean.
    ShowView(m_unitRows, m_unitsList, -1);
    FitUnitColumns();
}

ListRow CCommissionFrame::UnitRow(std::size_t index) const {
    // State and reason are used only when the last look has entries for this index; a unit added
    // since that look shows none. The heard mark is matched by hardware address.
    const bool shown = m_view && index < m_view->progress.size() && index < m_view->reasons.size();
    const int heard = m_heard.Find(m_units[index].hardwareAddress);
    return UnitListRow(m_units[index], shown ? &m_view->progress[index] : nullptr,
                       shown ? &m_view->reasons[index] : nullptr, m_view && !m_view->ended,
                       heard >= 0 ? &m_heard.Rows()[static_cast<std::size_t>(heard)] : nullptr);
}

void CCommissionFrame::RedrawUnits(const std::vector<int>& changed) {
    // A model holding a different number of rows than m_units means the list itself changed, so
    // every row is made again rather than updated.
    if (m_unitRows.RowCount() != m_units.size()) {
        ShowUnitRows();
        return;
    }
    bool moved = false;
    for (const int position : changed) {
        if (position < 0 || static_cast<std::size_t>(position) >= m_units.size()) {
            continue;
        }
        const auto i = static_cast<std::size_t>(position);
        ListRow row = UnitRow(i);
        const ListRow& before = m_unitRows.Row(i);
        // A row whose texts, rank and problem flag are unchanged is neither refitted nor redrawn.
        if (row.texts == before.texts && row.rank == before.rank && row.problem == before.problem) {
            continue;
        }
        FitWiderColumns(m_unitsList, m_unitColumnChars, row);
        // When UpdateRow reports that a row moves, the view is rebuilt once after the loop rather
        // than once per row, keeping the selected unit.
        if (m_unitRows.UpdateRow(i, std::move(row))) {
            moved = true;
        } else {
            m_unitsList.RedrawItem(m_unitRows.ViewIndex(i));
        }
    }
    if (moved) {
        const int selected = SelectedRow(m_unitRows, m_unitsList);
        m_unitRows.Rebuild();
        ShowView(m_unitRows, m_unitsList, selected);
    }
}

void CCommissionFrame::RedrawAllUnits() {
    // Indexes 0 to n-1; RedrawUnits still redraws only the rows whose content changed.
    std::vector<int> all(m_units.size());
    std::iota(all.begin(), all.end(), 0);
    RedrawUnits(all);
}

void CCommissionFrame::ShowHeardRow(int index) {
    const auto& rows = m_heard.Rows();
    // An index outside the table is ignored.
    if (index < 0 || index >= static_cast<int>(rows.size())) {
        return;
    }
    const int selected = SelectedRow(m_heardRows, m_heardList);
    // The table only grows: its new rows are appended, each put in its place in the view.
    if (m_heardRows.RowCount() < rows.size()) {
        // Rows are appended from the model's count onward in table order, so a model index stays
        // the table's index.
        while (m_heardRows.RowCount() < rows.size()) {
            ListRow row = HeardListRow(rows[m_heardRows.RowCount()]);
            FitWiderColumns(m_heardList, m_heardColumnChars, row);
            m_heardRows.AppendRow(std::move(row));
        }
        ShowView(m_heardRows, m_heardList, selected);
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    ListRow row = HeardListRow(rows[at]);
    FitWiderColumns(m_heardList, m_heardColumnChars, row);
    if (m_heardRows.UpdateRow(at, std::move(row))) {
        m_heardRows.Rebuild();
        ShowView(m_heardRows, m_heardList, selected);
    } else {
        m_heardList.RedrawItem(m_heardRows.ViewIndex(at));
    }
}

// An unnamed unit is shown by its hardware address; e.g. with state "S" and no reason the text is
// the address followed by ": S".
std::string CCommissionFrame::SelectedUnitText() const {
    const int selected = SelectedRow(m_unitRows, m_unitsList);
    if (selected < 0) {
        return {};
    }
    const auto& texts = m_unitRows.Row(static_cast<std::size_t>(selected)).texts;
    const std::string& name = texts[static_cast<std::size_t>(UnitColumn::kName)];
    const std::string& state = texts[static_cast<std::size_t>(UnitColumn::kState)];
    const std::string& reason = texts[static_cast<std::size_t>(UnitColumn::kReason)];
    std::string text = name.empty() ? texts[static_cast<std::size_t>(UnitColumn::kHardware)] : name;
    if (!state.empty()) {
        text += ": " + state;
    }
    if (!reason.empty()) {
        text += ", " + reason;
    }
    return text;
}

void CCommissionFrame::OnFilterChanged() {
    const int selected = SelectedRow(m_unitRows, m_unitsList);
    // The selection is kept by model index; if its row is filtered out, ShowView decides what is
    // selected.
    m_unitRows.SetFilter(m_filter.GetText(), m_filter.GetCheck());
    ShowView(m_unitRows, m_unitsList, selected);
    ShowStatus();
}

void CCommissionFrame::OnSortNext() {
    // Not sorted (-1) gives column 0, and the last column wraps back to 0; the new column is
    // always ascending.
    const int next = (m_unitRows.SortColumn() + 1) % static_cast<int>(UnitColumn::kCount);
    SortList(m_unitRows, m_unitsList, next, true);
}

void CCommissionFrame::OnSortReverse() {
    // With no sort yet, column 0 is sorted descending; otherwise the current column's order is
    // turned round.
    const int column = std::max(m_unitRows.SortColumn(), 0);
    const bool ascending = m_unitRows.SortColumn() < 0 ? false : !m_unitRows.Ascending();
    SortList(m_unitRows, m_unitsList, column, ascending);
}

void CCommissionFrame::OnProblemsFirst() {
    // Descending by the State column, in whatever order the model gives that column.
    SortList(m_unitRows, m_unitsList, static_cast<int>(UnitColumn::kState), false);
}
