/*
 * Drives the result viewer window, a GTK shell around TViewerCore, which loads runs and fills the
 * grid and chart models. The constructor looks up the widgets and builds a grid panel for each
 * notebook page plus five chart widgets over the core's models. It then gives the core this window
 * as host and a text measurer, and installs the callbacks that the tree windows and dialogs use.
 * User actions call the core and then Loaded or Sorted, which copy the core's control states into
 * the widgets and refresh the grids. Signal handlers run through Guarded, which catches
 * exceptions.
 */
#include "viewer/viewer_window.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/alignment.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stock.h>

#include <sys/stat.h>

#include <algorithm>
#include <iostream>

#include "support/ini_tools.h"
#include "support/utf8_stream.h"
#include "support/widgets/guarded_call.h"
#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"
#include "viewer/browser_tree_window.h"
#include "viewer/never_called_tree_window.h"
#include "viewer/call_graph_window.h"
#include "viewer/history_value_window.h"
#include "viewer/time_stamp_warning_window.h"

namespace kes {

TViewForm* ViewForm = nullptr;

namespace {

constexpr const char* kHintA = " Left click to display caller/called graph, \r Ctrl left click to display runtime history.";
constexpr const char* kHintB = " Left click to display caller/called graph.";
// Alignment ids that host the five charts, in the same order as the models array in BuildGrids.
constexpr const char* kGauges[5] = {"GaugesRTHost", "GaugesCALLHost", "GaugesChildHost", "GaugesOBJHost",
                                    "GaugesUniHost"};
// Legend widgets that SyncControls shows or hides together; the constructor skips the null slots,
// so they stay null.
constexpr const char* kLegendIds[16] = {"FastLab",   "SlowLab",   "FastlabRT", "SlowLabRT", "FastLabCT", "SlowLabCT",
                                        "FastLabCH", "SlowLabCH", nullptr,     nullptr,     nullptr,     nullptr,
                                        nullptr,     nullptr,     nullptr,     nullptr};
// Labels whose background Aktivieren sets to the window's colour.
constexpr const char* kLegendLabelIds[9] = {"ProzLab",   "FastLab",   "SlowLab",   "FastlabRT", "SlowLabRT",
                                            "FastLabCT", "SlowLabCT", "FastLabCH", "SlowLabCH"};

// Box texts join their lines with carriage returns; GTK breaks lines at line feeds.
std::string ForDisplay(std::string s) {
    std::replace(s.begin(), s.end(), '\r', '\n');
    return s;
}

// Compares device and inode, so two spellings of the same directory match; gives false when either
// path cannot be stat'ed.
bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Where a history is saved first: the working directory, unless that is the output
// directory, whose writable history files every Clean deletes; then the user's home.
std::string HistoryFolder(const std::string& resultsFile) {
    const std::string cwd = Glib::get_current_dir();
    // An empty results name, or a working directory other than the results' directory, keeps the
    // working directory. For example, results in /tmp/out/r.txt with the working directory
    // /tmp/out falls through to home.
    if (resultsFile.empty() || !SameDirectory(cwd, Glib::path_get_dirname(resultsFile))) return cwd;
    const std::string home = Glib::getenv("HOME");
    // An empty HOME falls back to the home directory that GLib reports.
    return home.empty() ? Glib::get_home_dir() : home;
}

void ExpandBrowserUnit(const std::string& unitText) {
    // Does nothing unless both the viewer window and the browser window exist.
    if (ViewForm && BTForm) BTForm->ExpandFromTable(ViewForm->Core.T, unitText);
}

void ExpandNeverCalledUnit(const std::string& unitText) {
    if (ViewForm && BTFormN) BTFormN->ExpandFromTable(ViewForm->Core.T, ViewForm->Core.NeverCalledCount, unitText);
}

void SelectMethodRowCallback(const std::string& u, const std::string& c, const std::string& m) {
    if (ViewForm) ViewForm->SelectMethodRow(u, c, m);
}

// The keypad Page keys map like the main ones; any other key maps to Other.
TSearchKey KeyOf(guint key) {
    switch (key) {
        case GDK_Page_Up: case GDK_KP_Page_Up: return TSearchKey::PageUp;
        case GDK_Page_Down: case GDK_KP_Page_Down: return TSearchKey::PageDown;
        case GDK_F3: return TSearchKey::F3;
        case GDK_F9: return TSearchKey::F9;
        case GDK_Control_L: case GDK_Control_R: return TSearchKey::Control;
        default: return TSearchKey::Other;
    }
}

// Widths in a label's own font.
class TLabelMeasurer : public TTextMeasurer {
public:
    explicit TLabelMeasurer(Gtk::Label& label) : label_(label) {}
    std::int32_t TextWidth(std::string_view text, bool) override {
        int w = 0, h = 0;
        // Builds a Pango layout of the text in the label's font and returns its pixel width; the
        // second argument is ignored.
        label_.create_pango_layout(Glib::ustring(text.data(), text.data() + text.size()))->get_pixel_size(w, h);
        return w;
    }

private:
    Gtk::Label& label_;
};

}  // namespace

template <class W>
W* TViewForm::Widget(const char* id) {
    // Looks up through the builder kept in builder_, so members can find widgets after
    // construction.
    return LayoutWidget<W>(builder_, id);
}

TViewForm::TViewForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject), builder_(builder) {
    PageControl1 = Widget<Gtk::Notebook>("PageControl1");
    RTLabel = Widget<Gtk::Label>("RTLabel");
    RunComment = Widget<Gtk::Label>("RunComment");
    LabDetails = Widget<Gtk::Label>("LabDetails");
    RunEdit = Widget<Gtk::Entry>("RunEdit");
    SearchUnit = Widget<Gtk::Entry>("SearchUnit");
    SearchObject = Widget<Gtk::Entry>("SearchObject");
    SearchMethod = Widget<Gtk::Entry>("SearchMethod");
    PrevBut = Widget<Gtk::Button>("PrevBut");
    NextBut = Widget<Gtk::Button>("NextBut");
    HistBut = Widget<Gtk::Button>("HistBut");
    Button1 = Widget<Gtk::Button>("Button1");
    NotCalledBut = Widget<Gtk::Button>("NotCalledBut");
    TreeBut = Widget<Gtk::Button>("TreeBut");
    SortButMax = Widget<Gtk::Button>("SortButMax");
    SortButMaxCH = Widget<Gtk::Button>("SortButMaxCH");
    MinMaxBox = Widget<Gtk::CheckButton>("MinMaxBox");
    MinMaxChildBox = Widget<Gtk::CheckButton>("MinMaxChildBox");
    HintBox = Widget<Gtk::CheckButton>("HintBox");
    DetBut = Widget<Gtk::CheckButton>("DetBut");
    for (std::size_t i = 0; i < legend_.size(); ++i)
        if (kLegendIds[i]) legend_[i] = Widget<Gtk::Widget>(kLegendIds[i]);
    for (std::size_t i = 0; i < legendLabels_.size(); ++i) legendLabels_[i] = Widget<Gtk::Widget>(kLegendLabelIds[i]);
    for (Gtk::Label* l : {RTLabel, RunComment})
        if (l) l->set_ellipsize(Pango::ELLIPSIZE_END);
    // The status takes a second line when one is too short for it (a total in cycles).
    if (RTLabel)
        RTLabel->signal_size_allocate().connect([this](Gtk::Allocation&) {
            // Breaking the lines again on each allocation keeps the status fitted to the label's
            // current width.
            Guarded("status panel", [this] { ShowStatus(statusText_); });
        });
    // At the designed width the status panel needs the room of the long box text beside it.
    if (MinMaxChildBox)
        if (auto* l = dynamic_cast<Gtk::Label*>(MinMaxChildBox->get_child())) {
            l->set_line_wrap(true);
            l->set_size_request(175, -1);
        }
    // Three legends are wider than the Details page: the two of the history comparison take
    // two lines each.
    for (const char* id : {"FastLab", "SlowLab"})
        if (Gtk::Label* l = Widget<Gtk::Label>(id)) {
            l->set_line_wrap(true);
            l->set_size_request(215, -1);
        }
    // Ten tabs (with Details) are wider than the designed window: they scroll, none is cut.
    if (PageControl1) PageControl1->set_scrollable(true);

    MoveInWorkArea(*this, 335, 339);  // the layout's position
    // The grids must be built before Core.SetMeasurer, because BuildGrids sets measurer_ from the
    // first grid panel.
    BuildGrids();
    Core.SetHost(this);
    Core.SetMeasurer(measurer_);

    Core.ReverseOrder = false;
    if (HintBox) HintBox->set_active(false);
    // Applies the unchecked hint box, so every grid starts with its hints off.
    HintsOnOff();
    Core.T.CallGraphPresent = false;
    // Starts in sort order 2, the same order ShowTree applies before it fills the browser.
    Core.SortId = 2;
    int w = 0, h = 0;
    get_default_size(w, h);
    // Uses 795 when the layout gives no default width; GroesseAendern derives the grid margin from
    // this value.
    InitialWidth = w > 0 ? w : 795;
    // The layout's sizes: the window 483 high less the bottom panel of the "-T" pages (102)
    // and 11; the width of a "-G" grid (529) and 28.
    MinimumHeight = (h > 0 ? h : 483) - 102 - 11;
    MinimumWidth = 529 + 28;
    GridWidthMargin = -1;  // known once the details grid has its first size
    // The window goes no smaller than its controls ask for (the toolkit keeps it there); the
    // layout's sizes are a floor that they exceed.
    const Gtk::Requisition req = size_request();
    MinimumWidth = std::max(MinimumWidth, req.width);
    MinimumHeight = std::max(MinimumHeight, req.height);
    if (MinMaxBox) MinMaxBox->set_sensitive(false);
    if (MinMaxChildBox) MinMaxChildBox->set_sensitive(false);
    if (HistBut) HistBut->set_sensitive(false);  // no run loaded yet
    // Pages 1, 3 and 5 start hidden; DetCheck shows them when the Details box is checked.
    if (PageControl1)
        for (int p : {1, 3, 5})
            if (Gtk::Widget* page = PageControl1->get_nth_page(p)) page->hide();

    // Wraps each button's member handler in Guarded; a missing button gets no handler. The check
    // boxes use the same clicked signal.
    auto on = [this](Gtk::Button* b, void (TViewForm::*f)()) {
        if (b) b->signal_clicked().connect([this, f] { Guarded("viewer button", [this, f] { (this->*f)(); }); });
    };
    on(PrevBut, &TViewForm::DoPrevious);
    on(NextBut, &TViewForm::DoNext);
    on(HistBut, &TViewForm::SaveHistory);
    on(Button1, &TViewForm::CSVExport);
    on(NotCalledBut, &TViewForm::ShowneverTree);
    on(TreeBut, &TViewForm::ShowTree);
    on(SortButMax, &TViewForm::ChangeSort);
    on(SortButMaxCH, &TViewForm::ChangeSortCH);
    on(MinMaxBox, &TViewForm::MinMaxRTOnOff);
    on(MinMaxChildBox, &TViewForm::MinMaxRTChildOnOff);
    on(DetBut, &TViewForm::DetCheck);
    on(HintBox, &TViewForm::HintsOnOff);
    if (RunEdit) RunEdit->signal_activate().connect([this] { Guarded("run number", [this] { RunNr(); }); });
    if (PageControl1)
        switchPage_ = PageControl1->signal_switch_page().connect([this](GtkNotebookPage*, guint page) {
            Guarded("page change", [this, page] { Tabwechsel(static_cast<std::int32_t>(page)); });
        });
    for (std::int32_t which = 0; which < 3; ++which) {
        Gtk::Entry* e = SearchEdit(which);
        if (!e) continue;
        // The tooltip names the field of each edit: 0 unit, 1 class, 2 method.
        e->set_tooltip_text(ForDisplay(SearchHint(which == 0 ? "Search Unit" : which == 1 ? "Search Class" : "Search Method")));
        e->signal_button_press_event().connect(
            [this, which](GdkEventButton*) {
                Guarded("search click", [this, which] { SearchClicked(which); });
                return false;
            },
            false);
        // The notebook binds Ctrl+PageUp/PageDown to a page change; in the search edits these
        // keys page the details table (on release), so their press goes no further.
        e->signal_key_press_event().connect(
            [this](GdkEventKey* k) { return k && SearchKeyPressed(k->keyval, k->state); }, false);
        e->signal_key_release_event().connect([this, which](GdkEventKey* k) {
            if (k) Guarded("search key", [this, which, k] { SearchKeyReleased(which, k->keyval, k->state); });
            return false;
        });
    }
    // The notebook pages with Ctrl+PageUp/PageDown only while the focus is inside it: a key that
    // no one took (the focus in the bottom panels) pages it as well.
    signal_key_press_event().connect(
        [this](GdkEventKey* k) {
            if (!k || !PageControl1) return false;
            // Only Control alone counts; Ctrl+Shift or Alt combinations with the page keys fall
            // through.
            const guint mods = k->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
            const TSearchKey key = KeyOf(k->keyval);
            if (mods != GDK_CONTROL_MASK || (key != TSearchKey::PageUp && key != TSearchKey::PageDown)) return false;
            gboolean done = FALSE;
            const gint step = key == TSearchKey::PageUp ? -1 : 1;
            // Emits the notebook's own keybinding signal, so the page changes as if the notebook
            // had the focus; a step of -1 moves back one page.
            g_signal_emit_by_name(PageControl1->gobj(), "change-current-page", step, &done);
            return true;
        },
        true);
    activeNotify_ = property_is_active().signal_changed().connect([this] {
        // Acts only when the window becomes active, not when it loses that state.
        if (property_is_active()) Aktivieren();
    });

    BrowserExpandCallback = &ExpandBrowserUnit;
    BrowserSelectCallback = &SelectMethodRowCallback;
    NeverCalledExpandCallback = &ExpandNeverCalledUnit;

    // These dialogs are std::function fields, so other code can replace them; ShowMessage,
    // SaveHistory and CSVExport all go through them.
    MessageHandler = [this](const std::string& text) {
        // Modal dialog, with carriage returns turned into line breaks.
        Gtk::MessageDialog d(*this, ForDisplay(text), false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
        d.set_title(kViewerCaption);
        d.run();
    };
    AskYesNo = [this](const std::string& text) {
        Gtk::MessageDialog d(*this, ForDisplay(text), false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_YES_NO, true);
        d.set_title(kViewerCaption);
        return d.run() == Gtk::RESPONSE_YES;
    };
    ChooseSaveFile = [this](bool history) {
        Gtk::FileChooserDialog d(*this, history ? "Select history file" : "Select file", Gtk::FILE_CHOOSER_ACTION_SAVE);
        d.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
        d.add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_OK);
        Gtk::FileFilter f;
        f.set_name(history ? "History files (*.hst)" : "CSV files (*.csv)");
        f.add_pattern(history ? "*.hst" : "*.csv");
        d.add_filter(f);
        d.set_do_overwrite_confirmation(false);  // asked afterwards, once the extension is known
        // A folder, not the recent files, where a bare name is refused. A table goes where
        // the results are.
        const std::string& results = Core.ResultsFileName.empty() ? ResultsFileName : Core.ResultsFileName;
        // The folder comes from the core's results file name, or from the main window's name when
        // the core has none.
        std::string dir;
        if (history)
            dir = HistoryFolder(results);
        else if (!results.empty())
            dir = Glib::path_get_dirname(results);
        // A folder that does not exist is not passed to the dialog, which then keeps its default.
        if (!dir.empty() && Glib::file_test(dir, Glib::FILE_TEST_IS_DIR)) d.set_current_folder(dir);
        // An empty string means cancel, and each caller returns on it.
        return d.run() == Gtk::RESPONSE_OK ? std::string(d.get_filename()) : std::string();
    };
}

