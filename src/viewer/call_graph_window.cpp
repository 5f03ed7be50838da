/*
 * Binds the call-graph window's widgets to a TCallGraphModel and paints the graph's lines on a
 * TGraphPanel. The constructor fetches the layout's labels and buttons and moves the left notes
 * clear. Erzeugen then creates the boxes and labels of both sides and the one-row grid on the
 * panel. Most operations first change the model and then call ShowModel, which copies the model's
 * slots, grid texts, summaries and button states into the widgets and queues a redraw. The panel
 * reads the same model through its Model pointer while it paints, so the destructor clears that
 * pointer.
 */
#include "viewer/call_graph_window.h"

#include <gdkmm/window.h>

#include <algorithm>
#include <iostream>

#include "support/widgets/cairo_widget.h"
#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"
#include "viewer/core/time_format.h"
#include "viewer/critical_path_window.h"

namespace kes {

TCGForm* CGForm = nullptr;

namespace {
// Box size of a procedure box. A label is 6 pixels wider than a box and is put 3 pixels left of
// it, so it stands centred under the box.
constexpr std::int32_t kBoxWidth = 81, kBoxHeight = 49;
constexpr std::int32_t kLabelWidth = 87;
// Upper bound for the window's size hint. KritischenPfadAnzeigen also takes the graph's width from
// kMaxWidth.
constexpr std::int32_t kMaxWidth = 805, kMaxHeight = 614;
// Where the graph first opens: above the viewer's buttons (the viewer stands at 335, 339), with
// room for the critical path at its right on a 1280 pixels wide screen.
constexpr std::int32_t kFirstLeft = 335, kFirstTop = 0;
constexpr std::uint32_t kCallerColour = 0x008000;  // green
constexpr std::uint32_t kCalleeColour = 0x000080;  // navy
// Tops of the vertical connector drawn at the graph's centre, index 0 for the callers and 1 for
// the callees, each kConnectorHeight tall.
constexpr std::int32_t kConnectorTop[2] = {233, 290};
constexpr std::int32_t kConnectorHeight = 14;
// Width requested for the grid. Its model is fitted to 10 pixels less.
constexpr std::int32_t kGridWidth = 753;
// Right edges of the right-aligned summary texts; a text wider than its 281 pixels grows left.
constexpr std::int32_t kSummaryRight[2] = {488 + 281, 496 + 281};
// Tops of OtherCallers (0) and OthersCalled (1). Only the callers' summary moves up from its top
// when it wraps.
constexpr std::int32_t kSummaryTop[2] = {20, 520};
constexpr std::int32_t kSummaryWidth = 281;

// Reads an integer child property, here the Fixed's x or y, through the C API. v starts at 0, so 0
// is returned if nothing is written.
int ChildProperty(Gtk::Fixed& panel, Gtk::Widget& child, const char* name) {
    gint v = 0;
    gtk_container_child_get(GTK_CONTAINER(panel.gobj()), child.gobj(), name, &v, nullptr);
    return v;
}
int ChildX(Gtk::Fixed& panel, Gtk::Widget& child) { return ChildProperty(panel, child, "x"); }
int ChildY(Gtk::Fixed& panel, Gtk::Widget& child) { return ChildProperty(panel, child, "y"); }

// Maps 0xRRGGBB onto Gdk's 16-bit channels. Multiplying by 257 stretches 0..255 onto 0..65535, so
// 0x80 becomes 32896 and 0xFF becomes 65535.
Gdk::Color ColourOf(std::uint32_t rgb) {
    Gdk::Color c;
    c.set_rgb(static_cast<gushort>(((rgb >> 16) & 0xFF) * 257), static_cast<gushort>(((rgb >> 8) & 0xFF) * 257),
              static_cast<gushort>((rgb & 0xFF) * 257));
    return c;
}
}  // namespace

// ---- the panel with the lines ----

TGraphPanel::TGraphPanel(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::Fixed(cobject) {
    set_has_window(true);  // lines drawn on it, labels over them
}

// Paints only for the panel's own GDK window, clipped to the exposed area. The Fixed base then
// draws the children over the lines; after a Cairo error the children still draw.
bool TGraphPanel::on_expose_event(GdkEventExpose* event) {
    Glib::RefPtr<Gdk::Window> win = get_window();
    if (win && event && event->window == win->gobj()) {
        try {
            Cairo::RefPtr<Cairo::Context> cr = win->create_cairo_context();
            cr->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
            cr->clip();
            Render(cr);
        } catch (const std::exception& ex) {
            std::cerr << "paint: " << ex.what() << "\n";
        }
    }
    return Gtk::Fixed::on_expose_event(event);
}

// Per visible slot it draws a 2-pixel vertical line at BoxLeft+40 of the 81-pixel box, with
// separate ends for inner and outer rows, plus the slot's bus, then the centre connector.
// Afterwards it erases the lines behind the text of each OverLines label.
void TGraphPanel::Render(const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!Model) return;
    for (int side = 0; side < 2; ++side) {
        const TGraphSide& s = side == 0 ? Model->Callers : Model->Callees;
        const TSideGeometry& g = side == 0 ? CallerGeometry() : CalleeGeometry();
        SetSourceRgb(cr, side == 0 ? kCallerColour : kCalleeColour);
        for (std::int32_t k = 0; k < kGraphSlots; ++k) {
            if (!s.Slots[static_cast<std::size_t>(k)].Visible) continue;
            const TSlotGeometry& sg = SlotGeometry(k);
            const bool inner = InnerRow(k);
            const std::int32_t top = inner ? g.LineTopInner : g.LineTopOuter;
            const std::int32_t bottom = inner ? g.LineBottomInner : g.LineBottomOuter;
            cr->rectangle(sg.BoxLeft + 40, top, 2, bottom - top);
            if (sg.HasBus) cr->rectangle(sg.BusFrom, g.BusTop, sg.BusTo - sg.BusFrom + 2, 2);
        }
        if (s.ConnectorVisible) cr->rectangle(kGraphCentreX, kConnectorTop[side], 2, kConnectorHeight);
        // One fill per side, so each side's rectangles take that side's colour.
        cr->fill();
    }
    // The widget's normal background colour is painted after the lines, so it hides them behind
    // the labels.
    const Gdk::Color bg = get_style()->get_bg(Gtk::STATE_NORMAL);
    cr->set_source_rgb(bg.get_red_p(), bg.get_green_p(), bg.get_blue_p());
    for (Gtk::Label* l : OverLines) {
        if (!l || !l->get_visible() || l->get_text().empty()) continue;
        int tw = 0, th = 0;
        l->get_layout()->get_pixel_size(tw, th);
        const Gtk::Allocation a = l->get_allocation();
        float xalign = 0, yalign = 0;
        l->get_alignment(xalign, yalign);
        // x is where the text starts inside its allocation. With xalign 0.5, a 60-pixel text in an
        // 87-pixel label starts (87-60)*0.5 = 13 pixels in. The cleared strip reaches one pixel
        // past each side, and its height is clamped to the allocation.
        const int x = a.get_x() + static_cast<int>((a.get_width() - tw) * xalign);
        cr->rectangle(x - 1, a.get_y(), tw + 2, std::min(th, a.get_height()));
    }
    cr->fill();
}

// ---- the window ----

TCGForm::TCGForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder) : Gtk::Window(cobject) {
    // If the layout has no GraphPanel, panel_ stays null, and the methods below check it before
    // placing or drawing.
    builder->get_widget_derived("GraphPanel", panel_);
    OtherCallers = LayoutWidget<Gtk::Label>(builder, "OtherCallers");
    OthersCalled = LayoutWidget<Gtk::Label>(builder, "OthersCalled");
    RekuKenn = LayoutWidget<Gtk::Label>(builder, "RekuKenn");
    BackBut = LayoutWidget<Gtk::Button>(builder, "BackBut");
    NextBut = LayoutWidget<Gtk::Button>(builder, "NextBut");
    // Must run before Erzeugen: it raises summaryLeftLimit_, which the ShowModel at Erzeugen's end
    // uses to fit the summaries.
    KeepNotesClear(builder);
    Erzeugen();
}

