#pragma once
// State of the routine headers, bodies, unit driver, initialization parts; part of the engine state, reset where the run or the file starts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

struct RoutineState {
    // The line that opens a body (found by the declaration scan), later the line that closes it.
    std::string LastLine;
    // The cleaned upper-cased copy of the body's opening line, when the declaration scan keeps
    // it (an asm statement on that line then counts as an opener); empty otherwise.
    std::string LastLineUp;
    // The rest of a split header line, taken by the next declaration-scan step instead of a read.
    std::string PendingLine;
    // LastLine holds the body's opening line, found with its header on that line (kept whole,
    // so that Clean gives it back as it was): the next declaration scan returns it, with
    // PendingDepth as the block depth after it.
    bool BodyPending = false;
    std::int32_t PendingDepth = 0;
    // An initialization or finalization part began in this file: no //PROFILE-BEGIN blocks from
    // here on.
    bool InInitPart = false;
    // The body scan gave up in this file (end of source in a body, //PROFILE-END missing): the
    // rest of the file has been copied and nothing more may be written by the callers.
    bool Aborted = false;
    // Per nesting level: the branch of a conditional on PROFILE that holds the header (see
    // ProfileBranchAt); a body whose BEGIN or END stands in another one is not measured.
    std::array<std::int64_t, 32> HeaderBranch{};
    // Dialog kinds (bits by RedirectKind) that the file declares routines of: their calls stay.
    std::uint8_t OwnDialogKinds = 0;
};

}  // namespace kes
