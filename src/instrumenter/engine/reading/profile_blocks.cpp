/*
 * Reads a user's source one line at a time, as the compiler does, to find where its own PROFILE
 * code would clash with the uses patches. The UserProfileScan passed in carries four things
 * between lines: the comment open at a line's end, a directive still being read, a stack of
 * conditional branches, and whether a clause is open. ScanUserProfileLine skips a line when
 * ChangesNothing says it cannot matter. Otherwise it walks the line, passing strings and comments,
 * and hands each closed directive through CloseDirective to TakeDirective, which keeps the branch
 * stack. A clause word or closing ";" in a PROFILE branch, or a measurement unit named in a
 * clause, is a clash.
 */
#include "instrumenter/engine/reading/profile_blocks.h"

#include <cstring>

#include "instrumenter/engine/reading/comment_reading.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/source_chars.h"

namespace kes {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// WORD is NAME in any letter case.
bool SameName(std::string_view word, std::string_view name) {
    // Lengths must agree, so "USESX" is not USES; both sides are folded, so names may be passed in
    // any case.
    if (word.size() != name.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char a = word[k], b = name[k];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return true;
}

// The word PROFILE stands on its own in text (symbols are compared without letter case).
bool MentionsProfile(const std::string& up) {
    // Example: in "DEFINED(PROFILE)" the match at 8 has "(" before it and ")" after it, so it
    // counts; in "PROFILER" the "R" after it fails the test and the search goes on.
    for (std::size_t p = up.find("PROFILE"); p != npos; p = up.find("PROFILE", p + 1)) {
        const std::size_t after = p + 7;
        if ((p == 0 || !IsNameChar(up[p - 1])) && (after >= up.size() || !IsNameChar(up[after]))) return true;
    }
    return false;
}

// The text holds word (letters only, four or more) in any letter case, word or not. Four
// characters are compared at once: "| 0x20" makes a letter small and maps no other byte to one.
bool HoldsText(std::string_view l, std::string_view word) {
    auto small4 = [](const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v | 0x20202020u;
    };
    // Callers pass words of four or more characters, and p + word.size() <= l.size() keeps the
    // four-byte read inside l. Word boundaries are not checked, so "myUses" holds USES; a false
    // find only costs a full scan.
    const std::uint32_t head = small4(word.data());
    for (std::size_t p = 0; p + word.size() <= l.size(); ++p) {
        if (small4(l.data() + p) != head) continue;
        std::size_t k = 4;
        while (k < word.size() && (static_cast<unsigned char>(l[p + k]) | 0x20u) == (static_cast<unsigned char>(word[k]) | 0x20u))
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// Code that opens no comment or directive and names no clause word cannot change the scan nor
// clash: most lines are passed by after one look.
bool ChangesNothing(const UserProfileScan& s, std::string_view l, bool pkg, std::uint32_t seen) {
    if (s.Comment.Open != OpenComment::None || s.InClause) return false;
    if (seen == kLettersUnknown) seen = LettersIn(l);
    // A "{" may open a comment or directive, and "(" with "*" may form "(*". Quotes and "//" need
    // no scan, since the scan carries neither into the next line.
    if (seen & kSeenBrace) return false;
    if ((seen & (kSeenParen | kSeenStar)) == (kSeenParen | kSeenStar) && l.find("(*") != npos) return false;
    if (MayHold(seen, WordLetters("USES")) && HoldsText(l, "USES")) return false;
    if (!pkg) return true;
    return !(MayHold(seen, WordLetters("REQUIRES")) && HoldsText(l, "REQUIRES")) &&
           !(MayHold(seen, WordLetters("CONTAINS")) && HoldsText(l, "CONTAINS"));
}

// A directive just closed: what it does to the open conditionals.
void TakeDirective(UserProfileScan& s) {
    const std::string up = Upper(s.Directive);
    std::size_t n = 0;
    while (n < up.size() && IsNameChar(up[n])) ++n;
    const std::string name = up.substr(0, n);
    std::size_t a = n;
    while (a < up.size() && static_cast<unsigned char>(up[a]) <= ' ') ++a;
    std::size_t b = a;
    while (b < up.size() && IsNameChar(up[b])) ++b;
    const std::string arg = up.substr(n);
    // An entry is true when its branch depends on PROFILE or lies inside a branch that does, so
    // nested directives inherit true through around.
    const bool around = !s.Conditionals.empty() && s.Conditionals.back();
    if (name == "IFDEF" || name == "IFNDEF") {
        // IFDEF and IFNDEF count alike, since either way one branch is compiled only with PROFILE;
        // $ELSE changes no entry, so the other branch stays marked as well.
        s.Conditionals.push_back(around || up.compare(a, b - a, "PROFILE") == 0);
    } else if (name == "IF") {
        s.Conditionals.push_back(around || MentionsProfile(arg));
    } else if (name == "IFOPT") {
        // IFOPT tests a switch, yet pushes an entry so that its ENDIF pops its own.
        s.Conditionals.push_back(around);
    } else if (name == "ELSEIF") {
        // ELSEIF can only set the branch; one not naming PROFILE keeps an earlier true.
        if (!s.Conditionals.empty() && MentionsProfile(arg)) s.Conditionals.back() = true;
    } else if (name == "ENDIF" || name == "IFEND") {
        if (!s.Conditionals.empty()) s.Conditionals.pop_back();
    }
}

// The directive read so far ends with Tail, which holds its closing ("}" or "*)").
void CloseDirective(UserProfileScan& s, std::string_view tail) {
    // Example: tail "DEFINE X}" loses one character and tail "DEFINE X*)" loses two, both leaving
    // "DEFINE X"; a tail shorter than its closing adds nothing.
    const std::size_t closing = !tail.empty() && tail.back() == '}' ? 1 : 2;
    s.Directive.append(tail.substr(0, tail.size() >= closing ? tail.size() - closing : 0));
    TakeDirective(s);
    s.InDirective = false;
    s.Directive.clear();
}

}  // namespace

ProfileClashFound ScanUserProfileLine(UserProfileScan& s, std::string_view l, bool pkg, std::uint32_t letters) {
    ProfileClashFound found;
    // Only the first clash is kept, but the scan runs on so that the state is right for the next
    // line.
    const auto note = [&found](ProfileClash kind, std::string_view unit) {
        if (found.Kind != ProfileClash::None) return;
        found.Kind = kind;
        found.Unit = std::string(unit);
    };
    if (ChangesNothing(s, l, pkg, letters)) return found;
    const auto onProfile = [&s]() { return !s.Conditionals.empty() && s.Conditionals.back(); };
    std::size_t i = 0;
    while (i < l.size()) {
        if (s.Comment.Open != OpenComment::None) {
            const std::size_t from = i;
            i = PassComment(l, i, s.Comment);
            if (!s.InDirective) continue;
            // A directive still open at the line's end keeps the rest of the line, with one blank
            // standing for the line break, and reading stops until the next line.
            if (s.Comment.Open != OpenComment::None) {
                s.Directive.append(l.substr(from));
                s.Directive += ' ';
                return found;
            }
            CloseDirective(s, l.substr(from, i - from));
            continue;
        }
        const char c = l[i];
        const char next = i + 1 < l.size() ? l[i + 1] : '\0';
        // A string runs to the next quote, an unclosed one to the line's end; a doubled quote
        // reads as two strings in a row, ending at the same place.
        if (c == '\'') {
            const std::size_t q = l.find('\'', i + 1);
            i = q == npos ? l.size() : q + 1;
        } else if (c == '/' && next == '/') {
            return found;
        } else if ((c == '{' && next == '$') || (c == '(' && next == '*' && i + 2 < l.size() && l[i + 2] == '$')) {
            const std::size_t from = i + (c == '{' ? 2 : 3);
            s.Directive.clear();
            s.InDirective = true;
            i = PassDirective(l, i, s.Comment);
            if (s.Comment.Open != OpenComment::None) {
                s.Directive.append(l.substr(from));
                s.Directive += ' ';
                return found;
            }
            CloseDirective(s, l.substr(from, i - from));
        } else if (c == '{') {
            OpenCommentOf(s.Comment, OpenComment::Brace);
            ++i;
        } else if (c == '(' && next == '*') {
            OpenCommentOf(s.Comment, OpenComment::Paren);
            i += 2;  // "(*)" opens a comment and does not close it
        } else if (IsNameChar(c)) {
            std::size_t j = i;
            while (j < l.size() && IsNameChar(l[j])) ++j;
            const std::string_view word = l.substr(i, j - i);
            // "x.Uses" or "&uses" is no clause word.
            const bool plain = i == 0 || (l[i - 1] != '.' && l[i - 1] != '&');
            // A word starting with a digit, such as the "1e5" of a number, is passed whole and
            // never taken for a name.
            if (c >= '0' && c <= '9') {
                // a number, or the digits and letters of one
            } else if (plain && (SameName(word, "USES") ||
                                 (pkg && (SameName(word, "REQUIRES") || SameName(word, "CONTAINS"))))) {
                s.InClause = true;
                if (onProfile()) note(ProfileClash::ClauseOnProfile, "");
            } else if (s.InClause && (SameName(word, kMeasureUnit) || SameName(word, kOnlineUnit) ||
                                      SameName(word, kMeasurePackage))) {
                note(ProfileClash::NamesMeasureUnit, word);
            }
            i = j;
        } else {
            // Only ";" ends a clause, so a unit list over several lines stays open; its ";" is
            // checked too, since it may stand in another branch than the clause word.
            if (c == ';' && s.InClause) {
                s.InClause = false;
                if (onProfile()) note(ProfileClash::ClauseOnProfile, "");
            }
            ++i;
        }
    }
    return found;
}

}  // namespace kes
