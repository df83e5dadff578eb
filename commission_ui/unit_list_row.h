// The Units and Heard lists' rows as their list models take them: the texts the columns show, the
// rank the State column sorts by, and whether the row is a problem.
#pragma once

#include <vector>

#include "commission/commission_server.h"
#include "commission/unit_settings.h"
#include "commission_ui/heard_table.h"
#include "commission_ui/list_model.h"

// How the Units list's columns sort: the addresses by value, the state in the order of a run.
std::vector<ColumnOrder> UnitColumnOrders();
std::vector<ColumnOrder> HeardColumnOrders();

// A unit's row; `progress` and `reason` are null before any look at a run, `heard` while none of
// its requests was heard (it gives the vendor class and host name it sent). A unit is a problem
// when it is not active or its row shows a reason (while serving, a unit that has not finished
// yet shows none). Its rank puts the states in the order a run goes through them, every problem
// after them all, so that a descending sort brings the problems to the top.
ListRow UnitListRow(const UnitSettings& unit, const UnitProgress* progress, const UnitReason* reason, bool serving,
                    const HeardRow* heard);
ListRow HeardListRow(const HeardRow& row);