TViewForm::~TViewForm() {
    // The notebook changes pages while the window goes down; the grids are gone by then.
    switchPage_.disconnect();
    activeNotify_.disconnect();
    // Each callback is cleared only while it still points at this file's function, so a callback
    // set by other code survives.
    if (BrowserExpandCallback == &ExpandBrowserUnit) BrowserExpandCallback = nullptr;
    if (BrowserSelectCallback == &SelectMethodRowCallback) BrowserSelectCallback = nullptr;
    if (NeverCalledExpandCallback == &ExpandNeverCalledUnit) NeverCalledExpandCallback = nullptr;
    Core.SetHost(nullptr);
    Core.SetMeasurer(nullptr);
}

TViewForm* TViewForm::Create() { return BuildWindow<TViewForm>("ViewForm", "ViewForm"); }

void TViewForm::BuildGrids() {
    for (std::int32_t p = 0; p < TViewerGrids::kPages; ++p) {
        TStringGridPlus* model = Core.Grids.GridOfPage(p);
        // Only pages 0 and 9 scroll. The others are sized to a header plus twelve rows; for
        // example, a pitch of 18 gives 13 * 18 + 1 = 235 pixels.
        const bool scrolling = p == 0 || p == 9;
        model->ScrollBars = scrolling ? TScrollBars::ssAutoBoth : TScrollBars::ssNone;
        panels_[p] = std::make_unique<TStringGridPlusPanel>(*model);
        TStringGridPlusWidget& g = panels_[p]->Grid;
        // Tag 99 marks pages 2, 4 and 6 and above, where MausLos refuses the Ctrl-click runtime
        // history.
        g.Tag = (p == 2 || p == 4 || p >= 6) ? 99 : 0;
        // Page 0 gets the long hint plus an empty line, pages 1, 3 and 5 get the long hint, and
        // the rest get only the call-graph hint.
        g.SetHint(ForDisplay(p == 0 ? std::string(kHintA) + "\r" : (p == 1 || p == 3 || p == 5) ? kHintA : kHintB));
        // Header and twelve rows in view.
        if (!scrolling) panels_[p]->set_size_request(-1, 13 * g.Geometry.Pitch() + 1);
        // A press only records its position; the release handler acts on it.
        g.signal_mouse_down().connect([this, &g](std::int32_t x, std::int32_t y, guint, guint) { MausKlick(g, x, y); });
        g.signal_mouse_up().connect([this, &g](guint b, guint s) { Guarded("grid click", [&] { MausLos(g, b, s); }); });
        if (scrolling) g.signal_scrolled().connect([this] { Gescrollt(); });
        // A scroll bar that comes or goes changes the grid's width: the columns follow it.
        g.signal_size_allocate().connect([this, p](Gtk::Allocation&) { Guarded("grid size", [this, p] { FitToWidth(p); }); });
        // Each host is named after its page's grid with Host appended; a missing host leaves the
        // panel unattached.
        const std::string host = std::string(TViewerGrids::PageGridName(p)) + "Host";
        if (Gtk::Alignment* a = Widget<Gtk::Alignment>(host.c_str())) {
            a->add(*panels_[p]);
            panels_[p]->show();
        }
        panels_[p]->UpdateScrollBars();
    }
    // Column widths on every page are measured with the details grid's font.
    measurer_ = &panels_[0]->Grid.Measurer();
    TPaintBoxG* models[5] = {&Core.Grids.GaugesRT, &Core.Grids.GaugesCALL, &Core.Grids.GaugesChild,
                             &Core.Grids.GaugesOBJ, &Core.Grids.GaugesUni};
    for (int i = 0; i < 5; ++i) {
        charts_[i] = std::make_unique<TPaintBoxGWidget>(*models[i]);
        if (Gtk::Alignment* a = Widget<Gtk::Alignment>(kGauges[i])) {
            a->add(*charts_[i]);
            charts_[i]->show();
        }
    }
}