// The notes at the left run as wide as the font makes them: the titles and buttons beside
// them move right just enough, and the summaries give way to them.
void TCGForm::KeepNotesClear(const Glib::RefPtr<Gtk::Builder>& builder) {
    if (!panel_) return;
    constexpr int kGap = 8;
    auto label = [&](const char* id) {
        Gtk::Label* l = nullptr;
        builder->get_widget(id, l);
        return l;
    };
    auto rightOf = [&](std::initializer_list<const char*> ids) {
        // The rightmost right edge (x plus requested width) of the named labels, plus an 8-pixel
        // gap. If none of them exists the result is 8.
        int right = 0;
        for (const char* id : ids)
            if (Gtk::Widget* w = label(id)) right = std::max(right, ChildX(*panel_, *w) + w->size_request().width);
        return right + kGap;
    };
    // Moves a widget right, never left, to at least left and keeps its y. It returns the widget's
    // right edge afterwards, or 0 for a null widget.
    auto shiftTo = [&](Gtk::Widget* w, int left) {
        if (!w) return 0;
        const int x = ChildX(*panel_, *w);
        if (left > x) panel_->move(*w, left, ChildY(*panel_, *w));
        return std::max(x, left) + w->size_request().width;
    };
    // The top title clears the two note lines beside it. The callers' summary may then grow left
    // only to 6 pixels past the title's right edge.
    if (Gtk::Label* top = label("StaticText1"))
        summaryLeftLimit_[0] = std::max(summaryLeftLimit_[0], shiftTo(top, rightOf({"StaticText2", "StaticText3"})) + 6);
    if (Gtk::Label* bottom = label("StaticText6")) shiftTo(bottom, rightOf({"StaticText7", "StaticText8"}));
    // Back and Next stand beside the last two lines of the lower note.
    if (BackBut && NextBut) {
        const int back = ChildX(*panel_, *BackBut);
        // d is how far Back must move right to clear the last two note lines. For example, notes
        // ending at 392 plus the gap give 400; with Back at 380, d is 20. Next moves by the same
        // 20, so the pair keeps its spacing.
        const int d = std::max(0, rightOf({"StaticText8", "StaticText9"}) - back);
        if (d > 0) {
            shiftTo(BackBut, back + d);
            // The callees' summary then stops 6 pixels past Next's new right edge.
            summaryLeftLimit_[1] =
                std::max(summaryLeftLimit_[1], shiftTo(NextBut, ChildX(*panel_, *NextBut) + d) + 6);
        }
    }
}

