#include "instrumenter/engine/structure/structure.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/inserted_lines.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"

namespace kes {

namespace {

bool IdentChar(char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); }

// Character at 1-based position i, 0 outside the text.
char At(std::string_view s, std::int32_t i) {
    if (i < 1 || static_cast<std::size_t>(i) > s.size()) return 0;
    return s[static_cast<std::size_t>(i) - 1];
}

bool In(char c, std::string_view set) { return c != 0 && set.find(c) != std::string_view::npos; }

// The shared shape of the word tests: a missing neighbour always fits.
std::int32_t MatchWord(std::string_view line, std::int32_t p, std::int32_t n,
                       std::string_view after, std::string_view before) {
    if (p < 1 || n < 0 || static_cast<std::size_t>(p) > line.size()) return 0;
    const std::int32_t len = static_cast<std::int32_t>(line.size());
    if (p + n <= len) {
        const char c = At(line, p + n);
        if (!IsSeparatorChar(c) && !In(c, after)) return 0;
    }
    if (p > 1) {
        const char c = At(line, p - 1);
        if (!IsSeparatorChar(c) && !In(c, before)) return 0;
    }
    return p;
}

// 1-based position of needle in s, searching from 1-based start; 0 if none.
std::int32_t PosFrom(std::string_view needle, std::string_view s, std::int32_t start = 1) {
    if (needle.empty() || start < 1 || s.size() < needle.size()) return 0;
    // The first character by memchr, the rest compared in place: keywords are short.
    const std::size_t n = needle.size();
    const std::size_t last = s.size() - n;
    for (std::size_t i = static_cast<std::size_t>(start) - 1; i <= last; ++i) {
        const void* hit = std::memchr(s.data() + i, needle[0], last - i + 1);
        if (hit == nullptr) return 0;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        std::size_t k = 1;
        while (k < n && s[i + k] == needle[k]) ++k;
        if (k == n) return static_cast<std::int32_t>(i) + 1;
    }
    return 0;
}

std::string_view Tail(std::string_view s, std::int32_t from) {
    if (from < 1) from = 1;
    if (static_cast<std::size_t>(from) > s.size()) return std::string_view();
    return s.substr(static_cast<std::size_t>(from) - 1);
}

bool AllSeparators(std::string_view s) {
    for (char c : s)
        if (!IsSeparatorChar(c)) return false;
    return true;
}

// Two occurrences at most: the first, and when it is no block word, the next one.
std::int32_t FindBlockWord(std::string_view line, std::string_view word, std::int32_t extra,
                           std::int32_t (*match)(std::string_view, std::int32_t, std::int32_t)) {
    const std::int32_t n = static_cast<std::int32_t>(word.size());
    const std::int32_t p0 = FindWord(word, line);
    if (p0 == 0) return 0;
    if (match(line, p0, n) > 0) return p0;
    if (p0 + extra <= static_cast<std::int32_t>(line.size())) {
        const std::int32_t p1 = FindWord(word, Tail(line, p0 + n));
        if (p1 > 0) return match(line, p0 + p1 + n - 1, n);
    }
    return 0;
}

// The first letter-bounded occurrence of word in line at or after from (1-based), or 0.
std::int32_t NextOccurrence(std::string_view line, std::string_view word, std::int32_t from) {
    const auto n = static_cast<std::int32_t>(word.size());
    for (std::int32_t p = PosFrom(word, line, from); p > 0; p = PosFrom(word, line, p + 1)) {
        if (p > 1 && IsLetterChar(At(line, p - 1))) continue;
        if (IsLetterChar(At(line, p + n))) continue;
        return p;
    }
    return 0;
}

// Every letter-bounded occurrence of word in line, in order.
void Occurrences(std::string_view line, std::string_view word, std::vector<std::int32_t>& out) {
    out.clear();
    const auto n = static_cast<std::int32_t>(word.size());
    for (std::int32_t p = NextOccurrence(line, word, 1); p > 0; p = NextOccurrence(line, word, p + n)) out.push_back(p);
}

struct Cut {
    std::int32_t Pos;  // 1-based, in the line as given
    std::int32_t Len;
};

using WordMatch = std::int32_t (*)(std::string_view, std::int32_t, std::int32_t);

// The block words that the search-and-cut of each kind in turn takes out of a line (BEGIN, CASE,
// TRY, END: each search from the front, a cut after each find), found in one pass per kind. A
// cut word stands between characters that are no letters, so cutting it joins no letters: every
// other occurrence, and the characters beside it, stay as they were. Only the line's length
// changes, which the second try of FindBlockWord looks at.
class BlockCuts {
public:
    std::vector<Cut> Begin, Case, Try, End;

