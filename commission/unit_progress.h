// A unit's state in a run, as a few small enums, and the run's counts made from them in one place.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "commission/commission_event.h"
#include "commission/reply_rate.h"
#include "net/ipv4_address.h"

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

// How far its exchange has come.
enum class UnitStage : std::uint8_t {
    kWaiting,            // nothing has gone out to it
    kReplied,            // a reply went out to it in this run, none yet that configures it
    kConfigured,         // a BOOTP reply or DHCPACK went out to it
    kAlreadyConfigured,  // found answering at its address, without a request
};

// What its requests came to.
enum class AskState : std::uint8_t {
    kNever,      // no request came from its hardware address
    kAsked,
    kNotOnLink,  // it last asked from a link or relay outside its subnet, and was not answered
    // It declined its address (RFC 2131 4.3.3): it is not offered again, and the run fails it.
    kDeclined,
};

// What its verification learnt beside its state: what the summary's reason is made of.
enum class VerifyNote : std::uint8_t {
    kNone,
    kNoAgent,          // its address answered a probe with ICMP port unreachable
    // Its own hardware address answered ARP at its address once its window ended, confirmed since
    // its verification began; SNMP never answered (a wrong community, or an agent that drops it).
    kAnswersArp,
    kNoRoute,          // no probe could be sent to it: this host has no route there
    kSenderUnchecked,  // counted active on an answer whose sender could not be checked
};

// A run may hold 100,000 of these: the times come first, then the numbers, then the one-byte
// fields, so that the padding between them stays small.
struct UnitProgress {
    WallTime configuredAt{};
    SteadyTime verifyUntil{};
    SteadyTime checkedAt{};  // when the last look at its address ended
    // When "asked again" may be said next, once it is configured.
    SteadyTime nextAskedAgain = SteadyTime::min();
    ReplyRate rate;

    // The request-id of this unit's SNMP probes: only a GetResponse that carries it counts.
    std::uint32_t probeId = 0;
    Ipv4Net otherServer = 0;  // it asked another DHCP server for the address that server offered
    // The interface the unit is reached on directly (its address in that link's subnet), 0 when
    // through a router or not known: an answer's sender can be checked only on such a link.
    int link = 0;
    AddressHolder holder;  // who answers at the unit's address, when `inUseSeen`

    Protocol protocol = Protocol::kNone;
    UnitStage stage = UnitStage::kWaiting;
    AskState asking = AskState::kNever;
    VerifyState verification = VerifyState::kNotStarted;
    VerifyNote note = VerifyNote::kNone;
    AddressState address = AddressState::kUnknown;
    // `holder`, not the unit, answers at the unit's address, and how it was last said to be there.
    std::optional<InUseSeen> inUseSeen;
    RelayFault lastRelayFault = RelayFault::kNone;  // the last bad giaddr reported for it

    bool Configured() const { return stage == UnitStage::kConfigured || stage == UnitStage::kAlreadyConfigured; }
    bool AlreadyConfigured() const { return stage == UnitStage::kAlreadyConfigured; }
    // A reply went out to it, or it was found configured: either way its address needs no new look.
    bool Replied() const { return stage != UnitStage::kWaiting; }
    bool Declined() const { return asking == AskState::kDeclined; }
    bool NotOnLink() const { return asking == AskState::kNotOnLink; }
    bool Asked() const { return asking != AskState::kNever; }
    bool InUse() const { return inUseSeen.has_value(); }
    bool NoAgent() const { return note == VerifyNote::kNoAgent; }
    bool Settled() const {
        return verification == VerifyState::kActive || verification == VerifyState::kNotActive;
    }
};

// The counts kept beside the units. Every change of a unit's state goes through Change, so each
// count is made in Count and nowhere else.
class RunTally {
public:
    int Configured() const { return m_configured; }
    int Closed() const { return m_closed; }  // configured or declined
    int DeclinedCount() const { return m_declined; }
    int Settled() const { return m_settled; }  // verification ended, either way
    int Active() const { return m_active; }

    // Counts `progress` in (`sign` 1) or out (-1).
    void Count(const UnitProgress& progress, int sign) {
        m_configured += progress.Configured() ? sign : 0;
        m_closed += progress.Configured() || progress.Declined() ? sign : 0;
        m_declined += progress.Declined() ? sign : 0;
        m_settled += progress.Settled() ? sign : 0;
        m_active += progress.verification == VerifyState::kActive ? sign : 0;
    }
    template <typename Mutate>
    void Change(UnitProgress& progress, const Mutate& mutate) {
        Count(progress, -1);
        mutate(progress);
        Count(progress, 1);
    }

private:
    int m_configured = 0;
    int m_closed = 0;
    int m_declined = 0;
    int m_settled = 0;
    int m_active = 0;
};
