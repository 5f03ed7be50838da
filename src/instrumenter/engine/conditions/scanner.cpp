#include "instrumenter/engine/conditions/scanner.h"

#include <algorithm>
#include <vector>

#include "instrumenter/engine/conditions/conditions.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/reading/comment_reading.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "support/text_stream.h"

namespace kes {

namespace {

constexpr std::size_t npos = std::string::npos;

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "TTHREAD" in any letter case, without building an upper-cased copy of every line.
bool NamesThreads(std::string_view s) {
    static constexpr std::string_view word = "TTHREAD";
    for (std::size_t p = 0; p + word.size() <= s.size(); ++p) {
        if (s[p] != 't' && s[p] != 'T') continue;
        std::size_t k = 1;
        while (k < word.size() && AsciiUpper(s[p + k]) == word[k]) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// "(*", "{", "//" or a quote, told from what the line holds (LettersIn) where it can be.
bool OpensCommentOrString(std::string_view s, std::uint32_t seen) {
    if (seen & (kSeenBrace | kSeenQuote)) return true;
    if ((seen & (kSeenParen | kSeenStar)) == (kSeenParen | kSeenStar) && s.find("(*") != npos) return true;
    return (seen & kSeenSlash) && s.find("//") != npos;
}

bool HasAt(std::string_view s, std::size_t at, std::string_view word) {
    return at <= s.size() && s.substr(at, word.size()) == word;
}

// The first "}" of a text, or, when it has none, the first "*)"; found from any start position
// in constant time, so a long line full of directives is scanned in linear time.
class Closings {
public:
    explicit Closings(std::string_view text) : text_(text) {}

    std::size_t Brace(std::size_t from) { Build(); return from < brace_.size() ? At(brace_, from) : npos; }
    std::size_t StarParen(std::size_t from) {
        Build();
        return from < star_.size() ? At(star_, from) : npos;
    }
    // The closing searched from `from`: its position and whether it is a "}".
    std::size_t Closing(std::size_t from, bool& isBrace) {
        std::size_t p = Brace(from);
        isBrace = p != npos;
        return isBrace ? p : StarParen(from);
    }

private:
    static std::size_t At(const std::vector<std::int32_t>& v, std::size_t k) {
        return v[k] < 0 ? npos : static_cast<std::size_t>(v[k]);
    }
    void Build() {
        if (built_) return;
        built_ = true;
        const std::size_t n = text_.size();
        brace_.assign(n, -1);
        star_.assign(n, -1);
        std::int32_t nextBrace = -1, nextStar = -1;
        for (std::size_t k = n; k-- > 0;) {
            if (text_[k] == '}') nextBrace = static_cast<std::int32_t>(k);
            if (text_[k] == '*' && k + 1 < n && text_[k + 1] == ')')
                nextStar = static_cast<std::int32_t>(k);
            brace_[k] = nextBrace;
            star_[k] = nextStar;
        }
    }
    std::string_view text_;
    bool built_ = false;
    std::vector<std::int32_t> brace_, star_;
};

// Position of the "$" of a keyword that stands at position 2 or 3 of S (index 1 or 2); no
// occurrence can stand at position 1, so "the first one is at 2 or 3" is this test.
std::size_t KeywordAt2or3(std::string_view s, std::string_view keyword) {
    if (HasAt(s, 1, keyword)) return 1;
    if (HasAt(s, 2, keyword)) return 2;
    return npos;
}

// hasClosing: S holds a "}" or a "*)"; closing: the first "}" of S, else its first "*)".
int PrefixLength(std::string_view s, bool hasClosing, std::string_view brace,
                 std::string_view paren) {
    if (!hasClosing) return 0;
    if (HasAt(s, 0, brace)) return static_cast<int>(brace.size());
    if (HasAt(s, 0, paren)) return static_cast<int>(paren.size());
    return 0;
}

std::string Expression(std::string_view s, std::size_t closing, std::string_view brace,
                       std::string_view paren) {
    std::size_t from;
    if (HasAt(s, 0, brace)) from = brace.size();
    else if (HasAt(s, 0, paren)) from = paren.size();
    else return std::string();
    if (closing == npos || closing < from) return std::string();
    return std::string(s.substr(from, closing - from));
}

std::size_t FirstClosing(std::string_view s) {
    std::size_t p = s.find('}');
    return p != npos ? p : s.find("*)");
}

void LogLimit(EngineState& e) {
    std::string name;
    if (e.IncludeLevel >= 0 && e.IncludeLevel < kLevelCount) name = e.FileNames[e.IncludeLevel];
    GiveUpFile(e, DirectiveLimitLine(e, name));
}

// The word PROFILE stands in an upper-cased condition.
bool NamesProfile(std::string_view up) {
    for (std::size_t p = up.find("PROFILE"); p != npos; p = up.find("PROFILE", p + 1)) {
        const std::size_t after = p + 7;
        const auto name = [](char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); };
        if ((p == 0 || !name(up[p - 1])) && (after >= up.size() || !name(up[after]))) return true;
    }
    return false;
}

// The branch of the innermost open conditional on PROFILE, 0 outside any.
std::int64_t ProfileBranch(const EngineState& e) {
    for (std::int32_t k = std::min(e.Conditions.CondLevel, static_cast<std::int32_t>(kMaxCondLevel)); k-- > 0;)
        if (e.Scanner.OnProfile[static_cast<std::size_t>(k)]) return e.Scanner.BranchId[static_cast<std::size_t>(k)];
    return 0;
}

// The text from index at on stands in the branch the conditions are in now.
void MarkProfileBranch(EngineState& e, std::size_t at) {
    auto& marks = e.Scanner.ProfileMarks;
    const std::int64_t b = ProfileBranch(e);
    if (marks.empty() || marks.back().second != b) marks.emplace_back(static_cast<std::int32_t>(at), b);
}

// A new branch of the innermost open level (after $IF, $ELSEIF, $ELSE).
void NewBranch(EngineState& e) {
    const std::int32_t k = e.Conditions.CondLevel - 1;
    if (k >= 0 && k <= kMaxCondLevel && e.Conditions.OverflowDepth == 0)
        e.Scanner.BranchId[static_cast<std::size_t>(k)] = ++e.Scanner.LastBranchId;
}

// profile: the condition names PROFILE.
void DoPush(EngineState& e, bool value, bool profile = false) {
    const std::int32_t before = e.Conditions.CondLevel;
    if (!PushCondition(e.Conditions, value)) LogLimit(e);
    if (e.Conditions.CondLevel == before + 1 && before >= 0 && before <= kMaxCondLevel) {
        e.Scanner.OnProfile[static_cast<std::size_t>(before)] = profile;
        NewBranch(e);
    }
}

void DoElseIf(EngineState& e, const std::string& expr) {
    ElseIfCondition(e, expr);
    const std::int32_t k = e.Conditions.CondLevel - 1;
    if (k < 0 || k > kMaxCondLevel || e.Conditions.OverflowDepth > 0) return;
    if (NamesProfile(expr)) e.Scanner.OnProfile[static_cast<std::size_t>(k)] = true;
    NewBranch(e);
}

// An $ENDIF with nothing open: the first one of the file is noted for the log line.
void DoPop(EngineState& e) {
    ConditionState& c = e.Conditions;
    const bool first = !c.Underflow;
    if (PopCondition(c) || !first) return;
    const int level = e.IncludeLevel >= 0 && e.IncludeLevel < kLevelCount ? e.IncludeLevel : 0;
    c.UnderflowFile = e.FileNames[level];
    // The reader may hold lines it read ahead (a split line's join, a redirected pair): the line
    // in work is the last one read before them.
    const TTextStream* r = e.SourceReaders[level].get();
    const std::size_t ahead = e.Reader.PendingLines[level].size() + (e.Reader.HeldLine ? 1 : 0);
    c.UnderflowLine = r != nullptr && r->LinesRead() > ahead ? static_cast<std::int32_t>(r->LinesRead() - ahead)
                                                              : e.LineCounter[level];
}

void DoDefine(EngineState& e, const std::string& name) {
    if (!Define(e, name)) LogLimit(e);
}

// One call of the scanner over one line.
class LineScan {
public:
    // seen: LettersIn of line.
    LineScan(EngineState& e, std::string& line, std::uint32_t seen)
        : e_(e), line_(line), n_(line.size()), w_(line + ' '), u_(UpperAscii(w_)), close_(u_), seen_(seen) {}

    std::int32_t Run();

private:
    bool Inactive() const { return e_.Conditions.CondLevel > 0 && !ConditionActive(e_.Conditions); }
    bool Active() const { return ConditionActive(e_.Conditions); }
    void Blank(std::size_t from, std::size_t through) {
        for (std::size_t k = from; k <= through && k < n_; ++k) w_[k] = ' ';
    }
    // From index i on, the characters the scan would only pass over or blank one at a time in
    // the state it is in: they are passed or blanked here at once. Returns the first index the
    // scan must look at.
    std::size_t SkipRun(std::size_t i);
    // Handles the directive at index i; returns the index of its last character, or npos
    // when the scan of the line ends here. Kept out of Run's loop: inlined there, it made every
    // scanned line dearer (~0.2% of Instrument's instructions on fcl-passrc).
    [[gnu::noinline]] std::size_t Directive(std::size_t i);
    // The directive at index i (S: u_ from i on) and the first closing from i on (npos: none
    // on the line).
    struct DirectiveText {
        std::size_t i;
        std::string_view S;
        bool brace;
        std::size_t firstClose;
    };
    // One kind of directive each: the result of Directive, or kNotThisKind when the directive
    // is not of that kind (or is left to a later one).
    static constexpr std::size_t kNotThisKind = npos - 2;
    std::size_t IfdefDirective(const DirectiveText& d);
    std::size_t IncludeDirective(const DirectiveText& d);
    std::size_t EndifDirective(const DirectiveText& d);
    std::size_t IfoptDirective(const DirectiveText& d);
    std::size_t IfExpressionDirective(const DirectiveText& d);
    std::size_t ElseDirective(const DirectiveText& d);
    std::size_t DefineDirective(const DirectiveText& d);
    std::size_t SwitchDirective(const DirectiveText& d);
    std::size_t OpenConditional(const DirectiveText& d);
    std::size_t UnknownDirective(const DirectiveText& d);
    std::string Arg(std::size_t from, std::size_t to) const {
        std::string a = to > from ? u_.substr(from, to - from) : std::string();
        TrimDirectiveArg(a);
        return a;
    }
    void Switches(std::string text);
    void OpenComment(bool brace) {
        OpenCommentOf(e_.Scanner.Comment, brace ? OpenComment::Brace : OpenComment::Paren);
    }
    // A brace directive that holds a "{" before its first "}", where comments nest: it runs to
    // the "}" that matches its own "{". Returns the index of its last character, npos when the
    // scan of the line goes on as usual, or kOpenOn when it goes on past the line.
    std::size_t NestedDirective(std::size_t i, std::string_view S);
    static constexpr std::size_t kOpenOn = npos - 1;
    // A directive whose closing is on a later line: its first character goes and, in active code,
    // the rest runs as a comment up to that closing. Inactive code tracks no comments, so no flag
    // is set there (it could never be cleared again before the closing directive).
    std::size_t OpenDirective(std::size_t i, bool brace, bool flag) {
        w_[i] = ' ';
        if (flag && Active()) OpenComment(brace);
        return i;
    }

    EngineState& e_;
    std::string& line_;
    const std::size_t n_;
    std::string w_;        // the working line plus one look-ahead blank
    const std::string u_;  // w_ upper-cased as read (text ahead of the scan is never changed)
    Closings close_;
    const std::uint32_t seen_;  // the blanking only takes letters away
    bool inString_ = false;
    bool inactive_ = Inactive();
    std::int32_t include_ = 0;
};

std::size_t LineScan::SkipRun(std::size_t i) {
    const ScannerState& s = e_.Scanner;
    std::size_t to;
    if (s.Comment.Open != OpenComment::None) {
        // The comment runs to its closing, or past the line.
        to = PassComment(std::string_view(w_.data(), n_), i, e_.Scanner.Comment);
    } else if (inString_) {
        to = std::min(w_.find('\'', i), n_);
    } else {
        // Code: only these characters can open something.
        to = i;
        while (to < n_ && w_[to] != '{' && w_[to] != '(' && w_[to] != '/' && w_[to] != '\'') ++to;
        if (!inactive_) return to;
    }
    for (std::size_t k = i; k < to; ++k) w_[k] = ' ';
    return to;
}

std::int32_t LineScan::Run() {
    for (std::size_t i = 0; i < n_; ++i) {
        i = SkipRun(i);
        if (i >= n_) break;
        // w_ ends with a look-ahead blank, so w_[i + 1] is always there.
        const char c = w_[i];
        const char next = w_[i + 1];
        const bool paren_star = c == '(' && next == '*';
        const bool two_brace = c == '{' && next == '$';
        const bool two_slash = c == '/' && next == '/';
        const bool three_paren = paren_star && i + 2 < w_.size() && w_[i + 2] == '$';
        const bool inactive = inactive_;
        // The compiler skips inactive code as code: a string or a comment there hides a
        // directive it holds ('{$ENDIF}' closes nothing), as it does in active code.
        if (inactive && !inString_ && !two_brace && !three_paren) {
            if (two_slash) {
                Blank(i, n_ - 1);
                break;
            }
            if (paren_star) {
                OpenComment(false);
                w_[i + 1] = ' ';
                ++i;
            } else if (c == '{') {
                OpenComment(true);
            } else if (c == '\'') {
                inString_ = true;
            }
            w_[i - (paren_star ? 1 : 0)] = ' ';
            w_[i] = ' ';
        } else if (inString_) {
            if (c == '\'') inString_ = false;
            if (c != '\'' || inactive) w_[i] = ' ';
        } else if (two_slash && !inactive) {
            Blank(i, n_ - 1);
            break;
        } else if (paren_star && !three_paren && !inactive) {
            OpenComment(false);
            w_[i] = ' ';
            w_[i + 1] = ' ';
            ++i;
        } else if (c == '{' || three_paren) {
            if (two_brace || three_paren) {
                const std::size_t last = Directive(i);
                inactive_ = Inactive();  // only a directive changes the conditions
                MarkProfileBranch(e_, last == npos ? i : last + 1);
                if (last == npos) break;
                i = last;
            } else {
                w_[i] = ' ';
                OpenComment(true);
            }
        } else if (c == '\'') {
            inString_ = true;
        }
    }
    line_.assign(w_, 0, n_);
    if (MayHold(seen_, WordLetters("TTHREAD")) && NamesThreads(w_)) e_.ThreadSeen = true;
    return include_;
}

std::size_t LineScan::Directive(std::size_t i) {
    const std::string_view S(u_.data() + i, u_.size() - i);
    const bool brace = S[0] == '{';
    if (brace && e_.Scanner.Comment.Nested) {
        const std::size_t last = NestedDirective(i, S);
        if (last == kOpenOn) return npos;
        if (last != npos) return last;
    }
    bool isBrace = false;
    const DirectiveText d{i, S, brace, close_.Closing(i, isBrace)};
    // The kinds in the order they are told apart: a later test relies on the earlier ones
    // having failed ("$ELSE" also starts "$ELSEIF", "{$I " is no switch).
    std::size_t last;
    if ((last = IfdefDirective(d)) != kNotThisKind) return last;
    if ((last = IncludeDirective(d)) != kNotThisKind) return last;
    if ((last = EndifDirective(d)) != kNotThisKind) return last;
    if ((last = IfoptDirective(d)) != kNotThisKind) return last;
    if ((last = IfExpressionDirective(d)) != kNotThisKind) return last;
    if ((last = ElseDirective(d)) != kNotThisKind) return last;
    if ((last = DefineDirective(d)) != kNotThisKind) return last;
    if ((last = SwitchDirective(d)) != kNotThisKind) return last;
    if ((last = OpenConditional(d)) != kNotThisKind) return last;
    return UnknownDirective(d);
}

// $IFNDEF / $IFDEF with a blank after the keyword.
std::size_t LineScan::IfdefDirective(const DirectiveText& d) {
    const bool hasClosing = d.firstClose != npos;
    const int ndef = PrefixLength(d.S, hasClosing, "{$IFNDEF ", "(*$IFNDEF ");
    const int def = ndef > 0 ? 0 : PrefixLength(d.S, hasClosing, "{$IFDEF ", "(*$IFDEF ");
    if (ndef == 0 && def == 0) return kNotThisKind;
    const std::size_t from = d.i + static_cast<std::size_t>(ndef > 0 ? ndef : def) - 1;
    bool isBrace = false;
    const std::size_t cp = close_.Closing(from, isBrace);
    if (cp == npos) return kNotThisKind;
    const std::string symbol = Arg(from, cp);
    const std::size_t last = isBrace ? cp : cp + 1;
    Blank(d.i, last);
    const bool defined = IsDefined(e_.Defines, symbol);
    DoPush(e_, ndef > 0 ? !defined : defined, symbol == "PROFILE");
    return last;
}

// {$I name} and {$INCLUDE name} ({$I+} and {$I-} are switches: a blank must follow the letter).
std::size_t LineScan::IncludeDirective(const DirectiveText& d) {
    const bool brace = d.brace;
    const bool incShort = brace ? HasAt(d.S, 0, "{$I ") : HasAt(d.S, 0, "(*$I ");
    const bool incLong = brace ? HasAt(d.S, 0, "{$INCLUDE ") : HasAt(d.S, 0, "(*$INCLUDE ");
    if (!incShort && !incLong) return kNotThisKind;
    const std::size_t cp = brace ? close_.Brace(d.i) : close_.StarParen(d.i);
    if (cp == npos) {
        // The directive runs on into the next line; its name cannot be taken from here.
        return OpenDirective(d.i, brace, brace);
    }
    const std::size_t last = brace ? cp : cp + 1;
    if (Active()) {
        const std::size_t keyword = (incShort ? 4 : 10) + (brace ? 0 : 1);
        include_ = static_cast<std::int32_t>(d.i + keyword + 1);
    }
    Blank(d.i, last);
    return last;
}

// $ENDIF or $IFEND: each closes one level, as the compiler takes them, also when the other
// follows on the line ({$if ...}X{$ifend}{$endif}).
std::size_t LineScan::EndifDirective(const DirectiveText& d) {
    std::size_t kw = KeywordAt2or3(d.S, "$ENDIF");
    if (kw == npos) kw = KeywordAt2or3(d.S, "$IFEND");
    if (kw == npos) return kNotThisKind;
    bool isBrace = false;
    const std::size_t cp = close_.Closing(d.i + kw + 6, isBrace);
    if (cp == npos) return npos;
    Blank(d.i, cp);
    DoPop(e_);
    return cp;
}

std::size_t LineScan::IfoptDirective(const DirectiveText& d) {
    const std::size_t kw = KeywordAt2or3(d.S, "$IFOPT");
    if (kw == npos) return kNotThisKind;
    const std::size_t after = d.i + kw + 6;
    bool isBrace = false;
    const std::size_t cp = close_.Closing(after, isBrace);
    if (cp == npos) return OpenDirective(d.i, d.brace, true);
    std::string text = Arg(after, cp);
    if (text.empty()) {
        w_[d.i] = ' ';
        return d.i;
    }
    std::string name;
    NextSwitch(text, name);
    Blank(d.i, cp);
    DoPush(e_, IsDefined(e_.Defines, name));
    return cp;
}

// $ELSEIF and $IF with an expression.
std::size_t LineScan::IfExpressionDirective(const DirectiveText& d) {
    const std::size_t closeInS = d.firstClose == npos ? npos : d.firstClose - d.i;
    std::string expr = Expression(d.S, closeInS, "{$ELSEIF", "(*$ELSEIF");
    const bool elseIf = !expr.empty();
    if (!elseIf) expr = Expression(d.S, closeInS, "{$IF", "(*$IF");
    if (expr.empty()) return kNotThisKind;
    const std::size_t cp = d.firstClose;
    Blank(d.i, cp);
    if (elseIf) DoElseIf(e_, expr);
    else DoPush(e_, EvaluateConditionText(e_, expr), NamesProfile(expr));
    return cp;
}

std::size_t LineScan::ElseDirective(const DirectiveText& d) {
    const std::size_t kw = KeywordAt2or3(d.S, "$ELSE");
    if (kw == npos) return kNotThisKind;
    bool isBrace = false;
    const std::size_t cp = close_.Closing(d.i + kw + 5, isBrace);
    if (cp == npos) return npos;
    Blank(d.i, cp);
    ElseCondition(e_.Conditions);
    NewBranch(e_);
    return cp;
}

// $DEFINE and $UNDEF, in both brackets.
std::size_t LineScan::DefineDirective(const DirectiveText& d) {
    const bool brace = d.brace;
    const std::size_t keyLen = HasAt(d.S, 0, brace ? "{$DEFINE" : "(*$DEFINE") ? (brace ? 8 : 9)
                               : HasAt(d.S, 0, brace ? "{$UNDEF" : "(*$UNDEF") ? (brace ? 7 : 8)
                                                                              : 0;
    if (keyLen == 0) return kNotThisKind;
    const bool isDefine = d.S[brace ? 2 : 3] == 'D';
    const std::size_t cp = brace ? close_.Brace(d.i + keyLen) : close_.StarParen(d.i + keyLen);
    if (cp == npos) return OpenDirective(d.i, brace, true);
    const std::string symbol = Arg(d.i + keyLen, cp);
    Blank(d.i, cp);
    if (Active() && !symbol.empty()) {
        if (isDefine) DoDefine(e_, symbol);
        else Undefine(e_, symbol);
    }
    return cp;
}

// Switch directives such as {$R+,Q-}, and {$MODE} and {$MODESWITCH}; the long forms are
// blanked and set nothing.
std::size_t LineScan::SwitchDirective(const DirectiveText& d) {
    const std::string_view S = d.S;
    if (d.brace) {
        const std::size_t cp = close_.Brace(d.i);
        if (cp != npos && S.size() > 2 && S[2] != ' ') {
            std::string text = Arg(d.i + 2, cp);
            if (!text.empty()) {
                Blank(d.i, cp);
                if (Active()) {
                    NoteCommentMode(text, e_.Scanner.Comment);
                    Switches(text);
                }
                return cp;
            }
        }
    } else {
        const std::size_t cp = close_.StarParen(d.i);
        if (cp != npos && S.size() > 3 && S[3] != ' ') {
            std::string text = Arg(d.i + 3, cp);
            if (!text.empty()) {
                Blank(d.i, cp);
                if (Active()) {
                    NoteCommentMode(text, e_.Scanner.Comment);
                    Switches(text);
                }
                return cp;
            }
        }
    }
    return kNotThisKind;
}

// A conditional whose closing is on a later line opens its level all the same, as the
// compiler's does: {$IFDEF}/{$IFNDEF} by their first word, {$IF} by the text on this line;
// the rest of the directive passes as a comment.
std::size_t LineScan::OpenConditional(const DirectiveText& d) {
    if (d.firstClose != npos) return kNotThisKind;
    const std::size_t at = d.brace ? 2 : 3;
    const bool ifndef = HasAt(d.S, at - 1, "$IFNDEF ");
    const bool ifdef = !ifndef && HasAt(d.S, at - 1, "$IFDEF ");
    const bool ifExpr = !ifndef && !ifdef && HasAt(d.S, at - 1, "$IF ");
    if (!ifndef && !ifdef && !ifExpr) return kNotThisKind;
    std::size_t from = d.i + at + (ifndef ? 7 : ifdef ? 6 : 3);
    bool value, profile;
    if (ifExpr) {
        const std::string text = u_.substr(from, n_ > from ? n_ - from : 0);
        value = EvaluateConditionText(e_, text);
        profile = NamesProfile(text);
    } else {
        while (from < n_ && u_[from] == ' ') ++from;
        std::size_t to = from;
        while (to < n_ && (IsLetterChar(u_[to]) || (u_[to] >= '0' && u_[to] <= '9'))) ++to;
        const std::string symbol = u_.substr(from, to - from);
        const bool defined = IsDefined(e_.Defines, symbol);
        value = ifndef ? !defined : defined;
        profile = symbol == "PROFILE";
    }
    DoPush(e_, value, profile);
    return OpenDirective(d.i, d.brace, true);
}

// The compiler still reads an unknown directive up to its first closing, whatever it holds (a
// "(*" in it opens no comment); without one on the line its first two characters are passed.
std::size_t LineScan::UnknownDirective(const DirectiveText& d) {
    const std::size_t cp = d.brace ? close_.Brace(d.i) : close_.StarParen(d.i);
    if (cp == npos) return d.i + 1;
    const std::size_t last = d.brace ? cp : cp + 1;
    Blank(d.i, last);
    return last;
}

std::size_t LineScan::NestedDirective(std::size_t i, std::string_view S) {
    const std::size_t first = close_.Brace(i);
    const std::size_t inner = u_.find('{', i + 1);
    if (inner == npos || inner >= std::min(first, n_)) return npos;
    if (!BraceDirectiveNests(S)) return npos;
    int depth = 1;
    std::size_t m = inner;
    for (; m < n_; ++m) {
        if (u_[m] == '{') ++depth;
        else if (u_[m] == '}' && --depth == 0) break;
    }
    const bool define = HasAt(S, 0, "{$DEFINE");
    if (define || HasAt(S, 0, "{$UNDEF")) {
        // The name stands before the macro text (or whatever else the directive holds).
        std::size_t a = i + (define ? 8 : 7);
        while (a < n_ && IsSeparatorChar(u_[a])) ++a;
        std::size_t b = a;
        while (b < n_ && (IsLetterChar(u_[b]) || (u_[b] >= '0' && u_[b] <= '9'))) ++b;
        if (m < n_ && b > a && Active()) {
            if (define) DoDefine(e_, u_.substr(a, b - a));
            else Undefine(e_, u_.substr(a, b - a));
        }
    }
    if (m < n_) {
        Blank(i, m);
        return m;
    }
    // Open past the line: the rest is a comment, at the depth reached (in active code only,
    // as for any directive that runs on).
    Blank(i, n_ - 1);
    if (Active()) {
        OpenComment(true);
        e_.Scanner.Comment.Depth = depth;
    }
    return kOpenOn;
}

void LineScan::Switches(std::string text) {
    DefineModeSymbols(e_.Defines, text);
    for (;;) {
        std::string name;
        NextSwitch(text, name);
        if (name.empty()) break;
        DoDefine(e_, name);
        std::string other = name;
        other[1] = name[1] == '+' ? '-' : '+';
        Undefine(e_, other);
    }
}

}  // namespace

int IfndefPrefixLength(std::string_view s) {
    return PrefixLength(s, FirstClosing(s) != npos, "{$IFNDEF ", "(*$IFNDEF ");
}

int IfdefPrefixLength(std::string_view s) {
    return PrefixLength(s, FirstClosing(s) != npos, "{$IFDEF ", "(*$IFDEF ");
}

std::string GetElseIfExpression(std::string_view s) {
    return Expression(s, FirstClosing(s), "{$ELSEIF", "(*$ELSEIF");
}

std::string GetIfExpression(std::string_view s) {
    return Expression(s, FirstClosing(s), "{$IF", "(*$IF");
}

std::int32_t ScanDirectives(EngineState& e, std::string& line, std::uint32_t letters) {
    e.Scanner.ProfileMarks.clear();
    e.Scanner.ProfileMarks.emplace_back(0, e.Conditions.CondLevel > 0 ? ProfileBranch(e) : 0);
    if (line.empty()) return 0;
    // One pass tells what the line holds: most lines need no other.
    const std::uint32_t seen = letters == kLettersUnknown ? LettersIn(line) : letters;
    if (seen & kSeenTab)
        for (char& c : line)
            if (c == '\t') c = ' ';
    const ScannerState& s = e.Scanner;
    // Inactive code is blanked whole up to the directives that may end it; a comment there
    // is followed all the same, as it hides the directives it holds.
    if (e.Conditions.CondLevel > 0 && !ConditionActive(e.Conditions) && s.Comment.Open == OpenComment::None &&
        !OpensCommentOrString(line, seen)) {
        line.assign(line.size(), ' ');
        return 0;
    }
    // Most lines hold no comment, directive or string: the scan would change nothing in them.
    // Told from the letter pass's bits, this saves ~12% of Instrument's instructions on
    // fcl-passrc (net of the pass itself).
    if (s.Comment.Open == OpenComment::None && !OpensCommentOrString(line, seen)) {
        if (MayHold(seen, WordLetters("TTHREAD")) && NamesThreads(line)) e.ThreadSeen = true;
        return 0;
    }
    LineScan scan(e, line, seen);
    return scan.Run();
}

void ResetScannerState(EngineState& e) {
    e.Scanner.Comment = CommentsAtFileStart(ProjectNestsComments(e.MainExt));
    e.Scanner.ProfileMarks.clear();
    ResetConditions(e.Conditions);
}

std::int64_t ProfileBranchAt(const ScannerState& s, std::int32_t index) {
    std::int64_t b = 0;
    for (const auto& m : s.ProfileMarks) {
        if (m.first > index) break;
        b = m.second;
    }
    return b;
}

bool DirectiveLimitReached(const EngineState& e) {
    return ConditionStackFull(e.Conditions) || DefineListFull(e.Defines);
}

std::string DirectiveLimitLine(const EngineState& e, const std::string& fileName) {
    if (ConditionStackFull(e.Conditions))
        return "*** More than 50 nested conditional directives ({$IF...}) in " + fileName +
               ": file left unchanged";
    if (DefineListFull(e.Defines))
        return "*** More than 401 defined symbols in " + fileName + ": file left unchanged";
    return std::string();
}

}  // namespace kes
