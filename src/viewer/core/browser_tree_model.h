#pragma once
// The browser and never-called trees without their windows: units, classes and methods as
// nodes, built lazily (units when the tree is filled, a unit's classes and methods when it is
// expanded, dropped when it is collapsed), the progress bar steps, and the texts a selection
// hands to the viewer. A window keeps one TBrowserTreeModel and mirrors it into its widget
// through ITreeObserver.
#include <cstdint>
#include <string>
#include <vector>

#include "support/grid_model.h"
#include "viewer/core/mess_data.h"

namespace kes {

constexpr std::int32_t kNoNode = -1;

struct TTreeNode {
    std::string Text;
    std::int32_t Parent = kNoNode;
    std::int32_t Level = 0;              // 0 unit, 1 class or method of no class, 2 method
    std::vector<std::int32_t> Children;  // in the order added
    bool MarkedHasChildren = false;      // shows an expander before its children exist
    bool Alive = true;
};

// Progress bar of one fill or expansion: Start with the item count and the bar's width in
// pixels; Item after every item; Finish after the last.
struct TTreeProgress {
    std::int32_t Maximum = 0;
    std::int32_t Step = 1;
    std::int32_t Position = 0;
    void Start(std::int32_t count, std::int32_t barWidth);
    bool Item(std::int32_t k);  // True when Position changed
    void Finish();
};

// What the window's widget is told.
class ITreeObserver {
public:
    virtual ~ITreeObserver() = default;
    virtual void TreeCleared() {}
    virtual void NodeAdded(std::int32_t id) { (void)id; }
    // Its children are gone (a collapse); it may be marked as having children again.
    virtual void ChildrenDeleted(std::int32_t id) { (void)id; }
    virtual void UpdateBegun() {}
    virtual void UpdateEnded() {}
    virtual void ProgressChanged(const TTreeProgress& p) { (void)p; }
};

class TBrowserTreeModel {
public:
    void SetObserver(ITreeObserver* o) { observer_ = o ? o : &none_; }

    // The nodes; Node gives null for an id that is not (or no longer) in the tree.
    const TTreeNode* Node(std::int32_t id) const;
    const std::vector<std::int32_t>& Roots() const { return roots_; }
    std::int32_t NodeCount() const;  // alive nodes

    std::int32_t LastUnitNode = kNoNode;
    std::int32_t ExpandingUnitNode = kNoNode;
    std::int32_t CurrentClassNode = kNoNode;
    std::string LastUnitKey;
    std::string LastClassKey;

    // ClearBrowserTree: begins a bulk update, deletes every node, resets the five fields.
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    // AddBrowserChild: a unit node at the end of the top level unless its upper-cased text is
    // that of the last unit.
    void AddChild(const std::string& unitText);
    // AddBrowserNode: a method node under ExpandingUnitNode, under a new class node when the
    // class differs from the last one ("---" hangs it under the unit). Nothing without an
    // expanding unit.
    void AddNode(const std::string& classText, const std::string& methodText);

    // VorAufklappen: True (and the unit's text) when the viewer is to be called for this node:
    // a top-level node of a shown window. The node's children are dropped first, so that an
    // expansion never doubles them.
    bool BeforeExpand(std::int32_t id, bool shown, std::string& unitText);
    // Zugeklappt: a top-level node of a shown window loses its children and is marked again.
    void Collapsed(std::int32_t id, bool shown);
    // ausgewaehlt: the upper-cased unit, class and method texts of a node; False for none.
    bool SelectionTexts(std::int32_t id, bool shown, std::string& unitName, std::string& className,
                        std::string& methodName) const;

    // The progress bar of the fill or expansion running; each step is told to the observer.
    TTreeProgress Progress;
    std::int32_t BarWidth = 0;  // the bar's width in pixels, set by the window
    void ProgressStart(std::int32_t count);
    void ProgressItem(std::int32_t k);
    void ProgressFinish();

private:
    std::int32_t NewNode(const std::string& text, std::int32_t parent);
    void DeleteChildren(std::int32_t id);

    std::vector<TTreeNode> nodes_;
    std::vector<std::int32_t> roots_;
    std::int32_t updates_ = 0;
    ITreeObserver none_;
    ITreeObserver* observer_ = &none_;
};

// The viewer's side of the trees, over the measurement table.

// The unit level of the browser: the units of the records SortIndex[1..methodCount], then
// EndUpdate. Clears the tree first.
void FillBrowserUnits(TBrowserTreeModel& tree, TMessTables& t);
// The unit level of the never-called tree: records MethodCount+1 .. MethodCount+neverCalled;
// nothing while no measured run is loaded (MethodCount 0).
void FillNeverCalledUnits(TBrowserTreeModel& tree, TMessTables& t, std::int32_t neverCalledCount);
// The classes and methods of one unit: the first run of adjacent records lo..hi whose unit
// equals unitText ignoring ASCII case.
void ExpandUnitFromRecords(TBrowserTreeModel& tree, const TMessTables& t, std::int32_t lo,
                           std::int32_t hi, const std::string& unitText);
inline void ExpandBrowserUnitFrom(TBrowserTreeModel& tree, const TMessTables& t, const std::string& unitText) {
    ExpandUnitFromRecords(tree, t, 1, t.MethodCount, unitText);
}
inline void ExpandNeverCalledUnitFrom(TBrowserTreeModel& tree, const TMessTables& t,
                                      std::int32_t neverCalledCount, const std::string& unitText) {
    ExpandUnitFromRecords(tree, t, t.MethodCount + 1, t.MethodCount + neverCalledCount, unitText);
}

// The first row r, startRow <= r <= methodCount, of the details grid whose cell in grid column
// column - 1 begins with text (already upper-cased) after ASCII upper-casing; -1 for none.
std::int32_t FindRowInColumn(const TStringGridPlus& det, std::int32_t methodCount,
                             const std::string& text, std::int32_t column, std::int32_t startRow);
// The row SelectMethodRow marks for the three selection texts; -1 when a step finds none.
std::int32_t FindMethodRow(const TStringGridPlus& det, std::int32_t methodCount,
                           const std::string& unitName, const std::string& className,
                           const std::string& methodName);

}  // namespace kes
