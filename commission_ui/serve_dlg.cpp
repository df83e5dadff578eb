/*
 * Fills the Serve dialog from m_choice and keeps the community field enabled only while SNMP is
 * the picked verification. On OK it reads the fields back into m_choice through the same checks
 * the command line uses. A fault shows a message box and keeps the dialog open with m_choice
 * unchanged. Only a read that passes every check closes it with IDOK.
 */
#include "commission_ui/serve_dlg.h"

#include <iterator>
#include <string>

#include "net/status_probe.h"
#include "res/resource.h"

namespace {

// The most characters read from each text field.
constexpr int kFieldLimit = 128;

struct VerifyEntry {
    VerifyMode mode;
    const char* text;
};
constexpr VerifyEntry kVerifyEntries[] = {
    {VerifyMode::kSnmp, "SNMP"},
    {VerifyMode::kPing, "Ping"},
    {VerifyMode::kNone, "None"},
};

}  // namespace

// The two combo boxes are bound to their control ids here, so OnInitDialog can fill them.
CServeDlg::CServeDlg() : CDialog(IDD_SERVE) {
    m_interfaceList.SubclassDlgItem(IDC_SERVE_INTERFACE, this);
    m_verifyList.SubclassDlgItem(IDC_SERVE_VERIFY, this);
}

const MessageMap& CServeDlg::ClassMessageMap() {
    static const MessageMapEntry entries[] = {
        {WindowMessage::SelectionChange, IDC_SERVE_VERIFY, Handler(&CServeDlg::OnVerifyChanged)},
    };
    static const MessageMap map{&CDialog::ClassMessageMap(), entries};
    return map;
}

BOOL CServeDlg::OnInitDialog() {
    // This host's interfaces as they are now; should the table not open, every interface and the
    // current choice are offered all the same.
    HostInterfaces host;
    // A failed Open is ignored; InterfaceEntries still returns the every-interface entry and the
    // current choice.
    static_cast<void>(host.Open());
    m_interfaces = InterfaceEntries(host.Interfaces(), m_choice.interfaceName);
    for (std::size_t i = 0; i < m_interfaces.size(); ++i) {
        m_interfaceList.AddString(m_interfaces[i].text);
        // InterfaceEntries always lists the current name, so one of the entries gets selected.
        if (m_interfaces[i].name == m_choice.interfaceName) {
            m_interfaceList.SetCurSel(static_cast<int>(i));
        }
    }
    for (std::size_t i = 0; i < std::size(kVerifyEntries); ++i) {
        m_verifyList.AddString(kVerifyEntries[i].text);
        if (kVerifyEntries[i].mode == m_choice.verify) {
            m_verifyList.SetCurSel(static_cast<int>(i));
        }
    }
    SetDlgItemText(IDC_SERVE_COMMUNITY, m_choice.community);
    SetDlgItemText(IDC_SERVE_MASK, m_choice.mask);
    SetDlgItemText(IDC_SERVE_GATEWAY, m_choice.gateway);
    // Called once by hand so the community field starts enabled or disabled to match the
    // verification just selected.
    OnVerifyChanged();
    return TRUE;
}

VerifyMode CServeDlg::PickedVerifyMode() const {
    const int picked = m_verifyList.GetCurSel();
    // With nothing picked, the verification m_choice already held is kept.
    return picked >= 0 && picked < static_cast<int>(std::size(kVerifyEntries)) ? kVerifyEntries[static_cast<std::size_t>(picked)].mode
                                                                                : m_choice.verify;
}

void CServeDlg::OnVerifyChanged() { EnableDlgItem(IDC_SERVE_COMMUNITY, PickedVerifyMode() == VerifyMode::kSnmp); }

void CServeDlg::OnOK() {
    // Working on a copy leaves m_choice untouched whenever a check below fails.
    ServeChoice picked = m_choice;
    const int interfacePicked = m_interfaceList.GetCurSel();
    if (interfacePicked >= 0 && interfacePicked < static_cast<int>(m_interfaces.size())) {
        picked.interfaceName = m_interfaces[static_cast<std::size_t>(interfacePicked)].name;
    }
    picked.verify = PickedVerifyMode();
    // A community typed while another verification was picked is not sent, and not checked.
    if (picked.verify == VerifyMode::kSnmp) {
        GetDlgItemText(IDC_SERVE_COMMUNITY, picked.community, kFieldLimit);
        if (!IsProbeCommunity(picked.community)) {
            MessageBox(kCommunityFault);
            return;
        }
    }
    std::string mask;
    std::string gateway;
    GetDlgItemText(IDC_SERVE_MASK, mask, kFieldLimit);
    GetDlgItemText(IDC_SERVE_GATEWAY, gateway, kFieldLimit);
    // The mask and gateway are checked and stored into `picked` by the same reader the command
    // line uses.
    if (const std::string fault = ReadServeDefaults(mask, gateway, picked); !fault.empty()) {
        MessageBox(fault);
        return;
    }
    m_choice = picked;
    EndDialog(IDOK);
}
