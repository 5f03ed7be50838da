/*
 * Reads and writes the fields of a run's result files. Semicolon-separated records are split field
 * by field, and integers and reals are parsed strictly: bad text gives nullopt or 0. Run-number
 * fields lose their leading flag characters, and marker texts are recognised by decoding stored
 * tables and comparing. Companion file names come from swapping the last characters of a results
 * path, and comma-separated history lines are read and written.
 */
#include "viewer/core/result_files.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kes {

namespace {
// After each field the unread rest is kept to at most this many characters.
constexpr std::size_t kRestLimit = 2047;

// Stored as hex of (byte xor 0x5A) + 7 * position: the texts are not in the binary as they
// stand in the files.
const char* const kMarkersA[4] = {"171A222C37253F45", "171A222C37253F4D54", "171A222C37254044445E",
                                  "171A222C37253E464C5E"};
const char* const kMarkersB[4] = {"1922242B392B453B4A545A", "1922242B392B453B4A55595973",
                                  "1922242B392B453B4A546269", "1922242B392B453B4A535B6173"};

// Only the first count entries are tried, and the whole decoded text must equal text.
bool Matches(const char* const* table, const std::string& text, int count) {
    for (int k = 0; k < count; ++k) {
        std::string plain;
        DecodeMarkerConstant(table[k], plain);
        if (plain == text) return true;
    }
    return false;
}

std::string_view Cut(std::string_view s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }
}  // namespace

// Both an empty field and a missing separator give an empty view; in the second case the rest
// stays, cut to kRestLimit.
std::string_view TFieldSplitter::Next() {
    const std::size_t p = rest_.find(';');
    if (p == std::string_view::npos) {
        rest_ = Cut(rest_, kRestLimit);
        return {};
    }
    std::string_view field = rest_.substr(0, p);
    rest_ = Cut(rest_.substr(p + 1), kRestLimit);
    return field;
}

// Accepts one optional sign followed by at least one digit and nothing else, so "", "+" and "1x"
// all give nullopt.
std::optional<std::int64_t> ParseInt64(std::string_view s) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    if (i >= s.size()) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t k = i; k < s.size(); ++k) {
        const unsigned d = static_cast<unsigned char>(s[k]) - '0';
        // A byte below '0' wraps to a large unsigned value, so this single test rejects both sides
        // of the digit range.
        if (d > 9) return std::nullopt;
        // Up to 18 digits cannot overflow; beyond, every step is checked.
        if (k - i >= 18 && (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, d, &v)))
            return std::nullopt;
        if (k - i < 18) v = v * 10 + d;
    }
    // A negative number may reach magnitude 2^63: "-9223372036854775808" gives v equal to limit
    // and becomes the minimum.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (neg ? 1 : 0);
    if (v > limit) return std::nullopt;
    if (neg) return v == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
    return static_cast<std::int64_t>(v);
}

// The fast path needs one or more digits ended by ';'; an overflowing number there still consumes
// its field, leaves number empty and returns true. Any other field goes to Next and ParseInt64,
// and the result of Next is returned.
bool TFieldSplitter::NextInt64(std::optional<std::int64_t>& number) {
    // One pass over the field: digits are taken while the separator is looked for.
    const std::size_t n = rest_.size();
    std::size_t i = 0;
    bool neg = false;
    if (i < n && (rest_[i] == '+' || rest_[i] == '-')) {
        neg = rest_[i] == '-';
        ++i;
    }
    const std::size_t first = i;
    std::uint64_t v = 0;
    while (i < n) {
        const unsigned d = static_cast<unsigned char>(rest_[i]) - '0';
        if (d > 9) break;
        if (i - first < 18) {
            v = v * 10 + d;
        } else if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, d, &v)) {
            v = UINT64_MAX;  // far above any limit below
        }
        ++i;
    }
    if (i < n && rest_[i] == ';' && i > first) {
        const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (neg ? 1 : 0);
        if (v > limit)
            number.reset();
        else if (neg)
            number = v == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
        else
            number = static_cast<std::int64_t>(v);
        rest_.remove_prefix(i + 1);
        if (rest_.size() > kLimit) rest_ = rest_.substr(0, kLimit);
        return true;
    }
    std::string_view field;
    const bool ended = Next(field);
    number = ParseInt64(field);
    return ended;
}

