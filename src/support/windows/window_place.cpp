/*
 * Places windows inside the usable part of a monitor. WorkAreaAt intersects the monitor under a
 * point with the _NET_WORKAREA rectangle the window manager publishes. FitIntoArea clamps a
 * top-left corner into that area, and MoveInWorkArea combines the two using the window's size plus
 * its frame. RaiseAbove stacks a popup over its owner.
 */
#include "support/windows/window_place.h"

#include <gdk/gdk.h>

#include <algorithm>

namespace kes {

void FitIntoArea(const TPlaceArea& area, int width, int height, int& x, int& y) {
    // min comes first and max last, so the left or top edge wins when the window does not fit:
    // with area x 0 and width 1000, a 1200-wide window at x 300 gives min(300, -200) = -200, then
    // max(-200, 0) = 0.
    x = std::max(std::min(x, area.x + area.width - width), area.x);
    y = std::max(std::min(y, area.y + area.height - height), area.y);
}

namespace {

// The desktop's work area as the window manager publishes it; false without one.
bool DesktopWorkArea(GdkScreen* screen, TPlaceArea& area) {
    GdkWindow* root = gdk_screen_get_root_window(screen);
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(root, gdk_atom_intern("_NET_WORKAREA", FALSE), gdk_atom_intern("CARDINAL", FALSE), 0,
                          4, FALSE, &type, &format, &length, &data))
        return false;
    // Format 32 comes as C longs, whatever their width.
    const bool ok = data && format == 32 && length >= static_cast<gint>(4 * sizeof(long));
    if (ok) {
        const long* v = reinterpret_cast<const long*>(data);
        // The first four values are taken as x, y, width and height, each narrowed to int.
        area = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    }
    g_free(data);
    // A work area with zero or negative size counts as none, so WorkAreaAt keeps the whole
    // monitor.
    return ok && area.width > 0 && area.height > 0;
}

}  // namespace

TPlaceArea WorkAreaAt(const Glib::RefPtr<Gdk::Screen>& screen, int x, int y) {
    Gdk::Rectangle m;
    screen->get_monitor_geometry(screen->get_monitor_at_point(x, y), m);
    TPlaceArea area{m.get_x(), m.get_y(), m.get_width(), m.get_height()};
    TPlaceArea desk;
    if (DesktopWorkArea(screen->gobj(), desk)) {
        // The result is the intersection: monitor 0,0 1920x1080 and work area 0,27 1920x1053 give
        // left 0, top 27, right 1920, bottom 1080, which is 1920x1053. When the two do not
        // overlap, the monitor is kept.
        const int left = std::max(area.x, desk.x), top = std::max(area.y, desk.y);
        const int right = std::min(area.x + area.width, desk.x + desk.width);
        const int bottom = std::min(area.y + area.height, desk.y + desk.height);
        if (right > left && bottom > top) area = {left, top, right - left, bottom - top};
    }
    return area;
}

void MoveInWorkArea(Gtk::Window& window, int x, int y, int width, int height) {
    int w = width, h = height;
    // A width or height that is not positive is taken from the window's present size, each
    // dimension on its own.
    if (w <= 0 || h <= 0) {
        int cw = 0, ch = 0;
        window.get_size(cw, ch);
        if (w <= 0) w = cw;
        if (h <= 0) h = ch;
    }
    // A frame the window manager draws counts as part of the window.
    if (Glib::RefPtr<Gdk::Window> win = window.get_window()) {
        Gdk::Rectangle frame;
        win->get_frame_extents(frame);
        int iw = 0, ih = 0;
        window.get_size(iw, ih);
        // The frame extents minus the client size give the decoration: a frame of 810x628 around
        // 800x600 adds 10 and 28. A negative difference adds nothing.
        w += std::max(0, frame.get_width() - iw);
        h += std::max(0, frame.get_height() - ih);
    }
    // The monitor is chosen by the window's centre, so a window lying across two monitors is
    // fitted into the one that holds its centre.
    FitIntoArea(WorkAreaAt(window.get_screen(), x + w / 2, y + h / 2), w, h, x, y);
    window.move(x, y);
}

void RaiseAbove(Gtk::Window& popup, Gtk::Window* owner) {
    // A window is never made transient for itself.
    if (owner && owner != &popup) popup.set_transient_for(*owner);
    // Only a realized, visible window is raised; otherwise only the transient hint is set.
    if (Glib::RefPtr<Gdk::Window> win = popup.get_window())
        if (popup.get_visible()) win->raise();
}

}  // namespace kes
