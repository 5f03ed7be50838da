#pragma once
// The tree of the routines the loaded run never called: units, classes and methods. Its nodes
// expand and collapse but cannot be selected.
#include "viewer/browser_tree_window.h"

namespace kes {

class TBTFormN : public TTreeFormBase {
public:
    TBTFormN(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TBTFormN() override { Retire(); }
    static TBTFormN* Create();

    void SetNeverCalledCaption(const std::string& caption) { set_title(caption); }
    void ClearNeverCalledTree() { ClearTree(); }
    void BeginNeverCalledUpdate() { TTreeFormBase::BeginUpdate(); }
    void EndNeverCalledUpdate() { TTreeFormBase::EndUpdate(); }
    void AddNeverCalledChild(const std::string& UnitText) { AddUnit(UnitText); }
    void AddNeverCalledNode(const std::string& ClassText, const std::string& MethodText) {
        AddMethod(ClassText, MethodText);
    }

    // ShowneverTree's part inside this window: progress to 0, the unit level of the
    // never-called records (none while no run is loaded), the bulk update ended.
    void FillFromTable(TMessTables& t, std::int32_t NeverCalledCount);
    // ExpandNeverCalledUnit's part.
    void ExpandFromTable(const TMessTables& t, std::int32_t NeverCalledCount, const std::string& UnitText);

    Gtk::TreeView* TreeViewN = nullptr;
    Gtk::ProgressBar* GaugeTN = nullptr;

protected:
    bool IsShownFlag() const override;
    void SetShownFlag(bool shown) override;
    void CallExpand(const std::string& unitText) override;

private:
    void Erzeugen();
};

extern TBTFormN* BTFormN;

extern bool NeverCalledShown;
// Set by the viewer window: ExpandNeverCalledUnit.
extern TUnitCallback NeverCalledExpandCallback;

}  // namespace kes
