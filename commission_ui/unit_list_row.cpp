/*
 * Builds the rows of the Units and Heard lists. It sets the columns' sort orders, and each unit's
 * texts, problem flag and rank from its settings, what its requests sent and the server's last
 * look at it. The rank is the state's place in a run, from 1 for waiting to 6 for not active, with
 * kProblemRank added for a problem, so every problem sorts past every state.
 */
#include "commission_ui/unit_list_row.h"

#include "commission_ui/unit_rows.h"

namespace {

// A problem ranks above every state, and among problems the states keep their order.
constexpr int kProblemRank = 100;

// Follows UnitStateText case by case: waiting 1, offered 2, configured 3, already configured 4,
// active 5, not active 6. An already configured unit that verified not active ranks 6, as its text
// says.
int StateRank(const UnitProgress& progress) {
    if (progress.AlreadyConfigured() && progress.verification != VerifyState::kNotActive) {
        return 4;
    }
    switch (progress.verification) {
        case VerifyState::kActive: return 5;
        case VerifyState::kNotActive: return 6;
        case VerifyState::kPending:
        case VerifyState::kNotStarted: break;
    }
    if (progress.Configured()) {
        return 3;
    }
    return progress.Replied() ? 2 : 1;
}

}  // namespace

std::vector<ColumnOrder> UnitColumnOrders() {
    // Every column sorts as text unless it is set otherwise below.
    std::vector<ColumnOrder> orders(static_cast<std::size_t>(UnitColumn::kCount), ColumnOrder::kText);
    orders[static_cast<std::size_t>(UnitColumn::kAddress)] = ColumnOrder::kAddress;
    orders[static_cast<std::size_t>(UnitColumn::kMask)] = ColumnOrder::kAddress;
    orders[static_cast<std::size_t>(UnitColumn::kGateway)] = ColumnOrder::kAddress;
    orders[static_cast<std::size_t>(UnitColumn::kState)] = ColumnOrder::kRank;
    return orders;
}

std::vector<ColumnOrder> HeardColumnOrders() {
    std::vector<ColumnOrder> orders(kHeardColumns, ColumnOrder::kText);
    orders[static_cast<std::size_t>(HeardColumn::kCount)] = ColumnOrder::kNumber;
    return orders;
}

ListRow UnitListRow(const UnitSettings& unit, const UnitProgress* progress, const UnitReason* reason, bool serving,
                    const HeardRow* heard) {
    const auto texts = UnitSettingsTexts(unit);
    ListRow row;
    row.texts.assign(texts.begin(), texts.end());
    // Only the vendor class and host name come from what was heard; the other columns keep the
    // settings' texts.
    if (heard != nullptr) {
        const auto heardTexts = HeardTexts(*heard);
        row.texts[static_cast<std::size_t>(UnitColumn::kVendorClass)] =
            heardTexts[static_cast<std::size_t>(HeardColumn::kVendorClass)];
        row.texts[static_cast<std::size_t>(UnitColumn::kHostName)] =
            heardTexts[static_cast<std::size_t>(HeardColumn::kHostName)];
    }
    // Before any look at a run, the row shows the settings only, and keeps ListRow's own problem
    // flag and rank.
    if (progress == nullptr || reason == nullptr) {
        return row;
    }
    row.texts[static_cast<std::size_t>(UnitColumn::kProtocol)] = ProtocolText(progress->protocol);
    row.texts[static_cast<std::size_t>(UnitColumn::kState)] = UnitStateText(*progress);
    const std::string& reasonText = row.texts[static_cast<std::size_t>(UnitColumn::kReason)] =
        LiveReasonText(*reason, *progress, unit, serving);
    // Example: an active unit whose reason shows ranks 5 + 100 = 105, and a not-active one 6 + 100
    // = 106. Both are above every row without a problem, whose rank is at most 6.
    row.problem = progress->verification == VerifyState::kNotActive || !reasonText.empty();
    row.rank = StateRank(*progress) + (row.problem ? kProblemRank : 0);
    return row;
}

ListRow HeardListRow(const HeardRow& heard) {
    const auto texts = HeardTexts(heard);
    ListRow row;
    row.texts.assign(texts.begin(), texts.end());
    return row;
}
