/*
 * Application object holding the parsed options; its exit code is m_exitStatus, zero unless set.
 */
#pragma once

#include "commission_ui/command_line.h"
#include "framework/win_app.h"

class CCommissionApp : public CWinApp {
public:
    BOOL InitApplication() override;
    BOOL InitInstance() override;
    int ExitInstance() override { return m_exitStatus; }

private:
    CommissionOptions m_options;
    int m_exitStatus = 0;
};