    // Kept for the next line: most lines need no new room.
    void Clear() {
        for (auto* v : {&Begin, &Case, &Try, &End, &all_}) v->clear();
        total_ = 0;
    }
    void Count(std::string_view line, std::uint32_t letters, bool skipBegin, bool withEnds) {
        if (!skipBegin && MayHold(letters, WordLetters("BEGIN"))) Word(line, "BEGIN", MatchStatementWord, 9, Begin);
        if (MayHold(letters, WordLetters("CASE"))) Word(line, "CASE", MatchCaseWord, 0, Case);
        if (MayHold(letters, WordLetters("TRY"))) Word(line, "TRY", MatchStatementWord, 0, Try);
        if (withEnds && MayHold(letters, WordLetters("END"))) Word(line, "END", MatchEndWord, 8, End);
    }
    // The length of the cuts behind position p.
    std::int32_t LengthAfter(std::int32_t p) const {
        std::int32_t n = 0;
        for (const Cut& c : all_)
            if (c.Pos > p) n += c.Len;
        return n;
    }
    void CutOut(std::string& line) const {
        if (all_.empty()) return;
        auto to = line.begin(), from = line.begin();
        for (const Cut& c : all_) {
            const auto at = line.begin() + (c.Pos - 1);
            to = std::copy(from, at, to);
            from = at + c.Len;
        }
        to = std::copy(from, line.end(), to);
        line.erase(to, line.end());
    }

private:
    // extra > 0: as FindBlockWord, the occurrence after a first one that does not pass is tried
    // while the line reaches extra characters beyond the first; 0: only the first is tried.
    void Word(std::string_view line, std::string_view word, WordMatch match, std::int32_t extra,
              std::vector<Cut>& out) {
        const auto n = static_cast<std::int32_t>(word.size());
        std::int32_t p = NextOccurrence(line, word, 1);
        while (p > 0 && match(line, p, n) > 0) {
            out.push_back({p, n});
            p = NextOccurrence(line, word, p + n);
        }
        if (extra > 0 && p > 0) {
            std::int32_t before = 0;
            for (const Cut& c : all_)
                if (c.Pos < p) before += c.Len;
            // Where the first one stands now: the cuts before it are made.
            const std::int32_t first = p - before - n * static_cast<std::int32_t>(out.size());
            const auto size = static_cast<std::int32_t>(line.size()) - total_;
            for (std::int32_t q = NextOccurrence(line, word, p + n); q > 0; q = NextOccurrence(line, word, q + n)) {
                if (first + extra > size - n * static_cast<std::int32_t>(out.size())) break;
                if (match(line, q, n) == 0) break;
                out.push_back({q, n});
            }
        }
        if (!out.empty()) {
            merged_.clear();
            std::merge(all_.begin(), all_.end(), out.begin(), out.end(), std::back_inserter(merged_),
                       [](const Cut& a, const Cut& b) { return a.Pos < b.Pos; });
            all_.swap(merged_);
        }
        total_ += n * static_cast<std::int32_t>(out.size());
    }

    std::vector<Cut> all_;  // every cut so far, in line order
    std::vector<Cut> merged_;
    std::int32_t total_ = 0;
};

// The ASM statement words of a cleaned upper-cased line; their positions go to at if given.
std::int32_t AsmWordsIn(std::string_view s, std::vector<std::int32_t>* at) {
    std::int32_t count = 0;
    std::int32_t base = 0;  // characters cut off the front so far
    for (;;) {
        const std::int32_t p = FindWord("ASM", s.substr(static_cast<std::size_t>(base)));
        if (p == 0) break;
        const std::int32_t pos = base + p;
        if (MatchStatementWord(s, pos, 3) != 0) {
            ++count;
            if (at != nullptr) at->push_back(pos);
        }
        base = pos + 2;
        if (static_cast<std::size_t>(base) >= s.size()) break;
    }
    return count;
}

// Reads the next line for the block pass-throughs. False when none is left (or the source
// ended in a //PROFILE-NO region, whose lines are written already).
bool ReadNext(EngineState& e, std::string& raw, std::string& up) {
    if (AtEndOfSource(e)) return false;
    if (GetSourceLine(e, raw)) return false;
    CleanUpper(e, raw, up);
    return true;
}

// Deep nesting of type bodies would recurse without bound on a broken source.
constexpr int kMaxTypeNesting = 256;

struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

}  // namespace

