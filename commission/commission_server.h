// The commissioning server: the units, what each has been sent and how its verification stands,
// and what to do with each request, answer and timer. It owns no socket and reads no clock:
// the event loop hands it datagrams and the time, and it sends through a transport, so that
// every decision can be driven from a test.
#pragma once

#include <netinet/in.h>

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commission/address_check_slots.h"
#include "commission/commission_event.h"
#include "commission/dhcp_decision.h"
#include "commission/dhcp_reply.h"
#include "commission/port_silence.h"
#include "commission/probe_queue.h"
#include "commission/reply_rate.h"
#include "commission/transport.h"
#include "commission/unit_index.h"
#include "commission/unit_key.h"
#include "commission/unit_progress.h"
#include "commission/unit_reason.h"
#include "commission/unit_settings.h"
#include "commission/units_replacement.h"
#include "commission/unlisted_units.h"
#include "net/bootp_request.h"
#include "net/interface_address.h"
#include "net/ipv4_address.h"

enum class VerifyMode { kSnmp, kPing, kNone };

// The interface a request came in on, and this host's addresses as they stood when it came.
// The spans belong to the caller and hold for the one call they are passed to.
struct ArrivalInterface {
    int index = 0;
    const char* name = "";
    std::span<const InterfaceAddress> addresses;      // this host's IPv4 addresses on it, none for none
    std::span<const InterfaceAddress> hostAddresses;  // every IPv4 address of this host
    bool loopback = false;
    bool fromThisHost = false;  // the sender's address is one of this host's
    Ipv4Net sender = 0;         // the datagram's source address
};

// One of this host's addresses and its subnet, on the interface (by index): a directly attached link.
struct LinkSubnet {
    int index = 0;
    Ipv4Net address = 0;
    Ipv4Net mask = 0;
};

class CommissionObserver {
public:
    virtual ~CommissionObserver() = default;
    virtual void Event(const CommissionEvent& event) = 0;
};

// How far a run has come: its units, those it still waits for (to be configured or declined and,
// when verifying, for their verification to end), and those configured and active.
struct RunCounts {
    int units = 0;
    int waiting = 0;
    int configured = 0;
    int active = 0;
    bool verifying = false;
};

struct ServerSettings {
    VerifyMode verify = VerifyMode::kSnmp;
    std::chrono::seconds verifyWithin{60};
    // Before a unit's first reply, and at start, see that nobody else answers at its address.
    bool checkAddresses = true;
    // Where the units' probe request-ids come from: a run draws it at random, so that no one who
    // did not see a probe can answer it.
    std::uint64_t probeIdSeed = 0;
    // How long nothing may come to port 67 after serving began before the firewall is named.
    std::chrono::seconds portQuietTold = kPortQuietTold;
};

// A free address found this recently needs no new look before a reply.
inline constexpr std::chrono::seconds kAddressCheckValid{5};
// A configured unit that asks again is told of at most once a minute.
inline constexpr std::chrono::seconds kAskedAgainQuiet{60};

// What asking for a unit to be verified again came to.
enum class ProbeAgainResult {
    kProbing,        // its verification began anew
    kNoSuchUnit,     // no unit at that position
    kNotVerifying,   // the run verifies no unit
    kNotConfigured,  // it has not been configured in this run
    kDeclined,       // it declined its address
    kBeingVerified,  // its verification has not ended yet
};

class CommissionServer {
public:
    // `checker`: how addresses are checked on the link; none checks nothing.
    CommissionServer(std::vector<UnitSettings> units, const ServerSettings& settings, CommissionTransport& transport,
                     CommissionObserver& observer, AddressChecker* checker = nullptr);

    // Looks at every listed address that lies in one of these subnets, a few at a time, so that
    // the units that already answer there count as configured (when settings.checkAddresses).
    void CheckListedAddresses(std::span<const LinkSubnet> subnets, SteadyTime now);
    // News of the neighbour table: the answer to a check, or news that may concern none.
    void HandleNeighbour(const NeighbourNews& news, SteadyTime now, WallTime wallNow);
    // Some news of the table was lost: no check in flight can tell that an address is free.
    void NeighbourNewsLost();

