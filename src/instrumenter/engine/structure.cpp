/*
 * Recognises the block structure of upper-cased source lines and passes type bodies, asm blocks
 * and the rest of a file through to the writer unchanged. The word tests work on 1-based positions
 * and accept a hit only when its neighbours are separators or come from a small set of characters
 * chosen per kind of word. CountBlocks cuts BEGIN, CASE, TRY and END out of a line, adds openers
 * minus closers to e.Structure.BlockDepth and records BeginPos and EndPos, which ClosingEndPos,
 * OneLineBody and ReadPartLine then read. SkipTypeBlock, SkipAsmBlock and ReadPartLine read with
 * GetSourceLine, make the upper copy with CleanUpper so the directive scanner sees every line, and
 * write with WriteSourceLine.
 */
#include "instrumenter/engine/structure.h"

#include <cstring>

#include "instrumenter/engine/include_files.h"
#include "instrumenter/engine/inserted_lines.h"
#include "instrumenter/engine/scanner.h"
#include "instrumenter/engine/source_io.h"
#include "instrumenter/engine/state.h"

namespace kes {

namespace {

// Letters and digits: ClosingEndPos uses it to skip an END that runs on into a longer identifier.
bool IdentChar(char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); }

// Character at 1-based position i, 0 outside the text.
char At(std::string_view s, std::int32_t i) {
    if (i < 1 || static_cast<std::size_t>(i) > s.size()) return 0;
    return s[static_cast<std::size_t>(i) - 1];
}

// The 0 that At gives outside the text never counts as a member of a set.
bool In(char c, std::string_view set) { return c != 0 && set.find(c) != std::string_view::npos; }

// The shared shape of the word tests: a missing neighbour always fits.
std::int32_t MatchWord(std::string_view line, std::int32_t p, std::int32_t n,
                       std::string_view after, std::string_view before) {
    // Returns p when the character after the word is a separator or in After and the one before is
    // a separator or in Before; 0 otherwise, and for a p outside the line or a negative n. Example
    // with MatchEndWord: in "END;" p = 1 and n = 3, the ';' at 4 is in ";.,)" and there is no
    // character before, so 1 comes back.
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
    // Gives 0 for an empty needle, a start below 1, a needle longer than s, or a start past the
    // last place the needle could begin.
    if (needle.empty() || start < 1 || s.size() < needle.size()) return 0;
    // The first character by memchr, the rest compared in place: keywords are short.
    const std::size_t n = needle.size();
    const std::size_t last = s.size() - n;
    for (std::size_t i = static_cast<std::size_t>(start) - 1; i <= last; ++i) {
        // Searches only the places where the needle still fits; on a mismatch the loop's ++i moves
        // one past the hit. Example: PosFrom("END", "XEND") finds 'E' at index 1, matches "ND" and
        // returns 2.
        const void* hit = std::memchr(s.data() + i, needle[0], last - i + 1);
        if (hit == nullptr) return 0;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        std::size_t k = 1;
        while (k < n && s[i + k] == needle[k]) ++k;
        if (k == n) return static_cast<std::int32_t>(i) + 1;
    }
    return 0;
}

// 1-based suffix: a From below 1 gives the whole text, one past the end an empty view.
std::string_view Tail(std::string_view s, std::int32_t from) {
    if (from < 1) from = 1;
    if (static_cast<std::size_t>(from) > s.size()) return std::string_view();
    return s.substr(static_cast<std::size_t>(from) - 1);
}

// Empty text counts as all separators, so an empty line is blank.
bool AllSeparators(std::string_view s) {
    for (char c : s)
        if (!IsSeparatorChar(c)) return false;
    return true;
}

// Two occurrences at most: the first, and when it is no block word, the next one.
std::int32_t FindBlockWord(std::string_view line, std::string_view word, std::int32_t extra,
                           std::int32_t (*match)(std::string_view, std::int32_t, std::int32_t)) {
    // The second search runs in the tail after the first word, only when p0 + Extra does not pass
    // the line's length; p1 is relative to that tail, so p0 + n + p1 - 1 is its place in the line
    // (p0 = 3, n = 5, p1 = 4 gives 11). The second hit goes through Match too, so 0 comes back
    // when it also fails; a third is never tried.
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

// Reads the next line for the block pass-throughs. False when none is left (or the source
// ended in a //PROFILE-NO region, whose lines are written already).
bool ReadNext(EngineState& e, std::string& raw, std::string& up) {
    if (AtEndOfSource(e)) return false;
    if (GetSourceLine(e, raw)) return false;
    // The upper copy is made by CleanUpper, so the directive scanner also sees every line passed
    // through here.
    CleanUpper(e, raw, up);
    return true;
}

// Deep nesting of type bodies would recurse without bound on a broken source.
constexpr int kMaxTypeNesting = 256;

// Counts one level while in scope; the destructor lowers it on every return of SkipTypeBlock, the
// early ones included.
struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

}  // namespace

bool IsBlankLine(std::string_view text) { return AllSeparators(text); }

// The Match wrappers differ only in the characters allowed right after and right before the word
// besides separators; each returns p or 0 as MatchWord does.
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
// END may be followed by ';', '.', ',' or ')' and preceded by ';', ')', ']' or ':', so in "X;END."
// the END at 3 is accepted.
std::int32_t MatchEndWord(std::string_view line, std::int32_t p, std::int32_t n) {
    return MatchWord(line, p, n, ";.,)", ";)]:");
}

// The search is case-sensitive, so callers pass upper-cased lines. Example: FindWord("END",
// "APPEND END;") skips the hit at 4, which follows 'P', and returns 8.
std::int32_t FindWord(std::string_view word, std::string_view line) {
    const std::int32_t n = static_cast<std::int32_t>(word.size());
    for (std::int32_t p = PosFrom(word, line); p > 0; p = PosFrom(word, line, p + 1)) {
        if (p > 1 && IsLetterChar(At(line, p - 1))) continue;
        if (IsLetterChar(At(line, p + n))) continue;
        return p;
    }
    return 0;
}

// A p outside the text or an n of 0 or less gives the text unchanged; an n reaching past the end
// cuts to the end.
std::string CutWord(std::string_view s, std::int32_t p, std::int32_t n) {
    std::string r(s);
    if (p < 1 || n <= 0 || static_cast<std::size_t>(p) > r.size()) return r;
    r.erase(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n));
    return r;
}

