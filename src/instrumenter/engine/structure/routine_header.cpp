#include "instrumenter/engine/structure/routine_header.h"

#include "instrumenter/engine/conditions/file_names.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/inserted_lines.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/conditions/scanner.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "support/text_stream.h"

namespace kes {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsWordChar(char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); }

std::string TrimSeparators(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (b > a && IsBlank(s[b - 1])) --b;
    while (a < b && IsBlank(s[a])) ++a;
    return std::string(s.substr(a, b - a));
}

constexpr std::string_view kHeaderKeywords[] = {"FUNCTION", "PROCEDURE", "CONSTRUCTOR",
                                                 "DESTRUCTOR", "OPERATOR"};
constexpr std::string_view kOperator = "OPERATOR";
constexpr std::uint32_t kHeaderKeywordLetters[] = {WordLetters(kHeaderKeywords[0]), WordLetters(kHeaderKeywords[1]),
                                                   WordLetters(kHeaderKeywords[2]), WordLetters(kHeaderKeywords[3]),
                                                   WordLetters(kHeaderKeywords[4])};

// An operator's header: "operator" first on the line, or after "class" (advanced records).
// Where the word is an identifier (other modes), this keeps statements and declarations out.
bool OperatorContext(std::string_view u, std::int32_t p) {
    const std::string before = TrimSeparators(u.substr(0, static_cast<std::size_t>(p - 1)));
    return before.empty() || before == "CLASS";
}

// The operator's name as listed: its symbol or word as written, qualified like a method
// ("TVec.+", "TValue.:=", "=", "Implicit"), up to a blank or "("; the parameter list must follow,
// with a typed parameter ("operator:=(x);" is an assignment where the word is an identifier).
std::string OperatorName(std::string_view text, std::size_t a) {
    std::size_t b = a;
    while (b < text.size() && !IsBlank(text[b]) && text[b] != '(' && text[b] != ';') ++b;
    std::size_t c = b;
    while (c < text.size() && IsBlank(text[c])) ++c;
    if (b == a || c >= text.size() || text[c] != '(') return std::string();
    if (text.find(':', c) == std::string_view::npos) return std::string();
    return std::string(text.substr(a, b - a));
}

// A symbol may follow the word without a blank: "operator+(", "operator:=(", "operator**(".
bool OperatorSymbolChar(char c) { return c != 0 && std::string_view("+-*/=<>:").find(c) != std::string_view::npos; }

// FindHeaderKeyword for OPERATOR, which may also be followed by its symbol.
std::int32_t FindOperatorKeyword(std::string_view text) {
    const std::int32_t p = FindHeaderKeyword(kOperator, text);
    for (std::size_t i = text.find(kOperator); i != std::string_view::npos; i = text.find(kOperator, i + 1)) {
        if (p > 0 && static_cast<std::size_t>(p) - 1 <= i) break;
        if (i > 0 && IsWordChar(text[i - 1])) continue;
        const std::size_t after = i + kOperator.size();
        if (after < text.size() && OperatorSymbolChar(text[after])) return static_cast<std::int32_t>(i) + 1;
    }
    return p;
}

// Where the next declaration of a routine starts on a line, after from (0-based): just after
// the ";" that ends the declaration before it, a header keyword (perhaps after CLASS) following
// with only blanks between. npos when none does. A keyword inside a parameter list ("p:
// procedure of object") has no ";" right before it.
std::size_t NextDeclarationStart(std::string_view u, std::size_t from) {
    std::size_t best = std::string_view::npos;
    for (std::string_view k : kHeaderKeywords) {
        for (std::size_t i = u.find(k, from); i != std::string_view::npos && i < best; i = u.find(k, i + 1)) {
            if (i > 0 && IsWordChar(u[i - 1])) continue;
            const std::size_t after = i + k.size();
            if (after < u.size() && !IsBlank(u[after]) && !(k == kOperator && OperatorSymbolChar(u[after]))) continue;
            std::size_t j = i;
            while (j > from && IsBlank(u[j - 1])) --j;
            if (j >= from + 5 && u.compare(j - 5, 5, "CLASS") == 0 && (j == 5 || !IsWordChar(u[j - 6]))) {
                j -= 5;
                while (j > from && IsBlank(u[j - 1])) --j;
            }
            if (j > from && u[j - 1] == ';') {
                best = j;
                break;
            }
        }
    }
    return best;
}

// The source-case text of raw where up is not blanked: the working copy for header parsing.
std::string SourceCaseCopy(const std::string& raw, const std::string& up) {
    std::string w = up;
    for (std::size_t i = 0; i < w.size() && i < raw.size(); ++i)
        if (w[i] != ' ') w[i] = raw[i];
    return w;
}