// A paint during teardown finds a null Model and draws nothing.
TCGForm::~TCGForm() {
    // Zerstoeren
    model_.CurrentRecord = 0;
    if (panel_) panel_->Model = nullptr;
}

TCGForm* TCGForm::Create() { return BuildWindow<TCGForm>("CGForm", "CGForm"); }

// Creates, for one side, kGraphSlots boxes, each with a calls label and a time label, owned by the
// window's arrays. The arrays are filled even without a panel, so ShowModel can dereference every
// slot. Tops come from the side's inner or outer row geometry.
void TCGForm::BuildSide(bool callerSide) {
    const TSideGeometry& g = callerSide ? CallerGeometry() : CalleeGeometry();
    auto& boxes = callerSide ? callerBoxes_ : calleeBoxes_;
    auto& calls = callerSide ? callerCalls_ : calleeCalls_;
    auto& times = callerSide ? callerTimes_ : calleeTimes_;
    for (std::int32_t k = 0; k < kGraphSlots; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        const TSlotGeometry& sg = SlotGeometry(k);
        const bool inner = InnerRow(k);
        boxes[i] = std::make_unique<TExtShape>(kBoxWidth, kBoxHeight, callerSide ? stCaller : stCalled);
        TExtShape* box = boxes[i].get();
        // A left button release on a box opens the graph of that box's routine.
        box->signal_mouse_up().connect([this, box](guint button) { SelectNewData(*box, button); });
        calls[i] = std::make_unique<Gtk::Label>();
        times[i] = std::make_unique<Gtk::Label>();
        for (auto* l : {calls[i].get(), times[i].get()}) {
            l->set_size_request(kLabelWidth, -1);
            // Text is centred across the label's width and pinned to its top.
            l->set_alignment(0.5, 0.0);
            l->set_justify(Gtk::JUSTIFY_CENTER);
            l->modify_fg(Gtk::STATE_NORMAL, ColourOf(kCallerColour));
        }
        if (!panel_) continue;
        panel_->put(*box, sg.BoxLeft, inner ? g.BoxTopInner : g.BoxTopOuter);
        panel_->put(*calls[i], sg.BoxLeft - 3, inner ? g.CallTopInner : g.CallTopOuter);
        panel_->put(*times[i], sg.BoxLeft - 3, inner ? g.TimeTopInner : g.TimeTopOuter);
        // In OverLines, so Render clears the lines behind these texts.
        panel_->OverLines.push_back(calls[i].get());
        panel_->OverLines.push_back(times[i].get());
    }
}

