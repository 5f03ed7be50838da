/*
 * Builds each exact text that instrumentation inserts into a Pascal source: header lines, entry
 * and exit blocks, the uses patch, join lines, redirected call pairs and single marker lines. It
 * also holds the matchers that recognise those texts again so the reader can take them out. The
 * matchers compare against what the builders produce, mostly byte for byte, so changing a
 * builder's text changes what Clean recognises in files instrumented before. Eater is a small
 * cursor that parses the entry, exit and join texts, whose numbers and unit names vary.
 */
#include "instrumenter/engine/reading/markup.h"

#include <array>
#include <cctype>

namespace kes {

namespace {

std::string Str(std::string_view s) { return std::string(s); }

// Indexed by the value of a RedirectKind, so the order must follow that enum. The names are upper
// case because MatchRedirectPair searches an upper-cased copy of the line.
constexpr std::array<std::string_view, kRedirectKindCount> kCallNames = {
    "APPLICATION.PROCESSMESSAGES", "APPLICATION.HANDLEMESSAGE", "APPLICATION.MESSAGEBOX",
    "MESSAGEDLGPOSHELP",           "MESSAGEDLGPOS",             "MESSAGEDLG",
};

// Blanks every closed comment from open to the first close after it, delimiters included.
void BlankClosed(std::string& s, std::string_view open, std::string_view close) {
    // Example: s "a {x} b {y" with "{" and "}" becomes "a     b {y". An opener with no close after
    // it ends the scan and is left in place.
    std::size_t from = 0;
    for (;;) {
        const std::size_t a = s.find(open, from);
        if (a == std::string::npos) return;
        const std::size_t b = s.find(close, a + open.size());
        if (b == std::string::npos) return;
        for (std::size_t i = a; i < b + close.size(); ++i) s[i] = ' ';
        from = b + close.size();
    }
}

}  // namespace

std::string MarkupHeaderLine(int index, bool optimisationOff) {
    switch (index) {
        case 1:
            return optimisationOff ? "{$IFDEF PROFILE} {$O-} {$WARNINGS OFF} {$ENDIF }"
                                   : "{$IFDEF PROFILE} {$WARNINGS OFF} {$ENDIF }";
        case 2:
            return "{$IFDEF PROFILE} {    Do not delete previous line(s) !!! } {$ENDIF }";
        case 3:
            return "{$IFDEF PROFILE} { Otherwise sources can not be cleaned !!! } {$ENDIF }";
        default:
            return std::string();
    }
}

bool CarriesHeader(std::string_view line1, std::string_view line2) {
    for (const std::string_view line : {line1, line2})
        if (line == MarkupHeaderLine(1, false) || line == MarkupHeaderLine(1, true)) return true;
    return false;
}

// Gives the four hex digits of stamp, most significant first, then four zeros, which is stamp
// shifted up 16 bits as a Pascal hex literal. Example: 0x1A2B gives "$1A2B0000".
std::string StampHexText(std::uint16_t stamp) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "$";
    for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(stamp >> shift) & 0xF];
    s += "0000";
    return s;
}

// With unit U, withSelf true, number 5 and stamp "$1A2B0000", the text between the directives is
// "U.TicStop; Try; U.TicEnter(@self,5 or $1A2B0000); ". IsEntryOrExitBlock must accept every text
// built here.
std::string EntryBlock(std::string_view unitName, bool withSelf, std::int32_t number,
                       std::string_view stampHex) {
    std::string s = Str(kIfdefProfile);
    s += unitName;
    s += ".TicStop; Try; ";
    s += unitName;
    s += ".TicEnter(";
    s += withSelf ? "@self" : "NIL";
    s += ",";
    s += std::to_string(number);
    s += " or ";
    s += stampHex;
    s += "); ";
    s += kEndifClosed;
    return s;
}

std::string ExitBlock(std::string_view unitName, std::int32_t number) {
    std::string s = Str(kIfdefProfile);
    s += "finally; ";
    s += unitName;
    s += ".TicExit(";
    s += std::to_string(number);
    s += "); end;";
    s += kEndifClosed;
    return s;
}

