/*
 * Runs the viewer options window. The constructor finds the widgets and links the viewer's time
 * unit when the viewer window already exists. It then writes a default TViewOptions into the boxes
 * with ClickGuard set, and only after that connects the handlers. The three display boxes update
 * TViewOptions and redraw from it. The unit radios set the time unit mode, and a left press in the
 * history entry opens a file chooser. StartValues later gathers the controls into the values the
 * main window passes to the viewer.
 */
#include "viewer/viewer_options_window.h"

#include <gtkmm/stock.h>

#include <exception>
#include <iostream>

#include "support/windows/ui_layout.h"
#include "support/windows/window_place.h"
#include "viewer/viewer_window.h"

namespace kes {

TOptForm* OptForm = nullptr;
// Null by default; when it is set, SelectHistory takes its answer instead of running the dialog.
std::function<std::optional<std::string>(Gtk::FileChooserDialog&)> TOptForm::ChooserHook;

namespace {

// Nothing may unwind through the toolkit's C callbacks.
template <class F>
void Guarded(const char* what, F f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::cerr << "viewer options, " << what << ": " << e.what() << "\n";
    }
}

}  // namespace

TOptForm::TOptForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    MoveInWorkArea(*this, 287, 358);
    VCycleBut = LayoutWidget<Gtk::CheckButton>(builder, "VCycleBut");
    VTimeBut = LayoutWidget<Gtk::CheckButton>(builder, "VTimeBut");
    FTimeBut = LayoutWidget<Gtk::CheckButton>(builder, "FTimeBut");
    ResUnits = LayoutWidget<Gtk::Frame>(builder, "ResUnits");
    ResUnitMicro = LayoutWidget<Gtk::RadioButton>(builder, "ResUnitMicro");
    ResUnitMilli = LayoutWidget<Gtk::RadioButton>(builder, "ResUnitMilli");
    ResUnitSec = LayoutWidget<Gtk::RadioButton>(builder, "ResUnitSec");
    DoHist = LayoutWidget<Gtk::CheckButton>(builder, "DoHist");
    LabHistory = LayoutWidget<Gtk::Entry>(builder, "LabHistory");
    CheckExclude = LayoutWidget<Gtk::CheckButton>(builder, "CheckExclude");
    RadioBut1us = LayoutWidget<Gtk::RadioButton>(builder, "RadioBut1us");
    RadioBut10us = LayoutWidget<Gtk::RadioButton>(builder, "RadioBut10us");
    RadioBut100us = LayoutWidget<Gtk::RadioButton>(builder, "RadioBut100us");
    RadioBut1ms = LayoutWidget<Gtk::RadioButton>(builder, "RadioBut1ms");
    FilterBut = LayoutWidget<Gtk::CheckButton>(builder, "FilterBut");
    FilterLab = LayoutWidget<Gtk::Entry>(builder, "FilterLab");

    // The viewer window is built before this one: from now on the time unit goes to its table.
    if (ViewForm) {
        // linkedView_ records that this window made the link, so the destructor clears only a link
        // it set itself.
        LinkTimeUnitMode(&ViewForm->Core.T.TimeUnitMode);
        linkedView_ = true;
    }

    // The states every program start begins with, whatever the layout says.
    Options = TViewOptions();
    ClickGuard = true;
    ShowOptions();
    if (ResUnitMicro) ResUnitMicro->set_active(true);
    if (DoHist) DoHist->set_active(false);
    if (CheckExclude) CheckExclude->set_active(false);
    if (RadioBut1us) RadioBut1us->set_active(true);
    if (FilterBut) FilterBut->set_active(false);
    ClickGuard = false;

    // The handlers are connected only after the defaults above are in place, so setting those
    // defaults triggers none of them.
    if (VTimeBut) VTimeBut->signal_toggled().connect(sigc::mem_fun(*this, &TOptForm::VTimeButClick));
    if (VCycleBut) VCycleBut->signal_toggled().connect(sigc::mem_fun(*this, &TOptForm::VCycleButClick));
    if (FTimeBut) FTimeBut->signal_toggled().connect(sigc::mem_fun(*this, &TOptForm::FTimeButClick));
    for (Gtk::RadioButton* r : {ResUnitMicro, ResUnitMilli, ResUnitSec})
        if (r)
            r->signal_toggled().connect([this, r] {
                // A radio group toggles twice per click: act on the button that came on.
                if (r->get_active()) UnitChange();
            });
    if (LabHistory) {
        LabHistory->add_events(Gdk::BUTTON_PRESS_MASK);
        // Connected before the default handler (after = false), so the entry's own press handling
        // runs only when OnHistoryClick returns false.
        LabHistory->signal_button_press_event().connect(sigc::mem_fun(*this, &TOptForm::OnHistoryClick), false);
    }
    signal_delete_event().connect([this](GdkEventAny*) {
        hide();
        // Closing only hides the window; returning true keeps it alive, so StartValues can still
        // read its controls.
        return true;
    });
}