// Headers are parsed in implementation parts and in program files (whose flag stays clear),
// never in an interface: a body follows unless FORWARD or EXTERNAL says otherwise, OVERLOAD
// and ASSEMBLER included.
constexpr bool kBodiesFollow = true;

void LowerNestLevel(EngineState& e) {
    if (e.NestLevel > 0) --e.NestLevel;
}

}  // namespace

std::int32_t FindHeaderKeyword(std::string_view keyword, std::string_view text) {
    if (keyword.empty()) return 0;
    // "RegisterFunction (": a keyword inside a name is no keyword.
    for (std::size_t i = text.find(keyword); i != std::string_view::npos;
         i = text.find(keyword, i + 1)) {
        if (i > 0 && IsWordChar(text[i - 1])) continue;
        const std::size_t after = i + keyword.size();
        if (after >= text.size() || IsBlank(text[after])) return static_cast<std::int32_t>(i) + 1;
    }
    return 0;
}

bool HoldsHeaderKeyword(std::string_view up) {
    const std::uint32_t letters = LettersIn(up);
    for (std::size_t i = 0; i < std::size(kHeaderKeywords); ++i) {
        if (!MayHold(letters, kHeaderKeywordLetters[i])) continue;
        const std::string_view k = kHeaderKeywords[i];
        if ((k == kOperator ? FindOperatorKeyword(up) : FindHeaderKeyword(k, up)) > 0) return true;
    }
    return false;
}

bool HeaderNeedsJoin(std::string_view text) {
    return text.find(';') == std::string_view::npos && text.find(':') == std::string_view::npos;
}

HeaderInfo ParseHeaderText(std::string_view text, bool inImplementation) {
    HeaderInfo h;
    if (text.size() < 8) return h;
    // Most lines hold no header keyword: no upper-cased copy for them.
    const std::uint32_t letters = LettersIn(text);
    bool mayHold = false;
    for (std::uint32_t k : kHeaderKeywordLetters) mayHold = mayHold || MayHold(letters, k);
    if (!mayHold) return h;
    const std::string u = UpperAscii(text);
    // The keyword that comes first in the line opens the header, whichever it is.
    std::int32_t p = 0, n = 0;
    for (std::size_t i = 0; i < std::size(kHeaderKeywords); ++i) {
        const std::string_view k = kHeaderKeywords[i];
        if (!MayHold(letters, kHeaderKeywordLetters[i])) continue;
        const std::int32_t q = k == kOperator ? FindOperatorKeyword(u) : FindHeaderKeyword(k, u);
        if (q > 0 && (p == 0 || q < p)) {
            p = q;
            n = static_cast<std::int32_t>(k.size());
        }
    }
    h.Column = p;
    if (p == 0) return h;
    // TProc = procedure ..., x: function ...: a type or a variable, no header.
    for (std::int32_t i = 0; i < p; ++i)
        if (u[static_cast<std::size_t>(i)] == '=' || u[static_cast<std::size_t>(i)] == ':') return h;
    // Only the header's own declaration: "procedure A; begin end; procedure B; forward;" has a
    // body, the FORWARD is B's.
    const std::size_t own = NextDeclarationStart(u, static_cast<std::size_t>(p + n - 1));
    if (IsBodylessDirective(std::string_view(u).substr(0, own), inImplementation)) {
        h.Result = kHeaderBodyless;
        return h;
    }
    const std::int32_t len = static_cast<std::int32_t>(u.size());
    if (p + n >= len) return h;
    const bool isOperator = u.compare(static_cast<std::size_t>(p - 1), kOperator.size(), kOperator) == 0;
    const char after = u[static_cast<std::size_t>(p + n - 1)];
    if (!IsBlank(after) && !(isOperator && OperatorSymbolChar(after))) return h;
    if (p > 1) {
        const char b = u[static_cast<std::size_t>(p - 2)];
        if (!IsBlank(b) && b != ';') return h;
    }
    std::size_t a = static_cast<std::size_t>(p + n - 1);
    while (a < text.size() && IsBlank(text[a])) ++a;
    if (isOperator) {
        if (!OperatorContext(u, p)) return h;
        h.Name = OperatorName(text, a);
        if (h.Name.empty()) return h;
        h.ClassMethod = true;  // no Self: the name is kept whole, "TVec.+"
        h.Result = kHeaderBody;
        return h;
    }
    const std::int32_t c = FindHeaderKeyword("CLASS", u);
    h.ClassMethod = c > 0 && c < p;
    std::size_t b = a;
    while (b < text.size() && !IsBlank(text[b]) && text[b] != '(' && text[b] != ':' && text[b] != ';')
        ++b;
    h.Name.assign(text.substr(a, b - a));
    if (h.Name.empty() || UpperAscii(h.Name) == "OF") {
        h.Name.clear();
        return h;
    }
    h.Result = kHeaderBody;
    return h;
}

