#pragma once
// The call graph without its window: one routine of the loaded run in the middle, up to fifteen
// callers above and fifteen callees below in fixed slots, a summary text for a sixteenth entry,
// and the back and forward history of the routines shown. The window (viewer/call_graph_window.h) draws
// what this holds and calls the entry points from its handlers.
#include <array>
#include <cstdint>
#include <string>

#include "support/int_queue.h"
#include "support/proc_box.h"
#include "viewer/core/mess_data.h"

namespace kes {

inline constexpr std::int32_t kGraphSlots = 15;
inline constexpr std::int32_t kGraphCentreX = 392;
inline constexpr const char* kCallGraphCaption = "Kestrinor - CallGraph";
inline constexpr const char* kRestUnit = "_Rest";

// Where a slot's box stands and what joins it to the middle.
struct TSlotGeometry {
    std::int32_t BoxLeft;
    bool HasBus;
    std::int32_t BusFrom, BusTo;  // x range of the bus segment
};
const TSlotGeometry& SlotGeometry(std::int32_t slot);  // 0..14
bool InnerRow(std::int32_t slot);                      // slots 0..6

// One side's vertical positions.
struct TSideGeometry {
    std::int32_t BoxTopInner, BoxTopOuter;
    std::int32_t LineTopInner, LineBottomInner, LineTopOuter, LineBottomOuter;
    std::int32_t CallTopInner, CallTopOuter, TimeTopInner, TimeTopOuter;
    std::int32_t BusTop;
};
const TSideGeometry& CallerGeometry();
const TSideGeometry& CalleeGeometry();

struct TGraphSlot {
    bool Visible = false;
    TShapeStil Stil = stSlowCaller;
    std::int32_t MethodIndex = 0;
    std::string Unit, Class, Method;
    bool Recursive = false;
    std::string CallsText, TimeText;
};

struct TGraphSide {
    std::array<TGraphSlot, kGraphSlots> Slots;
    bool ConnectorVisible = false;  // Shape31 / Shape32
    bool SummaryVisible = false;    // OtherCallers / OthersCalled
    std::string SummaryText;
};

// The first slot a list of n entries starts in: the centre for an odd count or sixteen, else
// the left neighbour of the centre, so every count fills the rows symmetrically.
std::int32_t FirstSlot(std::int32_t n);
// "+ 27 other procedures with 1.234 ms" (and " Cycles" in cycles mode).
std::string SummaryText(const TMessTables& t, const TCallData& aggregate);

class TCallGraphModel {
public:
    explicit TCallGraphModel(const TMessTables* tables = nullptr) : t_(tables) {}
    void SetTables(const TMessTables* tables) { t_ = tables; }
    const TMessTables* Tables() const { return t_; }

    // Written by the viewer before it opens the graph.
    std::string GraphRunText;
    std::int32_t GraphMethodCount = 0;

    std::int32_t CurrentRecord = 0;
    TIntQueue BackHistory, ForwardHistory;
    bool BackEnabled = false, NextEnabled = false;

    // The procedure row (row 1 of the grid, 15 columns) and what stands beside it.
    std::array<std::string, kGraphSlots> RowTexts;
    bool RowEnabled = true;
    bool RekuKenn = false;
    TGraphSide Callers, Callees;

    void Reset();
    void PrepareGraph(std::int32_t r);
    void SetzeCaller(std::int32_t r);
    // A box of the graph or of the critical path was clicked: that routine becomes the middle.
    void CallGraphAnzeigen(std::int32_t methodIndex);
    // Back and Next; nothing happens while the button would be disabled.
    bool Zurueck();
    bool Vorwaerts();
    void ResetHistory();
    // The procedure row was released: true when the critical path is to be shown.
    bool RowClickOpensPath(bool rightButton) const { return GraphMethodCount != 0 && !rightButton && RowEnabled; }

private:
    void FillSide(TGraphSide& side, const TCallDataA& list, std::int32_t n, TShapeStil firstStil);
    const TMessTables* t_;
    TMessTables empty_;
};

}  // namespace kes