bool IsBlankLine(std::string_view text) { return AllSeparators(text); }

std::int32_t MatchSectionWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, "{", "");
}
std::int32_t MatchPartWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, ";{", "");
}
std::int32_t MatchStatementWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, ";{", ":;)");
}
std::int32_t MatchTypeWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, "(", "=");
}
std::int32_t MatchCallWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, "(", "}:=;(");
}
std::int32_t MatchCaseWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, "({", ":;");
}
std::int32_t MatchEndWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, ";.,)", ";)]:");
}

std::int32_t FindWord(std::string_view word, std::string_view line) {
    const std::int32_t n = static_cast<std::int32_t>(word.size());
    for (std::int32_t p = PosFrom(word, line); p > 0; p = PosFrom(word, line, p + 1)) {
        if (p > 1 && IsLetterChar(At(line, p - 1))) continue;
        if (IsLetterChar(At(line, p + n))) continue;
        return p;
    }
    return 0;
}

std::string CutWord(std::string_view s, std::int32_t p, std::int32_t n) {
    std::string r(s);
    if (p < 1 || n <= 0 || static_cast<std::size_t>(p) > r.size()) return r;
    r.erase(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n));
    return r;
}

char CharAfterWord(std::string_view s, std::int32_t p, std::int32_t n, std::string& rest) {
    const char c = At(s, p + n);
    std::string_view t = Tail(s, p + n);
    std::size_t i = 0;
    while (i < t.size() && IsSeparatorChar(t[i])) ++i;
    rest.assign(t.substr(i));
    return c;
}

std::int32_t FindBegin(std::string_view line) {
    return FindBlockWord(line, "BEGIN", 9, MatchStatementWord);
}

std::int32_t FindEnd(std::string_view line) { return FindBlockWord(line, "END", 8, MatchEndWord); }

std::int32_t FindCase(std::string_view line) {
    const std::int32_t p = FindWord("CASE", line);
    return p > 0 ? MatchCaseWord(line, p, 4) : 0;
}

std::int32_t FindTry(std::string_view line) {
    const std::int32_t p = FindWord("TRY", line);
    return p > 0 ? MatchStatementWord(line, p, 3) : 0;
}

// Cutting a word that stands between characters that are no letters joins no letters: the
// cut-and-search-again loops of the type words come down to trying each occurrence in place.
bool HasRecordWord(std::string_view line) {
    for (std::int32_t p = NextOccurrence(line, "RECORD", 1); p > 0; p = NextOccurrence(line, "RECORD", p + 6))
        if (MatchTypeWord(line, p, 6) > 0) return true;
    return false;
}

bool HasObjectWord(std::string_view line) {
    for (const std::string_view w : {std::string_view("OBJECT"), std::string_view("INTERFACE")}) {
        const auto n = static_cast<std::int32_t>(w.size());
        for (std::int32_t p = NextOccurrence(line, w, 1); p > 0; p = NextOccurrence(line, w, p + n))
            if (MatchTypeWord(line, p, n) > 0) return true;
    }
    return false;
}

namespace {

// MatchClassWord for a CLASS with the character before it (if any) and the text after it.
bool ClassWordFits(bool hasBefore, char before, std::string_view after) {
    if (hasBefore && before != '=' && !IsSeparatorChar(before)) return false;
    if (after.empty()) return true;
    const char c = after[0];
    if (!IsSeparatorChar(c) && c != '(') return false;
    std::size_t i = 0;
    while (i < after.size() && IsSeparatorChar(after[i])) ++i;
    const std::string_view rest = after.substr(i);
    if (IsSeparatorChar(c) && !rest.empty()) {
        if (rest[0] == ';') return false;  // class; (a forward declaration)
        if (rest.size() >= 8) {
            for (std::string_view w : {"FUNCTION", "PROCEDURE", "CONSTRUCTOR", "OPERATOR"})
                if (rest.compare(0, w.size(), w) == 0) return false;  // a class method
        }
    }
    return true;
}

}  // namespace