namespace {

// A cursor over a text that takes expected pieces off its front.
struct Eater {
    // Each method returns false on a mismatch. Lit leaves s untouched when it fails, but Call may
    // already have consumed a unit name, so a caller gives up after any false rather than trying
    // another form on the same cursor.
    std::string_view s;
    bool Lit(std::string_view w) {
        if (s.substr(0, w.size()) != w) return false;
        s.remove_prefix(w.size());
        return true;
    }
    // Digits of the base (at least one).
    bool Number(bool hex) {
        std::size_t n = 0;
        // Hex mode accepts decimal and hex digits. The run is greedy, and the caller checks what
        // must follow it.
        while (n < s.size() && (std::isdigit(static_cast<unsigned char>(s[n])) ||
                                (hex && std::isxdigit(static_cast<unsigned char>(s[n])))))
            ++n;
        s.remove_prefix(n);
        return n > 0;
    }
    // "Name" or "Unit.Name".
    bool Call(std::string_view name) {
        if (Lit(name)) return true;
        std::size_t n = 0;
        while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_')) ++n;
        // Needs at least one identifier character and a '.' right after it. Reaching the end of s
        // at n leaves no room for the dot.
        if (n == 0 || n >= s.size() || s[n] != '.') return false;
        s.remove_prefix(n + 1);
        return Lit(name);
    }
};

}  // namespace

bool IsEntryOrExitBlock(std::string_view text) {
    Eater t{text};
    if (!t.Lit(kIfdefProfile)) return false;
    // The exit form is tried first. Its Lit consumes nothing on failure, so the entry form can
    // still be parsed from the same position.
    if (t.Lit("finally; ")) {
        if (!t.Call("TicExit(") || !t.Number(false) || !t.Lit("); end;")) return false;
    } else {
        // "TicStop; Try; " is taken as the name after a unit prefix, so any identifier is accepted
        // as the unit, not only the configured one.
        if (!t.Call("TicStop; Try; ") || !t.Call("TicEnter(")) return false;
        if (!t.Lit("@self,") && !t.Lit("NIL,")) return false;
        if (!t.Number(false) || !t.Lit(" or ")) return false;
        if (t.Lit("$") ? !t.Number(true) : !t.Number(false)) return false;
        if (!t.Lit("); ")) return false;
    }
    // The block must end exactly at its closing directive, and trailing text makes it no match.
    return t.Lit(kEndifClosed) && t.s.empty();
}

std::string UsesPatchText(std::string_view unitList) {
    std::string s = Str(kIfndefProfile);
    s += ";{$ELSE}{},";
    s += unitList;
    s += kUsesEnd;
    return s;
}

// semicolonPos is the 1-based position of the semicolon, and that one character is replaced by the
// patch text. Example: raw "uses A;" with position 7 gives "uses A" plus the patch. A position
// outside raw gives raw unchanged.
std::string UsesPatchLine(std::string_view raw, std::int32_t semicolonPos, std::string_view unitList) {
    if (semicolonPos < 1 || static_cast<std::size_t>(semicolonPos) > raw.size()) return Str(raw);
    const std::size_t i = static_cast<std::size_t>(semicolonPos) - 1;
    return Str(raw.substr(0, i)) + UsesPatchText(unitList) + Str(raw.substr(i + 1));
}

std::string KeepUnitLine() { return "{$IFDEF PROFILE} { Do NOT Delete Ticlink !!! } {$ENDIF}"; }

std::string OptimisationOffLine() { return "{$IFDEF PROFILE} {$O-} {$ENDIF }"; }

std::string ExceptionsSwitchLine() { return "{$IFDEF PROFILE}{$MODESWITCH EXCEPTIONS}{$ENDIF}"; }

std::string ImplUsesLine(std::string_view unitList) {
    return Str(kIfdefProfile) + "USES " + Str(unitList) + ";{$ENDIF}";
}

std::string RequiresPatchPresent() { return "{$IFDEF PROFILE} Ticbundl, {$ENDIF}"; }

std::string RequiresPatchAbsent() { return "{$IFDEF PROFILE}requires Ticbundl; {$ENDIF}"; }

std::string OnlineWrapLine1() { return "{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}"; }

std::string OnlineWrapLine2() {
    return "{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}";
}

