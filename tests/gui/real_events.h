#pragma once
// Events as the X server would deliver them: put on GDK's queue and dispatched by the main
// loop, so the toolkit's own key bindings and focus handling take part, not only our handlers.
#include <gdk/gdk.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace kes::realevents {

inline void Pump() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// Lets the toolkit and the X server finish what is pending: after a round trip every event the
// server owes us (a map, a new size, an expose) is queued, so this depends on no one's speed.
inline void Settle() {
    for (int i = 0; i < 100; ++i) {
        Pump();
        gdk_window_process_all_updates();
        gdk_display_sync(gdk_display_get_default());
        if (!Gtk::Main::events_pending()) return;
    }
}

// Settles until the condition holds; false after a minute without it (a loaded machine is slow,
// never that slow).
template <class Condition>
bool WaitFor(Condition holds) {
    const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    for (;;) {
        Settle();
        if (holds()) return true;
        if (g_get_monotonic_time() > end) return false;
        g_usleep(2000);
    }
}

// The window manager giving the window the focus (in) or taking it away.
inline void Focus(Gtk::Window& w, bool in) {
    GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
    e->focus_change.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    e->focus_change.send_event = TRUE;
    e->focus_change.in = in ? 1 : 0;
    gdk_event_put(e);
    gdk_event_free(e);
    Pump();
}

// A key pressed and released while the window has the focus; it goes to the focus widget.
inline void Key(Gtk::Window& w, guint keyval, guint state = 0) {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &n) && n > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->key.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
        e->key.send_event = TRUE;
        e->key.time = GDK_CURRENT_TIME;
        e->key.keyval = keyval;
        e->key.state = state;
        e->key.hardware_keycode = code;
        gdk_event_put(e);
        gdk_event_free(e);
        Pump();
    }
}

inline bool Mapped(Gtk::Window& w) { return w.get_window() && w.get_window()->is_viewable(); }

// A button pressed and released at (x, y) of the widget's own window, with the modifiers in
// state; the release carries the button's own mask, as the server sends it.
inline void Click(Gtk::Widget& w, int x, int y, guint button = 1, guint state = 0) {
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
        Pump();
    }
}

// One wheel step at (x, y) of the given GDK window (a widget's own, or a tree view's bin window).
inline void Wheel(GdkWindow* window, GdkScrollDirection d, int x = 20, int y = 20) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(window));
    e->scroll.send_event = TRUE;
    e->scroll.time = GDK_CURRENT_TIME;
    e->scroll.direction = d;
    e->scroll.x = x;
    e->scroll.y = y;
    e->scroll.device = gdk_device_get_core_pointer();
    gdk_event_put(e);
    gdk_event_free(e);
    Pump();
}

// Shows the window and waits until it is mapped and drawn.
inline void ShowAndWait(Gtk::Window& w) {
    w.show();
    WaitFor([&] { return Mapped(w); });
    Settle();
}

// Where the window stands on the screen once it is there.
inline void RootOrigin(Gtk::Window& w, int& x, int& y) {
    ShowAndWait(w);
    x = y = -1;
    if (w.get_window()) w.get_window()->get_root_origin(x, y);
}

// True when the X server stacks window a above window b (real_events.cpp).
bool StackedAbove(GdkWindow* a, GdkWindow* b);
inline bool StackedAbove(Gtk::Window& a, Gtk::Window& b) {
    Pump();
    return StackedAbove(a.get_window()->gobj(), b.get_window()->gobj());
}

}  // namespace kes::realevents