// Returns the character right after the word (0 at the line's end) and sets Rest to the text after
// it with leading separators skipped.
char CharAfterWord(std::string_view s, std::int32_t p, std::int32_t n, std::string& rest) {
    const char c = At(s, p + n);
    std::string_view t = Tail(s, p + n);
    std::size_t i = 0;
    while (i < t.size() && IsSeparatorChar(t[i])) ++i;
    rest.assign(t.substr(i));
    return c;
}

// A BEGIN that passes the statement-word test, taken from the first two occurrences; 0 when
// neither does.
std::int32_t FindBegin(std::string_view line) {
    return FindBlockWord(line, "BEGIN", 9, MatchStatementWord);
}

// The same for END with the end-word test.
std::int32_t FindEnd(std::string_view line) { return FindBlockWord(line, "END", 8, MatchEndWord); }

// Only the first CASE occurrence is tested, as for TRY below.
std::int32_t FindCase(std::string_view line) {
    const std::int32_t p = FindWord("CASE", line);
    return p > 0 ? MatchCaseWord(line, p, 4) : 0;
}

std::int32_t FindTry(std::string_view line) {
    const std::int32_t p = FindWord("TRY", line);
    return p > 0 ? MatchStatementWord(line, p, 3) : 0;
}

bool HasRecordWord(std::string_view line) {
    // The copy is only made for the cuts: most lines hold no RECORD at all.
    const std::int32_t p0 = FindWord("RECORD", line);
    if (p0 == 0) return false;
    if (MatchTypeWord(line, p0, 6) > 0) return true;
    // Each rejected RECORD is cut out so the next search moves on; every cut shortens the copy, so
    // the loop ends.
    std::string s = CutWord(line, p0, 6);
    for (;;) {
        const std::int32_t p = FindWord("RECORD", s);
        if (p == 0) return false;
        if (MatchTypeWord(s, p, 6) > 0) return true;
        s = CutWord(s, p, 6);
    }
}

