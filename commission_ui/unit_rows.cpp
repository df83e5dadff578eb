/*
 * Turns a unit's settings, progress and reason into the Units list's texts. It also carries the
 * server's progress and reasons over when the list of units is replaced. CarryUnitStates matches
 * units by KeyOf and keeps a unit's state only where its settings are the same, so the rows built
 * from it follow the server's own rule.
 */
#include "commission_ui/unit_rows.h"

#include <unordered_map>

#include "commission/event_text.h"
#include "commission/strict_address.h"
#include "commission/unit_key.h"
#include "output/line_output.h"
#include "net/hardware_address_text.h"

std::array<std::string, static_cast<std::size_t>(UnitColumn::kCount)> UnitSettingsTexts(const UnitSettings& unit) {
    std::array<std::string, static_cast<std::size_t>(UnitColumn::kCount)> texts;
    // Escaped as the command line prints it: a name may hold control or bidirectional characters.
    texts[static_cast<std::size_t>(UnitColumn::kName)] = EscapeControlCharacters(unit.name);
    texts[static_cast<std::size_t>(UnitColumn::kHardware)] = HardwareAddressText(unit.hardwareAddress);
    texts[static_cast<std::size_t>(UnitColumn::kAddress)] = AddressText(unit.ipAddress);
    texts[static_cast<std::size_t>(UnitColumn::kMask)] = AddressText(unit.subnetMask);
    texts[static_cast<std::size_t>(UnitColumn::kGateway)] = AddressText(unit.gateway);
    return texts;
}

std::string UnitStateText(const UnitProgress& progress) {
    // Already configured wins over a verification under way or active, but not over a not-active
    // one, which is shown as not active.
    if (progress.AlreadyConfigured() && progress.verification != VerifyState::kNotActive) {
        return "already configured";
    }
    switch (progress.verification) {
        case VerifyState::kActive: return "active";
        case VerifyState::kNotActive: return "not active";
        case VerifyState::kPending:
        case VerifyState::kNotStarted: break;
    }
    // With no verification result, the furthest step the unit reached names it: configured, else
    // offered once it was replied to, else waiting.
    if (progress.Configured()) {
        return "configured";
    }
    return progress.Replied() ? "offered" : "waiting";
}

std::string ProtocolText(Protocol protocol) { return protocol == Protocol::kNone ? "" : ProtocolName(protocol); }

std::string LiveReasonText(const UnitReason& reason, const UnitProgress& progress, const UnitSettings& unit,
                           bool serving) {
    if (serving) {
        // No answer is not yet a failure while verification may still succeed; once the unit is
        // not active, its reason shows.
        const bool notYet = reason.code == ReasonCode::kNeverAsked || reason.code == ReasonCode::kUnfinished ||
                            (reason.code == ReasonCode::kNoAnswer && progress.verification != VerifyState::kNotActive);
        if (notYet) {
            return "";
        }
    }
    // When not serving, every reason shows, including that the unit never asked.
    return ReasonText(reason, unit);
}

void CarryUnitStates(const std::vector<UnitSettings>& before, const std::vector<UnitSettings>& after,
                     std::vector<UnitProgress>& progress, std::vector<UnitReason>& reasons) {
    // emplace keeps the first position of a key listed twice, so a later duplicate in `before` is
    // never matched.
    std::unordered_map<UnitKey, std::size_t, UnitKeyHash> positionBefore;
    for (std::size_t i = 0; i < before.size(); ++i) {
        positionBefore.emplace(KeyOf(before[i]), i);
    }
    // A unit with no match keeps the default-constructed progress and reason, that is, it starts
    // afresh.
    std::vector<UnitProgress> carriedProgress(after.size());
    std::vector<UnitReason> carriedReasons(after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto found = positionBefore.find(KeyOf(after[i]));
        // The same key with changed settings also starts afresh.
        if (found == positionBefore.end() || !SameSettings(before[found->second], after[i])) {
            continue;
        }
        // `progress` and `reasons` may be shorter than `before`; a position past their end leaves
        // the default.
        if (found->second < progress.size()) {
            carriedProgress[i] = progress[found->second];
        }
        if (found->second < reasons.size()) {
            carriedReasons[i] = reasons[found->second];
        }
    }
    progress = std::move(carriedProgress);
    reasons = std::move(carriedReasons);
}
