#include "commission/event_priority.h"

LinePriority EventPriority(EventKind kind) {
    switch (kind) {
        case EventKind::kSendFailed:
            return LinePriority::kError;
        case EventKind::kNotActive:
        case EventKind::kAddressInUse:
        case EventKind::kDeclined:
        case EventKind::kDeclineUnconfirmed:
        case EventKind::kNoAddressHere:
        case EventKind::kNotOnLink:
        case EventKind::kBadRelay:
        case EventKind::kOptionLeftOut:
            return LinePriority::kWarning;
        case EventKind::kConfigured:
        case EventKind::kActive:
        case EventKind::kAlreadyConfigured:
            return LinePriority::kNotice;
        case EventKind::kHeard:
        case EventKind::kHeardLeftOut:
        case EventKind::kOffered:
        case EventKind::kAcknowledged:
        case EventKind::kInformed:
        case EventKind::kReplied:
        case EventKind::kRefused:
        case EventKind::kAskedAgain:
        case EventKind::kProbingAgain:
            return LinePriority::kInfo;
    }
    return LinePriority::kInfo;
}
