#pragma once
// The remover of inserted texts, on top of the line reader: a file that carries the header of an
// instrumented file gives its lines back without what an earlier instrumentation inserted
// (lines dropped, split parts joined, patched texts put back), and instrumenting writes the
// header before the file's first line.
#include <string>

namespace kes {

struct EngineState;

// Acts on //PROFILE-ACTIVATE and copies a //PROFILE-NO region; true: the source ended inside it.
bool CopyProfileNoRegion(EngineState& e, std::string& Line);
// The next line without inserted text. False: Line is delivered, the caller processes and
// writes it. True: nothing is left to deliver (the source ended inside a //PROFILE-NO region,
// with its "//PROFILE-YES" line, or right after dropped inserted lines); every line up to there
// is written and the caller stops without writing. Call only while AtEndOfSource is false.
// Inserted lines go, a uses patch and a redirected call come back as they were, and the parts
// of a split line are joined again: all recognised by their exact texts. Any other text, a
// user's own PROFILE conditionals too, comes back byte for byte. When instrumenting, a user's
// PROFILE code that would clash with the inserted text gives the file up. The reader's hooks,
// where set (Reader.Hooks), run before each line is read (BeforeLine) and with the line
// delivered (LineRead).
bool GetSourceLine(EngineState& e, std::string& Line);

// Clean leaves a file without the header as it is: a "*** " line names the first line that
// still holds an inserted text no user writes, if any.
void ReportUnmarkedLeftovers(EngineState& e, const std::string& FileName);

}  // namespace kes
