#include "unit/parameters_dlg.h"

#include <arpa/inet.h>

#include "net/hardware_address_text.h"
#include "unit/typed_text.h"

CParametersDlg::CParametersDlg() : CDialog(IDD_PARAMETERS) {}

void ReportSocketError(CParametersDlg& dialog) { dialog.MessageBox(SocketErrorText(LastSocketError())); }

void CParametersDlg::ReportFailedStep(SocketStep step) {
    // Only socket calls set the last error, so the first box cannot change what the second names.
    const SocketFailure failure{step, LastSocketError()};
    MessageBox(SocketStepMessage(step));
    ReportSocketError(*this);
    if (m_pObserver != nullptr) {
        m_pObserver->SocketStepFailed(failure);
    }
}

int CParametersDlg::ParseDottedAddress(std::string text, int controlId) {
    const Ipv4Net address = DottedAddressValue(text);
    switch (controlId) {
        case IDC_IP_ADDRESS: m_ipAddress = address; break;
        case IDC_SUBNET_MASK: m_subnetMask = address; break;
        case IDC_DEFAULT_GATEWAY: m_gateway = address; break;
        default: break;
    }
    return address == INADDR_NONE ? -1 : 0;
}

int CParametersDlg::HexDigitValue(char digit, std::uint8_t* value) { return HexDigit(digit, value); }

int CParametersDlg::ParseHardwareAddress(std::string text) { return ColonHardwareAddressValue(text, m_hardwareAddress); }