std::int32_t MatchClassWord(std::string_view line, std::int32_t p, std::int32_t n) {
    if (p < 1) return 0;
    const bool hasBefore = p > 1;
    const char before = hasBefore ? At(line, p - 1) : 0;
    return ClassWordFits(hasBefore, before, Tail(line, p + n)) ? p : 0;
}

bool HasClassWord(std::string_view line) {
    if (PosFrom("CLASS", line) == 0) return false;
    // Each CLASS found is cut out and the search starts again at the front. The text before
    // the one found holds none, so the search goes on where the cut leaves it: kept is the line
    // up to there, less the cuts (a cut may join letters into a new CLASS, as "CLCLASSASS").
    thread_local std::string kept;
    kept.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        kept.push_back(line[i]);
        const std::size_t k = kept.size();
        if (k < 5 || kept.compare(k - 5, 5, "CLASS") != 0) continue;
        if (ClassWordFits(k > 5, k > 5 ? kept[k - 6] : 0, line.substr(i + 1))) return true;
        kept.resize(k - 5);
    }
    return false;
}

bool HasTypeHelperWords(std::string_view line) {
    auto skipBlanks = [&](std::size_t i) {
        while (i < line.size() && IsSeparatorChar(line[i])) ++i;
        return i;
    };
    auto wordAt = [&](std::size_t i, std::string_view w) {
        return line.substr(i, w.size()) == w && (i == 0 || !IsLetterChar(line[i - 1])) &&
               (i + w.size() == line.size() || !IsLetterChar(line[i + w.size()]));
    };
    for (std::size_t h = line.find("HELPER"); h != std::string_view::npos;
         h = line.find("HELPER", h + 1)) {
        if (!wordAt(h, "HELPER")) continue;
        std::size_t t = h;
        while (t > 0 && IsSeparatorChar(line[t - 1])) --t;
        if (t < 4 || !wordAt(t - 4, "TYPE")) continue;
        std::size_t i = skipBlanks(h + 6);
        if (i < line.size() && line[i] == '(') {
            const std::size_t close = line.find(')', i);
            if (close == std::string_view::npos) continue;
            i = skipBlanks(close + 1);
        }
        if (wordAt(i, "FOR")) return true;
    }
    return false;
}

bool IsBodylessDirective(std::string_view line, bool inImplementation) {
    if (line.size() < 6) return false;
    struct Word {
        std::string_view text;
        bool interfaceOnly;
    };
    static constexpr Word kWords[] = {
        {"EXTERNAL", false}, {"FORWARD", false}, {"ASSEMBLER", true}, {"OVERLOAD", true}};
    auto wordChar = [](char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); };
    const std::int32_t len = static_cast<std::int32_t>(line.size());
    // Every occurrence counts: FORWARD inside "Forwarded" must not hide a real one after it.
    for (const Word& w : kWords) {
        if (w.interfaceOnly && inImplementation) continue;
        const std::int32_t n = static_cast<std::int32_t>(w.text.size());
        for (std::int32_t p = PosFrom(w.text, line); p > 0; p = PosFrom(w.text, line, p + 1)) {
            const char b = At(line, p - 1);
            if (wordChar(b) || wordChar(At(line, p + n))) continue;
            if (p > 1 && !IsSeparatorChar(b) && b != ';') continue;
            if (p + n > len) return true;
            const char c = At(line, p + n);
            if ((c == '\'' && n == 8) || IsSeparatorChar(c) || c == ';') return true;
        }
    }
    return false;
}

bool IsBodylessDirective(const EngineState& e, std::string_view line) {
    return IsBodylessDirective(line, e.Structure.InImplementation);
}