void TViewForm::FitToWidth(std::int32_t page) {
    TStringGridPlusWidget& g = panels_[page]->Grid;
    // Refits only when the client width has changed since the last fit, so repeated allocations at
    // the same width do no work.
    if (!measurer_ || fitWidths_[page] == g.Model().ClientWidth) return;
    fitWidths_[page] = g.Model().ClientWidth;
    g.Model().FitColumnWidths(*measurer_);
    g.ModelChanged();
}

void TViewForm::Guarded(const char* what, const std::function<void()>& f) { GuardedCall(what, f); }

TStringGridPlusWidget* TViewForm::GridOfPage(std::int32_t page) {
    // A page out of range, or one without a panel, gives null.
    if (page < 0 || page >= TViewerGrids::kPages || !panels_[page]) return nullptr;
    return &panels_[page]->Grid;
}

TStringGridPlusWidget* TViewForm::GridWidget(const TStringGridPlus& model) {
    // Matches the grid by the model's address, not by its content.
    for (auto& p : panels_)
        if (p && &p->Grid.Model() == &model) return &p->Grid;
    return nullptr;
}

// Gives page 0 when there is no notebook.
std::int32_t TViewForm::ActivePage() const { return PageControl1 ? PageControl1->get_current_page() : 0; }

// ---------------------------------------------------------------- loading

