// A CComboBox's control in a wx dialog: the wxChoice that the dialog made from its template.
#include "framework/combo_box.h"

#include <wx/choice.h>

#include "framework/dialog.h"
#include "framework/wx/dialog_window.h"
#include "framework/wx/wx_text.h"

namespace {

wxChoice* ChoiceOf(const CComboBox& box) {
    DialogWindow* window = box.Parent() != nullptr ? box.Parent()->Window() : nullptr;
    return window != nullptr ? dynamic_cast<wxChoice*>(window->FindWindow(box.ControlId())) : nullptr;
}

}  // namespace

int CComboBox::AddString(const std::string& text) {
    wxChoice* choice = ChoiceOf(*this);
    return choice != nullptr ? choice->Append(ToWx(text)) : CB_ERR;
}

int CComboBox::GetCurSel() const {
    const wxChoice* choice = ChoiceOf(*this);
    if (choice == nullptr || choice->GetSelection() == wxNOT_FOUND) {
        return CB_ERR;
    }
    return choice->GetSelection();
}

int CComboBox::SetCurSel(int index) {
    wxChoice* choice = ChoiceOf(*this);
    if (choice == nullptr) {
        return CB_ERR;
    }
    if (index < 0 || static_cast<unsigned>(index) >= choice->GetCount()) {
        choice->SetSelection(wxNOT_FOUND);
        return CB_ERR;
    }
    choice->SetSelection(index);
    return index;
}
