#pragma once
// The viewer options: time display, history file, minimum-runtime and name filters. Its controls
// are read when the main window starts the viewer; the time unit goes straight to the viewer's
// TimeUnitMode (see viewer/core/view_options.h).
#include <gtkmm/builder.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/frame.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>

#include "viewer/core/view_options.h"

namespace kes {

class TOptForm : public Gtk::Window {
public:
    // Links the viewer's TimeUnitMode when the viewer window exists already (it is built
    // first); the link ends with this window.
    TOptForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TOptForm() override;
    static TOptForm* Create();

    Gtk::CheckButton* VCycleBut = nullptr;
    Gtk::CheckButton* VTimeBut = nullptr;
    Gtk::CheckButton* FTimeBut = nullptr;
    Gtk::Frame* ResUnits = nullptr;
    Gtk::RadioButton* ResUnitMicro = nullptr;  // items 0..2 of ResUnits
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

    TViewOptions Options;     // the time-display states the boxes show
    bool ClickGuard = false;  // True while one of the three view handlers runs

    void VTimeButClick();
    void VCycleButClick();
    void FTimeButClick();
    void UnitChange();
    void SetTimeUnitMode();
    void SelectHistory();

    // The values copied into the viewer when the main window starts it.
    TViewerStartValues StartValues() const;

    // The main window's project file path, read when the history dialog opens.
    std::function<std::string()> ProjectFileSource;
    // Tests answer the history dialog here: the chosen file, or nothing for Cancel.
    static std::function<std::optional<std::string>(Gtk::FileChooserDialog&)> ChooserHook;

private:
    void ShowOptions();  // the widgets from Options
    std::int32_t UnitItem() const;
    bool OnHistoryClick(GdkEventButton*);
    bool linkedView_ = false;
};

extern TOptForm* OptForm;

}  // namespace kes
