#include "instrumenter/engine/reading/comment_reading.h"

#include <cstring>

#include "instrumenter/engine/reading/source_chars.h"

namespace kes {

namespace {

constexpr std::size_t npos = std::string_view::npos;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Text holds Word (upper case) at At, in any letter case.
bool HasWordAt(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (Upper(text[at + k]) != word[k]) return false;
    return true;
}

// The name that starts at or after At (separators skipped), At left just past it.
std::string_view NextWord(std::string_view text, std::size_t& at) {
    while (at < text.size() && IsSeparatorChar(text[at])) ++at;
    const std::size_t from = at;
    while (at < text.size() && (IsLetterChar(text[at]) || (text[at] >= '0' && text[at] <= '9'))) ++at;
    return text.substr(from, at - from);
}

bool SameWord(std::string_view word, std::string_view upper) {
    return word.size() == upper.size() && HasWordAt(word, 0, upper);
}

// The first A at or after From and before To (npos: none), by memchr: every comment of every
// line is searched through here.
std::size_t FindChar(std::string_view s, std::size_t from, std::size_t to, char a) {
    if (from >= to) return npos;
    const void* p = std::memchr(s.data() + from, a, to - from);
    return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
}

// The first A directly followed by B, at or after From.
std::size_t FindPair(std::string_view s, std::size_t from, char a, char b) {
    const std::size_t n = s.size();
    for (std::size_t p = FindChar(s, from, n, a); p != npos; p = FindChar(s, p + 1, n, a))
        if (p + 1 < n && s[p + 1] == b) return p;
    return npos;
}

struct Scan {
    CommentState State;
    bool StopInCode;
};

// Walks Line from From to its end, or to Stop, which is then known to be in code or not.
Scan Walk(std::string_view s, CommentState st, std::size_t stop) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    // Past [i, to) to to; Stop inside it lies in a comment or a string.
    auto over = [&](std::size_t to) {
        const bool hit = stop > i && stop < to;
        i = to;
        return hit;
    };
    while (i < n) {
        if (i == stop) return {st, st.Open == OpenComment::None};
        if (st.Open != OpenComment::None) {
            if (over(PassComment(s, i, st))) return {st, false};
        } else if (s[i] == '\'') {
            // A string ends on its line; a doubled quote is a closed string and an opened one.
            const std::size_t q = s.find('\'', i + 1);
            if (over(q == npos ? n : q + 1)) return {st, false};
        } else if (s[i] == '{') {
            if (i + 1 < n && s[i + 1] == '$') {
                if (over(PassDirective(s, i, st))) return {st, false};
            } else {
                OpenCommentOf(st, OpenComment::Brace);
                ++i;
            }
        } else if (s[i] == '(' && i + 1 < n && s[i + 1] == '*') {
            if (i + 2 < n && s[i + 2] == '$') {
                if (over(PassDirective(s, i, st))) return {st, false};
            } else {
                OpenCommentOf(st, OpenComment::Paren);
                i += 2;
            }
        } else if (s[i] == '/' && i + 1 < n && s[i + 1] == '/') {
            return {st, false};
        } else {
            // Code runs to the next character that may open a string or a comment: one search,
            // not a test per character, as every line of a file comes through here.
            std::size_t c = i + 1;
            while (c < n && s[c] != '\'' && s[c] != '{' && s[c] != '(' && s[c] != '/') ++c;
            if (over(c)) return {st, true};
        }
    }
    return {st, stop == n && st.Open == OpenComment::None};
}

}  // namespace

bool ProjectNestsComments(std::string_view mainExt) { return mainExt != ".dpr"; }

CommentState CommentsAtFileStart(bool projectNests) {
    CommentState st;
    st.Nested = st.ProjectNested = projectNests;
    return st;
}

void OpenCommentOf(CommentState& st, OpenComment kind) {
    st.Open = kind;
    st.Depth = 1;
}