std::string OnlineWrapLine2Open() {
    return "{$IFDEF PROFILE} ; Ticlive.TicCloseLiveOperation; END {$ENDIF}";
}

std::string_view RedirectCallName(RedirectKind kind) {
    return kCallNames[static_cast<std::size_t>(kind)];
}

RedirectKind RedirectKindAt(int index) { return static_cast<RedirectKind>(index); }

bool RedirectIsStatement(RedirectKind kind) {
    return kind == RedirectKind::ProcessMessages || kind == RedirectKind::HandleMessage;
}

// Returns the 1-based column of the first comment that runs to the line's end, or 0 if there is
// none. String literals and closed comments are blanked first at equal length, so columns still
// match text. A comment closed on the same line is therefore never found.
std::int32_t FindTrailingComment(std::string_view text) {
    std::string s(text);
    // String literals first: a "//" inside quotes starts no comment.
    for (std::size_t a = s.find('\''); a != std::string::npos;) {
        const std::size_t b = s.find('\'', a + 1);
        if (b == std::string::npos) break;
        for (std::size_t i = a + 1; i < b; ++i) s[i] = ' ';
        a = s.find('\'', b + 1);
    }
    BlankClosed(s, "(*", "*)");
    BlankClosed(s, "{", "}");
    std::size_t c = s.find("//");
    if (c == std::string::npos) c = s.find("(*");
    if (c == std::string::npos) c = s.find('{');
    return c == std::string::npos ? 0 : static_cast<std::int32_t>(c) + 1;
}

// start is 1-based and a value below 1 is taken as 1. The directive goes before such a comment
// because appended after "//" or an unclosed opener it would be commented out and the conditional
// would never close.
void InsertEndifBeforeComment(std::string& line, std::int32_t start) {
    if (start < 1) start = 1;
    std::string_view rest;
    if (static_cast<std::size_t>(start) <= line.size())
        rest = std::string_view(line).substr(static_cast<std::size_t>(start) - 1);
    const std::int32_t c = FindTrailingComment(rest);
    if (c > 0)
        line.insert(static_cast<std::size_t>(start - 1 + c - 1), kEndifClosed);
    else
        line += kEndifClosed;
}

std::string RedirectLine1(std::string_view raw, std::int32_t callPos, std::int32_t callLen,
                          RedirectKind kind, std::string_view unitName) {
    // If the call span lies outside raw, the whole of raw is wrapped unchanged.
    if (callPos < 1 || callLen < 0 ||
        static_cast<std::size_t>(callPos) - 1 + static_cast<std::size_t>(callLen) > raw.size())
        return Str(kIfdefProfile) + Str(raw) + Str(kEndifClosed);
    const std::size_t p = static_cast<std::size_t>(callPos) - 1;
    const std::size_t n = static_cast<std::size_t>(callLen);
    std::string repl(unitName);
    // Every branch replaces exactly the n characters of the call.
    std::size_t cut = n;  // characters of raw replaced by repl
    switch (kind) {
        case RedirectKind::ProcessMessages: repl += ".ProcessMessages"; break;
        case RedirectKind::HandleMessage: repl += ".HandleMessage"; break;
        case RedirectKind::MessageBox: repl += ".AMessageBox"; break;
        default:
            // The dialog calls stay as written, qualified with the unit.
            repl += ".";
            repl += raw.substr(p, n);
            break;
    }
    std::string line = Str(kIfdefProfile);
    line += raw.substr(0, p);
    line += repl;
    // The 1-based column just after the replaced call, so the closing directive is placed after
    // the call and before a trailing comment. Example: "Application.ProcessMessages; // x",
    // position 1, length 27, unit U gives the opener, "U.ProcessMessages; ", the closing
    // directive, then "// x".
    const std::int32_t k = static_cast<std::int32_t>(line.size()) + 1;
    line += raw.substr(p + cut);
    InsertEndifBeforeComment(line, k);
    return line;
}

std::string RedirectLine2(std::string_view raw, std::int32_t callPos, std::int32_t callLen) {
    std::string line = Str(kIfndefProfile);
    line += raw;
    // The original line under the not-PROFILE branch. Comment search starts just past the call,
    // shifted by the opener's length.
    InsertEndifBeforeComment(line, static_cast<std::int32_t>(kIfndefProfile.size()) + callPos + callLen);
    return line;
}

