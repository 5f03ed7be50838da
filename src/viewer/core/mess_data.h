#pragma once
// The measurement record of one routine of the loaded run, the table of these records and its
// indexes. One object holds what the viewer keeps for the one loaded run; every load rebuilds it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kes {

constexpr std::int32_t kMaxRecords = 64001;       // measured and never-called together
constexpr std::int32_t PeerUnknown = 64002;       // a peer without a record in the run
constexpr std::int32_t PeerFilteredOut = 64003;   // a peer removed by a filter
constexpr std::int32_t kTableSize = 64003;
constexpr std::int32_t kMaxPeers = 16;
constexpr std::int32_t kKeepProcNumber = 64000;   // never removed by a filter

struct TCallData {
    std::int32_t PeerProc = 0;
    std::int64_t PeerCalls = 0;
    std::int64_t PeerTime = 0;
};

struct TCallDataA {
    std::array<TCallData, kMaxPeers> Peers{};
};

enum class TVergleich : std::uint8_t { ergSchneller, ergLangsamer, ergUnterschiedKlein };
enum class TResultTyp : std::uint8_t { resVar = 0, resMicro = 1, resMilli = 2, resSec = 3 };

struct TMessDaten {
    std::string SortName;
    std::array<std::string, 16> ColumnText_{};   // 2..15 used
    std::array<double, 19> ColumnValue_{};       // 5..18 used
    std::int64_t GroupSum = 0;
    std::int32_t CalleeCount = 0;
    std::int32_t CallerCount = 0;
    TCallDataA CallersList;
    TCallDataA CalleesList;
    std::int64_t RunCalls = 0;
    std::int64_t RunRTSum = 0;
    std::int64_t RunRTSumChild = 0;
    std::int64_t HistCalls = 0;
    std::int64_t HistRTSum = 0;
    std::int64_t HistRTSumChild = 0;
    TVergleich ChangeFlag = TVergleich::ergUnterschiedKlein;
    TVergleich ChangeFlagChild = TVergleich::ergUnterschiedKlein;
    bool InHistory = false;
    bool IsStartPoint = false;
    bool IsRecursive = false;
    std::int32_t ProcNumber = 0;

    // Every field back to its start value; the strings keep their buffers.
    void Reset();

    std::string& ColumnText(std::int32_t c) { return ColumnText_[c]; }
    const std::string& ColumnText(std::int32_t c) const { return ColumnText_[c]; }
    double& ColumnValue(std::int32_t c) { return ColumnValue_[c]; }
    double ColumnValue(std::int32_t c) const { return ColumnValue_[c]; }
    const std::string& Unit() const { return ColumnText_[2]; }
    const std::string& Class() const { return ColumnText_[3]; }
    const std::string& Method() const { return ColumnText_[4]; }
};

// Upper-cased unit, padded to 40, class, all padded to 80, then method: the key as the
// record is read.
std::string MakeSortName(const std::string& unit, const std::string& cls, const std::string& method);
// The same into s, which keeps its buffer (a load sets 64001 of them).
void MakeSortNameInto(std::string& s, const std::string& unit, const std::string& cls, const std::string& method);
// ASCII letters only; length and byte positions stay.
std::string UpperAscii(std::string s);
void UpperAsciiInPlace(std::string& s, std::size_t from = 0);

class TMessTables {
public:
    TMessTables();

    // Records 1..kMaxRecords; 64002 is an empty record nobody fills, 64003 the placeholder of
    // filtered peers. Any other position is an error of the caller and yields the empty record.
    TMessDaten& Rec(std::int32_t pos);
    const TMessDaten& Rec(std::int32_t pos) const;
    // Makes positions 1..n usable (n at most kMaxRecords).
    void Reserve(std::int32_t n);
    std::int32_t Capacity() const { return static_cast<std::int32_t>(records_.size()) - 1; }

    std::int32_t& SortIndex(std::int32_t pos);  // 1..kTableSize
    void IdentitySortIndex(std::int32_t count);
    std::int32_t ProcToRecord(std::int64_t proc) const;  // -1 for none or outside 0..64003
    void ResetProcToRecord();
    void SetProcToRecord(std::int32_t proc, std::int32_t record);

    // Moves the records for which keep() is false out, the later ones moving down in order.
    template <class Keep>
    std::int32_t Compact(std::int32_t count, Keep keep) {
        std::int32_t w = 1;
        for (std::int32_t i = 1; i <= count && i < static_cast<std::int32_t>(records_.size()); ++i) {
            if (!keep(*records_[i])) continue;
            if (w != i) std::swap(records_[w], records_[i]);
            ++w;
        }
        return w - 1;
    }
    void SwapRecords(std::int32_t a, std::int32_t b);
    // Puts the records lo..hi into the order of the positions in perm (perm[k] = old position
    // of the record that goes to lo + k).
    void PermuteRecords(std::int32_t lo, const std::vector<std::int32_t>& perm);

    std::int32_t MethodCount = 0;
    bool CallGraphPresent = false;
    bool CyclesMode = false;
    TResultTyp TimeUnitMode = TResultTyp::resVar;
    double CpuMHz = 0.0;
    std::string ResultsAuxPath;

private:
    // Each record on its own, so sorting and deleting move pointers, not 1.4 kB records.
    std::vector<std::unique_ptr<TMessDaten>> records_;  // [0] unused
    TMessDaten unknown_;
    TMessDaten filtered_;
    TMessDaten scratch_;                  // what a bad position reaches
    std::vector<std::int32_t> sortIndex_; // [0] unused
    std::vector<std::int32_t> procToRecord_;
};

}  // namespace kes
