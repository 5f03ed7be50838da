#include "viewer/core/ordering.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace kes {

namespace {

// The one skeleton: below(A, B) says that A, now at the upper position, belongs below B.
template <class T, class Below>
void ShellSort(std::vector<T>& a, Below below) {
    const std::int64_t n = static_cast<std::int64_t>(a.size());
    for (std::int64_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::int64_t i = gap; i < n; ++i) {
            for (std::int64_t j = i - gap; j >= 0; j -= gap) {
                if (!below(a[j + gap], a[j])) break;
                std::swap(a[j + gap], a[j]);
            }
        }
    }
}

bool ValidRange(const TMessTables&, std::int32_t lo, std::int32_t hi) {
    return lo >= 1 && hi > lo && hi <= kTableSize;
}

struct TValueKey {
    double k1, k2, k3;
    std::int32_t rec;
};

template <class MakeKey, class Below>
void SortIndexWith(TMessTables& t, std::int32_t lo, std::int32_t hi, MakeKey make, Below below) {
    if (!ValidRange(t, lo, hi)) return;
    std::vector<TValueKey> keys;
    keys.reserve(static_cast<std::size_t>(hi - lo + 1));
    for (std::int32_t p = lo; p <= hi; ++p) {
        const std::int32_t rec = t.SortIndex(p);
        TValueKey k = make(t.Rec(rec));
        k.rec = rec;
        keys.push_back(k);
    }
    ShellSort(keys, below);
    for (std::int32_t p = lo; p <= hi; ++p) t.SortIndex(p) = keys[static_cast<std::size_t>(p - lo)].rec;
}

struct TTextKey {
    std::string a, b, c;
    std::int32_t rec;
};

}  // namespace

void SortRecordsByName(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    if (lo < 1 || hi <= lo || hi > t.Capacity()) return;
    std::vector<TTextKey> keys;
    keys.reserve(static_cast<std::size_t>(hi - lo + 1));
    for (std::int32_t p = lo; p <= hi; ++p) {
        const TMessDaten& r = t.Rec(p);
        keys.push_back({UpperAscii(r.Unit()), UpperAscii(r.Class()), UpperAscii(r.Method()), p});
    }
    ShellSort(keys, [](const TTextKey& a, const TTextKey& b) {
        return std::tie(b.a, b.b, b.c) > std::tie(a.a, a.b, a.c);
    });
    std::vector<std::int32_t> perm;
    perm.reserve(keys.size());
    bool moved = false;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        perm.push_back(keys[k].rec);
        moved = moved || keys[k].rec != lo + static_cast<std::int32_t>(k);
    }
    if (moved) t.PermuteRecords(lo, perm);
}

void SortIndexByRTSum(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    SortIndexWith(
        t, lo, hi, [](const TMessDaten& r) { return TValueKey{r.ColumnValue(10), 0, 0, 0}; },
        [](const TValueKey& a, const TValueKey& b) { return a.k1 < b.k1; });
}

void SortIndexByRTSumChild(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    SortIndexWith(
        t, lo, hi, [](const TMessDaten& r) { return TValueKey{r.ColumnValue(14), 0, 0, 0}; },
        [](const TValueKey& a, const TValueKey& b) { return a.k1 < b.k1; });
}

void SortIndexByCalls(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    SortIndexWith(
        t, lo, hi, [](const TMessDaten& r) { return TValueKey{r.ColumnValue(6), r.ColumnValue(10), 0, 0}; },
        [](const TValueKey& a, const TValueKey& b) { return a.k1 < b.k1 || (a.k1 == b.k1 && a.k2 < b.k2); });
}

void SortIndexByGroupSum(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    if (!ValidRange(t, lo, hi)) return;
    struct K {
        std::int64_t sum;
        std::int32_t rec;
    };
    std::vector<K> keys;
    for (std::int32_t p = lo; p <= hi; ++p) keys.push_back({t.Rec(t.SortIndex(p)).GroupSum, t.SortIndex(p)});
    ShellSort(keys, [](const K& a, const K& b) { return a.sum < b.sum; });
    for (std::int32_t p = lo; p <= hi; ++p) t.SortIndex(p) = keys[static_cast<std::size_t>(p - lo)].rec;
}

