// The viewer options window, the history-value popup and the time-stamp warning.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm/main.h>

#include <optional>
#include <string>

#include "common/test_files.h"
#include "gui/real_events.h"
#include "support/ini_tools.h"
#include "support/windows/ui_layout.h"
#include "viewer/history_value_window.h"
#include "viewer/viewer_options_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/viewer_window.h"

namespace kes {
namespace {

// Same non-blocking drain as in the other tests, with no round trip to the server.
void Pump() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

class OptFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
        // Linked before Create so the form's unit clicks land in the fixture's unitMode; TearDown
        // unlinks only after the form is gone.
        LinkTimeUnitMode(&unitMode);
        OptForm = TOptForm::Create();
        ASSERT_TRUE(OptForm);
        o = OptForm;
    }
    void TearDown() override {
        delete OptForm;
        OptForm = nullptr;
        // The hook is static: cleared so a later test never calls a lambda that refers to a
        // finished test's locals.
        TOptForm::ChooserHook = nullptr;
        LinkTimeUnitMode(nullptr);
        Pump();
    }
    // Checked boxes as "C", "V", "F", and "e"/"d" for the unit group.
    std::string Boxes() const {
        // For example "-V-d" means only the variable-unit box is checked and the unit group is
        // disabled.
        return std::string(o->VCycleBut->get_active() ? "C" : "-") + (o->VTimeBut->get_active() ? "V" : "-") +
               (o->FTimeBut->get_active() ? "F" : "-") + (o->ResUnits->is_sensitive() ? "e" : "d");
    }
    TResultTyp unitMode = TResultTyp::resVar;
    TOptForm* o = nullptr;
};

TEST_F(OptFormTest, StartStatesAndTexts) {
    EXPECT_EQ(o->get_title(), "Viewer Options");
    EXPECT_EQ(Boxes(), "-V-d");
    EXPECT_EQ(o->VCycleBut->get_label(), "View results in cycles");
    EXPECT_EQ(o->VTimeBut->get_label(), "View results in µs, ms, s, ...");
    EXPECT_EQ(o->FTimeBut->get_label(), "View results in fixed units :");
    EXPECT_EQ(o->ResUnits->get_label(), "Result units :");
    EXPECT_TRUE(o->ResUnitMicro->get_active());
    EXPECT_EQ(o->DoHist->get_label(), "Compare with history");
    EXPECT_EQ(o->CheckExclude->get_label(), "Exclude methods with runtimes less than");
    EXPECT_EQ(o->RadioBut1us->get_label(), "1µs");
    EXPECT_EQ(o->RadioBut10us->get_label(), "10 µs");
    EXPECT_EQ(o->RadioBut100us->get_label(), "100µs");
    EXPECT_EQ(o->RadioBut1ms->get_label(), "1 ms");
    EXPECT_TRUE(o->RadioBut1us->get_active());
    EXPECT_EQ(o->FilterBut->get_label(), "Only show methods with name containing:");
    EXPECT_EQ(o->FilterLab->get_tooltip_text(), "e.g.: *TestProc");
    const TViewerStartValues v = o->StartValues();
    EXPECT_FALSE(v.Cycles);
    EXPECT_EQ(v.ExcludeThreshold, 0);
    EXPECT_FALSE(v.CompareWithHistory);
    EXPECT_FALSE(v.NameFilterOn);
    EXPECT_EQ(unitMode, TResultTyp::resVar);
}

// The three boxes act as a group: one stays checked, and clicking the checked one keeps it
// checked.
TEST_F(OptFormTest, ClicksOnTheThreeBoxes) {
    o->FTimeBut->clicked();
    EXPECT_EQ(Boxes(), "--Fe");
    // Fixed units start at the unit checked by default, microseconds.
    EXPECT_EQ(unitMode, TResultTyp::resMicro);
    o->ResUnitMilli->clicked();
    EXPECT_EQ(unitMode, TResultTyp::resMilli);
    o->VCycleBut->clicked();
    EXPECT_EQ(Boxes(), "C--d");
    EXPECT_EQ(unitMode, TResultTyp::resMilli);  // cycles keep the unit for later
    o->VCycleBut->clicked();                    // a checked box stays checked
    EXPECT_EQ(Boxes(), "C--d");
    o->FTimeBut->clicked();
    // Going back to fixed units keeps milliseconds from before, not the default.
    EXPECT_EQ(unitMode, TResultTyp::resMilli);
    o->ResUnitSec->clicked();
    EXPECT_EQ(unitMode, TResultTyp::resSec);
    o->VTimeBut->clicked();
    EXPECT_EQ(Boxes(), "-V-d");
    EXPECT_EQ(unitMode, TResultTyp::resVar);
    o->VTimeBut->clicked();
    EXPECT_EQ(Boxes(), "-V-d");
    // The guard is clear after every click has been handled.
    EXPECT_FALSE(o->ClickGuard);
}

