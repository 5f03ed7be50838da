/*
 * Decides whether a message-dialog call may be redirected to the measurement unit. While lines are
 * read, NoteOwnDialogRoutine finds FUNCTION or PROCEDURE headers whose last name part equals a
 * dialog kind's call name and sets that kind's bit in Routine.OwnDialogKinds. DialogCallFits then
 * refuses every call of a kind whose bit is set, and otherwise checks the argument list on the
 * line against the counts the unit's routines take.
 */
#include "instrumenter/engine/structure/dialog_calls.h"

#include <string>

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"

namespace kes {

namespace {

bool IsDialogKind(RedirectKind kind) {
    return kind == RedirectKind::MessageDlg || kind == RedirectKind::MessageDlgPos ||
           kind == RedirectKind::MessageDlgPosHelp;
}

std::uint8_t KindBit(RedirectKind kind) {
    // The bit is the kind's enumerator value as a shift, so a kind with value 2 gives mask 4.
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind));
}

bool IsNameChar(char c) { return IsLetterChar(c) || (c >= '0' && c <= '9'); }

bool MayNameDialog(std::string_view line) {
    // OR-ing 0x20 folds ASCII upper case to lower, so "MessageDlg" and "MSGDLG" both pass this
    // cheap test made before the line is upper-cased.
    for (std::size_t i = 0; i + 3 <= line.size(); ++i)
        if ((line[i] | 0x20) == 'd' && (line[i + 1] | 0x20) == 'l' && (line[i + 2] | 0x20) == 'g')
            return true;
    return false;
}

// The last part of the (possibly qualified) name that follows a routine keyword at index i.
std::string DeclaredName(std::string_view up, std::size_t i) {
    std::string name;
    while (i < up.size()) {
        while (i < up.size() && IsBlankChar(up[i])) ++i;
        std::size_t j = i;
        while (j < up.size() && IsNameChar(up[j])) ++j;
        // No name character here ends the walk, so a keyword with nothing after it yields "" and a
        // trailing dot keeps the part before it.
        if (j == i) break;
        name.assign(up.substr(i, j - i));
        while (j < up.size() && IsBlankChar(up[j])) ++j;
        // For "PROCEDURE TFORM1.MESSAGEDLG(" the walk takes TFORM1, sees the dot, takes
        // MESSAGEDLG, stops at '(' and returns MESSAGEDLG.
        if (j >= up.size() || up[j] != '.') break;
        i = j + 1;
    }
    return name;
}

void NoteAfterKeyword(EngineState& e, std::string_view up, std::string_view keyword) {
    std::size_t from = 0;
    for (;;) {
        const std::int32_t p = FindWord(keyword, up.substr(from));
        if (p == 0) return;
        // FindWord gives a 1-based position within the tail, 0 when absent, so after is the
        // absolute index just past the keyword.
        const std::size_t after = from + static_cast<std::size_t>(p) - 1 + keyword.size();
        const std::string name = DeclaredName(up, after);
        for (int k = 0; k < kRedirectKindCount; ++k) {
            const RedirectKind kind = RedirectKindAt(k);
            if (IsDialogKind(kind) && name == RedirectCallName(kind))
                e.Routine.OwnDialogKinds |= KindBit(kind);
        }
        // Resuming past the keyword checks each occurrence once and ends the loop.
        from = after;
    }
}

// Argument counts of the measurement unit's routines of each dialog kind.
bool CountFits(RedirectKind kind, int count) {
    switch (kind) {
        case RedirectKind::MessageDlg: return count >= 4 && count <= 6;
        case RedirectKind::MessageDlgPos: return count == 6;
        case RedirectKind::MessageDlgPosHelp: return count == 7;
        default: return true;
    }
}

int MaxCount(RedirectKind kind) { return kind == RedirectKind::MessageDlgPosHelp ? 7 : 6; }

}  // namespace

void NoteOwnDialogRoutine(EngineState& e, std::string_view line, std::uint32_t letters) {
    if (letters == kLettersUnknown) letters = LettersIn(line);
    // The letters mask drops lines lacking D, L or G before any substring search.
    if (!MayHold(letters, WordLetters("DLG")) || !MayNameDialog(line)) return;
    const std::string up = UpperAscii(line);
    NoteAfterKeyword(e, up, "FUNCTION");
    NoteAfterKeyword(e, up, "PROCEDURE");
}

bool DialogCallFits(const EngineState& e, RedirectKind kind, std::string_view up, std::int32_t p,
                    std::int32_t n) {
    if (!IsDialogKind(kind)) return true;
    if (e.Routine.OwnDialogKinds & KindBit(kind)) return false;
    // p is 1-based, so this is the index just past the call name.
    std::size_t i = static_cast<std::size_t>(p - 1 + n);
    while (i < up.size() && IsBlankChar(up[i])) ++i;
    if (i >= up.size()) return true;  // the arguments follow on a later line
    // Anything but '(' here, such as the name passed as a value or a call without arguments, keeps
    // its call.
    if (up[i] != '(') return false;
    // count starts at 1 because commas separate arguments; brackets raise depth so commas inside
    // nested calls or set constructors are not counted.
    int depth = 0, count = 1;
    bool empty = true;
    for (++i; i < up.size(); ++i) {
        const char c = up[i];
        // A quoted string is skipped whole so its commas and brackets do not count; a doubled
        // quote simply opens a new string after the first closes.
        if (c == '\'') {
            const std::size_t q = up.find('\'', i + 1);
            if (q == std::string_view::npos) break;
            i = q;
            empty = false;
            continue;
        }
        // A line comment ends the scan as if the line ended there.
        if (c == '/' && i + 1 < up.size() && up[i + 1] == '/') break;
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') {
            // Example: MESSAGEDLG('HI', MTINFORMATION, [MBOK], 0) has three top-level commas, so
            // count is 4, within MessageDlg's 4 to 6; "()" leaves empty set and is refused.
            if (depth == 0) return !empty && CountFits(kind, count);
            --depth;
        }
        if (depth == 0 && c == ',') {
            ++count;
            // No routine of the unit takes a set or an open array second.
            if (count == 2) {
                std::size_t j = i + 1;
                while (j < up.size() && IsBlankChar(up[j])) ++j;
                if (j < up.size() && up[j] == '[') return false;
            }
        }
        if (!IsBlankChar(c)) empty = false;
    }
    return count <= MaxCount(kind);  // the call goes on on a later line
}

}  // namespace kes