// True when an OBJECT or INTERFACE word passes the type-word test ('(' may follow, '=' may
// precede); every OBJECT occurrence is tried, and cut out when it fails, before any INTERFACE one.
bool HasObjectWord(std::string_view line) {
    if (FindWord("OBJECT", line) == 0 && FindWord("INTERFACE", line) == 0) return false;
    std::string s(line);
    for (;;) {
        std::int32_t p = FindWord("OBJECT", s);
        std::int32_t n = 6;
        if (p == 0) {
            p = FindWord("INTERFACE", s);
            n = 9;
        }
        if (p == 0) return false;
        if (MatchTypeWord(s, p, n) > 0) return true;
        s = CutWord(s, p, n);
    }
}

// The word must stand after '=' or a separator and before '(' or a separator; at the line's end it
// fits. After blanks, a ';' marks a forward declaration and FUNCTION, PROCEDURE, CONSTRUCTOR or
// OPERATOR a class method, both rejected. Example: in "TA = CLASS(TB)" the '(' keeps the word; in
// "CLASS PROCEDURE P;" it is rejected.
std::int32_t MatchClassWord(std::string_view line, std::int32_t p, std::int32_t n) {
    if (p < 1) return 0;
    if (p > 1) {
        const char b = At(line, p - 1);
        if (b != '=' && !IsSeparatorChar(b)) return 0;
    }
    if (p + n > static_cast<std::int32_t>(line.size())) return p;
    std::string rest;
    const char c = CharAfterWord(line, p, n, rest);
    if (!IsSeparatorChar(c) && c != '(') return 0;
    if (IsSeparatorChar(c) && !rest.empty()) {
        if (rest[0] == ';') return 0;  // class; (a forward declaration)
        if (rest.size() >= 8) {
            for (std::string_view w : {"FUNCTION", "PROCEDURE", "CONSTRUCTOR", "OPERATOR"})
                if (rest.compare(0, w.size(), w) == 0) return 0;  // a class method
        }
    }
    return p;
}

bool HasClassWord(std::string_view line) {
    // PosFrom, not FindWord: every CLASS substring is tried, MatchClassWord's neighbour tests
    // reject those inside longer words, and each reject is cut out.
    if (PosFrom("CLASS", line) == 0) return false;
    std::string s(line);
    for (;;) {
        const std::int32_t p = PosFrom("CLASS", s);
        if (p == 0) return false;
        if (MatchClassWord(s, p, 5) > 0) return true;
        s = CutWord(s, p, 5);
    }
}

// True when a whole word HELPER has the whole word TYPE before it, with only separators between,
// and FOR after it, with an optional parenthesised ancestor in between. Example: "TYPE
// HELPER(TBASE) FOR INTEGER" passes; "RECORD HELPER FOR" does not.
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
        // Fewer than four characters before HELPER leave no room for TYPE.
        if (t < 4 || !wordAt(t - 4, "TYPE")) continue;
        std::size_t i = skipBlanks(h + 6);
        if (i < line.size() && line[i] == '(') {
            const std::size_t close = line.find(')', i);
            // An unclosed parenthesis disqualifies this HELPER; the search goes on to the next.
            if (close == std::string_view::npos) continue;
            i = skipBlanks(close + 1);
        }
        if (wordAt(i, "FOR")) return true;
    }
    return false;
}

// EXTERNAL and FORWARD count everywhere, ASSEMBLER and OVERLOAD only before IMPLEMENTATION; lines
// under six characters give false. A hit counts when no letter or digit touches it, the line's
// start, a separator or ';' precedes it, and the line's end, a separator, ';', or for the
// eight-letter words (EXTERNAL, OVERLOAD) a quote follows it. Example: "PROCEDURE P; EXTERNAL
// 'LIB';" gives true.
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

// Takes the section from e.Structure.InImplementation.
bool IsBodylessDirective(const EngineState& e, std::string_view line) {
    return IsBodylessDirective(line, e.Structure.InImplementation);
}

