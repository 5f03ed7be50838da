#pragma once
// What the main window asks of the viewer. The program shell fills it in: the main window knows
// none of the viewer's windows, and an unset call does nothing.
#include <functional>
#include <optional>
#include <string>

namespace kes {

// What the viewer was asked to load.
struct TViewerLoad {
    bool Cycles = false;
    bool NameFilterOn = false;
    double Threshold = 0;
};

struct TViewerLink {
    // The results file of the output directory just set.
    std::function<void(const std::string& resultsFile)> SetResultsFile;
    // Brings the viewer to the front and loads the results as its options say; nothing when
    // there is no viewer.
    std::function<std::optional<TViewerLoad>()> Start;
    // Shows the viewer options; projectFile gives the project loaded when it is called.
    std::function<void(std::function<std::string()> projectFile)> ShowOptions;
    // Clean has run (it deletes the results of the output directory).
    std::function<void()> Cleaned;
};

}  // namespace kes
