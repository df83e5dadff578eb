// A report-style list in a frame's client area: columns with headings, rows of texts that the
// program updates by index, one row selected at a time. The frame stacks its lists from top to
// bottom in the order they are created, each under its caption, and shares its height among them.
#pragma once

#include <string>

#include "framework/types.h"

class CFrameWnd;
class ListWindow;  // the list's window, defined by the framework implementation

class CListCtrl {
public:
    CListCtrl() = default;
    CListCtrl(const CListCtrl&) = delete;
    CListCtrl& operator=(const CListCtrl&) = delete;

    // `caption` may mark an access key with &, which puts the focus on the list.
    // `activateCommand`: the command that a double click or Enter on a row sends to the frame's
    // message map (0 for none).
    BOOL Create(CFrameWnd* parent, const std::string& caption, int activateCommand);

    // A column `widthChars` average characters wide; its index.
    int InsertColumn(int column, const std::string& heading, int widthChars);
    // A row with `text` in its first column at `item` (at the end when beyond it); its index.
    int InsertItem(int item, const std::string& text);
    BOOL SetItemText(int item, int subItem, const std::string& text);
    BOOL DeleteItem(int item);
    int GetItemCount() const;
    // The selected row, -1 for none.
    int GetSelectionMark() const;
    void SetSelectionMark(int item);
    void SetFocus();

    // For the framework implementation only. The window belongs to the frame's window, which
    // destroys it with itself.
    ListWindow* Window() const { return m_window; }

private:
    ListWindow* m_window = nullptr;
};
