// Kept apart from the gtkmm headers: Xlib's macros clash with them.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kes::realevents {

bool StackedAbove(GdkWindow* a, GdkWindow* b) {
    Display* d = GDK_WINDOW_XDISPLAY(a);
    XSync(d, False);
    const Window xa = GDK_WINDOW_XID(a), xb = GDK_WINDOW_XID(b);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    int ia = -1, ib = -1;
    // The root's children come bottom first.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            if (children[i] == xa) ia = static_cast<int>(i);
            if (children[i] == xb) ib = static_cast<int>(i);
        }
        XFree(children);
    }
    return ia >= 0 && ib >= 0 && ia > ib;
}

}  // namespace kes::realevents
