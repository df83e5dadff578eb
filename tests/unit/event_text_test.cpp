// Commission's events as values and as the lines they become: the event each verdict reports,
// each kind's sentence and JSON object byte for byte, events that keep what they report after
// the request, its interface and the thread's last error are gone, and the closing summary.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commission/event_text.h"
#include "commission_fakes.h"
#include "commission_request.h"
#include "net/winsock.h"
#include "output/text_width.h"
#include "output/time_text.h"
#include "net/hardware_address_text.h"
#include "net/udp_socket.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// 2026-12-12T13:03:07.259Z.
const WallTime kTime{seconds(1797080587) + milliseconds(259)};
const InterfaceAddress kEth1[] = {{Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)}};
// The hardware address of the unit Unit() lists and of every event Event() builds. The
// expectations show a default TestRequest asks with it too, so its requests match that unit.
const std::array<std::uint8_t, 6> kHw = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};

// The summary as its pieces make it up, gathered.
std::string Gathered(const std::function<void(const TextSink&)>& write) {
    std::string text;
    // Each piece the writer hands to the sink is appended in order, so the result is the summary
    // as a stream of pieces would print it. SummaryComesARowAtATime inspects the pieces one by one
    // instead.
    write([&text](std::string_view piece) { text += piece; });
    return text;
}

// Runs one of the three summary writers into Gathered, for tests that compare the whole summary at
// once.
std::string SummaryText(const CommissionServer& server, RunEnd end) {
    return Gathered([&](const TextSink& out) { WriteSummaryText(server, end, out); });
}

std::string SummaryJson(const CommissionServer& server, RunEnd end, WallTime time) {
    return Gathered([&](const TextSink& out) { WriteSummaryJson(server, end, time, out); });
}

std::string SummaryCsv(const CommissionServer& server) {
    return Gathered([&](const TextSink& out) { WriteSummaryCsv(server, out); });
}

// Sets only kind, time, hardware and address. With no request attached, the sentence and JSON
// carry no interface and no message kind, as the configured, active and not-active cases show.
CommissionEvent Event(EventKind kind) {
    CommissionEvent event;
    event.kind = kind;
    event.time = kTime;
    event.hardwareAddress = kHw;
    event.address = Ip(192, 0, 2, 20);
    return event;
}

// Adds what the request told: its DHCP message type, with std::nullopt meaning a BOOTP request
// (the text calls it BOOTP), and the interface name held as an InterfaceNameText value from
// InterfaceNameOf.
CommissionEvent FromRequest(EventKind kind, std::optional<std::uint8_t> messageType, const char* interfaceName) {
    CommissionEvent event = Event(kind);
    event.request = RequestFacts{messageType, InterfaceNameOf(interfaceName), std::nullopt};
    return event;
}

// Every verdict maps to the event that reports it, except kNoAnswer, which reports none.
// kOtherServer is reported as kHeard, the same kind an unlisted unit's request gets, with the
// reason telling them apart.
TEST(CommissionEvent, EachVerdictReportsItsEvent) {
    const struct {
        Verdict verdict;
        std::optional<EventKind> event;
    } cases[] = {
        {Verdict::kReplied, EventKind::kReplied},
        {Verdict::kOffered, EventKind::kOffered},
        {Verdict::kAcknowledged, EventKind::kAcknowledged},
        {Verdict::kRefused, EventKind::kRefused},
        {Verdict::kOtherServer, EventKind::kHeard},
        {Verdict::kDeclined, EventKind::kDeclined},
        {Verdict::kNoAddressHere, EventKind::kNoAddressHere},
        {Verdict::kInformed, EventKind::kInformed},
        {Verdict::kNotOnLink, EventKind::kNotOnLink},
        {Verdict::kBadRelay, EventKind::kBadRelay},
        {Verdict::kNoAnswer, std::nullopt},
    };
    for (const auto& c : cases) {
        // A failing case is labelled with the verdict's underlying number.
        EXPECT_EQ(EventOf(c.verdict), c.event) << static_cast<int>(c.verdict);
    }
}

