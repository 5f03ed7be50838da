/*
 * Finds, follows and removes a user's conditional block opened by kIfdefProfile.
 * FindProfileBlockStart gives the opening's column on the first line. FollowProfileBlock walks on
 * from just past it, pulling lines through More and counting conditional nesting until the block's
 * own closing directive, and notes the block's $ELSE. TakeOutBlock turns a Closed result into the
 * lines without the opening, the PROFILE part and the closing, keeping any $ELSE part.
 */
#include "instrumenter/engine/profile_blocks.h"

#include "instrumenter/engine/markup.h"

namespace kes {

namespace {

constexpr std::size_t npos = std::string::npos;

// An i equal to the size is allowed and yields an empty tail, so a match at the very end fails
// instead of substr throwing.
bool At(std::string_view s, std::size_t i, std::string_view what) {
    return i <= s.size() && s.substr(i, what.size()) == what;
}

// Any byte up to the space, tabs and control characters included, is blank; bytes from 0x80 up are
// not, since the comparison is unsigned.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

enum class Cond : std::uint8_t { None, Open, Close, Else, ElseIf };

// What the directive whose name starts at i does to the nesting.
Cond Classify(std::string_view s, std::size_t i) {
    // The name is read in upper case up to the first non-name character: "{$ifdef X}" yields
    // IFDEF, Open, but "{$IFDEFX}" yields IFDEFX, None.
    std::string name;
    while (i < s.size() && IsNameChar(s[i])) {
        const char c = s[i++];
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (name == "IF" || name == "IFDEF" || name == "IFNDEF" || name == "IFOPT") return Cond::Open;
    if (name == "ENDIF" || name == "IFEND") return Cond::Close;
    if (name == "ELSE") return Cond::Else;
    if (name == "ELSEIF") return Cond::ElseIf;
    return Cond::None;
}

}  // namespace

std::size_t FindProfileBlockStart(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t q = npos;
        if (s[i] == '\'') {
            q = s.find('\'', i + 1);
            if (q == npos) return npos;
            i = q + 1;
        } else if (At(s, i, "//")) {
            return npos;
        } else if (s[i] == '{') {
            // Only a "{" met in code is tested, so an opening text inside a string or a comment is
            // skipped along with it.
            if (At(s, i, kIfdefProfile)) return i;
            q = s.find('}', i + 1);
            if (q == npos) return npos;
            i = q + 1;
        } else if (At(s, i, "(*")) {
            q = s.find("*)", i + 2);
            if (q == npos) return npos;
            i = q + 2;
        } else {
            ++i;
        }
    }
    return npos;
}

ProfileBlock FollowProfileBlock(std::vector<std::string>& Lines, std::size_t StartCol,
                                const std::function<bool(std::string&)>& More) {
    ProfileBlock b;
    b.Start = {0, StartCol};
    // depth already counts the opening itself, and scanning resumes past its text, so that
    // directive is not counted twice.
    int depth = 1;
    std::size_t li = 0;
    std::size_t i = StartCol + kIfdefProfile.size();
    // Inside a "{...}" or a "(*...*)": a comment, or a directive when dir is not None.
    enum class Mode : std::uint8_t { Code, Brace, Paren } mode = Mode::Code;
    Cond dir = Cond::None;
    TextPos dirStart;
    for (;;) {
        // At a line end a new line is pulled from More only when no stored line is left; mode is
        // kept, so a comment still open carries into the next line.
        if (i >= Lines[li].size()) {
            if (li + 1 >= Lines.size()) {
                std::string next;
                if (!More(next)) {
                    b.End = BlockEnd::Unclosed;
                    return b;
                }
                Lines.push_back(std::move(next));
            }
            ++li;
            i = 0;  // a string or a "//" comment ends with its line
            continue;
        }
        const std::string& s = Lines[li];
        if (mode != Mode::Code) {
            const std::size_t q = mode == Mode::Brace ? s.find('}', i) : s.find("*)", i);
            if (q == npos) {
                i = s.size();
                continue;
            }
            i = q + (mode == Mode::Brace ? 1 : 2);
            mode = Mode::Code;
            // A directive acts only when its closing is reached, using the kind and start saved
            // when it opened. For a block holding {$IFDEF X}...{$ENDIF} followed by {$ENDIF},
            // depth goes 1, 2, 1, 0, and the second $ENDIF sets CloseFrom and CloseTo.
            const TextPos after{li, i};
            switch (dir) {
                case Cond::Open: ++depth; break;
                case Cond::Close:
                    if (--depth == 0) {
                        b.End = BlockEnd::Closed;
                        b.CloseFrom = dirStart;
                        b.CloseTo = after;
                        return b;
                    }
                    break;
                case Cond::Else:
                    // Only the first $ELSE at depth 1 counts; an $ELSE of a nested conditional
                    // does not touch the block's part.
                    if (depth == 1 && !b.HasElse) {
                        b.HasElse = true;
                        b.ElseFrom = after;
                    }
                    break;
                case Cond::ElseIf:
                    if (depth == 1) {
                        b.End = BlockEnd::ElseIf;
                        return b;
                    }
                    break;
                case Cond::None: break;
            }
            continue;
        }
        if (s[i] == '\'') {
            const std::size_t q = s.find('\'', i + 1);
            i = q == npos ? s.size() : q + 1;
        } else if (At(s, i, "//")) {
            i = s.size();
        } else if (s[i] == '{') {
            dirStart = {li, i};
            dir = At(s, i, "{$") ? Classify(s, i + 2) : Cond::None;
            mode = Mode::Brace;
            i += 1;
        } else if (At(s, i, "(*")) {
            dirStart = {li, i};
            dir = At(s, i, "(*$") ? Classify(s, i + 3) : Cond::None;
            mode = Mode::Paren;
            i += 2;  // "(*)" opens a comment and does not close it
        } else {
            ++i;
        }
    }
}

std::vector<std::string> TakeOutBlock(const std::vector<std::string>& Lines, const ProfileBlock& Block) {
    // The lines are joined with newlines so that positions become offsets into one text;
    // lineStart[k] is where line k begins there.
    std::string text;
    std::vector<std::size_t> lineStart;
    for (std::size_t k = 0; k < Lines.size(); ++k) {
        lineStart.push_back(text.size());
        text += Lines[k];
        if (k + 1 < Lines.size()) text += '\n';
    }
    auto off = [&](const TextPos& p) { return lineStart[p.Line] + p.Col; };
    std::vector<std::string_view> pieces;
    const std::string_view all(text);
    // The pieces are the text before the opening, the $ELSE part up to the closing directive when
    // there is one, and the text after the closing.
    pieces.push_back(all.substr(0, off(Block.Start)));
    if (Block.HasElse) pieces.push_back(all.substr(off(Block.ElseFrom), off(Block.CloseFrom) - off(Block.ElseFrom)));
    pieces.push_back(all.substr(off(Block.CloseTo)));

    // An entry or exit text was put in between two characters of the line: they join again as
    // they were.
    const bool inserted = !Block.HasElse && Block.Start.Line == Block.CloseTo.Line &&
                          IsEntryOrExitBlock(std::string_view(Lines[Block.Start.Line])
                                                 .substr(Block.Start.Col, Block.CloseTo.Col - Block.Start.Col));
    std::string out(pieces[0]);
    std::vector<std::size_t> joints;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const std::string_view p = pieces[k];
        // One space is added only where neither neighbour is blank: "a{$IFDEF PROFILE}x{$ENDIF}b"
        // yields "a b", and "a {$IFDEF PROFILE}x{$ENDIF}b" yields "a b" with no extra space.
        if (!inserted && !out.empty() && !p.empty() && !IsBlank(out.back()) && !IsBlank(p.front())) out += ' ';
        // joints records each offset in out where two pieces meet, so that the lines touched by
        // the cut can be found.
        joints.push_back(out.size());
        out += p;
    }

    std::vector<std::string> result;
    std::vector<bool> touched;
    std::size_t from = 0;
    for (;;) {
        const std::size_t nl = out.find('\n', from);
        result.push_back(out.substr(from, nl == npos ? npos : nl - from));
        bool t = false;
        for (std::size_t j : joints)
            if (j >= from && (nl == npos || j <= nl)) t = true;
        touched.push_back(t);
        if (nl == npos) break;
        from = nl + 1;
    }
    std::vector<std::string> kept;
    for (std::size_t k = 0; k < result.size(); ++k) {
        bool blank = true;
        for (char c : result[k])
            if (!IsBlank(c)) blank = false;
        // A line is dropped only when a joint falls in it and it is blank.
        if (!(touched[k] && blank)) kept.push_back(std::move(result[k]));
    }
    return kept;
}

}  // namespace kes