void TCGForm::Erzeugen() {
    Gdk::Geometry geom{};
    geom.max_width = kMaxWidth;
    geom.max_height = kMaxHeight;
    set_geometry_hints(*this, geom, Gdk::HINT_MAX_SIZE);
    // The model pointer is set before any side is built, so every paint sees this window's model.
    if (panel_) panel_->Model = &model_;
    BuildSide(true);
    BuildSide(false);

    GridModel.ScrollBars = TScrollBars::ssNone;
    GridModel.ClientWidth = kGridWidth - 10;  // fitted before the widget gets its size; the frame stays clear
    GridModel.SetHeadLine(HeadDetails);
    grid_ = std::make_unique<TStringGridPlusWidget>(GridModel);
    StringGridPlus1 = grid_.get();
    StringGridPlus1->Geometry.RowHeight = 19;
    StringGridPlus1->set_size_request(kGridWidth, 41);
    StringGridPlus1->SetHint("Left-click to show critical path");
    StringGridPlus1->ShowHint(true);
    StringGridPlus1->signal_mouse_up().connect([this](guint button, guint /*state*/) { MausLos(button); });
    // The grid stands between the two sides on the panel.
    if (panel_) panel_->put(*StringGridPlus1, 16, 248);
    StringGridPlus1->show();

    if (BackBut) BackBut->signal_clicked().connect(sigc::mem_fun(*this, &TCGForm::Zurueck));
    if (NextBut) NextBut->signal_clicked().connect(sigc::mem_fun(*this, &TCGForm::Vorwaerts));
    SetCallGraphCaption();
    // Puts the reset model into every widget, so the window opens in that state.
    model_.Reset();
    ShowModel();
}

void TCGForm::SetCallGraphCaption() { set_title(kCallGraphCaption); }

void TCGForm::SetTables(const TMessTables* tables) { model_.SetTables(tables); }