// Checks each event shape's sentence and JSON byte for byte. JSON keys come out in alphabetical
// order because nlohmann::json's default object keeps its keys sorted, so a new field must go into
// its sorted place in the expected strings.
TEST(EventText, EachKindAsASentenceAndAsJson) {
    struct Case {
        CommissionEvent event;
        const char* text;
        const char* json;
    };
    // An address of 0 means no listed unit: this heard event's JSON has no ip key at all, and the
    // sentence says the sender is not in the list.
    CommissionEvent unlisted = FromRequest(EventKind::kHeard, dhcp::kDiscover, "eth1");
    unlisted.address = 0;
    // Heard because the DHCPREQUEST names another server. That server's address goes into the
    // sentence and into a server key, and the reason reads another server instead of not in the
    // list.
    CommissionEvent otherServer = FromRequest(EventKind::kHeard, dhcp::kRequest, "eth1");
    otherServer.reason = HeardReason::kOtherServer;
    otherServer.otherServer = Ip(192, 0, 2, 9);
    // No message type marks a BOOTP request, and both forms call it BOOTP.
    CommissionEvent bootpHeard = FromRequest(EventKind::kHeard, std::nullopt, "eth1");
    // A type with no name is shown by its number, as DHCP type 99.
    CommissionEvent unnamedType = FromRequest(EventKind::kHeard, 99, "eth1");
    // A set relay adds "through the relay" to the sentence and a relay key to the JSON.
    CommissionEvent offered = FromRequest(EventKind::kOffered, dhcp::kDiscover, "eth1");
    offered.relay = Ip(198, 51, 100, 1);
    // The 4 of 5 sends delivered appear only in the sentence; the replied JSON carries no send
    // counts.
    CommissionEvent replied = FromRequest(EventKind::kReplied, std::nullopt, "eth1");
    replied.sendsDelivered = 4;
    replied.sendsTried = 5;
    // The refused address is the one the client requested. The sentence names it and the unit's
    // own address. The JSON keeps it under requested and names the event nak, after the DHCPNAK.
    CommissionEvent refused = FromRequest(EventKind::kRefused, dhcp::kRequest, "eth1");
    refused.refused = Ip(192, 0, 2, 99);
    // Built from a BOOTP request with its vendor magic bytes set, then turned into a not-on-link
    // event. The bytes print as dotted hex in the sentence and under vendor_magic in the JSON.
    CommissionEvent vendorMagic = FromRequest(EventKind::kReplied, std::nullopt, "eth1");
    vendorMagic.request->vendorMagic = std::array<std::uint8_t, 4>{0x43, 0x4D, 0x55, 0x00};
    vendorMagic.kind = EventKind::kNotOnLink;
    // Not on link through a relay: the sentence measures the address against the relay's subnet
    // instead of eth1's.
    CommissionEvent relayedOff = FromRequest(EventKind::kNotOnLink, dhcp::kDiscover, "eth1");
    relayedOff.relay = Ip(203, 0, 113, 1);
    // relayFault picks the reason given. kLoopback yields "a loopback address is no relay" and
    // relay_fault loopback.
    CommissionEvent badRelay = FromRequest(EventKind::kBadRelay, dhcp::kDiscover, "eth1");
    badRelay.relay = Ip(127, 0, 0, 1);
    badRelay.relayFault = RelayFault::kLoopback;
    // A failed send with a request and a relay names the relay as the target. The error code
    // reaches only the sentence; the JSON adds the relay and the request's interface and kind.
    CommissionEvent relayFailed = FromRequest(EventKind::kSendFailed, dhcp::kDiscover, "eth1");
    relayFailed.relay = Ip(198, 51, 100, 1);
    relayFailed.error = WSAENETUNREACH;
    // A flood summary carries a count and a window, not a unit. Its JSON holds only count, time
    // and within_s, although Event filled in a hardware address and an address.
    CommissionEvent notShown = Event(EventKind::kHeardLeftOut);
    notShown.notShown = 14200;
    notShown.notShownWithin = std::chrono::seconds(10);
    // The same summary with a count of 1, to check the singular "address" and the absence of
    // thousands grouping, against the 14,200 above.
    CommissionEvent oneNotShown = notShown;
    oneNotShown.notShown = 1;
    // Only protocol decides between DHCP and BOOTP in the configured line; there is no request
    // here.
    CommissionEvent configured = Event(EventKind::kConfigured);
    configured.protocol = Protocol::kDhcp;
    CommissionEvent bootpConfigured = Event(EventKind::kConfigured);
    bootpConfigured.protocol = Protocol::kBootp;
    // verifyWithin of 60 s appears as within_s in the JSON. With no notActive reason set, the
    // reason is the no-answer one.
    CommissionEvent notActive = Event(EventKind::kNotActive);
    notActive.verifyWithin = seconds(60);
    // Copies of notActive that differ only in their reason code. The address-in-use copy also
    // names the holder, and its JSON drops within_s and adds in_use_by and this_host.
    CommissionEvent noAgent = notActive;
    noAgent.notActive = ReasonCode::kNoAgent;
    CommissionEvent noSnmpAnswer = notActive;
    noSnmpAnswer.notActive = ReasonCode::kNoSnmpAnswer;
    CommissionEvent notActiveInUse = notActive;
    notActiveInUse.notActive = ReasonCode::kAddressInUse;
    notActiveInUse.holder.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};
    // Without a request, the failed send names the unit and its address, and its JSON has no
    // interface or kind.
    CommissionEvent sendFailed = Event(EventKind::kSendFailed);
    sendFailed.error = WSAENETUNREACH;
    // In use when the request arrived. The holder is another device, so this_host is false and
    // seen is request.
    CommissionEvent inUseAtRequest = FromRequest(EventKind::kAddressInUse, dhcp::kDiscover, "eth1");
    inUseAtRequest.holder.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};
    // In use at start. The holder's second field set to true makes the sentence say "this host"
    // and sets this_host to true.
    CommissionEvent inUseAtStart = Event(EventKind::kAddressInUse);
    inUseAtStart.seen = InUseSeen::kAtStart;
    inUseAtStart.holder = {{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, true};
    // sender is where the DHCPDECLINE came from, shown as from. With checked left false, the
    // sentence blames "the network" rather than a device.
    CommissionEvent declined = FromRequest(EventKind::kDeclined, dhcp::kDecline, "eth1");
    declined.sender = Ip(198, 51, 100, 7);
    // The same decline once checked, with another device seen at the address; the sentence names
    // that device.
    CommissionEvent declineSeen = declined;
    declineSeen.checked = true;
    declineSeen.holder.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};
    // The decline could not be confirmed. Here it came from the declined address itself.
    CommissionEvent declineUnconfirmed = FromRequest(EventKind::kDeclineUnconfirmed, dhcp::kDecline, "eth1");
    declineUnconfirmed.sender = Ip(192, 0, 2, 20);
    // In use because the answer at the address came from another hardware address; seen is answer.
    CommissionEvent inUseAnswered = Event(EventKind::kAddressInUse);
    inUseAnswered.seen = InUseSeen::kAnswered;
    inUseAnswered.holder.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0xEE};

    // leftOut holds the option number, the reply's message type, the option's size and the size
    // limit, in that order. Traced through the sentence: option 61 of 257 bytes was left out of a
    // DHCPOFFER that would otherwise exceed 576 bytes.
    CommissionEvent leftOut = FromRequest(EventKind::kOptionLeftOut, dhcp::kDiscover, "eth1");
    leftOut.relay = Ip(198, 51, 100, 1);
    leftOut.leftOut = {61, dhcp::kOffer, 257, 576};
    // A reply type of 0 for a BOOTP request is named "BOOTP reply" in both forms.
    CommissionEvent bootpLeftOut = FromRequest(EventKind::kOptionLeftOut, std::nullopt, "eth1");
    bootpLeftOut.leftOut = {82, 0, 257, 576};

    const Case cases[] = {
        {leftOut,
         "Option 61 (257 bytes) left out of the DHCPOFFER to 12:34:56:78:9A:BC on eth1 through the relay "
         "198.51.100.1: the reply would exceed 576 bytes",
         R"({"event":"option_left_out","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPDISCOVER","limit":576,"option":61,"option_bytes":257,"relay":"198.51.100.1",)"
         R"("reply":"DHCPOFFER","time":"2026-12-12T13:03:07.259Z"})"},
        {bootpLeftOut,
         "Option 82 (257 bytes) left out of the BOOTP reply to 12:34:56:78:9A:BC on eth1: the reply would exceed "
         "576 bytes",
         R"({"event":"option_left_out","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"BOOTP","limit":576,"option":82,"option_bytes":257,"reply":"BOOTP reply",)"
         R"("time":"2026-12-12T13:03:07.259Z"})"},
        {unlisted, "Heard DHCPDISCOVER from 12:34:56:78:9A:BC on eth1: not in the list",
         R"({"event":"heard","hw":"12:34:56:78:9A:BC","interface":"eth1","kind":"DHCPDISCOVER",)"
         R"("reason":"not in the list","time":"2026-12-12T13:03:07.259Z"})"},
        {otherServer,
         "Heard DHCPREQUEST from 12:34:56:78:9A:BC on eth1 for the server 192.0.2.9, not this one: not answered",
         R"({"event":"heard","hw":"12:34:56:78:9A:BC","interface":"eth1","kind":"DHCPREQUEST",)"
         R"("reason":"another server","server":"192.0.2.9","time":"2026-12-12T13:03:07.259Z"})"},
        {bootpHeard, "Heard BOOTP request from 12:34:56:78:9A:BC on eth1: not in the list",
         R"({"event":"heard","hw":"12:34:56:78:9A:BC","interface":"eth1","kind":"BOOTP",)"
         R"("reason":"not in the list","time":"2026-12-12T13:03:07.259Z"})"},
        {unnamedType, "Heard DHCP type 99 from 12:34:56:78:9A:BC on eth1: not in the list",
         R"({"event":"heard","hw":"12:34:56:78:9A:BC","interface":"eth1","kind":"DHCP type 99",)"
         R"("reason":"not in the list","time":"2026-12-12T13:03:07.259Z"})"},
        {offered, "Offered 192.0.2.20 to 12:34:56:78:9A:BC on eth1 through the relay 198.51.100.1",
         R"({"event":"offered","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPDISCOVER","relay":"198.51.100.1","time":"2026-12-12T13:03:07.259Z"})"},
        {FromRequest(EventKind::kAcknowledged, dhcp::kRequest, "eth1"),
         "Acknowledged 192.0.2.20 for 12:34:56:78:9A:BC on eth1",
         R"({"event":"acknowledged","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPREQUEST","time":"2026-12-12T13:03:07.259Z"})"},
        {replied, "Replied to the BOOTP request of 12:34:56:78:9A:BC on eth1 with 192.0.2.20: 4 of 5 sends went out",
         R"({"event":"replied","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"BOOTP","time":"2026-12-12T13:03:07.259Z"})"},
        {refused, "Refused 192.0.2.99 to 12:34:56:78:9A:BC on eth1 (DHCPNAK): its address is 192.0.2.20",
         R"({"event":"nak","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPREQUEST","requested":"192.0.2.99","time":"2026-12-12T13:03:07.259Z"})"},
        // Believed unchecked (through a relay), or after another device was seen answering.
        {declined,
         "12:34:56:78:9A:BC declined 192.0.2.20 (DHCPDECLINE from 198.51.100.7 on eth1): the address is in use on "
         "the network",
         R"({"event":"declined","from":"198.51.100.7","hw":"12:34:56:78:9A:BC","interface":"eth1",)"
         R"("ip":"192.0.2.20","kind":"DHCPDECLINE","time":"2026-12-12T13:03:07.259Z"})"},
        {declineSeen,
         "12:34:56:78:9A:BC declined 192.0.2.20 (DHCPDECLINE from 198.51.100.7 on eth1): 02:00:00:00:00:EE answers "
         "there now",
         R"({"event":"declined","from":"198.51.100.7","hw":"12:34:56:78:9A:BC","in_use_by":"02:00:00:00:00:EE",)"
         R"("interface":"eth1","ip":"192.0.2.20","kind":"DHCPDECLINE","this_host":false,)"
         R"("time":"2026-12-12T13:03:07.259Z"})"},
        {declineUnconfirmed,
         "DHCPDECLINE for 192.0.2.20 of 12:34:56:78:9A:BC from 192.0.2.20 on eth1 not confirmed: nobody else "
         "answers there",
         R"({"event":"decline_unconfirmed","from":"192.0.2.20","hw":"12:34:56:78:9A:BC","interface":"eth1",)"
         R"("ip":"192.0.2.20","kind":"DHCPDECLINE","time":"2026-12-12T13:03:07.259Z"})"},
        {FromRequest(EventKind::kInformed, dhcp::kInform, "eth1"),
         "Answered the DHCPINFORM of 12:34:56:78:9A:BC at 192.0.2.20 on eth1",
         R"({"event":"informed","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPINFORM","time":"2026-12-12T13:03:07.259Z"})"},
        {vendorMagic,
         "Not answering BOOTP request (vendor magic 43.4d.55.00) of 12:34:56:78:9A:BC on eth1: its address "
         "192.0.2.20 is not in a subnet of eth1",
         R"({"event":"not_on_link","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"BOOTP","time":"2026-12-12T13:03:07.259Z","vendor_magic":"43.4d.55.00"})"},
        {relayedOff,
         "Not answering DHCPDISCOVER of 12:34:56:78:9A:BC on eth1: its address 192.0.2.20 is not in the subnet of "
         "the relay 203.0.113.1",
         R"({"event":"not_on_link","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPDISCOVER","relay":"203.0.113.1","time":"2026-12-12T13:03:07.259Z"})"},
        {badRelay,
         "Not answering DHCPDISCOVER of 12:34:56:78:9A:BC on eth1 through 127.0.0.1: a loopback address is no relay",
         R"({"event":"bad_relay","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPDISCOVER","relay":"127.0.0.1","relay_fault":"loopback","time":"2026-12-12T13:03:07.259Z"})"},
        {relayFailed,
         "Sending to the relay 198.51.100.1 for 12:34:56:78:9A:BC at 192.0.2.20 failed: WSAENETUNREACH:",
         R"({"event":"send_failed","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPDISCOVER","relay":"198.51.100.1","time":"2026-12-12T13:03:07.259Z"})"},
        {configured, "12:34:56:78:9A:BC configured with 192.0.2.20 (DHCP)",
         R"({"event":"configured","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","kind":"DHCP",)"
         R"("time":"2026-12-12T13:03:07.259Z"})"},
        {bootpConfigured, "12:34:56:78:9A:BC configured with 192.0.2.20 (BOOTP)",
         R"({"event":"configured","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","kind":"BOOTP",)"
         R"("time":"2026-12-12T13:03:07.259Z"})"},
        {FromRequest(EventKind::kAskedAgain, dhcp::kRequest, "eth1"),
         "12:34:56:78:9A:BC asked again (DHCPREQUEST on eth1): answered with 192.0.2.20",
         R"({"event":"asked_again","hw":"12:34:56:78:9A:BC","interface":"eth1","ip":"192.0.2.20",)"
         R"("kind":"DHCPREQUEST","time":"2026-12-12T13:03:07.259Z"})"},
        {Event(EventKind::kActive), "12:34:56:78:9A:BC at 192.0.2.20 is active",
         R"({"event":"active","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","time":"2026-12-12T13:03:07.259Z"})"},
        {notActive, "12:34:56:78:9A:BC at 192.0.2.20 is not active: no answer to the probe within 60 s",
         R"({"event":"not_active","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","reason":"no_answer",)"
         R"("time":"2026-12-12T13:03:07.259Z","within_s":60})"},
        {noAgent, "12:34:56:78:9A:BC at 192.0.2.20 is not active: up, but no SNMP agent (port unreachable)",
         R"({"event":"not_active","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","reason":"no_agent",)"
         R"("time":"2026-12-12T13:03:07.259Z","within_s":60})"},
        {noSnmpAnswer,
         "12:34:56:78:9A:BC at 192.0.2.20 is not active: answers at its address, but not to SNMP: a wrong "
         "community, or an agent that drops the request",
         R"({"event":"not_active","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","reason":"no_snmp_answer",)"
         R"("time":"2026-12-12T13:03:07.259Z","within_s":60})"},
        {notActiveInUse, "12:34:56:78:9A:BC at 192.0.2.20 is not active: address in use by 02:00:00:00:00:EE",
         R"({"event":"not_active","hw":"12:34:56:78:9A:BC","in_use_by":"02:00:00:00:00:EE","ip":"192.0.2.20",)"
         R"("reason":"address_in_use","this_host":false,"time":"2026-12-12T13:03:07.259Z"})"},
        {FromRequest(EventKind::kNoAddressHere, dhcp::kDiscover, "eth2"),
         "DHCP needs an IPv4 address on eth2: answering only BOOTP there",
         R"({"event":"no_address","hw":"12:34:56:78:9A:BC","interface":"eth2","ip":"192.0.2.20",)"
         R"("kind":"DHCPDISCOVER","time":"2026-12-12T13:03:07.259Z"})"},
        {sendFailed, "Sending to 12:34:56:78:9A:BC at 192.0.2.20 failed: WSAENETUNREACH:",
         R"({"event":"send_failed","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","time":"2026-12-12T13:03:07.259Z"})"},
        {inUseAtRequest,
         "Not answering DHCPDISCOVER of 12:34:56:78:9A:BC on eth1: its address 192.0.2.20 is in use: "
         "02:00:00:00:00:EE answers there now",
         R"({"event":"address_in_use","hw":"12:34:56:78:9A:BC","in_use_by":"02:00:00:00:00:EE","interface":"eth1",)"
         R"("ip":"192.0.2.20","kind":"DHCPDISCOVER","reason":"address_in_use","seen":"request","this_host":false,)"
         R"("time":"2026-12-12T13:03:07.259Z"})"},
        {inUseAtStart, "192.0.2.20 of 12:34:56:78:9A:BC is in use: this host (02:00:00:00:00:01) answers there now",
         R"({"event":"address_in_use","hw":"12:34:56:78:9A:BC","in_use_by":"02:00:00:00:00:01","ip":"192.0.2.20",)"
         R"("reason":"address_in_use","seen":"start","this_host":true,"time":"2026-12-12T13:03:07.259Z"})"},
        {inUseAnswered,
         "The answer at 192.0.2.20 came from 02:00:00:00:00:EE, not from 12:34:56:78:9A:BC: the address is in use",
         R"({"event":"address_in_use","hw":"12:34:56:78:9A:BC","in_use_by":"02:00:00:00:00:EE","ip":"192.0.2.20",)"
         R"("reason":"address_in_use","seen":"answer","this_host":false,"time":"2026-12-12T13:03:07.259Z"})"},
        {Event(EventKind::kAlreadyConfigured), "12:34:56:78:9A:BC answers at 192.0.2.20 now: already configured",
         R"({"event":"already_configured","hw":"12:34:56:78:9A:BC","ip":"192.0.2.20",)"
         R"("time":"2026-12-12T13:03:07.259Z"})"},
        // What a flood of new unlisted addresses left out: a count, no unit's addresses.
        {notShown, "and 14,200 more unlisted addresses in the last 10 s",
         R"({"count":14200,"event":"heard_left_out","time":"2026-12-12T13:03:07.259Z","within_s":10})"},
        {oneNotShown, "and 1 more unlisted address in the last 10 s",
         R"({"count":1,"event":"heard_left_out","time":"2026-12-12T13:03:07.259Z","within_s":10})"},
        // A name is echoed escaped in a sentence, and as the kernel gives it (JSON-escaped) in JSON.
        {FromRequest(EventKind::kAcknowledged, dhcp::kRequest, "e\x1b[2J"),
         "Acknowledged 192.0.2.20 for 12:34:56:78:9A:BC on e\\x1b[2J",
         R"({"event":"acknowledged","hw":"12:34:56:78:9A:BC","interface":"e\u001b[2J","ip":"192.0.2.20",)"
         R"("kind":"DHCPREQUEST","time":"2026-12-12T13:03:07.259Z"})"},
        // Linux lets a name hold any byte: one that is not UTF-8 is escaped in a sentence and
        // becomes U+FFFD in JSON, where the library would otherwise throw and end the program.
        {FromRequest(EventKind::kOffered, dhcp::kDiscover, "e\xff\x9b" "0"),
         "Offered 192.0.2.20 to 12:34:56:78:9A:BC on e\\xff\\x9b0",
         R"({"event":"offered","hw":"12:34:56:78:9A:BC","interface":"e)" "\xef\xbf\xbd\xef\xbf\xbd" R"(0",)"
         R"("ip":"192.0.2.20","kind":"DHCPDISCOVER","time":"2026-12-12T13:03:07.259Z"})"},
        {FromRequest(EventKind::kHeard, dhcp::kDiscover, "\xe2\x80\xae" "0hte"),
         "Heard DHCPDISCOVER from 12:34:56:78:9A:BC on \\xe2\\x80\\xae0hte: not in the list",
         R"({"event":"heard","hw":"12:34:56:78:9A:BC","interface":")" "\xe2\x80\xae" "0hte"
         R"(","kind":"DHCPDISCOVER","reason":"not in the list","time":"2026-12-12T13:03:07.259Z"})"},
    };
    // Each case is checked in both forms. A JSON mismatch is labelled with the expected sentence,
    // to tell cases apart.
    for (const Case& c : cases) {
        EXPECT_EQ(EventText(c.event), c.text);
        EXPECT_EQ(EventJson(c.event), c.json) << c.text;
    }
}

