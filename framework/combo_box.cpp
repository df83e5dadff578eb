/*
 * Binds a combo box to a drop-down list control of a dialog, found in the dialog's template.
 */
#include "framework/combo_box.h"

#include "framework/dialog.h"
#include "res/resources.h"

// Binds only when the parent's template has a control of this id that is a drop-down list;
// otherwise returns FALSE and leaves m_parent and m_controlId as they were.
BOOL CComboBox::SubclassDlgItem(int controlId, CDialog* parent) {
    const DialogTemplate* dialogTemplate = parent != nullptr ? FindDialogTemplate(parent->TemplateId()) : nullptr;
    if (dialogTemplate == nullptr) {
        return FALSE;
    }
    for (const ControlTemplate& control : dialogTemplate->controls) {
        if (control.id == controlId && control.kind == ControlKind::DropDownList) {
            m_parent = parent;
            m_controlId = controlId;
            return TRUE;
        }
    }
    return FALSE;
}