std::size_t PassComment(std::string_view s, std::size_t i, CommentState& st) {
    const std::size_t n = s.size();
    // One level closes; true when it was the last.
    auto closed = [&st]() {
        if (--st.Depth > 0) return false;
        st.Depth = 0;
        st.Open = OpenComment::None;
        return true;
    };
    if (st.Open == OpenComment::Brace) {
        std::size_t b = FindChar(s, i, n, '}');
        for (;;) {
            // Where comments nest, a "{" before that "}" opens one more level.
            const std::size_t o = st.Nested ? FindChar(s, i, b == npos ? n : b, '{') : npos;
            if (o != npos) {
                ++st.Depth;
                i = o + 1;
                continue;
            }
            if (b == npos) return n;
            i = b + 1;
            if (closed()) return i;
            b = FindChar(s, i, n, '}');
        }
    }
    if (st.Open == OpenComment::Paren) {
        std::size_t open = npos;  // the next "(*" at or after i, where comments nest
        bool openKnown = false;
        for (;;) {
            const std::size_t c = FindPair(s, i, '*', ')');
            if (st.Nested && (!openKnown || (open != npos && open < i))) {
                open = FindPair(s, i, '(', '*');
                openKnown = true;
            }
            // "(*" opens one more level, but in "(*)" the "*)" closes one.
            if (st.Nested && open != npos && (c == npos || open + 1 < c)) {
                ++st.Depth;
                i = open + 2;
                continue;
            }
            if (c == npos) return n;
            i = c + 2;
            if (closed()) return i;
        }
    }
    return i;
}

bool BraceDirectiveNests(std::string_view text) {
    // The first letter tells nearly every directive apart.
    const char first = text.size() > 2 ? Upper(text[2]) : ' ';
    if (first != 'I' && first != 'E') return true;
    return !(HasWordAt(text, 1, "$IF") || HasWordAt(text, 1, "$ELSE") || HasWordAt(text, 1, "$ENDIF"));
}

std::size_t PassDirective(std::string_view s, std::size_t i, CommentState& st) {
    const bool brace = s[i] == '{';
    const std::size_t textFrom = i + (brace ? 2 : 3);
    std::size_t end;
    if (brace && st.Nested && BraceDirectiveNests(s.substr(i))) {
        OpenCommentOf(st, OpenComment::Brace);
        end = PassComment(s, textFrom, st);
        if (st.Open != OpenComment::None) return end;
    } else {
        const std::size_t c = brace ? FindChar(s, textFrom, s.size(), '}') : FindPair(s, textFrom, '*', ')');
        if (c == npos) {
            OpenCommentOf(st, brace ? OpenComment::Brace : OpenComment::Paren);
            return s.size();
        }
        end = c + (brace ? 1 : 2);
    }
    // Only a {$MODE} or a {$MODESWITCH} can change the reading of comments.
    if (textFrom < s.size() && Upper(s[textFrom]) == 'M')
        NoteCommentMode(s.substr(textFrom, end - (brace ? 1 : 2) - textFrom), st);
    return end;
}

void NoteCommentMode(std::string_view text, CommentState& st) {
    std::size_t at = 0;
    const std::string_view directive = NextWord(text, at);
    if (SameWord(directive, "MODE")) {
        const std::string_view mode = NextWord(text, at);
        if (SameWord(mode, "DEFAULT")) st.Nested = st.ProjectNested;
        else if (!mode.empty()) st.Nested = SameWord(mode, "FPC") || SameWord(mode, "OBJFPC");
    } else if (SameWord(directive, "MODESWITCH") && SameWord(NextWord(text, at), "NESTEDCOMMENTS")) {
        while (at < text.size() && IsSeparatorChar(text[at])) ++at;
        st.Nested = !(HasWordAt(text, at, "-") || HasWordAt(text, at, "OFF"));
    }
}

CommentState CommentAfter(std::string_view line, const CommentState& from) {
    return Walk(line, from, npos).State;
}

bool InCodeAt(std::string_view line, std::size_t pos, const CommentState& from) {
    return Walk(line, from, pos).StopInCode;
}

}  // namespace kes
