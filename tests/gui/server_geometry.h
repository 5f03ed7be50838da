#pragma once
// Where the X server has a window and what it stacks above it, asked of the server itself.
#include <gdk/gdk.h>

namespace kes::server {

struct TGeometry {
    int x = 0, y = 0, width = 0, height = 0;  // on the root window
};

// False when the server does not know the window.
bool Geometry(GdkWindow* w, TGeometry& g);

}  // namespace kes::server
