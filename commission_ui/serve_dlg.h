// The Serve settings dialog: the interface picked from this host's, the verification, the
// community, which only SNMP sends and so is open only for it, and the default mask and gateway
// of a units file's rows; checked on OK.
#pragma once

#include <vector>

#include "commission_ui/serve_choice.h"
#include "framework/combo_box.h"
#include "framework/dialog.h"

class CServeDlg : public CDialog {
public:
    CServeDlg();

    ServeChoice m_choice;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

    static const MessageMap& ClassMessageMap();
    const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }

private:
    void OnVerifyChanged();
    VerifyMode PickedVerifyMode() const;

    CComboBox m_interfaceList;
    CComboBox m_verifyList;
    std::vector<InterfaceEntry> m_interfaces;  // the interface list's entries, in its order
};