bool MatchRedirectPair(std::string_view line1, std::string_view line2, std::string_view unitName,
                       std::string& raw) {
    if (line1.substr(0, kIfdefProfile.size()) != kIfdefProfile ||
        line2.substr(0, kIfndefProfile.size()) != kIfndefProfile)
        return false;
    // Recovers raw by undoing RedirectLine2 in every possible way. Each occurrence of the closing
    // directive is removed in turn, and each kind's name is looked up case-insensitively in the
    // rest. Both lines are rebuilt from the candidate and must equal line1 and line2 byte for
    // byte, so only a pair these builders wrote matches.
    const std::string_view body = line2.substr(kIfndefProfile.size());
    // The "{$ENDIF}" written into line 2 need not be its last one: a comment may hold another.
    for (std::size_t e = body.find(kEndifClosed); e != std::string_view::npos;
         e = body.find(kEndifClosed, e + 1)) {
        const std::string cand = Str(body.substr(0, e)) + Str(body.substr(e + kEndifClosed.size()));
        std::string up = cand;
        for (char& c : up)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (int k = 0; k < kRedirectKindCount; ++k) {
            const RedirectKind kind = RedirectKindAt(k);
            const std::string_view name = RedirectCallName(kind);
            const auto n = static_cast<std::int32_t>(name.size());
            for (std::size_t q = up.find(name); q != std::string::npos; q = up.find(name, q + 1)) {
                const auto p = static_cast<std::int32_t>(q) + 1;
                if (RedirectLine2(cand, p, n) == line2 && RedirectLine1(cand, p, n, kind, unitName) == line1) {
                    raw = cand;
                    return true;
                }
            }
        }
    }
    return false;
}

bool RepairUsesPatch(std::string& line, std::string_view unitList, const CommentState& from) {
    // Every line passes here: nothing is built unless the line holds the patch's head.
    static const std::string head = Str(kIfndefProfile) + ";" + Str(kUsesElse);
    std::size_t a = line.find(head);
    if (a == std::string::npos) return false;
    bool found = false;
    for (; a != std::string::npos; a = line.find(head, a + 1)) {
        const std::string_view rest = std::string_view(line).substr(a + head.size());
        for (std::string_view list : {unitList, kMeasurePackage}) {
            // An empty list is skipped because it would match whatever follows the head. InCodeAt
            // keeps look-alikes inside strings or comments. The whole patch collapses back to the
            // single semicolon it replaced.
            if (list.empty() || rest.substr(0, list.size()) != list ||
                rest.substr(list.size(), kUsesEnd.size()) != kUsesEnd || !InCodeAt(line, a, from))
                continue;
            line.replace(a, head.size() + list.size() + kUsesEnd.size(), ";");
            found = true;
            break;
        }
    }
    return found;
}

namespace {

constexpr std::string_view kJoinHead = "{$IFDEF PROFILE} { Line split here: Clean joins the next part, less ";
constexpr std::string_view kJoinTail = " blanks } {$ENDIF}";

}  // namespace

std::string JoinLine(std::int32_t blanks) {
    // A negative count is written as 0.
    return Str(kJoinHead) + std::to_string(blanks < 0 ? 0 : blanks) + Str(kJoinTail);
}

bool IsJoinLine(std::string_view line, std::int32_t& blanks) {
    Eater t{line};
    if (!t.Lit(kJoinHead)) return false;
    const std::string_view digits = t.s;
    if (!t.Number(false)) return false;
    const std::size_t n = digits.size() - t.s.size();
    // Accepts only the form JoinLine writes: at most nine digits, so the value fits in int32, and
    // no leading zero except "0" alone. The tail must end the line. Example: "…less 12 blanks }
    // {$ENDIF}" sets blanks to 12.
    if (n > 9 || (n > 1 && digits[0] == '0') || t.s != kJoinTail) return false;
    blanks = 0;
    for (std::size_t i = 0; i < n; ++i) blanks = blanks * 10 + (digits[i] - '0');
    return true;
}

