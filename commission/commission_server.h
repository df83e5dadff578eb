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

#include "commission/address_checks.h"
#include "commission/commission_event.h"
#include "commission/dhcp_decision.h"
#include "commission/dhcp_reply.h"
#include "commission/unit_index.h"
#include "commission/unit_key.h"
#include "commission/unit_settings.h"
#include "commission/unlisted_units.h"
#include "net/bootp_request.h"
#include "net/interface_address.h"
#include "net/ipv4_address.h"

enum class VerifyMode { kSnmp, kPing, kNone };

// Where the server's datagrams go. Each send returns 0, or the Windows Sockets error code of its
// failure (the server puts it in its send_failed event), so that nothing between the failing call
// and the event can change what the event says.
class CommissionTransport {
public:
    virtual ~CommissionTransport() = default;
    // To 255.255.255.255 port 68 out of the interface (by index).
    virtual int SendBroadcast(const std::uint8_t* packet, int length, int interfaceIndex) = 0;
    // Copies of that broadcast for a reply sent several times, as many as the transport sends in
    // one call: how many went out (0 to `copies`); the server sends the rest with SendBroadcast.
    virtual int SendBroadcastCopies(const std::uint8_t* /*packet*/, int /*length*/, int /*interfaceIndex*/,
                                    int /*copies*/) {
        return 0;
    }
    // To a client's own address (ciaddr) port 68 out of the interface (by index).
    virtual int SendUnicast(const std::uint8_t* packet, int length, Ipv4Net to, int interfaceIndex) = 0;
    // To a relay's port 67.
    virtual int SendToRelay(const std::uint8_t* packet, int length, Ipv4Net relay) = 0;
    // One verification probe to the unit's address: the SNMP GetRequest carrying `requestId`, or
    // an ICMP echo request (which has no use for it).
    virtual int SendProbe(Ipv4Net address, std::uint32_t requestId) = 0;
    // Takes one ICMP error that the probes met, as TakeProbeError in probe_errors.h does: 1 for a
    // port unreachable about `address`, 0 for another error, -1 when none is pending.
    virtual int TakeProbeError(Ipv4Net& /*address*/) { return -1; }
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
    Ipv4Net sender = 0;         // the datagram's source address
};

// Finds out who answers at an address on a directly attached link, so that no unit is given an
// address that another device holds, and so that only the unit's own answer verifies it.
class AddressChecker {
public:
    enum class Start {
        kProbing,   // the kernel resolves the address; what it learns comes to HandleNeighbour
        kProbingUnread,  // as kProbing, but what the table holds already could not be asked
        kThisHost,  // the address is one of this host's own: `holder` says which interface's
        kFailed,    // the probe could not be sent: `error` says why
    };
    struct Started {
        Start start = Start::kProbing;
        int error = 0;  // kFailed's Windows Sockets error code
    };
    virtual ~AddressChecker() = default;
    // Makes the kernel resolve `address` out of the interface (by index) and asks what its
    // neighbour table already holds for it.
    virtual Started CheckAddress(Ipv4Net address, int interfaceIndex, AddressHolder& holder) = 0;
    // Whether every answer that came before `until` has reached HandleNeighbour by now. The
    // kernel's news is read before the timer; a checker that looks in the table itself, now and
    // then, may not have looked since.
    virtual bool NewsCurrent(SteadyTime /*until*/) const { return true; }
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

// One byte each, as the enums a unit's state keeps.
enum class VerifyState : std::uint8_t { kNotStarted, kPending, kActive, kNotActive };

// What the last look at the unit's address on its link found.
enum class AddressState : std::uint8_t {
    kUnknown,   // not looked at yet, or not on a directly attached link
    kChecking,  // a probe is out
    kFree,      // nobody answered within kAddressCheckWait
    kOwn,       // the unit itself answers there
    kInUse,     // another device, or this host, answers there
};

// A run may hold 100,000 of these: the times come first, then the numbers, then the one-byte
// fields, so that the padding between them stays small.
struct UnitProgress {
    WallTime configuredAt{};
    SteadyTime verifyUntil{};
    SteadyTime nextProbe{};
    SteadyTime checkedAt{};  // when the last look at its address ended
    // The rate of its answers: when a BOOTP burst may go out again, and the DHCP replies sent in
    // the second that began at dhcpSecond.
    SteadyTime nextBurst = SteadyTime::min();
    SteadyTime dhcpSecond = SteadyTime::min();
    // When "asked again" may be said next, once it is configured.
    SteadyTime nextAskedAgain = SteadyTime::min();

