#pragma once
// The viewer options: time display, history file, minimum-runtime and name filters. The main
// window reads its controls when it starts the viewer.
#include <gtkmm/builder.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

namespace kes {

class TOptForm : public Gtk::Window {
public:
    TOptForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static TOptForm* Create();

    Gtk::CheckButton* VCycleBut = nullptr;
    Gtk::CheckButton* VTimeBut = nullptr;
    Gtk::CheckButton* FTimeBut = nullptr;
    Gtk::Frame* ResUnits = nullptr;
    Gtk::RadioButton* ResUnitMicro = nullptr;
    Gtk::RadioButton* ResUnitMilli = nullptr;
    Gtk::RadioButton* ResUnitSec = nullptr;
    Gtk::CheckButton* DoHist = nullptr;
    Gtk::Entry* LabHistory = nullptr;
    Gtk::CheckButton* CheckExclude = nullptr;
    Gtk::RadioButton* RadioBut1us = nullptr;
    Gtk::RadioButton* RadioBut10us = nullptr;
    Gtk::RadioButton* RadioBut100us = nullptr;
    Gtk::RadioButton* RadioBut1ms = nullptr;
    Gtk::CheckButton* FilterBut = nullptr;
    Gtk::Entry* FilterLab = nullptr;
};

extern TOptForm* OptForm;

}  // namespace kes
