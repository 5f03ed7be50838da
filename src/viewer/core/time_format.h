#pragma once
// Call counts and times as the tables show them, the percentage texts, and the header rows.
// All number texts use "." and no locale.
#include <cstdint>
#include <string>

#include "support/grid_model.h"
#include "viewer/core/mess_data.h"

namespace kes {

std::string FormatThousands(double value);
// Exact for every 64-bit value, where a double would round the last digits.
std::string FormatCount(std::int64_t value);
// FormatTime of a whole number of cycles: in cycles mode the exact count.
std::string FormatCycles(const TMessTables& t, std::int64_t cycles);
std::string FormatTime(double cycles, bool cyclesMode, TResultTyp unit, double cpuMHz);
inline std::string FormatTime(const TMessTables& t, double cycles) {
    return FormatTime(cycles, t.CyclesMode, t.TimeUnitMode, t.CpuMHz);
}

// A share kept within 0..100 (and 0 for a value that is not a number).
double ClampPercent(double p);
std::string PaddedPercent(double p);  // two decimals, right-aligned in 5
std::string PlainPercent(double p);
std::int32_t BarValue(double p);      // rounded, halves to even
std::string FixedDecimals(double v, int decimals);
std::string IntText(std::int64_t v);

extern const THeadLine HeadDetails;
extern const THeadLine HeadTopList;
extern const THeadLine HeadTopRTSum;
extern const THeadLine HeadTopRTSumChild;
extern const THeadLine HeadTopCalls;
extern const THeadLine HeadClassSum;
extern const THeadLine HeadUnitSum;

}  // namespace kes
