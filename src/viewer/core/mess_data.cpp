/*
 * Builds upper-cased, column-padded sort keys from a routine's unit, class and method, and keeps
 * the record table. Records live behind pointers at positions 1 upward. Bad positions fall back to
 * spare records or to slot 0 instead of failing. Beside the records sit a sort index and a map
 * from procedure number to record, which callers fill and reorder.
 */
#include "viewer/core/mess_data.h"

#include <algorithm>

namespace kes {

// Takes the string by value and returns the changed copy; bytes outside 'a'..'z', non-ASCII ones
// included, stay as they are.
std::string UpperAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

void UpperAsciiInPlace(std::string& s, std::size_t from) {
    for (std::size_t k = from; k < s.size(); ++k)
        if (s[k] >= 'a' && s[k] <= 'z') s[k] = static_cast<char>(s[k] - 'a' + 'A');
}

void MakeSortNameInto(std::string& s, const std::string& unit, const std::string& cls, const std::string& method) {
    s.assign(unit);
    // Padding only lengthens: with unit "Main" the class starts at byte 40, but after a 45-byte
    // unit the class follows at byte 45.
    if (s.size() < 40) s.resize(40, ' ');
    s += cls;
    if (s.size() < 80) s.resize(80, ' ');
    s += method;
    UpperAsciiInPlace(s);
}

std::string MakeSortName(const std::string& unit, const std::string& cls, const std::string& method) {
    std::string s;
    MakeSortNameInto(s, unit, cls, method);
    return s;
}

void TMessDaten::Reset() {
    SortName.clear();
    for (std::string& t : ColumnText_) t.clear();
    ColumnValue_.fill(0);
    GroupSum = 0;
    CalleeCount = CallerCount = 0;
    CallersList = TCallDataA{};
    CalleesList = TCallDataA{};
    RunCalls = RunRTSum = RunRTSumChild = 0;
    HistCalls = HistRTSum = HistRTSumChild = 0;
    ChangeFlag = ChangeFlagChild = TVergleich::ergUnterschiedKlein;
    InHistory = IsStartPoint = IsRecursive = false;
    ProcNumber = 0;
}

TMessTables::TMessTables() {
    // Slot 0 holds an unused record so record numbers start at 1; the reserve keeps pushes up to
    // kMaxRecords from reallocating.
    records_.reserve(kMaxRecords + 1);
    records_.push_back(std::make_unique<TMessDaten>());
    sortIndex_.assign(kTableSize + 1, 0);
    procToRecord_.assign(kTableSize + 1, -1);
    filtered_.ColumnText(2) = "-procedure";
    filtered_.ColumnText(3) = "filtered";
    filtered_.ColumnText(4) = "out";
    filtered_.ColumnValue(6) = 0;
}

TMessDaten& TMessTables::Rec(std::int32_t pos) {
    if (pos >= 1 && pos < static_cast<std::int32_t>(records_.size())) return *records_[pos];
    // unknown_ is cleared on each call, so whatever is written through this reference is gone at
    // the next PeerUnknown look-up.
    if (pos == PeerUnknown) return unknown_ = TMessDaten{};
    if (pos == PeerFilteredOut) return filtered_;
    scratch_ = TMessDaten{};
    return scratch_;
}

const TMessDaten& TMessTables::Rec(std::int32_t pos) const {
    if (pos >= 1 && pos < static_cast<std::int32_t>(records_.size())) return *records_[pos];
    if (pos == PeerFilteredOut) return filtered_;
    return unknown_;
}

void TMessTables::Reserve(std::int32_t n) {
    // Never shrinks, and a request above kMaxRecords stops at kMaxRecords.
    n = std::min(n, kMaxRecords);
    while (static_cast<std::int32_t>(records_.size()) <= n) records_.push_back(std::make_unique<TMessDaten>());
}

std::int32_t& TMessTables::SortIndex(std::int32_t pos) {
    if (pos >= 1 && pos <= kTableSize) return sortIndex_[pos];
    // Every out-of-range position shares slot 0, so writing there moves no sorted position.
    return sortIndex_[0];
}

void TMessTables::IdentitySortIndex(std::int32_t count) {
    count = std::clamp(count, 0, kTableSize);
    for (std::int32_t k = 1; k <= count; ++k) sortIndex_[k] = k;
}

std::int32_t TMessTables::ProcToRecord(std::int64_t proc) const {
    if (proc < 0 || proc > kTableSize) return -1;
    return procToRecord_[static_cast<std::size_t>(proc)];
}

void TMessTables::ResetProcToRecord() { std::fill(procToRecord_.begin(), procToRecord_.end(), -1); }

void TMessTables::SetProcToRecord(std::int32_t proc, std::int32_t record) {
    if (proc >= 0 && proc <= kTableSize) procToRecord_[proc] = record;
}

// Only the pointers move, so a reference taken earlier follows its record to the new position.
void TMessTables::SwapRecords(std::int32_t a, std::int32_t b) {
    const std::int32_t n = static_cast<std::int32_t>(records_.size());
    if (a >= 1 && a < n && b >= 1 && b < n) std::swap(records_[a], records_[b]);
}

void TMessTables::PermuteRecords(std::int32_t lo, const std::vector<std::int32_t>& perm) {
    std::vector<std::unique_ptr<TMessDaten>> moved;
    moved.reserve(perm.size());
    // All records are taken out before any is put back, so positions that are both read and
    // written are not lost. perm must name distinct table positions. Example: lo 3 with perm {5,
    // 3, 4} puts old 5 at 3, old 3 at 4 and old 4 at 5.
    for (std::int32_t p : perm) moved.push_back(std::move(records_[p]));
    for (std::size_t k = 0; k < moved.size(); ++k) records_[lo + k] = std::move(moved[k]);
}

}  // namespace kes
