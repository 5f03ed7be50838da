#pragma once
// Mouse clicks as the X server delivers them, and waiting for the state a test needs.
#include <gdk/gdk.h>
#include <glib.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>

#include "gui/real_events.h"

namespace kes::pointer {

// Pumps the main loop until ready() holds, up to 10 s (a busy machine is slow to map windows).
inline bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 2000 && !ready(); ++i) {
        realevents::Pump();
        g_usleep(5000);
    }
    realevents::Pump();
    return ready();
}

inline bool Mapped(Gtk::Window& w) { return w.get_window() && w.get_window()->is_viewable(); }

// A button pressed and released at (x, y) of the widget's own window, with the modifiers in
// state; put on GDK's queue, so the toolkit dispatches it as one from the server.
inline void Click(Gtk::Widget& w, int x, int y, guint button, guint state = 0) {
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->button.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
        e->button.send_event = TRUE;
        e->button.time = GDK_CURRENT_TIME;
        e->button.x = x;
        e->button.y = y;
        e->button.button = button;
        e->button.state = state | (type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK << (button - 1) : 0);
        e->button.device = gdk_device_get_core_pointer();
        gdk_event_put(e);
        gdk_event_free(e);
        realevents::Pump();
    }
}

}  // namespace kes::pointer
