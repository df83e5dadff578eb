/*
 * The unit dialog, in three steps. Prepare stores the fields to show, the list the unit joins and
 * the position being edited. OnInitDialog puts the fields in the controls. OnOK reads them back
 * and has ReadUnitFields check them, and ends the dialog only when no fault is found.
 */
#include "commission_ui/unit_dlg.h"

#include "res/resource.h"

namespace {

// Longer than any field may be, so that an over-long one is refused rather than cut.
constexpr int kFieldLimit = 512;

}  // namespace

CUnitDlg::CUnitDlg() : CDialog(IDD_UNIT) {}

void CUnitDlg::Prepare(const UnitFields& fields, const std::vector<UnitSettings>& units, int editing) {
    m_fields = fields;
    // The list is held by address, so it must stay alive until the dialog ends.
    m_units = &units;
    m_editing = editing;
}

BOOL CUnitDlg::OnInitDialog() {
    SetDlgItemText(IDC_UNIT_NAME, m_fields.name);
    SetDlgItemText(IDC_UNIT_HARDWARE, m_fields.hardware);
    SetDlgItemText(IDC_UNIT_ADDRESS, m_fields.address);
    SetDlgItemText(IDC_UNIT_MASK, m_fields.mask);
    SetDlgItemText(IDC_UNIT_GATEWAY, m_fields.gateway);
    SetDlgItemText(IDC_UNIT_COMMUNITY, m_fields.community);
    return TRUE;
}

void CUnitDlg::OnOK() {
    UnitFields typed;
    GetDlgItemText(IDC_UNIT_NAME, typed.name, kFieldLimit);
    GetDlgItemText(IDC_UNIT_HARDWARE, typed.hardware, kFieldLimit);
    GetDlgItemText(IDC_UNIT_ADDRESS, typed.address, kFieldLimit);
    GetDlgItemText(IDC_UNIT_MASK, typed.mask, kFieldLimit);
    GetDlgItemText(IDC_UNIT_GATEWAY, typed.gateway, kFieldLimit);
    GetDlgItemText(IDC_UNIT_COMMUNITY, typed.community, kFieldLimit);
    // Used when Prepare was never called: the check then runs against an empty list and finds no
    // duplicate.
    static const std::vector<UnitSettings> kNone;
    const std::string fault = ReadUnitFields(typed, m_units != nullptr ? *m_units : kNone, m_editing, m_unit);
    if (!fault.empty()) {
        // The dialog stays open with what was typed, so the user can correct it; m_fields keeps
        // the earlier values.
        MessageBox(fault);
        return;
    }
    m_fields = typed;
    EndDialog(IDOK);
}