// false reports the interface gone and true reports it back. For a name that is not UTF-8, each of
// its two such bytes becomes its own replacement sequence in the JSON.
TEST(EventText, InterfaceChangesAsJson) {
    EXPECT_EQ(InterfaceChangeJson("eth1", false, kTime),
              R"({"event":"interface_gone","interface":"eth1","time":"2026-12-12T13:03:07.259Z"})");
    EXPECT_EQ(InterfaceChangeJson("eth1", true, kTime),
              R"({"event":"interface_back","interface":"eth1","time":"2026-12-12T13:03:07.259Z"})");
    EXPECT_EQ(InterfaceChangeJson("e\xfe\xff", true, kTime),
              R"({"event":"interface_back","interface":"e)" "\xef\xbf\xbd\xef\xbf\xbd"
              R"(","time":"2026-12-12T13:03:07.259Z"})");
}

// The status line and the progress event: the units waited for, with and without verifying, one
// unit or many.
TEST(EventText, ProgressAsALineAndAsJson) {
    // RunCounts holds units, waiting, configured, active and whether verifying, in that order, as
    // the first case's line shows.
    struct Case {
        RunCounts counts;
        const char* line;
        const char* json;
    };
    // Without verifying, the line leaves active out while the JSON still carries active 0. A count
    // of 1 takes the singular "unit".
    const Case cases[] = {
        {{40, 3, 37, 35, true}, "Waiting for 3 of 40 units: 37 configured, 35 active",
         R"({"active":35,"configured":37,"event":"progress","time":"2026-12-12T13:03:07.259Z","units":40,"waiting":3})"},
        {{40, 3, 37, 0, false}, "Waiting for 3 of 40 units: 37 configured",
         R"({"active":0,"configured":37,"event":"progress","time":"2026-12-12T13:03:07.259Z","units":40,"waiting":3})"},
        {{1, 1, 0, 0, true}, "Waiting for 1 of 1 unit: 0 configured, 0 active",
         R"({"active":0,"configured":0,"event":"progress","time":"2026-12-12T13:03:07.259Z","units":1,"waiting":1})"},
        // Configured but not yet verified: still waited for.
        {{2, 2, 2, 0, true}, "Waiting for 2 of 2 units: 2 configured, 0 active",
         R"({"active":0,"configured":2,"event":"progress","time":"2026-12-12T13:03:07.259Z","units":2,"waiting":2})"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels both checks of a case with its expected line.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProgressText(c.counts), c.line);
        EXPECT_EQ(ProgressJson(c.counts, kTime), c.json);
    }
}

