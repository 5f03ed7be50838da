// Kept apart from the gtkmm headers: Xlib's macros clash with them.
#include "gui/server_geometry.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kes::server {

bool Geometry(GdkWindow* w, TGeometry& g) {
    Display* d = GDK_WINDOW_XDISPLAY(w);
    XSync(d, False);
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(d, GDK_WINDOW_XID(w), &root, &x, &y, &width, &height, &border, &depth)) return false;
    if (!XTranslateCoordinates(d, GDK_WINDOW_XID(w), root, 0, 0, &x, &y, &child)) return false;
    g = {x, y, static_cast<int>(width), static_cast<int>(height)};
    return true;
}

}  // namespace kes::server