void TViewForm::ShowData(bool cycles, bool nameFilterOn, double excludeThreshold) {
    // Copies the main window's settings into the core before loading, so each load uses the
    // current ones.
    Core.ResultsFileName = ResultsFileName;
    Core.HistoryFileName = HistoryFileName;
    Core.CompareWithHistory = CompareWithHistory;
    Core.NameFilterText = NameFilterText;
    Core.ShowData(cycles, nameFilterOn, excludeThreshold);
    Loaded();
}

namespace {

// The windows that show a run beside the tables follow a new one, also a refused one: the call
// graph keeps its routine where the new run has it with call-graph data and closes otherwise;
// the never-called tree is filled again, or closed when the run has no such routines.
void FollowRun(TViewerCore& core) {
    if (CGForm && CGForm->get_visible()) {
        // 0 means not found, since records are numbered from 1.
        std::int32_t rec = 0;
        if (core.T.CallGraphPresent) {
            const std::string u = CGForm->ShownName(1), c = CGForm->ShownName(2), m = CGForm->ShownName(3);
            // Searches no further than the table holds, even when MethodCount is larger.
            const std::int32_t n = std::min(core.T.MethodCount, core.T.Capacity());
            for (std::int32_t i = 1; i <= n && rec == 0; ++i) {
                const TMessDaten& r = core.T.Rec(i);
                // The first record with the same unit, class and method wins.
                if (r.Unit() == u && r.Class() == c && r.Method() == m) rec = i;
            }
        }
        if (rec > 0)
            CGForm->ShowNewRun(core.T, rec, core.RunText);
        else
            CGForm->hide();
    }
    if (BTFormN && NeverCalledShown) {
        // The core's enabled state for the Not Called button decides whether the tree is filled
        // again.
        if (core.Controls.NotCalledBut)
            BTFormN->FillFromTable(core.T, core.NeverCalledCount);
        else
            BTFormN->hide();
    }
}

}  // namespace

