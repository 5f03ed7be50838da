/*
 * Keeps the browser tree as a flat table of nodes addressed by index, each with its parent, level,
 * child ids and an Alive flag, and reports every change to an observer. That observer is a
 * do-nothing one unless SetObserver gave another. The fill functions below clear the tree and add
 * one node per unit. An expansion first runs BeforeExpand, which points ExpandingUnitNode at the
 * unit, and only then can AddNode hang classes and methods under it. A collapse marks those nodes
 * dead. FindRowInColumn and FindMethodRow locate a selection in the details grid by matching
 * column prefixes.
 */
#include "viewer/core/browser_tree_model.h"

#include <algorithm>

namespace kes {

namespace {
const char* const kNoClass = "---";
}

// ---------------------------------------------------------------- progress

void TTreeProgress::Start(std::int32_t count, std::int32_t barWidth) {
    // Two pixels of the bar width are left out. Example: 1000 items on a 202-pixel bar give w 200,
    // Maximum 200 and Step 1000/200+1 = 6, so the bar moves once every six items.
    const std::int32_t w = barWidth - 2;
    if (count > w && w > 0) {
        Maximum = w;
        Step = count / w + 1;
    } else {
        // A count that fits the bar, or a bar of 2 pixels or less, advances one step per item; a
        // negative count gives an empty bar.
        Maximum = count < 0 ? 0 : count;
        Step = 1;
    }
    Position = 0;
}

bool TTreeProgress::Item(std::int32_t k) {
    // Only every Step-th item can move the bar; Start never sets Step below 1, but the guard keeps
    // a zeroed struct from dividing by zero.
    if (Step <= 0 || k % Step != 0) return false;
    // The cap keeps the last items from passing Maximum: with Step 6 and Maximum 200, item 1206
    // would give 201.
    const std::int32_t p = std::min(k / Step, Maximum);
    // Reporting only real moves keeps the observer from redrawing the same position again.
    if (p == Position) return false;
    Position = p;
    return true;
}

void TTreeProgress::Finish() { Position = Maximum; }

// ---------------------------------------------------------------- model

const TTreeNode* TBrowserTreeModel::Node(std::int32_t id) const {
    // Dead nodes can stay in the table below live ones, so an id in range still gives null once
    // its node was collapsed away.
    if (id < 0 || id >= static_cast<std::int32_t>(nodes_.size()) || !nodes_[id].Alive) return nullptr;
    return &nodes_[id];
}

std::int32_t TBrowserTreeModel::NodeCount() const {
    // Counted rather than taken from the table size, because dead nodes between live ones are not
    // removed.
    return static_cast<std::int32_t>(std::count_if(nodes_.begin(), nodes_.end(),
                                                   [](const TTreeNode& n) { return n.Alive; }));
}

void TBrowserTreeModel::BeginUpdate() {
    // Updates nest: the observer hears only the outermost begin.
    if (updates_++ == 0) observer_->UpdateBegun();
}

void TBrowserTreeModel::EndUpdate() {
    // An EndUpdate without a matching begin is ignored, so the counter never goes negative.
    if (updates_ == 0) return;
    if (--updates_ == 0) observer_->UpdateEnded();
}

void TBrowserTreeModel::Clear() {
    // The update opened here is not closed by Clear; the caller must call EndUpdate, as FillUnits
    // does once the units are in.
    BeginUpdate();
    nodes_.clear();
    roots_.clear();
    // All remembered node ids are reset because the table is empty and the next nodes reuse ids
    // from 0.
    LastUnitNode = ExpandingUnitNode = CurrentClassNode = kNoNode;
    LastUnitKey.clear();
    LastClassKey.clear();
    observer_->TreeCleared();
}

std::int32_t TBrowserTreeModel::NewNode(const std::string& text, std::int32_t parent) {
    TTreeNode n;
    n.Text = text;
    n.Parent = parent;
    // The parent must be a valid index into the table; roots get level 0, each generation one
    // more.
    n.Level = parent == kNoNode ? 0 : nodes_[parent].Level + 1;
    // The new node's id is its position in the table, taken before the push.
    const auto id = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(std::move(n));
    if (parent == kNoNode) roots_.push_back(id);
    else nodes_[parent].Children.push_back(id);
    return id;
}

void TBrowserTreeModel::AddChild(const std::string& unitText) {
    std::string key = UpperAscii(unitText);
    // Only the unit of the previous call is compared, so repeats are skipped only while adjacent.
    // Example: "Main", "MAIN", "Util", "Main" give three nodes.
    if (key == LastUnitKey && LastUnitNode != kNoNode) return;
    const std::int32_t id = NewNode(unitText, kNoNode);
    // A unit's classes and methods are loaded only on expansion, so the mark lets the widget show
    // an expander while the unit has no children yet.
    nodes_[id].MarkedHasChildren = true;
    LastUnitNode = id;
    LastUnitKey = std::move(key);
    observer_->NodeAdded(id);
}

void TBrowserTreeModel::AddNode(const std::string& classText, const std::string& methodText) {
    // Without a live expanding unit (none expanded yet, or it was collapsed) records are dropped.
    if (!Node(ExpandingUnitNode)) return;
    std::string key = UpperAscii(classText);
    // A class node is made only when the class text changes, ignoring case, or when the current
    // class node is no longer alive. Adjacent methods of one class therefore share a node.
    if (key != LastClassKey || !Node(CurrentClassNode)) {
        LastClassKey = key;
        // The "---" class puts its methods straight under the unit at level 1 instead of making a
        // class node.
        if (key == kNoClass) {
            CurrentClassNode = ExpandingUnitNode;
        } else {
            CurrentClassNode = NewNode(classText, ExpandingUnitNode);
            observer_->NodeAdded(CurrentClassNode);
        }
    }
    // The method lands at level 2 under a class node, or at level 1 directly under the unit.
    const std::int32_t m = NewNode(methodText, CurrentClassNode);
    observer_->NodeAdded(m);
}

void TBrowserTreeModel::DeleteChildren(std::int32_t id) {
    // Iterative: a class's methods go with it.
    std::vector<std::int32_t> stack(nodes_[id].Children.begin(), nodes_[id].Children.end());
    // The parent's own list is emptied here; the loop then marks every descendant dead, at any
    // depth.
    nodes_[id].Children.clear();
    while (!stack.empty()) {
        const std::int32_t c = stack.back();
        stack.pop_back();
        // Marked dead rather than erased, so the ids of all other nodes keep their positions.
        nodes_[c].Alive = false;
        for (std::int32_t g : nodes_[c].Children) stack.push_back(g);
        nodes_[c].Children.clear();
    }
    // Nodes past every live one can go for good, so repeated collapses do not grow the table.
    while (!nodes_.empty() && !nodes_.back().Alive) nodes_.pop_back();
}

bool TBrowserTreeModel::BeforeExpand(std::int32_t id, bool shown, std::string& unitText) {
    const TTreeNode* n = Node(id);
    // Only top-level unit nodes of a shown window are expanded through the viewer.
    if (!shown || !n || n->Level != 0) return false;
    if (!n->Children.empty()) {
        DeleteChildren(id);
        observer_->ChildrenDeleted(id);
    }
    // AddNode reads these three: new methods go under this unit, and the cleared class key makes
    // the first class text start a new class node.
    ExpandingUnitNode = id;
    CurrentClassNode = id;
    LastClassKey.clear();
    unitText = nodes_[id].Text;
    return true;
}

void TBrowserTreeModel::Collapsed(std::int32_t id, bool shown) {
    const TTreeNode* n = Node(id);
    if (!shown || !n || n->Level != 0) return;
    DeleteChildren(id);
    // Re-marked so the collapsed unit keeps its expander and can be opened again.
    nodes_[id].MarkedHasChildren = true;
    // Later AddNode calls for this unit are stopped, since its nodes are gone.
    if (ExpandingUnitNode == id) {
        ExpandingUnitNode = kNoNode;
        CurrentClassNode = kNoNode;
    }
    observer_->ChildrenDeleted(id);
}

bool TBrowserTreeModel::SelectionTexts(std::int32_t id, bool shown, std::string& unitName,
                                       std::string& className, std::string& methodName) const {
    const TTreeNode* n = Node(id);
    if (!shown || !n) return false;
    // The outputs are cleared only after the node is known, so a false result leaves them
    // untouched.
    unitName.clear();
    className.clear();
    methodName.clear();
    switch (n->Level) {
    case 0:
        unitName = UpperAscii(n->Text);
        break;
    case 1:
        unitName = UpperAscii(nodes_[n->Parent].Text);
        // AddNode always adds a method right after making a class node, so a level-1 node with
        // children is a class and one without is a method of no class.
        if (!n->Children.empty()) className = UpperAscii(n->Text);
        else methodName = UpperAscii(n->Text);
        break;
    // Level 2 is a method: its parent is the class and the class's parent is the unit.
    default: {
        const TTreeNode& cls = nodes_[n->Parent];
        unitName = UpperAscii(nodes_[cls.Parent].Text);
        className = UpperAscii(cls.Text);
        methodName = UpperAscii(n->Text);
        break;
    }
    }
    return true;
}

void TBrowserTreeModel::ProgressStart(std::int32_t count) {
    Progress.Start(count, BarWidth);
    observer_->ProgressChanged(Progress);
}

void TBrowserTreeModel::ProgressItem(std::int32_t k) {
    // The observer is told only when Item moved the bar.
    if (Progress.Item(k)) observer_->ProgressChanged(Progress);
}

void TBrowserTreeModel::ProgressFinish() {
    Progress.Finish();
    observer_->ProgressChanged(Progress);
}

// ---------------------------------------------------------------- from the table

namespace {

void FillUnits(TBrowserTreeModel& tree, TMessTables& t, std::int32_t count, bool viaSortIndex,
               std::int32_t first) {
    // The bar is emptied before the old tree goes, so it never shows a stale count during the
    // clear.
    tree.ProgressStart(0);
    // Clear opens the bulk update that the EndUpdate at the end closes.
    tree.Clear();
    if (count > 0) {
        tree.ProgressStart(count);
        for (std::int32_t i = 1; i <= count; ++i) {
            // Browser units follow the sort order; the never-called units read records first,
            // first+1, ... directly. Example: MethodCount 120 gives records 121 onward.
            const std::int32_t pos = viaSortIndex ? t.SortIndex(i) : first + i - 1;
            tree.AddChild(t.Rec(pos).Unit());
            tree.ProgressItem(i);
        }
        tree.ProgressFinish();
    }
    tree.EndUpdate();
}

}  // namespace

void FillBrowserUnits(TBrowserTreeModel& tree, TMessTables& t) {
    // The method count is clamped into 0..kMaxRecords before any record is read.
    FillUnits(tree, t, std::clamp(t.MethodCount, 0, kMaxRecords), true, 1);
}

void FillNeverCalledUnits(TBrowserTreeModel& tree, TMessTables& t, std::int32_t neverCalledCount) {
    std::int32_t n = 0;
    // The clamp keeps MethodCount + n within kMaxRecords; with no measured run n stays 0, and
    // FillUnits then only clears the tree.
    if (t.MethodCount > 0) n = std::clamp(neverCalledCount, 0, kMaxRecords - t.MethodCount);
    FillUnits(tree, t, n, false, t.MethodCount + 1);
}

void ExpandUnitFromRecords(TBrowserTreeModel& tree, const TMessTables& t, std::int32_t lo,
                           std::int32_t hi, const std::string& unitText) {
    // This update is opened and closed here, unlike the one Clear leaves open.
    tree.BeginUpdate();
    tree.ProgressStart(0);
    lo = std::max(lo, 1);
    hi = std::min(hi, kMaxRecords);
    const std::string key = UpperAscii(unitText);
    std::int32_t first = 0, count = 0;
    // Only the first run of adjacent matching records counts. Example: units A, A, B, B, A from
    // record 1 with key B give first 3 and count 2, and the later A is never reached.
    for (std::int32_t i = lo; i <= hi; ++i) {
        if (UpperAscii(t.Rec(i).Unit()) == key) {
            if (count == 0) first = i;
            ++count;
        } else if (count > 0) {
            break;
        }
    }
    if (count > 0) {
        tree.ProgressStart(count);
        for (std::int32_t k = 0; k < count; ++k) {
            const TMessDaten& r = t.Rec(first + k);
            tree.AddNode(r.Class(), r.Method());
            // Counting starts at 0 here, so the first item leaves the bar at position 0 and is not
            // reported.
            tree.ProgressItem(k);
        }
        tree.ProgressFinish();
    }
    tree.EndUpdate();
}

std::int32_t FindRowInColumn(const TStringGridPlus& det, std::int32_t methodCount,
                             const std::string& text, std::int32_t column, std::int32_t startRow) {
    // An empty text or a start row below 1 finds nothing.
    if (text.empty() || startRow < 1) return -1;
    for (std::int32_t r = startRow; r <= methodCount; ++r) {
        // The column argument counts from 1, the grid's columns from 0: column 2 reads grid column
        // 1.
        const std::string& cell = det.Cell(column - 1, r);
        // A prefix match: the search text must already be upper-cased, and only the cell is
        // upper-cased here.
        if (cell.size() >= text.size() && UpperAscii(cell.substr(0, text.size())) == text) return r;
    }
    return -1;
}

std::int32_t FindMethodRow(const TStringGridPlus& det, std::int32_t methodCount,
                           const std::string& unitName, const std::string& className,
                           const std::string& methodName) {
    // The search starts at the first row whose unit cell begins with the unit name.
    std::int32_t r = FindRowInColumn(det, methodCount, unitName, 2, 1);
    if (r < 0) return -1;
    // When that row already holds the class, it is kept; otherwise the class column (grid column
    // 2) is searched from that row down. The class search does not recheck the unit column.
    if (!className.empty() && UpperAscii(det.Cell(2, r)) != className) {
        r = FindRowInColumn(det, methodCount, className, 3, r);
        if (r < 0) return -1;
    }
    // The method step works the same on grid column 3, starting from the row the class step found.
    if (!methodName.empty() && UpperAscii(det.Cell(3, r)) != methodName) {
        r = FindRowInColumn(det, methodCount, methodName, 4, r);
        if (r < 0) return -1;
    }
    return r;
}

}  // namespace kes
