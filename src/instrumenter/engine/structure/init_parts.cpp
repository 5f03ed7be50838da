/*
 * Inserts a measurement list line, entry block and exit block into a unit's initialization and
 * finalization parts. ReadPartLine classifies the part's first line. That class decides whether
 * the entry block goes before or after the line. It also decides whether the rest is instrumented
 * by InstrumentBody or passed through by ScanToPartEnd, which tracks Structure.BlockDepth. Each
 * step stops as soon as the source ends. A FINALIZATION reached from the initialization hands over
 * to InstrumentFinalization, which places the blocks the same way but never uses ScanToPartEnd.
 */
#include "instrumenter/engine/structure/init_parts.h"

#include "instrumenter/engine/reading/inserted_lines.h"
#include "instrumenter/engine/structure/proc_list.h"
#include "instrumenter/engine/structure/routine_body.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/structure/structure.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"

namespace kes {

namespace {

constexpr std::string_view kFinalization = "FINALIZATION";

bool HoldsFinalization(std::string_view up) {
    // Only the first occurrence is tested; MatchPartWord must give nonzero for it at that 1-based
    // position and length.
    const std::size_t p = up.find(kFinalization);
    return p != std::string_view::npos &&
           MatchPartWord(up, static_cast<std::int32_t>(p) + 1,
                         static_cast<std::int32_t>(kFinalization.size())) != 0;
}

// The part's body up to its closing line (left in Routine.LastLine). False: the source ended
// inside it; nothing more may be written for this part (the last closing line is an old one).
bool Body(EngineState& e) {
    // A false result means the source ended inside the part. The routine is marked aborted and the
    // rest of the source is copied unchanged, so callers must return at once.
    if (InstrumentBody(e, false)) return true;
    e.Routine.Aborted = true;
    CopyRestOfSource(e);
    return false;
}

// An asm statement opened on the part's first line is closed by an END of its own.
std::int32_t FirstLineAsmWords(EngineState& e) {
    // The count comes from LastLineUp, which the callers read just after ReadPartLine.
    const std::int32_t n = CountAsmWords(e.Routine.LastLineUp);
    e.Routine.LastLineUp.clear();
    return n;
}

// The entry block, then the part's opening line.
void EnterBefore(EngineState& e, const std::string& line) {
    WriteEntryBlock(e, false);
    WriteSourceLine(e, line);
}

// The part's closing line, with the exit block just before its END.
void ExitBeforeEnd(EngineState& e, std::string& last) {
    SplitBeforeEnd(e, last);
    WriteExitBlock(e);
    WriteSourceLine(e, last);
}

}  // namespace

void SplitBeforeEnd(EngineState& e, std::string& line) {
    const std::int32_t ep = e.Structure.EndPos;
    // EndPos is the 1-based column of the END. A value of 1 or less leaves nothing before it, and
    // a column past line.size()+1 cannot be on this line, so the line stays whole.
    if (ep <= 1 || static_cast<std::size_t>(ep) > line.size() + 1) return;
    const std::size_t n = static_cast<std::size_t>(ep) - 1;
    const std::string before = line.substr(0, n);
    if (IsBlankLine(before)) return;
    // The END keeps its column.
    WriteSplitHead(e, before, n);
    // Example: for "  X := 1; END;" with EndPos 11, n is 10 and "  X := 1; " is written as the
    // head. The line becomes ten spaces, then "END;".
    line = std::string(n, ' ') + line.substr(n);
}

int ScanToPartEnd(EngineState& e, std::string& line) {
    auto& st = e.Structure;
    std::string up;
    while (!AtEndOfSource(e)) {
        // A true result means no line came, the same end-of-source outcome as leaving the loop.
        if (GetSourceLine(e, line)) return kPartEndOfSource;
        // A true result from ScanBodyLine means the line was dealt with there, so it gets no block
        // counting.
        if (ScanBodyLine(e, line, up)) continue;
        // Fewer than three characters can hold neither END nor FINALIZATION, so such a line passes
        // straight through.
        if (up.size() < 3) {
            WriteSourceLine(e, line);
            continue;
        }
        const bool final = HoldsFinalization(up);
        st.BlockDepth += CountAsmWords(up);
        CountBlocks(e, up, false);
        // With the depth still positive the part is open. A FINALIZATION here ends the
        // initialization without an END of its own, and the depth is reset for the finalization.
        if (st.BlockDepth > 0) {
            if (final) {
                st.BlockDepth = 0;
                return kPartFinalization;
            }
            WriteSourceLine(e, line);
            continue;
        }
        // The depth fell to zero or below, so this line holds the part's closing END. It is
        // returned unwritten so the caller can put the exit block before it.
        return kPartBelowZero;
    }
    return kPartEndOfSource;
}

void InstrumentInitialization(EngineState& e) {
    auto& st = e.Structure;
    // partDepth counts the part's own level plus asm statements opened on its first line.
    st.BlockDepth = 0;
    e.Routine.InInitPart = true;
    bool started = false, exitWritten = false, finalFollows = false;
    std::string line;
    std::string& last = e.Routine.LastLine;
    const int r = ReadPartLine(e, line);
    const std::int32_t asmWords = FirstLineAsmWords(e);
    std::int32_t partDepth = 1;
    switch (r) {
        // Only the first line is handled here; ScanToPartEnd below passes the rest through and the
        // exit block goes in at the part's end.
        case kPartPlain:
            WriteInitializationListLine(e);
            EnterBefore(e, line);
            partDepth += asmWords;
            started = true;
            break;
        // The body runs to its closing line, written as it is, and the exit block still waits for
        // the end the scan finds.
        case kPartNoBegin:
            WriteInitializationListLine(e);
            EnterBefore(e, line);
            st.BlockDepth += asmWords;
            if (!Body(e)) return;
            WriteSourceLine(e, last);
            started = true;
            break;
        // A BEGIN alone on its line is written first, so the list line and entry block follow it
        // inside the block.
        case kPartBeginAlone:
            WriteSourceLine(e, line);
            WriteInitializationListLine(e);
            WriteEntryBlock(e, false);
            if (!Body(e)) return;
            ExitBeforeEnd(e, last);
            started = exitWritten = true;
            break;
        case kPartBeginSplit:
            WriteInitializationListLine(e);
            EnterBefore(e, line);
            st.BlockDepth += asmWords;
            if (!Body(e)) return;
            ExitBeforeEnd(e, last);
            started = exitWritten = true;
            break;
        // Here the exit block follows the closing line instead of being split in before its END.
        case kPartCodeBeforeBegin:
            WriteInitializationListLine(e);
            EnterBefore(e, line);
            st.BlockDepth += asmWords;
            if (!Body(e)) return;
            WriteSourceLine(e, last);
            WriteExitBlock(e);
            started = exitWritten = true;
            break;
        // An empty initialization writes no blocks. The FINALIZATION line's number is recorded, as
        // the INITIALIZATION line's was before this call.
        case kPartFinalization:
            WriteSourceLine(e, line);
            e.StartLines[e.NestLevel] = e.LineCounter[e.IncludeLevel];
            finalFollows = true;
            break;
        case kPartZero:
            WriteSourceLine(e, line);
            started = exitWritten = true;
            break;
        // The first line already closes the part, so nothing is inserted.
        case kPartBelowZero:
            WriteSourceLine(e, line);
            return;
        default:
            return;
    }
    if (started) {
        // Each started case rescans from partDepth, which includes the first line's asm words only
        // for kPartPlain; the other cases added them to the depth InstrumentBody used.
        st.BlockDepth = partDepth;
        switch (ScanToPartEnd(e, line)) {
            case kPartFinalization:
                // When FINALIZATION closes the initialization with no END, the exit block goes
                // just before the FINALIZATION line.
                if (!exitWritten) WriteExitBlock(e);
                WriteSourceLine(e, line);
                e.StartLines[e.NestLevel] = e.LineCounter[e.IncludeLevel];
                finalFollows = true;
                break;
            case kPartBelowZero:
                // Code before the END is split off so the exit block lands directly before the
                // END.
                SplitBeforeEnd(e, line);
                if (!exitWritten) WriteExitBlock(e);
                WriteSourceLine(e, line);
                return;
            default:
                return;
        }
    }
    if (finalFollows) InstrumentFinalization(e);
}

void InstrumentFinalization(EngineState& e) {
    auto& st = e.Structure;
    e.Routine.InInitPart = true;  // no blocks here either, with or without an initialization
    std::string line;
    std::string& last = e.Routine.LastLine;
    const int r = ReadPartLine(e, line);
    // One level for the part, plus asm statements opened on its first line, set before
    // InstrumentBody reads on.
    st.BlockDepth = 1 + FirstLineAsmWords(e);
    switch (r) {
        // Both put the entry block before the line and split the exit block in before the closing
        // END.
        case kPartPlain:
        case kPartBeginSplit:
            WriteFinalizationListLine(e);
            EnterBefore(e, line);
            if (!Body(e)) return;
            ExitBeforeEnd(e, last);
            break;
        case kPartBeginAlone:
            WriteFinalizationListLine(e);
            WriteSourceLine(e, line);
            WriteEntryBlock(e, false);
            if (!Body(e)) return;
            ExitBeforeEnd(e, last);
            break;
        // The closing line is written whole and the exit block follows it.
        case kPartNoBegin:
        case kPartCodeBeforeBegin:
            WriteFinalizationListLine(e);
            EnterBefore(e, line);
            if (!Body(e)) return;
            WriteSourceLine(e, last);
            WriteExitBlock(e);
            break;
        // A part closed on its first line gets no blocks.
        case kPartBelowZero:
        case kPartZero:
            WriteSourceLine(e, line);
            break;
        default:
            break;
    }
}

// Same work as InstrumentFinalization under a second name.
void StartFinalizationPart(EngineState& e) { InstrumentFinalization(e); }

}  // namespace kes
