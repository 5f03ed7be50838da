#include "viewer/core/ordering.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace kes {

namespace {

// The one skeleton: below(A, B) says that A, now at the upper position, belongs below B.
template <class T, class Below>
void ShellSort(std::vector<T>& a, Below below) {
    const std::int64_t n = static_cast<std::int64_t>(a.size());
    for (std::int64_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::int64_t i = gap; i < n; ++i) {
            // Swapping down pair by pair, as the table commands do, is this shift.
            if (!below(a[i], a[i - gap])) continue;
            T moving = std::move(a[i]);
            std::int64_t j = i - gap;
            do {
                a[j + gap] = std::move(a[j]);
                j -= gap;
            } while (j >= 0 && below(moving, a[j]));
            a[j + gap] = std::move(moving);
        }
    }
}

// Every swap test of these sorts is "A before B" in a strict weak order of the keys. So the
// Shell sort may run on each element's rank in that order instead of on the keys: the same
// tests come out the same, the same swaps happen, ties fall the same way, and the inner loop
// compares integers. The ranks come from one n log n sort of the keys.
//
// With exactTop > 0 only the highest exactTop positions must be those of the Shell sort, the
// others holding the rest in any order: when each of the exactTop highest keys is unique,
// every correct sort puts them there, and a selection finds them without sorting the rest.
template <class Key, class Before>
std::vector<std::int32_t> ShellOrder(const std::vector<Key>& keys, Before before, std::size_t exactTop = 0) {
    const std::size_t n = keys.size();
    std::vector<std::int32_t> byKey(n);
    for (std::size_t k = 0; k < n; ++k) byKey[k] = static_cast<std::int32_t>(k);
    auto less = [&](std::int32_t a, std::int32_t b) { return before(keys[a], keys[b]); };
    if (exactTop > 0 && exactTop < n) {
        const std::size_t m = n - exactTop - 1;  // the highest of the rest
        std::nth_element(byKey.begin(), byKey.begin() + static_cast<std::ptrdiff_t>(m), byKey.end(), less);
        std::sort(byKey.begin() + static_cast<std::ptrdiff_t>(m) + 1, byKey.end(), less);
        bool unique = true;
        for (std::size_t k = m + 1; k < n && unique; ++k) unique = less(byKey[k - 1], byKey[k]);
        if (unique) return byKey;
    }
    std::sort(byKey.begin(), byKey.end(), less);
    struct TRanked {
        std::int32_t rank, item;
    };
    std::vector<TRanked> ranked(n);
    std::int32_t rank = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && before(keys[byKey[k - 1]], keys[byKey[k]])) ++rank;
        ranked[byKey[k]] = {rank, byKey[k]};
    }
    // Without ties every correct sort gives the one order the Shell sort would give.
    if (n == 0 || static_cast<std::size_t>(rank) == n - 1) return byKey;
    ShellSort(ranked, [](const TRanked& a, const TRanked& b) { return a.rank < b.rank; });
    std::vector<std::int32_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = ranked[k].item;
    return order;
}

// A NaN would make the order not a strict weak one; the values read never hold one.
template <class Key, class Before>
std::vector<std::int32_t> ShellOrderValues(const std::vector<Key>& keys, Before before, bool anyNaN,
                                           std::size_t exactTop = 0) {
    if (!anyNaN) return ShellOrder(keys, before, exactTop);
    struct TItem {
        const Key* key;
        std::int32_t item;
    };
    std::vector<TItem> items;
    for (std::size_t k = 0; k < keys.size(); ++k) items.push_back({&keys[k], static_cast<std::int32_t>(k)});
    ShellSort(items, [&](const TItem& a, const TItem& b) { return before(*a.key, *b.key); });
    std::vector<std::int32_t> order;
    for (const TItem& i : items) order.push_back(i.item);
    return order;
}

struct TValueKey {
    double k1, k2, k3;
    std::int32_t rec;
};

struct TTextKey {
    std::string a, b, c;
    std::int32_t rec;
};

