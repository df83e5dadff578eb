#include "commission_ui/commission_app.h"

#include "commission_ui/commission_frame.h"
#include "output/line_output.h"

namespace {
constexpr int kExitUsage = 2;
}  // namespace

// The command line is read before the toolkit starts, so that --help and a usage fault need no
// display.
BOOL CCommissionApp::InitApplication() {
    const std::string fault = ReadCommandLine(m_arguments, m_options);
    if (!fault.empty()) {
        PrintLine(OutputStream::Error, "wrenset-commission: " + EscapeControlCharacters(fault));
        PrintLine(OutputStream::Error, "See 'wrenset-commission --help'.");
        m_exitStatus = kExitUsage;
        return FALSE;
    }
    if (m_options.help) {
        PrintLine(OutputStream::Standard, kCommissionHelp);
        return FALSE;
    }
    return TRUE;
}

BOOL CCommissionApp::InitInstance() {
    auto* frame = new CCommissionFrame(m_options);
    m_pMainWnd = frame;
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    frame->StartFromOptions(m_options);
    frame->FocusUnits();
    return TRUE;
}
