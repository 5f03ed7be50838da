/*
 * Mirrors a tree model (Tree) into a GTK tree store shown by a tree view, for the browser window
 * and any other window built on the shared base. Tree reports its changes through observer calls
 * (node added, children deleted, cleared, update begun and ended, progress), and the base keeps
 * rows_, which maps each node id to its store row. A node marked as having children gets a
 * placeholder row so that its expander shows; expanding asks Tree first, then the subclass's
 * CallExpand, to load the children. Showing restores the geometry saved under the settings prefix,
 * and hiding saves it and clears the tree.
 */
#include "viewer/browser_tree_window.h"

#include <gtkmm/cellrenderertext.h>

#include <exception>
#include <iostream>

#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"

namespace kes {

TBTForm* BTForm = nullptr;
// The browser's shown state, read and written through IsShownFlag and SetShownFlag.
bool BrowserShown = false;
TUnitCallback BrowserExpandCallback = nullptr;
TSelectCallback BrowserSelectCallback = nullptr;

// ---------------------------------------------------------------- shared part

TTreeFormBase::TTreeFormBase(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                             const char* treeId, const char* gaugeId, const char* settingsPrefix)
    : Gtk::Window(cobject), prefix_(settingsPrefix) {
    // Either widget can be null when the layout lacks it, so later uses check View and Gauge
    // first.
    View = LayoutWidget<Gtk::TreeView>(builder, treeId);
    Gauge = LayoutWidget<Gtk::ProgressBar>(builder, gaugeId);
    store_ = Gtk::TreeStore::create(cols_);
    // The store exists before the observer is set, so every notification from this point has a
    // store to fill.
    Tree.SetObserver(this);
    if (View) {
        View->set_model(store_);
        View->set_headers_visible(false);
        View->set_enable_search(false);
        // Connected before the default handler (false), so VorAufklappen can fill in or refuse the
        // expansion before the view opens the row.
        View->signal_test_expand_row().connect(sigc::mem_fun(*this, &TTreeFormBase::VorAufklappen), false);
        View->signal_row_collapsed().connect(sigc::mem_fun(*this, &TTreeFormBase::Zugeklappt));
    }
    // Both connect before the default handlers. The connections are kept so that Retire and the
    // destructor can cut them before the object is gone.
    onShow_ = signal_show().connect(sigc::mem_fun(*this, &TTreeFormBase::OnShow), false);
    onHide_ = signal_hide().connect(sigc::mem_fun(*this, &TTreeFormBase::OnHide), false);
    signal_configure_event().connect(
        [this](GdkEventConfigure* ev) {
            // Only configure events of a mapped window are recorded, so Verstecken saves the last
            // geometry that was actually on screen.
            if (ev && get_mapped()) {
                get_position(seenX_, seenY_);
                seenW_ = ev->width;
                seenH_ = ev->height;
                seen_ = true;
            }
            return false;
        },
        false);
    // The close icon hides the window instead of destroying it, which runs OnHide and saves its
    // place.
    signal_delete_event().connect([this](GdkEventAny*) {
        hide();
        return true;
    });
}

TTreeFormBase::~TTreeFormBase() {
    onShow_.disconnect();
    onHide_.disconnect();
}

// The show and hide handlers are cut first, so that Verstecken runs here at most once, and only if
// the window is shown. The window then stops observing Tree, and no further notifications reach
// it.
void TTreeFormBase::Retire() {
    onShow_.disconnect();
    onHide_.disconnect();
    try {
        if (IsShownFlag()) Verstecken();
    } catch (const std::exception& e) {
        std::cerr << "tree window: " << e.what() << "\n";
    }
    Tree.SetObserver(nullptr);
}

void TTreeFormBase::ResetProgress() {
    Tree.ProgressStart(0);
}

void TTreeFormBase::OnShow() {
    try {
        Zeigen();
    } catch (const std::exception& e) {
        std::cerr << "tree window: " << e.what() << "\n";
    }
}

void TTreeFormBase::OnHide() {
    try {
        Verstecken();
    } catch (const std::exception& e) {
        std::cerr << "tree window: " << e.what() << "\n";
    }
}

void TTreeFormBase::Zeigen() {
    SetShownFlag(true);
    int x = 0, y = 0, w = 0, h = 0;
    get_position(x, y);
    get_size(w, h);
    // A saved value replaces the current geometry only where a setting exists; otherwise the
    // current value is the default.
    x = ReadAppSettingInt(prefix_ + "LEFT", x);
    y = ReadAppSettingInt(prefix_ + "TOP", y);
    w = ReadAppSettingInt(prefix_ + "WIDTH", w);
    h = ReadAppSettingInt(prefix_ + "HEIGHT", h);
    // A saved size that is zero or negative is not applied, but it is still passed on to
    // MoveInWorkArea, which then uses the present size.
    if (w > 0 && h > 0) resize(w, h);
    MoveInWorkArea(*this, x, y, w, h);  // a place saved on another screen
}

void TTreeFormBase::Verstecken() {
    // The toolkit has unmapped the window by now: its last configured geometry counts.
    int x = 0, y = 0, w = 0, h = 0;
    get_position(x, y);
    get_size(w, h);
    // Without a configure event since the last show, the position and size read above are saved.
    if (seen_) {
        x = seenX_;
        y = seenY_;
        w = seenW_;
        h = seenH_;
    }
    // Reset so that a later hide with no new configure event does not reuse this geometry.
    seen_ = false;
    WriteAppSetting(prefix_ + "LEFT", std::to_string(x));
    WriteAppSetting(prefix_ + "TOP", std::to_string(y));
    WriteAppSetting(prefix_ + "WIDTH", std::to_string(w));
    WriteAppSetting(prefix_ + "HEIGHT", std::to_string(h));
    SetShownFlag(false);
    // Every hide empties the tree, so the next show starts from an empty tree.
    Tree.Clear();
    Tree.EndUpdate();
}

std::int32_t TTreeFormBase::NodeOf(const Gtk::TreeModel::iterator& it) const {
    // An iterator that is not valid, such as an empty selection, maps to kNoNode.
    if (!it) return kNoNode;
    return (*it)[cols_.Id];
}

void TTreeFormBase::AddPlaceholder(const Gtk::TreeModel::iterator& it) {
    // A child whose id is kNoNode and that has no text; it exists only so the view draws an
    // expander.
    Gtk::TreeModel::iterator p = store_->append(it->children());
    (*p)[cols_.Id] = kNoNode;
}

void TTreeFormBase::DropPlaceholder(const Gtk::TreeModel::iterator& it) {
    Gtk::TreeModel::Children ch = it->children();
    for (auto c = ch.begin(); c != ch.end();) {
        // erase returns the next row, so removing rows while walking skips none; only placeholders
        // are removed and real children stay.
        if ((*c)[cols_.Id] == kNoNode) c = store_->erase(c);
        else ++c;
    }
}

void TTreeFormBase::TreeCleared() {
    store_->clear();
    rows_.clear();
}

void TTreeFormBase::NodeAdded(std::int32_t id) {
    const TTreeNode* n = Tree.Node(id);
    if (!n) return;
    Gtk::TreeModel::iterator row;
    // Root nodes go at the top level. A child needs its parent's row to be in rows_, or it is
    // dropped without notice.
    if (n->Parent == kNoNode) {
        row = store_->append();
    } else {
        if (n->Parent >= static_cast<std::int32_t>(rows_.size())) return;
        const Gtk::TreeModel::iterator parent = rows_[n->Parent];
        // The first real child replaces the placeholder under its parent.
        DropPlaceholder(parent);
        row = store_->append(parent->children());
    }
    (*row)[cols_.Text] = n->Text;
    (*row)[cols_.Id] = id;
    // rows_ is indexed by node id and grows to fit; ids that were not added hold empty iterators.
    if (id >= static_cast<std::int32_t>(rows_.size())) rows_.resize(id + 1);
    rows_[id] = row;
    // A node that may have children but has none yet gets a placeholder so that it can be
    // expanded.
    if (n->MarkedHasChildren) AddPlaceholder(row);
}

void TTreeFormBase::ChildrenDeleted(std::int32_t id) {
    const TTreeNode* n = Tree.Node(id);
    if (!n || id >= static_cast<std::int32_t>(rows_.size())) return;
    const Gtk::TreeModel::iterator row = rows_[id];
    Gtk::TreeModel::Children ch = row->children();
    while (!ch.empty()) store_->erase(ch.begin());
    if (n->MarkedHasChildren) AddPlaceholder(row);
}

// A bulk fill runs with the widget detached from its rows; an expansion keeps it attached,
// as the widget is expanding the row at that moment.
void TTreeFormBase::UpdateBegun() {
    // detached_ records whether this call unset the model, so UpdateEnded reattaches only a model
    // that was actually detached.
    if (View && !expanding_) {
        View->unset_model();
        detached_ = 1;
    }
}

void TTreeFormBase::UpdateEnded() {
    if (View && detached_) {
        View->set_model(store_);
        detached_ = 0;
    }
}

void TTreeFormBase::ProgressChanged(const TTreeProgress& p) {
    if (!Gauge) return;
    // When Maximum is 0 the bar shows empty; Position 30 of Maximum 120 gives 0.25.
    Gauge->set_fraction(p.Maximum > 0 ? static_cast<double>(p.Position) / p.Maximum : 0.0);
    // Paint only: no input is handled while a fill runs.
    if (Glib::RefPtr<Gdk::Window> w = Gauge->get_window()) w->process_updates(true);
}

bool TTreeFormBase::VorAufklappen(const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path&) {
    try {
        std::string unitText;
        // Returning false lets GTK expand the row and true stops it. When Tree.BeforeExpand
        // declines, the row opens with whatever children it already has.
        if (!Tree.BeforeExpand(NodeOf(it), IsShownFlag(), unitText)) return false;
        // expanding_ keeps UpdateBegun from detaching the model while CallExpand adds children to
        // the row that is being expanded.
        expanding_ = true;
        DropPlaceholder(it);
        CallExpand(unitText);
        expanding_ = false;
        // When the callback added no children, the placeholder is put back and true stops the
        // expansion, so the row keeps its expander.
        if (it->children().empty()) {
            // Nothing to show: keep the expander for another try.
            AddPlaceholder(it);
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        // Also reset on the error path; otherwise later bulk fills would never detach the model.
        expanding_ = false;
        std::cerr << "tree window: " << e.what() << "\n";
        return true;
    }
}

void TTreeFormBase::Zugeklappt(const Gtk::TreeModel::iterator& it, const Gtk::TreeModel::Path&) {
    try {
        Tree.Collapsed(NodeOf(it), IsShownFlag());
    } catch (const std::exception& e) {
        std::cerr << "tree window: " << e.what() << "\n";
    }
}

Gtk::TreeModel::iterator TTreeFormBase::RowOfUnit(const std::string& text) const {
    // Only top-level rows are searched, by whole text; the first match wins.
    for (const Gtk::TreeModel::iterator& it : store_->children())
        if (Glib::ustring((*it)[cols_.Text]) == text) return it;
    return Gtk::TreeModel::iterator();
}

bool TTreeFormBase::ExpandUnit(const std::string& unitText) {
    Gtk::TreeModel::iterator it = RowOfUnit(unitText);
    if (!it || !View) return false;
    // false opens only the unit row, not its descendants. The expansion goes through
    // VorAufklappen, so the children load as they would after a click.
    return View->expand_row(store_->get_path(it), false);
}

bool TTreeFormBase::CollapseUnit(const std::string& unitText) {
    Gtk::TreeModel::iterator it = RowOfUnit(unitText);
    if (!it || !View) return false;
    return View->collapse_row(store_->get_path(it));
}

void TTreeFormBase::AppendLines(const Gtk::TreeModel::Children& rows, int level,
                                std::vector<std::string>& out) const {
    for (const Gtk::TreeModel::iterator& it : rows) {
        // Placeholders are left out, and only the children of expanded rows are listed, indented
        // two spaces per level: a method under an expanded class under an expanded unit is
        // indented four.
        if ((*it)[cols_.Id] == kNoNode) continue;
        out.push_back(std::string(2 * level, ' ') + Glib::ustring((*it)[cols_.Text]).raw());
        if (View && View->row_expanded(store_->get_path(it))) AppendLines(it->children(), level + 1, out);
    }
}

std::vector<std::string> TTreeFormBase::VisibleLines() const {
    std::vector<std::string> out;
    AppendLines(store_->children(), 0, out);
    return out;
}

// ---------------------------------------------------------------- browser

TBTForm::TBTForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : TTreeFormBase(cobject, builder, "TreeView1", "GaugeT", "BROW") {
    TreeView1 = View;
    GaugeT = Gauge;
    // Runs after the base constructor has looked up View and Gauge, so TreeView1 and GaugeT are
    // already set here.
    Erzeugen();
}

TBTForm* TBTForm::Create() { return BuildWindow<TBTForm>("BTForm", "BTForm"); }

void TBTForm::Erzeugen() {
    BrowserShown = false;
    SetBrowserCaption("Kestrinor - Browser");
    MoveInWorkArea(*this, 347, 291);
    if (!TreeView1) return;
    // The single column draws the Text column in navy bold; Gtk::manage hands the renderer to the
    // view.
    auto* cell = Gtk::manage(new Gtk::CellRendererText());
    cell->property_foreground() = "navy";
    cell->property_weight() = Pango::WEIGHT_BOLD;
    TreeView1->append_column("", *cell);
    TreeView1->get_column(0)->add_attribute(cell->property_text(), cols_.Text);
    TreeView1->modify_base(Gtk::STATE_NORMAL, Gdk::Color("white"));
    TreeView1->set_tooltip_column(0);
    // The selection stays visible when the window loses the focus.
    TreeView1->modify_base(Gtk::STATE_ACTIVE, TreeView1->get_style()->get_base(Gtk::STATE_SELECTED));
    TreeView1->get_selection()->signal_changed().connect(sigc::mem_fun(*this, &TBTForm::ausgewaehlt));
}

bool TBTForm::IsShownFlag() const { return BrowserShown; }
void TBTForm::SetShownFlag(bool shown) { BrowserShown = shown; }

void TBTForm::CallExpand(const std::string& unitText) {
    if (BrowserExpandCallback) BrowserExpandCallback(unitText);
}

void TBTForm::FillFromTable(TMessTables& t) {
    // Before each fill, Tree is given the gauge's current allocated width.
    if (GaugeT) Tree.BarWidth = GaugeT->get_allocation().get_width();
    FillBrowserUnits(Tree, t);
}

void TBTForm::ExpandFromTable(const TMessTables& t, const std::string& UnitText) {
    if (GaugeT) Tree.BarWidth = GaugeT->get_allocation().get_width();
    ExpandBrowserUnitFrom(Tree, t, UnitText);
}

void TBTForm::ausgewaehlt() {
    try {
        if (!TreeView1) return;
        std::string u, c, m;
        Gtk::TreeModel::iterator it = TreeView1->get_selection()->get_selected();
        // SelectionTexts fills unit, class and method for the selected node; with no selection
        // NodeOf gives kNoNode. When it declines, nothing is reported.
        if (!Tree.SelectionTexts(NodeOf(it), BrowserShown, u, c, m)) return;
        if (BrowserSelectCallback) BrowserSelectCallback(u, c, m);
    } catch (const std::exception& e) {
        std::cerr << "browser: " << e.what() << "\n";
    }
}

bool TBTForm::SelectPath(const std::string& unitText, const std::string& classText,
                         const std::string& methodText) {
    Gtk::TreeModel::iterator it = RowOfUnit(unitText);
    if (!it || !TreeView1) return false;
    // Walks down at most two levels, class then method: an empty class text stops at the unit, and
    // an empty method text stops at the class.
    for (const std::string* step : {&classText, &methodText}) {
        if (step->empty()) break;
        Gtk::TreeModel::iterator found;
        for (const Gtk::TreeModel::iterator& c : it->children())
            if ((*c)[cols_.Id] != kNoNode && Glib::ustring((*c)[cols_.Text]) == *step) {
                found = c;
                break;
            }
        if (!found) return false;
        it = found;
    }
    const Gtk::TreeModel::Path path = store_->get_path(it);
    // Only the ancestors are expanded, so the selected row itself stays collapsed; a top-level
    // unit needs no expansion.
    if (path.size() > 1) {
        Gtk::TreeModel::Path parent = path;
        parent.up();
        TreeView1->expand_to_path(parent);
    }
    TreeView1->get_selection()->select(path);
    return true;
}

}  // namespace kes