    // The request-id of this unit's SNMP probes: only a GetResponse that carries it counts.
    std::uint32_t probeId = 0;
    Ipv4Net otherServer = 0;  // it asked another DHCP server for the address that server offered
    int check = -1;           // its look at its address in flight (a slot), or -1
    // The interface the unit is reached on directly (its address in that link's subnet), 0 when
    // through a router or not known: an answer's sender can be checked only on such a link.
    int link = 0;
    int dhcpReplies = 0;
    AddressHolder holder;  // who answers at the unit's address, when `inUse`

    Protocol protocol = Protocol::kNone;
    VerifyState verification = VerifyState::kNotStarted;
    AddressState address = AddressState::kUnknown;
    InUseSeen inUseSeen = InUseSeen::kBeforeReply;  // how `holder` was last said to be there
    RelayFault lastRelayFault = RelayFault::kNone;  // the last bad giaddr reported for it
    bool configured = false;
    bool alreadyConfigured = false;  // found answering at its address, without a request
    bool queued = false;
    bool replied = false;  // a reply to it went out in this run
    bool inUse = false;    // `holder` answers at the unit's address, not the unit
    bool senderUnchecked = false;  // counted active on an answer whose sender could not be checked
    // It declined its address (RFC 2131 4.3.3): it is not offered again, and the run fails it.
    bool declined = false;
    // It last asked from a link or relay outside its subnet, and was not answered.
    bool notOnLink = false;
    // What the summary's reason is made of, with otherServer.
    bool asked = false;    // a request came from its hardware address
    bool noAgent = false;  // its address answered a probe with ICMP port unreachable
    bool noRoute = false;  // no probe could be sent to it: this host has no route there
};

// Why a unit did not end configured and (when verifying) active.
enum class ReasonCode {
    kNone,
    kNeverAsked,      // no request from its hardware address
    kSimilarHwHeard,  // never asked, but an unlisted address one typo away did, more than once and
                      // always on one interface: `hardwareAddress`, `heardCount`, `heardInterface`
    kOtherServer,     // took an address from another DHCP server: `server`
    kDeclined,        // declined the address (DHCPDECLINE)
    kNotOnLink,       // asked from a link or relay outside its subnet, and was not answered
    kAddressInUse,    // another device (or this host) answers at its address: `holder`
    kUnfinished,      // asked and was answered, but its exchange did not end in its configuration
    kNoAgent,         // configured; the probe met ICMP port unreachable: up, but no SNMP agent
    kNoAnswer,        // configured; nothing answered the probe
    kNoRoute,         // configured; this host has no route to its address
};

struct UnitReason {
    ReasonCode code = ReasonCode::kNone;
    std::array<std::uint8_t, kHardwareAddressLength> hardwareAddress{};  // kSimilarHwHeard
    std::uint64_t heardCount = 0;                                        // kSimilarHwHeard
    InterfaceNameText heardInterface{};                                  // kSimilarHwHeard
    Ipv4Net server = 0;                                                  // kOtherServer
    AddressHolder holder;                                                // kAddressInUse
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

// What a new list of units changed against the one served, by the units' keys.
struct UnitsChange {
    int added = 0;
    int removed = 0;
    int changed = 0;  // listed before with another setting (address, mask, gateway, name or community)
};

struct ServerSettings {
    VerifyMode verify = VerifyMode::kSnmp;
    std::chrono::seconds verifyWithin{60};
    // Before a unit's first reply, and at start, see that nobody else answers at its address.
    bool checkAddresses = true;
    // Where the units' probe request-ids come from: a run draws it at random, so that no one who
    // did not see a probe can answer it.
    std::uint64_t probeIdSeed = 0;
};

inline constexpr std::chrono::seconds kProbeInterval{2};
// A free address found this recently needs no new look before a reply.
inline constexpr std::chrono::seconds kAddressCheckValid{5};
// Checks in flight at once, each with room for the request that waits on it; and of them, those
// of the look at every listed address at start, which bounds its pace (and the kernel's
// neighbour table, where each probe leaves an entry for some seconds).
inline constexpr std::size_t kChecksInFlight = 128;
inline constexpr std::size_t kStartChecksInFlight = 32;
// A look at start that can tell nothing is made again this many times at most.
inline constexpr int kStartCheckRepeats = 6;
// The longest request kept whole while it waits: an Ethernet frame's payload.
inline constexpr int kHeldRequestSize = 1500;
// A listed unit's requests are answered at a bounded rate, so that a request replayed at line
// rate cannot turn the server into a source of broadcasts: a BOOTP burst at most once a second,
// DHCP replies at most four a second (a client's DISCOVER and REQUEST, twice over).
inline constexpr std::chrono::seconds kBootpBurstInterval{1};
inline constexpr int kDhcpRepliesPerSecond = 4;
// A configured unit that asks again is told of at most once a minute.
inline constexpr std::chrono::seconds kAskedAgainQuiet{60};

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
    int ConfiguredCount() const { return m_configuredCount; }
    int ActiveCount() const { return m_activeCount; }
    RunCounts Counts() const;

private:
    void Answer(int position, const BootpRequest& request, const Decision& decision, const ArrivalInterface& arrival,
                WallTime wallNow, SteadyTime now);
    // Sends the reply in m_reply, `length` bytes, as `decision` says; how many copies went out.
    // A send that fails is told as `event` failing.
    int SendReply(int length, const Decision& decision, const ArrivalInterface& arrival, const CommissionEvent& event);
    bool WithinRate(UnitProgress& progress, Verdict verdict, SteadyTime now);
    void Configured(int position, Protocol protocol, SteadyTime now, WallTime wallNow);
    void Declined(int position);
    void HeardUnlisted(const BootpRequest& request, const ArrivalInterface& arrival, SteadyTime now, WallTime wallNow);
    // Tells how many unlisted addresses the last window left out, once it has ended.
    void SayLeftOut(SteadyTime now, WallTime wallNow);
    void EmitLeftOut(std::uint64_t count, WallTime wallNow);
    void AlreadyConfigured(int position, SteadyTime now, WallTime wallNow);
    void StartVerification(UnitProgress& progress, int position, SteadyTime now);
    void Activate(int position, WallTime wallNow);
    void Emit(const CommissionEvent& event) { m_observer.Event(event); }