    // Whether a datagram on port 67 can come to anything, judged from its own bytes and the
    // units' state before anything is asked of the system about where it came from: junk, an
    // unlisted unit already shown, and a listed unit's request that its rate lets go end here
    // for a few comparisons, so that a flood of them costs little more than its receives.
    bool MayMatter(const std::uint8_t* datagram, int length, bool truncated, SteadyTime now) const;
    // A datagram that did not matter is still one more request of an unlisted unit kept for the
    // summary: counted by its hardware address and the interface (by index) it came in on.
    void CountUnlisted(const std::uint8_t* datagram, int length, int interfaceIndex);
    // A datagram that arrived on port 67.
    // `truncated`: the datagram was longer than `length` and only its start was kept.
    void HandleRequest(const std::uint8_t* datagram, int length, bool truncated, const ArrivalInterface& arrival,
                       SteadyTime now, WallTime wallNow);
    // A datagram from `from` reached the probe socket: an answer if it came from a unit being
    // verified; for SNMP only a GetResponse from port 161 that carries the unit's request-id
    // (ping's answers are matched by the kernel, and `answer` is not looked at). On a directly
    // attached link it counts once the neighbour table shows the unit sent it.
    void HandleProbeAnswer(const sockaddr_in& from, std::span<const std::uint8_t> answer, SteadyTime now,
                           WallTime wallNow);
    // Sends the probes that are due and gives up on units past their window.
    void HandleTimer(SteadyTime now, WallTime wallNow);
    // The probe to `address` met ICMP port unreachable: the unit is up, but no agent listens.
    void HandleProbeUnreachable(Ipv4Net address);
    // The run ends: how many new unlisted addresses the window open now left out is told at once.
    void TellLeftOut(WallTime wallNow);
    // Serving began: a port that hears nothing for settings.portQuietTold from now is told of once.
    void ServingBegan(SteadyTime now) { m_silence.Began(now); }
    // The user asks for the unit at `position`, configured in this run, to be verified again (a
    // unit fixed since, or one whose agent came up late): its verdict and the reason it gave are
    // let go, its probe goes out now and its window begins anew.
    ProbeAgainResult ProbeAgain(int position, SteadyTime now, WallTime wallNow);
    // When HandleTimer next has something to do.
    std::optional<SteadyTime> NextDeadline() const;

    // Serves `units` from now on (the units file read again): a unit listed before with the same
    // settings keeps its state, one that is new or changed starts afresh (its address looked at
    // as at start when it lies in one of `subnets`), one no longer listed is forgotten, checks
    // and probes in flight with it. An unlisted address heard that is now listed is no longer
    // kept as unlisted.
    UnitsChange ReplaceUnits(std::vector<UnitSettings> units, std::span<const LinkSubnet> subnets, SteadyTime now);

    // Every unit is configured or declined and, when verifying, answered or past its window.
    bool Finished() const;
    // Every unit is configured, none declined and, when verifying, every one is active.
    bool Succeeded() const;

    const std::vector<UnitSettings>& Units() const { return m_units; }
    const std::vector<UnitProgress>& Progress() const { return m_progress; }
    const ServerSettings& Settings() const { return m_settings; }
    // Why the unit at `position` did not end configured and (when verifying) active, as it stands.
    UnitReason ReasonOf(std::size_t position) const;
    // The unlisted hardware addresses heard, the first kUnlistedKept of them, in order.
    const std::vector<UnlistedUnit>& Unlisted() const { return m_unlisted.Kept(); }
    int ConfiguredCount() const { return m_tally.Configured(); }
    int ActiveCount() const { return m_tally.Active(); }
    RunCounts Counts() const;

private:
    void Answer(int position, const BootpRequest& request, const Decision& decision, const ArrivalInterface& arrival,
                WallTime wallNow, SteadyTime now);
    // Acts on a decision that sends nothing; what is told once (an interface without an address,
    // a unit asking from outside its subnet, a bad relay) is told once.
    void Unanswered(int position, const BootpRequest& request, const Decision& decision,
                    const ArrivalInterface& arrival, CommissionEvent& event);
    // Tells that the reply went out: once a unit is configured, as its asking again, once a minute.
    void TellReply(UnitProgress& progress, Verdict verdict, CommissionEvent& event, SteadyTime now);
    void Configured(int position, Protocol protocol, SteadyTime now, WallTime wallNow);
    void Declined(int position);
    void HeardUnlisted(const BootpRequest& request, const ArrivalInterface& arrival, SteadyTime now, WallTime wallNow);
    void AlreadyConfigured(int position, SteadyTime now, WallTime wallNow);
    void StartVerification(int position, SteadyTime now);
    void Activate(int position, WallTime wallNow);
    // The unit's verification ends unanswered, as `note` says; `event` tells it, with the reason
    // the unit's row gives from now on.
    void NotActive(int position, VerifyNote note, CommissionEvent event);
    // The unit's window ended unanswered. On its own link, verified by SNMP, with no port
    // unreachable heard, its address is looked at once more, so that a unit that answers ARP but
    // not SNMP is told apart from a silent address; otherwise its verification ends now.
    void EndWindow(int position, SteadyTime now, WallTime wallNow);
    // The look at the end of the unit's window found the unit itself there (`own`), or not.
    void EndSilenceCheck(int position, bool own, WallTime wallNow);
    // Its verification ends unanswered within its window.
    void WindowEnded(int position, WallTime wallNow);
    // Sends the probe of the unit whose turn it is; false when its verification ended instead.
    bool Probe(int position, SteadyTime now, WallTime wallNow);
    // The unit has a turn in the probe queue still (one settled lately keeps it until it comes).
    bool Queued(int position) const;
    // The next request-id unlike any drawn before in this run, for a unit new to it or verified anew.
    std::uint32_t DrawProbeId();
    template <typename Mutate>
    void Change(int position, const Mutate& mutate) {
        m_tally.Change(m_progress[static_cast<std::size_t>(position)], mutate);
    }
    void Emit(const CommissionEvent& event) { m_observer.Event(event); }