// What a SIGHUP did to the units, and why it left them as they were.
TEST(EventText, UnitsReadAgainAndKept) {
    // The three numbers are added, removed and changed, in the line's order. A serving count of 1
    // takes the singular "unit".
    EXPECT_EQ(UnitsChangeText({1, 0, 0}, 41), "Units file read again: 1 added, 0 removed, 0 changed; serving 41 units");
    EXPECT_EQ(UnitsChangeText({0, 2, 1}, 1), "Units file read again: 0 added, 2 removed, 1 changed; serving 1 unit");
    EXPECT_EQ(UnitsChangeJson({1, 2, 3}, 40, kTime),
              R"({"added":1,"changed":3,"event":"units_read_again","removed":2,"time":"2026-12-12T13:03:07.259Z","units":40})");
    struct Case {
        UnitsKept why;
        int units;
        const char* line;
        const char* json;
    };
    // Each reason the units were kept maps to a sentence and a why code. For the command-line unit
    // the sentence names no count, while the JSON still carries units 1.
    const Case cases[] = {
        {UnitsKept::kUnreadable, 40, "Units file not read again: still serving the 40 units read before",
         R"({"event":"units_kept","time":"2026-12-12T13:03:07.259Z","units":40,"why":"unreadable"})"},
        {UnitsKept::kStandardInput, 1, "Units read from standard input cannot be read again: still serving 1 unit",
         R"({"event":"units_kept","time":"2026-12-12T13:03:07.259Z","units":1,"why":"standard_input"})"},
        {UnitsKept::kCommandLine, 1, "No units file to read again: still serving the unit of the command line",
         R"({"event":"units_kept","time":"2026-12-12T13:03:07.259Z","units":1,"why":"command_line"})"},
        {UnitsKept::kChanged, 40, "Units file changed while it was read: still serving the 40 units read before",
         R"({"event":"units_kept","time":"2026-12-12T13:03:07.259Z","units":40,"why":"changed"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(UnitsKeptText(c.why, c.units), c.line);
        EXPECT_EQ(UnitsKeptJson(c.why, c.units, kTime), c.json);
    }
}

// A name longer than the buffer keeps its first kInterfaceNameSize - 1 bytes and a terminating
// zero, so data() reads as a C string. With 8 bytes too many, the last 9 bytes of the name are
// dropped.
TEST(EventText, AnInterfaceNameLongerThanTheRoomIsCutAndEnded) {
    const std::string name(kInterfaceNameSize + 8, 'x');
    const InterfaceNameText text = InterfaceNameOf(name.c_str());
    EXPECT_EQ(std::string(text.data()), name.substr(0, kInterfaceNameSize - 1));
}

UnitSettings Unit() {
    UnitSettings unit;
    std::memcpy(unit.hardwareAddress, kHw.data(), 6);
    unit.ipAddress = Ip(192, 0, 2, 20);
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = Ip(192, 0, 2, 1);
    return unit;
}

// Events are queued and shown later, when the datagram's buffer, the interface's name and the
// thread's last socket error hold something else.
TEST(EventText, EventsKeepWhatTheyReportAfterItsSourcesAreGone) {
    // Every send fails.
    FakeTransport transport;
    // Far more queued failures than the sends this test makes, so every send of the reply fails
    // with WSAENETUNREACH; a probe would fail the same way.
    transport.failNext = 1000;
    transport.failWith = WSAENETUNREACH;
    transport.probeOutcome = [](Ipv4Net) { return WSAENETUNREACH; };
    FakeObserver observer;
    ServerSettings settings;
    // No verifying, so the reported events end with the reply and the stranger's heard event.
    settings.verify = VerifyMode::kNone;
    CommissionServer server({Unit()}, settings, transport, observer);
    // A writable buffer rather than a literal, so the test can overwrite what the arrival's name
    // points at.
    char name[kInterfaceNameSize] = "eth1";
    std::vector<std::uint8_t> bytes = RequestBytes(TestRequest{});
    // A DHCPDISCOVER whose first hardware byte differs from the listed unit's; it is unlisted and
    // yields a heard event.
    TestRequest stranger;
    stranger.hardware[0] = 0x02;
    stranger.messageType = dhcp::kDiscover;
    std::vector<std::uint8_t> strangerBytes = RequestBytes(stranger);
    // Interface index 3, the number the other tests give eth1, named by the buffer above.
    const ArrivalInterface arrival{3, name, kEth1, kEth1, false, false};
    const SteadyTime now{seconds(1000)};
    server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, kTime);
    server.HandleRequest(strangerBytes.data(), static_cast<int>(strangerBytes.size()), false, arrival, now, kTime);

    // Spoils every source an event might still read before the events become text: both datagrams,
    // the interface name and the thread's last socket error.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xEE});
    std::fill(strangerBytes.begin(), strangerBytes.end(), std::uint8_t{0xEE});
    std::strcpy(name, "gone");
    SetLastSocketError(0);

    std::vector<std::string> lines;
    for (const CommissionEvent& event : observer.events) {
        lines.push_back(EventText(event));
    }
    // Five sends tried and five failed, each with its own event, then the reply summed up as 0 of
    // 5. The text still shows eth1, WSAENETUNREACH and DHCPDISCOVER from before the spoiling.
    std::vector<std::string> expected(5, "Sending to 12:34:56:78:9A:BC at 192.0.2.20 failed: WSAENETUNREACH:");
    expected.push_back("Replied to the BOOTP request of 12:34:56:78:9A:BC on eth1 with 192.0.2.20: 0 of 5 sends went out");
    expected.push_back("Heard DHCPDISCOVER from 02:34:56:78:9A:BC on eth1: not in the list");
    EXPECT_EQ(lines, expected);
    // The message type is held as a value in the event's request facts, not read back from the
    // overwritten datagram.
    EXPECT_EQ(observer.events.back().request->messageType, std::optional<std::uint8_t>(dhcp::kDiscover));
}