// A new run starts at the top of its tables: rows scrolled to before may be empty now.
void TViewForm::Loaded() {
    // Only the two scrolling grids have a top row to reset.
    for (std::int32_t p : {0, 9})
        if (panels_[p]) panels_[p]->Grid.SetTopRow(1);
    SyncControls();
    FollowRun(Core);
}

void TViewForm::ResultsDeleted() {
    // Returns while the results file still exists; an empty name counts as deleted.
    if (!Core.ResultsFileName.empty() && FileExistsCompat(Core.ResultsFileName)) return;
    if (CGForm) CGForm->hide();
    if (BTFormN && NeverCalledShown) BTFormN->hide();
}

void TViewForm::SyncControls() {
    const TViewerControls& c = Core.Controls;
    ShowStatus(c.RTLabel);
    if (RunEdit) RunEdit->set_text(c.RunEdit);
    if (RunComment) RunComment->set_text(c.RunComment);
    LabDetailsChanged();
    auto sens = [](Gtk::Widget* w, bool on) {
        if (w) w->set_sensitive(on);
    };
    sens(HistBut, c.HistBut);
    sens(PrevBut, c.PrevBut);
    sens(NextBut, c.NextBut);
    sens(NotCalledBut, c.NotCalledBut);
    sens(SortButMax, c.SortButMax);
    sens(SortButMaxCH, c.SortButMaxCH);
    sens(MinMaxBox, c.MinMaxBox);
    sens(MinMaxChildBox, c.MinMaxChildBox);
    for (Gtk::Widget* w : legend_)
        if (w) {
            if (c.LegendVisible) w->show(); else w->hide();
        }
    RefreshGrids();
}

void TViewForm::RefreshGrids() {
    for (auto& p : panels_)
        if (p) {
            p->Grid.ModelChanged();
            p->UpdateScrollBars();
        }
    for (auto& ch : charts_)
        if (ch) ch->queue_draw();
}

// ---------------------------------------------------------------- window events

void TViewForm::Aktivieren() {
    // The legend takes the window's own colour whatever the theme gives labels.
    const Gdk::Color bg = get_style()->get_bg(Gtk::STATE_NORMAL);
    for (Gtk::Widget* w : legendLabels_)
        if (w) w->modify_bg(Gtk::STATE_NORMAL, bg);
}

void TViewForm::on_size_allocate(Gtk::Allocation& a) {
    // The base handler runs first, so the new allocation is in place before the resize logic runs.
    Gtk::Window::on_size_allocate(a);
    Guarded("resize", [this] { GroesseAendern(); });
}

void TViewForm::GroesseAendern() {
    // resize below reallocates the window and calls back here; this flag stops that nested call.
    if (resizing_) return;
    int w = 0, h = 0;
    get_size(w, h);
    if (h < MinimumHeight || w < MinimumWidth) {
        resizing_ = true;
        // For example, 400x300 with minimums of 557x370 resizes to 557x370, and the refit waits
        // for the allocation that follows.
        resize(std::max(w, MinimumWidth), std::max(h, MinimumHeight));
        resizing_ = false;
        return;
    }
    // An allocation that keeps the same size does nothing more.
    if (w == lastWidth_ && h == lastHeight_) return;
    lastWidth_ = w;
    lastHeight_ = h;
    // The history popup sits at a fixed screen position, so any size change hides it.
    HideHistForm();
    TStringGridPlusWidget& det = panels_[0]->Grid;
    if (det.ClientWidth() <= 1) return;  // not laid out yet
    // Measured once, at the first laid-out size, as the part of the window width outside the
    // details grid; for example, 795 with a 770-pixel grid gives 25.
    if (GridWidthMargin < 0) GridWidthMargin = InitialWidth - det.ClientWidth();
    const std::int32_t cw = w - GridWidthMargin;
    if (cw != GridClientWidth || det.ClientHeight() != GridClientHeight) {
        GridClientWidth = cw;
        GridClientHeight = det.ClientHeight();
        // Refits pages 0, 1, 3, 5 and 9; the other pages are refitted when they are switched to.
        for (std::int32_t p : {0, 1, 3, 5, 9}) {
            panels_[p]->Grid.Model().FitColumnWidths(*measurer_);
            panels_[p]->Grid.ModelChanged();
        }
        if (PageControl1) PageControl1->queue_draw();
    }
}

void TViewForm::Schliessen() {
    int x = 0, y = 0, w = 0, h = 0;
    get_position(x, y);
    get_size(w, h);
    // Stored in the application settings each time the window is closed with the close icon.
    WriteAppSetting("VIEWLEFT", std::to_string(x));
    WriteAppSetting("VIEWTOP", std::to_string(y));
    WriteAppSetting("VIEWWIDTH", std::to_string(w));
    WriteAppSetting("VIEWHEIGHT", std::to_string(h));
}

bool TViewForm::on_delete_event(GdkEventAny*) {
    // The window lives as long as the program: closing only hides it.
    Guarded("close", [this] { Schliessen(); });
    hide();
    return true;
}

void TViewForm::on_hide() {
    Gtk::Window::on_hide();
    Guarded("hide", [this] { FensterWeg(); });
}

void TViewForm::FensterWeg() {
    // Every way of hiding the window releases the core's texts and closes the history, browser and
    // never-called windows.
    Core.ReleaseTexts();
    if (HistForm && HistForm->get_visible()) HistForm->hide();
    if (BTForm && BrowserShown) BTForm->hide();
    if (BTFormN && NeverCalledShown) BTFormN->hide();
}

