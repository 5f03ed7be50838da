// Kestrinor: creates the windows of both halves from their layouts, connects the main window to
// the viewer and runs the event loop until the main window is closed.
#include <gtkmm/main.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "instrumenter/gui/main_window.h"
#include "shell/viewer_wiring.h"
#include "support/malloc_tuning.h"
#include "support/windows/log_window.h"
#include "viewer/browser_tree_window.h"
#include "viewer/never_called_tree_window.h"
#include "viewer/call_graph_window.h"
#include "viewer/critical_path_window.h"
#include "viewer/history_value_window.h"
#include "viewer/viewer_options_window.h"
#include "viewer/time_stamp_warning_window.h"
#include "viewer/viewer_window.h"

int main(int argc, char** argv) {
    kes::TuneAllocatorForFiles();
    Gtk::Main kit(argc, argv);  // takes the toolkit's own options out of argv
    using namespace kes;

    std::vector<std::unique_ptr<Gtk::Window>> windows;
    auto keep = [&](auto* w, const char* name) {
        if (!w) std::cerr << "Kestrinor: cannot build the window " << name << "\n";
        windows.emplace_back(w);
        return w;
    };
    GuiForm = keep(TGuiForm::Create(), "GuiForm");
    LogForm = keep(TLogForm::Create(), "LogForm");
    ViewForm = keep(TViewForm::Create(), "ViewForm");
    HistForm = keep(THistForm::Create(), "HistForm");
    BTForm = keep(TBTForm::Create(), "BTForm");
    BTFormN = keep(TBTFormN::Create(), "BTFormN");
    CritForm = keep(TCritForm::Create(), "CritForm");
    TSWarnForm = keep(TTSWarnForm::Create(), "TSWarnForm");
    CGForm = keep(TCGForm::Create(), "CGForm");
    OptForm = keep(TOptForm::Create(), "OptForm");
    for (auto& w : windows)
        if (!w) return 1;

    GuiForm->Viewer = ViewerWindowsLink();
    GuiForm->SetArguments(std::vector<std::string>(argv + 1, argv + argc));
    kit.run(*GuiForm);
    int code = GuiForm->ProgramExitCode();

    // The windows go in the reverse order of their creation.
    while (!windows.empty()) windows.pop_back();
    GuiForm = nullptr;
    LogForm = nullptr;
    ViewForm = nullptr;
    HistForm = nullptr;
    BTForm = nullptr;
    BTFormN = nullptr;
    CritForm = nullptr;
    TSWarnForm = nullptr;
    CGForm = nullptr;
    OptForm = nullptr;
    return code;
}