bool ValidRange(std::int32_t lo, std::int32_t hi) { return lo >= 1 && hi > lo && hi <= kTableSize; }

// Reorders SortIndex[lo..hi] by keys taken from each position's record.
template <class MakeKey, class Before>
void SortIndexBy(TMessTables& t, std::int32_t lo, std::int32_t hi, MakeKey make, Before before,
                 std::int32_t exactTop = 0) {
    if (!ValidRange(lo, hi)) return;
    using Key = decltype(make(t.Rec(1)));
    std::vector<Key> keys;
    std::vector<std::int32_t> recs;
    keys.reserve(static_cast<std::size_t>(hi - lo + 1));
    recs.reserve(keys.capacity());
    bool anyNaN = false;
    for (std::int32_t p = lo; p <= hi; ++p) {
        recs.push_back(t.SortIndex(p));
        keys.push_back(make(t.Rec(recs.back())));
        if constexpr (std::is_same_v<Key, TValueKey>)
            anyNaN = anyNaN || std::isnan(keys.back().k1) || std::isnan(keys.back().k2) || std::isnan(keys.back().k3);
    }
    const std::vector<std::int32_t> order =
        ShellOrderValues(keys, before, anyNaN, static_cast<std::size_t>(std::max(exactTop, 0)));
    for (std::size_t k = 0; k < order.size(); ++k) t.SortIndex(lo + static_cast<std::int32_t>(k)) = recs[order[k]];
}

bool ValuesBefore(const TValueKey& a, const TValueKey& b) {
    return a.k1 < b.k1 || (a.k1 == b.k1 && a.k2 < b.k2) || (a.k1 == b.k1 && a.k2 == b.k2 && a.k3 < b.k3);
}

}  // namespace

void SortRecordsByName(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    if (lo < 1 || hi <= lo || hi > t.Capacity()) return;
    std::vector<TTextKey> keys;
    keys.reserve(static_cast<std::size_t>(hi - lo + 1));
    for (std::int32_t p = lo; p <= hi; ++p) {
        const TMessDaten& r = t.Rec(p);
        keys.push_back({UpperAscii(r.Unit()), UpperAscii(r.Class()), UpperAscii(r.Method()), p});
    }
    const std::vector<std::int32_t> order = ShellOrder(keys, [](const TTextKey& a, const TTextKey& b) {
        return std::tie(a.a, a.b, a.c) < std::tie(b.a, b.b, b.c);
    });
    std::vector<std::int32_t> perm;
    perm.reserve(order.size());
    bool moved = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
        perm.push_back(lo + order[k]);
        moved = moved || order[k] != static_cast<std::int32_t>(k);
    }
    if (moved) t.PermuteRecords(lo, perm);
}

void SortIndexByRTSum(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t exactTop) {
    SortIndexBy(
        t, lo, hi, [](const TMessDaten& r) { return TValueKey{r.ColumnValue(10), 0, 0, 0}; }, ValuesBefore, exactTop);
}

void SortIndexByRTSumChild(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t exactTop) {
    SortIndexBy(
        t, lo, hi, [](const TMessDaten& r) { return TValueKey{r.ColumnValue(14), 0, 0, 0}; }, ValuesBefore, exactTop);
}

void SortIndexByCalls(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t exactTop) {
    SortIndexBy(
        t, lo, hi, [](const TMessDaten& r) { return TValueKey{r.ColumnValue(6), r.ColumnValue(10), 0, 0}; },
        ValuesBefore, exactTop);
}

void SortIndexByGroupSum(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    SortIndexBy(
        t, lo, hi, [](const TMessDaten& r) { return r.GroupSum; },
        [](std::int64_t a, std::int64_t b) { return a < b; });
}

void SortIndexByValues(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t k1, std::int32_t k2) {
    if (k1 < 5 || k1 > 18 || k2 < 5 || k2 > 18) return;
    // The record number falls: its negation rises.
    SortIndexBy(
        t, lo, hi,
        [&](const TMessDaten& r) { return TValueKey{r.ColumnValue(k1), r.ColumnValue(k2), -r.ColumnValue(16), 0}; },
        ValuesBefore);
}