void TViewForm::Tabwechsel(std::int32_t page) {
    HideHistForm();
    // Only pages 1 to 8 are refitted on a switch; pages 0 and 9 follow their own size allocations.
    if (page < 1 || page > 8) return;
    TStringGridPlusWidget* g = GridOfPage(page);
    g->Model().FitColumnWidths(*measurer_);
    g->ModelChanged();
}

void TViewForm::Gescrollt() { HideHistForm(); }

// ---------------------------------------------------------------- clicks in the grids

void TViewForm::MausKlick(TStringGridPlusWidget& grid, std::int32_t x, std::int32_t y) {
    (void)grid;
    MouseDownX = x;
    MouseDownY = y;
}

void TViewForm::MausLos(TStringGridPlusWidget& grid, guint button, guint state) {
    // Nothing can be clicked before a run with methods is loaded.
    if (Core.T.MethodCount == 0) return;
    TStringGridPlus& model = grid.Model();
    const std::int32_t rh = grid.Geometry.RowHeight;
    // Uses the press position, not the release position; row 0 is the header.
    const std::int32_t row = DataRowAt(model, rh, grid.TopRow(), MouseDownY);
    // A middle or right click on a data row only dismisses the history popup and forgets the
    // press.
    if (button == 2 || button == 3) {
        if (row != 0) {
            HideHistForm();
            MouseDownX = MouseDownY = 0;
        }
        return;
    }
    if (button != 1) return;
    if (row == 0) {
        // Header clicks sort only in the details grid; column 0 is ignored.
        if (&grid != GridOfPage(0)) return;
        // The header scrolls with the table: count from its unscrolled left edge.
        const std::int32_t col = HeaderColumnAt(model, rh, MouseDownX + grid.LeftOffset(), MouseDownY);
        if (col == 0) return;
        Core.DetailsHeaderClicked(col);
        MouseDownX = MouseDownY = 0;
        Sorted();
        return;
    }
    const guint mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    if (mods == GDK_CONTROL_MASK) {
        // A Ctrl-click shows the history only after a comparison, and never in the grids tagged
        // 99.
        if (!Core.HistoryCompared || grid.Tag == 99) return;
        ShowRuntimeHistory(grid, row);
        present();
        if (HistForm) RaiseAbove(*HistForm, this);  // present() raised the viewer over it
        MouseDownX = MouseDownY = 0;
        return;
    }
    // Without call-graph data, a plain click explains why, but only while hints are on.
    if (Core.T.CallGraphPresent)
        ShowCallGraphForRow(grid, row);
    else if (HintBox && HintBox->get_active())
        ShowMessage(NoCallGraphText());
    MouseDownX = MouseDownY = 0;
}

void TViewForm::ShowCallGraphForRow(TStringGridPlusWidget& grid, std::int32_t row) {
    HideHistForm();
    const std::int32_t rec = RecordOfRow(Core.T, grid.Model(), row);
    // Record 0 means the row has no method record.
    if (rec == 0) return;
    LastCallGraphRecord = rec;
    if (CGForm) CGForm->ShowGraphFor(Core.T, rec, Core.RunText);
}

bool TViewForm::ShowRuntimeHistory(TStringGridPlusWidget& grid, std::int32_t row) {
    TStringGridPlus& g = grid.Model();
    // An empty first cell or an empty table hides the popup and shows nothing.
    if (g.Cell(0, row).empty() || Core.T.MethodCount == 0) {
        HideHistForm();
        return false;
    }
    const THistoryTexts t = RuntimeHistoryTexts(Core.T, RecordOfRow(Core.T, g, row));
    // Stored before the popup check, so the texts are kept even when there is no history window.
    LastHistoryTexts = t;
    if (!HistForm) return true;
    std::int32_t w = 0;
    // The popup spans columns 7 to 11 and counts only visible columns, since hidden ones have
    // width 0.
    for (std::int32_t c = 7; c <= 11; ++c)
        if (g.ColWidths[c] != 0) w += g.ColWidths[c];
    HistForm->SetPanelSizes(w, 21, g.ColWidths[7] + 3, g.ColWidths[11] + 3);
    HistForm->ShowHistoryValues(t.A, t.B);
    HistForm->show();
    // Above the clicked row, over the columns from Av. RT on.
    int ox = 0, oy = 0;
    if (Glib::RefPtr<Gdk::Window> win = grid.get_window()) win->get_origin(ox, oy);
    int pw = 0, ph = 0;
    HistForm->get_size(pw, ph);
    const std::int32_t x = TGridGeometry::ColumnLeft(g, 7) - grid.LeftOffset();
    // For example, row 5 with top row 3 and a pitch of 18 gives (5 - 3 + 1) * 18 = 54, the clicked
    // row's top edge below the header. The popup's bottom is then 5 pixels above that edge.
    const std::int32_t y = (row - grid.TopRow() + 1) * grid.Geometry.Pitch() - ph - 5;
    MoveInWorkArea(*HistForm, ox + x, oy + y, pw, ph);
    RaiseAbove(*HistForm, this);
    return true;
}

// ---------------------------------------------------------------- check boxes

void TViewForm::MinMaxRTOnOff() {
    const bool on = MinMaxBox && MinMaxBox->get_active();
    // Pages 0, 1, 3 and 5 share columns 6 and 8, which this box shows or hides.
    for (std::int32_t p : {0, 1, 5, 3}) {
        TStringGridPlus& g = panels_[p]->Grid.Model();
        for (std::int32_t c : {6, 8}) on ? g.UnhideColumn(c) : g.HideColumn(c);
        g.FitColumnWidths(*measurer_);
        panels_[p]->Grid.ModelChanged();
    }
}

