#pragma once
// A user's own PROFILE code where it would clash with what instrumentation inserts: a uses
// clause that names one of the measurement units itself (the patched clause would name it
// twice), or a uses clause whose USES word or closing ";" stands in a branch of a conditional
// on PROFILE (compiled with PROFILE, the clause the engine patched, or the uses line it added,
// is not the one the compiler reads). The user's text is read as the compiler reads it, line
// by line, comments and strings as comment_reading.h reads them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/state/line_scan_state.h"

namespace kes {

enum class ProfileClash : std::uint8_t {
    None,
    NamesMeasureUnit,   // Unit holds the name as the clause writes it
    ClauseOnProfile,
};

struct ProfileClashFound {
    ProfileClash Kind = ProfileClash::None;
    std::string Unit;
};

// Reads one line of the user's text (nothing inserted in it). PackageWords: REQUIRES and
// CONTAINS open clauses too (a package source). The first clash of the line is returned.
// Letters: LettersIn of Line, where the caller has it.
ProfileClashFound ScanUserProfileLine(UserProfileScan& Scan, std::string_view Line, bool PackageWords,
                                      std::uint32_t Letters = kLettersUnknown);

}  // namespace kes