bool CountBlocks(EngineState& e, std::string& line, bool skipBegin, std::uint32_t letters, std::int32_t* closes) {
    StructureState& s = e.Structure;
    s.BeginPos = 0;
    // Cuts only take letters away: the letters of the line as given bound every search.
    if (letters == kLettersUnknown) letters = LettersIn(line);
    thread_local BlockCuts cuts;
    cuts.Clear();
    cuts.Count(line, letters, skipBegin, true);
    if (!cuts.Begin.empty()) s.BeginPos = cuts.Begin.front().Pos;
    if (!cuts.End.empty()) {
        // Where the last END stood in the line as it was when it was cut out: the cuts after it
        // had been made already.
        const std::int32_t p = cuts.End.back().Pos;
        s.EndPos = p + cuts.LengthAfter(p);
    }
    const auto opens = static_cast<std::int32_t>(cuts.Begin.size() + cuts.Case.size() + cuts.Try.size());
    const auto ends = static_cast<std::int32_t>(cuts.End.size());
    if (closes != nullptr) *closes = ends;
    cuts.CutOut(line);
    s.BlockDepth += opens - ends;
    return opens > 0 || ends > 0;
}

std::int32_t CleanUpper(EngineState& e, const std::string& raw, std::string& up, std::uint32_t letters) {
    // In place: the copy of every line keeps the room of the one before. Upper case leaves the
    // letters of the line as they were.
    up.assign(raw);
    UpperAsciiInPlace(up);
    return ScanDirectives(e, up, letters);
}

bool CommentOpenAtLineEnd(const EngineState& e) {
    return e.Scanner.Comment.Open != OpenComment::None;
}

std::int32_t CountAsmWords(std::string_view up, std::uint32_t letters) {
    if (letters == kLettersUnknown) letters = LettersIn(up);
    if (!MayHold(letters, WordLetters("ASM"))) return 0;
    return AsmWordsIn(up, nullptr);
}

std::int32_t ClosingEndPos(EngineState&, std::string_view up, std::int32_t depthBefore) {
    // The shortest head of the line that brings the depth down to 0 ends with the closing END.
    // A head holds the line's BEGIN, CASE, TRY and ASM words up to its end, cut as in the whole
    // line (none of them ends a head); only its ENDs are counted anew: the last one has no
    // character after it, and the second try of an END needs room behind the first.
    const std::uint32_t letters = LettersIn(up);
    BlockCuts cuts;
    cuts.Count(up, letters, false, false);
    std::vector<Cut> opens;  // every BEGIN, CASE and TRY cut, in line order
    opens.reserve(cuts.Begin.size() + cuts.Case.size() + cuts.Try.size());
    for (const auto* v : {&cuts.Begin, &cuts.Case, &cuts.Try}) {
        const std::size_t mid = opens.size();
        opens.insert(opens.end(), v->begin(), v->end());
        std::inplace_merge(opens.begin(), opens.begin() + static_cast<std::ptrdiff_t>(mid), opens.end(),
                           [](const Cut& a, const Cut& b) { return a.Pos < b.Pos; });
    }
    std::vector<std::int32_t> openSum(opens.size() + 1, 0);  // lengths of the first k cuts
    for (std::size_t k = 0; k < opens.size(); ++k) openSum[k + 1] = openSum[k] + opens[k].Len;
    std::vector<std::int32_t> asmAt;
    if (MayHold(letters, WordLetters("ASM"))) AsmWordsIn(up, &asmAt);
    std::vector<std::int32_t> ends;
    if (MayHold(letters, WordLetters("END"))) Occurrences(up, "END", ends);
    const std::size_t count = ends.size();
    // fits: the END passes as a block word in the whole line; alone: with nothing after it.
    std::vector<char> fits(count), alone(count);
    for (std::size_t k = 0; k < count; ++k) {
        fits[k] = MatchEndWord(up, ends[k], 3) > 0;
        alone[k] = MatchEndWord(up.substr(0, static_cast<std::size_t>(ends[k]) + 2), ends[k], 3) > 0;
    }
    std::size_t firstMiss = 0;
    while (firstMiss < count && fits[firstMiss]) ++firstMiss;
    std::vector<std::size_t> run(count + 1, 0);  // fitting ENDs in a row from k on
    for (std::size_t k = count; k-- > 0;) run[k] = fits[k] ? run[k + 1] + 1 : 0;
    auto opensUpTo = [&](std::int32_t n) {  // cuts that begin at or before n
        return static_cast<std::size_t>(
            std::upper_bound(opens.begin(), opens.end(), n, [](std::int32_t v, const Cut& c) { return v < c.Pos; }) -
            opens.begin());
    };
    std::size_t k = 0, a = 0;  // ENDs and ASM words within the head
    for (std::size_t n = 3; n <= up.size(); ++n) {
        if (n < up.size() && IdentChar(up[n])) continue;
        if (up.compare(n - 3, 3, "END") != 0) continue;
        const auto head = static_cast<std::int32_t>(n);
        while (k < count && ends[k] + 2 <= head) ++k;
        while (a < asmAt.size() && asmAt[a] <= head) ++a;
        const bool last = k > 0 && ends[k - 1] + 2 == head;
        auto passes = [&](std::size_t j) { return last && j == k - 1 ? alone[j] != 0 : fits[j] != 0; };
        std::size_t miss = std::min(firstMiss, k);
        if (miss == k - 1 && last && alone[miss]) miss = k;
        std::size_t closes = miss;
        if (miss < k) {
            // The first END that does not pass stays; the ones after it are tried one by one
            // while each passes and the head has room behind the first.
            std::size_t row = 0;
            if (miss + 1 < k) {
                const std::size_t upTo = last ? k - 1 : k;
                row = std::min(run[miss + 1], upTo - (miss + 1));
                if (last && miss + 1 + row == k - 1 && passes(k - 1)) ++row;
            }
            const std::int32_t p0 = ends[miss];
            const std::int32_t between = openSum[opensUpTo(head)] - openSum[opensUpTo(p0)];
            const std::int32_t room = head - p0 - 8 - between;
            const std::size_t tries = room < 0 ? 0 : static_cast<std::size_t>(room / 3) + 1;
            closes += std::min(row, tries);
        }
        const auto depth = depthBefore + static_cast<std::int32_t>(a) + static_cast<std::int32_t>(opensUpTo(head)) -
                           static_cast<std::int32_t>(closes);
        if (depth <= 0) return head - 2;
    }
    return 0;
}