void TViewForm::MinMaxRTChildOnOff() {
    const bool on = MinMaxChildBox && MinMaxChildBox->get_active();
    for (std::int32_t p : {0, 1, 5, 3}) {
        TStringGridPlus& g = panels_[p]->Grid.Model();
        for (std::int32_t c : {10, 12}) on ? g.UnhideColumn(c) : g.HideColumn(c);
        g.FitColumnWidths(*measurer_);
        panels_[p]->Grid.ModelChanged();
    }
}

void TViewForm::DetCheck() {
    const bool on = DetBut && DetBut->get_active();
    if (!PageControl1) return;
    for (int p : {1, 3, 5})
        if (Gtk::Widget* page = PageControl1->get_nth_page(p)) on ? page->show() : page->hide();
}

void TViewForm::HintsOnOff() {
    const bool on = HintBox && HintBox->get_active();
    for (auto& p : panels_)
        if (p) p->Grid.ShowHint(on);
}

// ---------------------------------------------------------------- run stepping and sorting

void TViewForm::DoPrevious() {
    // Each run step loads through the core, then Loaded resets the scroll position and the
    // controls.
    Core.DoPrevious();
    Loaded();
}

void TViewForm::DoNext() {
    Core.DoNext();
    Loaded();
}

void TViewForm::RunNr() {
    if (!RunEdit) return;
    Core.RunNr(RunEdit->get_text());
    Loaded();
}

void TViewForm::ChangeSort() {
    Core.ChangeSort();
    Sorted();
}

void TViewForm::ChangeSortCH() {
    Core.ChangeSortCH();
    Sorted();
}

// A new order starts at its first row: the old offset would hide the top of it.
void TViewForm::Sorted() {
    if (panels_[0]) panels_[0]->Grid.SetTopRow(1);
    SyncControls();
}

// ---------------------------------------------------------------- search

Gtk::Entry* TViewForm::SearchEdit(std::int32_t which) {
    return which == 0 ? SearchUnit : which == 1 ? SearchObject : which == 2 ? SearchMethod : nullptr;
}

TGridView TViewForm::DetView() {
    TStringGridPlusWidget& g = panels_[0]->Grid;
    return {g.TopRow(), g.VisibleRowCount(), g.Model().RowCount()};
}

void TViewForm::ApplyDetView(const TGridView& v) { panels_[0]->Grid.SetTopRow(v.TopRow); }

void TViewForm::SearchClicked(std::int32_t which) {
    Gtk::Entry* e = SearchEdit(which);
    if (!e) return;
    const std::string text = e->get_text();
    TStringGridPlus& det = Core.Grids.StringGridDet;
    // A text that starts with a minus is cleared on click. Otherwise, while no row is marked, a
    // click searches from row 1 in column which + 2; for example, the method edit searches column
    // 4.
    if (!text.empty() && text[0] == '-') {
        e->set_text("");
    } else if (det.MarkedRow < 0 && !text.empty()) {
        TGridView v = DetView();
        SearchRow(det, Core.T.MethodCount, v, text, which + 2, 1);
        ApplyDetView(v);
    }
}

bool TViewForm::SearchKeyPressed(guint key, guint state) {
    const TSearchKey k = KeyOf(key);
    if (k != TSearchKey::PageUp && k != TSearchKey::PageDown) return false;
    // A script's keys release Ctrl before the page key: the press tells what was held.
    pageKeyCtrl_ = (state & GDK_CONTROL_MASK) != 0;
    // Returns true only when Ctrl is held, so a plain PageUp still reaches the entry.
    return pageKeyCtrl_;
}

void TViewForm::SearchKeyReleased(std::int32_t which, guint key, guint state) {
    Gtk::Entry* e = SearchEdit(which);
    if (!e) return;
    const TSearchKey k = KeyOf(key);
    TGridView v = DetView();
    bool ctrl = (state & GDK_CONTROL_MASK) != 0;
    if (k == TSearchKey::PageUp || k == TSearchKey::PageDown) {
        // The Ctrl state seen at the press is used once and then cleared.
        ctrl = ctrl || pageKeyCtrl_;
        pageKeyCtrl_ = false;
    }
    // Navigation keys move the details view without searching.
    if (SearchNavigationKeys(k, ctrl, v)) {
        ApplyDetView(v);
        if (k == TSearchKey::PageUp || k == TSearchKey::PageDown) HideHistForm();
        return;
    }
    const std::string text = e->get_text();
    if (text.empty()) return;
    TStringGridPlus& det = Core.Grids.StringGridDet;
    const std::int32_t found = SearchRow(det, Core.T.MethodCount, v, text, which + 2, SearchStartRow(k, det.MarkedRow, v));
    ApplyDetView(v);
    // A failed search clears the mark, except on F3, which keeps the old mark.
    if (found == 0 && k != TSearchKey::F3) det.SetMarkedRow(-1);
    HideHistForm();
}

void TViewForm::SelectMethodRow(const std::string& unitName, const std::string& className,
                                const std::string& methodName) {
    TGridView v = DetView();
    SelectMethodRowIn(Core.Grids.StringGridDet, Core.T.MethodCount, v, unitName, className, methodName);
    ApplyDetView(v);
}

// ---------------------------------------------------------------- files

void TViewForm::SaveHistory() {
    // A refused or absent run has nothing to save; the chosen file must stay as it is.
    if (!Core.RunLoaded()) return;
    std::string name = ChooseSaveFile ? ChooseSaveFile(true) : std::string();
    if (name.empty()) return;
    // The extension is settled before the existence check, so the overwrite question is about the
    // file that will be written.
    name = WithDefaultExtension(name, ".hst");
    if (FileExistsCompat(name) && !(AskYesNo && AskYesNo("File exists already, overwrite?"))) return;
    // A negative result from the core means the write failed.
    if (Core.WriteHistoryFile(name) < 0) ShowMessage("Cannot write " + name);
}

