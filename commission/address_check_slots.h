// The looks at the units' addresses in flight, a bounded number at once, each with room for the
// request that waits on it; and the look at every listed address at start, a few at a time. The
// slots say what happened to a look (started, failed, ended, to be made again); what that means
// for the unit is the server's to act on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commission/address_checks.h"
#include "commission/commission_event.h"
#include "commission/dhcp_decision.h"
#include "net/interface_address.h"

// Finds out who answers at an address on a directly attached link, so that no unit is given an
// address that another device holds, and so that only the unit's own answer verifies it.
class AddressChecker {
public:
    enum class Start {
        kProbing,        // the kernel resolves the address; what it learns comes to HandleNeighbour
        kProbingUnread,  // as kProbing, but what the table holds already could not be asked
        kThisHost,       // the address is one of this host's own: `holder` says which interface's
        kFailed,         // the probe could not be sent: `error` says why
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

// Checks in flight at once, each with room for the request that waits on it; and of them, those
// of the look at every listed address at start, which bounds its pace (and the kernel's
// neighbour table, where each probe leaves an entry for some seconds).
inline constexpr std::size_t kChecksInFlight = 128;
inline constexpr std::size_t kStartChecksInFlight = 32;
// A look at start that can tell nothing is made again this many times at most.
inline constexpr int kStartCheckRepeats = 6;
// The longest request kept whole while it waits: an Ethernet frame's payload.
inline constexpr int kHeldRequestSize = 1500;

// What a look was made for: before a reply, behind a verification answer, behind a DHCPDECLINE,
// at the end of a window in which SNMP never answered.
enum class CheckFor : std::uint8_t { kReply, kAnswer, kDecline, kSilence };

// A look at a unit's address in flight, and the request that waits for it, if any.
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
    int length = 0;  // of the held request; 0 for none
    bool truncated = false;
    int interfaceIndex = 0;
    InterfaceAddress interfaceAddress;  // this host's there that names the server to the unit
    Decision decision;                  // what the held request gets once the address is free
    InterfaceNameText interfaceName{};
    std::array<std::uint8_t, kHeldRequestSize> request{};

    bool WaitedFor() const { return length > 0 || declineHeard; }
};

// What came of asking the checker to look.
struct LookStart {
    enum What {
        kStarted,   // the look is out: its news or its timer ends it
        kThisHost,  // it ended at once: `holder`, this host, answers there
        kFailed,    // its probe could not be sent: `error`
        kNoRoom,    // every slot is taken
    } what = kNoRoom;
    int slot = -1;  // kStarted, kThisHost
    int error = 0;  // kFailed: the socket error code
    AddressHolder holder;  // kThisHost
};

// What came of a look that could tell nothing, when its timer is taken.
struct LookRepeat {
    enum What {
        kGivenUp,  // nobody waits on it any more: the slot is free
        kAgain,    // its probe went out again
        kThisHost, // as LookStart's
        kFailed,   // as LookStart's: the slot is free
    } what = kGivenUp;
    int error = 0;
    AddressHolder holder;
};

class AddressChecks {
public:
    // None for `checker`: nothing is looked at.
    AddressChecks(AddressChecker* checker, std::size_t units);

    bool Enabled() const { return m_checker != nullptr; }
    // The unit's look in flight, or -1.
    int SlotOf(int position) const { return m_slotOf[static_cast<std::size_t>(position)]; }
    const CheckSlot& Slot(int slot) const { return m_slots[static_cast<std::size_t>(slot)]; }
    std::size_t Capacity() const { return m_slots.size(); }

    // Looks at `address` on the interface for the unit at `position`, counting what was
    // confirmed since `countsFrom`.
    LookStart Start(int position, CheckFor purpose, Ipv4Net address, int interfaceIndex, SteadyTime now,
                    SteadyTime countsFrom);
    // The look behind a verification answer, or at a window's end, whose unit no longer waits for
    // one lets go; one at a window's end gives up after a few repeats, as one at start does.
    LookRepeat Repeat(int slot, Ipv4Net address, bool answerWanted, SteadyTime now);
    // Frees the slot; what waited on it is the caller's.
    void Release(int slot);

    // Keeps the request in the slot until the look ends; one that came before is dropped.
    void Hold(int slot, const Decision& decision, std::span<const std::uint8_t> datagram, bool truncated,
              int interfaceIndex, const char* interfaceName, Ipv4Net subnetMask);
    // A DHCPDECLINE from `sender` that waits on the look: judged only on what answers after its probe.
    void HoldDecline(int slot, Ipv4Net sender, const char* interfaceName);

    // What the news of the table means for the look at its address, if one is in flight on its
    // interface for the unit at `position`: the slot and how the look ends, if it does.
    std::optional<std::pair<int, CheckEnd>> OnNews(int position, const NeighbourNews& news);
    // What the timer at `now` means for the look in `slot`, if one is in flight there.
    CheckEnd OnDeadline(int slot, SteadyTime now);
    // Some news of the table was lost: no look in flight can tell that an address is free.
    void NewsLost();

    // The unit's address is looked at at start, after those queued before, once its turn comes.
    void QueueAtStart(int position);
    // The looks at start may begin from `now` on, those queued since the last call included.
    void StartQueueFrom(SteadyTime now) { m_startFrom = now; }
    // The next unit whose look at start may begin now, taken off the queue; none while the
    // start's share of slots is taken.
    std::optional<int> NextAtStart();
    // The look in `slot` is one at start, and counts against that share.
    void MarkAtStart(int slot);

    // The units renumbered as `movedTo` says (-1: gone, and its look ends unheard), into room for
    // `units`; the looks at start not yet begun keep their order.
    void Renumber(std::span<const int> movedTo, std::size_t units);

    // When a look's timer, or the next look at start, is due.
    std::optional<SteadyTime> NextDeadline() const;

private:
    AddressChecker* m_checker;
    std::vector<CheckSlot> m_slots;
    std::size_t m_used = 0;
    std::vector<int> m_slotOf;
    // The units whose addresses are looked at at start, in order, and how far that has come.
    std::vector<int> m_atStart;
    std::size_t m_atStartDone = 0;
    std::size_t m_atStartInFlight = 0;
    SteadyTime m_startFrom{};
};
