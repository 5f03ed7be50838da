/*
 * Walks from record r to the first callee of each record in turn and stores up to kPathBoxes
 * record numbers. It then sizes and places the path window from the number of rows.
 */
#include "viewer/core/critical_path.h"

namespace kes {

TCriticalPath CriticalPathFrom(const TMessTables& t, std::int32_t r, std::int32_t x, std::int32_t y,
                               std::int32_t initialHeight, std::int32_t windowWidth) {
    TCriticalPath p;
    if (r == 0) return p;
    p.Changed = true;
    std::int32_t n = t.Rec(r).CalleeCount;
    p.StartCount = n;
    if (n <= 0) return p;
    p.Visible = true;
    p.Left = x;
    p.Top = y;
    p.Records[0] = r;
    std::int32_t k = 1;
    // The box limit ends the walk, also when the first callees form a cycle.
    while (n > 0 && k < kPathBoxes) {
        r = t.Rec(r).CalleesList.Peers[0].PeerProc;
        p.Records[static_cast<std::size_t>(k)] = r;
        n = t.Rec(r).CalleeCount;
        // A record that calls nothing is stored but not counted: a start whose first callee is a
        // leaf ends with k 1, Filled 2 and Rows 2. At the limit k is 10, giving ten boxes and an
        // eleventh etc. row.
        if (n > 0) ++k;
    }
    p.Etc = k == kPathBoxes;
    p.Filled = p.Etc ? kPathBoxes : k + 1;
    p.Rows = k + 1;
    p.ClientHeight = p.Rows * kPathRowPitch + 6;
    const std::int32_t h = initialHeight / 2;
    if (p.Rows > 5) {
        // Each row beyond five moves the window up one row pitch.
        p.Top = y + h - 20 - (p.Rows - 5) * kPathRowPitch;
    } else {
        p.Top = y + h - 10;
        if (p.Rows < 5 && p.StartCount < 6) {
            p.Left -= windowWidth;
            p.Top += 40;
        }
    }
    return p;
}

}  // namespace kes