void TViewForm::CSVExport() {
    // A refused run's tables hold its error, not data: there is nothing to export.
    if (!Core.RunLoaded()) return;
    const std::int32_t page = ActivePage();
    std::string name = ChooseSaveFile ? ChooseSaveFile(false) : std::string();
    if (name.empty()) return;
    name = WithDefaultExtension(name, ".csv");
    if (FileExistsCompat(name) && !(AskYesNo && AskYesNo("File exists already, overwrite?"))) return;
    if (Core.ExportPage(page, name) < 0) ShowMessage("Cannot write " + name);
}

// ---------------------------------------------------------------- trees

void TViewForm::ShowTree() {
    HideHistForm();
    if (!BTForm) return;
    // Sorted first: a new order hides the browser, which would take the window just shown.
    if (Core.SortId != 2) {
        Core.ApplySortId(2);
        Core.Grids.StringGridDet.SetMarkedRow(-1);
        if (panels_[0]) panels_[0]->Grid.SetTopRow(1);
        RefreshGrids();
    }
    BTForm->present();  // above the viewer, also when it was open already
    // The status shows a progress text while the browser fills, then returns to the summary.
    StatusChanged(" Preparing Browser");
    BTForm->FillFromTable(Core.T);
    StatusChanged(Core.SummaryText);
}

void TViewForm::ShowneverTree() {
    if (!BTFormN) return;
    BTFormN->present();
    StatusChanged(" Preparing Browser");
    BTFormN->FillFromTable(Core.T, Core.NeverCalledCount);
    StatusChanged(Core.SummaryText);
}

// ---------------------------------------------------------------- what the core asks

void TViewForm::RepaintNow(Gtk::Widget& w) {
    w.queue_draw();
    // Forces the queued redraw now, so the text appears even while long work keeps the main loop
    // busy.
    if (Glib::RefPtr<Gdk::Window> win = w.get_window()) win->process_updates(true);
}

void TViewForm::StatusChanged(const std::string& text) {
    if (!RTLabel) return;
    ShowStatus(text);
    RepaintNow(*RTLabel);
}

void TViewForm::ShowStatus(const std::string& text) {
    // The size request is worked out again only for a new text, or on the first call.
    const bool changed = text != statusText_ || !statusSized_;
    statusText_ = text;
    if (!RTLabel) return;
    int xpad = 0, ypad = 0;
    RTLabel->get_padding(xpad, ypad);
    if (changed) {
        // The panel asks for the width of the status on two lines, broken where it will be
        // shown, so that the smallest window still shows it whole; the row is two lines high
        // already (the check box beside it wraps).
        statusSized_ = true;
        TLabelMeasurer m(*RTLabel);
        const std::int32_t w = StatusTwoLineWidth(text, m) + 2 * xpad;
        int rw = 0, rh = 0;
        RTLabel->get_size_request(rw, rh);
        // Set only when it changes, to avoid a needless relayout.
        if (rw != w) RTLabel->set_size_request(w, -1);
    }
    const std::int32_t room = RTLabel->get_allocation().get_width() - 2 * xpad;
    // Before the first allocation there is no width to break for.
    TLabelMeasurer m(*RTLabel);
    const std::string shown = room > 1 ? StatusLines(text, room, m) : text;
    if (RTLabel->get_text() != shown) RTLabel->set_text(shown);
}

void TViewForm::ShowMessage(const std::string& text) {
    if (MessageHandler) MessageHandler(text);
}

// Handles every pending event, without waiting for new ones.
void TViewForm::ProcessPendingEvents() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

void TViewForm::Wait(std::int32_t ms) {
    // Blocks the whole GUI for the delay; zero or a negative value does nothing.
    if (ms > 0) g_usleep(static_cast<gulong>(ms) * 1000);
}

void TViewForm::LabDetailsChanged() {
    if (!LabDetails) return;
    const TViewerControls& c = Core.Controls;
    // Escaped, so markup characters in the text are shown literally.
    const Glib::ustring text = Glib::Markup::escape_text(c.LabDetails);
    LabDetails->set_markup(c.LabDetailsBold ? "<b>" + text + "</b>" : text);
    Gdk::Color col;
    // An RGB colour packs red, green and blue in bits 16-23, 8-15 and 0-7; for example, 0xFF8000
    // gives full red, about half green and no blue. A system colour uses the window background
    // instead.
    if (c.LabDetailsColour.Sys == TSysColour::None) {
        col.set_rgb_p(((c.LabDetailsColour.Rgb >> 16) & 0xFF) / 255.0, ((c.LabDetailsColour.Rgb >> 8) & 0xFF) / 255.0,
                      (c.LabDetailsColour.Rgb & 0xFF) / 255.0);
    } else {
        col = get_style()->get_bg(Gtk::STATE_NORMAL);
    }
    LabDetails->modify_fg(Gtk::STATE_NORMAL, col);
    RepaintNow(*LabDetails);
}

void TViewForm::ShowTimeStampWarning() {
    if (!TSWarnForm) return;
    TSWarnForm->set_transient_for(*this);  // the warning belongs to the viewer, above it
    TSWarnForm->ShowModal();
}

void TViewForm::HideHistForm() {
    if (HistForm) HistForm->hide();
}

void TViewForm::HideBTForm() {
    if (BTForm) BTForm->hide();
}

bool TViewForm::BrowserTreeShown() { return BrowserShown; }

void TViewForm::ResetCallGraphHistory() {
    if (CGForm) CGForm->ResetHistory();
}

void TViewForm::GridsRepaint() {
    for (std::int32_t p = 0; p < 9; ++p)
        if (panels_[p]) panels_[p]->Grid.queue_draw();
}

}  // namespace kes
