// A drop-down list of a dialog, from its template: the user picks one of the entries the program
// added and types nothing. The object lives on with the dialog object; its control exists only
// while a showing is open, so it is filled in OnInitDialog, and read in the handlers.
#pragma once

#include <string>

#include "framework/types.h"

class CDialog;

class CComboBox {
public:
    CComboBox() = default;
    CComboBox(const CComboBox&) = delete;
    CComboBox& operator=(const CComboBox&) = delete;

    // Binds this object to the control `controlId` of `parent`: the calls below act on it in
    // whichever showing is open, and fail (CB_ERR) while none is.
    BOOL SubclassDlgItem(int controlId, CDialog* parent);

    // Adds an entry at the end; its index.
    int AddString(const std::string& text);
    // The selected entry's index, CB_ERR for none.
    int GetCurSel() const;
    // Selects the entry (the user is not told of it as of a change of theirs); `index`, or CB_ERR
    // with none selected when there is no such entry.
    int SetCurSel(int index);

    CDialog* Parent() const { return m_parent; }
    int ControlId() const { return m_controlId; }

private:
    CDialog* m_parent = nullptr;
    int m_controlId = 0;
};