// One unit configured by BOOTP and verified, one that never asks; the summary is checked as a
// table and as JSON.
TEST(EventText, SummaryAsATableAndAsJson) {
    FakeObserver observer;
    FakeTransport transport;
    // A second listed unit at .21 with its last hardware byte changed; it never asks.
    UnitSettings second = Unit();
    second.hardwareAddress[5] = 0xBD;
    second.ipAddress = Ip(192, 0, 2, 21);
    ServerSettings settings;
    // SNMP verifying, so the configured unit is probed, and the table and end line show
    // verification.
    settings.verify = VerifyMode::kSnmp;
    CommissionServer server({Unit(), second}, settings, transport, observer);
    const std::vector<std::uint8_t> bytes = RequestBytes(TestRequest{});
    server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false,
                         ArrivalInterface{3, "eth1", kEth1, kEth1, false, false}, SteadyTime{seconds(1000)}, kTime);
    // The timer 2 s after the reply is when the probe goes out; the no-route test's probe fails at
    // the same point.
    server.HandleTimer(SteadyTime{seconds(1002)}, kTime);
    // An SNMP answer from the unit's address on port 161 carrying the probe's id, read from the
    // server by UnitProbeId, makes the unit active.
    const std::vector<std::uint8_t> answer = SnmpGetResponse(UnitProbeId(server, 0));
    server.HandleProbeAnswer(MakeSocketAddress(Ip(192, 0, 2, 20), htons(161)), answer, SteadyTime{}, kTime);

    // The default request gets a BOOTP reply, so protocol is BOOTP. The unit that never asked gets
    // dashes, no and "never asked". Each column is as wide as its longest entry or header, as the
    // wider VERIFIED columns of the next tests show.
    EXPECT_EQ(SummaryText(server, RunEnd::kTimeout),
              "HARDWARE ADDRESS   ADDRESS          PROTOCOL  CONFIGURED  VERIFIED  REASON\n"
              "12:34:56:78:9A:BC  192.0.2.20       BOOTP     " + ClockTime(kTime) + "    active\n"
              "12:34:56:78:9A:BD  192.0.2.21       -         no          -         never asked\n"
              "Ended at the time limit: 1 of 2 configured, 1 active.");
    // The JSON time is the one passed to the writer, 5 s after the events. Fields with nothing to
    // report are null rather than missing, and unlisted is an empty array.
    EXPECT_EQ(SummaryJson(server, RunEnd::kTimeout, kTime + seconds(5)),
              R"({"counts":{"active":1,"configured":1,"units":2},"end":"timeout","event":"summary",)"
              R"("time":"2026-12-12T13:03:12.259Z","units":[)"
              R"({"already_configured":false,"configured":"2026-12-12T13:03:07.259Z","gateway":"192.0.2.1",)"
              R"("hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","mask":"255.255.255.0","name":null,)"
              R"("protocol":"BOOTP","reason":null,"verified":"active"},)"
              R"({"already_configured":false,"configured":null,"gateway":"192.0.2.1",)"
              R"("hw":"12:34:56:78:9A:BD","ip":"192.0.2.21","mask":"255.255.255.0","name":null,)"
              R"("protocol":null,"reason":{"code":"never_asked"},"verified":null}],"unlisted":[]})");
}

// The row of a unit that declined its address keeps the configuration that went out; the row of
// a unit that asked only from off its subnet says so.
TEST(EventText, SummaryShowsDeclinedAndNotOnLink) {
    FakeObserver observer;
    FakeTransport transport;
    UnitSettings offLink = Unit();
    offLink.hardwareAddress[5] = 0xBD;
    offLink.ipAddress = Ip(198, 51, 100, 21);
    ServerSettings settings;
    settings.verify = VerifyMode::kSnmp;
    CommissionServer server({Unit(), offLink}, settings, transport, observer);
    const ArrivalInterface eth1{3, "eth1", kEth1, kEth1, false, false};
    TestRequest request;
    // A DHCPREQUEST for the listed address, sent three ways: as it is, as a DHCPDECLINE naming
    // eth1's address as server, and from the off-link unit for its own address.
    request.messageType = dhcp::kRequest;
    request.requested = Ip(192, 0, 2, 20);
    TestRequest decline = request;
    decline.messageType = dhcp::kDecline;
    decline.server = Ip(192, 0, 2, 1);
    TestRequest fromOffLink = request;
    fromOffLink.hardware[5] = 0xBD;
    fromOffLink.requested = Ip(198, 51, 100, 21);
    // In this order the request configures the first unit before its decline arrives, so the row
    // keeps its configured time and DHCP protocol while ending declined.
    for (const TestRequest& r : {request, decline, fromOffLink}) {
        const std::vector<std::uint8_t> bytes = RequestBytes(r);
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, eth1, SteadyTime{seconds(1000)},
                             kTime);
    }
    // The declined unit shows the DHCP configuration that went out but is not active, and VERIFIED
    // widens to fit "not active".
    EXPECT_EQ(SummaryText(server, RunEnd::kTimeout),
              "HARDWARE ADDRESS   ADDRESS          PROTOCOL  CONFIGURED  VERIFIED    REASON\n"
              "12:34:56:78:9A:BC  192.0.2.20       DHCP      " + ClockTime(kTime) + "    not active  declined its address\n"
              "12:34:56:78:9A:BD  198.51.100.21    -         no          -           asked from outside its subnet\n"
              "Ended at the time limit: 1 of 2 configured, 0 active.");
    EXPECT_EQ(SummaryJson(server, RunEnd::kTimeout, kTime + seconds(5)),
              R"({"counts":{"active":0,"configured":1,"units":2},"end":"timeout","event":"summary",)"
              R"("time":"2026-12-12T13:03:12.259Z","units":[)"
              R"({"already_configured":false,"configured":"2026-12-12T13:03:07.259Z","gateway":"192.0.2.1",)"
              R"("hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","mask":"255.255.255.0","name":null,)"
              R"("protocol":"DHCP","reason":{"code":"declined"},"verified":"not_active"},)"
              R"({"already_configured":false,"configured":null,"gateway":"192.0.2.1",)"
              R"("hw":"12:34:56:78:9A:BD","ip":"198.51.100.21","mask":"255.255.255.0","name":null,)"
              R"("protocol":null,"reason":{"code":"not_on_link"},"verified":null}],"unlisted":[]})");
    EXPECT_FALSE(server.Finished());  // the unit off its link is still awaited
    // Not finished, so not succeeded either.
    EXPECT_FALSE(server.Succeeded());
}

// The rows of units found at their address at start, of one whose address another device
// holds, and of one verified through a router, whose answer's sender could not be checked.
TEST(EventText, SummaryShowsWhatTheAddressCheckFound) {
    FakeObserver observer;
    FakeTransport transport;
    // The checker is passed as the server's fifth argument, for CheckListedAddresses below.
    FakeChecker checker;
    std::vector<UnitSettings> units(3, Unit());
    // Units .20, .21 and .22, with hardware ending BC, BD and BE. The third is then moved off
    // eth1's subnet behind the router 198.51.100.1.
    for (std::uint8_t k = 0; k < 3; ++k) {
        units[k].hardwareAddress[5] = static_cast<std::uint8_t>(0xBC + k);
        units[k].ipAddress = Ip(192, 0, 2, static_cast<std::uint8_t>(20 + k));
    }
    units[2].ipAddress = Ip(198, 51, 100, 22);
    units[2].gateway = Ip(198, 51, 100, 1);
    ServerSettings settings;
    CommissionServer server(units, settings, transport, observer, &checker);
    const SteadyTime start{seconds(1000)};
    // eth1 as a link subnet, index 3 with its /24; only the first two units lie inside it.
    const LinkSubnet eth1{3, Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)};
    server.CheckListedAddresses(std::span(&eth1, 1), start);
    // A timer at the start itself, before any neighbour answers.
    server.HandleTimer(start, kTime);
    // A confirmed neighbour entry for .20 with the unit's own hardware means the unit already
    // answers at its address, so its row says "already" and its JSON has already_configured true.
    AddressHolder own;
    std::memcpy(own.hardwareAddress.data(), units[0].hardwareAddress, 6);
    server.HandleNeighbour({units[0].ipAddress, 3, own, NeighbourState::kConfirmed, start}, start, kTime);
    // A confirmed neighbour entry for .21 with another device's hardware: the address is held
    // elsewhere, and the unit is never configured.
    const AddressHolder other{{0x02, 0x00, 0x00, 0x00, 0x00, 0xEE}, false};
    server.HandleNeighbour({units[1].ipAddress, 3, other, NeighbourState::kConfirmed, start}, start, kTime);
    TestRequest relayed;
    relayed.hardware[5] = 0xBE;
    relayed.giaddr = Ip(198, 51, 100, 1);
    const std::vector<std::uint8_t> bytes = RequestBytes(relayed);
    server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false,
                         ArrivalInterface{3, "eth1", kEth1, kEth1, false, false}, start, kTime);
    // The SNMP answer comes from behind a router, so the sender's hardware cannot be compared with
    // the unit's. The unit is active, with sender_checked false in the JSON.
    server.HandleProbeAnswer(MakeSocketAddress(units[2].ipAddress, htons(161)),
                             SnmpGetResponse(UnitProbeId(server, 2)), start, kTime);

    // An already-configured unit counts as configured, making 2 of 3, but shows no protocol.
    // VERIFIED widens to the longest entry.
    EXPECT_EQ(SummaryText(server, RunEnd::kInterrupted),
              "HARDWARE ADDRESS   ADDRESS          PROTOCOL  CONFIGURED  VERIFIED                                      REASON\n"
              "12:34:56:78:9A:BC  192.0.2.20       -         already     not active                                    no answer to the probe\n"
              "12:34:56:78:9A:BD  192.0.2.21       -         no          -                                             address in use by 02:00:00:00:00:EE\n"
              "12:34:56:78:9A:BE  198.51.100.22    BOOTP     " + ClockTime(kTime) +
                  "    active (behind a router: sender not checked)\n"
              "Interrupted: 2 of 3 configured, 1 active.");
    EXPECT_EQ(SummaryJson(server, RunEnd::kInterrupted, kTime),
              R"({"counts":{"active":1,"configured":2,"units":3},"end":"interrupted","event":"summary",)"
              R"("time":"2026-12-12T13:03:07.259Z","units":[)"
              R"({"already_configured":true,"configured":"2026-12-12T13:03:07.259Z","gateway":"192.0.2.1",)"
              R"("hw":"12:34:56:78:9A:BC","ip":"192.0.2.20","mask":"255.255.255.0","name":null,"protocol":null,)"
              R"("reason":{"code":"no_answer"},"verified":"not_active"},)"
              R"({"already_configured":false,"configured":null,"gateway":"192.0.2.1","hw":"12:34:56:78:9A:BD",)"
              R"("ip":"192.0.2.21","mask":"255.255.255.0","name":null,"protocol":null,)"
              R"("reason":{"code":"address_in_use","in_use_by":"02:00:00:00:00:EE","this_host":false},"verified":null},)"
              R"({"already_configured":false,"configured":"2026-12-12T13:03:07.259Z","gateway":"198.51.100.1",)"
              R"("hw":"12:34:56:78:9A:BE","ip":"198.51.100.22","mask":"255.255.255.0","name":null,)"
              R"("protocol":"BOOTP","reason":null,"sender_checked":false,"verified":"active"}],"unlisted":[]})");
}