// Cuts every block word it counts out of Line, which the caller sees changed; BlockDepth is only
// added to, never reset here. BeginPos is the first BEGIN's place in the line as given (0 when
// there is none or SkipBegin is set); EndPos keeps its old value when the line has no END. Returns
// true when any word was counted, even when they cancel out.
bool CountBlocks(EngineState& e, std::string& line, bool skipBegin, std::uint32_t letters) {
    StructureState& s = e.Structure;
    std::int32_t opens = 0, closes = 0, removed = 0;
    s.BeginPos = 0;
    // Cuts only take letters away: the letters of the line as given bound every search.
    if (letters == kLettersUnknown) letters = LettersIn(line);
    auto cut = [&line](std::int32_t p, std::int32_t n) {
        line.erase(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n));
    };
    // Cutting each hit before searching again keeps the same word from being counted twice.
    auto cutAll = [&](std::int32_t (*find)(std::string_view), std::int32_t n, bool first) {
        std::int32_t p = find(line);
        if (first) s.BeginPos = p;
        while (p > 0) {
            cut(p, n);
            ++opens;
            removed += n;
            p = find(line);
        }
    };
    if (!skipBegin && MayHold(letters, WordLetters("BEGIN"))) cutAll(FindBegin, 5, true);
    if (MayHold(letters, WordLetters("CASE"))) cutAll(FindCase, 4, false);
    if (MayHold(letters, WordLetters("TRY"))) cutAll(FindTry, 3, false);
    if (MayHold(letters, WordLetters("END"))) {
        for (std::int32_t p = FindEnd(line); p > 0; p = FindEnd(line)) {
            // The END's place in the cut line plus every character cut so far. Example: "BEGIN X
            // END;" loses BEGIN (5 characters), END is then at 4, so EndPos is 9, its place in the
            // line as given.
            s.EndPos = removed + p;
            cut(p, 3);
            ++closes;
            removed += 3;
        }
    }
    s.BlockDepth += opens - closes;
    return opens > 0 || closes > 0;
}

// Returns what ScanDirectives returns for the line; ReadPartLine takes a positive value as the
// place of an include directive to follow.
std::int32_t CleanUpper(EngineState& e, const std::string& raw, std::string& up, std::uint32_t letters) {
    // In place: the copy of every line keeps the room of the one before. Upper case leaves the
    // letters of the line as they were.
    up.assign(raw);
    UpperAsciiInPlace(up);
    return ScanDirectives(e, up, letters);
}

// Counts the ASM words that pass the statement-word test. Base is a 0-based index, so Base = At +
// 2 restarts the search just after the word: in "ASM ASM" the first hit is at 1, Base becomes 3
// and the second is found at 5.
std::int32_t CountAsmWords(std::string_view up, std::uint32_t letters) {
    const std::string_view s = up;
    std::int32_t count = 0;
    if (letters == kLettersUnknown) letters = LettersIn(up);
    if (!MayHold(letters, WordLetters("ASM"))) return 0;
    std::int32_t base = 0;  // characters cut off the front so far
    for (;;) {
        const std::int32_t p = FindWord("ASM", s.substr(static_cast<std::size_t>(base)));
        if (p == 0) break;
        const std::int32_t at = base + p;
        if (MatchStatementWord(s, at, 3) != 0) ++count;
        base = at + 2;
        if (static_cast<std::size_t>(base) >= s.size()) break;
    }
    return count;
}

// Returns the 1-based place of the END that brings the depth, starting from DepthBefore, to 0 or
// below, or 0 when none does; ASM words in the head count as openers. Structure is restored
// afterwards, so the caller's counts and positions stay as they were.
std::int32_t ClosingEndPos(EngineState& e, std::string_view up, std::int32_t depthBefore) {
    StructureState& st = e.Structure;
    const StructureState saved = st;
    std::int32_t found = 0;
    // The shortest head of the line that brings the depth down to 0 ends with the closing END.
    for (std::size_t n = 3; n <= up.size() && found == 0; ++n) {
        // A head must end with a whole END: no identifier character may follow it. Example: for
        // "BEGIN X; END; END" with DepthBefore 0, the head of 12 characters brings the depth to 0
        // and 10 comes back.
        if (n < up.size() && IdentChar(up[n])) continue;
        if (up.compare(n - 3, 3, "END") != 0) continue;
        std::string head(up.substr(0, n));
        st.BlockDepth = depthBefore + CountAsmWords(head);
        CountBlocks(e, head, false);
        if (st.BlockDepth <= 0) found = static_cast<std::int32_t>(n) - 2;
    }
    st = saved;
    return found;
}