    // A look at a unit's address in flight, and the request that waits for it, if any.
    enum class CheckFor { kReply, kAnswer, kDecline };
    struct CheckSlot {
        int position = -1;  // -1: free
        CheckFor purpose = CheckFor::kReply;
        bool atStart = false;
        CheckWindow window;
        // A DHCPDECLINE of the unit's address came while it looks: judged by what it finds.
        bool declineHeard = false;
        std::uint8_t repeats = 0;  // of a look at start that could tell nothing
        Ipv4Net declineFrom = 0;
        InterfaceNameText declineInterface{};
        bool thisHost = false;  // the address is this host's own: `holder` says whose
        AddressHolder holder;
        int length = 0;  // of the held request; 0 for none
        bool truncated = false;
        int interfaceIndex = 0;
        InterfaceAddress interfaceAddress;  // this host's there that names the server to the unit
        Decision decision;                  // what the held request gets once the address is free
        InterfaceNameText interfaceName{};
        std::array<std::uint8_t, kHeldRequestSize> request{};
    };
    bool NeedsCheck(int position, const BootpRequest& request, const Decision& decision,
                    const ArrivalInterface& arrival, SteadyTime now) const;
    // Takes a free slot and starts the probe; the slot's index, or -1 when none was started.
    int StartCheck(int position, CheckFor purpose, int interfaceIndex, SteadyTime now, WallTime wallNow);
    void Hold(CheckSlot& slot, const Decision& decision, const std::uint8_t* datagram, int length, bool truncated,
              const ArrivalInterface& arrival);
    // The check in `slot` ended: `holder` answers at the address, or nobody did.
    void EndCheck(int slotIndex, const AddressHolder* holder, SteadyTime now, WallTime wallNow);
    // The look behind a verification answer found `inUse.holder` there: the unit itself (`own`)
    // makes it active; another device is said (when `news`) and keeps it from being so.
    void EndAnswerCheck(int position, bool own, const CommissionEvent& inUse, bool news, WallTime wallNow);
    // The check in `slot` could tell nothing: its probe goes out again, and what waits on it waits on.
    void RepeatCheck(int slotIndex, SteadyTime now, WallTime wallNow);
    void EndDueChecks(SteadyTime now, WallTime wallNow);
    // A DHCPDECLINE of the unit's address that can be checked on its link: true when a check
    // takes it, which then decides whether it is believed.
    bool CheckDecline(int position, const BootpRequest& request, const ArrivalInterface& arrival, SteadyTime now,
                      WallTime wallNow);
    // Says what the look behind a DHCPDECLINE found, and declines the unit when another device answers.
    void SettleDecline(const CheckSlot& slot, int position, const AddressHolder* holder, WallTime wallNow);
    // Frees the slot; what waited on it is the caller's.
    void ReleaseCheck(CheckSlot& slot);
    void StartChecksAtStart(SteadyTime now, WallTime wallNow);
    // Queues the unit's look at start when its address lies in one of `subnets`.
    void AddStartCheck(int position, std::span<const LinkSubnet> subnets);
    // The counts kept beside the units, made again from their progress.
    void Recount();