// A misread or mistyped label: one hex digit off, or two adjacent digits swapped (also across
// the bytes' boundary); anything more is another device.
TEST(SimilarHardware, OneDigitOffOrTwoAdjacentSwapped) {
    // Each case gives the listed address, the heard one and whether they count as similar.
    const struct {
        std::array<std::uint8_t, 6> listed;
        std::array<std::uint8_t, 6> heard;
        bool similar;
    } cases[] = {
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0x80}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0x08}, true},   // ...:80 read as ...:08
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD}, true},   // last digit
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x02, 0x34, 0x56, 0x78, 0x9A, 0xBC}, true},   // first digit
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x34, 0x56, 0x87, 0x9A, 0xBC}, true},   // inside a byte
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x34, 0x65, 0x78, 0x9A, 0xBC}, true},   // 56 as 65
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x35, 0x46, 0x78, 0x9A, 0xBC}, true},   // 4:5 across bytes
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, false},  // the same
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x34, 0x56, 0x78, 0x9B, 0xBD}, false},  // two digits off
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x34, 0x56, 0x78, 0xBC, 0x9A}, false},  // bytes swapped
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x21, 0x34, 0x56, 0x78, 0x9A, 0xCB}, false},  // two swaps
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x13, 0x34, 0x56, 0x78, 0x9A, 0xBC}, true},   // 2 read as 3
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x14, 0x32, 0x56, 0x78, 0x9A, 0xBC}, false},  // not adjacent
    };
    // Checked both ways round, so SimilarHardware must give the same answer whichever address is
    // listed.
    for (const auto& c : cases) {
        EXPECT_EQ(SimilarHardware(c.listed.data(), c.heard.data()), c.similar)
            << HardwareAddressText(c.listed.data()) << " / " << HardwareAddressText(c.heard.data());
        EXPECT_EQ(SimilarHardware(c.heard.data(), c.listed.data()), c.similar) << "the other way round";
    }
}

// Each reason a unit can end with, from what the server went through, in words and in JSON.
TEST(EventText, EachReasonFromWhatTheUnitDid) {
    const ArrivalInterface eth1{3, "eth1", kEth1, kEth1, false, false};
    // A second interface, index 4, for spreading one device's requests across interfaces.
    const ArrivalInterface eth2{4, "eth2", kEth1, kEth1, false, false};
    // Static, so the lambdas below can use it without capturing it.
    static const SteadyTime start{seconds(1000)};
    // Sends one request on eth1 at the start time.
    const auto ask = [&eth1](CommissionServer& server, const TestRequest& request) {
        const std::vector<std::uint8_t> bytes = RequestBytes(request);
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, eth1, start, kTime);
    };
    // Builds a DHCP request of the given type that names a server and a requested address.
    const auto dhcp = [](int type, in_addr_t server, in_addr_t requested) {
        TestRequest request;
        request.messageType = type;
        request.server = server;
        request.requested = requested;
        return request;
    };
    const struct Case {
        const char* name;
        std::function<void(CommissionServer&, FakeTransport&)> run;
        const char* text;
        const char* json;
    } cases[] = {
        {"never asked", [](CommissionServer&, FakeTransport&) {}, "never asked", R"({"code":"never_asked"})"},
        // Anyone can send one request from an address one typo away: the hint needs a unit that
        // keeps asking, from one place.
        {"a misread label asked once",
         [&ask](CommissionServer& server, FakeTransport&) {
             // The listed unit ends BC, so CB is its two last digits swapped. A single request
             // gives no hint.
             TestRequest misread;
             misread.hardware[5] = 0xCB;
             ask(server, misread);
         },
         "never asked", R"({"code":"never_asked"})"},
        {"a misread label asked twice, on two interfaces",
         [&ask, &eth2](CommissionServer& server, FakeTransport&) {
             // Two requests spread over eth1 and eth2 still give no hint.
             TestRequest misread;
             misread.hardware[5] = 0xCB;
             ask(server, misread);
             const std::vector<std::uint8_t> bytes = RequestBytes(misread);
             server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, eth2, start, kTime);
         },
         "never asked", R"({"code":"never_asked"})"},
        {"a misread label asked three times on one interface",
         [&ask](CommissionServer& server, FakeTransport&) {
             // Three requests on one interface give the hint, with the heard address, the count
             // and the interface.
             TestRequest misread;
             misread.hardware[5] = 0xCB;
             for (int i = 0; i < 3; ++i) {
                 ask(server, misread);
             }
         },
         "never asked; 12:34:56:78:9A:CB was heard asking 3 times on eth1 (a misread label?)",
         R"({"code":"similar_hw_heard","heard_count":3,"heard_hw":"12:34:56:78:9A:CB","heard_interface":"eth1"})"},
        {"a misread label asked, then asked again on another interface without being shown",
         [&ask](CommissionServer& server, FakeTransport&) {
             TestRequest misread;
             misread.hardware[5] = 0xCB;
             ask(server, misread);
             const std::vector<std::uint8_t> bytes = RequestBytes(misread);
             // Index 4 counts a second request on another interface, as the receive loop does for
             // an address already shown; the requests are still spread, so there is no hint.
             server.CountUnlisted(bytes.data(), static_cast<int>(bytes.size()), 4);
         },
         "never asked", R"({"code":"never_asked"})"},
        {"another unlisted unit asked",
         [&ask](CommissionServer& server, FakeTransport&) {
             // Two digits away from the listed address, so it is another device and never a hint.
             TestRequest other;
             other.hardware[0] = 0x02;
             other.hardware[5] = 0x01;
             ask(server, other);
         },
         "never asked", R"({"code":"never_asked"})"},
        {"took another server's address",
         [&ask, &dhcp](CommissionServer& server, FakeTransport&) {
             ask(server, dhcp(dhcp::kDiscover, 0, 0));
             ask(server, dhcp(dhcp::kRequest, Ip(192, 0, 2, 9), Ip(192, 0, 2, 99)));
         },
         "took an address from the server 192.0.2.9", R"({"code":"other_server","server":"192.0.2.9"})"},
        {"declined",
         [&ask, &dhcp](CommissionServer& server, FakeTransport&) {
             // Discover, request and decline, the last two naming eth1's address as server.
             ask(server, dhcp(dhcp::kDiscover, 0, 0));
             ask(server, dhcp(dhcp::kRequest, Ip(192, 0, 2, 1), Ip(192, 0, 2, 20)));
             ask(server, dhcp(dhcp::kDecline, Ip(192, 0, 2, 1), Ip(192, 0, 2, 20)));
         },
         "declined its address", R"({"code":"declined"})"},
        {"offered, never requested",
         [&ask, &dhcp](CommissionServer& server, FakeTransport&) { ask(server, dhcp(dhcp::kDiscover, 0, 0)); },
         "asked, but did not take its address", R"({"code":"unfinished"})"},
        {"configured, no agent",
         [&ask](CommissionServer& server, FakeTransport&) {
             // The probe goes out at +2 s. A port-unreachable for the unit's address means the
             // unit is up but has no SNMP agent.
             ask(server, TestRequest{});
             server.HandleTimer(start + seconds(2), kTime);
             server.HandleProbeUnreachable(Ip(192, 0, 2, 20));
         },
         "up, but no SNMP agent (port unreachable)", R"({"code":"no_agent"})"},
        {"configured, no answer",
         [&ask](CommissionServer& server, FakeTransport&) {
             // A timer at +61 s ends the wait with no answer received.
             ask(server, TestRequest{});
             server.HandleTimer(start + seconds(2), kTime);
             server.HandleTimer(start + seconds(61), kTime);
         },
         "no answer to the probe", R"({"code":"no_answer"})"},
        {"configured, no route",
         [&ask](CommissionServer& server, FakeTransport& transport) {
             // Set after the request, so only the probe's send fails, with no route.
             ask(server, TestRequest{});
             transport.probeOutcome = [](Ipv4Net) { return WSAENETUNREACH; };
             server.HandleTimer(start + seconds(2), kTime);
         },
         "no route to 192.0.2.20 from this host", R"({"address":"192.0.2.20","code":"no_route"})"},
        {"configured and active",
         [&ask](CommissionServer& server, FakeTransport&) {
             // An answer matching the probe id leaves no reason: empty text and a JSON null.
             ask(server, TestRequest{});
             server.HandleTimer(start + seconds(2), kTime);
             server.HandleProbeAnswer(MakeSocketAddress(Ip(192, 0, 2, 20), htons(161)),
                                      SnmpGetResponse(UnitProbeId(server, 0)), start, kTime);
         },
         "", "null"},
    };
    for (const Case& c : cases) {
        FakeObserver observer;
        FakeTransport transport;
        // A fresh server per case, with default settings and one unit.
        CommissionServer server({Unit()}, ServerSettings{}, transport, observer);
        c.run(server, transport);
        // The reason is checked three ways: ReasonText, the reason object in the JSON summary, and
        // the table.
        const UnitReason reason = server.ReasonOf(0);
        EXPECT_EQ(ReasonText(reason, server.Units()[0]), c.text) << c.name;
        const nlohmann::json summary = nlohmann::json::parse(SummaryJson(server, RunEnd::kTimeout, kTime));
        EXPECT_EQ(summary["units"][0]["reason"].dump(), c.json) << c.name;
        const std::string text = SummaryText(server, RunEnd::kTimeout);
        // A non-empty reason appears in the table as the row's last column, after two spaces. With
        // no reason at all, the single-unit table has no REASON column.
        if (*c.text != '\0') {
            EXPECT_NE(text.find(std::string("  ") + c.text + "\n"), std::string::npos) << c.name << "\n" << text;
        } else {
            EXPECT_EQ(text.find("REASON"), std::string::npos) << c.name << "\n" << text;
        }
    }
}

