// The faults of a units file that was not taken, in a list that scrolls: a file of a thousand
// rows can have a hundred faults, more than a message box can show on a screen.
#pragma once

#include <string>

#include "framework/dialog.h"

class CUnitFaultsDlg : public CDialog {
public:
    CUnitFaultsDlg();

    // What the list shows next time: its lines joined by line feeds.
    std::string m_text;

protected:
    BOOL OnInitDialog() override;
};
