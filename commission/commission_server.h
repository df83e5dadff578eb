// The commissioning server: the units, what each has been sent and how its verification stands,
// and what to do with each request, answer and timer. It owns no socket and reads no clock:
// the event loop hands it datagrams and the time, and it sends through a transport, so that
// every decision can be driven from a test.
#pragma once

#include <netinet/in.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commission/commission_event.h"
#include "commission/dhcp_decision.h"
#include "commission/unit_index.h"
#include "commission/unit_settings.h"
#include "net/bootp_request.h"
#include "net/interface_address.h"

using SteadyTime = std::chrono::steady_clock::time_point;

enum class VerifyMode { kSnmp, kPing, kNone };

// Where the server's datagrams go. Each call returns 0, or SOCKET_ERROR with the thread's last
// socket error set (the server copies it into its send_failed event).
class CommissionTransport {
public:
    virtual ~CommissionTransport() = default;
    // To 255.255.255.255 port 68 out of the interface (by index).
    virtual int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) = 0;
    // To a relay's port 67.
    virtual int SendToRelay(const std::uint8_t* packet, int length, in_addr_t relay) = 0;
    // One verification probe (the SNMP GetRequest or an ICMP echo request) to the unit's address.
    virtual int SendProbe(in_addr_t address) = 0;
};

// The interface a request came in on, and this host's addresses as they stood when it came.
// The spans belong to the caller and hold for the one call they are passed to.
struct ArrivalInterface {
    int index = 0;
    const char* name = "";
    std::span<const InterfaceAddress> addresses;      // this host's IPv4 addresses on it, none for none
    std::span<const InterfaceAddress> hostAddresses;  // every IPv4 address of this host
    bool loopback = false;
    bool fromThisHost = false;  // the sender's address is one of this host's
};

class CommissionObserver {
public:
    virtual ~CommissionObserver() = default;
    virtual void Event(const CommissionEvent& event) = 0;
};

enum class VerifyState { kNotStarted, kPending, kActive, kNotActive };

struct UnitProgress {
    Protocol protocol = Protocol::kNone;
    bool configured = false;
    WallTime configuredAt{};
    VerifyState verification = VerifyState::kNotStarted;
    SteadyTime verifyUntil{};
    SteadyTime nextProbe{};
    bool queued = false;
};

struct ServerSettings {
    VerifyMode verify = VerifyMode::kSnmp;
    std::chrono::seconds verifyWithin{60};
};

inline constexpr std::chrono::seconds kProbeInterval{2};
inline constexpr std::chrono::seconds kUnlistedQuiet{60};

class CommissionServer {
public:
    CommissionServer(std::vector<UnitSettings> units, const ServerSettings& settings, CommissionTransport& transport,
                     CommissionObserver& observer);

    // A datagram that arrived on port 67.
    // `truncated`: the datagram was longer than `length` and only its start was kept.
    void HandleRequest(const std::uint8_t* datagram, int length, bool truncated, const ArrivalInterface& arrival,
                       SteadyTime now, WallTime wallNow);
    // A datagram from `from` reached the probe socket: an answer if it came from a unit being
    // verified, at port 161 for SNMP (any port for ping, whose answers carry none).
    void HandleProbeAnswer(const sockaddr_in& from, WallTime wallNow);
    // Sends the probes that are due and gives up on units past their window.
    void HandleTimer(SteadyTime now, WallTime wallNow);
    // When HandleTimer next has something to do.
    std::optional<SteadyTime> NextDeadline() const;

    // Every unit is configured and, when verifying, answered or past its window.
    bool Finished() const;
    // Every unit is configured and, when verifying, active.
    bool Succeeded() const;

    const std::vector<UnitSettings>& Units() const { return m_units; }
    const std::vector<UnitProgress>& Progress() const { return m_progress; }
    const ServerSettings& Settings() const { return m_settings; }

private:
    void Answer(int position, const BootpRequest& request, const Decision& decision, const ArrivalInterface& arrival,
                WallTime wallNow, SteadyTime now);
    void Configured(int position, Protocol protocol, SteadyTime now, WallTime wallNow);
    void HeardUnlisted(const BootpRequest& request, const ArrivalInterface& arrival, SteadyTime now, WallTime wallNow);
    void Emit(const CommissionEvent& event) { m_observer.Event(event); }

    std::vector<UnitSettings> m_units;
    std::vector<UnitProgress> m_progress;
    UnitIndex m_byHardware;
    UnitIndex m_byAddress;
    ServerSettings m_settings;
    CommissionTransport& m_transport;
    CommissionObserver& m_observer;

    // Units waiting for a probe, in the order their probes fall due: every probe is followed by
    // the next one kProbeInterval later, so appending keeps the order. A ring of one place a unit.
    std::vector<int> m_probeQueue;
    std::size_t m_queueHead = 0;
    std::size_t m_queueSize = 0;

    // When each unlisted hardware address was last shown, direct-mapped: a collision only lets
    // an address be shown again sooner.
    struct HeardEntry {
        std::uint64_t key = 0;
        SteadyTime at{};
        bool used = false;
    };
    std::vector<HeardEntry> m_heard;
    // The interfaces already reported as lacking an IPv4 address, by index.
    std::bitset<4096> m_warnedInterfaces;

    std::uint8_t m_reply[bootp::kReplyLength] = {};
    int m_configuredCount = 0;
    int m_settledCount = 0;  // units whose verification has ended, either way
    int m_activeCount = 0;
};
