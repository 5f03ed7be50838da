#pragma once
// The orderings of the measurement table: one Shell sort (gap halving) over record positions
// or over SortIndex positions, by names, values or group sums, and the unit and class groups.
// The keys are taken out once per sort, so a sort costs no record look-ups in its inner loop;
// the gaps and swap tests are those of the table commands, so ties always fall the same way.
#include <cstdint>
#include <vector>

#include "viewer/core/mess_data.h"

namespace kes {

// The records lo..hi themselves, by unit, class and method (ASCII upper-cased, compared
// as a tuple, so a long unit name cannot run into the class).
void SortRecordsByName(TMessTables& t, std::int32_t lo, std::int32_t hi);

// SortIndex positions lo..hi, rising. With exactTop > 0 only the exactTop highest positions
// are sure to be those of the full sort (the top tables read no others).
void SortIndexByRTSum(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t exactTop = 0);
void SortIndexByRTSumChild(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t exactTop = 0);
void SortIndexByCalls(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t exactTop = 0);  // Calls, RT-Sum
void SortIndexByNameThenRT(TMessTables& t, std::int32_t lo, std::int32_t hi);  // SortName, RT-Sum
void SortIndexByGroupSum(TMessTables& t, std::int32_t lo, std::int32_t hi);
// ColumnValue k1, then k2, then the record number ColumnValue[16] falling.
void SortIndexByValues(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t k1, std::int32_t k2);
// Upper-cased ColumnText t1, then t2.
void SortIndexByTexts(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t t1, std::int32_t t2);

// The records recs (positions of the table) rising by RT-Sum *, as they stand among all
// records after SortIndexByRTSumChild: true when no two of them have the same value (their
// order is then the same whatever the others are); false, recs unchanged, otherwise.
bool OrderDistinctByRTSumChild(const TMessTables& t, std::vector<std::int32_t>& recs);

// Groups of equal SortName among the SortIndex positions lo..hi (sorted by
// SortIndexByNameThenRT). Each group's total of truncated RT-Sums goes to its representative
// (the group's record at the highest position); the representatives, ranked by that total,
// then take the highest positions. Mode 2 leaves records keyed "---" out of every group.
// Returns the number of groups.
std::int32_t BuildGroupSums(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t mode);
inline std::int32_t BuildUnitGroups(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    return BuildGroupSums(t, lo, hi, 1);
}
inline std::int32_t BuildClassGroups(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    return BuildGroupSums(t, lo, hi, 2);
}

}  // namespace kes