bool RoutineFollows(std::string_view text, std::string* name) {
    // Each step moves past one declaration: the loop ends.
    for (;;) {
        const HeaderInfo h = ParseHeaderText(text, kBodiesFollow);
        if (h.Result == kHeaderBody) {
            if (name != nullptr) *name = h.Name;
            return true;
        }
        if (h.Result != kHeaderBodyless) return false;
        const std::size_t next = NextDeclarationStart(UpperAscii(text), static_cast<std::size_t>(h.Column));
        if (next == std::string_view::npos) return false;
        text = text.substr(next);
    }
}

std::int32_t SourceLineNumber(const EngineState& e) {
    const int level = e.IncludeLevel;
    const TTextStream* r = e.SourceReaders[level].get();
    const std::size_t ahead = e.Reader.PendingLines[level].size() + (e.Reader.HeldLine ? 1 : 0);
    if (r == nullptr || r->LinesRead() <= ahead) return e.LineCounter[level];
    return static_cast<std::int32_t>(r->LinesRead() - ahead);
}

std::string SourceLinePlace(const EngineState& e) {
    return FileNamePart(e.FileNames[e.IncludeLevel]) + " line " + std::to_string(SourceLineNumber(e));
}

bool RestCanBeSplitOff(const EngineState& e, std::string_view line, std::string_view up, std::size_t cut) {
    if (up.size() != line.size() || cut >= line.size()) return false;
    const std::string rest = UpperAscii(line.substr(cut));
    return rest.find("{$") == std::string::npos && rest.find("(*$") == std::string::npos &&
           e.Scanner.Comment.Open == OpenComment::None;
}

void SplitOffRest(EngineState& e, const std::string& line, std::size_t cut) {
    WriteSplitHead(e, line.substr(0, cut), cut);
    e.Routine.PendingLine = std::string(cut, ' ') + line.substr(cut);
}

bool SplitAfterBodyless(EngineState& e, const std::string& line, const std::string& up, std::int32_t column) {
    if (e.CleanMode || column <= 0 || up.size() != line.size()) return false;
    const std::size_t cut = NextDeclarationStart(up, static_cast<std::size_t>(column));
    if (cut == std::string::npos) return false;
    const std::string rest = SourceCaseCopy(line.substr(cut), up.substr(cut));
    std::string name;
    if (!RoutineFollows(rest, &name)) return false;
    if (RestCanBeSplitOff(e, line, up, cut)) {
        SplitOffRest(e, line, cut);
        return true;
    }
    const std::string what = SourceLinePlace(e) + ": " + name +
                             " starts on the line of a bodyless declaration, after a directive or comment there";
    if (e.NestLevel > 0)
        GiveUpFile(e, "*** " + what + ": file left unchanged");
    else
        LogError(e, what + ": not measured");
    return false;
}

void WarnMessageHandler(EngineState& e) {
    const std::string pad(9, ' ');
    LogLine(e, "Warning: .Wndproc or .DefaultHandler is measured ! This");
    LogLine(e, pad + "causes counting CPU cycles even the application");
    LogLine(e, pad + "is idle! It is better to exclude these methods");
    LogLine(e, pad + "from measurement by //PROFILE-NO before and");
    LogLine(e, pad + "//PROFILE-YES behind these methods.");
    ++e.ErrorCount;
}

bool CanEnterLevel(EngineState& e, int level) {
    if (level >= 0 && level <= kMaxLevel) return true;
    const int inc = e.IncludeLevel >= 0 && e.IncludeLevel <= kMaxLevel ? e.IncludeLevel : 0;
    GiveUpFile(e, "*** Routines nested deeper than " + std::to_string(kMaxLevel) + " levels in " +
                      e.FileNames[inc] + ": file left unchanged");
    return false;
}