// Needs BeginPos from the CountBlocks call on this line. True when the line's closing END starts
// after the BEGIN with at least one character between them, as in "BEGIN END" with BeginPos 1 and
// the END at 7.
bool OneLineBody(EngineState& e, const std::string& raw, std::string_view up) {
    const std::int32_t bp = e.Structure.BeginPos;
    if (bp <= 0) return false;
    const std::int32_t ep = ClosingEndPos(e, up, 0);
    if (ep <= bp + 4) return false;
    const std::size_t cut = static_cast<std::size_t>(bp) + 4;  // just after BEGIN
    const std::size_t end = static_cast<std::size_t>(ep) - 1;  // at the END
    return end <= raw.size() && end <= up.size() && cut < end;
}

// Returns true when the line was taken as part of a type body and written, or the file was given
// up; false when it is no type opener or a one-line declaration, left to the caller. A false after
// reading on leaves the next, unwritten line in Raw and Up.
bool SkipTypeBlock(EngineState& e, std::string& raw, std::string& up, std::uint32_t letters) {
    DepthGuard guard(e.Structure.TypeNesting);
    // Giving up returns true, so no caller goes on with this line.
    if (e.Structure.TypeNesting > kMaxTypeNesting) {
        GiveUpFile(e, "*** Type declarations nested too deeply in " + e.FileNames[e.IncludeLevel] +
                          ": file left unchanged");
        return true;
    }
    if (letters == kLettersUnknown) letters = LettersIn(up);
    // RECORD and type helpers go straight to the body; OBJECT, INTERFACE and CLASS first pass the
    // one-line tests below.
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
        // An END on the opener's line means the declaration is whole here, so it goes back to the
        // caller.
        if (FindEnd(up) > 0) return false;
        if (!AtEndOfSource(e)) {
            WriteSourceLine(e, raw);
            // The opener is written before the next line is read; with no line left it counts as
            // taken.
            if (!ReadNext(e, raw, up)) return true;
            // Type bodies nested right after the opener are passed through first.
            while (SkipTypeBlock(e, raw, up)) {
                if (FileGivenUp(e) || !ReadNext(e, raw, up)) return true;
            }
            // Inside a routine, BEGIN means the routine's body starts: that line goes back to the
            // caller unwritten.
            if (e.NestLevel > 0 && FindBegin(up) > 0) return false;
            // A line with only separators before its first ';' ends the declaration without a
            // body; it too goes back unwritten.
            const std::size_t semi = up.find(';');
            if (semi != std::string::npos && AllSeparators(std::string_view(up).substr(0, semi)))
                return false;
        }
    }
    // The body proper: up to the line that holds its END.
    WriteSourceLine(e, raw);
    // An END on the first body line closes the body at once.
    if (FindEnd(up) > 0) return true;
    std::string r2, u2;
    while (ReadNext(e, r2, u2)) {
        // A nested type body is passed through whole; a false may have put a new line into R2 and
        // U2, which the checks below then see.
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
        // The body ends with the first line holding an END; the source running out also ends it
        // with true.
        if (u2.size() >= 3 && FindEnd(u2) > 0) return true;
    }
    return true;
}

