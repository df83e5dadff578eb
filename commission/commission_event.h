// What the commissioning server reports. An event is a value that owns what it tells (the
// request's kind, the interface's name, an error code), so that it can be queued, handed to
// another thread and shown later; its text and JSON forms are in event_text.h.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "commission/dhcp_decision.h"
#include "commission/dhcp_options.h"
#include "commission/reason_code.h"
#include "commission/unit_settings.h"
#include "net/bootp_exchange.h"
#include "net/interface_names.h"
#include "net/ipv4_address.h"

using WallTime = std::chrono::system_clock::time_point;

enum class EventKind {
    kHeard,         // a request from an unlisted unit, or one that needs no answer from us
    kOffered,
    kAcknowledged,
    kInformed,      // DHCPACK to a DHCPINFORM
    kReplied,       // the BOOTP reply
    kRefused,       // DHCPNAK
    kDeclined,
    kConfigured,
    kAskedAgain,    // a configured unit asked again and was answered (told of once a minute)
    kActive,
    kNotActive,
    kNoAddressHere, // DHCP heard on an interface without an IPv4 address (once per interface)
    kNotOnLink,     // the unit asked from a link or relay outside its subnet (once until it is served)
    kBadRelay,      // a request whose giaddr is no relay's (once a unit and fault in a row)
    kSendFailed,    // a reply or a probe could not be sent; the event carries the error
    kAddressInUse,  // another device (or this host) answers at the unit's address
    kAlreadyConfigured,  // the unit itself answers at its address without having asked
    kOptionLeftOut,      // a reply went out without an option it echoes: no room for it
    kHeardLeftOut,  // how many new unlisted addresses a window of kHeardWindow did not show
    kDeclineUnconfirmed,  // a DHCPDECLINE of the unit's address, but nobody else answers there
    kProbingAgain,  // the user asked for a configured unit to be verified again
};

// The event's name in JSON: "heard", "offered", ..., "nak" for kRefused, "send_failed".
const char* EventName(EventKind kind);

// The event a decision reports; none for a request that is let go without a word.
std::optional<EventKind> EventOf(Verdict verdict);

enum class Protocol : std::uint8_t { kNone, kBootp, kDhcp };

enum class HeardReason { kNotListed, kOtherServer };

// Who answers at an address on a link: a device by its hardware address, or this host itself
// (the hardware address of its interface that holds the address).
struct AddressHolder {
    std::array<std::uint8_t, kHardwareAddressLength> hardwareAddress{};
    bool thisHost = false;
};

// When an address was found in use: before a reply to the unit's request, in the look at every
// listed address at start, or behind an answer to a verification probe.
enum class InUseSeen : std::uint8_t { kBeforeReply, kAtStart, kAnswered };

// An interface's name, NUL-terminated, with room for the longest name the system gives one.
using InterfaceNameText = std::array<char, kInterfaceNameSize>;
// The name, cut to fit.
InterfaceNameText InterfaceNameOf(const char* name);

// A text option a request carried, NUL-terminated, cut to fit; empty when it carried none.
inline constexpr std::size_t kRequestTextSize = 64;
using RequestText = std::array<char, kRequestTextSize>;

// What an event keeps of the request that brought it.
struct RequestFacts {
    std::optional<std::uint8_t> messageType;  // option 53; none for a BOOTP request
    InterfaceNameText interfaceName{};        // the interface it came in on
    std::optional<std::array<std::uint8_t, 4>> vendorMagic;  // a BOOTP request's other vendor magic
    RequestText vendorClass{};                // option 60, as the unit sent it
    RequestText hostName{};                   // option 12
};

// A listed unit whose hardware address is one hex digit (or two swapped) away from an unlisted
// one heard: the unit whose label was likely misread.
struct NearListedUnit {
    std::array<std::uint8_t, kHardwareAddressLength> hardwareAddress{};
    Ipv4Net address = 0;
    std::array<char, kUnitNameSize> name{};  // NUL-terminated; may be empty
};

struct CommissionEvent {
    EventKind kind = EventKind::kHeard;
    WallTime time{};
    std::array<std::uint8_t, kHardwareAddressLength> hardwareAddress{};  // the unit's or the request's
    Ipv4Net address = 0;                   // the unit's address
    std::array<char, kUnitNameSize> unitName{};  // the unit's name from the units file, NUL-terminated; may be empty
    std::shared_ptr<const UnitExtras> extras;  // the unit's, for the lines that say what it was given
    Ipv4Net refused = 0;                   // kRefused: the address the unit asked for
    Protocol protocol = Protocol::kNone;   // kConfigured: how
    std::optional<RequestFacts> request;   // the request that brought the event, if one did
    HeardReason reason = HeardReason::kNotListed;
    Ipv4Net otherServer = 0;               // kOtherServer: the server the request named
    Ipv4Net relay = 0;                     // a reply that went to a relay; kBadRelay: the giaddr
    RelayFault relayFault = RelayFault::kNone;  // kBadRelay: why the giaddr is none
    int sendsDelivered = 0;                // replies: how many of `sendsTried` went out
    int sendsTried = 0;
    std::chrono::seconds verifyWithin{0};  // kNotActive: the window the unit had to answer in
    ReasonCode notActive = ReasonCode::kNone;  // kNotActive: why, as the unit's row says it
    int error = 0;                         // kSendFailed: the socket error code of the send
    AddressHolder holder;                  // kAddressInUse (and its kNotActive): who answers at the unit's address
    InUseSeen seen = InUseSeen::kBeforeReply;  // kAddressInUse: when
    LeftOutOption leftOut;                 // kOptionLeftOut: which option, of which reply
    std::uint64_t notShown = 0;            // kHeardLeftOut: the addresses not shown
    std::chrono::seconds notShownWithin{0};  // kHeardLeftOut: in how long
    Ipv4Net sender = 0;   // kDeclined, kDeclineUnconfirmed: the DHCPDECLINE's source address
    bool checked = false;  // kDeclined: `holder` was seen answering at the address after it came
    // kHeard of an unlisted address: a listed unit one typo away from it that never asked.
    std::optional<NearListedUnit> nearListed;
};