// Values outside the int32 range give nullopt, just as text that is not a number does.
std::optional<std::int32_t> ParseInt32(std::string_view s) {
    const auto v = ParseInt64(s);
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// Bad or overflowing text reads as 0.
std::int64_t ParseInt64Or0(std::string_view s) { return ParseInt64(s).value_or(0); }

// Accepted: a sign, digits with an optional fraction, at least one digit, and an optional exponent
// that has digits. So "1.5e3" is 1500 and ".5" is 0.5, while "1e", " 1" and "inf" are 0.
double ParseReal(std::string_view s) {
    // Check the form first: from_chars alone would take "nan", "inf" or hex digits.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // from_chars reads a leading '-' but not '+', so a plus sign is skipped before the call.
    const std::size_t numberStart = !s.empty() && s[0] == '+' ? 1 : 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, digits = true;
    }
    if (!digits) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        bool edigits = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, edigits = true;
        if (!edigits) return 0;
    }
    if (i != s.size()) return 0;
    double v = 0;
    const char* first = s.data() + numberStart;
    const auto res = std::from_chars(first, s.data() + s.size(), v);
    // Out-of-range values make from_chars fail, and they, like any non-finite result, read as 0.
    if (res.ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

// Leading flags may repeat in any order, '+' setting TimeStampFlag and '-' ThreadsFlag. After each
// one the rest is cut to 20 characters; "+-12" sets both and gives Number "12".
THeaderRunField SplitHeaderRunField(std::string_view field) {
    THeaderRunField r;
    while (!field.empty() && (field[0] == '+' || field[0] == '-')) {
        if (field[0] == '+')
            r.TimeStampFlag = true;
        else
            r.ThreadsFlag = true;
        field = Cut(field.substr(1), 20);
    }
    r.Number = std::string(field);
    return r;
}

// One leading '+' marks StartPoint, then '-', '+' and '-' are each dropped if they stand first at
// their turn. So "+-+7" gives StartPoint and Number "7".
TResultsRunField SplitResultsRunField(std::string_view field) {
    TResultsRunField r;
    if (!field.empty() && field[0] == '+') {
        r.StartPoint = true;
        field = Cut(field.substr(1), 10);
    }
    for (char flag : {'-', '+', '-'})
        if (!field.empty() && field[0] == flag) field = Cut(field.substr(1), 10);
    r.Number = std::string(field);
    return r;
}

// Reads upper-case hex pairs, taking 7 times the pair index off modulo 256 before the xor. A
// non-hex character counts as 0, and an odd last character is dropped.
void DecodeMarkerConstant(const std::string& encoded, std::string& text) {
    text.clear();
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    for (std::size_t k = 0; k + 1 < encoded.size(); k += 2) {
        const int i = static_cast<int>(k / 2);
        const int b = (hex(encoded[k]) * 16 + hex(encoded[k + 1]) - 7 * i) & 0xFF;
        text += static_cast<char>(b ^ 0x5A);
    }
}

// Inverse of DecodeMarkerConstant, writing upper-case hex: "AB" gives 0x41 ^ 0x5A = 0x1B, then
// 0x42 ^ 0x5A = 0x18 plus 7 = 0x1F, so "1B1F".
std::string EncodeMarkerConstant(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int b = ((static_cast<unsigned char>(text[i]) ^ 0x5A) + 7 * static_cast<int>(i)) & 0xFF;
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool IsMarkerA(const std::string& text) { return Matches(kMarkersA, text, 4); }
bool IsMarkerB(const std::string& text) { return Matches(kMarkersB, text, 4); }
// Both tests try only the first entries of their table, one of A and two of B, while IsMarkerA and
// IsMarkerB try all four.
bool MarkerMeansMinMax(const std::string& markerA) { return Matches(kMarkersA, markerA, 1); }
bool MarkerMeansCallLists(const std::string& markerB) { return Matches(kMarkersB, markerB, 2); }

// Swaps the last character for '2', so "abc" becomes "ab2" and an empty name becomes "2".
std::string RunHeaderFileName(const std::string& r) {
    return (r.empty() ? r : r.substr(0, r.size() - 1)) + "2";
}
std::string ResultsAuxFileName(const std::string& r) {
    return (r.empty() ? r : r.substr(0, r.size() - 1)) + "3";
}
// Swaps the last three characters for "nev", so "data.res" becomes "data.nev"; names shorter than
// three give just "nev".
std::string NeverCalledFileName(const std::string& r) {
    return (r.size() < 3 ? std::string() : r.substr(0, r.size() - 3)) + "nev";
}

// The sixth field runs to the line's end, so any comma after the fifth makes it a BadNumber. Unit,
// Class and Method are already written when a number fails. "U,C,M,3,100,40" gives Calls 3, RTSum
// 100 and RTSumChild 40.
THistoryParse ParseHistoryLine(std::string_view line, THistoryLine& out) {
    std::size_t commas[5];
    std::size_t from = 0;
    for (int k = 0; k < 5; ++k) {
        const std::size_t p = line.find(',', from);
        if (p == std::string_view::npos) return k == 0 ? THistoryParse::NoComma : THistoryParse::TooFewCommas;
        commas[k] = p;
        from = p + 1;
    }
    out.Unit = std::string(line.substr(0, commas[0]));
    out.Class = std::string(line.substr(commas[0] + 1, commas[1] - commas[0] - 1));
    out.Method = std::string(line.substr(commas[1] + 1, commas[2] - commas[1] - 1));
    const auto calls = ParseInt64(line.substr(commas[2] + 1, commas[3] - commas[2] - 1));
    const auto sum = ParseInt64(line.substr(commas[3] + 1, commas[4] - commas[3] - 1));
    const auto child = ParseInt64(line.substr(commas[4] + 1));
    if (!calls || !sum || !child) return THistoryParse::BadNumber;
    out.Calls = *calls;
    out.RTSum = *sum;
    out.RTSumChild = *child;
    return THistoryParse::Ok;
}

// Writes the six fields in the order and form that ParseHistoryLine reads.
std::string FormatHistoryLine(const std::string& unit, const std::string& cls, const std::string& method,
                              std::int64_t calls, std::int64_t rtSum, std::int64_t rtSumChild) {
    return unit + "," + cls + "," + method + "," + std::to_string(calls) + "," + std::to_string(rtSum) + "," +
           std::to_string(rtSumChild);
}

}  // namespace kes
