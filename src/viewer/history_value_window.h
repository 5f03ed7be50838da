#pragma once
// The history-value popup over a row of the viewer: the history's average runtime per call,
// without and with child times. The viewer window sizes, places, shows and hides it.
#include <gtkmm/builder.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <string>

namespace kes {

class THistForm : public Gtk::Window {
public:
    THistForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    static THistForm* Create();

    // Panel1 := A + " ", Panel6 := B + " ".
    void ShowHistoryValues(const std::string& A, const std::string& B);
    // The viewer's sizing: the whole popup width x clientHeight, the two panels' widths.
    void SetPanelSizes(int width, int clientHeight, int leftWidth, int rightWidth);

    Gtk::Frame* Panel1 = nullptr;  // left, maroon text
    Gtk::Frame* Panel6 = nullptr;  // right, navy text
    Gtk::Label* Panel1Text = nullptr;
    Gtk::Label* Panel6Text = nullptr;

private:
    void FitPanels();
    int width_ = 0, clientHeight_ = 0, leftWidth_ = 0, rightWidth_ = 0;  // as the viewer asked
};

extern THistForm* HistForm;

}  // namespace kes
