#pragma once
// What the viewer core asks of the window that shows it: the status label repainted at once,
// message boxes (caption "Brennick", OK), the blink of the time-stamp warning, and the other
// windows it hides or refills. Every call has a do-nothing default, so tests and the headless
// tool implement only what they look at.
#include <cstdint>
#include <string>

namespace kes {

inline constexpr const char* kViewerCaption = "Brennick";

class IViewerStatus {
public:
    virtual ~IViewerStatus() = default;
    // RTLabel shows text now (the loader is still running).
    virtual void StatusChanged(const std::string& text) { (void)text; }
};

class IViewerMessages {
public:
    virtual ~IViewerMessages() = default;
    // A modal box with the caption kViewerCaption and an OK button.
    virtual void ShowMessage(const std::string& text) { (void)text; }
};

class IViewerHost : public IViewerStatus, public IViewerMessages {
public:
    // The blinking label: pending events run, then a pause.
    virtual void ProcessPendingEvents() {}
    virtual void Wait(std::int32_t ms) { (void)ms; }
    virtual void LabDetailsChanged() {}
    // The time-stamp warning window, modal; returns when it is closed.
    virtual void ShowTimeStampWarning() {}
    virtual void HideHistForm() {}
    virtual void HideBTForm() {}
    virtual bool BrowserTreeShown() { return false; }
    virtual void ShowTree() {}
    virtual void ResetCallGraphHistory() {}
    // The grids of the result pages other than StartPoints are to be repainted.
    virtual void GridsRepaint() {}
};

}  // namespace kes
