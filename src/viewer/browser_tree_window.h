#pragma once
// The browser tree of units, classes and methods of the loaded run. The viewer fills the unit
// level; expanding a unit and selecting a node call back into the viewer through the
// procedure variables below, which the viewer window sets when it is built.
#include <gtkmm/builder.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "viewer/core/browser_tree_model.h"
#include "viewer/core/mess_data.h"

namespace kes {

using TUnitCallback = void (*)(const std::string& UnitText);
using TSelectCallback = void (*)(const std::string& UnitName, const std::string& ClassName,
                                 const std::string& MethodName);

// What the browser and never-called windows share: the tree widget mirroring the model, the
// progress bar, and the geometry kept in the application settings under Prefix + LEFT, TOP,
// WIDTH, HEIGHT.
class TTreeFormBase : public Gtk::Window, protected ITreeObserver {
public:
    TTreeFormBase(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                  const char* treeId, const char* gaugeId, const char* settingsPrefix);
    ~TTreeFormBase() override;

    TBrowserTreeModel Tree;
    Gtk::TreeView* View = nullptr;
    Gtk::ProgressBar* Gauge = nullptr;

    // Fill and expand from the measurement table (the viewer's ShowTree / ShowneverTree and
    // its two expand procedures call these).
    void ClearTree() { Tree.Clear(); }
    void BeginUpdate() { Tree.BeginUpdate(); }
    void EndUpdate() { Tree.EndUpdate(); }
    void AddUnit(const std::string& unitText) { Tree.AddChild(unitText); }
    void AddMethod(const std::string& classText, const std::string& methodText) {
        Tree.AddNode(classText, methodText);
    }
    void ResetProgress();  // the bar to 0, repainted

    // The texts of the rows the widget shows, indented by two blanks per level (tests).
    std::vector<std::string> VisibleLines() const;
    // Expands or collapses the unit row with this text as a click on its expander would.
    bool ExpandUnit(const std::string& unitText);
    bool CollapseUnit(const std::string& unitText);

    void Zeigen();
    void Verstecken();

protected:
    virtual bool IsShownFlag() const = 0;
    virtual void SetShownFlag(bool shown) = 0;
    virtual void CallExpand(const std::string& unitText) = 0;

    void TreeCleared() override;
    void NodeAdded(std::int32_t id) override;
    void ChildrenDeleted(std::int32_t id) override;
    void UpdateBegun() override;
    void UpdateEnded() override;
    void ProgressChanged(const TTreeProgress& p) override;

    bool VorAufklappen(const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path& path);
    void Zugeklappt(const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path& path);
    std::int32_t NodeOf(const Gtk::TreeModel::iterator& it) const;
    Gtk::TreeModel::iterator RowOfUnit(const std::string& text) const;

    struct Columns : Gtk::TreeModel::ColumnRecord {
        Columns() { add(Text); add(Id); }
        Gtk::TreeModelColumn<Glib::ustring> Text;
        Gtk::TreeModelColumn<int> Id;  // kNoNode for the placeholder child of a closed unit
    } cols_;
    Glib::RefPtr<Gtk::TreeStore> store_;
    std::vector<Gtk::TreeModel::iterator> rows_;  // by node id; the store's rows persist
    std::string prefix_;
    sigc::connection onShow_, onHide_;
    // The derived window's destructor: a shown window keeps its geometry, and the toolkit's
    // hide on destruction no longer reaches the handlers.
    void Retire();
    std::int32_t detached_ = 0;
    // The geometry of the last configure event while shown.
    bool seen_ = false;
    int seenX_ = 0, seenY_ = 0, seenW_ = 0, seenH_ = 0;
    bool expanding_ = false;

private:
    void AddPlaceholder(const Gtk::TreeModel::iterator& it);
    void DropPlaceholder(const Gtk::TreeModel::iterator& it);
    void AppendLines(const Gtk::TreeModel::Children& rows, int level, std::vector<std::string>& out) const;
    void OnShow();
    void OnHide();
};

class TBTForm : public TTreeFormBase {
public:
    TBTForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TBTForm() override { Retire(); }
    static TBTForm* Create();

    void SetBrowserCaption(const std::string& caption) { set_title(caption); }
    void ClearBrowserTree() { ClearTree(); }
    void BeginBrowserUpdate() { TTreeFormBase::BeginUpdate(); }
    void EndBrowserUpdate() { TTreeFormBase::EndUpdate(); }
    void AddBrowserChild(const std::string& UnitText) { AddUnit(UnitText); }
    void AddBrowserNode(const std::string& ClassText, const std::string& MethodText) {
        AddMethod(ClassText, MethodText);
    }

    // ShowTree's part inside this window: progress to 0, the unit level of the measured
    // records (in SortIndex order), the bulk update ended. The caller shows the window first.
    void FillFromTable(TMessTables& t);
    // ExpandBrowserUnit's part: the classes and methods of the unit from records 1..MethodCount.
    void ExpandFromTable(const TMessTables& t, const std::string& UnitText);

    // Selects the row of this node path (unit, class, method texts; empty ends the path).
    bool SelectPath(const std::string& unitText, const std::string& classText = "",
                    const std::string& methodText = "");

    Gtk::TreeView* TreeView1 = nullptr;
    Gtk::ProgressBar* GaugeT = nullptr;

protected:
    bool IsShownFlag() const override;
    void SetShownFlag(bool shown) override;
    void CallExpand(const std::string& unitText) override;

private:
    void Erzeugen();
    void ausgewaehlt();
};

extern TBTForm* BTForm;

// True while the browser is shown.
extern bool BrowserShown;
// Set by the viewer window: ExpandBrowserUnit and SelectMethodRow.
extern TUnitCallback BrowserExpandCallback;
extern TSelectCallback BrowserSelectCallback;

}  // namespace kes
