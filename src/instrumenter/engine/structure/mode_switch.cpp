#include "instrumenter/engine/structure/mode_switch.h"

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/reading/inserted_lines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"
#include "support/text_stream.h"

namespace kes {

namespace {

constexpr std::string_view kModeDirective = "{$MODE";
constexpr std::string_view kModesWithoutExceptions[] = {"FPC", "TP", "MACPAS", "ISO",
                                                        "EXTENDEDPASCAL"};

bool IsWordChar(char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); }

// A {$MODE} directive where the compiler takes it: before the first declaration or uses clause,
// after the header and an "interface". Further down it is ignored ("Misplaced global compiler
// switch"), and the file is compiled in the default mode, which has no exceptions.
bool NamesHonouredMode(std::string_view bytes) {
    std::size_t i = 0;
    bool header = true;  // the first word may open a header, which runs to its ";"
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (IsBlankChar(c)) {
            ++i;
        } else if (c == '{') {
            if (bytes.size() - i > kModeDirective.size() && UpperAscii(bytes.substr(i, kModeDirective.size())) == kModeDirective &&
                IsBlankChar(bytes[i + kModeDirective.size()]))
                return true;
            const std::size_t e = bytes.find('}', i);
            if (e == std::string_view::npos) return false;
            i = e + 1;
        } else if (c == '(' && i + 1 < bytes.size() && bytes[i + 1] == '*') {
            const std::size_t e = bytes.find("*)", i + 2);
            if (e == std::string_view::npos) return false;
            i = e + 2;
        } else if (c == '/' && i + 1 < bytes.size() && bytes[i + 1] == '/') {
            const std::size_t e = bytes.find('\n', i);
            if (e == std::string_view::npos) return false;
            i = e + 1;
        } else if (IsWordChar(c)) {
            std::size_t j = i;
            while (j < bytes.size() && IsWordChar(bytes[j])) ++j;
            const std::string w = UpperAscii(bytes.substr(i, j - i));
            if (header && (w == "UNIT" || w == "PROGRAM" || w == "LIBRARY" || w == "PACKAGE")) {
                const std::size_t e = bytes.find(';', j);
                if (e == std::string_view::npos) return false;
                i = e + 1;
            } else if (w == "INTERFACE") {
                i = j;
            } else {
                return false;
            }
            header = false;
        } else {
            return false;
        }
    }
    return false;
}

bool StartsWithWord(std::string_view up, std::size_t at, std::string_view word) {
    if (up.compare(at, word.size(), word) != 0) return false;
    const std::size_t q = at + word.size();
    if (q == up.size()) return true;
    const char c = up[q];
    return !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
}

// After the line when the header statement ends it (afterFits) and no comment runs on past it,
// else before it when no comment is open there.
HeaderSwitch OutsideComments(EngineState& e, bool afterFits, bool commentBefore) {
    if (afterFits && !CommentOpenAtLineEnd(e)) return HeaderSwitch::AfterLine;
    if (!commentBefore) return HeaderSwitch::BeforeLine;
    const TTextStream* r = e.SourceReaders[0].get();
    const std::size_t ahead = e.Reader.PendingLines[0].size() + (e.Reader.HeldLine ? 1 : 0);
    const std::size_t line = r != nullptr && r->LinesRead() > ahead ? r->LinesRead() - ahead : 0;
    GiveUpFile(e, "*** " + NamePart(e.FileNames[0]) + " line " + std::to_string(line) +
                      ": comments run on around the header line: no place for the exceptions switch: file left "
                      "unchanged");
    return HeaderSwitch::None;
}

}  // namespace

bool NamesModeWithoutExceptions(std::string_view line) {
    // Asked for every line; most hold no directive at all.
    if (line.find("{$") == std::string_view::npos) return false;
    const std::string up = UpperAscii(line);
    for (std::size_t p = up.find(kModeDirective); p != std::string::npos;
         p = up.find(kModeDirective, p + 1)) {
        std::size_t i = p + kModeDirective.size();
        if (i >= up.size() || !IsBlankChar(up[i])) continue;  // {$MODESWITCH ...}
        while (i < up.size() && IsBlankChar(up[i])) ++i;
        std::size_t j = i;
        while (j < up.size() && IsLetterChar(up[j])) ++j;
        const std::string_view name = std::string_view(up).substr(i, j - i);
        for (std::string_view mode : kModesWithoutExceptions)
            if (name == mode) return true;
        return false;
    }
    return false;
}

void NoteModeLine(EngineState& e, const std::string& line) {
    // A mode set in an include holds after it as well: the switch follows the include's line.
    if (e.CleanMode) return;
    if (NamesModeWithoutExceptions(line)) e.Reader.ModeSwitchDue = true;
}

void WriteDueModeSwitch(EngineState& e) {
    // An include directive on the mode line: the switch waits for the file's own next line.
    if (!e.Reader.ModeSwitchDue || e.IncludeLevel != 0) return;
    e.Reader.ModeSwitchDue = false;
    if (e.Reader.HeaderPending || e.CleanMode || FileGivenUp(e)) return;
    WriteInsertedLine(e, ExceptionsSwitchLine());
}

HeaderSwitch DecideHeaderSwitch(EngineState& e, std::string_view up, bool commentBefore) {
    if (e.Reader.HeaderSwitchDecided || e.CleanMode || e.IncludeLevel != 0 || FileGivenUp(e))
        return HeaderSwitch::None;
    std::size_t a = 0;
    while (a < up.size() && IsBlankChar(up[a])) ++a;
    if (a == up.size()) return HeaderSwitch::None;  // no code yet
    e.Reader.HeaderSwitchDecided = true;
    const TTextStream* r = e.SourceReaders[0].get();
    if (r == nullptr || r->IsUTF16 || NamesHonouredMode(r->Bytes())) return HeaderSwitch::None;
    if (StartsWithWord(up, a, "PACKAGE")) return HeaderSwitch::None;
    for (std::string_view w : {std::string_view("UNIT"), std::string_view("PROGRAM"),
                               std::string_view("LIBRARY")}) {
        if (!StartsWithWord(up, a, w)) continue;
        const std::size_t s = up.find(';', a + w.size());
        if (s == std::string_view::npos) return OutsideComments(e, false, commentBefore);
        for (std::size_t i = s + 1; i < up.size(); ++i)
            if (!IsBlankChar(up[i])) return OutsideComments(e, false, commentBefore);
        return OutsideComments(e, true, commentBefore);
    }
    return OutsideComments(e, false, commentBefore);  // a program without a header
}

void WriteHeaderSwitch(EngineState& e) {
    NoteInsertedText(e, InsertedText::ForUnit);
    WriteInsertedLine(e, ExceptionsSwitchLine());
}

}  // namespace kes
