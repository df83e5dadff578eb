// The lists' model: the orders a column sorts in, stable both ways, the filter by text and by
// problems, and the view's rows mapped back to the program's own rows after each of them; the
// Units list's rows as the model takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commission/strict_address.h"
#include "commission_request.h"
#include "commission_ui/list_model.h"
#include "commission_ui/unit_list_row.h"
#include "commission_ui/unit_rows.h"

namespace {

// rank is the key a kRank column sorts by; problem is what the problems-only filter keeps.
ListRow Row(std::vector<std::string> texts, int rank = 0, bool problem = false) {
    return ListRow{std::move(texts), rank, problem};
}

// Columns: name (text), address, count, state (by rank).
ListModel FourRows() {
    // Ranks are 5, 106, 1 and 5, and only "Valve" is a problem. Rows 0 and 3 differ only in letter
    // case and address, which makes the ties visible.
    ListModel model({ColumnOrder::kText, ColumnOrder::kAddress, ColumnOrder::kNumber, ColumnOrder::kRank});
    model.SetRows({
        Row({"pump", "192.0.2.10", "9", "active"}, 5),
        Row({"Valve", "192.0.2.9", "10", "not active"}, 106, true),
        Row({"fan", "192.0.2.100", "", "waiting"}, 1),
        Row({"Pump", "", "2", "active"}, 5),
    });
    return model;
}

// The model indexes in view order.
std::vector<std::size_t> ViewOrder(const ListModel& model) {
    // ModelIndex maps a view position back to the program's row; ViewCount counts only the rows
    // the filter keeps.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < model.ViewCount(); ++i) {
        order.push_back(model.ModelIndex(i));
    }
    return order;
}

// Worked examples: addresses compare by value, so empty (3), then .9 (1), .10 (0), .100 (2); as
// text, .10 would come before .9. Numbers go "" (2), 2 (3), 9 (0), 10 (1). Descending by name
// gives Valve, pump, Pump, fan. Here pump (0) still comes before Pump (3), so descending is not
// the ascending order reversed.
TEST(ListModel, EachColumnSortsByItsOwnOrderStablyBothWays) {
    struct Case {
        const char* name;
        int column;
        bool ascending;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"the program's own order", -1, true, {0, 1, 2, 3}},
        {"text ignores case; equal names keep their order", 0, true, {2, 0, 3, 1}},
        {"descending keeps equal names in their own order too", 0, false, {1, 0, 3, 2}},
        {"addresses by value, not text; none first", 1, true, {3, 1, 0, 2}},
        {"addresses descending", 1, false, {2, 0, 1, 3}},
        {"numbers by value; none first", 2, true, {2, 3, 0, 1}},
        {"state by rank: the run's order, equal states stable", 3, true, {2, 0, 3, 1}},
        {"state descending: problems first", 3, false, {1, 0, 3, 2}},
        {"a column beyond the list is the program's order", 9, true, {0, 1, 2, 3}},
    };
    ListModel model = FourRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse one model, so each sort starts from the previous view. The rank case
        // follows a view where row 3 came before row 0, yet ties come out as 0 then 3: ties fall
        // back to model order, not to the previous view.
        model.SortBy(c.column, c.ascending);
        EXPECT_EQ(ViewOrder(model), c.order);
        for (std::size_t view = 0; view < c.order.size(); ++view) {
            // ViewIndex is the inverse of ModelIndex, and CellText is addressed by view position.
            EXPECT_EQ(model.ViewIndex(c.order[view]), static_cast<int>(view));
            EXPECT_EQ(model.CellText(view, 0), model.Row(c.order[view]).texts[0]);
        }
    }
}

TEST(ListModel, TheFilterKeepsRowsWithTheTextInAnyCellOrTheProblems) {
    struct Case {
        const char* name;
        std::string text;
        bool problemsOnly;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"no filter", "", false, {0, 1, 2, 3}},
        {"any case, in the name", "PUMP", false, {0, 3}},
        {"in another column", "192.0.2.1", false, {0, 2}},
        {"part of a state", "not", false, {1}},
        {"problems only", "", true, {1}},
        {"problems only and a text no problem holds", "pump", true, {}},
        {"a text no row holds", "compressor", false, {}},
    };
    ListModel model = FourRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.SetFilter(c.text, c.problemsOnly);
        EXPECT_EQ(ViewOrder(model), c.order);
        for (std::size_t row = 0; row < model.RowCount(); ++row) {
            const bool shown = std::find(c.order.begin(), c.order.end(), row) != c.order.end();
            // A row the filter hides has ViewIndex -1.
            EXPECT_EQ(model.ViewIndex(row) >= 0, shown) << "row " << row;
        }
    }
}

