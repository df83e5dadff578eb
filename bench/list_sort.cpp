// The Units list's model with 10,000 units: how long one sort by each kind of column takes, three
// runs each, in milliseconds. The figures are printed, never judged here.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "commission_ui/list_model.h"
#include "commission_ui/unit_list_row.h"
#include "commission_ui/unit_rows.h"

namespace {

constexpr int kUnits = 10000;
constexpr int kRuns = 3;

std::vector<ListRow> Rows() {
    std::vector<ListRow> rows;
    const char* const states[] = {"waiting", "offered", "configured", "active", "not active"};
    for (int i = 0; i < kUnits; ++i) {
        // Addresses and names out of order, so that each sort has work to do.
        const int spread = (i * 7919) % kUnits;
        ListRow row;
        row.texts = {"unit " + std::to_string(spread),
                     "02:00:00:00:" + std::to_string(spread / 256 % 100) + ":" + std::to_string(spread % 100),
                     "10." + std::to_string(spread / 65536) + "." + std::to_string(spread / 256 % 256) + "." +
                         std::to_string(spread % 256),
                     "255.255.0.0", "10.0.0.1", "DHCP", states[spread % 5], spread % 5 == 4 ? "no answer" : ""};
        row.rank = spread % 5 + (spread % 5 == 4 ? 100 : 0);
        row.problem = spread % 5 == 4;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

int main() {
    const struct {
        const char* name;
        UnitColumn column;
    } columns[] = {{"name", UnitColumn::kName}, {"address", UnitColumn::kAddress}, {"state", UnitColumn::kState}};
    for (const auto& column : columns) {
        for (int run = 1; run <= kRuns; ++run) {
            ListModel model(UnitColumnOrders());
            model.SetRows(Rows());
            const auto start = std::chrono::steady_clock::now();
            model.SortBy(static_cast<int>(column.column), run % 2 == 1);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            std::printf("sort %d units by %s, run %d: %.2f ms\n", kUnits, column.name, run, took.count());
        }
    }
    return 0;
}