int ParseRoutineHeader(EngineState& e, const std::string& line, std::int32_t& Column) {
    Column = 0;
    if (line.size() < 8) return kHeaderNone;
    // Only a line that holds a header keyword may take in its next line.
    if (ParseHeaderText(line, kBodiesFollow).Column == 0) return kHeaderNone;
    std::string text = line;
    if (HeaderNeedsJoin(text)) {
        // Only one line is joined; it is still read and written as a line of its own later.
        if (!e.Reader.HeldLine) PeekSourceLine(e);
        if (e.Reader.HeldLine) text += TrimSeparators(e.Reader.PushbackLine);
    }
    const HeaderInfo h = ParseHeaderText(text, kBodiesFollow);
    Column = h.Column;
    if (h.Result != kHeaderBody) return h.Result;

    const int l = e.NestLevel;
    if (!CanEnterLevel(e, l)) return kHeaderNone;
    e.StartLines[l] = e.LineCounter[e.IncludeLevel];
    e.Routine.HeaderBranch[static_cast<std::size_t>(l)] = ProfileBranchAt(e.Scanner, Column - 1);
    const std::size_t dot = h.ClassMethod ? std::string::npos : h.Name.find('.');
    if (dot == std::string::npos) {
        e.RoutineNames[l] = h.Name;
        e.ClassParts[l] = l > 0 ? e.ClassParts[l - 1] : std::string();
    } else {
        e.RoutineNames[l] = h.Name.substr(dot + 1);
        e.ClassParts[l] = h.Name.substr(0, dot + 1);
        const std::string upper = UpperAscii(e.RoutineNames[l]);
        if (upper == "WNDPROC" || upper == "DEFAULTHANDLER") WarnMessageHandler(e);
        if (e.RoutineNames[l].empty()) {
            const std::string k = std::to_string(e.NextProcNumber);
            e.RoutineNames[l] = "??? " + k + " ???";
            LogLine(e, "***  Declarations split into 2 lines can not be evaluated !");
            LogLine(e, "- see file TICROSTER.ASC line: " + k + " -");
            LogLine(e, "- please write the declaration in one line -");
            ++e.ErrorCount;
        }
    }
    ++e.NestLevel;
    return kHeaderBody;
}

void HoldBodyLine(EngineState& e, const std::string& raw, const std::string& up, std::int32_t Depth) {
    e.Routine.LastLine = raw;
    e.Routine.LastLineUp = up;
    e.Routine.BodyPending = true;
    e.Routine.PendingDepth = Depth;
}

int ScanDeclarations(EngineState& e) {
    StructureState& s = e.Structure;
    std::string line, up;
    if (e.Routine.BodyPending) {
        e.Routine.BodyPending = false;
        s.BlockDepth = e.Routine.PendingDepth;
        return kDeclBody;
    }
    while (!e.Routine.PendingLine.empty() || !AtEndOfSource(e)) {
        if (!e.Routine.PendingLine.empty()) {
            line.swap(e.Routine.PendingLine);
            e.Routine.PendingLine.clear();
        } else if (GetSourceLine(e, line)) {
            return kDeclEndOfFile;
        }
        const std::int32_t inc = CleanUpper(e, line, up);
        if (FileGivenUp(e)) return kDeclEndOfFile;
        if (inc > 0) {
            WriteSourceLine(e, line);
            FollowInclude(e, line, inc);
            continue;
        }
        if (SkipTypeBlock(e, line, up)) continue;
        if (FileGivenUp(e)) return kDeclEndOfFile;

        std::int32_t column = 0;
        const int h = ParseRoutineHeader(e, SourceCaseCopy(line, up), column);
        if (FileGivenUp(e)) return kDeclEndOfFile;
        if (h == kHeaderBody) {
            std::string work = up;
            const std::int32_t before = s.BlockDepth;
            if (!CountBlocks(e, work, false)) {
                WriteSourceLine(e, line);
                return kDeclNested;
            }
            if (s.BeginPos > 0 && (s.BlockDepth > before || (s.BlockDepth == before && OneLineBody(e, line, up)))) {
                // The header line opens the body too: kept whole, the body scan takes it.
                HoldBodyLine(e, line, up, s.BlockDepth - before);
                s.BlockDepth = before;
                return kDeclNested;
            }
            // A line that closes more than it opens holds no body of its own: not measured.
            s.BlockDepth = before;
            LowerNestLevel(e);
            WriteSourceLine(e, line);
            continue;
        }
        if (h == kHeaderBodyless) {
            // "procedure B; forward; procedure C; begin": C is read from the rest of the line.
            if (SplitAfterBodyless(e, line, up, column)) continue;
            if (FileGivenUp(e)) return kDeclEndOfFile;
        }
        if (h == kHeaderNone && IsBodylessDirective(up, kBodiesFollow)) {
            WriteSourceLine(e, line);
            LowerNestLevel(e);
            return kDeclNoBody;
        }
        if (SkipAsmBlock(e, line, up)) {
            LowerNestLevel(e);
            return kDeclNoBody;
        }
        if (up.size() >= 3) {
            std::string work = up;
            if (CountBlocks(e, work, false)) {
                // "begin asm ... end;": the asm block's END is no end of the body. A body that
                // opens and closes on one line is measured, the line split around its texts.
                if (s.BlockDepth + CountAsmWords(up) > 0 || OneLineBody(e, line, up)) {
                    e.Routine.LastLine = line;
                    e.Routine.LastLineUp = up;
                    return kDeclBody;
                }
                LowerNestLevel(e);
                WriteSourceLine(e, line);
                return kDeclNoBody;
            }
        }
        WriteSourceLine(e, line);
    }
    return kDeclEndOfFile;
}

}  // namespace kes
