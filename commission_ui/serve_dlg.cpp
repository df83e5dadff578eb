#include "commission_ui/serve_dlg.h"

#include "res/resource.h"

namespace {
constexpr int kFieldLimit = 128;
}  // namespace

CServeDlg::CServeDlg() : CDialog(IDD_SERVE) {}

BOOL CServeDlg::OnInitDialog() {
    SetDlgItemText(IDC_SERVE_INTERFACE, m_choice.interfaceName);
    SetDlgItemText(IDC_SERVE_VERIFY, VerifyModeText(m_choice.verify));
    SetDlgItemText(IDC_SERVE_COMMUNITY, m_choice.community);
    return TRUE;
}

void CServeDlg::OnOK() {
    std::string interfaceName;
    std::string verify;
    std::string community;
    GetDlgItemText(IDC_SERVE_INTERFACE, interfaceName, kFieldLimit);
    GetDlgItemText(IDC_SERVE_VERIFY, verify, kFieldLimit);
    GetDlgItemText(IDC_SERVE_COMMUNITY, community, kFieldLimit);
    if (const std::string fault = ReadServeChoice(interfaceName, verify, community, m_choice); !fault.empty()) {
        MessageBox(fault);
        return;
    }
    EndDialog(IDOK);
}
