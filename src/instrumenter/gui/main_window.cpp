/*
 * Builds the main window from a layout and wires its buttons to project selection, settings
 * saving, engine runs, the viewer and the user guide; it also shows the engine's message boxes.
 * Window activation drives loading: Activiere resets the paths and reloads the project from
 * LoadedProject, the first argument, or LASTPROJECT in the program ini. LoadProjectSettings then
 * fills the fields and enables the action buttons. Every dialog runs through RunOwnModal, whose
 * OwnModalDepth and SkipNextActivation keep the activations caused by its own boxes from running
 * Activiere again. Static hooks, when set, replace getconf, dialog runs, the document opener and
 * program end.
 */
#include "instrumenter/gui/main_window.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/main.h>
#include <gtkmm/stock.h>
#include <glibmm/main.h>
#include <sys/wait.h>

#include <iostream>

#include "instrumenter/engine/run/run_control.h"
#include "support/ini_tools.h"
#include "support/widgets/guarded_call.h"
#include "support/windows/log_window.h"
#include "support/windows/ui_layout.h"

namespace kes {

TGuiForm* GuiForm = nullptr;

// When set, each hook replaces the external process or modal run in the method that checks it;
// when empty, the real getconf, dialog or xdg-open call is used.
std::function<std::string()> TGuiForm::GetconfHook;
std::function<std::optional<std::string>(Gtk::FileChooserDialog&)> TGuiForm::ChooserHook;
std::function<int(Gtk::MessageDialog&)> TGuiForm::MessageHook;
std::function<void(const std::string&)> TGuiForm::OpenDocumentHook;
std::function<void(int)> TGuiForm::EndProgramHook;

namespace {

// The Retry button's response id. EngineMessageBox has no case for it, so choosing Retry returns
// 5.
constexpr int kResponseRetry = 1;

std::string DirPart(const std::string& path) {
    std::size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string FileNamePart(const std::string& path) {
    std::size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

bool IsDirectory(const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_IS_DIR); }

// Toolkit texts must be UTF-8; a path with other bytes is shown with replacement characters.
Glib::ustring Shown(const std::string& s) {
    gchar* v = g_utf8_make_valid(s.c_str(), static_cast<gssize>(s.size()));
    Glib::ustring u(v);
    g_free(v);
    return u;
}

// A dialog's start: a path that names a file (or a list of paths) starts in a directory of it.
std::string StartFolder(const std::string& path) {
    if (IsDirectory(path)) return path;
    std::string d = DirPart(path);
    return IsDirectory(d) ? d : std::string();
}

// Raises the counter for its scope and lowers it in the destructor, so OwnModalDepth also drops
// when the wrapped call throws.
struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

}  // namespace

TGuiForm::TGuiForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& b)
    : Gtk::Window(cobject),
      OpenDialog("", Gtk::FILE_CHOOSER_ACTION_OPEN),
      SelDir("", Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    Label1 = LayoutWidget<Gtk::Label>(b, "Label1");
    Label2 = LayoutWidget<Gtk::Label>(b, "Label2");
    Label3 = LayoutWidget<Gtk::Label>(b, "Label3");
    Label4 = LayoutWidget<Gtk::Label>(b, "Label4");
    LabProject = LayoutWidget<Gtk::Entry>(b, "LabProject");
    LabExeDir = LayoutWidget<Gtk::Entry>(b, "LabExeDir");
    LabSearchDir = LayoutWidget<Gtk::Entry>(b, "LabSearchDir");
    Defis = LayoutWidget<Gtk::Entry>(b, "Defis");
    SelButton = LayoutWidget<Gtk::Button>(b, "SelButton");
    SetExeBut = LayoutWidget<Gtk::Button>(b, "SetExeBut");
    SetSearchBut = LayoutWidget<Gtk::Button>(b, "SetSearchBut");
    Lokal = LayoutWidget<Gtk::CheckButton>(b, "Lokal");
    IniTeil = LayoutWidget<Gtk::CheckButton>(b, "IniTeil");
    AutoStart = LayoutWidget<Gtk::CheckButton>(b, "AutoStart");
    OnlopWin = LayoutWidget<Gtk::CheckButton>(b, "OnlopWin");
    Threads = LayoutWidget<Gtk::CheckButton>(b, "Threads");
    MainThreadOnly = LayoutWidget<Gtk::CheckButton>(b, "MainThreadOnly");
    InheritedForCaller = LayoutWidget<Gtk::CheckButton>(b, "InheritedForCaller");
    MiniMax = LayoutWidget<Gtk::CheckButton>(b, "MiniMax");
    CallGraph = LayoutWidget<Gtk::CheckButton>(b, "CallGraph");
    Button2 = LayoutWidget<Gtk::Button>(b, "Button2");
    Button1 = LayoutWidget<Gtk::Button>(b, "Button1");
    SaveBut = LayoutWidget<Gtk::Button>(b, "SaveBut");
    InstruBut = LayoutWidget<Gtk::Button>(b, "InstruBut");
    CleanBut = LayoutWidget<Gtk::Button>(b, "CleanBut");
    ViewBut = LayoutWidget<Gtk::Button>(b, "ViewBut");
    ListBox1 = LayoutWidget<Gtk::ScrolledWindow>(b, "ListBox1");
    ListBox1Lines.Attach(LayoutWidget<Gtk::TreeView>(b, "ListBox1Lines"), false);

    // Set by their buttons only: typed text would be shown but never used.
    LabProject->set_editable(false);
    LabExeDir->set_editable(false);
    // Button2 may be missing from the layout. When present, its label child is given a bold "?".
    if (Button2)
        if (auto* l = dynamic_cast<Gtk::Label*>(Button2->get_child())) l->set_markup("<b>?</b>");

    OpenDialog.set_transient_for(*this);
    OpenDialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    OpenDialog.add_button(Gtk::Stock::OPEN, Gtk::RESPONSE_OK);
    OpenDialog.set_default_response(Gtk::RESPONSE_OK);  // a double click confirms
    Gtk::FileFilter projects;
    projects.set_name("Project files (*.lpr, *.dpr)");
    projects.add_pattern("*.lpr");
    projects.add_pattern("*.dpr");
    OpenDialog.add_filter(projects);
    SelDir.set_transient_for(*this);
    SelDir.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    SelDir.add_button(Gtk::Stock::OK, Gtk::RESPONSE_OK);
    SelDir.set_default_response(Gtk::RESPONSE_OK);

    // Each handler runs inside Guarded under the given name. A button missing from the layout gets
    // no handler.
    auto on = [this](Gtk::Button* btn, const char* what, void (TGuiForm::*f)()) {
        if (btn) btn->signal_clicked().connect([this, what, f] { Guarded(what, [this, f] { (this->*f)(); }); });
    };
    on(SelButton, "Select Project", &TGuiForm::SelectProject);
    on(SetExeBut, "Set exe path", &TGuiForm::SelExePath);
    on(SetSearchBut, "Add search path", &TGuiForm::SelSearchPath);
    on(Button2, "user guide", &TGuiForm::UserGuide);
    on(Button1, "Viewer Options", &TGuiForm::ZeigeOptionen);
    on(SaveBut, "Save Data", &TGuiForm::Sichern);
    on(InstruBut, "Instrument", &TGuiForm::InstrumentIt);
    on(CleanBut, "Clean", &TGuiForm::CleanIt);
    on(ViewBut, "Start viewer", &TGuiForm::StarteViewer);
    if (LabSearchDir) {
        // The search path is taken on Enter and on focus loss only, while Defis updates
        // Definitions on every change.
        LabSearchDir->signal_activate().connect([this] { SearchChange(); });
        LabSearchDir->signal_focus_out_event().connect(sigc::mem_fun(*this, &TGuiForm::OnSearchFocusOut));
    }
    if (Defis) {
        Defis->signal_changed().connect([this] { DefsChange(); });
        Defis->signal_activate().connect([this] { DefsChange(); });
    }

    property_is_active().signal_changed().connect(sigc::mem_fun(*this, &TGuiForm::OnActiveNotify));
    signal_show().connect(sigc::mem_fun(*this, &TGuiForm::OnFirstShow));

    // The engine's boxes are shown on this window. The previous handler is kept so the destructor
    // can restore it.
    PreviousBoxHandler = SetMessageBoxHandler(
        [this](const std::string& t, std::uint16_t btns, TMessageStyle s) { return EngineMessageBox(t, btns, s); });
}

TGuiForm::~TGuiForm() {
    // A document opener still running must not report to a window that is gone.
    for (sigc::connection& c : GuideWatches) c.disconnect();
    // After this, the engine's boxes no longer go to this destroyed window.
    SetMessageBoxHandler(PreviousBoxHandler);
}

TGuiForm* TGuiForm::Create() { return BuildWindow<TGuiForm>("GuiForm", "GuiForm"); }

void TGuiForm::Guarded(const char* what, const std::function<void()>& f) { GuardedCall(what, f); }

// ---------------------------------------------------------------- activation

template <class F>
auto TGuiForm::RunOwnModal(F run) -> decltype(run()) {
    // The guard lives inside the lambda, so OwnModalDepth is back down before SkipNextActivation
    // is set.
    auto result = [&] {
        DepthGuard g(OwnModalDepth);
        return run();
    }();
    // The activation that follows the box closing is ours, not the user's. Should the window
    // have stayed active, the next real activation starts with a deactivation, which clears it.
    SkipNextActivation = true;
    return result;
}

void TGuiForm::OnActiveNotify() { ActivationChanged(property_is_active().get_value()); }

void TGuiForm::ActivationChanged(bool active) {
    if (!active) {
        SkipNextActivation = false;
        return;
    }
    // Activations during one of our own boxes, or while Activiere itself runs, are ignored, which
    // keeps Activiere from re-entering.
    if (OwnModalDepth > 0 || InActiviere) return;
    if (SkipNextActivation) {
        SkipNextActivation = false;
        return;
    }
    // Each real activation reloads everything, so settings changed outside the window show up.
    Guarded("activation", [this] { Activiere(); });
}

// Without a window manager the window may never be activated: the first showing counts as
// the first activation then.
void TGuiForm::OnFirstShow() {
    // Runs once when the loop is next idle; returning false removes the idle source.
    Glib::signal_idle().connect([this] {
        if (!EverActivated && !InActiviere) {
            Guarded("activation", [this] { Activiere(); });
            // Activiere has just run, so the first real activation that may still come is skipped.
            if (!property_is_active().get_value()) SkipNextActivation = true;
        }
        return false;
    });
}

void TGuiForm::Activiere() {
    // Activations while this runs (its own boxes) are part of it.
    struct Flag {
        bool& f;
        explicit Flag(bool& x) : f(x) { f = true; }
        ~Flag() { f = false; }
    } inActiviere(InActiviere);
    EverActivated = true;

    // These defaults apply until a project is loaded; the project fields keep their old text when
    // none is loaded.
    ProjectFileName = "/home";
    ExePath = "/home";
    SearchPath = "/home";
    ProjectIniPath.clear();
    ProgramIniPath = ProgramDirectory() + "Kestrin.ini";
    SetAppSettingsFile(ProgramIniPath);

    if (!LoadedProject.empty()) {
        // Once a project is loaded (chosen by the user, or from the argument or the last
        // project) it stays the one reloaded: the buttons act on what the fields show.
        ProjectFileName = LoadedProject;
        LoadProjectSettings();
    } else if (!Arguments.empty()) {
        ProjectFileName = Arguments[0];
        // A relative argument is anchored here, so the stored last project stays usable.
        if (!ProjectFileName.empty() && ProjectFileName[0] != '/') {
            gchar* cwd = g_get_current_dir();
            ProjectFileName = std::string(cwd) + "/" + ProjectFileName;
            g_free(cwd);
        }
        LabProject->set_text(Shown(ProjectFileName));
        LoadProjectSettings();
    } else if (g_file_test(ProgramIniPath.c_str(), G_FILE_TEST_IS_REGULAR)) {
        std::string last = ReadAppSetting("LASTPROJECT", "");
        if (!last.empty()) {
            ProjectFileName = last;
            LoadProjectSettings();
        }
    }

    ListFont = Pango::FontDescription("Dejavu Sans 10");
    if (ListBox1Lines.View()) ListBox1Lines.View()->modify_font(ListFont);

    // Any answer other than "32" labels the button as 64 bit. The title uses the compile-time
    // KES_WORDSIZE instead.
    Bitness = QueryBitness();
    set_title(KES_WORDSIZE == 64 ? "Kestrinor64 V1.0" : "Kestrinor V1.0");
    InstruBut->set_label(Bitness == "32" ? "Instrument (32 bit)" : "Instrument (64 bit)");
}

// Runs "getconf LONG_BIT" synchronously, searching PATH and discarding stderr. Its exit status is
// not checked, and any stdout counts. Only the first line is kept, without a trailing CR: "64\n"
// gives "64". With no output, a box is shown and "32" is returned.
std::string TGuiForm::QueryBitness() {
    std::string out;
    if (GetconfHook) {
        out = GetconfHook();
    } else {
        std::string prog = "getconf", arg = "LONG_BIT";
        gchar* argv[] = {prog.data(), arg.data(), nullptr};
        gchar* captured = nullptr;
        GError* err = nullptr;
        if (g_spawn_sync(nullptr, argv, nullptr,
                         GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                         nullptr, &captured, nullptr, nullptr, &err) &&
            captured)
            out = captured;
        g_free(captured);
        if (err) g_error_free(err);
    }
    if (!out.empty()) {
        std::string line = out.substr(0, out.find('\n'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    Gtk::MessageDialog box(*this, "Cannot find out Linux version (32 / 64 Bit)", false,
                           Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
    box.set_title("Kestrinor");
    RunMessage(box);
    return "32";
}

// ---------------------------------------------------------------- settings

void TGuiForm::LoadProjectSettings() {
    // Setting LoadedProject first makes every later activation reload this project.
    LoadedProject = ProjectFileName;
    LabProject->set_text(Shown(ProjectFileName));
    const std::string projectDir = DirPart(ProjectFileName);
    ProjectIniPath = projectDir + "Tallyrun.ini";
    SetProjectSettingsFile(ProjectIniPath);

    std::string stored = ReadProjectSetting("EXEPFAD", "");
    // An empty EXEPFAD means the project directory.
    if (stored.empty()) stored = projectDir;
    SetOutputDirectory(stored);

    SearchPath = ReadProjectSetting("SUCHPFAD", "");
    LabSearchDir->set_text(Shown(SearchPath));
    std::string defs = ReadProjectSetting("DEFINITIONEN", "");
    if (defs.empty()) defs = "LCL FPC";
    Defis->set_text(Shown(defs));
    Definitions = defs;

    struct Box {
        Gtk::CheckButton* box;
        const char* key;
        std::int32_t def;
    } boxes[] = {{IniTeil, "INITIALISIERUNG", 1}, {Lokal, "LOKALEPROZ", 1},
                 {InheritedForCaller, "INHERITED", 1}, {AutoStart, "AUTOSTART", 1},
                 {Threads, "THREADS", 1}, {MainThreadOnly, "MAINTHREADONLY", 0},
                 {MiniMax, "MINIMAX", 1}, {CallGraph, "CALLGRAPH", 1}, {OnlopWin, "ONLINE", 1}};
    // A box is checked only when its stored value is exactly 1. AUTOSTART is written as "2" when
    // off, which also reads as unchecked. MAINTHREADONLY defaults to off, all the others to on.
    for (const Box& b : boxes) b.box->set_active(ReadProjectSettingInt(b.key, b.def) == 1);

    // The four action buttons become usable only once a project has been loaded.
    SaveBut->set_sensitive(true);
    InstruBut->set_sensitive(true);
    CleanBut->set_sensitive(true);
    ViewBut->set_sensitive(true);
}

void TGuiForm::SetOutputDirectory(const std::string& stored) {
    // The field shows the path without a trailing slash: "/x/out/" shows "/x/out". The engine path
    // is resolved from the untrimmed stored value.
    ExePath = stored;
    if (!ExePath.empty() && ExePath.back() == '/') ExePath.pop_back();
    LabExeDir->set_text(Shown(ExePath));

    // The engine's output directory ("/" is the project directory there too).
    const std::string d = ResolveOutputDir(ExpandEnvironment(stored), DirPart(ProjectFileName));
    ProfileIniPath = d + "/profile.ini";
    std::string name = FileNamePart(ProjectFileName);
    // The last three characters are replaced by "txt", so "p.lpr" gives "p.txt". A name shorter
    // than 3 gives d + "/txt".
    name = name.size() >= 3 ? name.substr(0, name.size() - 3) : std::string();
    if (Viewer.SetResultsFile) Viewer.SetResultsFile(d + "/" + name + "txt");
}

// Writes to whichever project settings file is currently selected. SaveProjectSettings calls it
// once for Tallyrun.ini and once for profile.ini.
bool TGuiForm::WriteMeasureOptions() {
    auto flag = [](Gtk::CheckButton* b) { return std::string(b->get_active() ? "1" : "0"); };
    return WriteProjectSettings({{"INHERITED", flag(InheritedForCaller)},
                                 {"AUTOSTART", AutoStart->get_active() ? "1" : "2"},
                                 {"THREADS", flag(Threads)},
                                 {"MAINTHREADONLY", flag(MainThreadOnly)},
                                 {"MINIMAX", flag(MiniMax)},
                                 {"CALLGRAPH", flag(CallGraph)},
                                 {"ONLINE", flag(OnlopWin)}});
}

bool TGuiForm::SaveProjectSettings() {
    // A settings file that cannot be written stops the action: reporting "saved" or running
    // the engine on old settings would hide the failure.
    auto failed = [this](const std::string& file) {
        Gtk::MessageDialog box(*this, Shown("Cannot write the settings file " + file), false,
                               Gtk::MESSAGE_WARNING, Gtk::BUTTONS_OK, true);
        box.set_title("Kestrinor");
        RunMessage(box);
        return false;
    };
    SetAppSettingsFile(ProgramIniPath);
    // LASTPROJECT is written first. If it fails, the project files are not touched.
    if (!WriteAppSetting("LASTPROJECT", ProjectFileName)) return failed(ProgramIniPath);

    SetProjectSettingsFile(ProjectIniPath);
    // Each write is attempted even after an earlier one failed, because the call comes before "&&
    // ok".
    bool ok = WriteProjectSetting("PROJEKT", ProjectFileName);
    ok = WriteProjectSetting("EXEPFAD", ExePath) && ok;
    ok = WriteProjectSetting("SUCHPFAD", SearchPath) && ok;
    ok = WriteProjectSetting("DEFINITIONEN", Definitions) && ok;
    ok = WriteProjectSetting("INITIALISIERUNG", IniTeil->get_active() ? "1" : "0") && ok;
    ok = WriteProjectSetting("LOKALEPROZ", Lokal->get_active() ? "1" : "0") && ok;
    ok = WriteMeasureOptions() && ok;
    if (!ok) return failed(ProjectIniPath);

    // After this, the project settings file stays set to profile.ini until LoadProjectSettings
    // selects Tallyrun.ini again.
    SetProjectSettingsFile(ProfileIniPath);
    if (!WriteMeasureOptions()) return failed(ProfileIniPath);
    return true;
}

// ---------------------------------------------------------------- dialogs

std::optional<std::string> TGuiForm::RunChooser(Gtk::FileChooserDialog& d) {
    // Any response other than OK, or an empty file name, gives nullopt. The dialog is hidden
    // afterwards so it can be run again.
    std::optional<std::string> r = RunOwnModal([&]() -> std::optional<std::string> {
        if (ChooserHook) return ChooserHook(d);
        if (d.run() != Gtk::RESPONSE_OK) return std::nullopt;
        std::string f = d.get_filename();
        if (f.empty()) return std::nullopt;
        return f;
    });
    d.hide();
    return r;
}

int TGuiForm::RunMessage(Gtk::MessageDialog& d) {
    int r = RunOwnModal([&] { return MessageHook ? MessageHook(d) : d.run(); });
    d.hide();
    return r;
}

void TGuiForm::SelectProject() {
    OpenDialog.set_title(SelButton->get_label());
    std::string start = StartFolder(ProjectFileName);
    if (!start.empty()) OpenDialog.set_current_folder(start);
    // Clears the selection left over from the previous run of this shared dialog.
    OpenDialog.unselect_all();
    if (auto chosen = RunChooser(OpenDialog)) {
        ProjectFileName = *chosen;
        LoadProjectSettings();
    }
}

void TGuiForm::SelExePath() {
    SelDir.set_title(SetExeBut->get_label());
    std::string start = StartFolder(ExePath);
    if (!start.empty()) SelDir.set_current_folder(start);
    // profile.ini and the results go where the engine and the viewer will look for them.
    if (auto chosen = RunChooser(SelDir)) SetOutputDirectory(*chosen);
}

void TGuiForm::SelSearchPath() {
    SelDir.set_title(SetSearchBut->get_label());
    // The list's last directory is the natural place to go on from.
    std::string last = SearchPath;
    while (!last.empty() && last.back() == ':') last.pop_back();
    std::size_t colon = last.rfind(':');
    if (colon != std::string::npos) last = last.substr(colon + 1);
    std::string start = StartFolder(last);
    if (!start.empty()) SelDir.set_current_folder(start);
    if (auto chosen = RunChooser(SelDir)) {
        // A colon is added only between entries, so an empty list gets no leading colon.
        if (!SearchPath.empty() && SearchPath.back() != ':') SearchPath += ":";
        SearchPath += *chosen;
        LabSearchDir->set_text(Shown(SearchPath));
    }
}

void TGuiForm::SearchChange() { SearchPath = LabSearchDir->get_text(); }

bool TGuiForm::OnSearchFocusOut(GdkEventFocus*) {
    SearchChange();
    // Returning false lets the focus-out event continue to its default handling.
    return false;
}

void TGuiForm::DefsChange() { Definitions = Defis->get_text(); }

// ---------------------------------------------------------------- runs

void TGuiForm::BeginRun() {
    // Hides and clears the result list, shrinks the window to height 468 keeping its width, and
    // paints at once so the change shows before the work starts.
    ListBox1->hide();
    ListBox1Lines.Clear();
    int w = 0, h = 0;
    get_size(w, h);
    resize(w, 468);
    if (get_window()) get_window()->process_updates(true);
}

void TGuiForm::EndRun() {
    if (ListBox1->get_window()) ListBox1->get_window()->process_updates(true);
    ListBox1->show();
    int w = 0, h = 0;
    get_size(w, h);
    // Shows the list again at height 520.
    resize(w, 520);
}

void TGuiForm::Sichern() {
    BeginRun();
    if (SaveProjectSettings()) ListBox1Lines.Add("Configuration saved !");
    EndRun();
}

void TGuiForm::InstrumentIt() {
    // The engine runs only when every settings file was written, since it reads them through P3.
    if (SaveProjectSettings()) RunEngine("INSTRU", Bitness);
}

void TGuiForm::CleanIt() {
    RunEngine("CLEAN", Bitness);
    // Cleaned is called once RunEngine returns, whatever the run's outcome.
    if (Viewer.Cleaned) Viewer.Cleaned();
}

void TGuiForm::RunEngine(const std::string& mode, const std::string& wordSize) {
    BeginRun();
    Engine.P1 = mode;
    Engine.P2 = wordSize;
    Engine.P3 = ProjectIniPath;
    Engine.Sink = LogForm;
    Engine.ProgramDir = ProgramDirectory();
    // Engine.RunFailed is read as soon as this returns. A non-zero code ends the program instead.
    int code = StartEngine(Engine);
    // Selects the program ini again as the app settings file.
    SetAppSettingsFile(ProgramIniPath);
    if (code != 0) {
        // A set-up error: its box was shown; the program ends with the code.
        EndProgram(code);
        return;
    }
    // A stopped run, or one whose log, list or options were not written, is no success.
    if (Engine.RunFailed)
        ListBox1Lines.Add(mode == "INSTRU" ? "*** Instrumentation failed !" : "*** Cleaning failed !");
    else
        ListBox1Lines.Add(mode == "INSTRU" ? "Okay, instrumentation finished !" : "Okay, cleaning finished !");
    ListBox1Lines.Add("For results see file " + DirPart(ProjectFileName) + "profile.log or viewer log");
    EndRun();
}

void TGuiForm::EndProgram(int code) {
    // ExitCode is stored before the hook, so it is set either way. The main loop is left only when
    // it is running.
    ExitCode = code;
    if (EndProgramHook) {
        EndProgramHook(code);
        return;
    }
    hide();
    if (Gtk::Main::level() > 0) Gtk::Main::quit();
}

std::int32_t TGuiForm::EngineMessageBox(const std::string& text, std::uint16_t buttons,
                                        TMessageStyle style) {
    // Warning and critical map to their GTK types; every other style shows a plain box.
    Gtk::MessageType type = style == TMessageStyle::smsWarning    ? Gtk::MESSAGE_WARNING
                            : style == TMessageStyle::smsCritical ? Gtk::MESSAGE_ERROR
                                                                  : Gtk::MESSAGE_OTHER;
    std::string shown = text;
    // A CR in the engine's text starts a new line in the box.
    for (char& c : shown)
        if (c == '\r') c = '\n';
    Gtk::MessageDialog box(*this, Shown(shown), false, type, Gtk::BUTTONS_NONE, true);
    box.set_title("Tallyrun");
    // 1 gives OK; 2 gives Yes/No; 3 gives Yes/No/Cancel; any other value gives Retry/Cancel.
    switch (buttons) {
    case 1:
        box.add_button(Gtk::Stock::OK, Gtk::RESPONSE_OK);
        break;
    case 2:
        box.add_button(Gtk::Stock::YES, Gtk::RESPONSE_YES);
        box.add_button(Gtk::Stock::NO, Gtk::RESPONSE_NO);
        break;
    case 3:
        box.add_button(Gtk::Stock::YES, Gtk::RESPONSE_YES);
        box.add_button(Gtk::Stock::NO, Gtk::RESPONSE_NO);
        box.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
        break;
    default:
        box.add_button("_Retry", kResponseRetry);
        box.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
        break;
    }
    // OK=1, No=2, Yes=3, Cancel=4. Retry, or closing the box, gives 5.
    switch (RunMessage(box)) {
    case Gtk::RESPONSE_OK: return 1;
    case Gtk::RESPONSE_NO: return 2;
    case Gtk::RESPONSE_YES: return 3;
    case Gtk::RESPONSE_CANCEL: return 4;
    default: return 5;
    }
}

// ---------------------------------------------------------------- viewer and guide

void TGuiForm::StarteViewer() {
    // The last load values are kept only when the viewer reports a load.
    if (!Viewer.Start) return;
    if (std::optional<TViewerLoad> load = Viewer.Start()) {
        LastViewerCycles = load->Cycles;
        LastViewerNameFilterOn = load->NameFilterOn;
        LastViewerThreshold = load->Threshold;
    }
}

void TGuiForm::ZeigeOptionen() {
    // Passes a getter, so the viewer reads the project name current at the time it calls it.
    if (Viewer.ShowOptions) Viewer.ShowOptions([this] { return ProjectFileName; });
}

void TGuiForm::UserGuide() {
    const std::string path = ProgramDirectory() + "GuideKNR.pdf";
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // A path that cannot become a URI opens nothing. The hook receives the URI, while xdg-open
    // receives the plain path.
    if (!uri) return;
    std::string u = uri;
    g_free(uri);
    if (OpenDocumentHook) {
        OpenDocumentHook(u);
        return;
    }
    // The desktop's document opener, started directly (no shell sees the path). When it cannot
    // be started or ends with a failure (its reason goes only to standard error), a box names
    // the file, so that the user can open it by hand.
    std::string prog = "xdg-open";
    std::string file = path;
    gchar* argv[] = {prog.data(), file.data(), nullptr};
    GPid child = 0;
    if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &child, nullptr)) {
        GuideNotOpened(path);
        return;
    }
    // Drops watches that are no longer connected, so the list does not grow with each open.
    std::erase_if(GuideWatches, [](const sigc::connection& c) { return !c.connected(); });
    GuideWatches.push_back(Glib::signal_child_watch().connect(
        [this, path](GPid pid, int status) {
            // With G_SPAWN_DO_NOT_REAP_CHILD, the pid is reaped here and then closed.
            g_spawn_close_pid(pid);
            // A non-zero exit or a signal shows the box naming the file.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                Guarded("user guide", [this, &path] { GuideNotOpened(path); });
        },
        child));
}

void TGuiForm::GuideNotOpened(const std::string& path) {
    Gtk::MessageDialog box(*this, "The user guide could not be opened. Open this file by hand:", false,
                           Gtk::MESSAGE_WARNING, Gtk::BUTTONS_OK, true);
    box.set_secondary_text(Shown(path));
    box.set_title("Kestrinor");
    RunMessage(box);
}

}  // namespace kes