// Writes the model's row texts into column 1 of the grid and refits the widths. For each slot it
// fills the box and its two labels, or clears the box, and sets their visibility. It then wraps
// and places each summary and sets Back and Next.
void TCGForm::ShowModel() {
    for (std::int32_t c = 0; c < kGraphSlots; ++c) {
        GridModel.SetCell(c, 1, model_.RowTexts[static_cast<std::size_t>(c)]);
        GridModel.SetCellStyle(c, 1, sgNormal);
    }
    if (StringGridPlus1) {
        GridModel.FitColumnWidths(StringGridPlus1->Measurer());
        StringGridPlus1->ModelChanged();
        StringGridPlus1->set_sensitive(model_.RowEnabled);
    }
    if (RekuKenn) RekuKenn->set_visible(model_.RekuKenn);

    for (int side = 0; side < 2; ++side) {
        const TGraphSide& s = side == 0 ? model_.Callers : model_.Callees;
        auto& boxes = side == 0 ? callerBoxes_ : calleeBoxes_;
        auto& calls = side == 0 ? callerCalls_ : calleeCalls_;
        auto& times = side == 0 ? callerTimes_ : calleeTimes_;
        for (std::size_t k = 0; k < static_cast<std::size_t>(kGraphSlots); ++k) {
            const TGraphSlot& slot = s.Slots[k];
            TExtShape& box = *boxes[k];
            box.SetStil(slot.Stil);
            if (slot.Visible) {
                box.SetData(slot.Unit, slot.Class, slot.Method, slot.Recursive);
                box.MethodIndex() = slot.MethodIndex;
                box.SetClickable(PeerClickable(slot.MethodIndex));
                calls[k]->set_text(slot.CallsText);
                times[k]->set_text(slot.TimeText);
            } else {
                box.Clear();
            }
            box.set_visible(slot.Visible);
            calls[k]->set_visible(slot.Visible);
            times[k]->set_visible(slot.Visible);
        }
        Gtk::Label* summary = side == 0 ? OtherCallers : OthersCalled;
        if (summary) {
            summary->set_text(s.SummaryVisible ? s.SummaryText : std::string());
            summary->set_line_wrap(false);
            summary->set_size_request(-1, -1);
            // The single-line size, measured after wrap and size request were reset, so an earlier
            // wrap does not shrink it.
            const Gtk::Requisition one = summary->size_request();
            // How far the summary may reach left from its fixed right edge. With the callers'
            // defaults this is 769 - 434 = 335 pixels.
            const std::int32_t room = kSummaryRight[side] - summaryLeftLimit_[side];
            // At least kSummaryWidth wide. A 400-pixel text with 335 of room wraps to 335; a
            // 200-pixel text keeps 281.
            std::int32_t w = std::max<std::int32_t>(one.width, kSummaryWidth), top = kSummaryTop[side];
            if (w > room) {
                // Too long for one line beside its neighbours: two lines, the upper one growing up.
                w = room;
                summary->set_line_wrap(true);
                summary->set_justify(Gtk::JUSTIFY_RIGHT);
                summary->set_size_request(w, -1);
                // Only the callers' summary moves up, by the height the wrap added, never above y
                // 2. The callees' summary keeps its top and grows down.
                if (side == 0) top = std::max<std::int32_t>(2, top - (summary->size_request().height - one.height));
            } else {
                summary->set_size_request(w, -1);
            }
            // Right-aligned: left is the fixed right edge minus the width.
            if (panel_) panel_->move(*summary, kSummaryRight[side] - w, top);
            summary->set_visible(s.SummaryVisible);
        }
    }
    if (BackBut) BackBut->set_sensitive(model_.BackEnabled);
    if (NextBut) NextBut->set_sensitive(model_.NextEnabled);
    if (panel_) panel_->queue_draw();
}

void TCGForm::Reset() {
    model_.Reset();
    ShowModel();
}

void TCGForm::PrepareGraph(std::int32_t r) {
    model_.PrepareGraph(r);
    ShowModel();
}

void TCGForm::SetzeCaller(std::int32_t r) {
    model_.SetzeCaller(r);
    ShowModel();
}

