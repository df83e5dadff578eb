/*
 * Puts m_text, set before the dialog opens, into its text control as the dialog starts.
 */
#include "commission_ui/unit_faults_dlg.h"

#include "res/resource.h"

CUnitFaultsDlg::CUnitFaultsDlg() : CDialog(IDD_UNIT_FAULTS) {}

BOOL CUnitFaultsDlg::OnInitDialog() {
    SetDlgItemText(IDC_UNIT_FAULTS_TEXT, m_text);
    return TRUE;
}
