/*
 * Builds the viewer options window from the layout. It places the window at a fixed position and
 * looks up each check box, radio button, frame and entry by its layout id.
 */
#include "viewer/opt_form.h"

#include "viewer/ui_layout.h"

namespace kes {

TOptForm* OptForm = nullptr;

TOptForm::TOptForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(cobject) {
    move(287, 358);
    // A lookup can give null when the layout lacks the id, so code that uses these fields has to
    // check them first.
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
}

TOptForm* TOptForm::Create() { return BuildWindow<TOptForm>("OptForm", "OptForm"); }

}  // namespace kes