// Compares the whole line, already stripped of leading blanks by the caller. The default unit list
// and the configured one are both tried, so lines from either configuration go.
bool IsInsertedLine(std::string_view line, std::string_view unitList) {
    if (line.substr(0, kIfdefProfile.size()) != kIfdefProfile) return false;
    if (IsEntryOrExitBlock(line)) return true;
    std::int32_t blanks = 0;
    if (IsJoinLine(line, blanks)) return true;
    for (int i = 1; i <= kMarkupHeaderLineCount; ++i)
        if (line == MarkupHeaderLine(i, false) || line == MarkupHeaderLine(i, true)) return true;
    for (const std::string& s : {KeepUnitLine(), OptimisationOffLine(), ExceptionsSwitchLine(),
                                 RequiresPatchPresent(), RequiresPatchAbsent(), OnlineWrapLine1(),
                                 OnlineWrapLine2(), OnlineWrapLine2Open(), ImplUsesLine(kUsesUnitList)})
        if (line == s) return true;
    return !unitList.empty() && line == ImplUsesLine(unitList);
}

bool TakeOutTextsWithin(std::string& line, const CommentState& from) {
    bool found = false;
    // After an erase the search resumes at the same index, because the following text has moved
    // there. A rejected span is skipped by the opener's length only, so an opener inside it is
    // still tried.
    for (std::size_t a = line.find(kIfdefProfile); a != std::string::npos; a = line.find(kIfdefProfile, a)) {
        const std::size_t b = line.find(kEndifClosed, a + kIfdefProfile.size());
        if (b == std::string::npos) break;
        const std::size_t n = b + kEndifClosed.size() - a;
        if (IsEntryOrExitBlock(std::string_view(line).substr(a, n)) && InCodeAt(line, a, from)) {
            line.erase(a, n);
            found = true;
        } else {
            a += kIfdefProfile.size();
        }
    }
    return found;
}

bool StartsWithInsertedText(std::string_view text, std::string_view unitList, bool distinctiveOnly) {
    auto starts = [text](const std::string& s) { return text.substr(0, s.size()) == s; };
    if (text.substr(0, kIfndefProfile.size()) == kIfndefProfile) {
        for (std::string_view list : {unitList, kUsesUnitList, kMeasurePackage})
            if (!list.empty() && starts(UsesPatchText(list))) return true;
        return false;
    }
    if (text.substr(0, kIfdefProfile.size()) != kIfdefProfile) return false;
    // A join line is checked only up to its first tail, since text may follow it within the line.
    if (const std::size_t t = text.find(kJoinTail); t != std::string_view::npos) {
        std::int32_t blanks = 0;
        if (IsJoinLine(text.substr(0, t + kJoinTail.size()), blanks)) return true;
    }
    // Entry and exit texts end at their first closing directive.
    const std::size_t b = text.find(kEndifClosed, kIfdefProfile.size());
    if (b != std::string_view::npos && IsEntryOrExitBlock(text.substr(0, b + kEndifClosed.size()))) return true;
    for (int i = 1; i <= kMarkupHeaderLineCount; ++i)
        if (starts(MarkupHeaderLine(i, false)) || starts(MarkupHeaderLine(i, true))) return true;
    for (const std::string& s : {KeepUnitLine(), RequiresPatchPresent(), RequiresPatchAbsent(), OnlineWrapLine1(),
                                 OnlineWrapLine2(), OnlineWrapLine2Open(), ImplUsesLine(kUsesUnitList)})
        if (starts(s)) return true;
    if (!unitList.empty() && starts(ImplUsesLine(unitList))) return true;
    // The optimisation-off and exceptions-switch lines count only when distinctiveOnly is false,
    // because a user could write the same text.
    return !distinctiveOnly && (starts(OptimisationOffLine()) || starts(ExceptionsSwitchLine()));
}

std::string ProcListFirstLine(std::string_view exePathSetting) {
    std::string s = "1,";
    s += kMeasureUnit;
    s += "-Application.Process/HandleMessages;";
    s += exePathSetting;
    s += "/";
    s += kMeasureUnit;
    s += ".pas;230";
    return s;
}

}  // namespace kes
