/*
 * Checks the log priority that each commissioning event kind maps to. A failed send is an error.
 * Each problem with a unit, its address, a relay or a left-out option is a warning. A unit found
 * configured, active or already configured is a notice. Routine traffic, including the counted
 * unlisted flood, is info.
 */
#include <gtest/gtest.h>

#include "commission/event_priority.h"

namespace {

TEST(EventPriority, ProblemsAreWarningsOrWorseAndRoutineIsNot) {
    const struct {
        EventKind kind;
        LinePriority priority;
    } cases[] = {
        {EventKind::kSendFailed, LinePriority::kError},
        {EventKind::kNotActive, LinePriority::kWarning},
        {EventKind::kAddressInUse, LinePriority::kWarning},
        {EventKind::kDeclined, LinePriority::kWarning},
        {EventKind::kDeclineUnconfirmed, LinePriority::kWarning},
        {EventKind::kNoAddressHere, LinePriority::kWarning},
        {EventKind::kNotOnLink, LinePriority::kWarning},
        {EventKind::kBadRelay, LinePriority::kWarning},
        {EventKind::kOptionLeftOut, LinePriority::kWarning},
        {EventKind::kConfigured, LinePriority::kNotice},
        {EventKind::kActive, LinePriority::kNotice},
        {EventKind::kAlreadyConfigured, LinePriority::kNotice},
        {EventKind::kHeard, LinePriority::kInfo},
        {EventKind::kHeardLeftOut, LinePriority::kInfo},
        {EventKind::kOffered, LinePriority::kInfo},
        {EventKind::kAcknowledged, LinePriority::kInfo},
        {EventKind::kInformed, LinePriority::kInfo},
        {EventKind::kReplied, LinePriority::kInfo},
        {EventKind::kRefused, LinePriority::kInfo},
        {EventKind::kAskedAgain, LinePriority::kInfo},
        {EventKind::kProbingAgain, LinePriority::kInfo},
    };
    for (const auto& [kind, priority] : cases) {
        // A wrong mapping is labelled with EventName of the kind, so the failure reads as the
        // kind's name rather than its enum number.
        EXPECT_EQ(EventPriority(kind), priority) << EventName(kind);
    }
}

}  // namespace
