/*
 * Turns numbers into table text without using a locale: fixed decimals through to_chars, thousands
 * commas, cycle counts, and times in µs, ms, s, minutes or hours. It also holds the percentage and
 * bar values and the header row of each grid. FormatTime divides cycles by the clock rate in MHz,
 * which gives microseconds, and then scales to the unit chosen. Every percentage goes through
 * ClampPercent first.
 */
#include "viewer/core/time_format.h"

#include <cfenv>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace kes {

// The details header starts with "Run" and the top lists with "No". In the six-column headers,
// column 4 names the value shown.
const THeadLine HeadDetails = {"Run", "Unit", "Class", "Method", "%", "Calls", "MinRT", "Av. RT",
                               "MaxRT", "RT-Sum", "MinRT *", "Av. RT *", "Max-RT *", "RT-Sum *", "% *"};
const THeadLine HeadTopList = {"No", "Unit", "Class", "Method", "%", "Calls", "MinRT", "Av. RT",
                               "MaxRT", "RT-Sum", "MinRT *", "Av. RT *", "MaxRT *", "RT-Sum *", "% *"};
const THeadLine HeadTopRTSum = {"No", "Unit", "Class", "Method", "RT-Sum", "%"};
const THeadLine HeadTopRTSumChild = {"No", "Unit", "Class", "Method", "RT-Sum *", "% *"};
const THeadLine HeadTopCalls = {"No", "Unit", "Class", "Method", "Calls", "%"};
const THeadLine HeadClassSum = {"No", "Unit", "Class", "Method", "Class-Sum", "%"};
const THeadLine HeadUnitSum = {"No", "Unit", "Class", "Method", "Unit-Sum", "%"};

std::string FixedDecimals(double v, int decimals) {
    if (!std::isfinite(v)) v = 0;
    // Exact decimal rounding of the binary value, as printf does, without any locale.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // If to_chars fails, the result is an empty string.
    std::string s(buf, res.ec == std::errc() ? res.ptr : buf);
    // A negative value that rounds to zero loses its sign; for example -0.0004 with 3 decimals
    // gives "0.000".
    if (s.size() > 1 && s[0] == '-') {
        bool zero = true;
        for (char ch : s)
            if (ch >= '1' && ch <= '9') zero = false;
        if (zero) s.erase(0, 1);  // no "-0.000"
    }
    return s;
}

std::string IntText(std::int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return buf;
}

std::string FormatThousands(double value) {
    // The value is rounded to a whole number and then grouped from the right; for example
    // -1234567.6 becomes "-1234568" and then "-1,234,568".
    std::string s = FixedDecimals(std::round(value), 0);
    std::string sign;
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    std::string result;
    while (s.size() > 3) {
        result = "," + s.substr(s.size() - 3) + result;
        s.erase(s.size() - 3);
    }
    return sign + s + result;
}

std::string FormatCount(std::int64_t value) {
    // Digits of the magnitude as unsigned: the lowest value has no positive counterpart.
    std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char buf[32];
    int n = 0, digits = 0;
    // Digits are written lowest first, with a comma before every fourth one and the sign last, and
    // the buffer is then reversed. For 1234567 the buffer holds "765,432,1", which becomes
    // "1,234,567". The widest result needs 27 of the 32 bytes.
    do {
        if (digits > 0 && digits % 3 == 0) buf[n++] = ',';
        buf[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
        ++digits;
    } while (m != 0);
    if (value < 0) buf[n++] = '-';
    return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

std::string FormatCycles(const TMessTables& t, std::int64_t cycles) {
    if (t.CyclesMode) return FormatCount(cycles);
    return FormatTime(t, static_cast<double>(cycles));
}

std::string FormatTime(double cycles, bool cyclesMode, TResultTyp unit, double cpuMHz) {
    if (cyclesMode) return FormatThousands(cycles);
    // A run without a usable clock rate is refused by the loader; here it shows 0.
    double v = cpuMHz > 0 && std::isfinite(cpuMHz) ? cycles / cpuMHz : 0.0;
    if (!std::isfinite(v)) v = 0;
    const char* unitText = " \xC2\xB5s";
    // resVar picks the unit from the size of the value. Below 1000 µs it stays in µs, below
    // 1,000,000 µs it becomes ms, and otherwise it becomes seconds; from 60 s it becomes minutes,
    // and above 60 minutes hours. For example 90,000,000 µs gives 90 s, shown as 1.500 minutes.
    switch (unit) {
        case TResultTyp::resVar:
            if (v < 1000) {
            } else if (v < 1000000) {
                v /= 1000;
                unitText = " ms";
            } else {
                v /= 1000000;
                if (v < 60) {
                    unitText = "  s ";
                } else {
                    v /= 60;
                    unitText = "  m ";
                    if (v > 60) {
                        v /= 60;
                        unitText = "  h ";
                    }
                }
            }
            break;
        case TResultTyp::resMicro: break;
        case TResultTyp::resMilli:
            v /= 1000;
            unitText = " ms";
            break;
        case TResultTyp::resSec:
            v /= 1000000;
            unitText = " s";
            break;
    }
    // Called for every time cell of a load: formatted in place, one string made.
    char buf[400];
    // The write stops 8 bytes before the end of the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf - 8, v, std::chars_format::fixed, 3);
    std::size_t len = res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - buf) : 0;
    std::string_view t(buf, len);
    if (t == "-0.000") t = "0.000";
    std::string out;
    // Fixed units put commas into the integer part; the last four characters are the point and
    // three decimals. For example 1234567.891 has 7 integer digits, so the first group is 1 digit
    // long and the text is "1,234,567.891". resVar text is never grouped.
    if (unit != TResultTyp::resVar && t.size() > 4) {
        const bool neg = t[0] == '-';
        std::string_view digits = t.substr(neg ? 1 : 0, t.size() - 4 - (neg ? 1 : 0));
        out.reserve(t.size() + digits.size() / 3 + 8);
        if (neg) out += '-';
        const std::size_t head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
        out.append(digits.substr(0, head));
        for (std::size_t k = head; k < digits.size(); k += 3) {
            out += ',';
            out.append(digits.substr(k, 3));
        }
        out.append(t.substr(t.size() - 4));
    } else {
        out.assign(t);
    }
    out += unitText;
    return out;
}

double ClampPercent(double p) {
    if (!std::isfinite(p) || p < 0) return 0;
    return p > 100 ? 100 : p;
}

std::string PaddedPercent(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.2f", ClampPercent(p));
    return buf;
}

std::string PlainPercent(double p) { return FixedDecimals(ClampPercent(p), 2); }

std::int32_t BarValue(double p) {
    const int old = std::fegetround();
    // Rounding is set to nearest, so halves go to the even value (2.5 gives 2, 3.5 gives 4). The
    // caller's rounding mode is restored afterwards.
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(ClampPercent(p));
    std::fesetround(old);
    return static_cast<std::int32_t>(r);
}

}  // namespace kes
