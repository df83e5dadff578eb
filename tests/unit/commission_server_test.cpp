// The commissioning server driven with requests, answers, news of the neighbour table and the
// time, its sends captured: what goes out, what it reports, when a unit counts as configured and
// verified, when it ends, and what its report says of each unit.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commission/commission_server.h"
#include "commission/event_text.h"
#include "commission/probe_again.h"
#include "commission_fakes.h"
#include "commission_request.h"
#include "net/hardware_address_text.h"
#include "net/ipv4_address.h"
#include "net/status_probe.h"
#include "unit/parameters_dlg.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

// This host's address on eth1; Unit() makes it every unit's gateway and the DHCP steps name it as
// the server identifier.
const in_addr_t kServer = Ip(192, 0, 2, 1);
const InterfaceAddress kEth1[] = {{kServer, Ip(255, 255, 255, 0)}};
// An interface on another link, with the unit's subnet behind a relay there.
const InterfaceAddress kEth2[] = {{Ip(198, 51, 100, 1), Ip(255, 255, 255, 0)}};
const InterfaceAddress kBothLinks[] = {kEth1[0], kEth2[0]};
const in_addr_t kRelayInUnitsSubnet = Ip(192, 0, 2, 254);
// Loopback's address and mask, for the arrival that must never be taken for a unit.
const InterfaceAddress kLoopback[] = {{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)}};
// The same six bytes as TestRequest's default hardware address, so a default request comes from
// the unit Unit() makes with no arguments.
const std::uint8_t kUnitHw[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
// eth1's subnet, directly attached: the look at every listed address covers it.
const LinkSubnet kEth1Subnet{3, kServer, Ip(255, 255, 255, 0)};
// Shares no byte position with any unit these tests list, so it never matches a unit's hardware
// address, even partly.
const std::array<std::uint8_t, 6> kOtherHardware = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};

// Starts from kUnitHw and replaces only the last byte, so every unit here differs from the default
// request's sender in that byte alone; with no arguments it is exactly that sender's unit, at
// 192.0.2.20.
UnitSettings Unit(std::uint8_t last = 0xBC, in_addr_t ip = Ip(192, 0, 2, 20)) {
    UnitSettings unit;
    std::memcpy(unit.hardwareAddress, kUnitHw, 6);
    unit.hardwareAddress[5] = last;
    unit.ipAddress = ip;
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = kServer;
    return unit;
}

// Units 0x01 at 192.0.2.21, 0x02 at .22, ... by their last hardware byte.
UnitSettings Numbered(int k) {
    const auto last = static_cast<std::uint8_t>(k);
    return Unit(last, Ip(192, 0, 2, static_cast<std::uint8_t>(20 + last)));
}

// Numbers from 1, so the unit numbered k sits at position k - 1 and never takes the default last
// byte 0xBC; a count of 0 gives an empty list.
std::vector<UnitSettings> NumberedUnits(int count) {
    std::vector<UnitSettings> units;
    for (int k = 1; k <= count; ++k) {
        units.push_back(Numbered(k));
    }
    return units;
}

// Who the neighbour table shows at a unit's address.
enum class Holder {
    kOtherDevice,   // 02:00:00:00:00:EE
    kUnitItself,
    kFirstByteOff,  // a device whose hardware address differs from the unit's in its first byte only
    kLastByteOff,   // ... in its last byte only
    kNobody,        // the kernel's resolution failed
};

// One step of a case, in words: a unit's request or answer, news of the neighbour table, the
// checker's or the transport's next failure, the units read again, or time passing.
struct Step {
    enum class What {
        kBootp,          // a BOOTP request from the unit, on eth1 (192.0.2.1/24, index 3)
        kRelayed,        // the same through a relay in the unit's subnet, on eth2 (index 4)
        kDiscover,       // its DHCPDISCOVER on eth1
        kRequest,        // its DHCPREQUEST for its own address, naming this server
        kDecline,        // its DHCPDECLINE of its address, naming this server, from its address
        kLongHardware,   // a request from it with htype 6 and hlen 8 (its six bytes and two more)
        kAnswer,         // its agent's answer to the probe, carrying its request-id
        kUnreachable,    // ICMP port unreachable from its address, for the probe
        kNeighbour,      // the neighbour table's news of the unit's address
        kNewsLost,       // news of the table lost
        kTableUnread,    // the table cannot be asked from now on
        kLookAtStart,    // the look at every listed address (192.0.2.0/24 on eth1)
        kThisHostNext,   // the next look finds this host's own address
        kLookFailsNext,  // the next look's probe cannot be sent
        kFailReplies,    // the next `count` sends of replies fail
        kEachSecond,     // `time` passes a second at a time, the timer taken at each
        kWait,           // `time` passes, the loop waking at each deadline, as the timer would
        kWakeLate,       // the loop wakes `time` after the next deadline
        kReadAgain,      // the units file read again: the same units in the same order
    };
    // The defaults describe a direct BOOTP request from unit 0 on eth1; each factory below sets
    // only what differs.
    What what = What::kBootp;
    // Take reads it with Units().at for every step, so a position past the list throws, and
    // position 0 must exist even for steps that concern no unit.
    int unit = 0;  // the unit a request, an answer or news is about, by its place in the list
    // Only FailReplies reads it, as the number of reply sends to fail.
    int count = 0;
    // The span for EachSecond, Wait and WakeLate; for news, how long before now the entry was
    // confirmed.
    milliseconds time{};
    // News: who is seen, how the table holds it, how long ago it was confirmed, and on which interface.
    Holder holder = Holder::kOtherDevice;
    // Only a confirmed entry gets a confirmation time in TakeNews; remembered and failed entries
    // carry none.
    NeighbourState state = NeighbourState::kConfirmed;
    // 3 is eth1's index, as kArrival gives it; SeenOn and ResolutionFailed pick another to send
    // news from a different link.
    int interfaceIndex = 3;

    // Designated initializers leave every unnamed field at its default, so each of these requests
    // is a direct one on eth1 unless TakeRequest changes its arrival.
    static Step Bootp(int which = 0) { return {.what = What::kBootp, .unit = which}; }
    static Step Relayed(int which = 0) { return {.what = What::kRelayed, .unit = which}; }
    static Step Discover(int which = 0) { return {.what = What::kDiscover, .unit = which}; }
    static Step Request(int which = 0) { return {.what = What::kRequest, .unit = which}; }
    static Step Decline(int which = 0) { return {.what = What::kDecline, .unit = which}; }
    static Step LongHardware(int which = 0) { return {.what = What::kLongHardware, .unit = which}; }
    static Step Answer(int which = 0) { return {.what = What::kAnswer, .unit = which}; }
    static Step Unreachable(int which = 0) { return {.what = What::kUnreachable, .unit = which}; }
    // `who` confirmed at unit 0's address just now, on eth1.
    static Step Seen(Holder who) { return {.what = What::kNeighbour, .holder = who}; }
    // The same, confirmed `ago` before now.
    static Step SeenBefore(milliseconds ago, Holder who) {
        // confirmedAt becomes now minus `ago`: with now at 1000 s, SeenBefore(2s, ...) says the
        // entry was confirmed at 998 s.
        return {.what = What::kNeighbour, .time = ago, .holder = who};
    }
    // The same, just now, on another interface (by index) whose subnet is numbered like eth1's.
    static Step SeenOn(int otherInterface, Holder who) {
        return {.what = What::kNeighbour, .holder = who, .interfaceIndex = otherInterface};
    }
    // Another device's entry that the table only remembers.
    static Step Remembered() { return {.what = What::kNeighbour, .state = NeighbourState::kRemembered}; }
    // The kernel asked on the interface (by index) and nobody answered.
    static Step ResolutionFailed(int on = 3) {
        // A failed entry has no holder, so TakeNews leaves its hardware address all zero and keeps
        // `otherSeen` as it was.
        return {.what = What::kNeighbour,
                .holder = Holder::kNobody,
                .state = NeighbourState::kFailed,
                .interfaceIndex = on};
    }
    static Step NewsLost() { return {.what = What::kNewsLost}; }
    static Step TableUnread() { return {.what = What::kTableUnread}; }
    static Step LookAtStart() { return {.what = What::kLookAtStart}; }
    static Step ThisHostNext() { return {.what = What::kThisHostNext}; }
    static Step LookFailsNext() { return {.what = What::kLookFailsNext}; }
    // The count goes to the transport's failNext, so the next `sends` reply sends fail, whichever
    // requests cause them.
    static Step FailReplies(int sends) { return {.what = What::kFailReplies, .count = sends}; }
    static Step EachSecond(seconds span) { return {.what = What::kEachSecond, .time = span}; }
    // Unlike EachSecond, this fires the timer only at the server's own deadlines, so waits such as
    // 399 ms and 400 ms land just short of a deadline or on it.
    static Step Wait(milliseconds span) { return {.what = What::kWait, .time = span}; }
    static Step WakeLate(milliseconds span) { return {.what = What::kWakeLate, .time = span}; }
    static Step ReadAgain() { return {.what = What::kReadAgain}; }
};

// What a unit is after a case's steps.
struct UnitEnd {
    bool configured = false;
    VerifyState verification = VerifyState::kNotStarted;
    bool inUse = false;
};

using Events = std::vector<EventKind>;

// What a case comes to: what is not given is not looked at.
struct Outcome {
    // Counted as entries in the transport's sent list, so a failed send is not among them; a burst
    // that all went out counts five.
    std::size_t replies = 0;                          // sends of replies that went out
    // Left unset where the number of looks is not the point; ExpectOutcome still requires every
    // look made to be on eth1's index.
    std::optional<std::size_t> looks = std::nullopt;  // looks asked of the checker, all on eth1
    std::optional<Events> events = std::nullopt;
    // Only as many units as are given are compared, from position 0, so a case may leave later
    // units unchecked.
    std::vector<UnitEnd> units = {};  // the first units', in order
    bool finished = false;
    bool succeeded = false;
    std::optional<int> waiting = std::nullopt;
    // Checked only when set; for an address-in-use reason the holder must equal the last device
    // other than the unit that TakeNews delivered.
    std::optional<ReasonCode> reason = std::nullopt;  // unit 0's; its holder is the device seen last
};

// A case of steps: `listed` units (0x01 at 192.0.2.21, 0x02 at .22, ...).
struct StepCase {
    const char* name = "";
    // One unit by default, with SNMP verification and address checks on, the settings most cases
    // keep.
    int listed = 1;
    VerifyMode verify = VerifyMode::kSnmp;
    bool checkAddresses = true;
    std::vector<Step> steps = {};
    Outcome expect = {};
};

class CommissionServerTest : public ::testing::Test {
protected:
    // Builds a fresh server with a 10 s verification window and no address checker; transport and
    // observer are left as they are, so a test that loops clears them itself.
    void Make(std::vector<UnitSettings> units, VerifyMode verify = VerifyMode::kSnmp) {
        ServerSettings settings;
        settings.verify = verify;
        settings.verifyWithin = seconds(10);
        server = std::make_unique<CommissionServer>(std::move(units), settings, transport, observer);
    }
    // Serialises the request as RequestBytes lays it out and hands it over at the fixture's
    // current steady and wall time.
    void Request(const TestRequest& request, const ArrivalInterface& arrival) {
        const std::vector<std::uint8_t> bytes = RequestBytes(request);
        server->HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, wall);
    }
    void Request(const TestRequest& request) { Request(request, kArrival); }
    // The agent at `from` answers with the request-id of that unit's probes, unless told another.
    void Answer(in_addr_t from, int port = kSnmpPort, std::optional<std::int64_t> id = std::nullopt) {
        std::int64_t carried = 0;
        for (std::size_t i = 0; i < server->Units().size(); ++i) {
            if (server->Units()[i].ipAddress == from) {
                carried = UnitProbeId(*server, i);
            }
        }
        AnswerWith(from, port, SnmpGetResponse(id.value_or(carried)));
    }
    // The port is put into network order here, so callers pass the plain number, such as 161 or
    // 162.
    void AnswerWith(in_addr_t from, int port, const std::vector<std::uint8_t>& bytes) {
        server->HandleProbeAnswer(MakeSocketAddress(from, htons(static_cast<in_port_t>(port))), bytes, now, wall);
    }
    // Moves steady time first and fires the timer once at the new time, so deadlines passed in
    // between are all handled by that one call.
    void Advance(seconds by) {
        now += by;
        server->HandleTimer(now, wall);
    }
    // Type 0 leaves option 53 out, so Dhcp(0) is a plain BOOTP request; a zero address or server
    // identifier leaves option 50 or 54 out.
    static TestRequest Dhcp(int type, in_addr_t requested = 0, in_addr_t serverId = 0) {
        TestRequest r;
        r.messageType = type;
        r.requested = requested;
        r.server = serverId;
        return r;
    }

    // A case's server from nothing, with the address checker when `checked`; its direct requests
    // come in on eth1 with `hostAddresses` as every address of this host.
    void Start(const StepCase& c, bool checked, std::span<const InterfaceAddress> hostAddresses) {
        // Every piece of fixture state is reset so a case in a loop sees nothing of the one
        // before: the transport's counts and sends, the events, the checker's looks and next
        // answer, time, and the last other device seen.
        transport = FakeTransport{};
        observer.Clear();
        checker = FakeChecker{};
        now = SteadyTime{seconds(1000)};
        otherSeen = kOtherHardware;
        // Direct requests arrive on eth1, index 3, with eth1's address; `hostAddresses` is every
        // address of this host, kBothLinks in the count cases and kEth1 in the checker cases.
        direct = ArrivalInterface{3, "eth1", kEth1, hostAddresses, false, false};
        ServerSettings settings;
        settings.verify = c.verify;
        settings.verifyWithin = seconds(10);
        settings.checkAddresses = c.checkAddresses;
        // With `checked` false no checker is passed, so requests are answered without a look
        // whatever checkAddresses says.
        server = std::make_unique<CommissionServer>(NumberedUnits(c.listed), settings, transport, observer,
                                                    checked ? &checker : nullptr);
    }
    void Take(const Step& step);
    void ExpectOutcome(const Outcome& expect);
    // What the events of a DHCPDECLINE and of an address in use name: the sender, the interface,
    // the device seen there and whether a request waited on the look.
    void ExpectEventDetails();

    // A direct arrival on eth1, index 3, on a host that knows both links' addresses.
    const ArrivalInterface kArrival{3, "eth1", kEth1, kBothLinks, false, false};
    // An arrival on eth2, index 4, the interface relayed requests and the off-link tests use.
    const ArrivalInterface kBehindRelay{4, "eth2", kEth2, kBothLinks, false, false};
    FakeTransport transport;
    FakeObserver observer;
    FakeChecker checker;
    std::unique_ptr<CommissionServer> server;
    SteadyTime now{seconds(1000)};
    // Nothing here advances wall time; reported times change only when a test writes `wall`.
    WallTime wall{};
    ArrivalInterface direct = kArrival;
    // Updated by TakeNews whenever news shows a device other than the unit, and compared with the
    // holder that reasons and events report.
    std::array<std::uint8_t, 6> otherSeen = kOtherHardware;  // the last device other than the unit seen at its address

