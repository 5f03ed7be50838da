#include "instrumenter/engine/reading/profile_blocks.h"

#include <cstring>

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
    if (s.In != UserProfileScan::Mode::Code || s.InClause) return false;
    if (seen == kLettersUnknown) seen = LettersIn(l);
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
    const bool around = !s.Conditionals.empty() && s.Conditionals.back();
    if (name == "IFDEF" || name == "IFNDEF") {
        s.Conditionals.push_back(around || up.compare(a, b - a, "PROFILE") == 0);
    } else if (name == "IF") {
        s.Conditionals.push_back(around || MentionsProfile(arg));
    } else if (name == "IFOPT") {
        s.Conditionals.push_back(around);
    } else if (name == "ELSEIF") {
        if (!s.Conditionals.empty() && MentionsProfile(arg)) s.Conditionals.back() = true;
    } else if (name == "ENDIF" || name == "IFEND") {
        if (!s.Conditionals.empty()) s.Conditionals.pop_back();
    }
}

}  // namespace

ProfileClashFound ScanUserProfileLine(UserProfileScan& s, std::string_view l, bool pkg, std::uint32_t letters) {
    ProfileClashFound found;
    const auto note = [&found](ProfileClash kind, std::string_view unit) {
        if (found.Kind != ProfileClash::None) return;
        found.Kind = kind;
        found.Unit = std::string(unit);
    };
    if (ChangesNothing(s, l, pkg, letters)) return found;
    const auto onProfile = [&s]() { return !s.Conditionals.empty() && s.Conditionals.back(); };
    std::size_t i = 0;
    while (i < l.size()) {
        if (s.In != UserProfileScan::Mode::Code) {
            const std::string_view close = s.In == UserProfileScan::Mode::Brace ? "}" : "*)";
            const std::size_t q = l.find(close, i);
            if (q == npos) {
                if (s.InDirective) {
                    s.Directive.append(l.substr(i));
                    s.Directive += ' ';
                }
                return found;
            }
            if (s.InDirective) {
                s.Directive.append(l.substr(i, q - i));
                TakeDirective(s);
            }
            s.In = UserProfileScan::Mode::Code;
            s.InDirective = false;
            s.Directive.clear();
            i = q + close.size();
            continue;
        }
        const char c = l[i];
        const char next = i + 1 < l.size() ? l[i + 1] : '\0';
        if (c == '\'') {
            const std::size_t q = l.find('\'', i + 1);
            i = q == npos ? l.size() : q + 1;
        } else if (c == '/' && next == '/') {
            return found;
        } else if (c == '{') {
            s.In = UserProfileScan::Mode::Brace;
            s.InDirective = i + 1 < l.size() && l[i + 1] == '$';
            i += s.InDirective ? 2 : 1;
        } else if (c == '(' && next == '*') {
            s.In = UserProfileScan::Mode::Paren;
            s.InDirective = i + 2 < l.size() && l[i + 2] == '$';
            i += s.InDirective ? 3 : 2;  // "(*)" opens a comment and does not close it
        } else if (IsNameChar(c)) {
            std::size_t j = i;
            while (j < l.size() && IsNameChar(l[j])) ++j;
            const std::string_view word = l.substr(i, j - i);
            // "x.Uses" or "&uses" is no clause word.
            const bool plain = i == 0 || (l[i - 1] != '.' && l[i - 1] != '&');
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
