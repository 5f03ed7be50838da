/*
 * Holds one call graph: PrepareGraph clears both sides and copies the chosen record's column texts
 * into the procedure row. SetzeCaller then fills the caller and callee slots from the record's
 * peer lists and pushes the record onto the back history. CallGraphAnzeigen, Zurueck and Vorwaerts
 * all run these two in that order. Slot positions come from fixed geometry tables, and a null
 * table pointer reads an empty static table instead.
 */
#include "viewer/core/call_graph_model.h"

#include <algorithm>

#include "viewer/core/time_format.h"

namespace kes {

namespace {

// Inner row from the centre out, left and right in steps of 96; outer row between them.
constexpr std::array<TSlotGeometry, kGraphSlots> kSlots{{
    {352, false, 0, 0},
    {256, true, 297, 392},
    {448, true, 392, 489},
    {160, true, 201, 296},
    {544, true, 488, 585},
    {64, true, 104, 209},
    {640, true, 584, 681},
    {304, false, 0, 0},
    {400, false, 0, 0},
    {208, false, 0, 0},
    {496, false, 0, 0},
    {112, false, 0, 0},
    {592, false, 0, 0},
    {16, true, 56, 104},
    {688, true, 680, 729},
}};

constexpr TSideGeometry kCaller{136, 48, 184, 233, 96, 233, 192, 101, 208, 116, 232};
constexpr TSideGeometry kCallee{352, 440, 304, 353, 304, 441, 312, 404, 328, 419, 304};

// Read in place of the real tables while no tables are set, so no method has to check t_ for null
// before reading a record.
const TMessTables& EmptyTables() {
    static const TMessTables t;
    return t;
}

}  // namespace

// Slots outside 0..14 are clamped, so a bad slot gets the geometry of the nearest end slot.
const TSlotGeometry& SlotGeometry(std::int32_t slot) { return kSlots[static_cast<std::size_t>(std::clamp(slot, 0, 14))]; }
bool InnerRow(std::int32_t slot) { return slot >= 0 && slot <= 6; }
const TSideGeometry& CallerGeometry() { return kCaller; }
const TSideGeometry& CalleeGeometry() { return kCallee; }

// Example: three entries start at slot 0 and take the centre, its left and its right neighbour;
// four start at slot 1 and take two boxes on each side.
std::int32_t FirstSlot(std::int32_t n) { return (n % 2 == 1 || n == kMaxPeers) ? 0 : 1; }

std::string SummaryText(const TMessTables& t, const TCallData& aggregate) {
    std::string s = "+ " + IntText(aggregate.PeerCalls) + " " + "other procedures with" + " " +
                    FormatCycles(t, aggregate.PeerTime);
    if (t.CyclesMode) s += std::string(" ") + "Cycles";
    return s;
}

void TCallGraphModel::Reset() {
    // Every side is reset with its slow style; FillSide later gives only the first filled slot its
    // highlighted style.
    for (auto& s : RowTexts) s.clear();
    for (TGraphSide* side : {&Callers, &Callees}) {
        const TShapeStil stil = side == &Callers ? stSlowCaller : stSlowCalled;
        for (TGraphSlot& slot : side->Slots) {
            slot = TGraphSlot{};
            slot.Stil = stil;
        }
        side->ConnectorVisible = false;
        side->SummaryVisible = false;
    }
}

void TCallGraphModel::PrepareGraph(std::int32_t r) {
    Reset();
    const TMessTables& t = t_ ? *t_ : EmptyTables();
    const TMessDaten& rec = t.Rec(r);
    // Record columns 2..15 go to RowTexts[1..14]; slot 0 holds the run text.
    for (std::int32_t c = 2; c <= 15; ++c) RowTexts[static_cast<std::size_t>(c - 1)] = rec.ColumnText(c);
    RowTexts[0] = GraphRunText;
    // The row is disabled when its column-2 text is kRestUnit, and RowClickOpensPath then refuses
    // to open a path from it.
    RowEnabled = RowTexts[1] != kRestUnit;
    RekuKenn = rec.IsRecursive;
}

void TCallGraphModel::FillSide(TGraphSide& side, const TCallDataA& list, std::int32_t n, TShapeStil firstStil) {
    const TMessTables& t = t_ ? *t_ : EmptyTables();
    n = std::clamp(n, 0, kMaxPeers);  // the loader refuses more; a stray count must not reach beyond the list
    const std::int32_t first = FirstSlot(n);
    // An empty list leaves the connector hidden and every slot in its slow style.
    if (n >= 1) {
        side.ConnectorVisible = true;
        side.Slots[static_cast<std::size_t>(first)].Stil = firstStil;
    }
    for (std::int32_t i = 0; i < n && i < kGraphSlots; ++i) {
        const std::int32_t s = first + i;
        if (s >= kGraphSlots) break;  // an even count below 16 never gets here
        const TCallData& e = list.Peers[static_cast<std::size_t>(i)];
        const TMessDaten& p = t.Rec(e.PeerProc);
        TGraphSlot& slot = side.Slots[static_cast<std::size_t>(s)];
        slot.Visible = true;
        slot.MethodIndex = e.PeerProc;
        slot.Unit = p.Unit();
        slot.Class = p.Class();
        slot.Method = p.Method();
        slot.Recursive = p.IsRecursive;
        slot.CallsText = IntText(e.PeerCalls);
        slot.TimeText = FormatCycles(t, e.PeerTime);
    }
    // A full list puts its sixteenth entry, Peers[15], into the summary text instead of a slot,
    // since the loop stops after fifteen.
    if (n == kMaxPeers) {
        side.SummaryText = SummaryText(t, list.Peers[15]);
        side.SummaryVisible = true;
    }
}

void TCallGraphModel::SetzeCaller(std::int32_t r) {
    const TMessTables& t = t_ ? *t_ : EmptyTables();
    // PrepareGraph must run before this, because FillSide writes only the slots it shows, and
    // without Reset the slots of the previous routine would stay visible.
    CurrentRecord = r;
    BackHistory.Push(r);
    // Back is offered only once there is a routine before the current one.
    BackEnabled = BackHistory.Count() > 1;
    const TMessDaten& rec = t.Rec(r);
    FillSide(Callers, rec.CallersList, rec.CallerCount, stCaller);
    FillSide(Callees, rec.CalleesList, rec.CalleeCount, stCalled);
}

void TCallGraphModel::CallGraphAnzeigen(std::int32_t methodIndex) {
    PrepareGraph(methodIndex);
    SetzeCaller(methodIndex);
}

bool TCallGraphModel::Zurueck() {
    if (BackHistory.Count() < 2) return false;
    // The current routine moves to the forward history.
    const std::int32_t x = BackHistory.Pop();
    ForwardHistory.Push(x);
    NextEnabled = true;
    // The previous routine is popped as well, because SetzeCaller pushes it again. A history of n
    // entries thus ends with n-1.
    const std::int32_t y = BackHistory.Pop();
    PrepareGraph(y);
    SetzeCaller(y);
    return true;
}

bool TCallGraphModel::Vorwaerts() {
    if (ForwardHistory.Count() < 1) return false;
    const std::int32_t y = ForwardHistory.Pop();
    // Next stays enabled while more forward entries remain; SetzeCaller pushes y onto the back
    // history again.
    NextEnabled = ForwardHistory.Count() > 0;
    PrepareGraph(y);
    SetzeCaller(y);
    return true;
}

void TCallGraphModel::ResetHistory() {
    BackHistory.Clear();
    ForwardHistory.Clear();
    BackEnabled = false;
    NextEnabled = false;
}

}  // namespace kes