TOptForm::~TOptForm() {
    // Unlinks only when the constructor linked, so a window built without a viewer leaves any
    // other link untouched.
    if (linkedView_) LinkTimeUnitMode(nullptr);
}

TOptForm* TOptForm::Create() { return BuildWindow<TOptForm>("OptForm", "OptForm"); }

void TOptForm::ShowOptions() {
    if (FTimeBut) FTimeBut->set_active(Options.FTimeBut);
    if (VTimeBut) VTimeBut->set_active(Options.VTimeBut);
    if (VCycleBut) VCycleBut->set_active(Options.VCycleBut);
    if (ResUnits) ResUnits->set_sensitive(Options.ResUnitsEnabled);
}

// Maps the unit radios to ResUnits items, checked in order: 0 micro, 1 milli, 2 seconds. Gives -1
// when none is active or the buttons are missing.
std::int32_t TOptForm::UnitItem() const {
    if (ResUnitMicro && ResUnitMicro->get_active()) return 0;
    if (ResUnitMilli && ResUnitMilli->get_active()) return 1;
    if (ResUnitSec && ResUnitSec->get_active()) return 2;
    return -1;
}

void TOptForm::VTimeButClick() {
    // ShowOptions toggles the other boxes, which re-enters these handlers; the guard makes them
    // return, so one click causes one state change.
    if (ClickGuard) return;
    ClickGuard = true;
    Guarded("time display", [this] {
        Options.VTimeButClick();
        ShowOptions();
    });
    // Guarded catches exceptions, so the guard is always cleared and a failed update cannot lock
    // the boxes.
    ClickGuard = false;
}

void TOptForm::VCycleButClick() {
    if (ClickGuard) return;
    ClickGuard = true;
    Guarded("cycles display", [this] {
        Options.VCycleButClick();
        ShowOptions();
    });
    ClickGuard = false;
}

void TOptForm::FTimeButClick() {
    if (ClickGuard) return;
    ClickGuard = true;
    Guarded("fixed units", [this] {
        // The unit is read first, so FTimeButClick works with the unit selected at this moment.
        Options.ResUnitsItem = UnitItem();
        Options.FTimeButClick();
        ShowOptions();
    });
    ClickGuard = false;
}

void TOptForm::UnitChange() { SetTimeUnitMode(); }

void TOptForm::SetTimeUnitMode() {
    Options.ResUnitsItem = UnitItem();
    Options.SetTimeUnitMode();
}

// The press is used up: the dialog took the release, so the edit must not start a selection.
bool TOptForm::OnHistoryClick(GdkEventButton* ev) {
    // Only a plain single left press opens the dialog; double clicks, other buttons and a null
    // event fall through to the entry.
    if (!ev || ev->type != GDK_BUTTON_PRESS || ev->button != 1) return false;
    Guarded("history file", [this] { SelectHistory(); });
    return true;
}

void TOptForm::SelectHistory() {
    if (!LabHistory) return;
    Gtk::FileChooserDialog d(*this, "Select History File", Gtk::FILE_CHOOSER_ACTION_OPEN);
    d.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    d.add_button(Gtk::Stock::OPEN, Gtk::RESPONSE_OK);
    Gtk::FileFilter filter;
    filter.set_name("History files (*.hst)");
    filter.add_pattern("*.hst");
    d.add_filter(filter);
    const std::string dir = HistoryDialogDirectory(ProjectFileSource ? ProjectFileSource() : std::string());
    if (!dir.empty()) d.set_current_folder(dir);
    std::optional<std::string> chosen;
    if (ChooserHook) {
        chosen = ChooserHook(d);
    } else if (d.run() == Gtk::RESPONSE_OK) {
        chosen = d.get_filename();
    }
    // Cancel, or a hook that gives nothing, leaves the history text unchanged.
    if (chosen) LabHistory->set_text(*chosen);
}

TViewerStartValues TOptForm::StartValues() const {
    TViewerStartValues v;
    v.Cycles = VCycleBut && VCycleBut->get_active();
    // The radios are checked in order and the last active one wins, with -1 when none is active;
    // for example, 100 us active gives 2.
    std::int32_t radio = -1;
    if (RadioBut1us && RadioBut1us->get_active()) radio = 0;
    if (RadioBut10us && RadioBut10us->get_active()) radio = 1;
    if (RadioBut100us && RadioBut100us->get_active()) radio = 2;
    if (RadioBut1ms && RadioBut1ms->get_active()) radio = 3;
    // ExcludeThresholdOf gets both the box state and the radio index, even when the box is off.
    v.ExcludeThreshold = ExcludeThresholdOf(CheckExclude && CheckExclude->get_active(), radio);
    if (LabHistory) v.HistoryFileName = LabHistory->get_text();
    v.CompareWithHistory = DoHist && DoHist->get_active();
    if (FilterLab) v.NameFilterText = FilterLab->get_text();
    v.NameFilterOn = FilterBut && FilterBut->get_active();
    return v;
}

}  // namespace kes