    bool NeedsCheck(int position, const BootpRequest& request, const Decision& decision,
                    const ArrivalInterface& arrival, SteadyTime now) const;
    // Starts a look at the unit's address for `purpose`; the slot, or -1 when none was started
    // (a probe that could not be sent is told). A look that found the address to be this host's
    // own leaves its holder in `thisHost`, for EndIfThisHost once what waits on it is attached.
    int StartCheck(int position, CheckFor purpose, int interfaceIndex, SteadyTime now, WallTime wallNow,
                   std::optional<AddressHolder>& thisHost);
    // A look that found the address to be this host's own ends at once, with what waits on it.
    void EndIfThisHost(int slot, const std::optional<AddressHolder>& thisHost, SteadyTime now, WallTime wallNow);
    // The check in `slot` ended: `holder` answers at the address, or nobody did.
    void EndCheck(int slotIndex, const AddressHolder* holder, SteadyTime now, WallTime wallNow);
    // The look behind a verification answer found `inUse.holder` there: the unit itself (`own`)
    // makes it active; another device is said (when `news`) and keeps it from being so.
    void EndAnswerCheck(int position, bool own, const CommissionEvent& inUse, bool news, WallTime wallNow);
    // The look before a reply or at start found the address free or the unit's own, or another
    // device (`inUse`, said when `news`); the held request, if any, is answered when it may be.
    void EndReplyCheck(const CheckSlot& slot, int position, const AddressHolder* holder, bool own,
                       CommissionEvent& inUse, bool news, SteadyTime now, WallTime wallNow);
    // The check in `slot` could tell nothing: its probe goes out again, and what waits on it waits on.
    void RepeatCheck(int slotIndex, SteadyTime now, WallTime wallNow);
    void EndDueChecks(SteadyTime now, WallTime wallNow);
    // A DHCPDECLINE of the unit's address that can be checked on its link: true when a check
    // takes it, which then decides whether it is believed.
    bool CheckDecline(int position, const BootpRequest& request, const ArrivalInterface& arrival, SteadyTime now,
                      WallTime wallNow);
    // Says what the look behind a DHCPDECLINE found, and declines the unit when another device answers.
    void SettleDecline(const CheckSlot& slot, int position, const AddressHolder* holder, WallTime wallNow);
    void StartChecksAtStart(SteadyTime now, WallTime wallNow);
    // Queues the unit's look at start when its address lies in one of `subnets`.
    void AddStartCheck(int position, std::span<const LinkSubnet> subnets);

    std::vector<UnitSettings> m_units;
    std::vector<UnitProgress> m_progress;
    UnitLookup m_lookup;
    ServerSettings m_settings;
    CommissionTransport& m_transport;
    CommissionObserver& m_observer;

    ProbeQueue m_probes;
    // The interfaces already reported as lacking an IPv4 address, by index.
    std::bitset<4096> m_warnedInterfaces;
    UnlistedUnits m_unlisted;
    AddressChecks m_checks;
    PortSilence m_silence;

    // Probe request-ids drawn so far: a unit added later draws the next one, unlike any before.
    std::size_t m_probeIdsDrawn = 0;

    std::uint8_t m_reply[kReplyBufferSize] = {};
    RunTally m_tally;
};
