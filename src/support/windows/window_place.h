#pragma once
// Windows stand where their layout or their owner puts them, moved just enough to lie inside
// the work area of the screen (the monitor without the panels a window manager reserves).
// Popups are stacked above the window they belong to.
#include <gtkmm/window.h>

namespace kes {

struct TPlaceArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The corner (x, y) of a window of width x height moved just enough into area; a window
// larger than the area keeps its top left corner inside.
void FitIntoArea(const TPlaceArea& area, int width, int height, int& x, int& y);

// The work area of the monitor at (x, y): the desktop's work area where a window manager
// publishes one, cut to that monitor; else the monitor itself.
TPlaceArea WorkAreaAt(const Glib::RefPtr<Gdk::Screen>& screen, int x, int y);

// Moves the window to (x, y), fitted for the size width x height (its present size when 0).
void MoveInWorkArea(Gtk::Window& window, int x, int y, int width = 0, int height = 0);

// Keeps the popup above owner: transient for it (for a window manager) and raised now (for
// a screen without one, where nothing else would stack it).
void RaiseAbove(Gtk::Window& popup, Gtk::Window* owner);

}  // namespace kes
