#include "commission/commission_event.h"

#include <cstring>

const char* EventName(EventKind kind) {
    switch (kind) {
        case EventKind::kHeard: return "heard";
        case EventKind::kOffered: return "offered";
        case EventKind::kAcknowledged: return "acknowledged";
        case EventKind::kInformed: return "informed";
        case EventKind::kReplied: return "replied";
        case EventKind::kRefused: return "nak";
        case EventKind::kDeclined: return "declined";
        case EventKind::kConfigured: return "configured";
        case EventKind::kAskedAgain: return "asked_again";
        case EventKind::kActive: return "active";
        case EventKind::kNotActive: return "not_active";
        case EventKind::kNoAddressHere: return "no_address";
        case EventKind::kNotOnLink: return "not_on_link";
        case EventKind::kBadRelay: return "bad_relay";
        case EventKind::kSendFailed: return "send_failed";
        case EventKind::kAddressInUse: return "address_in_use";
        case EventKind::kAlreadyConfigured: return "already_configured";
        case EventKind::kOptionLeftOut: return "option_left_out";
        case EventKind::kHeardLeftOut: return "heard_left_out";
        case EventKind::kDeclineUnconfirmed: return "decline_unconfirmed";
        case EventKind::kProbingAgain: return "probing_again";
    }
    return "";
}

std::optional<EventKind> EventOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::kReplied: return EventKind::kReplied;
        case Verdict::kOffered: return EventKind::kOffered;
        case Verdict::kAcknowledged: return EventKind::kAcknowledged;
        case Verdict::kInformed: return EventKind::kInformed;
        case Verdict::kRefused: return EventKind::kRefused;
        case Verdict::kOtherServer: return EventKind::kHeard;
        case Verdict::kDeclined: return EventKind::kDeclined;
        case Verdict::kNoAddressHere: return EventKind::kNoAddressHere;
        case Verdict::kNotOnLink: return EventKind::kNotOnLink;
        case Verdict::kBadRelay: return EventKind::kBadRelay;
        case Verdict::kNoAnswer: break;
    }
    return std::nullopt;
}

InterfaceNameText InterfaceNameOf(const char* name) {
    InterfaceNameText text{};
    std::strncpy(text.data(), name, text.size() - 1);
    return text;
}