bool OneLineBody(EngineState& e, const std::string& raw, std::string_view up) {
    const std::int32_t bp = e.Structure.BeginPos;
    if (bp <= 0) return false;
    const std::int32_t ep = ClosingEndPos(e, up, 0);
    if (ep <= bp + 4) return false;
    const std::size_t cut = static_cast<std::size_t>(bp) + 4;  // just after BEGIN
    const std::size_t end = static_cast<std::size_t>(ep) - 1;  // at the END
    return end <= raw.size() && end <= up.size() && cut < end;
}

bool SkipTypeBlock(EngineState& e, std::string& raw, std::string& up, std::uint32_t letters) {
    DepthGuard guard(e.Structure.TypeNesting);
    if (e.Structure.TypeNesting > kMaxTypeNesting) {
        GiveUpFile(e, "*** Type declarations nested too deeply in " + e.FileNames[e.IncludeLevel] +
                          ": file left unchanged");
        return true;
    }
    if (letters == kLettersUnknown) letters = LettersIn(up);
    if (!(MayHold(letters, WordLetters("RECORD")) && HasRecordWord(up)) &&
        !(MayHold(letters, WordLetters("HELPER")) && HasTypeHelperWords(up))) {
        if (!((MayHold(letters, WordLetters("OBJECT")) || MayHold(letters, WordLetters("INTERFACE"))) &&
              HasObjectWord(up)) &&
            !(MayHold(letters, WordLetters("CLASS")) && HasClassWord(up)))
            return false;
        // One-line declarations: class of ..., TX = class(TY);, a body that ends here.
        if (up.find("OF") != std::string::npos && up.find(';') != std::string::npos) return false;
        if (up.find('(') != std::string::npos && up.find(')') != std::string::npos &&
            up.find(';') != std::string::npos)
            return false;
        if (FindEnd(up) > 0) return false;
        if (!AtEndOfSource(e)) {
            WriteSourceLine(e, raw);
            if (!ReadNext(e, raw, up)) return true;
            while (SkipTypeBlock(e, raw, up)) {
                if (FileGivenUp(e) || !ReadNext(e, raw, up)) return true;
            }
            if (e.NestLevel > 0 && FindBegin(up) > 0) return false;
            const std::size_t semi = up.find(';');
            if (semi != std::string::npos && AllSeparators(std::string_view(up).substr(0, semi)))
                return false;
        }
    }
    // The body proper: up to the line that holds its END.
    WriteSourceLine(e, raw);
    if (FindEnd(up) > 0) return true;
    std::string r2, u2;
    while (ReadNext(e, r2, u2)) {
        if (SkipTypeBlock(e, r2, u2)) {
            if (FileGivenUp(e)) return true;
            continue;
        }
        if (e.NestLevel > 0 && FindBegin(u2) > 0) {
            raw = r2;
            up = u2;
            return false;
        }
        WriteSourceLine(e, r2);
        if (u2.size() >= 3 && FindEnd(u2) > 0) return true;
    }
    return true;
}