// True when the line opens an asm statement that stands behind no BEGIN on the same line; BeginPos
// is set to the ASM word and every line up to the one holding END is written through.
bool SkipAsmBlock(EngineState& e, std::string& raw, std::string& up) {
    const std::int32_t p = FindWord("ASM", up);
    if (p == 0 || MatchStatementWord(up, p, 3) == 0) return false;
    const std::int32_t b = PosFrom("BEGIN", up);
    // A BEGIN before ASM on this line makes the asm a statement inside that block, left to the
    // caller.
    if (b > 0 && b < p && MatchStatementWord(up, b, 5) > 0) return false;
    e.Structure.BeginPos = p;
    WriteSourceLine(e, raw);
    if (FindEnd(up) > 0) return true;
    std::string r2, u2;
    while (!AtEndOfSource(e)) {
        // Each line is written before its upper copy is made; CleanUpper still runs so the
        // directive scanner sees it.
        if (GetSourceLine(e, r2)) return true;
        WriteSourceLine(e, r2);
        CleanUpper(e, r2, u2);
        if (u2.size() >= 3 && FindEnd(u2) > 0) return true;
    }
    return true;
}

// Reads the lines of an initialization or finalization part and returns the kind of the next line
// that matters; include lines, blank lines and the lines of a comment left open after them are
// written through on the way. BlockDepth runs on from the caller's count.
int ReadPartLine(EngineState& e, std::string& line) {
    StructureState& s = e.Structure;
    std::string w;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) return kPartEndOfSource;
        const std::int32_t inc = CleanUpper(e, line, w);
        if (FileGivenUp(e)) return kPartEndOfSource;
        // A positive result is the place of an include directive: the line is written before the
        // include is followed.
        if (inc > 0) {
            WriteSourceLine(e, line);
            FollowInclude(e, line, inc);
            continue;
        }
        // A line whose cleaned copy is blank but whose text holds {$IF is not passed over here and
        // comes back as kPartPlain.
        if (IsBlankLine(w) && UpperAscii(line).find("{$IF") == std::string::npos) {
            WriteSourceLine(e, line);
            std::string next, nextUp;
            while ((e.Scanner.InParenComment || e.Scanner.InBraceComment) && !AtEndOfSource(e)) {
                if (GetSourceLine(e, next)) return kPartEndOfSource;
                CleanUpper(e, next, nextUp);
                WriteSourceLine(e, next);
            }
            continue;
        }
        // Stored before CountBlocks cuts the block words out of W.
        e.Routine.LastLineUp = w;  // the part's writer counts asm words in it
        const std::int32_t f = PosFrom("FINALIZATION", w);
        if (f > 0 && MatchPartWord(w, f, 12) > 0) return kPartFinalization;
        // Under three characters W cannot hold a block word.
        if (w.size() < 3) return kPartPlain;
        if (!CountBlocks(e, w, false)) return kPartPlain;
        // With the depth above 0 the BEGIN decides the kind: NoBegin when the line has none,
        // CodeBeforeBegin when text stands before it, BeginAlone when nothing follows it.
        if (s.BlockDepth > 0) {
            const std::int32_t b = s.BeginPos;
            if (b == 0) return kPartNoBegin;
            if (!AllSeparators(std::string_view(line).substr(0, static_cast<std::size_t>(b) - 1)))
                return kPartCodeBeforeBegin;
            if (AllSeparators(Tail(w, b))) return kPartBeginAlone;
            // Otherwise the line is split after BEGIN: the head goes to WriteSplitHead and the
            // rest is indented so its text keeps its column, the indent capped at the length of
            // IndentBlanks. Example: "  BEGIN X := 1;" gives the head "  BEGIN" and a rest of 7
            // blanks plus " X := 1;".
            const std::size_t head = static_cast<std::size_t>(b) + 4;
            const std::size_t indent = head < e.IndentBlanks.size() ? head : e.IndentBlanks.size();
            WriteSplitHead(e, line.substr(0, head), indent);
            line = std::string(indent, ' ') + line.substr(head < line.size() ? head : line.size());
            return kPartBeginSplit;
        }
        // Zero also covers a line whose openers and closers cancel out.
        return s.BlockDepth < 0 ? kPartBelowZero : kPartZero;
    }
    return kPartEndOfSource;
}

// Copies every remaining line; with FollowIncludes and an include filer, each copied line that
// holds an include directive is followed right after it is written. The upper copy here comes from
// UpperAscii, without the directive scan.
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
