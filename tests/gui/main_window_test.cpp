/*
 * Runs the instrumenter's main window with all ten windows of the program built and linked, in a
 * scratch program directory. It checks what activations load, what the buttons save and run, and
 * how results and errors are reported. Every dialog, message box, getconf answer, document opening
 * and program end goes through a static TGuiForm hook that the fixture scripts and records. Tests
 * queue answers in chosen and answers, then inspect boxes, chooserTitles, opened and endedWith.
 * Activations come either from direct ActivationChanged calls or, where focus matters, from real
 * focus events through realevents.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "gui/real_events.h"
#include "instrumenter/gui/main_window.h"
#include "shell/viewer_wiring.h"
#include "support/ini_tools.h"
#include "support/safe_save.h"
#include "support/windows/log_window.h"
#include "support/windows/ui_layout.h"
#include "viewer/browser_tree_window.h"
#include "viewer/never_called_tree_window.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"
#include "viewer/history_value_window.h"
#include "viewer/viewer_options_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/viewer_window.h"

namespace kes {
namespace {

using testfiles::Exists;
using testfiles::GetFile;
using testfiles::PutFile;

// Runs every pending event without blocking.
void Pump() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// What a message box showed: its title, text, type and action-button labels. The labels are sorted
// so checks do not depend on their order.
struct ShownBox {
    std::string title, text;
    Gtk::MessageType type;
    std::vector<std::string> buttons;
};

// The ten windows as the program makes and connects them, a scratch program directory, and
// scripted answers for getconf, the dialogs and the boxes.
class GuiTest : public ::testing::Test {
protected:
    // Each test gets its own temporary root, with a bin directory as the program directory and no
    // settings files set. So Kestrin.ini and the project settings are found only where the test
    // writes them.
    void SetUp() override {
        root = testfiles::MakeTempPath("kes_gui");
        progDir = root + "/bin/";
        g_mkdir_with_parents(progDir.c_str(), 0755);
        SetProgramDirectory(progDir);
        SetLayoutDirectory(std::string(KES_BIN_DIR) + "/ui");
        SetAppSettingsFile("");
        SetProjectSettingsFile("");

        // getconf's answer is scripted: '64\n' unless a test changes it.
        TGuiForm::GetconfHook = [this] { return getconf; };
        // The main window is deactivated first, as a window manager does when a box takes focus.
        // The box then answers with the next queued response, or OK when the queue is empty.
        TGuiForm::MessageHook = [this](Gtk::MessageDialog& d) {
            g->ActivationChanged(false);
            ShownBox b{d.get_title(), d.property_text().get_value(), d.property_message_type().get_value(), {}};
            for (Gtk::Widget* w : d.get_action_area()->get_children())
                if (auto* btn = dynamic_cast<Gtk::Button*>(w)) b.buttons.push_back(btn->get_label());
            std::sort(b.buttons.begin(), b.buttons.end());
            boxes.push_back(b);
            if (answers.empty()) return static_cast<int>(Gtk::RESPONSE_OK);
            int r = answers.front();
            answers.pop_front();
            return r;
        };
        // Deactivates the window the same way, records the dialog's title and returns the next
        // queued path; an empty queue acts as Cancel.
        TGuiForm::ChooserHook = [this](Gtk::FileChooserDialog& d) -> std::optional<std::string> {
            g->ActivationChanged(false);
            chooserTitles.push_back(d.get_title());
            if (chosen.empty()) return std::nullopt;
            std::optional<std::string> r = chosen.front();
            chosen.pop_front();
            return r;
        };
        // Opened documents and program-end codes are recorded instead of acted on, so the test
        // process keeps running.
        TGuiForm::OpenDocumentHook = [this](const std::string& uri) { opened.push_back(uri); };
        TGuiForm::EndProgramHook = [this](int code) { endedWith.push_back(code); };

        // All ten windows are created before any test step, since they reach each other through
        // these globals; the Viewer link connects the main window to the viewer's windows.
        GuiForm = TGuiForm::Create();
        LogForm = TLogForm::Create();
        ViewForm = TViewForm::Create();
        HistForm = THistForm::Create();
        BTForm = TBTForm::Create();
        BTFormN = TBTFormN::Create();
        CritForm = TCritForm::Create();
        TSWarnForm = TTSWarnForm::Create();
        CGForm = TCGForm::Create();
        OptForm = TOptForm::Create();
        ASSERT_TRUE(GuiForm && LogForm && ViewForm && HistForm && BTForm && BTFormN && CritForm &&
                    TSWarnForm && CGForm && OptForm);
        g = GuiForm;
        g->Viewer = ViewerWindowsLink();
    }

    void TearDown() override {
        // Deletes in reverse order of creation and nulls each global. It then pumps so destruction
        // finishes before the hooks are cleared and the scratch tree is removed.
        delete OptForm;
        delete CGForm;
        delete TSWarnForm;
        delete CritForm;
        delete BTFormN;
        delete BTForm;
        delete HistForm;
        delete ViewForm;
        delete LogForm;
        delete GuiForm;
        OptForm = nullptr;
        CGForm = nullptr;
        TSWarnForm = nullptr;
        CritForm = nullptr;
        BTFormN = nullptr;
        BTForm = nullptr;
        HistForm = nullptr;
        ViewForm = nullptr;
        LogForm = nullptr;
        GuiForm = nullptr;
        Pump();
        TGuiForm::GetconfHook = nullptr;
        TGuiForm::MessageHook = nullptr;
        TGuiForm::ChooserHook = nullptr;
        TGuiForm::OpenDocumentHook = nullptr;
        TGuiForm::EndProgramHook = nullptr;
        SetProgramDirectory("");
        SetLayoutDirectory("");
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // A project directory with demo.lpr and, when given, its Tallyrun.ini.
    std::string MakeProject(const std::string& name, const std::string& settings = "") {
        // Writes a three-line demo.lpr. When settings are given, it also writes a Tallyrun.ini
        // whose [PROFILER] section holds exactly those lines.
        std::string dir = root + "/" + name;
        g_mkdir_with_parents(dir.c_str(), 0755);
        PutFile(dir + "/demo.lpr", "program demo;\nbegin\nend.\n");
        if (!settings.empty()) PutFile(dir + "/Tallyrun.ini", "[PROFILER]\n" + settings);
        return dir;
    }

    // The first activation. The window is not shown, so that only the activations the tests
    // make happen, as a window manager would make them: a dialog or box takes the focus when
    // it opens (the hooks deactivate the window) and gives it back when it closes.
    void Start(std::vector<std::string> args) {
        // The arguments are set before the activation, which reads them; the pump lets the load
        // finish.
        g->SetArguments(std::move(args));
        g->ActivationChanged(true);
        Pump();
    }

    // The entry's text as a plain std::string.
    static std::string Text(Gtk::Entry* e) { return e->get_text().raw(); }

    std::string root, progDir;
    std::string getconf = "64\n";
    std::deque<int> answers;
    std::deque<std::string> chosen;
    std::vector<ShownBox> boxes;
    std::vector<std::string> chooserTitles, opened;
    std::vector<int> endedWith;
    TGuiForm* g = nullptr;
};

TEST_F(GuiTest, TheTenWindowsHaveTheirCaptions) {
    EXPECT_EQ(g->get_title(), "Kestrinor");
    EXPECT_EQ(LogForm->get_title(), "Profiling Log");
    EXPECT_EQ(ViewForm->get_title(), "Kestrinor - Viewer");
    EXPECT_EQ(HistForm->get_title(), "History");
    EXPECT_EQ(BTForm->get_title(), "Kestrinor - Browser");
    EXPECT_EQ(BTFormN->get_title(), "Kestrinor - Never called functions");
    EXPECT_EQ(CritForm->get_title(), "Critical Path");
    EXPECT_EQ(TSWarnForm->get_title(), "Kestrnor - Time stamp warning");
    EXPECT_EQ(CGForm->get_title(), "Kestrinor - CallGraph");
    EXPECT_EQ(OptForm->get_title(), "Viewer Options");
    EXPECT_FALSE(LogForm->get_visible());
    EXPECT_FALSE(ViewForm->get_visible());
}

TEST_F(GuiTest, ComponentsCarryTheirCaptionsAndStartStates) {
    // The buttons that act on a project start insensitive until one is loaded.
    struct {
        Gtk::Button* b;
        const char* label;
        bool sensitive;
    } buttons[] = {{g->SelButton, "Select Project", true}, {g->SetExeBut, "Set exe path", true},
                   {g->SetSearchBut, "Add search path", true}, {g->Button2, "?", true},
                   {g->Button1, "Viewer Options", true}, {g->SaveBut, "Save Data", false},
                   {g->InstruBut, "Instrument (64 bit)", false}, {g->CleanBut, "Clean", false},
                   {g->ViewBut, "Start viewer", false}};
    for (auto& b : buttons) {
        ASSERT_NE(b.b, nullptr) << b.label;
        EXPECT_EQ(b.b->get_label(), b.label);
        EXPECT_EQ(b.b->get_sensitive(), b.sensitive) << b.label;
    }
    struct {
        Gtk::CheckButton* c;
        const char* label;
    } checks[] = {{g->Lokal, "Instrument local procedures"},
                  {g->IniTeil, "Instrument initialization and finalization parts"},
                  {g->AutoStart, "AutoStart of measurement"},
                  {g->OnlopWin, "Online operation window"},
                  {g->Threads, "Program uses threads"},
                  {g->MainThreadOnly, "but measure main thread only"},
                  {g->InheritedForCaller, "Count inherited execution time for caller"},
                  {g->MiniMax, "Store also minimum and maximum execution times"},
                  {g->CallGraph, "Generate Call Graph data"}};
    for (auto& c : checks) {
        ASSERT_NE(c.c, nullptr) << c.label;
        EXPECT_EQ(c.c->get_label(), c.label);
    }
    EXPECT_EQ(g->Label1->get_text(), "Project:");
    EXPECT_EQ(g->Label2->get_text(), "Executable :");
    EXPECT_EQ(g->Label3->get_text(), "Search path :");
    EXPECT_EQ(g->Label4->get_text(), "Compiler definitions");
    EXPECT_EQ(Text(g->Defis), "LCL FPC");
    EXPECT_FALSE(g->ListBox1->get_visible());
}

TEST_F(GuiTest, WithoutArgumentOrSettingsNothingIsLoaded) {
    Start({});
    EXPECT_EQ(Text(g->LabProject), "");
    EXPECT_EQ(Text(g->LabExeDir), "");
    EXPECT_EQ(Text(g->LabSearchDir), "");
    EXPECT_FALSE(g->SaveBut->get_sensitive());
    EXPECT_FALSE(g->InstruBut->get_sensitive());
    EXPECT_FALSE(g->CleanBut->get_sensitive());
    EXPECT_FALSE(g->ViewBut->get_sensitive());
    EXPECT_EQ(g->get_title(), KES_WORDSIZE == 64 ? "Kestrinor64 V1.0" : "Kestrinor V1.0");
    EXPECT_EQ(g->ProgramIniPath, progDir + "Kestrin.ini");
    EXPECT_EQ(AppSettingsFile(), progDir + "Kestrin.ini");
    // With nothing loaded, the project file name reads '/home' and no Kestrin.ini is written.
    EXPECT_EQ(g->ProjectFileName, "/home");
    EXPECT_TRUE(g->ProjectIniPath.empty());
    EXPECT_FALSE(Exists(progDir + "Kestrin.ini"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, AProjectArgumentIsLoadedIntoFieldsAndBoxes) {
    // LASTPROJECT names another project, but the command-line argument is the one loaded.
    std::string other = MakeProject("other", "EXEPFAD=" + root + "/elsewhere\n");
    PutFile(progDir + "Kestrin.ini", "[PROFILER]\nLASTPROJECT=" + other + "/demo.lpr\n");
    // The trailing slash of EXEPFAD is dropped in the field and in ExePath. profile.ini and
    // demo.txt are derived in that directory, the results name coming from the project's base
    // name.
    std::string dir = MakeProject("proj",
                                  "EXEPFAD=" + root + "/out/\nSUCHPFAD=/a:/b\nDEFINITIONEN=LCL FPC DEBUG\n"
                                  "INITIALISIERUNG=0\nLOKALEPROZ=1\nINHERITED=0\nAUTOSTART=2\n"
                                  "THREADS=1\nMAINTHREADONLY=2\nMINIMAX=abc\nCALLGRAPH=0\n");
    Start({dir + "/demo.lpr"});
    EXPECT_EQ(Text(g->LabProject), dir + "/demo.lpr");
    EXPECT_EQ(Text(g->LabExeDir), root + "/out");
    EXPECT_EQ(g->ExePath, root + "/out");
    EXPECT_EQ(Text(g->LabSearchDir), "/a:/b");
    EXPECT_EQ(Text(g->Defis), "LCL FPC DEBUG");
    EXPECT_EQ(g->Definitions, "LCL FPC DEBUG");
    EXPECT_EQ(g->ProjectIniPath, dir + "/Tallyrun.ini");
    EXPECT_EQ(ProjectSettingsFile(), dir + "/Tallyrun.ini");
    EXPECT_EQ(g->ProfileIniPath, root + "/out/profile.ini");
    EXPECT_EQ(ViewForm->ResultsFileName, root + "/out/demo.txt");
    // How the flags read: INITIALISIERUNG=0, INHERITED=0 and CALLGRAPH=0 turn boxes off, while
    // LOKALEPROZ=1 and THREADS=1 turn them on. AUTOSTART=2 and MAINTHREADONLY=2 read as off, and
    // MINIMAX=abc reads as on. OnlopWin has no key and is on.
    struct {
        Gtk::CheckButton* c;
        bool on;
    } states[] = {{g->IniTeil, false}, {g->Lokal, true},         {g->InheritedForCaller, false},
                  {g->AutoStart, false}, {g->Threads, true},     {g->MainThreadOnly, false},
                  {g->MiniMax, true},   {g->CallGraph, false},   {g->OnlopWin, true}};
    for (auto& s : states) EXPECT_EQ(s.c->get_active(), s.on) << s.c->get_label();
    EXPECT_TRUE(g->SaveBut->get_sensitive());
    EXPECT_TRUE(g->InstruBut->get_sensitive());
    EXPECT_TRUE(g->CleanBut->get_sensitive());
    EXPECT_TRUE(g->ViewBut->get_sensitive());
}

TEST_F(GuiTest, DerivedPathsFollowTheOutputDirectorySetting) {
    const std::string expanded = root + "/expanded";
    g_setenv("KES_GUI_OUT", expanded.c_str(), TRUE);
    struct Case {
        const char* exepfad;
        std::string shown, profileIni, results;
    };
    std::string dir = root + "/proj";
    // An empty EXEPFAD shows and uses the project directory. '/' shows empty but still derives
    // paths in the project directory. $(VAR) and $VAR stay literal in the field while the derived
    // paths use the variable's value, and a trailing slash is dropped.
    Case cases[] = {
        {"", dir, dir + "/profile.ini", dir + "/demo.txt"},
        {"/", "", dir + "/profile.ini", dir + "/demo.txt"},  // as the engine takes it
        {"$(KES_GUI_OUT)/bin", "$(KES_GUI_OUT)/bin", expanded + "/bin/profile.ini", expanded + "/bin/demo.txt"},
        {"$KES_GUI_OUT/x/", "$KES_GUI_OUT/x", expanded + "/x/profile.ini", expanded + "/x/demo.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exepfad);
        MakeProject("proj", std::string("EXEPFAD=") + c.exepfad + "\nDEFINITIONEN=\n");
        Start({dir + "/demo.lpr"});
        EXPECT_EQ(Text(g->LabExeDir), c.shown);
        EXPECT_EQ(g->ProfileIniPath, c.profileIni);
        EXPECT_EQ(ViewForm->ResultsFileName, c.results);
        // An empty DEFINITIONEN leaves the default definitions in the field.
        EXPECT_EQ(Text(g->Defis), "LCL FPC");
        // Deactivating ends the round, so the next Start is a fresh activation.
        g->ActivationChanged(false);
    }
    g_unsetenv("KES_GUI_OUT");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, WithoutArgumentTheLastProjectIsLoaded) {
    std::string dir = MakeProject("last", "SUCHPFAD=/s\n");
    PutFile(progDir + "Kestrin.ini", "[PROFILER]\nLASTPROJECT=" + dir + "/demo.lpr\n");
    Start({});
    EXPECT_EQ(Text(g->LabProject), dir + "/demo.lpr");
    EXPECT_EQ(Text(g->LabSearchDir), "/s");
    EXPECT_TRUE(g->InstruBut->get_sensitive());

    // Once loaded, the project is reloaded at later activations whatever LASTPROJECT says:
    // the fields and what the buttons act on stay the same project.
    PutFile(dir + "/Tallyrun.ini", "[PROFILER]\nSUCHPFAD=/stored\n");
    // LASTPROJECT is emptied and the stored search path changed, so the reload visibly comes from
    // the loaded project's own settings file.
    PutFile(progDir + "Kestrin.ini", "[PROFILER]\nLASTPROJECT=\n");
    g->ActivationChanged(false);
    g->ActivationChanged(true);
    EXPECT_EQ(g->ProjectFileName, dir + "/demo.lpr");
    EXPECT_EQ(g->ProjectIniPath, dir + "/Tallyrun.ini");
    EXPECT_EQ(Text(g->LabSearchDir), "/stored");
    EXPECT_TRUE(g->InstruBut->get_sensitive());
}

TEST_F(GuiTest, AnEmptyLastProjectLoadsNothing) {
    PutFile(progDir + "Kestrin.ini", "[PROFILER]\nLASTPROJECT=\n");
    Start({});
    EXPECT_EQ(g->ProjectFileName, "/home");
    EXPECT_TRUE(g->ProjectIniPath.empty());
    EXPECT_EQ(Text(g->LabProject), "");
    EXPECT_FALSE(g->InstruBut->get_sensitive());
}

// The user picks another project, works in another window and comes back (focus events as
// the window manager sends them): the chosen project is the one shown, saved and acted on.
TEST_F(GuiTest, AChosenProjectSurvivesLaterActivations) {
    // Project b's output directory is its own directory, so Save puts profile.ini there. Project
    // a's settings text is kept to show that Save leaves it alone.
    std::string a = MakeProject("a", "EXEPFAD=" + root + "/a-out\n");
    std::string b = MakeProject("b", "EXEPFAD=" + root + "/b\nSUCHPFAD=/b-src\n");
    const std::string aSettings = GetFile(a + "/Tallyrun.ini");
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {{"started on a project", {a + "/demo.lpr"}}, {"started without project", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing Kestrin.ini gives each round the same start, with no LASTPROJECT.
        g_unlink((progDir + "Kestrin.ini").c_str());
        g->SetArguments(c.args);
        realevents::ShowAndWait(*g);
        realevents::Focus(*g, true);
        // Project b is queued as the answer to the Select Project dialog that the click opens.
        chosen = {b + "/demo.lpr"};
        g->SelButton->clicked();
        realevents::Focus(*g, true);   // the dialog closed
        realevents::Focus(*g, false);  // another window ...
        realevents::Focus(*g, true);   // ... and back
        EXPECT_EQ(Text(g->LabProject), b + "/demo.lpr");
        EXPECT_EQ(g->ProjectFileName, b + "/demo.lpr");
        EXPECT_EQ(g->ProjectIniPath, b + "/Tallyrun.ini");
        EXPECT_EQ(Text(g->LabSearchDir), "/b-src");
        g->SaveBut->clicked();
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(ReadIniString("PROFILER", "LASTPROJECT", "", progDir + "Kestrin.ini"), b + "/demo.lpr");
        EXPECT_EQ(ReadIniString("PROFILER", "PROJEKT", "", b + "/Tallyrun.ini"), b + "/demo.lpr");
        EXPECT_TRUE(Exists(b + "/profile.ini"));
        EXPECT_EQ(GetFile(a + "/Tallyrun.ini"), aSettings);
        // Hidden and pumped, so the next round's ShowAndWait maps the window again.
        g->hide();
        realevents::Pump();
    }
}

TEST_F(GuiTest, ProjectAndExecutableFieldsTakeNoTypedText) {
    std::string dir = MakeProject("p", "EXEPFAD=" + root + "/o\n");
    Start({dir + "/demo.lpr"});
    realevents::ShowAndWait(*g);
    struct Case {
        Gtk::Entry* e;
        bool typed;
    } cases[] = {{g->LabProject, false}, {g->LabExeDir, false}, {g->LabSearchDir, true}};
    // Types x at the end of each focused entry. The project and executable fields keep their text,
    // the search path field takes it, and the stored project and executable paths do not change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e->get_name());
        const std::string before = Text(c.e);
        c.e->grab_focus();
        c.e->set_position(-1);
        realevents::Key(*g, GDK_x);
        EXPECT_EQ(Text(c.e), c.typed ? before + "x" : before);
    }
    EXPECT_EQ(g->ProjectFileName, dir + "/demo.lpr");
    EXPECT_EQ(g->ExePath, root + "/o");
}

TEST_F(GuiTest, SetExePathMovesProfileIniAndTheResults) {
    std::string dir = MakeProject("p", "EXEPFAD=" + root + "/p/old\n");
    // The chosen directory exists already. The old one was never created, and Save must not create
    // it.
    g_mkdir_with_parents((dir + "/new").c_str(), 0755);
    Start({dir + "/demo.lpr"});
    chosen = {dir + "/new"};
    g->SetExeBut->clicked();
    EXPECT_EQ(Text(g->LabExeDir), dir + "/new");
    EXPECT_EQ(g->ProfileIniPath, dir + "/new/profile.ini");
    EXPECT_EQ(ViewForm->ResultsFileName, dir + "/new/demo.txt");
    g->SaveBut->clicked();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Exists(dir + "/new/profile.ini"));
    EXPECT_FALSE(Exists(dir + "/old"));
    EXPECT_EQ(ReadIniString("PROFILER", "EXEPFAD", "", dir + "/Tallyrun.ini"), dir + "/new");
}

TEST_F(GuiTest, TheWordSizeComesFromGetconf) {
    // Each activation asks getconf again: '32' and then '64' set Bitness and the Instrument
    // button's label.
    getconf = "32\n";
    Start({});
    EXPECT_EQ(g->Bitness, "32");
    EXPECT_EQ(g->InstruBut->get_label(), "Instrument (32 bit)");
    getconf = "64\n";
    g->ActivationChanged(false);
    g->ActivationChanged(true);
    EXPECT_EQ(g->Bitness, "64");
    EXPECT_EQ(g->InstruBut->get_label(), "Instrument (64 bit)");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, NoGetconfAnswerShowsItsBoxOnceAndAssumes32) {
    // An empty getconf answer shows one box and falls back to 32 bit.
    getconf = "";
    Start({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Kestrinor");
    EXPECT_EQ(boxes[0].text, "Cannot find out Linux version (32 / 64 Bit)");
    EXPECT_EQ(g->Bitness, "32");
    EXPECT_EQ(g->InstruBut->get_label(), "Instrument (32 bit)");
    // The box closing activates the window again: that must not ask again (and again ...).
    g->ActivationChanged(true);
    EXPECT_EQ(boxes.size(), 1u);
    // A real activation later asks again.
    g->ActivationChanged(false);
    g->ActivationChanged(true);
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(GuiTest, ShowingTheWindowCountsAsOneActivation) {
    // Showing the window activates it once, which runs the same start-up as ActivationChanged: the
    // title is set and the empty getconf answer gives one box.
    getconf = "";
    realevents::ShowAndWait(*g);
    EXPECT_EQ(g->get_title(), KES_WORDSIZE == 64 ? "Kestrinor64 V1.0" : "Kestrinor V1.0");
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(GuiTest, SaveDataWritesTheThreeFiles) {
    // FOREIGN is a key the window does not set. The expected file keeps it in place between the
    // existing keys and the added ones.
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/proj/out\nSUCHPFAD=/src\nFOREIGN=kept\n");
    PutFile(progDir + "Kestrin.ini", "[PROFILER]\nVIEWLEFT=10\n");
    Start({dir + "/demo.lpr"});
    // Expected values: AutoStart off writes AUTOSTART=2, MainThreadOnly on writes 1, Threads off
    // writes 0, OnlopWin off writes ONLINE=0, and IniTeil off writes INITIALISIERUNG=0. The other
    // boxes keep their default states.
    g->AutoStart->set_active(false);
    g->MainThreadOnly->set_active(true);
    g->Threads->set_active(false);
    g->OnlopWin->set_active(false);
    g->IniTeil->set_active(false);
    g->Defis->set_text("LCL FPC EXTRA");
    g->SaveBut->clicked();
    Pump();
    // Kestrin.ini keeps VIEWLEFT and gains LASTPROJECT. profile.ini in the output directory gets
    // only the run-time keys and becomes the project settings file.
    EXPECT_EQ(GetFile(progDir + "Kestrin.ini"),
              "[PROFILER]\nVIEWLEFT=10\nLASTPROJECT=" + dir + "/demo.lpr\n");
    EXPECT_EQ(GetFile(dir + "/Tallyrun.ini"),
              "[PROFILER]\nEXEPFAD=" + dir + "/out\nSUCHPFAD=/src\nFOREIGN=kept\nPROJEKT=" + dir +
                  "/demo.lpr\nDEFINITIONEN=LCL FPC EXTRA\nINITIALISIERUNG=0\nLOKALEPROZ=1\n"
                  "INHERITED=1\nAUTOSTART=2\nTHREADS=0\nMAINTHREADONLY=1\nMINIMAX=1\nCALLGRAPH=1\n"
                  "ONLINE=0\n");
    EXPECT_EQ(GetFile(dir + "/out/profile.ini"),
              "[PROFILER]\nINHERITED=1\nAUTOSTART=2\nTHREADS=0\nMAINTHREADONLY=1\nMINIMAX=1\n"
              "CALLGRAPH=1\nONLINE=0\n");
    EXPECT_EQ(ProjectSettingsFile(), dir + "/out/profile.ini");
    // After a save, the status list holds only 'Configuration saved !' and becomes visible.
    EXPECT_EQ(g->ListBox1Lines.Lines(), std::vector<std::string>{"Configuration saved !"});
    EXPECT_TRUE(g->ListBox1->get_visible());

    // What was saved comes back at the next activation.
    g->ActivationChanged(false);
    g->ActivationChanged(true);
    EXPECT_FALSE(g->AutoStart->get_active());
    EXPECT_TRUE(g->MainThreadOnly->get_active());
    EXPECT_FALSE(g->Threads->get_active());
    EXPECT_EQ(Text(g->Defis), "LCL FPC EXTRA");
}

TEST_F(GuiTest, ASettingsFileThatCannotBeWrittenIsReportedNotSaved) {
    // A SaveOps whose every write fails with ENOSPC; it is installed around both clicks and the
    // previous one is put back afterwards.
    struct FullDisk : SaveOps {
        ssize_t Write(int, const void*, std::size_t) override {
            errno = ENOSPC;
            return -1;
        }
    } full;
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/proj\nPROJEKT=" + root + "/proj/demo.lpr\n");
    Start({dir + "/demo.lpr"});
    SaveOps* old = SetSaveOps(&full);
    g->SaveBut->clicked();
    g->InstruBut->clicked();
    SetSaveOps(old);
    // Save and Instrument report one box each, the first naming Kestrin.ini. Nothing is logged, no
    // run log is made, and Kestrin.ini does not exist afterwards.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Kestrinor");
    EXPECT_EQ(boxes[0].text, "Cannot write the settings file " + progDir + "Kestrin.ini");
    EXPECT_EQ(g->ListBox1Lines.Count(), 0);  // neither "Configuration saved !" nor a run
    EXPECT_FALSE(Exists(dir + "/profile.log"));
    EXPECT_FALSE(Exists(progDir + "Kestrin.ini"));
}

TEST_F(GuiTest, ARelativeProjectArgumentIsAnchoredInTheWorkingDirectory) {
    std::string dir = MakeProject("rel", "SUCHPFAD=/s\n");
    // The working directory is root only while the project starts, then restored. The loaded paths
    // must still be absolute paths under root.
    gchar* old = g_get_current_dir();
    ASSERT_EQ(g_chdir(root.c_str()), 0);
    Start({"rel/demo.lpr"});
    EXPECT_EQ(g_chdir(old), 0);
    g_free(old);
    EXPECT_EQ(g->ProjectFileName, dir + "/demo.lpr");
    EXPECT_EQ(g->ProjectIniPath, dir + "/Tallyrun.ini");
    EXPECT_EQ(Text(g->LabSearchDir), "/s");
}

TEST_F(GuiTest, ChoicesInDialogsSurviveTheActivationTheirClosingCauses) {
    std::string a = MakeProject("a", "EXEPFAD=" + root + "/a-out\n");
    std::string b = MakeProject("b", "EXEPFAD=" + root + "/b-out\nSUCHPFAD=/b-src\n");
    Start({});
    chosen = {b + "/demo.lpr"};
    g->SelButton->clicked();
    EXPECT_EQ(chooserTitles.back(), "Select Project");
    // Each dialog's close is followed by an activation, as a window manager makes it; the choice
    // made in the dialog must survive that activation.
    g->ActivationChanged(true);  // the dialog closed: the window is active again
    EXPECT_EQ(Text(g->LabProject), b + "/demo.lpr");
    EXPECT_EQ(Text(g->LabExeDir), root + "/b-out");

    // Save Data writes profile.ini into the chosen directory, making it.
    const std::string exe = root + "/chosen/exe";
    chosen = {exe};
    g->SetExeBut->clicked();
    EXPECT_EQ(chooserTitles.back(), "Set exe path");
    g->ActivationChanged(true);
    EXPECT_EQ(Text(g->LabExeDir), exe);

    chosen = {"/more"};
    g->SetSearchBut->clicked();
    EXPECT_EQ(chooserTitles.back(), "Add search path");
    g->ActivationChanged(true);
    // The added search path is appended after the loaded one, separated by a colon.
    EXPECT_EQ(Text(g->LabSearchDir), "/b-src:/more");

    g->SaveBut->clicked();
    EXPECT_TRUE(Exists(exe + "/profile.ini"));
    EXPECT_EQ(ReadIniString("PROFILER", "LASTPROJECT", "", progDir + "Kestrin.ini"), b + "/demo.lpr");
    EXPECT_EQ(ReadIniString("PROFILER", "EXEPFAD", "", b + "/Tallyrun.ini"), exe);
    EXPECT_EQ(ReadIniString("PROFILER", "SUCHPFAD", "", b + "/Tallyrun.ini"), "/b-src:/more");
    EXPECT_EQ(GetFile(a + "/Tallyrun.ini"), "[PROFILER]\nEXEPFAD=" + root + "/a-out\n");  // untouched
}

TEST_F(GuiTest, SearchPathsAreJoinedWithOneColonAndCancelChangesNothing) {
    std::string dir = MakeProject("p", "EXEPFAD=" + root + "/o\n");
    Start({dir + "/demo.lpr"});
    // Worked cases: '' gives '/d', 'a:b' gives 'a:b:/d', and 'a:' gives 'a:/d' with no doubled
    // colon.
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"", "/d"}, {"a:b", "a:b:/d"}, {"a:", "a:/d"}};
    for (const Case& c : cases) {
        g->LabSearchDir->set_text(c.before);
        g->LabSearchDir->activate();  // enter takes the typed text
        EXPECT_EQ(g->SearchPath, c.before);
        chosen = {"/d"};
        g->SelSearchPath();
        EXPECT_EQ(g->SearchPath, c.after);
        EXPECT_EQ(Text(g->LabSearchDir), c.after);
    }
    std::string before = g->SearchPath, exe = g->ExePath, project = g->ProjectFileName;
    chosen.clear();  // every dialog cancelled
    g->SelSearchPath();
    g->SelExePath();
    g->SelectProject();
    EXPECT_EQ(g->SearchPath, before);
    EXPECT_EQ(g->ExePath, exe);
    EXPECT_EQ(g->ProjectFileName, project);
}

TEST_F(GuiTest, CleanAndInstrumentRunTheEngineAndReport) {
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/proj\nPROJEKT=" + root + "/proj/demo.lpr\n");
    Start({dir + "/demo.lpr"});
    // A line already in the log shows that Clean adds to the log instead of starting it over.
    LogForm->Add("line of an earlier run");
    g->CleanBut->clicked();
    Pump();
    EXPECT_EQ(g->ListBox1Lines.Lines(),
              (std::vector<std::string>{"Okay, cleaning finished !",
                                        "For results see file " + dir + "/profile.log or viewer log"}));
    EXPECT_EQ(AppSettingsFile(), progDir + "Kestrin.ini");
    EXPECT_TRUE(LogForm->get_visible());
    std::vector<std::string> log = LogForm->ListBox1.Lines();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "line of an earlier run");
    EXPECT_EQ(log[1], "Executing:");
    // The fourth log line is the engine command: CLEAN, the word size from getconf ('64' by
    // default), and the project's Tallyrun.ini.
    EXPECT_EQ(log[3], "  CLEAN 64 " + dir + "/Tallyrun.ini");

    g->InstruBut->clicked();
    Pump();
    EXPECT_EQ(g->ListBox1Lines.Lines(),
              (std::vector<std::string>{"Okay, instrumentation finished !",
                                        "For results see file " + dir + "/profile.log or viewer log"}));
    // The engine's first parameter records which action ran.
    EXPECT_EQ(g->Engine.P1, "INSTRU");
    EXPECT_GT(LogForm->ListBox1.Count(), static_cast<int>(log.size()));  // lines accumulate
    // The run did not end the program, so ProgramExitCode stays 0.
    EXPECT_TRUE(endedWith.empty());
    EXPECT_EQ(g->ProgramExitCode(), 0);

    // Closing the log window empties it.
    LogForm->CloseBut->clicked();
    EXPECT_FALSE(LogForm->get_visible());
    EXPECT_EQ(LogForm->ListBox1.Count(), 0);
}

TEST_F(GuiTest, TheLogWindowShowsItsLastLine) {
    // Adds 121 lines, numbered 0..120. Once the window has its size, row 120 must be the last in
    // view and the first visible row must be past 0, so the list has scrolled.
    LogForm->Show();
    for (int i = 0; i < 120; ++i) LogForm->Add("line " + std::to_string(i));
    LogForm->Add(" 22  methods instrumented !");
    Gtk::TreePath first, last;
    // The list scrolls once it has its size.
    realevents::ShowAndWait(*LogForm);
    realevents::WaitFor([&] {
        return LogForm->ListBox1.View()->get_visible_range(first, last) && last.front() == 120;
    });
    ASSERT_TRUE(LogForm->ListBox1.View()->get_visible_range(first, last));
    EXPECT_EQ(last.front(), 120);
    EXPECT_GT(first.front(), 0);
}

TEST_F(GuiTest, AFailedRunIsReportedAsFailed) {
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/proj\nPROJEKT=" + root + "/proj/demo.lpr\n");
    // A directory at the run log's path makes creating the log fail with 'Is a directory', for
    // both Clean and Instrument.
    g_mkdir_with_parents((dir + "/profile.log").c_str(), 0755);  // no run log can be made
    Start({dir + "/demo.lpr"});
    struct Case {
        Gtk::Button* button;
        const char* line;
    } cases[] = {{g->CleanBut, "*** Cleaning failed !"}, {g->InstruBut, "*** Instrumentation failed !"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        boxes.clear();
        c.button->clicked();
        Pump();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Cannot create the run log " + dir + "/profile.log: Is a directory");
        EXPECT_EQ(g->ListBox1Lines.Lines(),
                  (std::vector<std::string>{c.line, "For results see file " + dir + "/profile.log or viewer log"}));
        EXPECT_TRUE(endedWith.empty());  // the program goes on
        // The project source is left unchanged by the failed run.
        EXPECT_EQ(GetFile(dir + "/demo.lpr"), "program demo;\nbegin\nend.\n");
    }
    // The next good run says so again.
    ASSERT_EQ(::rmdir((dir + "/profile.log").c_str()), 0);
    // Once the directory is removed, the next Clean reports success again.
    g->CleanBut->clicked();
    Pump();
    EXPECT_EQ(g->ListBox1Lines.Lines().front(), "Okay, cleaning finished !");
}

TEST_F(GuiTest, InstrumentSavesFirstAndTheEngineHasTheLastWordInProfileIni) {
    std::string dir = MakeProject("proj");
    g_mkdir_with_parents((dir + "/out").c_str(), 0755);
    Start({dir + "/demo.lpr"});
    // ExePath is set directly, as the Set exe path dialog would leave it, without reloading the
    // project.
    g->ExePath = dir + "/out";  // as Set exe path leaves it
    g->Threads->set_active(false);
    g->MainThreadOnly->set_active(true);
    g->OnlopWin->set_active(true);
    g->InstruBut->clicked();
    Pump();
    ASSERT_TRUE(endedWith.empty());
    // The window's path for profile.ini is derived at the next load; the engine's is the
    // output directory read from the saved settings.
    const std::string ini = dir + "/out/profile.ini";
    // Tallyrun.ini keeps the window's MAINTHREADONLY=1, but profile.ini reads 0. profile.ini also
    // gains MULTIDLL and PROFDATE, which the window's own save does not write, and it becomes the
    // project settings file.
    EXPECT_EQ(ReadIniString("PROFILER", "MAINTHREADONLY", "", dir + "/Tallyrun.ini"), "1");
    EXPECT_EQ(ReadIniString("PROFILER", "MAINTHREADONLY", "", ini), "0");
    EXPECT_EQ(ReadIniString("PROFILER", "MULTIDLL", "", ini), "0");
    EXPECT_NE(ReadIniString("PROFILER", "PROFDATE", "", ini), "");
    EXPECT_EQ(ReadIniString("PROFILER", "LASTPROJECT", "", progDir + "Kestrin.ini"), dir + "/demo.lpr");
    EXPECT_EQ(ProjectSettingsFile(), ini);
    EXPECT_EQ(g->ListBox1Lines.Count(), 2);
}

TEST_F(GuiTest, ASetUpErrorShowsItsBoxAndEndsTheProgramWithItsCode) {
    // With a getconf answer of 48, the engine shows a warning box titled Tallyrun and ends the
    // program through the hook with code 10; the status list stays empty.
    getconf = "48\n";
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/o\n");
    Start({dir + "/demo.lpr"});
    g->InstruBut->clicked();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Tallyrun");
    EXPECT_EQ(boxes[0].text, "P2 muss 64 oder 32 sein");
    EXPECT_EQ(boxes[0].type, Gtk::MESSAGE_WARNING);
    EXPECT_EQ(endedWith, std::vector<int>{10});
    EXPECT_EQ(g->ProgramExitCode(), 10);
    EXPECT_EQ(g->ListBox1Lines.Count(), 0);  // nothing reported for it
}

TEST_F(GuiTest, TheEngineBoxMapsButtonSetsAndAnswers) {
    // Each case queues one response and expects the box's return value, sorted button labels and
    // message type. Button set 1 gives OK, returning 1. Set 2 gives Yes and No, returning 3 and 2.
    // Set 3 adds Cancel, returning 4. Sets 0 and 7 give Retry and Cancel, where response 1 returns
    // 5 and Cancel returns 4. Closing the box returns 5.
    struct Case {
        std::uint16_t buttons;
        TMessageStyle style;
        int response;
        std::int32_t result;
        std::vector<std::string> shown;  // sorted
        Gtk::MessageType type;
    } cases[] = {
        {1, TMessageStyle::smsWarning, Gtk::RESPONSE_OK, 1, {"gtk-ok"}, Gtk::MESSAGE_WARNING},
        {2, TMessageStyle::smsInformation, Gtk::RESPONSE_YES, 3, {"gtk-no", "gtk-yes"}, Gtk::MESSAGE_OTHER},
        {2, TMessageStyle::smsInformation, Gtk::RESPONSE_NO, 2, {"gtk-no", "gtk-yes"}, Gtk::MESSAGE_OTHER},
        {3, TMessageStyle::smsCritical, Gtk::RESPONSE_CANCEL, 4, {"gtk-cancel", "gtk-no", "gtk-yes"}, Gtk::MESSAGE_ERROR},
        {0, TMessageStyle::smsWarning, 1, 5, {"_Retry", "gtk-cancel"}, Gtk::MESSAGE_WARNING},
        {7, TMessageStyle::smsWarning, Gtk::RESPONSE_CANCEL, 4, {"_Retry", "gtk-cancel"}, Gtk::MESSAGE_WARNING},
        {1, TMessageStyle::smsWarning, Gtk::RESPONSE_DELETE_EVENT, 5, {"gtk-ok"}, Gtk::MESSAGE_WARNING},
    };
    for (const Case& c : cases) {
        boxes.clear();
        answers = {c.response};
        EXPECT_EQ(ShowMessageBox("Question", c.buttons, c.style), c.result);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Tallyrun");
        EXPECT_EQ(boxes[0].buttons, c.shown);
        EXPECT_EQ(boxes[0].type, c.type);
    }
    boxes.clear();
    // A 255-character text is shown whole, and a carriage return becomes a line break.
    std::string text255(255, 'x');
    ShowMessageBox(text255, 1, TMessageStyle::smsInformation);
    EXPECT_EQ(boxes[0].text, text255);
    boxes.clear();
    ShowMessageBox("More than 64000 procedures\ryour application is too large", 1, TMessageStyle::smsCritical);
    EXPECT_EQ(boxes[0].text, "More than 64000 procedures\nyour application is too large");
}

TEST_F(GuiTest, StartViewerCopiesTheOptions) {
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/o\n");
    Start({dir + "/demo.lpr"});
    OptForm->RadioBut100us->set_active(true);
    OptForm->CheckExclude->set_active(false);
    OptForm->LabHistory->set_text(root + "/h/run.hst");
    OptForm->DoHist->set_active(true);
    OptForm->FilterLab->set_text("*Test");
    OptForm->FilterBut->set_active(true);
    g->ViewBut->clicked();
    EXPECT_EQ(g->LastViewerThreshold, 0);  // no exclusion: whatever radio button is set
    EXPECT_TRUE(g->LastViewerNameFilterOn);
    EXPECT_FALSE(g->LastViewerCycles);
    EXPECT_EQ(ViewForm->HistoryFileName, root + "/h/run.hst");
    EXPECT_TRUE(ViewForm->CompareWithHistory);
    EXPECT_EQ(ViewForm->NameFilterText, "*Test");
    EXPECT_EQ(ViewForm->ResultsFileName, root + "/o/demo.txt");
    EXPECT_TRUE(ViewForm->get_visible());

    // With exclusion on, each radio button gives its threshold: 1, 10, 100 and 1000 for 1us, 10us,
    // 100us and 1ms. VCycleBut turns cycles on.
    struct {
        Gtk::RadioButton* r;
        double t;
    } radios[] = {{OptForm->RadioBut1us, 1}, {OptForm->RadioBut10us, 10},
                  {OptForm->RadioBut100us, 100}, {OptForm->RadioBut1ms, 1000}};
    OptForm->CheckExclude->set_active(true);
    OptForm->VCycleBut->set_active(true);
    for (auto& r : radios) {
        r.r->set_active(true);
        g->StarteViewer();
        EXPECT_EQ(g->LastViewerThreshold, r.t);
        EXPECT_TRUE(g->LastViewerCycles);
    }
}

TEST_F(GuiTest, TheViewerOpensAtItsPlaceInFrontOfTheMainWindow) {
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/o\n");
    Start({dir + "/demo.lpr"});
    realevents::ShowAndWait(*g);
    for (int round = 0; round < 2; ++round) {  // also when it was open already, behind
        g->get_window()->raise();
        g->ViewBut->clicked();
        int x = 0, y = 0;
        realevents::RootOrigin(*ViewForm, x, y);
        // The viewer is expected at (335, 339) and stacked above the main window in both rounds,
        // including when it was already open behind.
        EXPECT_EQ(x, 335);
        EXPECT_EQ(y, 339);
        EXPECT_TRUE(realevents::StackedAbove(*ViewForm, *g));
    }
}

TEST_F(GuiTest, OptionsAndUserGuideButtons) {
    Start({});
    g->Button1->clicked();
    EXPECT_TRUE(OptForm->get_visible());
    g->Button2->clicked();
    ASSERT_EQ(opened.size(), 1u);
    // The user guide is opened as a file URI for GuideKNR.pdf in the program directory.
    EXPECT_EQ(opened[0], "file://" + progDir + "GuideKNR.pdf");
}

// The call graph and never-called windows show the viewer's run: when Clean deletes its
// results they close; a Clean that could not run leaves them.
TEST_F(GuiTest, CleanClosesTheViewersWindowsOfTheRunItDeleted) {
    std::string dir = MakeProject("proj", "EXEPFAD=" + root + "/proj\nPROJEKT=" + root + "/proj/demo.lpr\n");
    // The demo run's four result files are copied next to the project, so the viewer loads a run
    // that has call graph data.
    for (const char* ext : {"txt", "tx2", "tx3", "nev"})
        PutFile(dir + "/demo." + ext, GetFile(std::string(KES_TEST_DATA) + "/viewer/demo." + ext));
    Start({dir + "/demo.lpr"});
    g->ViewBut->clicked();
    Pump();
    ASSERT_TRUE(ViewForm->Core.T.CallGraphPresent);
    struct Case {
        const char* what;
        bool runs;
    } cases[] = {{"no run log can be made", false}, {"a Clean", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory at profile.log stops Clean from running. It is removed at the end of that
        // round, so the second round's Clean runs.
        if (!c.runs) g_mkdir_with_parents((dir + "/profile.log").c_str(), 0755);
        TStringGridPlusWidget& det = *ViewForm->GridOfPage(0);
        // Opens the call graph for each detail row whose column 3 reads 'Run', a routine with a
        // critical path. So the graph, the path and the never-called windows are all shown before
        // Clean.
        for (std::int32_t r = 1; r < det.Model().RowCount(); ++r)
            if (det.Model().Cell(3, r) == "Run") ViewForm->ShowCallGraphForRow(det, r);  // it has a path
        ViewForm->NotCalledBut->clicked();
        Pump();
        ASSERT_TRUE(CGForm->get_visible());
        ASSERT_TRUE(CritForm->get_visible());
        ASSERT_TRUE(BTFormN->get_visible());
        g->CleanBut->clicked();
        Pump();
        // A Clean that ran deletes demo.txt and hides all three windows; one that could not run
        // leaves both the file and the windows.
        EXPECT_EQ(Exists(dir + "/demo.txt"), !c.runs);
        EXPECT_EQ(CGForm->get_visible(), !c.runs);
        EXPECT_EQ(CritForm->get_visible(), !c.runs);
        EXPECT_EQ(BTFormN->get_visible(), !c.runs);
        if (!c.runs) {
            ASSERT_EQ(::rmdir((dir + "/profile.log").c_str()), 0);
        }
    }
}

TEST_F(GuiTest, TheLoopRunsUntilTheMainWindowCloses) {
    // With the hook cleared, ending is left to the main loop. The idle handler returns false, so
    // it runs once and hides the main window, which makes run() return with the exit code still 0.
    TGuiForm::EndProgramHook = nullptr;
    Start({});
    Glib::signal_idle().connect([this] {
        g->hide();
        return false;
    });
    Gtk::Main::run(*g);
    EXPECT_EQ(g->ProgramExitCode(), 0);
}

}  // namespace
}  // namespace kes
