// The Serve settings dialog: the interface, the verification and the community, checked on OK.
#pragma once

#include "commission_ui/serve_choice.h"
#include "framework/dialog.h"

class CServeDlg : public CDialog {
public:
    CServeDlg();

    ServeChoice m_choice;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