TEST_F(OptFormTest, ValuesForTheViewer) {
    o->VCycleBut->clicked();
    o->CheckExclude->set_active(true);
    const struct {
        Gtk::RadioButton* r;
        double us;
    } radios[] = {{o->RadioBut10us, 10}, {o->RadioBut100us, 100}, {o->RadioBut1ms, 1000}, {o->RadioBut1us, 1}};
    for (const auto& k : radios) {
        k.r->set_active(true);
        EXPECT_EQ(o->StartValues().ExcludeThreshold, k.us);
    }
    o->LabHistory->set_text("/p/run.hst");
    o->DoHist->set_active(true);
    o->FilterLab->set_text("*Get");
    o->FilterBut->set_active(true);
    const TViewerStartValues v = o->StartValues();
    EXPECT_TRUE(v.Cycles);
    EXPECT_EQ(v.HistoryFileName, "/p/run.hst");
    EXPECT_TRUE(v.CompareWithHistory);
    EXPECT_EQ(v.NameFilterText, "*Get");
    EXPECT_TRUE(v.NameFilterOn);
    o->CheckExclude->set_active(false);
    // Unchecking the box gives 0 whatever radio is set.
    EXPECT_EQ(o->StartValues().ExcludeThreshold, 0);
}

TEST_F(OptFormTest, HistoryDialog) {
    const std::string dir = testfiles::MakeTempPath("kes_opt");
    std::string title, folder, filterName;
    // The hook's return value stands for the dialog's answer; an empty optional acts as Cancel.
    std::optional<std::string> answer = dir + "/old.hst";
    TOptForm::ChooserHook = [&](Gtk::FileChooserDialog& d) {
        title = d.get_title();
        d.show();  // the chooser takes its folder once it is up
        // WaitFor gives false after a minute; folder then stays empty and the check below fails.
        realevents::WaitFor([&] { return !d.get_current_folder().empty(); });
        folder = d.get_current_folder();
        d.hide();
        filterName = d.get_filter() ? d.get_filter()->get_name() : "";
        return answer;
    };
    // The dialog opens in the directory of this project path, hence folder equals dir.
    o->ProjectFileSource = [&] { return dir + "/demo.lpr"; };
    o->SelectHistory();
    EXPECT_EQ(title, "Select History File");
    EXPECT_EQ(folder, dir);
    EXPECT_EQ(filterName, "History files (*.hst)");
    EXPECT_EQ(o->LabHistory->get_text(), dir + "/old.hst");
    // Cancel changes nothing; no project gives no initial directory of ours.
    answer.reset();
    o->ProjectFileSource = nullptr;
    o->SelectHistory();
    EXPECT_EQ(o->LabHistory->get_text(), dir + "/old.hst");

    // A left click in the edit opens the dialog.
    answer = dir + "/new.hst";
    title.clear();
    o->show();
    Pump();
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.window = static_cast<GdkWindow*>(g_object_ref(o->LabHistory->get_window()->gobj()));
    ev->button.button = 1;
    // event() delivers the press straight to the entry, without the main loop, and true means it
    // was handled; gdk_event_free also drops the window reference taken above.
    EXPECT_TRUE(o->LabHistory->event(ev));
    gdk_event_free(ev);
    EXPECT_EQ(title, "Select History File");
    EXPECT_EQ(o->LabHistory->get_text(), dir + "/new.hst");
    o->hide();
    // The hook never writes a file, so dir is still empty and g_rmdir can remove it.
    g_rmdir(dir.c_str());
}

