#pragma once
// The profiling log: every run-log line of the engine, across runs, until the window is closed.
#include <gtkmm/adjustment.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <string>

#include "support/log_sink.h"
#include "support/windows/list_box.h"

namespace kes {

class TLogForm : public Gtk::Window, public LogSink {
public:
    TLogForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TLogForm() override;
    static TLogForm* Create();

    void Add(const std::string& line) override;  // TLogForm.Add
    void Show() override;                        // the engine opened its log
    void ClearLog();
    void Schliessen();

    TListBoxLines ListBox1;
    Gtk::Button* CloseBut = nullptr;

    void ScrollToEnd();

private:
    bool OnDeleteEvent(GdkEventAny*);
    void FollowEnd();
    sigc::connection PendingScroll;
    // The list's vertical adjustment: the scrollbar shows what it holds, so the view is
    // scrolled through it. Following the end until the user scrolls elsewhere.
    Gtk::Adjustment* vadjustment_ = nullptr;
    bool followEnd_ = true;
    bool settingValue_ = false;
};

extern TLogForm* LogForm;

}  // namespace kes