// No route to a unit is said at once, naming its address, and ends its verification: the run
// does not wait out --verify-within for it.
TEST(EventText, NoRouteIsSaidAtOnce) {
    FakeObserver observer;
    FakeTransport transport;
    // Every probe send fails with no route.
    transport.probeOutcome = [](Ipv4Net) { return WSAENETUNREACH; };
    CommissionServer server({Unit()}, ServerSettings{}, transport, observer);
    const std::vector<std::uint8_t> bytes = RequestBytes(TestRequest{});
    const SteadyTime start{seconds(1000)};
    server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false,
                         ArrivalInterface{3, "eth1", kEth1, kEth1, false, false}, start, kTime);
    // The failed probe send at +2 s ends verification at once. The server is finished and sets no
    // further deadline.
    server.HandleTimer(start + seconds(2), kTime);
    EXPECT_TRUE(server.Finished());
    EXPECT_FALSE(server.NextDeadline().has_value());
    ASSERT_EQ(observer.events.back().kind, EventKind::kNotActive);
    // The sentence names the unreachable address and the send's error code.
    EXPECT_EQ(EventText(observer.events.back()),
              "12:34:56:78:9A:BC at 192.0.2.20 is not active: this host has no route to 192.0.2.20 (WSAENETUNREACH:)");
    // The JSON reason code is no_route.
    EXPECT_EQ(nlohmann::json::parse(EventJson(observer.events.back()))["reason"], "no_route");
}

// Every unlisted address heard, each request counted, with what it asked; the table after the
// units' and the end line.
TEST(EventText, SummaryListsTheUnlistedUnitsHeard) {
    FakeObserver observer;
    FakeTransport transport;
    ServerSettings settings;
    // No verifying, so the end line gives only the configured count.
    settings.verify = VerifyMode::kNone;
    CommissionServer server({Unit()}, settings, transport, observer);
    TestRequest stranger;
    const std::uint8_t strangerHw[] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(stranger.hardware, strangerHw, 6);
    stranger.messageType = dhcp::kDiscover;
    const std::vector<std::uint8_t> bytes = RequestBytes(stranger);
    const ArrivalInterface eth1{3, "eth1", kEth1, kEth1, false, false};
    // Three requests a second apart from the same unlisted address, each through HandleRequest.
    for (int i = 0; i < 3; ++i) {
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, eth1,
                             SteadyTime{seconds(1000 + i)}, kTime);
    }
    // The loop lets a request of an unlisted unit already shown go without HandleRequest, and
    // counts it.
    EXPECT_FALSE(server.MayMatter(bytes.data(), static_cast<int>(bytes.size()), false, SteadyTime{seconds(1003)}));
    // Index 3 is eth1, so the fourth request is counted in the same entry, which still names eth1.
    server.CountUnlisted(bytes.data(), static_cast<int>(bytes.size()), 3);
    ASSERT_EQ(server.Unlisted().size(), 1U);
    // Three handled requests plus one counted make 4.
    EXPECT_EQ(server.Unlisted()[0].count, 4U);
    // The unlisted table follows the units' table and precedes the end line. kDone with an
    // unconfigured unit still reads "Ended", not "Done".
    EXPECT_EQ(SummaryText(server, RunEnd::kDone),
              "HARDWARE ADDRESS   ADDRESS          PROTOCOL  CONFIGURED  VERIFIED  REASON\n"
              "12:34:56:78:9A:BC  192.0.2.20       -         no          -         never asked\n"
              "UNLISTED           REQUESTS  KINDS         INTERFACE  VENDOR CLASS  HOST NAME\n"
              "02:00:00:00:00:01  4         DHCPDISCOVER  eth1       -             -\n"
              "Ended: 0 of 1 configured.");
    const nlohmann::json summary = nlohmann::json::parse(SummaryJson(server, RunEnd::kDone, kTime));
    EXPECT_EQ(summary["unlisted"].dump(),
              R"([{"count":4,"host_name":null,"hw":"02:00:00:00:00:01","interface":"eth1",)"
              R"("kinds":["DHCPDISCOVER"],"vendor_class":null}])");
    EXPECT_EQ(summary["end"], "done");
    EXPECT_EQ(summary["counts"].dump(), R"({"active":0,"configured":0,"units":1})");
}

// Names in any script: each column begins at the same place on a terminal in every row, wide
// characters counting two columns and combining marks none.
TEST(EventText, SummaryColumnsLineUpOnATerminal) {
    // Four names given as raw UTF-8 bytes, one of them plain ASCII.
    const char* names[] = {"Pump", "\xE3\x83\x9D\xE3\x83\xB3\xE3\x83\x97\xE5\xAE\xA4", "Cafe\xCC\x81 7",
                           "\xD0\x9D\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81"};
    std::vector<UnitSettings> units;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        UnitSettings unit = Unit();
        // Each unit gets its own last hardware byte and address.
        unit.hardwareAddress[5] = static_cast<std::uint8_t>(i);
        unit.ipAddress = Ip(192, 0, 2, static_cast<std::uint8_t>(20 + i));
        unit.name = names[i];
        units.push_back(unit);
    }
    FakeObserver observer;
    FakeTransport transport;
    ServerSettings settings;
    settings.verify = VerifyMode::kNone;
    CommissionServer server(units, settings, transport, observer);
    const std::string text = SummaryText(server, RunEnd::kTimeout);
    std::vector<std::string> lines;
    // Splits on '\n'. The end line has no newline, so find returns npos once it has been taken,
    // and the loop stops.
    for (std::size_t from = 0, to = 0; to != std::string::npos; from = to + 1) {
        to = text.find('\n', from);
        lines.push_back(text.substr(from, to - from));
    }
    // The header, one row per unit, and the end line.
    ASSERT_EQ(lines.size(), std::size(names) + 2) << text;
    // Where REASON starts on screen: the display width of the header before it.
    const std::size_t reasonColumn = DisplayWidth(lines[0].substr(0, lines[0].find("REASON")));
    for (std::size_t i = 1; i <= std::size(names); ++i) {
        // find gives byte offsets, so each name must start at the byte where the header's NAME
        // starts; the columns before it are the same length in every row.
        EXPECT_EQ(lines[i].find(names[i - 1]), lines[0].find("NAME")) << text;
        // After the names, bytes and screen columns part ways, so the reason's start is measured
        // in display width.
        EXPECT_EQ(DisplayWidth(lines[i].substr(0, lines[i].find("never asked"))), reasonColumn) << text;
    }
}