TEST(OptFormViewer, TheTimeUnitGoesToTheViewersTable) {
    // As at program start: the viewer window first, the options last.
    SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
    // The viewer must exist before the options form so the unit gets linked to its table.
    ViewForm = TViewForm::Create();
    ASSERT_TRUE(ViewForm);
    OptForm = TOptForm::Create();
    ASSERT_TRUE(OptForm);
    OptForm->FTimeBut->clicked();
    OptForm->ResUnitSec->clicked();
    EXPECT_EQ(ViewForm->Core.T.TimeUnitMode, TResultTyp::resSec);
    OptForm->VTimeBut->clicked();
    EXPECT_EQ(ViewForm->Core.T.TimeUnitMode, TResultTyp::resVar);
    delete OptForm;
    OptForm = nullptr;
    // After the options form is deleted, the unit is no longer the viewer table's field.
    EXPECT_NE(&TimeUnitMode(), &ViewForm->Core.T.TimeUnitMode);
    delete ViewForm;
    ViewForm = nullptr;
    Pump();
}

TEST(HistFormTest, ValuesWithATrailingBlank) {
    SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
    HistForm = THistForm::Create();
    ASSERT_TRUE(HistForm);
    EXPECT_EQ(HistForm->get_title(), "History");
    HistForm->ShowHistoryValues("1.250 ms", "3.000 ms");
    // Each value gains a trailing blank.
    EXPECT_EQ(HistForm->Panel1Text->get_text(), "1.250 ms ");
    EXPECT_EQ(HistForm->Panel6Text->get_text(), "3.000 ms ");
    HistForm->SetPanelSizes(300, 21, 90, 110);
    HistForm->show();
    Pump();
    int w, h;
    HistForm->Panel1->get_size_request(w, h);
    // Panel1's width request comes from the third argument.
    EXPECT_EQ(w, 90);
    HistForm->hide();
    delete HistForm;
    HistForm = nullptr;
    Pump();
}

TEST(TSWarnFormTest, ModalAndTheCheckBoxTurnsTheWarningOff) {
    SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
    const std::string dir = testfiles::MakeTempPath("kes_tsw");
    const std::string ini = dir + "/project.ini";
    SetProjectSettingsFile(ini);
    TSWarnForm = TTSWarnForm::Create();
    ASSERT_TRUE(TSWarnForm);
    EXPECT_EQ(TSWarnForm->get_title(), "Kestrnor - Time stamp warning");
    EXPECT_EQ(TSWarnForm->Button1->get_label(), "OK");
    EXPECT_EQ(TSWarnForm->NixWarnung->get_label(), "Don't show this message in the future");
    EXPECT_FALSE(TSWarnForm->NixWarnung->get_active());

    int shown = 0;
    bool modal = false;
    // ShowModal calls this while the window is up, in place of waiting for the user.
    TTSWarnForm::ModalHook = [&](TTSWarnForm& w) {
        ++shown;
        modal = w.get_modal() && w.is_visible();
        w.NixWarnung->clicked();  // checked: off
        EXPECT_EQ(ReadProjectSettingInt("TSWARN", 1), 0);
        WriteProjectSetting("TSWARN", "1");
        // Each click of the box stores 0, whether it checks or unchecks: the 1 written in between
        // is overwritten.
        w.NixWarnung->clicked();  // unchecked: still off
        EXPECT_EQ(ReadProjectSettingInt("TSWARN", 1), 0);
        w.Button1->clicked();
    };
    TSWarnForm->ShowModal();  // returns once OK closed it
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(TSWarnForm->is_visible());
    EXPECT_EQ(TSWarnForm->get_style()->get_bg(Gtk::STATE_NORMAL).to_string(),
              Gdk::Color("#800000").to_string());

    // The close icon ends the modal display too.
    TTSWarnForm::ModalHook = [](TTSWarnForm& w) {
        // A delete event, as the close icon sends it, passed to GTK's own dispatch.
        GdkEvent* ev = gdk_event_new(GDK_DELETE);
        ev->any.window = static_cast<GdkWindow*>(g_object_ref(w.get_window()->gobj()));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    };
    TSWarnForm->ShowModal();
    EXPECT_FALSE(TSWarnForm->is_visible());

    // Cleared before the form goes, so no later ShowModal runs a hook that refers to this test.
    TTSWarnForm::ModalHook = nullptr;
    delete TSWarnForm;
    TSWarnForm = nullptr;
    SetProjectSettingsFile("");
    g_unlink(ini.c_str());
    g_rmdir(dir.c_str());
    Pump();
}

}  // namespace
}  // namespace kes