void TCGForm::CallGraphAnzeigen(std::int32_t methodIndex) {
    model_.CallGraphAnzeigen(methodIndex);
    ShowModel();
}

// Only the buttons change here; ShowModel is not called, so the shown contents stay.
void TCGForm::ResetHistory() {
    model_.ResetHistory();
    if (BackBut) BackBut->set_sensitive(false);
    if (NextBut) NextBut->set_sensitive(false);
}

// Widens the graph to kMaxWidth - 15 = 790 and keeps its height, then opens the path 6 pixels
// inside the graph's right edge and 2 below its top. The resize happens even when there is no path
// window.
void TCGForm::KritischenPfadAnzeigen() {
    const std::int32_t width = kMaxWidth - 15;
    int w = 0, h = 0, x = 0, y = 0;
    get_size(w, h);
    resize(width, h);
    get_position(x, y);
    if (!CritForm) return;
    CritForm->SetTables(model_.Tables());
    CritForm->KritischenPfadAnzeigen(model_.CurrentRecord, x + width - 6, y + 2);
}

// The order matters: the path is placed from the graph's position, so the graph is moved and
// presented first.
void TCGForm::ShowGraphFor(const TMessTables& tables, std::int32_t record, const std::string& runText) {
    Fill(tables, record, runText);
    // The path is placed by the graph's position, so the graph stands where it opens first.
    if (!placed_) {
        MoveInWorkArea(*this, kFirstLeft, kFirstTop);
        placed_ = true;
    }
    present();
    KritischenPfadAnzeigen();
    RaisePath();
}

// The run's values are stored in the model before PrepareGraph and SetzeCaller, each of which ends
// in ShowModel.
void TCGForm::Fill(const TMessTables& tables, std::int32_t record, const std::string& runText) {
    SetTables(&tables);
    model_.GraphMethodCount = tables.MethodCount;
    model_.GraphRunText = runText;
    PrepareGraph(record);
    SetzeCaller(record);
}

void TCGForm::ShowNewRun(const TMessTables& tables, std::int32_t record, const std::string& runText) {
    Fill(tables, record, runText);
    // The path beside it shows the old run too; a path closed by the user stays closed.
    if (CritForm && CritForm->get_visible()) KritischenPfadAnzeigen();
}

// Columns 1 to 3 index RowTexts. CurrentRecord 0 means no routine is shown, giving an empty name.
std::string TCGForm::ShownName(std::int32_t column) const {
    return model_.CurrentRecord > 0 ? model_.RowTexts[static_cast<std::size_t>(column)] : std::string();
}

void TCGForm::RaisePath() {
    // The path window is kept above by the window manager; without one it must be raised.
    if (CritForm) RaiseAbove(*CritForm, this);
}

// Only the left button (1) follows a box to its routine.
void TCGForm::SelectNewData(TExtShape& box, guint button) {
    if (button != 1) return;
    CallGraphAnzeigen(box);
}

// The model decides, given whether this is the right button (3), whether the row click opens the
// path. If it does, the graph is shown and the path raised above it.
void TCGForm::MausLos(guint button) {
    if (!model_.RowClickOpensPath(button == 3)) return;
    KritischenPfadAnzeigen();
    show();
    RaisePath();
}

// The widgets are refreshed only when the model actually moved back.
void TCGForm::Zurueck() {
    if (model_.Zurueck()) ShowModel();
}

// The widgets are refreshed only when the model actually moved forward.
void TCGForm::Vorwaerts() {
    if (model_.Vorwaerts()) ShowModel();
}

// Returning true stops the default destroy, so CGForm stays valid after the user closes the
// window.
bool TCGForm::on_delete_event(GdkEventAny* /*e*/) {
    hide();  // the window lives as long as the program
    return true;
}

// Hiding the graph also hides the critical path that stands beside it.
void TCGForm::on_hide() {
    if (CritForm) CritForm->hide();
    Gtk::Window::on_hide();
}

}  // namespace kes