private:
    void TakeNews(const Step& step, const UnitSettings& unit);
    void TakeRequest(const Step& step, const UnitSettings& unit);
};

void CommissionServerTest::Take(const Step& step) {
    using What = Step::What;
    // The unit is copied before the step runs, so a step that replaces the list still acts on the
    // settings read here; `at` throws for a position past the list.
    const UnitSettings unit = server->Units().at(static_cast<std::size_t>(step.unit));
    switch (step.what) {
        case What::kEachSecond:
            // One timer call per whole second, so EachSecond(12s) gives twelve calls whatever
            // deadlines fall between them.
            for (auto passed = 0s; passed < step.time; passed += 1s) {
                Advance(1s);
            }
            break;
        case What::kWait: {
            // Each pass handles the earliest deadline at or before `end` and then asks again, so a
            // deadline the timer itself sets within the span is handled in the same Wait; the
            // first two checker cases show a look's end reached by Wait(400ms) after the request
            // but not by Wait(399ms).
            const SteadyTime end = now + step.time;
            for (std::optional<SteadyTime> due = server->NextDeadline(); due && *due <= end;
                 due = server->NextDeadline()) {
                // std::max keeps time from going backwards when a deadline is already past, such
                // as the looks LookAtStart queues at once, which Wait(0ms) handles at the current
                // time.
                now = std::max(now, *due);
                server->HandleTimer(now, wall);
            }
            // Time ends exactly at `end`, even when the last deadline came earlier or none came at
            // all.
            now = end;
            break;
        }
        case What::kWakeLate:
            // Jumps past the next deadline by `span` and fires once, as a loop that slept too long
            // would; with no deadline the step does nothing and time stays.
            if (const std::optional<SteadyTime> due = server->NextDeadline()) {
                now = *due + step.time;
                server->HandleTimer(now, wall);
            }
            break;
        // The transport fails that many of the next reply sends; the checker's `next` answers only
        // the next look.
        case What::kFailReplies: transport.failNext = step.count; break;
        case What::kLookFailsNext: checker.next = AddressChecker::Start::kFailed; break;
        case What::kThisHostNext: checker.next = AddressChecker::Start::kThisHost; break;
        case What::kTableUnread: checker.unread = true; break;
        case What::kNewsLost: server->NeighbourNewsLost(); break;
        case What::kLookAtStart: server->CheckListedAddresses(std::span(&kEth1Subnet, 1), now); break;
        // Hands the server its own list back with no subnets: nothing is added, removed or
        // changed, the units are counted afresh, and no new look starts.
        case What::kReadAgain: server->ReplaceUnits(server->Units(), {}, now); break;
        case What::kNeighbour: TakeNews(step, unit); break;
        case What::kAnswer: Answer(unit.ipAddress); break;
        case What::kUnreachable: server->HandleProbeUnreachable(unit.ipAddress); break;
        case What::kBootp:
        case What::kRelayed:
        case What::kDiscover:
        case What::kRequest:
        case What::kDecline:
        case What::kLongHardware: TakeRequest(step, unit); break;
    }
}

void CommissionServerTest::TakeNews(const Step& step, const UnitSettings& unit) {
    // The news's fields in order: the unit's address, the interface, an empty holder filled below,
    // the state, and no confirmation time yet.
    NeighbourNews news{unit.ipAddress, step.interfaceIndex, {}, step.state, {}};
    if (step.state == NeighbourState::kConfirmed) {
        // Only confirmed news carries a time, now less the step's age, so Seen gives now and
        // SeenBefore an earlier moment.
        news.confirmedAt = now - step.time;
    }
    std::array<std::uint8_t, 6>& seen = news.holder.hardwareAddress;
    switch (step.holder) {
        case Holder::kOtherDevice: seen = kOtherHardware; break;
        case Holder::kUnitItself: std::memcpy(seen.data(), unit.hardwareAddress, 6); break;
        case Holder::kFirstByteOff:
        case Holder::kLastByteOff:
            std::memcpy(seen.data(), unit.hardwareAddress, 6);
            // XOR with 0x80 flips the top bit of one byte and leaves the other five the unit's: a
            // first byte 0x12 becomes 0x92, and unit 0x01's last byte becomes 0x81.
            seen[step.holder == Holder::kFirstByteOff ? 0 : 5] ^= 0x80;
            break;
        case Holder::kNobody: break;
    }
    // The unit itself and an empty holder leave `otherSeen` unchanged, so it holds the latest
    // device that was not the unit.
    if (step.holder != Holder::kUnitItself && step.holder != Holder::kNobody) {
        otherSeen = seen;
    }
    server->HandleNeighbour(news, now, wall);
}

void CommissionServerTest::TakeRequest(const Step& step, const UnitSettings& unit) {
    using What = Step::What;
    // A default request with the unit's last hardware byte; every listed unit shares kUnitHw's
    // first five bytes, so that byte alone picks the unit.
    TestRequest request;
    request.hardware[5] = unit.hardwareAddress[5];
    // A copy of `direct`, so the sender set below for a DECLINE does not outlast this request.
    ArrivalInterface from = direct;
    switch (step.what) {
        case What::kRelayed:
            // giaddr in the units' subnet, arriving on eth2, as a relay would forward it.
            request.giaddr = kRelayInUnitsSubnet;
            from = kBehindRelay;
            break;
        case What::kDiscover: request.messageType = dhcp::kDiscover; break;
        case What::kRequest:
        case What::kDecline:
            request.messageType = step.what == What::kRequest ? dhcp::kRequest : dhcp::kDecline;
            // Both name the unit's own address and this server's eth1 address, the two things a
            // DECLINE must name to be believed.
            request.requested = unit.ipAddress;
            request.server = kServer;
            // A DECLINE comes from the unit's address, a DHCPREQUEST from no address yet.
            from.sender = step.what == What::kDecline ? unit.ipAddress : 0;
            break;
        case What::kLongHardware:
            // RequestBytes copies only six hardware bytes, so with hlen 8 the chaddr begins with
            // the unit's address and its two further bytes are zero.
            request.htype = 6;
            request.hlen = 8;
            break;
        default: break;
    }
    Request(request, from);
}

void CommissionServerTest::ExpectOutcome(const Outcome& expect) {
    // Replies are compared in every case, so a case that gives none requires that no reply went
    // out.
    EXPECT_EQ(transport.sent.size(), expect.replies);
    if (expect.looks) {
        EXPECT_EQ(checker.checks.size(), *expect.looks);
    }
    // Every look must be on index 3 even where the count is not given, so news or requests on eth2
    // or index 4 never start a look.
    for (const auto& [address, index] : checker.checks) {
        EXPECT_EQ(index, 3);
    }
    if (expect.events) {
        EXPECT_EQ(observer.kinds, *expect.events);
    }
    for (std::size_t k = 0; k < expect.units.size(); ++k) {
        EXPECT_EQ(UnitConfigured(*server, k), expect.units[k].configured) << "unit " << k;
        EXPECT_EQ(UnitVerification(*server, k), expect.units[k].verification) << "unit " << k;
        EXPECT_EQ(UnitInUse(*server, k), expect.units[k].inUse) << "unit " << k;
    }
    EXPECT_EQ(server->Finished(), expect.finished);
    EXPECT_EQ(server->Succeeded(), expect.succeeded);
    if (expect.waiting) {
        EXPECT_EQ(server->Counts().waiting, *expect.waiting);
    }
    if (expect.reason) {
        // Only unit 0's reason is read.
        const UnitReason reason = server->ReasonOf(0);
        EXPECT_EQ(reason.code, *expect.reason);
        if (reason.code == ReasonCode::kAddressInUse) {
            // The holder is compared only for an address-in-use reason; other reasons carry no
            // device.
            EXPECT_EQ(reason.holder.hardwareAddress, otherSeen);
        }
    }
}

void CommissionServerTest::ExpectEventDetails() {
    // Unit 0's address, the one every decline and in-use event in these cases concerns.
    const Ipv4Net address = server->Units()[0].ipAddress;
    for (const CommissionEvent& event : observer.events) {
        // A confirmed decline (kDeclined) was looked at and names the device seen; an unconfirmed
        // one names an all-zero holder.
        if (event.kind == EventKind::kDeclined || event.kind == EventKind::kDeclineUnconfirmed) {
            EXPECT_EQ(event.sender, address);
            EXPECT_STREQ(event.request->interfaceName.data(), "eth1");
            EXPECT_EQ(event.checked, event.kind == EventKind::kDeclined);
            const std::array<std::uint8_t, 6> nobody{};
            EXPECT_EQ(event.holder.hardwareAddress, event.checked ? otherSeen : nobody);
        }
        if (event.kind == EventKind::kAddressInUse) {
            EXPECT_EQ(event.address, address);
            // The holder is this host's fixed hardware address when the look found this host,
            // otherwise the last other device; the request travels with the event only when the
            // address was found in use before any reply went out.
            EXPECT_EQ(event.holder.hardwareAddress, event.holder.thisHost ? kThisHostHardware : otherSeen);
            EXPECT_EQ(event.request.has_value(), event.seen == InUseSeen::kBeforeReply);
        }
    }
}

// The specified reply has flags 00 00 whatever the request's were: it writes its own.
TEST_F(CommissionServerTest, BootpReplyIsTheSpecifiedOneFiveTimes) {
    // The broadcast bit both clear and set.
    const std::uint16_t sentFlags[] = {0x0000, 0x8000};
    for (const std::uint16_t flags : sentFlags) {
        SCOPED_TRACE(flags);
        // Each pass starts from no sends and no events, with a new server, so the counts are the
        // pass's own.
        transport.sent.clear();
        observer.Clear();
        Make({Unit()}, VerifyMode::kNone);
        TestRequest request;
        SetFlags(request, flags);
        Request(request);
        // Builds the reference reply with the dialog's own parsing and reply builder, from the
        // same address, mask, gateway and hardware address as Unit(); each parse must return 0.
        CParametersDlg dialog;
        ASSERT_EQ(dialog.ParseDottedAddress("192.0.2.20", IDC_IP_ADDRESS), 0);
        ASSERT_EQ(dialog.ParseDottedAddress("255.255.255.0", IDC_SUBNET_MASK), 0);
        ASSERT_EQ(dialog.ParseDottedAddress("192.0.2.1", IDC_DEFAULT_GATEWAY), 0);
        ASSERT_EQ(dialog.ParseHardwareAddress("12:34:56:78:9A:BC"), 0);
        const std::uint8_t xid[] = {0xDE, 0xAD, 0xBE, 0xEF};
        // Copying the four bytes keeps them in wire order in rawXid on any byte order, the xid
        // TestRequest sends.
        std::uint32_t rawXid;
        std::memcpy(&rawXid, xid, 4);
        dialog.BuildBootpReply(rawXid);
        // The reference is the first kBootpReplyLength bytes of the dialog's packet buffer.
        const std::vector<std::uint8_t> specified(dialog.m_packet, dialog.m_packet + kBootpReplyLength);

        // Five copies on eth1, each byte for byte the dialog's reply.
        ASSERT_EQ(transport.sent.size(), 5u);
        for (const SentDatagram& sent : transport.sent) {
            EXPECT_EQ(sent.packet, specified);
            EXPECT_EQ(sent.interfaceIndex, 3);
        }
        EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kReplied, EventKind::kConfigured}));
        // Bytes 10 and 11 are the flags: zero even when the request set the broadcast bit.
        EXPECT_EQ(transport.sent[0].packet[10], 0x00);
        EXPECT_EQ(transport.sent[0].packet[11], 0x00);
        EXPECT_TRUE(server->Finished());
        EXPECT_TRUE(server->Succeeded());
        EXPECT_EQ(UnitProtocol(*server, 0), Protocol::kBootp);
    }
}

// The burst goes out in one call as far as the transport takes it; the copies it leaves go one at
// a time, and one of them that fails is told of and not counted.
TEST_F(CommissionServerTest, BootpBurstIsFiveCopiesHoweverTheTransportTakesThem) {
    struct Case {
        int copiesPerCall = 0;
        int failNext = 0;
        std::size_t sent = 0;
        Events events = {};
    };
    const Events replied = {EventKind::kReplied, EventKind::kConfigured};
    const Events oneFailed = {EventKind::kSendFailed, EventKind::kReplied, EventKind::kConfigured};
    // With 0, 5 or 8 copies a call, five copies go out and no failure is told, even with one
    // failing send in the row of 8; with 2 a call and one failing send, four copies go out and
    // kSendFailed comes before the reply's own events.
    const Case cases[] = {
        {.copiesPerCall = 0, .failNext = 0, .sent = 5, .events = replied},
        {.copiesPerCall = 5, .failNext = 0, .sent = 5, .events = replied},
        {.copiesPerCall = 8, .failNext = 1, .sent = 5, .events = replied},
        {.copiesPerCall = 2, .failNext = 0, .sent = 5, .events = replied},
        {.copiesPerCall = 2, .failNext = 1, .sent = 4, .events = oneFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.copiesPerCall << " at once, " << c.failNext << " failing");
        transport.sent.clear();
        // Make does not reset the transport, so both counts are set by hand for each case.
        transport.copiesPerCall = c.copiesPerCall;
        transport.failNext = c.failNext;
        observer.Clear();
        Make({Unit()}, VerifyMode::kNone);
        Request(TestRequest{});
        ASSERT_EQ(transport.sent.size(), c.sent);
        for (const SentDatagram& sent : transport.sent) {
            // Every copy is the same packet, on the same interface.
            EXPECT_EQ(sent.packet, transport.sent[0].packet);
            EXPECT_EQ(sent.interfaceIndex, 3);
        }
        EXPECT_EQ(observer.kinds, c.events);
    }
}

// RFC 1542: the relay reads the broadcast bit in the reply, so a relayed reply carries the
// request's flags; a direct one stays the specified reply.
TEST_F(CommissionServerTest, RelayedBootpReplyDiffersInGiaddrAndFlagsAndGoesOnceToTheRelay) {
    Make({Unit()}, VerifyMode::kNone);
    // The direct reply is the reference; the relayed one may differ from it only where this test
    // writes.
    Request(TestRequest{});
    const std::vector<std::uint8_t> broadcast = transport.sent.at(0).packet;
    transport.sent.clear();
    now += seconds(1);  // past the one burst a second
    TestRequest relayed;
    relayed.giaddr = kRelayInUnitsSubnet;
    Request(relayed, kBehindRelay);
    ASSERT_EQ(transport.sent.size(), 1u);
    // Sent once, to the relay rather than broadcast.
    EXPECT_EQ(transport.sent[0].to, kRelayInUnitsSubnet);
    std::vector<std::uint8_t> expected = broadcast;
    const std::uint8_t giaddr[] = {192, 0, 2, 254};
    // Bytes 24 to 27 are giaddr, written as the relay's 192.0.2.254.
    std::copy(giaddr, giaddr + 4, expected.begin() + 24);
    expected[10] = 0x80;  // the request's flags
    expected[11] = 0x01;
    EXPECT_EQ(transport.sent[0].packet, expected);
}

