/*
 * Reads and writes the source lines of the file in work at each include level, and keeps whether
 * that file has been given up. GiveUpFile sets the give-up flags in the reader state, FileGivenUp
 * reads them, and ResetGiveUp clears them along with the recorded give-up line.
 */
#include "instrumenter/engine/source_io.h"

#include "instrumenter/engine/state.h"

namespace kes {

// First cut: the streams arrive with the text stream module.
std::int32_t OpenSourcePair(EngineState&, const std::string&, std::string& BackupName, bool,
                            std::string&, std::int32_t&, bool&, bool&, std::uint8_t) {
    BackupName.clear();
    return 0;
}
void ReadRawLine(EngineState& e, std::string& Line) {
    Line.clear();
    // Counts the line at the current include level, so each level keeps its own count.
    ++e.LineCounter[e.IncludeLevel];
}
void PeekSourceLine(EngineState&) {}
bool AtEndOfSource(EngineState&) { return true; }
void WriteSourceLine(EngineState&, const std::string&) {}
void WriteSourceText(EngineState&, const std::string&) {}
bool CopyProfileNoRegion(EngineState&, std::string&) { return false; }
bool GetSourceLine(EngineState&, std::string& Line) {
    Line.clear();
    return false;
}
void RepairIfndefLine(std::string&) {}
std::int32_t CleanSource(EngineState&) { return 0; }
void GiveUpFile(EngineState& e, const std::string&, bool StopRun) {
    e.Reader.GivenUp = true;
    // ORed in: a later call with StopRun false keeps a stop that an earlier call asked for; only
    // ResetGiveUp clears it.
    e.Reader.GiveUpStopsRun = e.Reader.GiveUpStopsRun || StopRun;
}
bool FileGivenUp(const EngineState& e) { return e.Reader.GivenUp; }
void ResetGiveUp(EngineState& e) {
    e.Reader.GivenUp = false;
    e.Reader.GiveUpStopsRun = false;
    e.Reader.GiveUpLine.clear();
}
std::int32_t CloseSourceLevel(EngineState&, int, bool) { return 0; }
void RestoreOpenLevels(EngineState&) {}
void RestartLevelZero(EngineState&) {}

}  // namespace kes
