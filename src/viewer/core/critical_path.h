#pragma once
// The critical path below a routine without its window: the chain reached by following always
// the first entry of the callee list, at most ten boxes, and where the narrow path window
// stands beside the call graph.
#include <array>
#include <cstdint>

#include "viewer/core/mess_data.h"

namespace kes {

inline constexpr std::int32_t kPathBoxes = 10;
inline constexpr std::int32_t kPathRowPitch = 56;
inline constexpr std::int32_t kPathDesignHeight = 618;
inline constexpr std::int32_t kPathDesignWidth = 146;
inline constexpr const char* kPathCaption = "Critical Path";
inline constexpr const char* kPathEtc = "etc., etc., etc.";

struct TCriticalPath {
    bool Changed = false;   // false: record 0, the window stays as it is
    bool Visible = false;   // false: the start routine calls nothing, the window is hidden
    std::int32_t StartCount = 0;
    std::array<std::int32_t, kPathBoxes> Records{};  // rows 0 .. Filled - 1
    std::int32_t Filled = 0;
    bool Etc = false;       // the path goes on beyond the tenth box
    std::int32_t Rows = 0;  // boxes plus the "etc." row
    std::int32_t ClientHeight = 0;
    std::int32_t Left = 0, Top = 0;
};

// The path from record r with the window's corner asked at (x, y); initialHeight and width
// are the window's as created and as it is.
TCriticalPath CriticalPathFrom(const TMessTables& t, std::int32_t r, std::int32_t x, std::int32_t y,
                               std::int32_t initialHeight = kPathDesignHeight,
                               std::int32_t windowWidth = kPathDesignWidth);

// A box of a peer without a record in the run offers nothing to click.
inline bool PeerClickable(std::int32_t methodIndex) { return methodIndex != PeerUnknown; }

}  // namespace kes
