/*
 * Builds the window that lists never-called routines as a tree, on top of TTreeFormBase, which
 * owns the view, the progress bar and the tree filling. The constructor gives the base the widget
 * ids and a tag. Erzeugen then sets up one bold maroon text column whose rows can never be
 * selected. The shown flag and the expand callback are globals, so the viewer window can reach and
 * drive this window. FillFromTable and ExpandFromTable copy the gauge's width into the tree and
 * then hand over to the shared fill routines.
 */
#include "viewer/never_called_tree_window.h"

#include <gtkmm/cellrenderertext.h>

#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"

namespace kes {

TBTFormN* BTFormN = nullptr;
bool NeverCalledShown = false;
TUnitCallback NeverCalledExpandCallback = nullptr;

TBTFormN::TBTFormN(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : TTreeFormBase(cobject, builder, "TreeViewN", "GaugeTN", "NEV") {
    TreeViewN = View;
    GaugeTN = Gauge;
    Erzeugen();
}

TBTFormN* TBTFormN::Create() { return BuildWindow<TBTFormN>("BTFormN", "BTFormN"); }

void TBTFormN::Erzeugen() {
    // Each new window starts as not shown; IsShownFlag and SetShownFlag give the base class access
    // to this global.
    NeverCalledShown = false;
    SetNeverCalledCaption("Kestrinor - Never called functions");
    MoveInWorkArea(*this, 256, 235);
    if (!TreeViewN) return;
    auto* cell = Gtk::manage(new Gtk::CellRendererText());
    cell->property_foreground() = "maroon";
    cell->property_weight() = Pango::WEIGHT_BOLD;
    TreeViewN->append_column("", *cell);
    TreeViewN->get_column(0)->add_attribute(cell->property_text(), cols_.Text);
    // Ausgewaehlt: every change of the selection is refused.
    TreeViewN->get_selection()->set_select_function(
        [](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path&, bool) { return false; });
}

bool TBTFormN::IsShownFlag() const { return NeverCalledShown; }
void TBTFormN::SetShownFlag(bool shown) { NeverCalledShown = shown; }

void TBTFormN::CallExpand(const std::string& unitText) {
    if (NeverCalledExpandCallback) NeverCalledExpandCallback(unitText);
}

void TBTFormN::FillFromTable(TMessTables& t, std::int32_t NeverCalledCount) {
    // The tree's BarWidth is taken from the gauge's allocation at fill time, so progress is drawn
    // to the gauge's current size.
    if (GaugeTN) Tree.BarWidth = GaugeTN->get_allocation().get_width();
    FillNeverCalledUnits(Tree, t, NeverCalledCount);
}

void TBTFormN::ExpandFromTable(const TMessTables& t, std::int32_t NeverCalledCount,
                               const std::string& UnitText) {
    if (GaugeTN) Tree.BarWidth = GaugeTN->get_allocation().get_width();
    ExpandNeverCalledUnitFrom(Tree, t, NeverCalledCount, UnitText);
}

}  // namespace kes