void SortIndexByTexts(TMessTables& t, std::int32_t lo, std::int32_t hi, std::int32_t t1, std::int32_t t2) {
    if (t1 < 2 || t1 > 15 || t2 < 2 || t2 > 15) return;
    SortIndexBy(
        t, lo, hi,
        [&](const TMessDaten& r) {
            return TTextKey{UpperAscii(r.ColumnText(t1)), UpperAscii(r.ColumnText(t2)), std::string(), 0};
        },
        [](const TTextKey& a, const TTextKey& b) { return a.a < b.a || (a.a == b.a && a.b < b.b); });
}

void SortIndexByNameThenRT(TMessTables& t, std::int32_t lo, std::int32_t hi) {
    if (!ValidRange(lo, hi)) return;
    // Far fewer names than routines, and equal names mostly next to each other: each name is
    // ranked once, and the sort compares the ranks, which order and tie exactly as the names.
    std::unordered_map<std::string_view, std::int32_t> idOf;
    std::vector<std::string_view> names;
    std::vector<std::int32_t> idAt;
    idAt.reserve(static_cast<std::size_t>(hi - lo + 1));
    std::string_view last;
    std::int32_t lastId = -1;
    for (std::int32_t p = lo; p <= hi; ++p) {
        const std::string_view name = t.Rec(t.SortIndex(p)).SortName;
        if (lastId < 0 || name != last) {
            const auto [it, added] = idOf.emplace(name, static_cast<std::int32_t>(names.size()));
            if (added) names.push_back(name);
            lastId = it->second;
            last = name;
        }
        idAt.push_back(lastId);
    }
    std::vector<std::int32_t> byName(names.size());
    for (std::size_t k = 0; k < byName.size(); ++k) byName[k] = static_cast<std::int32_t>(k);
    std::sort(byName.begin(), byName.end(), [&](std::int32_t a, std::int32_t b) { return names[a] < names[b]; });
    std::vector<std::int32_t> rankOfId(names.size());
    for (std::size_t k = 0; k < byName.size(); ++k) rankOfId[byName[k]] = static_cast<std::int32_t>(k);
    // SortIndexBy takes the keys once each, position lo first.
    std::size_t at = 0;
    SortIndexBy(
        t, lo, hi,
        [&](const TMessDaten& r) {
            return TValueKey{static_cast<double>(rankOfId[idAt[at++]]), r.ColumnValue(10), 0, 0};
        },
        ValuesBefore);
}

bool OrderDistinctByRTSumChild(const TMessTables& t, std::vector<std::int32_t>& recs) {
    std::vector<std::pair<double, std::int32_t>> keyed;
    keyed.reserve(recs.size());
    for (std::int32_t rec : recs) {
        const double v = t.Rec(rec).ColumnValue(14);
        if (std::isnan(v)) return false;
        keyed.emplace_back(v, rec);
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t k = 1; k < keyed.size(); ++k)
        if (!(keyed[k - 1].first < keyed[k].first)) return false;
    for (std::size_t k = 0; k < keyed.size(); ++k) recs[k] = keyed[k].second;
    return true;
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
    auto sameKey = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        if (a == b) return true;  // most positions stay in their group
        for (std::size_t k = 0; k < a.size(); ++k) {
            char x = a[k], y = b[k];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
            if (x != y) return false;
        }
        return true;
    };
    std::vector<std::int32_t> reps;      // representatives' records, highest position first
    std::vector<bool> isRep(static_cast<std::size_t>(hi - lo + 1), false);
    const std::string* key = nullptr;
    bool inGroup = false;
    std::int64_t sum = 0;
    std::int32_t rep = 0;
    for (std::int32_t p = hi; p >= lo; --p) {
        TMessDaten& r = t.Rec(t.SortIndex(p));
        if (mode == 2 && r.SortName == "---") continue;
        if (!inGroup || !sameKey(r.SortName, *key)) {
            if (inGroup) t.Rec(rep).GroupSum = sum;
            key = &r.SortName;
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