// The end line says "Done" only when every unit ended configured and, when verifying, active; a
// run whose units all ended, some of them badly, ended rather than got done. The JSON's end names
// how the run stopped either way.
TEST(EventText, EndLineSaysDoneOnlyWhenEveryUnitEndedWell) {
    const struct Case {
        const char* name;
        VerifyMode verify;
        bool answer;
        RunEnd end;
        const char* line;
    } cases[] = {
        {"configured, not verified", VerifyMode::kNone, false, RunEnd::kDone, "Done: 1 of 1 configured."},
        {"configured and active", VerifyMode::kSnmp, true, RunEnd::kDone, "Done: 1 of 1 configured, 1 active."},
        {"configured, not active", VerifyMode::kSnmp, false, RunEnd::kDone, "Ended: 1 of 1 configured, 0 active."},
        {"interrupted", VerifyMode::kSnmp, false, RunEnd::kInterrupted,
         "Interrupted: 1 of 1 configured, 0 active."},
    };
    for (const Case& c : cases) {
        FakeObserver observer;
        FakeTransport transport;
        ServerSettings settings;
        // Each case picks verifying and whether the unit answers its probe.
        settings.verify = c.verify;
        CommissionServer server({Unit()}, settings, transport, observer);
        const std::vector<std::uint8_t> bytes = RequestBytes(TestRequest{});
        const SteadyTime start{seconds(1000)};
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false,
                             ArrivalInterface{3, "eth1", kEth1, kEth1, false, false}, start, kTime);
        // The probe goes out 2 s after the reply.
        server.HandleTimer(start + seconds(2), kTime);
        if (c.answer) {
            server.HandleProbeAnswer(MakeSocketAddress(Ip(192, 0, 2, 20), htons(161)),
                                     SnmpGetResponse(UnitProbeId(server, 0)), start, kTime);
        }
        // At +61 s the wait for an answer is over, so every case is finished whether or not the
        // unit answered.
        server.HandleTimer(start + seconds(61), kTime);
        ASSERT_TRUE(server.Finished()) << c.name;
        const std::string text = SummaryText(server, c.end);
        // The end line is everything after the last newline.
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.line) << c.name;
    }
}

// --report's CSV: the header, a row per unit with its reason's code and detail, a name with a
// separator or a quote in double quotes (its quotes doubled), rows ended in CRLF; the address heard
// in place of the misread one is an unlisted device too, in a row of its own after the units.
TEST(EventText, SummaryAsCsv) {
    FakeObserver observer;
    FakeTransport transport;
    UnitSettings named = Unit();
    // A name with quotes and a comma, which the CSV must quote, doubling its quotes.
    named.name = "pump \"3\", east";
    // A listed unit ending 80 that never asks. The device that asks ends 08, the case
    // SimilarHardware treats as a misread.
    UnitSettings misread = Unit();
    misread.hardwareAddress[5] = 0x80;
    misread.ipAddress = Ip(192, 0, 2, 21);
    CommissionServer server({named, misread}, ServerSettings{}, transport, observer);
    TestRequest asked;
    asked.hardware[5] = 0x08;
    const std::vector<std::uint8_t> bytes = RequestBytes(asked);
    // Two requests on eth1 a second apart give the hint here.
    for (int i = 0; i < 2; ++i) {
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false,
                             ArrivalInterface{3, "eth1", kEth1, kEth1, false, false}, SteadyTime{seconds(1000 + i)},
                             kTime);
    }
    // Cells with no value stay empty between commas. The heard device gets its own unlisted row
    // with its count and interface, and "by BOOTP" because the default request has no DHCP type.
    EXPECT_EQ(SummaryCsv(server),
              "hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail\r\n"
              "12:34:56:78:9A:BC,192.0.2.20,255.255.255.0,192.0.2.1,\"pump \"\"3\"\", east\",,,false,,never_asked,\r\n"
              "12:34:56:78:9A:80,192.0.2.21,255.255.255.0,192.0.2.1,,,,false,,similar_hw_heard,"
              "12:34:56:78:9A:08 was heard asking 2 times on eth1\r\n"
              "12:34:56:78:9A:08,,,,,,,,,unlisted,heard asking 2 times on eth1 by BOOTP\r\n");
}

// A cell that a spreadsheet would take for a formula (OWASP's list of leading characters) is
// made text with a leading apostrophe, in the report's rows as in the cell alone; the quoting
// of separators, quotes and line breaks comes after it.
TEST(EventText, CsvCellsAreNeverFormulas) {
    // A leading =, +, -, @, tab or carriage return gets the apostrophe. A carriage return, quote,
    // comma or newline then makes the cell quoted, with its quotes doubled. A leading space or a
    // later = is left alone, and an empty text stays empty.
    const struct Case {
        const char* text;
        const char* cell;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"http://192.0.2.1\",\"x\")", "\"'=HYPERLINK(\"\"http://192.0.2.1\"\",\"\"x\"\")\""},
        {"pump 3", "pump 3"},
        {"", ""},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"pump \"3\", east", "\"pump \"\"3\"\", east\""},
        {"\"Pump\" 3", "\"\"\"Pump\"\" 3\""},
        {"east\nwest", "\"east\nwest\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CsvCell(c.text), c.cell);
    }
    FakeObserver observer;
    FakeTransport transport;
    UnitSettings formula = Unit();
    // The report passes a name through the same rule: the apostrophe first, then the quoting.
    formula.name = "=HYPERLINK(\"x\")";
    CommissionServer server({formula}, ServerSettings{}, transport, observer);
    EXPECT_EQ(SummaryCsv(server),
              "hw,ip,mask,gateway,name,protocol,configured,already_configured,verified,reason,detail\r\n"
              "12:34:56:78:9A:BC,192.0.2.20,255.255.255.0,192.0.2.1,\"'=HYPERLINK(\"\"x\"\")\",,,false,,never_asked,\r\n");
}

// The summary comes a row at a time, in each of its forms: no piece holds two units' rows, so
// that a run of many units never holds its summary whole; gathered, it holds every unit.
TEST(EventText, SummaryComesARowAtATime) {
    FakeObserver observer;
    FakeTransport transport;
    std::vector<UnitSettings> units;
    // 40 units whose hardware addresses all start 12:34:56:78:00:, so counting that prefix in a
    // piece counts the unit rows in it.
    for (std::uint8_t i = 0; i < 40; ++i) {
        UnitSettings unit = Unit();
        unit.hardwareAddress[4] = 0x00;
        unit.hardwareAddress[5] = i;
        unit.ipAddress = Ip(192, 0, 2, 20 + i);
        units.push_back(unit);
    }
    CommissionServer server(units, ServerSettings{}, transport, observer);
    const std::string unitHw = "12:34:56:78:00:";
    // Counts the prefix's occurrences, resuming one byte past each match.
    const auto countOf = [&unitHw](std::string_view text) {
        std::size_t count = 0;
        for (std::size_t at = text.find(unitHw); at != std::string_view::npos; at = text.find(unitHw, at + 1)) {
            ++count;
        }
        return count;
    };
    // The three summary writers, each called below with the same inspecting sink.
    const std::vector<std::pair<const char*, std::function<void(const TextSink&)>>> forms = {
        {"text", [&server](const TextSink& out) { WriteSummaryText(server, RunEnd::kTimeout, out); }},
        {"JSON", [&server](const TextSink& out) { WriteSummaryJson(server, RunEnd::kTimeout, kTime, out); }},
        {"CSV", [&server](const TextSink& out) { WriteSummaryCsv(server, out); }},
    };
    for (const auto& [form, write] : forms) {
        SCOPED_TRACE(form);
        std::size_t largest = 0;
        std::string whole;
        write([&](std::string_view piece) {
            largest = std::max(largest, countOf(piece));
            whole += piece;
        });
        // No piece carries more than one unit's row, and all pieces together carry all 40.
        EXPECT_EQ(largest, 1U);
        EXPECT_EQ(countOf(whole), units.size());
    }
}

}  // namespace

