#pragma once
// The main window: project, output directory, search path, definitions and the measurement
// options; saves them, runs the engine (instrument, clean) and starts the viewer.
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <pangomm/fontdescription.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "instrumenter/engine/state/state.h"
#include "instrumenter/gui/viewer_link.h"
#include "support/message_box.h"
#include "support/windows/list_box.h"

namespace kes {

class TGuiForm : public Gtk::Window {
public:
    TGuiForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TGuiForm() override;
    static TGuiForm* Create();

    // The program's arguments after the toolkit's own were taken out (argv[1] onwards).
    void SetArguments(std::vector<std::string> args) { Arguments = std::move(args); }

    // Handlers.
    void Activiere();
    std::string QueryBitness();
    void LoadProjectSettings();
    // False (after a box naming the file) when a settings file could not be written.
    bool SaveProjectSettings();
    bool WriteMeasureOptions();
    // ExePath and the paths derived from it: profile.ini and the viewer's results file.
    void SetOutputDirectory(const std::string& stored);
    void SelectProject();
    void SelExePath();
    void SelSearchPath();
    void SearchChange();
    void DefsChange();
    void Sichern();
    void InstrumentIt();
    void CleanIt();
    void RunEngine(const std::string& mode, const std::string& wordSize);
    void BeginRun();
    void EndRun();
    void StarteViewer();
    void ZeigeOptionen();
    void UserGuide();

    // The window became active (true) or inactive. Activations caused by the program's own
    // dialogs and message boxes closing do not run Activiere.
    void ActivationChanged(bool active);

    // Answers ShowMessageBox of the engine with a modal box captioned "Tallyrun".
    std::int32_t EngineMessageBox(const std::string& text, std::uint16_t buttons, TMessageStyle style);

    // Set when the engine ended the run with an exit code: the program ends with it.
    int ProgramExitCode() const { return ExitCode; }

    // Hooks: tests answer the system and the dialogs here instead of a user.
    static std::function<std::string()> GetconfHook;  // standard output of "getconf LONG_BIT"
    static std::function<std::optional<std::string>(Gtk::FileChooserDialog&)> ChooserHook;
    static std::function<int(Gtk::MessageDialog&)> MessageHook;  // a response id
    static std::function<void(const std::string& uri)> OpenDocumentHook;
    static std::function<void(int code)> EndProgramHook;

    // Components.
    Gtk::Label *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    Gtk::Entry *LabProject = nullptr, *LabExeDir = nullptr, *LabSearchDir = nullptr, *Defis = nullptr;
    Gtk::Button *SelButton = nullptr, *SetExeBut = nullptr, *SetSearchBut = nullptr;
    Gtk::CheckButton *Lokal = nullptr, *IniTeil = nullptr, *AutoStart = nullptr, *OnlopWin = nullptr,
                     *Threads = nullptr, *MainThreadOnly = nullptr, *InheritedForCaller = nullptr,
                     *MiniMax = nullptr, *CallGraph = nullptr;
    Gtk::Button *Button2 = nullptr, *Button1 = nullptr, *SaveBut = nullptr, *InstruBut = nullptr,
                *CleanBut = nullptr, *ViewBut = nullptr;
    Gtk::ScrolledWindow* ListBox1 = nullptr;
    TListBoxLines ListBox1Lines;
    Gtk::FileChooserDialog OpenDialog;
    Gtk::FileChooserDialog SelDir;

    // Fields.
    std::string ProgramIniPath;
    std::string ExePath;
    std::string SearchPath;
    std::string ProjectIniPath;
    std::string ProfileIniPath;
    std::string Definitions;
    Pango::FontDescription ListFont;
    std::string Bitness;
    std::string ProjectFileName;

    // The engine's state lives as long as the window.
    EngineState Engine;

    // The viewer, as the program shell connects it.
    TViewerLink Viewer;

    // What the last StarteViewer asked the viewer to load.
    bool LastViewerCycles = false;
    bool LastViewerNameFilterOn = false;
    double LastViewerThreshold = 0;

private:
    template <class F>
    auto RunOwnModal(F run) -> decltype(run());
    std::optional<std::string> RunChooser(Gtk::FileChooserDialog& d);
    int RunMessage(Gtk::MessageDialog& d);
    void EndProgram(int code);
    void OnActiveNotify();
    void OnFirstShow();
    bool OnSearchFocusOut(GdkEventFocus*);
    void Guarded(const char* what, const std::function<void()>& f);
    void GuideNotOpened(const std::string& path);

    std::vector<std::string> Arguments;
    std::string LoadedProject;  // of the last LoadProjectSettings
    MessageBoxHandler PreviousBoxHandler;
    std::vector<sigc::connection> GuideWatches;  // document openers not yet ended
    int OwnModalDepth = 0;
    bool InActiviere = false;
    bool SkipNextActivation = false;
    bool EverActivated = false;
    int ExitCode = 0;
};

extern TGuiForm* GuiForm;

}  // namespace kes
