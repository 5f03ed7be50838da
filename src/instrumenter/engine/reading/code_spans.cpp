#include "instrumenter/engine/reading/code_spans.h"

namespace kes {

namespace {

struct Scan {
    OpenComment State;
    bool StopInCode;
};

// Walks Line from From to its end, or to Stop, which is then known to be in code or not.
Scan Walk(std::string_view s, OpenComment st, std::size_t stop) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    // Past [i, to) to to; Stop inside it lies in a comment or a string.
    auto over = [&](std::size_t to) {
        const bool hit = stop > i && stop < to;
        i = to;
        return hit;
    };
    while (i < n) {
        if (i == stop) return {st, st == OpenComment::None};
        if (st == OpenComment::Brace) {
            const std::size_t b = s.find('}', i);
            if (over(b == std::string_view::npos ? n : b + 1)) return {st, false};
            if (b != std::string_view::npos) st = OpenComment::None;
        } else if (st == OpenComment::Paren) {
            const std::size_t b = s.find("*)", i);
            if (over(b == std::string_view::npos ? n : b + 2)) return {st, false};
            if (b != std::string_view::npos) st = OpenComment::None;
        } else if (s[i] == '\'') {
            // A string ends on its line; a doubled quote is a closed string and an opened one.
            const std::size_t q = s.find('\'', i + 1);
            if (over(q == std::string_view::npos ? n : q + 1)) return {st, false};
        } else if (s[i] == '{') {
            st = OpenComment::Brace;
            ++i;
        } else if (s[i] == '(' && i + 1 < n && s[i + 1] == '*') {
            st = OpenComment::Paren;
            i += 2;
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
    return {st, stop == n && st == OpenComment::None};
}

}  // namespace

OpenComment CommentAfter(std::string_view line, OpenComment from) {
    return Walk(line, from, std::string_view::npos).State;
}

bool InCodeAt(std::string_view line, std::size_t pos, OpenComment from) {
    return Walk(line, from, pos).StopInCode;
}

}  // namespace kes
