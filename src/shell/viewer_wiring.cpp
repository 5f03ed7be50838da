#include "shell/viewer_wiring.h"

#include "viewer/viewer_options_window.h"
#include "viewer/viewer_window.h"

namespace kes {

TViewerLink ViewerWindowsLink() {
    TViewerLink link;
    link.SetResultsFile = [](const std::string& file) {
        if (ViewForm) ViewForm->ResultsFileName = file;
    };
    link.Start = []() -> std::optional<TViewerLoad> {
        if (!ViewForm || !OptForm) return std::nullopt;
        const TViewerStartValues v = OptForm->StartValues();
        ViewForm->HistoryFileName = v.HistoryFileName;
        ViewForm->CompareWithHistory = v.CompareWithHistory;
        ViewForm->NameFilterText = v.NameFilterText;
        ViewForm->present();  // in front of the main window, also when it was open already
        ViewForm->ShowData(v.Cycles, v.NameFilterOn, v.ExcludeThreshold);
        return TViewerLoad{v.Cycles, v.NameFilterOn, v.ExcludeThreshold};
    };
    link.ShowOptions = [](std::function<std::string()> projectFile) {
        if (!OptForm) return;
        // The history dialog opens in the directory of the project loaded at that moment.
        OptForm->ProjectFileSource = std::move(projectFile);
        OptForm->present();
    };
    link.Cleaned = [] {
        if (ViewForm) ViewForm->ResultsDeleted();
    };
    return link;
}

}  // namespace kes