void SortIndexByValues(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t k1, std::int32_t k2) {
    if (k1 < 5 || k1 > 18 || k2 < 5 || k2 > 18) return;
    SortIndexWith(
        t, lo, hi,
        [&](const TMessDaten& r) { return TValueKey{r.ColumnValue(k1), r.ColumnValue(k2), r.ColumnValue(16), 0}; },
        [](const TValueKey& a, const TValueKey& b) {
            return a.k1 < b.k1 || (a.k1 == b.k1 && a.k2 < b.k2) || (a.k1 == b.k1 && a.k2 == b.k2 && a.k3 > b.k3);
        });
}

void SortIndexByTexts(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t t1, std::int32_t t2) {
    if (!ValidRange(t, lo, hi) || t1 < 2 || t1 > 15 || t2 < 2 || t2 > 15) return;
    std::vector<TTextKey> keys;
    for (std::int32_t p = lo; p <= hi; ++p) {
        const std::int32_t rec = t.SortIndex(p);
        const TMessDaten& r = t.Rec(rec);
        keys.push_back({UpperAscii(r.ColumnText(t1)), UpperAscii(r.ColumnText(t2)), std::string(), rec});
    }
    ShellSort(keys, [](const TTextKey& a, const TTextKey& b) { return b.a > a.a || (b.a == a.a && b.b > a.b); });
    for (std::int32_t p = lo; p <= hi; ++p) t.SortIndex(p) = keys[static_cast<std::size_t>(p - lo)].rec;
}

void SortIndexByNameThenRT(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    if (!ValidRange(t, lo, hi)) return;
    struct K {
        const std::string* name;
        double rt;
        std::int32_t rec;
    };
    std::vector<K> keys;
    for (std::int32_t p = lo; p <= hi; ++p) {
        const std::int32_t rec = t.SortIndex(p);
        keys.push_back({&t.Rec(rec).SortName, t.Rec(rec).ColumnValue(10), rec});
    }
    ShellSort(keys, [](const K& a, const K& b) {
        const int c = b.name->compare(*a.name);
        return c > 0 || (c == 0 && b.rt > a.rt);
    });
    for (std::int32_t p = lo; p <= hi; ++p) t.SortIndex(p) = keys[static_cast<std::size_t>(p - lo)].rec;
}

std::int32_t BuildGroupSums(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t mode) {
    if (lo < 1 || hi < lo || hi > kTableSize) return 0;
    for (std::int32_t p = lo; p <= hi; ++p) t.Rec(t.SortIndex(p)).GroupSum = 0;
    auto truncated = [](double v) -> std::int64_t {
        if (!std::isfinite(v)) return 0;
        if (v >= 9.2e18) return INT64_MAX / 2;
        if (v <= -9.2e18) return INT64_MIN / 2;
        return static_cast<std::int64_t>(v);
    };
    auto add = [](std::int64_t a, std::int64_t b) {
        std::int64_t r;
        if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
        return r;
    };
    // Walk from the top; a position whose name differs from the current key starts a group.
    std::vector<std::int32_t> reps;      // representatives' records, highest position first
    std::vector<bool> isRep(static_cast<std::size_t>(hi - lo + 1), false);
    std::string key;
    bool inGroup = false;
    std::int64_t sum = 0;
    std::int32_t rep = 0;
    for (std::int32_t p = hi; p >= lo; --p) {
        TMessDaten& r = t.Rec(t.SortIndex(p));
        if (mode == 2 && r.SortName == "---") continue;
        std::string name = UpperAscii(r.SortName);
        if (!inGroup || name != key) {
            if (inGroup) t.Rec(rep).GroupSum = sum;
            key = std::move(name);
            sum = truncated(r.ColumnValue(10));
            rep = t.SortIndex(p);
            reps.push_back(rep);
            isRep[static_cast<std::size_t>(p - lo)] = true;
            inGroup = true;
        } else {
            sum = add(sum, truncated(r.ColumnValue(10)));
        }
    }
    if (inGroup) t.Rec(rep).GroupSum = sum;
    const std::int32_t groups = static_cast<std::int32_t>(reps.size());
    if (groups == 0) return 0;
    // Only the representatives are ranked: the others keep their order below them, so a
    // group total of 0 or below can never let a member stand in for its group.
    std::vector<std::int32_t> others;
    for (std::int32_t p = lo; p <= hi; ++p)
        if (!isRep[static_cast<std::size_t>(p - lo)]) others.push_back(t.SortIndex(p));
    std::int32_t p = lo;
    for (std::int32_t rec : others) t.SortIndex(p++) = rec;
    for (auto it = reps.rbegin(); it != reps.rend(); ++it) t.SortIndex(p++) = *it;
    SortIndexByGroupSum(t, hi - groups + 1, hi);
    return groups;
}

}  // namespace kes