bool SkipAsmBlock(EngineState& e, std::string& raw, std::string& up) {
    const std::int32_t p = FindWord("ASM", up);
    if (p == 0 || MatchStatementWord(up, p, 3) == 0) return false;
    const std::int32_t b = PosFrom("BEGIN", up);
    if (b > 0 && b < p && MatchStatementWord(up, b, 5) > 0) return false;
    e.Structure.BeginPos = p;
    WriteSourceLine(e, raw);
    if (FindEnd(up) > 0) return true;
    std::string r2, u2;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, r2)) return true;
        WriteSourceLine(e, r2);
        CleanUpper(e, r2, u2);
        if (u2.size() >= 3 && FindEnd(u2) > 0) return true;
    }
    return true;
}

int ReadPartLine(EngineState& e, std::string& line) {
    StructureState& s = e.Structure;
    std::string w;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) return kPartEndOfSource;
        const std::int32_t inc = CleanUpper(e, line, w);
        if (FileGivenUp(e)) return kPartEndOfSource;
        if (inc > 0) {
            WriteSourceLine(e, line);
            FollowInclude(e, line, inc);
            continue;
        }
        if (IsBlankLine(w) && UpperAscii(line).find("{$IF") == std::string::npos) {
            WriteSourceLine(e, line);
            std::string next, nextUp;
            while (e.Scanner.Comment.Open != OpenComment::None && !AtEndOfSource(e)) {
                if (GetSourceLine(e, next)) return kPartEndOfSource;
                CleanUpper(e, next, nextUp);
                WriteSourceLine(e, next);
            }
            continue;
        }
        e.Routine.LastLineUp = w;  // the part's writer counts asm words in it
        const std::int32_t f = PosFrom("FINALIZATION", w);
        if (f > 0 && MatchPartWord(w, f, 12) > 0) return kPartFinalization;
        if (w.size() < 3) return kPartPlain;
        if (!CountBlocks(e, w, false)) return kPartPlain;
        if (s.BlockDepth > 0) {
            const std::int32_t b = s.BeginPos;
            if (b == 0) return kPartNoBegin;
            if (!AllSeparators(std::string_view(line).substr(0, static_cast<std::size_t>(b) - 1)))
                return kPartCodeBeforeBegin;
            if (AllSeparators(Tail(w, b))) return kPartBeginAlone;
            const std::size_t head = static_cast<std::size_t>(b) + 4;
            const std::size_t indent = head < e.IndentBlanks.size() ? head : e.IndentBlanks.size();
            WriteSplitHead(e, line.substr(0, head), indent);
            line = std::string(indent, ' ') + line.substr(head < line.size() ? head : line.size());
            return kPartBeginSplit;
        }
        return s.BlockDepth < 0 ? kPartBelowZero : kPartZero;
    }
    return kPartEndOfSource;
}

void CopyRestOfSource(EngineState& e, bool followIncludes) {
    std::string line, up;
    while (!AtEndOfSource(e)) {
        // A //PROFILE-NO region that runs to the end is written by the reader itself; writing
        // the line it hands back would double it.
        if (GetSourceLine(e, line)) return;
        WriteSourceLine(e, line);
        if (!followIncludes || !e.IncFiler) continue;
        up = UpperAscii(line);
        const std::int32_t p = FindIncludeDirective(e, up);
        if (p == 0) continue;
        FollowInclude(e, line, p);
    }
}

}  // namespace kes