// Every send takes the reply's own length: a reply that grew for its echo goes out whole, by
// every path, and an option left out is told before the reply's own line.
TEST_F(CommissionServerTest, RepliesGrownForTheirEchoGoOutWholeAndWhatIsLeftOutIsTold) {
    struct Case {
        const char* name = "";
        int messageType = 0;  // 0: BOOTP
        bool relayed = false;
        std::size_t identifierLength = 0;
        std::size_t informationLength = 0;
        int maxMessageSize = 0;
        std::size_t sends = 0;
        std::size_t length = 0;
        Events events = {};
    };
    using E = EventKind;
    // Option 82 is echoed byte for byte, so the broadcast offer with 100 bytes of it is 155
    // shorter than the relayed one with 255 (370 against 525). Option 61 of 255 bytes does not fit
    // beside it and is left out, keeping 525; with option 57 at 1000 it fits and adds its 255
    // bytes plus tag and length, giving 782.
    const Case cases[] = {
        {.name = "relayed offer, 82 of 255", .messageType = dhcp::kDiscover, .relayed = true,
         .informationLength = 255, .sends = 1, .length = 525, .events = {E::kOffered}},
        {.name = "relayed offer, 61 left out", .messageType = dhcp::kDiscover, .relayed = true,
         .identifierLength = 255, .informationLength = 255, .sends = 1, .length = 525,
         .events = {E::kOptionLeftOut, E::kOffered}},
        {.name = "relayed offer, option 57 holds both", .messageType = dhcp::kDiscover, .relayed = true,
         .identifierLength = 255, .informationLength = 255, .maxMessageSize = 1000, .sends = 1, .length = 782,
         .events = {E::kOffered}},
        {.name = "broadcast offer, 82 of 100", .messageType = dhcp::kDiscover, .informationLength = 100, .sends = 1,
         .length = 370, .events = {E::kOffered}},
        {.name = "relayed BOOTP, 82 of 255", .relayed = true, .informationLength = 255, .sends = 1, .length = 510,
         .events = {E::kReplied, E::kConfigured}},
        {.name = "BOOTP burst, 82 of 255", .informationLength = 255, .sends = 5, .length = 510,
         .events = {E::kReplied, E::kConfigured}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make({Unit()}, VerifyMode::kNone);
        transport.sent.clear();
        // Two copies a call splits the BOOTP burst across calls, so every send path is taken with
        // the grown length.
        transport.copiesPerCall = 2;
        observer.Clear();
        // messageType 0 makes the BOOTP rows plain BOOTP requests.
        TestRequest r = Dhcp(c.messageType);
        r.giaddr = c.relayed ? kRelayInUnitsSubnet : 0;
        r.clientIdentifier.assign(c.identifierLength, 0x61);
        r.relayAgentInformation.assign(c.informationLength, 0x82);
        r.maxMessageSize = c.maxMessageSize;
        Request(r, c.relayed ? kBehindRelay : kArrival);
        ASSERT_EQ(transport.sent.size(), c.sends);
        for (const SentDatagram& sent : transport.sent) {
            EXPECT_EQ(sent.packet.size(), c.length);
            // The last byte is the end option, 255, so no reply was cut short of it.
            EXPECT_EQ(sent.packet.back(), 255);
        }
        EXPECT_EQ(observer.kinds, c.events);
    }
}

TEST_F(CommissionServerTest, DhcpUnitIsConfiguredByTheAckAndVerifiedByItsAnswer) {
    Make({Unit()});
    Request(Dhcp(dhcp::kDiscover));
    EXPECT_FALSE(UnitConfigured(*server, 0));  // an offer configures nothing
    // No deadline after the offer: nothing is probed until the ACK configures the unit.
    EXPECT_FALSE(server->NextDeadline());
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20), kServer));
    ASSERT_EQ(transport.sent.size(), 2u);
    // Byte 242 is option 53's value when it is the first option after the cookie, at bytes 240 to
    // 242 as RequestBytes lays options out.
    EXPECT_EQ(transport.sent[0].packet[242], dhcp::kOffer);
    EXPECT_EQ(transport.sent[1].packet[242], dhcp::kAck);
    EXPECT_TRUE(UnitConfigured(*server, 0));
    EXPECT_EQ(UnitProtocol(*server, 0), Protocol::kDhcp);
    EXPECT_FALSE(server->Finished());

    // The first probe 2 s after the ACK, then every 2 s.
    EXPECT_EQ(server->NextDeadline(), now + seconds(2));
    Advance(seconds(1));
    EXPECT_TRUE(transport.probes.empty());
    Advance(seconds(1));
    // The first probe goes to the unit's address 2 s after the ACK.
    EXPECT_EQ(transport.probes, std::vector<in_addr_t>{Ip(192, 0, 2, 20)});
    EXPECT_EQ(server->NextDeadline(), now + seconds(2));
    Advance(seconds(2));
    EXPECT_EQ(transport.probes.size(), 2u);

    // Only the unit's address at port 161 counts.
    Answer(Ip(192, 0, 2, 20), 162);
    Answer(Ip(192, 0, 2, 21));
    EXPECT_FALSE(server->Finished());
    Answer(Ip(192, 0, 2, 20));
    EXPECT_TRUE(server->Finished());
    EXPECT_TRUE(server->Succeeded());
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kOffered, EventKind::kAcknowledged,
                                                      EventKind::kConfigured, EventKind::kActive}));
    Advance(seconds(2));
    EXPECT_EQ(transport.probes.size(), 2u);  // no probe after the answer
}

TEST_F(CommissionServerTest, UnitThatNeverAnswersIsNotActiveAfterItsWindow) {
    Make({Unit()});
    // A default BOOTP request: configured under SNMP verification, and never answered.
    Request(TestRequest{});
    for (int i = 0; i < 5; ++i) {
        // Five steps of 2 s bring time to 10 s after the reply.
        Advance(seconds(2));
    }
    // Probes at 2, 4, 6 and 8 s; at 10 s the window of 10 s is over.
    EXPECT_EQ(transport.probes.size(), 4u);
    EXPECT_TRUE(server->Finished());
    EXPECT_FALSE(server->Succeeded());
    EXPECT_EQ(UnitVerification(*server, 0), VerifyState::kNotActive);
    EXPECT_EQ(observer.kinds.back(), EventKind::kNotActive);
    // No deadline remains once the only unit is settled.
    EXPECT_FALSE(server->NextDeadline());
}

TEST_F(CommissionServerTest, PingAnswersCountFromTheUnitsAddressOnAnyPort) {
    Make({Unit()}, VerifyMode::kPing);
    Request(TestRequest{});
    Advance(seconds(2));
    // Port 0: for ping only the answer's address is compared, not its port.
    Answer(Ip(192, 0, 2, 20), 0);
    EXPECT_TRUE(server->Succeeded());
}

TEST_F(CommissionServerTest, EndsOnlyWhenEveryUnitIsConfigured) {
    // Two units without verification, so the run ends once both are configured.
    Make({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))}, VerifyMode::kNone);
    TestRequest first;
    first.hardware[5] = 0x01;
    Request(first);
    EXPECT_FALSE(server->Finished());
    // One second on, past the burst rate, so the repeat gets a second burst.
    now += seconds(1);
    Request(first);  // it rebooted and asks again: answered again
    // Ten sends, two bursts of five to the same unit, and the run is still not finished.
    EXPECT_EQ(transport.sent.size(), 10u);
    EXPECT_FALSE(server->Finished());
    TestRequest second;
    second.hardware[5] = 0x02;
    Request(second);
    EXPECT_TRUE(server->Finished());
}

// RFC 2131 4.3.3: a DHCPDECLINE that names this server and the unit's address marks the address
// not available: it is not offered again, the configuration that went out stays, and the run
// fails the unit. One that does not name both is not believed.
TEST_F(CommissionServerTest, DeclinedUnitStaysConfiguredAndFailsTheRun) {
    Make({Unit()});
    // A DHCPREQUEST with the unit's address and no server identifier is still acknowledged and
    // configures the unit.
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20)));
    EXPECT_TRUE(UnitConfigured(*server, 0));
    Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20)));                           // no server identifier
    Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 99), kServer));                  // another address
    Request(Dhcp(dhcp::kDecline, 0, kServer));                                  // no address
    // None of the three declines above names both this server and the unit's address, so the unit
    // is not marked declined and no event follows its configuration.
    EXPECT_FALSE(UnitDeclined(*server, 0));
    EXPECT_EQ(observer.kinds.back(), EventKind::kConfigured);
    Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20), Ip(198, 51, 100, 1)));      // this host's other address
    EXPECT_TRUE(UnitConfigured(*server, 0));
    EXPECT_TRUE(UnitDeclined(*server, 0));
    EXPECT_EQ(observer.kinds.back(), EventKind::kDeclined);
    // The one send is the ACK.
    EXPECT_EQ(transport.sent.size(), 1u);  // nothing answers a decline
    Advance(seconds(2));
    EXPECT_TRUE(transport.probes.empty());  // nor is the declined address probed
    EXPECT_TRUE(server->Finished());
    EXPECT_FALSE(server->Succeeded());
    // A DISCOVER, a DHCPREQUEST and a BOOTP request after the decline all get nothing.
    Request(Dhcp(dhcp::kDiscover));
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20), kServer));
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 1u);  // the address is not offered again
    EXPECT_EQ(observer.kinds.back(), EventKind::kDeclined);
}

// RFC 2131 4.1: with giaddr 0 and ciaddr set, DHCPACK goes to ciaddr (out of the arrival
// interface); a DHCPNAK is still broadcast.
TEST_F(CommissionServerTest, RenewingAndInformingUnitsAreAnsweredAtTheirAddress) {
    Make({Unit()}, VerifyMode::kNone);
    TestRequest renewing = Dhcp(dhcp::kRequest);
    // ciaddr is set with giaddr 0 for renewing and for informing; the third names an address that
    // is not the unit's.
    renewing.ciaddr = Ip(192, 0, 2, 20);
    TestRequest informing = Dhcp(dhcp::kInform);
    informing.ciaddr = Ip(192, 0, 2, 20);
    TestRequest elsewhere = Dhcp(dhcp::kRequest);
    elsewhere.ciaddr = Ip(192, 0, 2, 99);
    Request(renewing);
    Request(informing);
    Request(elsewhere);
    ASSERT_EQ(transport.sent.size(), 3u);
    // The ACK goes to the unit's address out of eth1, index 3.
    EXPECT_EQ(transport.sent[0].to, Ip(192, 0, 2, 20));
    EXPECT_EQ(transport.sent[0].interfaceIndex, 3);
    EXPECT_EQ(transport.sent[0].packet[242], dhcp::kAck);
    EXPECT_EQ(transport.sent[1].to, Ip(192, 0, 2, 20));
    EXPECT_EQ(transport.sent[1].packet[242], dhcp::kAck);
    // The third is refused with a DHCPNAK that goes to no single address.
    EXPECT_EQ(transport.sent[2].to, 0u);
    EXPECT_EQ(transport.sent[2].packet[242], dhcp::kNak);
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kAcknowledged, EventKind::kConfigured,
                                                      EventKind::kInformed, EventKind::kRefused}));
}

// A link with two addresses: the unit is told the one in its subnet.
TEST_F(CommissionServerTest, ServerIdentifierIsThisHostsAddressInTheUnitsSubnet) {
    Make({Unit(0xBC, Ip(198, 51, 100, 20))}, VerifyMode::kNone);
    const InterfaceAddress twoSubnets[] = {kEth1[0], kEth2[0]};
    Request(Dhcp(dhcp::kDiscover), ArrivalInterface{3, "eth1", twoSubnets, twoSubnets, false, false});
    ASSERT_EQ(transport.sent.size(), 1u);
    // Bytes 245 to 248 are option 54's value when option 53 fills 240 to 242 and option 54's tag
    // and length sit at 243 and 244.
    EXPECT_EQ(std::vector<std::uint8_t>(transport.sent[0].packet.begin() + 245, transport.sent[0].packet.begin() + 249),
              (std::vector<std::uint8_t>{198, 51, 100, 1}));
}

// Not on the link: one line until it is served, and the summary's reason; a bad giaddr: a line
// per fault in a row, nothing sent.
TEST_F(CommissionServerTest, UnitOffItsLinkAndBadRelaysAreNotAnswered) {
    Make({Unit()}, VerifyMode::kNone);
    // A DISCOVER without giaddr arriving on eth2, whose subnet is not the unit's: the unit is not
    // on that link, and two such requests give one event.
    Request(Dhcp(dhcp::kDiscover), kBehindRelay);
    Request(Dhcp(dhcp::kDiscover), kBehindRelay);
    TestRequest fromAnotherRelay = Dhcp(dhcp::kDiscover);
    // A giaddr from another subnet arriving on eth2 adds no event.
    fromAnotherRelay.giaddr = Ip(203, 0, 113, 1);
    Request(fromAnotherRelay, kBehindRelay);
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kNotOnLink});
    EXPECT_TRUE(UnitNotOnLink(*server, 0));
    TestRequest loopback = Dhcp(dhcp::kDiscover);
    // A loopback giaddr and a giaddr in the arrival link's own subnet are bad relays; the two
    // loopback ones in a row give one event and the different fault after them another.
    loopback.giaddr = Ip(127, 0, 0, 1);
    TestRequest onOwnLink = Dhcp(dhcp::kDiscover);
    onOwnLink.giaddr = Ip(198, 51, 100, 7);
    Request(loopback, kBehindRelay);
    Request(loopback, kBehindRelay);
    Request(onOwnLink, kBehindRelay);
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kNotOnLink, EventKind::kBadRelay,
                                                      EventKind::kBadRelay}));
    EXPECT_TRUE(transport.sent.empty());
    // A direct BOOTP request on eth1 serves the unit, clears its not-on-link mark and, with
    // verification off, ends the run successfully.
    Request(TestRequest{});
    EXPECT_FALSE(UnitNotOnLink(*server, 0));
    EXPECT_TRUE(server->Succeeded());
}

