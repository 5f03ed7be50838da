/*
 * Writes the procedure-list lines for measured routines, //PROFILE-BEGIN blocks and
 * initialization/finalization parts, and hands out their numbers. Each writer stores
 * NextProcNumber in ProcNumbers at the clamped nesting level and writes one line to ProcListStream
 * when a stream is open. WriteListLine leaves the advance to the caller's NextNumber, while
 * WritePartLine advances itself. A routine of an include file reuses the number stored under its
 * key in IncFiler->SharedNumbers. RoutineNameList supplies the count of earlier same-named
 * routines.
 */
#include "instrumenter/engine/structure/proc_list.h"

#include "instrumenter/engine/state/include_state.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "support/utf8_stream.h"

namespace kes {

namespace {

// Clamps NestLevel into 0..kMaxLevel for use as an index; a negative level gives 0.
int Level(const EngineState& e) {
    if (e.NestLevel < 0) return 0;
    return e.NestLevel > kMaxLevel ? kMaxLevel : e.NestLevel;
}

int IncLevel(const EngineState& e) {
    if (e.IncludeLevel < 0) return 0;
    return e.IncludeLevel > kMaxLevel ? kMaxLevel : e.IncludeLevel;
}

void WriteList(EngineState& e, const std::string& line) {
    if (e.ProcListStream) e.ProcListStream->WriteLn(line);
}

// The entry line carries the number in 16 bits: a number beyond that would collide with the
// stamp. The file goes back unchanged; the walker's limit check after the file then stops the
// run with the limit lines and the message box.
bool CheckNumberFits(EngineState& e) {
    if (e.NextProcNumber <= kMaxProcNumber) return true;
    GiveUpFile(e, "*** Procedure numbers above " + std::to_string(kMaxProcNumber) + " needed in " +
                      e.FileNames[IncLevel(e)] + ": file left unchanged");
    return false;
}

// The key of a routine of an include file (level inc > 0); empty outside include files.
std::string SharedKey(const EngineState& e, int l, int inc) {
    if (inc == 0 || !e.IncFiler || e.CleanMode) return {};
    std::string k = e.FileNames[inc] + "\n" + std::to_string(e.StartLines[l]) + "\n" + e.ClassParts[l];
    for (int i = 0; i <= l; ++i) k += "\n" + e.RoutineNames[i];
    return k;
}

}  // namespace

// For example, unit "Main", an empty class part and name "Run" give "MAIN-RUN".
std::string ListName(std::string_view unitName, std::string_view classPart,
                     std::string_view levelZeroName) {
    std::string s(unitName);
    s += "-";
    s += classPart;
    s += levelZeroName;
    return UpperAscii(s);
}

std::string BuildListLine(bool activate, std::int32_t number, std::string_view unitName,
                          std::string_view classPart, const std::vector<std::string>& names,
                          std::int32_t sameNameCount, std::string_view fileName,
                          std::int32_t startLine) {
    std::string s = activate ? "+" : "";
    s += std::to_string(number);
    s += ",";
    s += unitName;
    s += "-";
    s += classPart;
    if (!names.empty()) s += names[0];
    // sameNameCount counts earlier listings, so the second routine of a name is marked #2.
    if (sameNameCount > 0) s += "#" + std::to_string(sameNameCount + 1);
    if (names.size() > 1) {
        s += "(";
        for (std::size_t i = 1; i < names.size(); ++i) {
            if (i > 1) s += "-";
            s += names[i];
        }
        s += ")";
    }
    s += ";";
    s += fileName;
    s += ";";
    s += std::to_string(startLine);
    return s;
}

// For example, "9,U-INITIALIZATION;f.pas;40", with no activation mark.
std::string BuildPartLine(std::int32_t number, std::string_view unitName, std::string_view part,
                          std::string_view fileName, std::int32_t startLine) {
    std::string s = std::to_string(number);
    s += ",";
    s += unitName;
    s += "-";
    s += part;
    s += ";";
    s += fileName;
    s += ";";
    s += std::to_string(startLine);
    return s;
}

std::int32_t CountListedName(const EngineState& e, const std::string& upperName) {
    std::int32_t k = 0;
    for (const std::string& n : e.RoutineNameList)
        if (n == upperName) ++k;
    return k;
}

bool WriteListLine(EngineState& e, bool& hasClass, bool force, std::string& upperName) {
    const int l = Level(e);
    const int inc = IncLevel(e);
    e.ProcNumbers[l] = e.NextProcNumber;
    hasClass = !e.ClassParts[l].empty();
    upperName.clear();
    // ProcNumbers[l] is set even when the routine is not listed, so the entry and exit texts still
    // have a number.
    const bool measured = l == 0 || e.OptLocalProcs || force;
    if (!measured) return false;
    upperName = ListName(e.UnitNames[inc], e.ClassParts[l], e.RoutineNames[0]);
    const std::string key = SharedKey(e, l, inc);
    if (!key.empty()) {
        const auto it = e.IncFiler->SharedNumbers.find(key);
        if (it != e.IncFiler->SharedNumbers.end()) {
            // Listed by an earlier unit: its number again, and none used up here (the caller's
            // NextNumber after the routine, or before a block, takes back what this gives).
            e.ProcNumbers[l] = it->second;
            --e.NextProcNumber;
            --e.MeasuredCount;
            e.Reader.ActivateFlag = false;
            return true;
        }
    }
    // Only a new number is checked; a reused one was checked when first listed.
    if (!CheckNumberFits(e)) return false;
    std::vector<std::string> names(e.RoutineNames.begin(), e.RoutineNames.begin() + l + 1);
    WriteList(e, BuildListLine(e.Reader.ActivateFlag, e.NextProcNumber, e.UnitNames[inc],
                               e.ClassParts[l], names, CountListedName(e, upperName),
                               e.FileNames[inc], e.StartLines[l]));
    // Later units that include the same file find this number under the same key.
    if (!key.empty()) e.IncFiler->SharedNumbers[key] = e.NextProcNumber;
    // The activation mark applies to one list line only.
    e.Reader.ActivateFlag = false;
    return true;
}

static void WritePartLine(EngineState& e, std::string_view part) {
    const int l = Level(e);
    const int inc = IncLevel(e);
    e.ProcNumbers[l] = e.NextProcNumber;
    if (!CheckNumberFits(e)) return;
    WriteList(e, BuildPartLine(e.NextProcNumber, e.UnitNames[inc], part, e.FileNames[inc],
                               e.StartLines[l]));
    // Part lines use up their number here, unlike WriteListLine, whose callers advance.
    NextNumber(e);
}

void WriteInitializationListLine(EngineState& e) { WritePartLine(e, "INITIALIZATION"); }

void WriteFinalizationListLine(EngineState& e) { WritePartLine(e, "FINALIZATION"); }

void NextNumber(EngineState& e) {
    ++e.NextProcNumber;
    ++e.MeasuredCount;
}

// Reads the number at the clamped level, the same slot the list writers filled.
std::string CurrentNumberText(const EngineState& e) {
    return std::to_string(e.ProcNumbers[Level(e)]);
}

}  // namespace kes