    std::vector<UnitSettings> m_units;
    std::vector<UnitProgress> m_progress;
    UnitIndex m_byKey;
    AddressIndex m_byAddress;
    ServerSettings m_settings;
    CommissionTransport& m_transport;
    CommissionObserver& m_observer;

    // Units waiting for a probe, in the order their probes fall due: every probe is followed by
    // the next one kProbeInterval later, so appending keeps the order. A ring of one place a unit.
    std::vector<int> m_probeQueue;
    std::size_t m_queueHead = 0;
    std::size_t m_queueSize = 0;

    // The interfaces already reported as lacking an IPv4 address, by index.
    std::bitset<4096> m_warnedInterfaces;
    UnlistedUnits m_unlisted;

    AddressChecker* m_checker;
    std::vector<CheckSlot> m_checks;
    std::size_t m_checksUsed = 0;
    // The units whose addresses are looked at at start, in order, and how far that has come.
    std::vector<int> m_startChecks;
    std::size_t m_startChecksDone = 0;
    std::size_t m_startChecksInFlight = 0;
    SteadyTime m_startChecksFrom{};  // when they may begin: at once

    // Probe request-ids drawn so far: a unit added later draws the next one, unlike any before.
    std::size_t m_probeIdsDrawn = 0;

    std::uint8_t m_reply[kReplyBufferSize] = {};
    int m_configuredCount = 0;
    int m_closedCount = 0;  // units configured or declined
    int m_declinedCount = 0;
    int m_settledCount = 0;  // units whose verification has ended, either way
    int m_activeCount = 0;
};