TEST_F(CommissionServerTest, UnlistedUnitIsShownOnceAMinute) {
    Make({Unit()});
    TestRequest stranger;
    // A changed first byte matches no listed unit.
    stranger.hardware[0] = 0x02;
    Request(stranger);
    Request(stranger);
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kHeard});
    // A minute after the first event it is named again.
    now += seconds(60);
    Request(stranger);
    EXPECT_EQ(observer.kinds.size(), 2u);
    // Nothing is ever sent to an unlisted unit.
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(CommissionServerTest, LoopbackIsNeverAUnit) {
    Make({Unit()});
    // Interface "lo", index 1, with only loopback's address: the request is neither answered nor
    // reported.
    Request(TestRequest{}, ArrivalInterface{1, "lo", kLoopback, kLoopback, true, true});
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(observer.kinds.empty());
}

TEST_F(CommissionServerTest, InterfaceWithoutAnAddressGetsBootpOnlyAndOneWarning) {
    Make({Unit()}, VerifyMode::kNone);
    // eth2 with no address of its own, while the host's addresses are eth1's.
    const ArrivalInterface bare{4, "eth2", {}, kEth1, false, false};
    Request(Dhcp(dhcp::kDiscover), bare);
    // DHCP gets no answer there, and the warning is given once for two requests.
    Request(Dhcp(dhcp::kDiscover), bare);
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kNoAddressHere});
    Request(TestRequest{}, bare);
    // A BOOTP request on the same interface still gets its burst of five.
    EXPECT_EQ(transport.sent.size(), 5u);
}

TEST_F(CommissionServerTest, RequestForAnotherServerIsShownAndNotAnswered) {
    Make({Unit()});
    Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20), Ip(192, 0, 2, 9)));
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(observer.kinds, std::vector<EventKind>{EventKind::kHeard});
    EXPECT_FALSE(UnitConfigured(*server, 0));
}

TEST_F(CommissionServerTest, DatagramFromThisHostIsNeverAUnits) {
    Make({Unit()});
    ArrivalInterface ownSender = kArrival;
    // Marked as sent from this host; the listed unit's BOOTP and DHCP requests and an unlisted one
    // are all dropped without events.
    ownSender.fromThisHost = true;
    Request(TestRequest{}, ownSender);
    Request(Dhcp(dhcp::kDiscover), ownSender);
    TestRequest stranger;
    stranger.hardware[0] = 0x02;
    Request(stranger, ownSender);
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(observer.kinds.empty());
    EXPECT_FALSE(UnitConfigured(*server, 0));
}

// Each unit's probes carry a request-id of its own, and only a GetResponse from the unit's
// address and port 161 that carries it makes the unit active.
TEST_F(CommissionServerTest, OnlyTheAnswerWithTheUnitsRequestIdCounts) {
    Make({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))});
    // Request-ids differ between units and lie inside the range between kFirstFullRequestId and
    // kLastFullRequestId.
    const std::uint32_t id = UnitProbeId(*server, 0);
    EXPECT_NE(id, UnitProbeId(*server, 1));
    EXPECT_GE(id, kFirstFullRequestId);
    EXPECT_LE(id, kLastFullRequestId);
    TestRequest request;
    request.hardware[5] = 0x01;
    Request(request);
    // Only unit 0x01 is configured, so the one probe at 2 s carries its id.
    Advance(seconds(2));
    ASSERT_EQ(transport.probeIds, std::vector<std::uint32_t>{id});

    std::vector<std::uint8_t> getRequest = SnmpGetResponse(id);
    // Byte 13 is the PDU's tag in SnmpGetResponse's layout: two bytes of message header, three of
    // version and eight of community come before it, whatever the request-id's length.
    getRequest[13] = 0xA0;  // the same message as a GetRequest
    struct Forged {
        const char* what;
        in_addr_t from;
        int port;
        std::vector<std::uint8_t> bytes;
    };
    // Each message has one thing wrong, and each must leave the unit pending.
    const Forged forged[] = {
        {"one byte", Ip(192, 0, 2, 21), kSnmpPort, {0x4A}},
        {"verify's request-id", Ip(192, 0, 2, 21), kSnmpPort, SnmpGetResponse(kStatusProbeRequestId)},
        {"the next request-id", Ip(192, 0, 2, 21), kSnmpPort, SnmpGetResponse(id + 1)},
        {"the other unit's request-id", Ip(192, 0, 2, 21), kSnmpPort,
         SnmpGetResponse(UnitProbeId(*server, 1))},
        {"a GetRequest with the request-id", Ip(192, 0, 2, 21), kSnmpPort, getRequest},
        {"the request-id from port 162", Ip(192, 0, 2, 21), 162, SnmpGetResponse(id)},
        {"the request-id from another address", Ip(192, 0, 2, 22), kSnmpPort, SnmpGetResponse(id)},
    };
    for (const Forged& f : forged) {
        AnswerWith(f.from, f.port, f.bytes);
        EXPECT_EQ(UnitVerification(*server, 0), VerifyState::kPending) << f.what;
    }
    // The matching answer from .21 at port 161 makes it active.
    Answer(Ip(192, 0, 2, 21));
    EXPECT_EQ(UnitVerification(*server, 0), VerifyState::kActive);
}

TEST_F(CommissionServerTest, RequestIdsDifferFromRunToRun) {
    ServerSettings settings;
    std::vector<std::uint32_t> ids;
    // Three seeds, one of them large, must give three different ids for the same one-unit list.
    for (const std::uint64_t seed : {1ULL, 2ULL, 0x123456789ABCDEFULL}) {
        settings.probeIdSeed = seed;
        const CommissionServer run({Unit()}, settings, transport, observer);
        ids.push_back(UnitProbeId(run, 0));
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
}

// A request replayed as fast as the link takes it: the unit's answers go out at a bounded rate,
// and "configured" is said once, "asked again" once a minute after that.
TEST_F(CommissionServerTest, RepeatedRequestsAreAnsweredAtABoundedRate) {
    Make({Unit()}, VerifyMode::kNone);
    // A hundred identical requests at one instant.
    for (int i = 0; i < 100; ++i) {
        Request(TestRequest{});
    }
    EXPECT_EQ(transport.sent.size(), 5u);  // one burst
    EXPECT_EQ(observer.kinds, (std::vector<EventKind>{EventKind::kReplied, EventKind::kConfigured}));
    // 999 ms later is still inside the second of the first burst, so nothing goes out.
    now += std::chrono::milliseconds(999);
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 5u);
    // Exactly one second after the first burst the next is allowed, and the hundred requests there
    // give one burst.
    now += std::chrono::milliseconds(1);
    for (int i = 0; i < 100; ++i) {
        Request(TestRequest{});
    }
    EXPECT_EQ(transport.sent.size(), 10u);  // a second burst a second after the first
    EXPECT_EQ(observer.kinds.size(), 2u);   // told of as asking again only a minute on
    // Sixty seconds after the configured event the request gets its burst and the kAskedAgain
    // line.
    now += seconds(59);
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 15u);
    EXPECT_EQ(observer.kinds.back(), EventKind::kAskedAgain);
    // A second on it is answered again but gets no line, the next being due a minute after the
    // last.
    now += seconds(1);
    Request(TestRequest{});
    EXPECT_EQ(transport.sent.size(), 20u);
    EXPECT_EQ(observer.kinds.size(), 3u);

    // DHCP: four replies a second, whatever the mix.
    transport.sent.clear();
    now += seconds(1);
    // Fifty alternating DISCOVERs and DHCPREQUESTs at one instant get only kDhcpRepliesPerSecond
    // replies between them.
    for (int i = 0; i < 50; ++i) {
        Request(Dhcp(i % 2 == 0 ? dhcp::kDiscover : dhcp::kRequest, Ip(192, 0, 2, 20), kServer));
    }
    EXPECT_EQ(transport.sent.size(), static_cast<std::size_t>(kDhcpRepliesPerSecond));
    now += seconds(1);
    // A second later one more is answered.
    Request(Dhcp(dhcp::kDiscover));
    EXPECT_EQ(transport.sent.size(), static_cast<std::size_t>(kDhcpRepliesPerSecond) + 1);
    // Acknowledgements after the first do not report the unit configured again.
    EXPECT_EQ(std::count(observer.kinds.begin(), observer.kinds.end(), EventKind::kConfigured), 1);
}

// What the loop lets go before it asks anything of the system about a datagram: junk, an
// unlisted unit already shown, a listed unit's request that its rate would let go.
TEST_F(CommissionServerTest, WhatMayMatterIsJudgedFromTheDatagramAlone) {
    Make({Unit()}, VerifyMode::kNone);
    // Optionally cuts the datagram to `cut` bytes before asking; 0 keeps it whole.
    const auto mayMatter = [this](const TestRequest& request, std::size_t cut = 0) {
        std::vector<std::uint8_t> bytes = RequestBytes(request);
        if (cut > 0) {
            bytes.resize(cut);
        }
        return server->MayMatter(bytes.data(), static_cast<int>(bytes.size()), false, now);
    };
    std::vector<std::uint8_t> reply = RequestBytes(TestRequest{});
    reply[0] = 2;  // BOOTREPLY
    TestRequest longHardware;
    longHardware.hlen = 8;
    TestRequest stranger;
    stranger.hardware[0] = 0x02;
    EXPECT_FALSE(mayMatter(TestRequest{}, 1)) << "one byte";
    // The fixed fields end where the cookie begins at byte 236, so 235 bytes is one short of them.
    EXPECT_FALSE(mayMatter(TestRequest{}, 235)) << "short of the fixed fields";
    EXPECT_FALSE(server->MayMatter(reply.data(), static_cast<int>(reply.size()), false, now)) << "a BOOTREPLY";
    // hlen 8 with htype 1 is not a six-byte Ethernet address.
    EXPECT_FALSE(mayMatter(longHardware)) << "hlen 8";
    EXPECT_TRUE(mayMatter(stranger)) << "an unlisted unit not shown yet";
    EXPECT_TRUE(mayMatter(TestRequest{})) << "the unit's BOOTP request";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER";

    // After these two the unlisted address counts as shown and the unit's burst has gone out.
    Request(stranger);
    Request(TestRequest{});
    EXPECT_FALSE(mayMatter(stranger)) << "the unlisted unit, shown a moment ago";
    EXPECT_FALSE(mayMatter(TestRequest{})) << "its BOOTP request within the second of its burst";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER, DHCP's rate untouched";
    // These use up the unit's DHCP replies for this second.
    for (int i = 0; i < kDhcpRepliesPerSecond; ++i) {
        Request(Dhcp(dhcp::kDiscover));
    }
    EXPECT_FALSE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER, DHCP's rate spent";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20), kServer))) << "a DECLINE, which is never rate-bound";
    now += seconds(1);
    EXPECT_TRUE(mayMatter(TestRequest{})) << "its BOOTP request a second on";
    EXPECT_TRUE(mayMatter(Dhcp(dhcp::kDiscover))) << "its DISCOVER a second on";
}

// The rate is each unit's own: one unit's replayed requests do not hold up another's.
TEST_F(CommissionServerTest, OneUnitsRepeatsDoNotHoldUpAnother) {
    Make({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))}, VerifyMode::kNone);
    TestRequest noisy;
    noisy.hardware[5] = 0x01;
    // A thousand requests from one unit give it one burst.
    for (int i = 0; i < 1000; ++i) {
        Request(noisy);
    }
    TestRequest quiet;
    quiet.hardware[5] = 0x02;
    Request(quiet);
    // Ten sends: the noisy unit's burst and the quiet one's.
    EXPECT_EQ(transport.sent.size(), 10u);
    EXPECT_TRUE(server->Finished());
}

// An unlisted device is named again each minute it keeps asking, counted from when it was last
// named, and not in between.
TEST_F(CommissionServerTest, UnlistedUnitIsNamedAgainEachMinute) {
    Make({Unit()});
    TestRequest stranger;
    stranger.hardware[0] = 0x02;
    // The same bytes go to MayMatter and, through Request, to the server.
    const std::vector<std::uint8_t> bytes = RequestBytes(stranger);
    const SteadyTime start = now;
    // Named at 0 s; 30 s is too soon; 61 s is over a minute after 0 s and named; 62 s and 120 s
    // are within a minute of 61 s; 122 s is 61 s after it and named; 150 s is within a minute of
    // 122 s. MayMatter must agree with each.
    const struct {
        seconds at;
        bool named;
    } heard[] = {
        {0s, true}, {30s, false}, {61s, true}, {62s, false}, {120s, false}, {122s, true}, {150s, false},
    };
    for (const auto& h : heard) {
        SCOPED_TRACE(testing::Message() << h.at.count() << " s");
        now = start + h.at;
        EXPECT_EQ(server->MayMatter(bytes.data(), static_cast<int>(bytes.size()), false, now), h.named);
        observer.Clear();
        Request(stranger);
        // The observer is cleared each pass, so only this request's events are compared.
        EXPECT_EQ(observer.kinds, h.named ? Events{EventKind::kHeard} : Events{});
    }
    EXPECT_TRUE(transport.sent.empty());
}

// An unlisted address heard names the listed unit that never asked whose address is one typo
// away from it, in its event, its line and its JSON; a unit that asked is no misread label.
TEST_F(CommissionServerTest, UnlistedAddressNamesTheListedUnitItWasLikelyMeantToBe) {
    UnitSettings pump = Unit(0x0A, Ip(192, 0, 2, 30));
    pump.name = "pump 3";
    UnitSettings valve = Unit(0x20, Ip(192, 0, 2, 31));  // no name: told by its address
    UnitSettings asked = Unit(0x40, Ip(192, 0, 2, 32));
    Make({pump, valve, asked});
    TestRequest fromAsked;
    fromAsked.hardware[5] = 0x40;
    // The unit that asks is served first, so an address one digit from it must not be offered as a
    // misread label.
    Request(fromAsked);
    using Hardware = std::array<std::uint8_t, 6>;
    // ...0B is one digit from pump's ...0A, and ...A9:0A swaps pump's 9A; ...21 and the one
    // beginning 13 are each one digit from the valve's address; ...41 is one digit from the unit
    // that asked; ...A1 differs from every listed last byte in both digits; 02:...:0B differs from
    // pump's in two places.
    const struct {
        Hardware heard;
        std::optional<std::size_t> nearPosition;
        const char* said;
    } cases[] = {
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0x0B}, 0, "; pump 3 is listed as 12:34:56:78:9A:0A (a misread label?)"},
        {{0x12, 0x34, 0x56, 0x78, 0xA9, 0x0A}, 0, "; pump 3 is listed as 12:34:56:78:9A:0A (a misread label?)"},
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0x21}, 1,
         "; the unit at 192.0.2.31 is listed as 12:34:56:78:9A:20 (a misread label?)"},
        {{0x13, 0x34, 0x56, 0x78, 0x9A, 0x20}, 1,
         "; the unit at 192.0.2.31 is listed as 12:34:56:78:9A:20 (a misread label?)"},
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0x41}, std::nullopt, ""},  // one digit from the unit that asked
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xA1}, std::nullopt, ""},  // two digits, not a swap
        {{0x02, 0x34, 0x56, 0x78, 0x9A, 0x0B}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HardwareAddressText(c.heard.data()));
        observer.Clear();
        TestRequest stranger;
        std::memcpy(stranger.hardware, c.heard.data(), 6);
        Request(stranger);
        ASSERT_EQ(observer.kinds, Events{EventKind::kHeard});
        // The only event from this request.
        const CommissionEvent& event = observer.events[0];
        ASSERT_EQ(event.nearListed.has_value(), c.nearPosition.has_value());
        const std::string text = EventText(event);
        // The line ends with the not-in-list text followed by the case's suffix, empty when no
        // unit is near.
        EXPECT_TRUE(text.ends_with(std::string(": not in the list") + c.said)) << text;
        const nlohmann::json json = nlohmann::json::parse(EventJson(event));
        // Without a near unit the JSON has no near_listed key at all.
        if (!c.nearPosition) {
            EXPECT_FALSE(json.contains("near_listed"));
            continue;
        }
        const UnitSettings& meant = server->Units()[*c.nearPosition];
        EXPECT_EQ(0, std::memcmp(event.nearListed->hardwareAddress.data(), meant.hardwareAddress, 6));
        EXPECT_EQ(json["near_listed"]["hw"], HardwareAddressText(meant.hardwareAddress));
        EXPECT_EQ(json["near_listed"]["ip"], AddressText(meant.ipAddress));
        // A unit without a name compares as the empty string, the fallback value() gives for a
        // missing key.
        EXPECT_EQ(json["near_listed"].value("name", ""), meant.name);
    }
    // Only the listed unit that asked was answered.
    EXPECT_EQ((std::vector<bool>{UnitConfigured(*server, 0), UnitConfigured(*server, 1), UnitConfigured(*server, 2)}),
              (std::vector<bool>{false, false, true}));
}

