// The parameters dialog object, which is also the state of the one unit being configured: the
// four settings as typed and converted, the accepted flag, the verification socket with its
// addresses, and the packet buffer of the two exchanges.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "framework/dialog.h"
#include "net/bootp_exchange.h"
#include "net/socket_errors.h"
#include "net/status_probe.h"
#include "net/udp_socket.h"
#include "res/resource.h"
#include "unit/typed_text.h"

class HostInterfaces;
class LinkWatch;


// Told how an exchange is getting on; the command-line front prints it.
class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    virtual void WaitingForRequest(int /*attempt*/, int /*maxAttempts*/) {}
    virtual void RepliesSent(int /*interfaceIndex*/, int /*sendsDelivered*/, int /*sendsTried*/) {}
    // Each datagram an attempt received: the unit's request once its replies went out (before
    // RepliesSent), any other before it is passed over. The bytes the receive wrote, whether the
    // datagram was longer (only its start was kept), whether this host sent it itself (never
    // the unit) and whether it is the unit's request.
    virtual void DatagramReceived(const std::uint8_t* /*datagram*/, int /*bytes*/, bool /*truncated*/,
                                  int /*interfaceIndex*/, bool /*fromThisHost*/, bool /*matched*/) {}
    // The interface given for the exchange went away (back false), or an interface of that
    // name came and the exchange listens on it again (back true).
    virtual void InterfaceChanged(const std::string& /*interfaceName*/, bool /*back*/) {}
    // The exchange cannot notice the interface going and coming back (errno names why).
    virtual void InterfaceNotFollowed(const std::string& /*interfaceName*/, int /*error*/) {}
    // A socket step failed; told after its two message boxes.
    virtual void SocketStepFailed(const SocketFailure& /*failure*/) {}
    // The probe's verdict, told just before its message box.
    virtual void ProbeAnswered(bool /*active*/) {}
};

class CParametersDlg : public CDialog {
public:
    CParametersDlg();

    // Text conversions.
    int ParseDottedAddress(std::string text, int controlId);
    int HexDigitValue(char digit, std::uint8_t* value);
    int ParseHardwareAddress(std::string text);

    // The configuration exchange.
    int ConfigureUnit();
    int BuildBootpReply(std::uint32_t xid);
    // One attempt's wait for a request, which leaves `interfaces` up to date for the datagram
    // that ended it; with a watch, it follows the named interface away and back. -1 when the
    // socket could not be made again for the returned interface (reported).
    int AwaitUnitRequest(UdpSocket& socket, HostInterfaces& interfaces, LinkWatch* watch, int& interfaceIndex);

    // The status probe.
    int SendStatusProbe();
    void BuildStatusProbe();
    void AwaitStatusReply();

    // Shows the failed step's message box, then the name of its error, and tells the observer.
    void ReportFailedStep(SocketStep step);

    // The dialog's commands.
    void OnGo();
    void OnCancel() override;

    BOOL m_bAccepted = 0;
    sockaddr_in m_localAddr{};
    sockaddr_in m_unitAddr{};
    sockaddr_in m_replyFrom{};
    UdpSocket m_socket;
    std::string m_strIpAddress;
    std::string m_strSubnetMask;
    std::string m_strGateway;
    std::string m_strHardwareAddress;
    Ipv4Net m_ipAddress = 0;
    Ipv4Net m_subnetMask = 0;
    Ipv4Net m_gateway = 0;
    std::uint8_t m_hardwareAddress[kHardwareAddressLength] = {};
    std::uint8_t m_packet[kPacketBufferSize] = {};

    // Set only by the command-line front: the one interface the exchange listens and replies
    // on (empty for all), who hears of its progress, and the probe's read community (six
    // ASCII characters; the front checks that before setting it).
    std::string m_strInterface;
    ExchangeObserver* m_pObserver = nullptr;
    std::string m_strCommunity = kProbeCommunity;

protected:
    static const MessageMap& ClassMessageMap();
    const MessageMap& GetMessageMap() const override { return ClassMessageMap(); }
};

// Shows the name of the thread's last socket error, raised through the dialog object. Called
// straight after the message that names the failing step, before any clean-up.
void ReportSocketError(CParametersDlg& dialog);