// UpdateRow returns true when the row's place or visibility may change, and the caller then calls
// Rebuild. A change to a cell outside the sort column returns false and is drawn in place.
TEST(ListModel, AChangedRowSaysWhenTheViewMustBeMadeAgain) {
    ListModel model = FourRows();
    model.SortBy(3, false);
    model.SetFilter("", false);
    // Only a text elsewhere: the row is redrawn where it is.
    EXPECT_FALSE(model.UpdateRow(2, Row({"fan 2", "192.0.2.100", "", "waiting"}, 1)));
    EXPECT_EQ(model.CellText(static_cast<std::size_t>(model.ViewIndex(2)), 0), "fan 2");
    // Its rank changes: it must move.
    EXPECT_TRUE(model.UpdateRow(2, Row({"fan 2", "192.0.2.100", "", "not active"}, 106, true)));
    model.Rebuild();
    // Ranks descending: 106 (1) and 106 (2) keep model order, then 5 (0) and 5 (3).
    EXPECT_EQ(ViewOrder(model), (std::vector<std::size_t>{1, 2, 0, 3}));

    // Under "problems only", a row that stops being one leaves the view.
    model.SetFilter("", true);
    EXPECT_EQ(ViewOrder(model), (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(model.UpdateRow(1, Row({"Valve", "192.0.2.9", "10", "active"}, 5)));
    model.Rebuild();
    EXPECT_EQ(ViewOrder(model), (std::vector<std::size_t>{2}));
    EXPECT_EQ(model.ViewIndex(1), -1);
    // An index past the last row changes nothing and asks for no rebuild.
    EXPECT_FALSE(model.UpdateRow(9, Row({})));
}

TEST(ListModel, NewRowsKeepTheSortAndTheFilter) {
    ListModel model = FourRows();
    model.SortBy(1, true);
    model.SetFilter("192", false);
    model.SetRows({Row({"b", "198.51.100.2"}), Row({"a", "192.0.2.200"}), Row({"c", "192.0.2.3"})});
    EXPECT_EQ(ViewOrder(model), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(model.SortColumn(), 1);
    EXPECT_TRUE(model.Ascending());
    // A view row or column outside the list reads as empty text.
    EXPECT_EQ(model.CellText(5, 0), "");
    EXPECT_EQ(model.CellText(0, 7), "");
}

// AppendRow inserts the new row, always model index 4, where a stable sort of all rows would put
// it. That means after its equals in either direction, and not at all if the filter hides it. The
// Rebuild that follows must leave the view unchanged.
TEST(ListModel, AnAppendedRowTakesItsPlaceAsASortWouldGiveIt) {
    struct Case {
        const char* name;
        int column;
        bool ascending;
        std::string filter;
        ListRow appended;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"the program's order: at the end", -1, true, "", Row({"aardvark", "192.0.2.1", "1"}), {0, 1, 2, 3, 4}},
        {"by address, between two", 1, true, "", Row({"x", "192.0.2.50", ""}), {3, 1, 0, 4, 2}},
        {"after its equals, as a stable sort", 0, true, "", Row({"PUMP", "", ""}), {2, 0, 3, 4, 1}},
        {"descending, after its equals too", 0, false, "", Row({"pump", "", ""}), {1, 0, 3, 4, 2}},
        {"by rank, first when it ranks highest descending", 3, false, "", Row({"z", "", "", "x"}, 200, true),
         {4, 1, 0, 3, 2}},
        {"hidden by the filter", 0, true, "pump", Row({"fan 2", "", ""}), {0, 3}},
        {"kept by the filter", 0, true, "pump", Row({"pump 0", "", ""}), {0, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListModel model = FourRows();
        model.SortBy(c.column, c.ascending);
        model.SetFilter(c.filter, false);
        model.AppendRow(c.appended);
        EXPECT_EQ(ViewOrder(model), c.order);
        for (std::size_t view = 0; view < c.order.size(); ++view) {
            EXPECT_EQ(model.ViewIndex(c.order[view]), static_cast<int>(view));
        }
        // The same as the view made afresh.
        const std::vector<std::size_t> appended = ViewOrder(model);
        model.Rebuild();
        EXPECT_EQ(ViewOrder(model), appended);
    }
}

// Width counts UTF-8 characters, not bytes: the first text is 8 bytes but 4 characters, and
// "abcde" has 5. Every row counts, including those the "xyz" filter hides. A column past the list
// gives "".
TEST(ListModel, TheWidestTextCountsCharactersOfEveryRow) {
    ListModel model({ColumnOrder::kText});
    // Four letters of two bytes each are narrower than five ASCII letters.
    model.SetRows({Row({"\xD0\x96\xD0\x96\xD0\x96\xD0\x96"}), Row({"abcde"}), Row({"xyz"})});
    model.SetFilter("xyz", false);
    EXPECT_EQ(model.WidestText(0), "abcde");
    EXPECT_EQ(model.WidestText(3), "");
}

// The progress values build on each other: offered is waiting at kReplied, and configured and its
// verified variants follow on. The same unit is used throughout, so only progress, reason and
// serving change.
TEST(ListModel, UnitRowsRankTheRunsStatesAndMarkTheProblems) {
    UnitSettings unit;
    unit.name = "pump";
    unit.ipAddress = Ip(192, 0, 2, 10);
    unit.subnetMask = Ip(255, 255, 255, 0);
    unit.gateway = Ip(192, 0, 2, 1);
    UnitProgress waiting;
    UnitProgress offered;
    offered.stage = UnitStage::kReplied;
    UnitProgress configured = offered;
    configured.stage = UnitStage::kConfigured;
    UnitProgress active = configured;
    active.verification = VerifyState::kActive;
    UnitProgress notActive = configured;
    notActive.verification = VerifyState::kNotActive;
    struct Case {
        const char* name;
        UnitProgress progress;
        ReasonCode reason;
        bool serving;
        bool problem;
    };
    const Case cases[] = {
        {"waiting while serving", waiting, ReasonCode::kNeverAsked, true, false},
        {"offered while serving", offered, ReasonCode::kUnfinished, true, false},
        {"configured", configured, ReasonCode::kNone, true, false},
        {"active", active, ReasonCode::kNone, true, false},
        {"declined while serving", offered, ReasonCode::kDeclined, true, true},
        {"never asked once stopped", waiting, ReasonCode::kNeverAsked, false, true},
        {"not active", notActive, ReasonCode::kNoAnswer, true, true},
    };
    // Ranks must rise strictly from a start of 0 up to and including the first problem, so every
    // non-problem ranks above 0 and below that problem. Later problems are not compared.
    int lastRank = 0;
    bool problemsBegun = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitReason reason;
        reason.code = c.reason;
        const ListRow row = UnitListRow(unit, &c.progress, &reason, c.serving, nullptr);
        EXPECT_EQ(row.problem, c.problem);
        EXPECT_EQ(row.texts[static_cast<std::size_t>(UnitColumn::kState)], UnitStateText(c.progress));
        EXPECT_EQ(row.texts[static_cast<std::size_t>(UnitColumn::kReason)],
                  LiveReasonText(reason, c.progress, unit, c.serving));
        // Every problem ranks above every other row: the cases are in rank order, problems last.
        if (!problemsBegun) {
            EXPECT_GT(row.rank, lastRank);
        }
        problemsBegun = problemsBegun || c.problem;
        lastRank = row.rank;
    }
    // Before the run, with no progress or reason, the row shows the name, an empty state and no
    // problem.
    const ListRow before = UnitListRow(unit, nullptr, nullptr, false, nullptr);
    EXPECT_FALSE(before.problem);
    EXPECT_EQ(before.texts[static_cast<std::size_t>(UnitColumn::kName)], "pump");
    EXPECT_EQ(before.texts[static_cast<std::size_t>(UnitColumn::kState)], "");
    // The address column's order is kAddress, the by-value order traced above.
    EXPECT_EQ(UnitColumnOrders()[static_cast<std::size_t>(UnitColumn::kAddress)], ColumnOrder::kAddress);
}

}  // namespace