// What a listed unit's request said of itself (its vendor class and host name) travels with its
// events, cut to fit, for the window's Units list.
TEST_F(CommissionServerTest, RequestEventsCarryTheVendorClassAndHostNameSent) {
    Make({Unit()}, VerifyMode::kNone);
    TestRequest request;
    request.messageType = dhcp::kDiscover;
    const std::string vendor = "PLC-4000 firmware 2.1";
    request.vendorClass.assign(vendor.begin(), vendor.end());
    // A host name of 100 bytes, longer than the event holds.
    request.hostName.assign(100, 'h');
    Request(request);
    Request(TestRequest{});  // the next request sent neither
    // Three events: the DISCOVER's offer, then the BOOTP request's reply and configuration.
    ASSERT_EQ(observer.events.size(), 3u);
    ASSERT_TRUE(observer.events[0].request);
    EXPECT_STREQ(observer.events[0].request->vendorClass.data(), vendor.c_str());
    // Cut to kRequestTextSize - 1 characters, leaving room for the terminator.
    EXPECT_EQ(std::string(observer.events[0].request->hostName.data()), std::string(kRequestTextSize - 1, 'h'));
    ASSERT_TRUE(observer.events[1].request);
    // The next request's event carries its own empty texts, nothing of the request before it.
    EXPECT_STREQ(observer.events[1].request->vendorClass.data(), "");
    EXPECT_STREQ(observer.events[1].request->hostName.data(), "");
}

// Probe Again is taken only for a unit configured in this run whose verification has ended; the
// rest are refused with what keeps them from it, and nothing changes.
TEST_F(CommissionServerTest, ProbeAgainIsRefusedWhereThereIsNothingToVerifyAgain) {
    enum class Before { kNeverAsked, kConfigured, kDeclined };
    // A unit never asked is not configured; 2 s into a 10 s SNMP window it is still being
    // verified; a declined unit and one run without verification are refused; positions 1 and -1
    // are outside a one-unit list; under ping, 12 s after its request its window is over and it is
    // probed again.
    const struct {
        VerifyMode verify;
        Before before;
        seconds after;  // how long after its request it is asked for
        int position;
        ProbeAgainResult result;
    } cases[] = {
        {VerifyMode::kSnmp, Before::kNeverAsked, 0s, 0, ProbeAgainResult::kNotConfigured},
        {VerifyMode::kSnmp, Before::kConfigured, 2s, 0, ProbeAgainResult::kBeingVerified},
        {VerifyMode::kSnmp, Before::kDeclined, 2s, 0, ProbeAgainResult::kDeclined},
        {VerifyMode::kNone, Before::kConfigured, 2s, 0, ProbeAgainResult::kNotVerifying},
        {VerifyMode::kSnmp, Before::kConfigured, 12s, 1, ProbeAgainResult::kNoSuchUnit},
        {VerifyMode::kSnmp, Before::kConfigured, 12s, -1, ProbeAgainResult::kNoSuchUnit},
        {VerifyMode::kPing, Before::kConfigured, 12s, 0, ProbeAgainResult::kProbing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.before) << " " << c.after.count() << " s, unit "
                                        << c.position);
        // Each row starts from a fresh transport, so probe counts are the row's own.
        transport = FakeTransport{};
        observer.Clear();
        Make({Unit()}, c.verify);
        if (c.before != Before::kNeverAsked) {
            // A DHCPREQUEST with the unit's address configures it, as in the decline test.
            Request(Dhcp(dhcp::kRequest, Ip(192, 0, 2, 20)));
        }
        if (c.before == Before::kDeclined) {
            Request(Dhcp(dhcp::kDecline, Ip(192, 0, 2, 20), kServer));
        }
        // Second by second, so every deadline within `after` fires on time.
        for (auto passed = 0s; passed < c.after; passed += 1s) {
            Advance(1s);
        }
        const std::size_t probes = transport.probes.size();
        const Events events = observer.kinds;
        const VerifyState state = UnitVerification(*server, 0);
        EXPECT_EQ(server->ProbeAgain(c.position, now, wall), c.result);
        // Only an accepted request has empty refusal text.
        EXPECT_EQ(std::string(ProbeAgainRefusalText(c.result)).empty(), c.result == ProbeAgainResult::kProbing);
        // A refusal sends no probe, adds no event and leaves the verification state as it was.
        if (c.result != ProbeAgainResult::kProbing) {
            EXPECT_EQ(transport.probes.size(), probes);
            EXPECT_EQ(observer.kinds, events);
            EXPECT_EQ(UnitVerification(*server, 0), state);
        }
    }
}

// A unit that was not active is verified anew: the line says so, its probe goes out at once, the
// old reason is gone, and the run waits for it again until its new verdict.
TEST_F(CommissionServerTest, ProbeAgainVerifiesAnEndedUnitAnewFromNow) {
    // Two BOOTP units: unit 0 is answered with port unreachable, unit 1 answers its probe.
    Make({Unit(), Unit(0xBD, Ip(192, 0, 2, 21))});
    Request(TestRequest{});
    TestRequest other;
    other.hardware[5] = 0xBD;
    Request(other);
    Advance(2s);
    // Port unreachable from the unit's address gives it the no-agent reason checked below.
    server->HandleProbeUnreachable(Ip(192, 0, 2, 20));
    Answer(Ip(192, 0, 2, 21));
    // Four more steps of 2 s bring unit 0 to 10 s after its reply, the end of its window.
    for (int i = 0; i < 4; ++i) {
        Advance(2s);
    }
    ASSERT_EQ(UnitVerification(*server, 0), VerifyState::kNotActive);
    ASSERT_EQ(server->ReasonOf(0).code, ReasonCode::kNoAgent);
    ASSERT_TRUE(server->Finished());
    observer.Clear();
    const std::size_t probes = transport.probes.size();
    // The request-id in use before ProbeAgain, kept to send a late answer with it.
    const std::int64_t earlierId = UnitProbeId(*server, 0);

    ASSERT_EQ(server->ProbeAgain(0, now, wall), ProbeAgainResult::kProbing);
    // An answer still on its way to an earlier probe is the old verdict's, not the new one's.
    EXPECT_NE(UnitProbeId(*server, 0), earlierId);
    // An answer with the old id, from the right address and port, leaves the unit pending.
    Answer(Ip(192, 0, 2, 20), kSnmpPort, earlierId);
    EXPECT_EQ(UnitVerification(*server, 0), VerifyState::kPending);
    EXPECT_EQ(observer.kinds, Events{EventKind::kProbingAgain});
    EXPECT_EQ(EventText(observer.events[0]), "Probing 12:34:56:78:9A:BC at 192.0.2.20 again");
    EXPECT_EQ(nlohmann::json::parse(EventJson(observer.events[0]))["event"], "probing_again");
    EXPECT_EQ(transport.probes.size(), probes + 1);  // at once, not at the next turn
    EXPECT_EQ(UnitVerification(*server, 0), VerifyState::kPending);
    EXPECT_NE(server->ReasonOf(0).code, ReasonCode::kNoAgent);
    EXPECT_FALSE(server->Finished());
    EXPECT_EQ(server->Counts().waiting, 1);
    // The next probe is one probe interval on from now.
    EXPECT_EQ(server->NextDeadline(), now + kProbeInterval);
    Advance(2s);
    EXPECT_EQ(transport.probes.size(), probes + 2);

    // The unit that was active is verified again too; it keeps a turn in the queue while the
    // other's come, and is probed once a turn, not twice.
    ASSERT_EQ(server->ProbeAgain(1, now, wall), ProbeAgainResult::kProbing);
    // Unit 0 answers with its new id and ends active, with no reason left.
    Answer(Ip(192, 0, 2, 20));
    EXPECT_EQ(UnitVerification(*server, 0), VerifyState::kActive);
    EXPECT_EQ(server->ReasonOf(0).code, ReasonCode::kNone);
    Answer(Ip(192, 0, 2, 21));
    EXPECT_TRUE(server->Succeeded());
    // Unit 1 answered too, so it is accepted again, and a call right after finds it already being
    // verified.
    EXPECT_EQ(server->ProbeAgain(1, now, wall), ProbeAgainResult::kProbing);
    EXPECT_EQ(server->ProbeAgain(1, now, wall), ProbeAgainResult::kBeingVerified);
    const std::size_t before = transport.probes.size();
    Advance(2s);
    // At most one probe for unit 1 in the next turn, though ProbeAgain was accepted for it twice
    // in a row.
    EXPECT_LE(transport.probes.size(), before + 1);
    // Twelve more seconds, past unit 1's 10 s window, with no answer: it ends not active and the
    // run fails.
    for (int i = 0; i < 6; ++i) {
        Advance(2s);
    }
    EXPECT_EQ(UnitVerification(*server, 1), VerifyState::kNotActive);
    EXPECT_FALSE(server->Succeeded());
}

// Units that end in different states: each row of the report, in each form, carries its own
// unit's state and reason, whatever the rows beside it say.
TEST_F(CommissionServerTest, EachReportRowCarriesItsOwnUnitsStateAndReason) {
    // 2026-12-12T13:03:07.259Z.
    wall = WallTime{seconds(1797080587) + milliseconds(259)};
    // Three numbered units at .21, .22 and .23.
    Make({Numbered(1), Numbered(2), Numbered(3)});
    // 0x01 never asks; 0x02 takes BOOTP and answers its probe; 0x03 takes DHCP and never answers.
    TestRequest bootp;
    bootp.hardware[5] = 0x02;
    Request(bootp);
    TestRequest dhcpRequest = Dhcp(dhcp::kRequest, Ip(192, 0, 2, 23), kServer);
    dhcpRequest.hardware[5] = 0x03;
    Request(dhcpRequest);
    // Unit 0x02's probe at 2 s is answered; five more 2 s steps take unit 0x03 past its 10 s
    // window.
    Advance(2s);
    Answer(Ip(192, 0, 2, 22));
    for (int i = 0; i < 5; ++i) {
        Advance(2s);
    }
    ASSERT_EQ(UnitVerification(*server, 2), VerifyState::kNotActive);

    // Rows end with \r\n and unknown fields are empty; the configured column shows the wall time,
    // which no step here moves, so both configured units share it.
    std::string csv;
    WriteSummaryCsv(*server, [&csv](std::string_view piece) { csv += piece; });
    EXPECT_EQ(csv,
              "hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail\r\n"
              "12:34:56:78:9A:01,192.0.2.21,255.255.255.0,192.0.2.1,,,,false,,never_asked,\r\n"
              "12:34:56:78:9A:02,192.0.2.22,255.255.255.0,192.0.2.1,,BOOTP,2026-12-12T13:03:07.259Z,false,active,,\r\n"
              "12:34:56:78:9A:03,192.0.2.23,255.255.255.0,192.0.2.1,,DHCP,2026-12-12T13:03:07.259Z,false,"
              "not_active,no_answer,\r\n");

    std::string json;
    WriteSummaryJson(*server, RunEnd::kDone, wall, [&json](std::string_view piece) { json += piece; });
    // The units array, in list order.
    const nlohmann::json units = nlohmann::json::parse(json)["units"];
    const struct {
        const char* hw;
        const char* protocol;
        const char* verified;
        const char* reason;
    } rows[] = {
        {"12:34:56:78:9A:01", "null", "null", R"({"code":"never_asked"})"},
        {"12:34:56:78:9A:02", R"("BOOTP")", R"("active")", "null"},
        {"12:34:56:78:9A:03", R"("DHCP")", R"("not_active")", R"({"code":"no_answer"})"},
    };
    ASSERT_EQ(units.size(), std::size(rows));
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].hw);
        EXPECT_EQ(units[k]["hw"], rows[k].hw);
        // Compared as dumped JSON, so null differs from a string and strings keep their quotes.
        EXPECT_EQ(units[k]["protocol"].dump(), rows[k].protocol);
        EXPECT_EQ(units[k]["verified"].dump(), rows[k].verified);
        EXPECT_EQ(units[k]["reason"].dump(), rows[k].reason);
    }
}


