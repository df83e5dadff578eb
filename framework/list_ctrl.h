// A report-style list in a frame's client area whose rows the program keeps itself: the list asks
// for the texts of the rows it draws (a virtual list), so a list of thousands of rows costs only
// what is visible, and a row that changed is redrawn alone. One row is selected at a time. The
// frame stacks its panes from top to bottom in the order they are created, each under its
// caption, and shares its height among the lists.
#pragma once

#include <string>

#include "framework/types.h"

class CFrameWnd;
class ListWindow;  // the list's window, defined by the framework implementation

// What the list asks of the program, and what it tells it.
class CListRows {
public:
    virtual ~CListRows() = default;
    // The text of a cell of a row shown at `item`.
    virtual std::string CellText(int item, int column) const = 0;
    // A click on the column's heading.
    virtual void OnColumnClick(int column) = 0;
    // Another row, or none, is selected.
    virtual void OnSelectionChanged() = 0;
};

class CListCtrl {
public:
    CListCtrl() = default;
    CListCtrl(const CListCtrl&) = delete;
    CListCtrl& operator=(const CListCtrl&) = delete;

    // `caption` may mark an access key with &, which puts the focus on the list.
    // `activateCommand`: the command that a double click or Enter on a row sends to the frame's
    // message map (0 for none). `rows` outlives the list.
    BOOL Create(CFrameWnd* parent, const std::string& caption, int activateCommand, CListRows* rows);

    // A column `widthChars` average characters wide; its index.
    int InsertColumn(int column, const std::string& heading, int widthChars);
    // The column as wide as its heading or `widestText`, whichever is wider, plus the cell's margin.
    void FitColumn(int column, const std::string& widestText);
    // The heading's arrow: the column sorted by and its direction; -1 for none.
    void SetSortIndicator(int column, bool ascending);

    // The list shows `count` rows, all of them drawn again.
    void SetItemCount(int count);
    int GetItemCount() const;
    // Draws the row again, if it is shown.
    void RedrawItem(int item);
    // The selected row, -1 for none.
    int GetSelectionMark() const;
    // Selects the row and scrolls it into view; -1 selects none.
    void SetSelectionMark(int item);
    void SetFocus();

    // For the framework implementation only. The window belongs to the frame's window, which
    // destroys it with itself.
    ListWindow* Window() const { return m_window; }

private:
    ListWindow* m_window = nullptr;
};