// Units are counted once each, configured only by a reply that went out, and each one is
// settled, answered or given up on, whatever else happens in between.
TEST_F(CommissionServerTest, CountsEachUnitOnceAndSettlesEveryOne) {
    using V = VerifyState;
    // In the first case units ask at 0 s, 1 s and 3 s, units 1 and 2 answer, and the 12 s after
    // takes unit 0 past its window; fifteen replies are three bursts of five. In the failed-send
    // cases a unit is configured only when at least one send of its reply went out, so four of
    // five failing still configures it.
    const StepCase cases[] = {
        // The probe queue is a ring: a unit configured while another waits for its next probe
        // goes behind it, and the silent one is still given up on.
        {.name = "three one after another, the first silent",
         .listed = 3,
         .steps = {Step::Bootp(0), Step::EachSecond(1s), Step::Bootp(1), Step::EachSecond(2s), Step::Bootp(2),
                   Step::Answer(1), Step::Answer(2), Step::EachSecond(12s)},
         .expect = {.replies = 15,
                    .units = {{.configured = true, .verification = V::kNotActive},
                              {.configured = true, .verification = V::kActive},
                              {.configured = true, .verification = V::kActive}},
                    .finished = true, .succeeded = false}},
        {.name = "four one after another, the third silent",
         .listed = 4,
         .steps = {Step::Bootp(0), Step::EachSecond(2s), Step::Bootp(1), Step::EachSecond(2s), Step::Bootp(2),
                   Step::EachSecond(2s), Step::Bootp(3), Step::Answer(0), Step::Answer(1), Step::Answer(3),
                   Step::EachSecond(12s)},
         .expect = {.replies = 20,
                    .units = {{.configured = true, .verification = V::kActive},
                              {.configured = true, .verification = V::kActive},
                              {.configured = true, .verification = V::kNotActive},
                              {.configured = true, .verification = V::kActive}},
                    .finished = true, .succeeded = false}},
        {.name = "three one after another, all silent",
         .listed = 3,
         .steps = {Step::Bootp(0), Step::EachSecond(2s), Step::Bootp(1), Step::EachSecond(1s), Step::Bootp(2),
                   Step::EachSecond(12s)},
         .expect = {.replies = 15,
                    .units = {{.configured = true, .verification = V::kNotActive},
                              {.configured = true, .verification = V::kNotActive},
                              {.configured = true, .verification = V::kNotActive}},
                    .finished = true, .succeeded = false}},
        // Asking again after its answer neither verifies it again nor counts it twice.
        {.name = "a unit found active asks again, the other is not verified yet",
         .listed = 2,
         .steps = {Step::Bootp(0), Step::EachSecond(2s), Step::Answer(0), Step::Bootp(0), Step::EachSecond(2s),
                   Step::Answer(0), Step::Bootp(1)},
         .expect = {.replies = 15,
                    .units = {{.configured = true, .verification = V::kActive},
                              {.configured = true, .verification = V::kPending}},
                    .finished = false, .succeeded = false}},
        {.name = "both active, one after asking again",
         .listed = 2,
         .steps = {Step::Bootp(0), Step::EachSecond(2s), Step::Answer(0), Step::Bootp(0), Step::Answer(0),
                   Step::Bootp(1), Step::Answer(1)},
         .expect = {.replies = 15,
                    .units = {{.configured = true, .verification = V::kActive},
                              {.configured = true, .verification = V::kActive}},
                    .finished = true, .succeeded = true}},
        // A reply configures only if one of its sends went out.
        {.name = "every send of the BOOTP reply failed",
         .listed = 1,
         .steps = {Step::FailReplies(5), Step::Bootp(0)},
         .expect = {.replies = 0, .units = {{.configured = false, .verification = V::kNotStarted}},
                    .finished = false, .succeeded = false}},
        {.name = "one send of five went out",
         .listed = 1,
         .steps = {Step::FailReplies(4), Step::Bootp(0)},
         .expect = {.replies = 1, .units = {{.configured = true, .verification = V::kPending}},
                    .finished = false, .succeeded = false}},
        {.name = "the ACK's send failed",
         .listed = 1,
         .steps = {Step::FailReplies(1), Step::Request(0)},
         .expect = {.replies = 0, .units = {{.configured = false, .verification = V::kNotStarted}},
                    .finished = false, .succeeded = false}},
        {.name = "the ACK went out",
         .listed = 1,
         .steps = {Step::Request(0)},
         .expect = {.replies = 1, .units = {{.configured = true, .verification = V::kPending}},
                    .finished = false, .succeeded = false}},
        // A unit is an Ethernet address: other hardware is not looked up, even when its address
        // begins with a unit's.
        {.name = "htype 6, hlen 8",
         .listed = 1,
         .steps = {Step::LongHardware(0)},
         .expect = {.replies = 0, .units = {{.configured = false, .verification = V::kNotStarted}},
                    .finished = false, .succeeded = false}},
        // A unit that declined before its ACK is done with, also once the file is read again,
        // which counts the units afresh.
        {.name = "declined before its ACK, verifying",
         .steps = {Step::Discover(), Step::Decline()},
         .expect = {.replies = 1, .units = {{.configured = false, .verification = V::kNotActive}},
                    .finished = true, .succeeded = false,
                    .waiting = 0}},
        {.name = "declined before its ACK, verifying, the file read again",
         .steps = {Step::Discover(), Step::Decline(), Step::ReadAgain()},
         .expect = {.replies = 1, .units = {{.configured = false, .verification = V::kNotActive}},
                    .finished = true, .succeeded = false,
                    .waiting = 0}},
        {.name = "declined before its ACK, not verifying",
         .verify = VerifyMode::kNone,
         .steps = {Step::Discover(), Step::Decline()},
         .expect = {.replies = 1, .units = {{.configured = false, .verification = V::kNotStarted}},
                    .finished = true, .succeeded = false,
                    .waiting = 0}},
        {.name = "declined before its ACK, not verifying, the file read again",
         .verify = VerifyMode::kNone,
         .steps = {Step::Discover(), Step::Decline(), Step::ReadAgain()},
         .expect = {.replies = 1, .units = {{.configured = false, .verification = V::kNotStarted}},
                    .finished = true, .succeeded = false,
                    .waiting = 0}},
        {.name = "one declined before its ACK, the other configured, the file read again",
         .listed = 2,
         .verify = VerifyMode::kNone,
         .steps = {Step::Discover(0), Step::Decline(0), Step::Bootp(1), Step::ReadAgain()},
         .expect = {.replies = 6,
                    .units = {{.configured = false, .verification = V::kNotStarted},
                              {.configured = true, .verification = V::kNotStarted}},
                    .finished = true, .succeeded = false,
                    .waiting = 0}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No checker, so every request is answered without a look; both links are this host's
        // addresses.
        Start(c, false, kBothLinks);
        for (const Step& step : c.steps) {
            Take(step);
        }
        ExpectOutcome(c.expect);
    }
}

// The server with an address checker.
class CommissionAddressCheck : public CommissionServerTest {
protected:
    // No verification, with the checker passed; every other setting keeps its default.
    void MakeChecked(std::vector<UnitSettings> units) {
        ServerSettings settings;
        settings.verify = VerifyMode::kNone;
        server = std::make_unique<CommissionServer>(std::move(units), settings, transport, observer, &checker);
    }
};

// The look at a unit's address before its first reply, at start, and behind a verification
// answer: what waits, what is answered, what counts, and what is said.
TEST_F(CommissionAddressCheck, HoldsRepliesAndCountsOnlyTheUnit) {
    using E = EventKind;
    using V = VerifyState;
    const StepCase cases[] = {
        {.name = "a free address: the reply goes out when the wait ends",
         .steps = {Step::Bootp(), Step::Wait(399ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a free address: then five sends",
         .steps = {Step::Bootp(), Step::Wait(400ms)},
         .expect = {.replies = 5, .looks = 1, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "the unit itself answers: served at once",
         .steps = {Step::Bootp(), Step::Seen(Holder::kUnitItself)},
         .expect = {.replies = 5, .looks = 1, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "another device: no reply; the next request looks again and is served once it is gone",
         .steps = {Step::Bootp(), Step::Seen(Holder::kOtherDevice), Step::Wait(400ms), Step::Bootp(),
                   Step::Wait(400ms)},
         .expect = {.replies = 5, .looks = 2, .events = Events{E::kAddressInUse, E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "another device stays: said once, never served",
         .steps = {Step::Bootp(), Step::Seen(Holder::kOtherDevice), Step::Wait(3000ms), Step::Bootp(),
                   Step::Seen(Holder::kOtherDevice), Step::Wait(3000ms)},
         .expect = {.replies = 0, .looks = 2, .events = Events{E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "requests while it looks wait in one place: one reply",
         .steps = {Step::Bootp(), Step::Wait(100ms), Step::Bootp(), Step::Wait(300ms)},
         .expect = {.replies = 5, .looks = 1, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "DHCP: the offer waits, the request after it does not",
         .steps = {Step::Discover(), Step::Wait(400ms), Step::Request()},
         .expect = {.replies = 2, .looks = 1, .events = Events{E::kOffered, E::kAcknowledged, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a relayed request is not looked at",
         .steps = {Step::Relayed()},
         .expect = {.replies = 1, .looks = 0, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "this host's own address",
         .steps = {Step::ThisHostNext(), Step::Bootp()},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "the probe cannot be sent: no reply",
         .steps = {Step::LookFailsNext(), Step::Bootp()},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kSendFailed},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "--no-address-check: replied at once",
         .checkAddresses = false,
         .steps = {Step::LookAtStart(), Step::Bootp()},
         .expect = {.replies = 5, .looks = 0, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, the unit answers: already configured, verified as usual",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Seen(Holder::kUnitItself), Step::Wait(2000ms),
                   Step::Answer(), Step::Seen(Holder::kUnitItself)},
         .expect = {.replies = 0, .looks = 2, .events = Events{E::kAlreadyConfigured, E::kActive},
                    .units = {{.configured = true, .verification = V::kActive, .inUse = false}},
                    .finished = true, .succeeded = true}},
        {.name = "at start, nobody: a request soon after needs no new look",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Wait(400ms), Step::Bootp()},
         .expect = {.replies = 5, .looks = 1, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, nobody: a request much later looks again",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Wait(400ms), Step::Wait(6000ms), Step::Bootp()},
         .expect = {.replies = 0, .looks = 2, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, another device: said, and the unit's request looks again",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Seen(Holder::kOtherDevice), Step::Bootp(),
                   Step::Wait(400ms)},
         .expect = {.replies = 5, .looks = 2, .events = Events{E::kAddressInUse, E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, another device that stays: said again, once, when the unit asks",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Seen(Holder::kOtherDevice), Step::Bootp(),
                   Step::Seen(Holder::kOtherDevice), Step::Wait(3000ms), Step::Bootp(),
                   Step::Seen(Holder::kOtherDevice)},
         .expect = {.replies = 0, .looks = 3, .events = Events{E::kAddressInUse, E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, a bounded number at a time",
         .listed = 40,
         .steps = {Step::LookAtStart(), Step::Wait(0ms)},
         .expect = {.replies = 0, .looks = 32, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, the rest after the first end",
         .listed = 40,
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Wait(400ms)},
         .expect = {.replies = 0, .looks = 40, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "an answer from another device never makes the unit active",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(2000ms), Step::Answer(),
                   Step::Seen(Holder::kOtherDevice), Step::Wait(2000ms), Step::Answer(),
                   Step::Seen(Holder::kOtherDevice), Step::Wait(10000ms)},
         .expect = {.replies = 5,
                    .looks = 3,
                    .events = Events{E::kReplied, E::kConfigured, E::kAddressInUse, E::kNotActive},
                    .units = {{.configured = true, .verification = V::kNotActive, .inUse = true}},
                    .finished = true, .succeeded = false}},
        {.name = "an answer the table says nothing of is not counted; the next one is",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(2000ms), Step::Answer(), Step::Wait(400ms),
                   Step::Answer(), Step::Seen(Holder::kUnitItself)},
         .expect = {.replies = 5, .looks = 3, .events = Events{E::kReplied, E::kConfigured, E::kActive},
                    .units = {{.configured = true, .verification = V::kActive, .inUse = false}},
                    .finished = true, .succeeded = true}},
        {.name = "with --no-address-check, an answer is still checked",
         .checkAddresses = false,
         .steps = {Step::Bootp(), Step::Wait(2000ms), Step::Answer(), Step::Seen(Holder::kOtherDevice)},
         .expect = {.replies = 5, .looks = 1, .events = Events{E::kReplied, E::kConfigured, E::kAddressInUse},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "behind a router the answer counts unchecked",
         .steps = {Step::Relayed(), Step::Wait(2000ms), Step::Answer()},
         .expect = {.replies = 1, .looks = 0, .events = Events{E::kReplied, E::kConfigured, E::kActive},
                    .units = {{.configured = true, .verification = V::kActive, .inUse = false}},
                    .finished = true, .succeeded = true}},
        // Only an answer confirmed after the look's probe counts; what the table remembers tells
        // nothing either way.
        {.name = "a remembered entry is not free: the reply waits past the usual window",
         .steps = {Step::Bootp(), Step::Remembered(), Step::Wait(400ms), Step::Wait(4000ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a remembered entry is not in use either",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Remembered(), Step::Wait(400ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a remembered entry the kernel then finds answering: in use",
         .steps = {Step::Bootp(), Step::Remembered(), Step::Wait(5000ms), Step::Seen(Holder::kOtherDevice)},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "a remembered entry whose resolution fails: free, and served",
         .steps = {Step::Bootp(), Step::Remembered(), Step::Wait(5000ms), Step::ResolutionFailed()},
         .expect = {.replies = 5, .looks = 1, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a remembered entry never resolved: unknown, looked at again, still no reply",
         .steps = {Step::Bootp(), Step::Remembered(), Step::Wait(9000ms)},
         .expect = {.replies = 0, .looks = 2, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a failure met before any remembered entry is an older look's: the window still runs",
         .steps = {Step::Bootp(), Step::ResolutionFailed(), Step::Wait(399ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, the unit's entry confirmed before the look: not already configured",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::SeenBefore(2s, Holder::kUnitItself), Step::Wait(400ms),
                   Step::Wait(4000ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, the unit's old entry that the kernel cannot confirm: not configured",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::SeenBefore(2s, Holder::kUnitItself), Step::Wait(5000ms),
                   Step::ResolutionFailed()},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, the unit confirmed after its old entry: already configured",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::SeenBefore(2s, Holder::kUnitItself), Step::Wait(5000ms),
                   Step::Seen(Holder::kUnitItself)},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kAlreadyConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "news from another interface does not end the look",
         .steps = {Step::Bootp(), Step::SeenOn(4, Holder::kUnitItself), Step::Wait(399ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "news from another interface does not make the unit configured",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::SeenOn(4, Holder::kUnitItself), Step::Wait(400ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "the loop woke late: unknown, looked at again, then served",
         .steps = {Step::Bootp(), Step::WakeLate(1500ms), Step::Wait(400ms)},
         .expect = {.replies = 5, .looks = 2, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, a look that never tells gives up after six more",
         .steps = {Step::TableUnread(), Step::LookAtStart(), Step::Wait(0ms), Step::Wait(60000ms),
                   Step::Wait(60000ms)},
         .expect = {.replies = 0, .looks = 7, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "news of the table lost: unknown, looked at again",
         .steps = {Step::Bootp(), Step::NewsLost(), Step::Wait(400ms)},
         .expect = {.replies = 0, .looks = 2, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a table that cannot be asked never frees; the held request waits on",
         .steps = {Step::TableUnread(), Step::Bootp(), Step::Wait(4000ms)},
         .expect = {.replies = 0, .looks = 11, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        // A DHCPDECLINE's options are in the broadcast offer: anyone on the link can send one.
        {.name = "a DECLINE with nobody else answering: not believed, the unit keeps its state",
         .steps = {Step::Request(), Step::Wait(400ms), Step::Decline(), Step::Wait(400ms)},
         .expect = {.replies = 1,
                    .looks = 2,
                    .events = Events{E::kAcknowledged, E::kConfigured, E::kDeclineUnconfirmed},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a DECLINE with only the unit answering: not believed",
         .steps = {Step::Request(), Step::Wait(400ms), Step::Decline(), Step::Seen(Holder::kUnitItself)},
         .expect = {.replies = 1,
                    .looks = 2,
                    .events = Events{E::kAcknowledged, E::kConfigured, E::kDeclineUnconfirmed},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a DECLINE with another device answering: declined",
         .steps = {Step::Request(), Step::Wait(400ms), Step::Decline(), Step::Seen(Holder::kOtherDevice)},
         .expect = {.replies = 1, .looks = 2, .events = Events{E::kAcknowledged, E::kConfigured, E::kDeclined},
                    .units = {{.configured = true, .verification = V::kNotActive, .inUse = false}},
                    .finished = true, .succeeded = false}},
        {.name = "a DECLINE whose look cannot tell: asked again, then judged",
         .steps = {Step::Request(), Step::Wait(400ms), Step::Decline(), Step::Remembered(), Step::Wait(9000ms),
                   Step::Seen(Holder::kOtherDevice)},
         .expect = {.replies = 1, .looks = 3, .events = Events{E::kAcknowledged, E::kConfigured, E::kDeclined},
                    .units = {{.configured = true, .verification = V::kNotActive, .inUse = false}},
                    .finished = true, .succeeded = false}},
        {.name = "a DECLINE while the offer's look runs is judged by it",
         .steps = {Step::Request(), Step::Decline(), Step::Seen(Holder::kOtherDevice)},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kDeclined, E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotActive, .inUse = true}},
                    .finished = true, .succeeded = false}},
        // Two links numbered alike (the same subnet on eth1 and on the interface of index 4):
        // news of the address from the other link says nothing of the unit's.
        {.name = "another device on the other link does not hold up the reply",
         .steps = {Step::Bootp(), Step::SeenOn(4, Holder::kOtherDevice), Step::Wait(400ms)},
         .expect = {.replies = 5, .looks = 1, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "a failed resolution on the other link does not free a remembered entry",
         .steps = {Step::Bootp(), Step::Remembered(), Step::ResolutionFailed(4), Step::Wait(400ms)},
         .expect = {.replies = 0, .looks = 1, .events = Events{},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "the unit seen on the other link does not make its answer count",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(2000ms), Step::Answer(),
                   Step::SeenOn(4, Holder::kUnitItself)},
         .expect = {.replies = 5, .looks = 2, .events = Events{E::kReplied, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        {.name = "another device on the other link does not confirm a DECLINE",
         .steps = {Step::Request(), Step::Wait(400ms), Step::Decline(), Step::SeenOn(4, Holder::kOtherDevice)},
         .expect = {.replies = 1, .looks = 2, .events = Events{E::kAcknowledged, E::kConfigured},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = false}},
                    .finished = false, .succeeded = false}},
        // A device is the unit only when all six bytes of its hardware address are the unit's.
        {.name = "a device off by the first byte only is another device",
         .steps = {Step::Bootp(), Step::Seen(Holder::kFirstByteOff)},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "a device off by the last byte only is another device",
         .steps = {Step::Bootp(), Step::Seen(Holder::kLastByteOff)},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "at start, a device off by the first byte only: in use, not already configured",
         .steps = {Step::LookAtStart(), Step::Wait(0ms), Step::Seen(Holder::kFirstByteOff)},
         .expect = {.replies = 0, .looks = 1, .events = Events{E::kAddressInUse},
                    .units = {{.configured = false, .verification = V::kNotStarted, .inUse = true}},
                    .finished = false, .succeeded = false}},
        {.name = "an answer from a device off by the first byte only does not count",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(2000ms), Step::Answer(),
                   Step::Seen(Holder::kFirstByteOff)},
         .expect = {.replies = 5, .looks = 2, .events = Events{E::kReplied, E::kConfigured, E::kAddressInUse},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = true}},
                    .finished = false, .succeeded = false,
                    .reason = ReasonCode::kAddressInUse}},
        {.name = "a DECLINE with a device off by the first byte only answering: declined",
         .steps = {Step::Request(), Step::Wait(400ms), Step::Decline(), Step::Seen(Holder::kFirstByteOff)},
         .expect = {.replies = 1, .looks = 2, .events = Events{E::kAcknowledged, E::kConfigured, E::kDeclined},
                    .units = {{.configured = true, .verification = V::kNotActive, .inUse = false}},
                    .finished = true, .succeeded = false}},
        // A configured unit whose verification answer came from another device at its address
        // ends for that device, not for want of an answer.
        {.name = "an answer from another device: the reason is that device",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(2000ms), Step::Answer(),
                   Step::Seen(Holder::kOtherDevice)},
         .expect = {.replies = 5, .looks = 2, .events = Events{E::kReplied, E::kConfigured, E::kAddressInUse},
                    .units = {{.configured = true, .verification = V::kPending, .inUse = true}},
                    .finished = false, .succeeded = false,
                    .reason = ReasonCode::kAddressInUse}},
        {.name = "an answer from another device: still that device once its window is over",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(2000ms), Step::Answer(),
                   Step::Seen(Holder::kOtherDevice), Step::Wait(2000ms), Step::Answer(),
                   Step::Seen(Holder::kOtherDevice), Step::Wait(10000ms)},
         .expect = {.replies = 5,
                    .looks = 3,
                    .events = Events{E::kReplied, E::kConfigured, E::kAddressInUse, E::kNotActive},
                    .units = {{.configured = true, .verification = V::kNotActive, .inUse = true}},
                    .finished = true, .succeeded = false,
                    .reason = ReasonCode::kAddressInUse}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The checker on, and eth1's address as every address of this host, for every case.
        Start(c, true, kEth1);
        for (const Step& step : c.steps) {
            Take(step);
        }
        ExpectOutcome(c.expect);
        // After the outcome, each decline and address-in-use event must name the right sender,
        // interface and device.
        ExpectEventDetails();
    }
}

// A unit whose SNMP window ended unanswered: on its own link its address is looked at once more,
// and only its own hardware address, confirmed since its verification began, tells "answers at its
// address, but not to SNMP" from an address where nothing answers. What already explains the
// silence (port unreachable, another device), a unit behind a relay and ping's verification need
// no look. The not active event names the reason the unit's row gives.
TEST_F(CommissionAddressCheck, WindowEndTellsAnAddressThatAnswersFromASilentOne) {
    using E = EventKind;
    using V = VerifyState;
    // The shared ending: a burst of five, the configured events, then not active; each row sets
    // its looks, its reason and, for the relayed unit, a single reply.
    const Outcome notActive = {.replies = 5,
                               .looks = 2,
                               .events = Events{E::kReplied, E::kConfigured, E::kNotActive},
                               .units = {{.configured = true, .verification = V::kNotActive}},
                               .finished = true,
                               .succeeded = false};
    // Copies the base and overrides looks, reason and replies.
    const auto with = [](Outcome outcome, std::size_t looks, ReasonCode reason, std::size_t replies = 5) {
        outcome.looks = looks;
        outcome.reason = reason;
        outcome.replies = replies;
        return outcome;
    };
    // Wait(400ms) lets the reply out and Wait(10000ms) runs the window to its end; the second look
    // is the one at that end. At that point an entry confirmed 10500 ms before dates from 100 ms
    // before the request, before verification began, so it is no answer; one confirmed 5000 ms
    // before dates from 5.4 s after the request and is the unit's. Unreachable, relayed and ping
    // rows make no look at the end.
    const StepCase cases[] = {
        {.name = "the unit itself answers at its address: no SNMP answer",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms), Step::Seen(Holder::kUnitItself)},
         .expect = with(notActive, 2, ReasonCode::kNoSnmpAnswer)},
        {.name = "nobody answers at its address: no answer",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms), Step::Wait(400ms)},
         .expect = with(notActive, 2, ReasonCode::kNoAnswer)},
        {.name = "another device answers at its address: not the unit's answer",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms), Step::Seen(Holder::kLastByteOff)},
         .expect = with(notActive, 2, ReasonCode::kNoAnswer)},
        {.name = "the unit only remembered from before its verification: no answer",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms),
                   Step::SeenBefore(10500ms, Holder::kUnitItself), Step::ResolutionFailed()},
         .expect = with(notActive, 2, ReasonCode::kNoAnswer)},
        {.name = "the unit confirmed since its verification began, before the look: no SNMP answer",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms),
                   Step::SeenBefore(5000ms, Holder::kUnitItself)},
         .expect = with(notActive, 2, ReasonCode::kNoSnmpAnswer)},
        {.name = "the look cannot tell, again and again: no answer in the end",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms), Step::TableUnread(), Step::NewsLost(),
                   Step::Wait(120000ms)},
         .expect = with(notActive, 2 + kStartCheckRepeats, ReasonCode::kNoAnswer)},
        {.name = "port unreachable: no agent, without a look",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(3000ms), Step::Unreachable(), Step::Wait(7000ms)},
         .expect = with(notActive, 1, ReasonCode::kNoAgent)},
        {.name = "port unreachable during the look: no agent",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms), Step::Unreachable(),
                   Step::Seen(Holder::kUnitItself)},
         .expect = with(notActive, 2, ReasonCode::kNoAgent)},
        {.name = "behind a relay: no look, no answer",
         .steps = {Step::Relayed(), Step::Wait(10000ms)},
         .expect = with(notActive, 0, ReasonCode::kNoAnswer, 1)},
        {.name = "verified by ping: an ARP answer without an echo reply stays no answer",
         .verify = VerifyMode::kPing,
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms), Step::Seen(Holder::kUnitItself)},
         .expect = with(notActive, 1, ReasonCode::kNoAnswer)},
        {.name = "an answer during the look is too late, and the look still ends it",
         .steps = {Step::Bootp(), Step::Wait(400ms), Step::Wait(10000ms), Step::Answer(),
                   Step::Seen(Holder::kUnitItself)},
         .expect = with(notActive, 2, ReasonCode::kNoSnmpAnswer)},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c, true, kEth1);
        for (const Step& step : c.steps) {
            Take(step);
        }
        ExpectOutcome(c.expect);
        // The last event is not active and names the reason the row expects for unit 0.
        ASSERT_EQ(observer.events.back().kind, E::kNotActive);
        EXPECT_EQ(observer.events.back().notActive, *c.expect.reason);
    }
}

// A held request keeps its own bytes: the reply to it carries its xid after other requests came
// and went meanwhile.
TEST_F(CommissionAddressCheck, HeldRequestIsAnsweredWithItsOwnXid) {
    MakeChecked({Unit(0x01, Ip(192, 0, 2, 21)), Unit(0x02, Ip(192, 0, 2, 22))});
    // Arrival with eth1's address as this host's only one.
    const ArrivalInterface arrival{3, "eth1", kEth1, kEth1, false, false};
    TestRequest first;
    first.hardware[5] = 0x01;
    // Each request carries its own xid, all 0x11 or all 0x22.
    std::memset(first.xid, 0x11, 4);
    TestRequest second;
    second.hardware[5] = 0x02;
    std::memset(second.xid, 0x22, 4);
    for (const TestRequest& request : {first, second}) {
        Request(request, arrival);
    }
    // Both requests wait on looks that end at the same deadline.
    EXPECT_EQ(server->NextDeadline(), now + kAddressCheckWait);
    // One timer call at that deadline releases both held requests, five sends each.
    server->HandleTimer(now + kAddressCheckWait, wall);
    ASSERT_EQ(transport.sent.size(), 10u);
    // Byte 4 is the first xid byte: the first burst carries the first request's, and the sixth
    // send begins the second's.
    EXPECT_EQ(transport.sent[0].packet[4], 0x11);
    EXPECT_EQ(transport.sent[5].packet[4], 0x22);
    EXPECT_TRUE(server->Finished());
}

// A unit whose address is being looked at when the file drops it leaves no look behind.
TEST_F(CommissionAddressCheck, ALookInFlightEndsWithItsUnitsRemoval) {
    MakeChecked({Numbered(1), Numbered(2)});
    TestRequest request;
    request.hardware[5] = 0x01;
    // The unit's request starts a look, with its deadline pending.
    Request(request);
    ASSERT_EQ(checker.checks.size(), 1u);
    ASSERT_TRUE(server->NextDeadline());

    // Dropping unit 0x01 counts one removal and leaves no deadline behind.
    const UnitsChange change = server->ReplaceUnits({Numbered(2)}, {}, now);
    EXPECT_EQ(change.removed, 1);
    EXPECT_FALSE(server->NextDeadline());
    // News of the dropped unit's address and a timer call a second later start nothing: no send,
    // no event.
    server->HandleNeighbour({Ip(192, 0, 2, 21), 3, {}, NeighbourState::kConfirmed, now}, now, wall);
    server->HandleTimer(now + seconds(1), wall);
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(observer.kinds.empty());

    // Listed again, it is looked at afresh, as a unit new to the list is at start.
    const LinkSubnet link[] = {kEth1Subnet};
    // Listing 0x01 again, with eth1's subnet given, has the timer call start a look for it, so the
    // check count rises to two.
    server->ReplaceUnits({Numbered(1), Numbered(2)}, link, now);
    server->HandleTimer(now, wall);
    EXPECT_EQ(checker.checks.size(), 2u);
}

// A unit of the new list and what it is expected to be after the file is read again.
struct Listed {
    UnitSettings unit = {};
    bool configured = false;
    VerifyState verification = VerifyState::kNotStarted;
};

struct ReloadCase {
    const char* name = "";
    std::vector<Listed> after = {};
    UnitsChange change = {};
    RunCounts counts = {};
    std::vector<in_addr_t> probed = {};  // the probes of the next 2 s
    bool finished = false;
};

TEST_F(CommissionServerTest, ReadingTheUnitsAgainKeepsTheStateOfEveryUnchangedUnit) {
    using V = VerifyState;
    UnitSettings named = Numbered(2);
    named.name = "pump 2";
    UnitSettings ownCommunity = Numbered(2);
    ownCommunity.options.community = "private1";
    UnitSettings moved = Numbered(2);
    moved.ipAddress = Ip(192, 0, 2, 32);
    UnitSettings otherMask = Numbered(2);
    otherMask.subnetMask = Ip(255, 255, 255, 128);
    UnitSettings otherGateway = Numbered(2);
    otherGateway.gateway = Ip(192, 0, 2, 2);
    // Before: 0x01 active, 0x02 configured and being probed, 0x03 never heard from.
    const Listed active{.unit = Numbered(1), .configured = true, .verification = V::kActive};
    const Listed probed{.unit = Numbered(2), .configured = true, .verification = V::kPending};
    const Listed silent{.unit = Numbered(3), .configured = false, .verification = V::kNotStarted};
    // A unit with its settings and no state: not configured and not started, as a unit added or
    // changed in the list comes out.
    const auto fresh = [](const UnitSettings& unit) { return Listed{.unit = unit}; };
    // Any change to a unit's address, mask, gateway, name or community makes it fresh: it loses
    // its configuration and its probe, and counts as changed, not added and removed. `waiting`
    // counts units not yet settled: in "all new" the one fresh unit, in "a unit added" the probed,
    // silent and new ones.
    const ReloadCase cases[] = {
        {.name = "the same list",
         .after = {active, probed, silent},
         .change = {},
         .counts = {.units = 3, .waiting = 2, .configured = 2, .active = 1, .verifying = true},
         .probed = {Ip(192, 0, 2, 22)},
         .finished = false},
        {.name = "in another order",
         .after = {silent, probed, active},
         .change = {},
         .counts = {.units = 3, .waiting = 2, .configured = 2, .active = 1, .verifying = true},
         .probed = {Ip(192, 0, 2, 22)},
         .finished = false},
        {.name = "a unit added",
         .after = {active, probed, silent, fresh(Numbered(4))},
         .change = {.added = 1},
         .counts = {.units = 4, .waiting = 3, .configured = 2, .active = 1, .verifying = true},
         .probed = {Ip(192, 0, 2, 22)},
         .finished = false},
        {.name = "the unit being probed removed",
         .after = {active, silent},
         .change = {.removed = 1},
         .counts = {.units = 2, .waiting = 1, .configured = 1, .active = 1, .verifying = true},
         .probed = {},
         .finished = false},
        {.name = "the silent one removed",
         .after = {active, probed},
         .change = {.removed = 1},
         .counts = {.units = 2, .waiting = 1, .configured = 2, .active = 1, .verifying = true},
         .probed = {Ip(192, 0, 2, 22)},
         .finished = false},
        {.name = "every unit but the active one removed",
         .after = {active},
         .change = {.removed = 2},
         .counts = {.units = 1, .waiting = 0, .configured = 1, .active = 1, .verifying = true},
         .probed = {},
         .finished = true},
        {.name = "all new",
         .after = {fresh(Numbered(5))},
         .change = {.added = 1, .removed = 3},
         .counts = {.units = 1, .waiting = 1, .configured = 0, .active = 0, .verifying = true},
         .probed = {},
         .finished = false},
        {.name = "its address changed",
         .after = {active, fresh(moved), silent},
         .change = {.changed = 1},
         .counts = {.units = 3, .waiting = 2, .configured = 1, .active = 1, .verifying = true},
         .probed = {},
         .finished = false},
        {.name = "its mask changed",
         .after = {active, fresh(otherMask), silent},
         .change = {.changed = 1},
         .counts = {.units = 3, .waiting = 2, .configured = 1, .active = 1, .verifying = true},
         .probed = {},
         .finished = false},
        {.name = "its gateway changed",
         .after = {active, fresh(otherGateway), silent},
         .change = {.changed = 1},
         .counts = {.units = 3, .waiting = 2, .configured = 1, .active = 1, .verifying = true},
         .probed = {},
         .finished = false},
        {.name = "its name changed",
         .after = {active, fresh(named), silent},
         .change = {.changed = 1},
         .counts = {.units = 3, .waiting = 2, .configured = 1, .active = 1, .verifying = true},
         .probed = {},
         .finished = false},
        {.name = "its community changed",
         .after = {active, fresh(ownCommunity), silent},
         .change = {.changed = 1},
         .counts = {.units = 3, .waiting = 2, .configured = 1, .active = 1, .verifying = true},
         .probed = {},
         .finished = false},
        {.name = "one added, one removed, one changed",
         .after = {fresh(moved), silent, fresh(Numbered(4))},
         .change = {.added = 1, .removed = 1, .changed = 1},
         .counts = {.units = 3, .waiting = 3, .configured = 0, .active = 0, .verifying = true},
         .probed = {},
         .finished = false},
        // The unit being verified keeps its place in the probe queue wherever the new list puts it.
        {.name = "the unit being probed listed first",
         .after = {probed, active, silent},
         .change = {},
         .counts = {.units = 3, .waiting = 2, .configured = 2, .active = 1, .verifying = true},
         .probed = {Ip(192, 0, 2, 22)},
         .finished = false},
    };
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        transport = FakeTransport{};
        // A fresh server for each case, unit 0x01 first.
        Make({Numbered(1), Numbered(2), Numbered(3)});
        TestRequest first;
        first.hardware[5] = 0x01;
        // Unit 0x01 is configured, probed at 2 s and answers; unit 0x02 is configured at 2 s, so
        // its first probe falls due at 4 s, a second after the list is read again.
        Request(first);
        Advance(seconds(2));
        Answer(Ip(192, 0, 2, 21));
        TestRequest second;
        second.hardware[5] = 0x02;
        Request(second);
        Advance(seconds(1));
        // The request-id unit 0x02's probes carry, which it must keep if it stays unchanged.
        const std::uint32_t keptId = UnitProbeId(*server, 1);
        transport.probes.clear();

        std::vector<UnitSettings> after;
        for (const Listed& listed : c.after) {
            after.push_back(listed.unit);
        }
        // No subnets are given, so the new list starts no look.
        const UnitsChange change = server->ReplaceUnits(after, {}, now);
        EXPECT_EQ(change.added, c.change.added);
        EXPECT_EQ(change.removed, c.change.removed);
        EXPECT_EQ(change.changed, c.change.changed);
        ASSERT_EQ(server->Units().size(), c.after.size());
        for (std::size_t k = 0; k < c.after.size(); ++k) {
            EXPECT_EQ(server->Units()[k].ipAddress, c.after[k].unit.ipAddress) << "unit " << k;
            EXPECT_EQ(UnitConfigured(*server, k), c.after[k].configured) << "unit " << k;
            EXPECT_EQ(UnitVerification(*server, k), c.after[k].verification) << "unit " << k;
            // A unit kept keeps its probes' request-id; every other draws one of its own.
            const std::uint32_t id = UnitProbeId(*server, k);
            // A pending unit here can only be the unchanged 0x02, which must keep its id.
            if (c.after[k].verification == V::kPending) {
                EXPECT_EQ(id, keptId) << "unit " << k;
            }
            // Every pair of units in the new list has distinct ids.
            for (std::size_t j = 0; j < k; ++j) {
                EXPECT_NE(id, UnitProbeId(*server, j)) << "units " << j << " and " << k;
            }
        }
        const RunCounts counts = server->Counts();
        EXPECT_EQ(counts.units, c.counts.units);
        EXPECT_EQ(counts.waiting, c.counts.waiting);
        EXPECT_EQ(counts.configured, c.counts.configured);
        EXPECT_EQ(counts.active, c.counts.active);
        EXPECT_EQ(server->Finished(), c.finished);
        // The probe that was due 1 s later still comes, and only for a unit still listed as it was.
        Advance(seconds(1));
        Advance(seconds(1));
        EXPECT_EQ(transport.probes, c.probed);

        // Every unit of the new list is served: the first one's request configures it.
        if (!c.after[0].configured) {
            TestRequest request;
            request.hardware[5] = c.after[0].unit.hardwareAddress[5];
            Request(request);
            EXPECT_TRUE(UnitConfigured(*server, 0));
            EXPECT_EQ(server->Counts().configured, c.counts.configured + 1);
        }
    }
}

TEST_F(CommissionServerTest, AnUnlistedUnitHeardIsServedOnceTheFileListsIt) {
    Make({Numbered(1)}, VerifyMode::kNone);
    TestRequest stranger;
    // Last byte 0x04, not yet listed: heard and kept among the unlisted, nothing sent.
    stranger.hardware[5] = 0x04;
    Request(stranger);
    ASSERT_EQ(server->Unlisted().size(), 1u);
    EXPECT_TRUE(transport.sent.empty());

    // The new list includes Numbered(4), which empties the unlisted set.
    server->ReplaceUnits({Numbered(1), Numbered(4)}, {}, now);
    EXPECT_TRUE(server->Unlisted().empty());
    // The same request now gets a burst of five and configures the unit at position 1, 192.0.2.24.
    Request(stranger);
    EXPECT_EQ(transport.sent.size(), 5u);
    EXPECT_TRUE(UnitConfigured(*server, 1));
    EXPECT_EQ(server->Units()[1].ipAddress, Ip(192, 0, 2, 24));
}

TEST_F(CommissionServerTest, CountsSayHowManyUnitsAreWaitedFor) {
    // Without verification a unit is done once configured or declined; with it, once its
    // verification ended either way.
    Make({Numbered(1), Numbered(2), Numbered(3)}, VerifyMode::kNone);
    TestRequest first;
    first.hardware[5] = 0x01;
    Request(first);
    // Three listed, one configured: two still waited for, and nothing being verified.
    RunCounts counts = server->Counts();
    EXPECT_EQ(counts.units, 3);
    EXPECT_EQ(counts.waiting, 2);
    EXPECT_EQ(counts.configured, 1);
    EXPECT_FALSE(counts.verifying);

    // The same first unit, now under SNMP verification.
    Make({Numbered(1), Numbered(2)});
    Request(first);
    EXPECT_EQ(server->Counts().waiting, 2);  // configured, not yet verified
    // Ten seconds: unit 0x01's window ends unanswered, so it is settled and only 0x02 is still
    // waited for.
    for (int i = 0; i < 5; ++i) {
        Advance(seconds(2));
    }
    counts = server->Counts();
    EXPECT_EQ(counts.waiting, 1);  // not active: given up on
    EXPECT_EQ(counts.configured, 1);
    EXPECT_EQ(counts.active, 0);
    EXPECT_TRUE(counts.verifying);
}

// A flood of made-up hardware addresses: at most kHeardShownPerWindow of them are shown in each
// window, and what a window left out is told once it ends, as one count. A listed unit is still
// answered while it lasts.
TEST(UnlistedFlood, NewAddressesAreShownAtABoundedRateAndTheRestCounted) {
    struct Case {
        const char* name;
        std::vector<int> perWindow;  // new addresses in each window, one after another
        std::vector<std::uint64_t> leftOut;  // the summaries' counts, in order
        bool endsInTheLastWindow = false;    // the run ends before its last window does
    };
    const std::uint64_t shown = kHeardShownPerWindow;
    const int all = static_cast<int>(shown);
    // Each row's leftOut is its window's count above kHeardShownPerWindow; a window at or below
    // that count gives no summary, and a run ending inside a window still reports that window's
    // count through TellLeftOut.
    const Case cases[] = {
        {"a few", {10}, {}},
        {"as many as are shown", {all}, {}},
        {"one more", {all + 1}, {1}},
        {"a flood", {all + 14200}, {14200}},
        {"two windows, each its own count", {all + 150, all + 50}, {150, 50}},
        {"a flood, then a quiet window", {all + 7, 3}, {7}},
        {"a flood that the run's end cuts short", {all + 14200}, {14200}, true},
        {"two windows, the run ending in the second", {all + 150, all + 50}, {150, 50}, true},
        {"a few, the run ending", {10}, {}, true},
    };
    // The default request's hardware address, so RequestBytes(TestRequest{}) below is the listed
    // unit's request.
    const std::uint8_t kListedHw[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTransport transport;
        FakeObserver observer;
        ServerSettings settings;
        settings.verify = VerifyMode::kNone;
        UnitSettings unit;
        std::memcpy(unit.hardwareAddress, kListedHw, 6);
        unit.ipAddress = Ip(192, 0, 2, 20);
        unit.subnetMask = Ip(255, 255, 255, 0);
        CommissionServer server({unit}, settings, transport, observer);
        const ArrivalInterface arrival{3, "eth1", kEth1, kEth1, false, false};
        SteadyTime now{seconds(1000)};
        // Counts made-up addresses across windows, so none repeats within a case: 02:00, then the
        // counter's low three bytes, then 01.
        std::uint32_t next = 0;
        for (const int count : c.perWindow) {
            const SteadyTime windowStart = now;
            for (int i = 0; i < count; ++i) {
                TestRequest stranger;
                stranger.messageType = dhcp::kDiscover;
                const std::uint8_t hw[] = {0x02, 0x00, static_cast<std::uint8_t>(next >> 16),
                                           static_cast<std::uint8_t>(next >> 8), static_cast<std::uint8_t>(next), 0x01};
                ++next;
                std::memcpy(stranger.hardware, hw, 6);
                // Spread over the first nine seconds of the window.
                now = windowStart + std::chrono::milliseconds(9000LL * i / std::max(count, 1));
                const std::vector<std::uint8_t> bytes = RequestBytes(stranger);
                server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, {});
            }
            // After the window's flood, the listed unit's BOOTP request must still get a send.
            const std::vector<std::uint8_t> listed = RequestBytes(TestRequest{});
            const std::size_t sent = transport.sent.size();
            server.HandleRequest(listed.data(), static_cast<int>(listed.size()), false, arrival, now, {});
            EXPECT_GT(transport.sent.size(), sent) << "the listed unit is answered amid the flood";
            // Comparing addresses picks the last window even when two windows have the same count.
            if (c.endsInTheLastWindow && &count == &c.perWindow.back()) {
                // At the run's end the unfinished window's left-out count is reported at once.
                server.TellLeftOut({});
                break;
            }
            // The window's summary is due at its end, whether or not another address comes.
            now = windowStart + kHeardWindow;
            // A deadline at the window's end is required only when something was left out.
            if (count > all) {
                ASSERT_EQ(server.NextDeadline(), std::optional<SteadyTime>(now));
            }
            server.HandleTimer(now, {});
            // The next window starts a second after this one ended.
            now += seconds(1);
        }
        std::vector<std::uint64_t> leftOut;
        std::size_t heard = 0;
        for (const CommissionEvent& event : observer.events) {
            heard += event.kind == EventKind::kHeard ? 1 : 0;
            if (event.kind == EventKind::kHeardLeftOut) {
                leftOut.push_back(event.notShown);
                EXPECT_EQ(event.notShownWithin, kHeardWindow);
            }
        }
        std::size_t expectedHeard = 0;
        for (const int count : c.perWindow) {
            // Each window shows at most kHeardShownPerWindow addresses.
            expectedHeard += std::min<std::size_t>(static_cast<std::size_t>(count), shown);
        }
        EXPECT_EQ(heard, expectedHeard);
        EXPECT_EQ(leftOut, c.leftOut);
        // The unlisted addresses kept stay within kUnlistedKept however many were heard.
        EXPECT_LE(server.Unlisted().size(), kUnlistedKept);
        EXPECT_FALSE(server.NextDeadline().has_value()) << "nothing more is due";
    }
}

}  // namespace
