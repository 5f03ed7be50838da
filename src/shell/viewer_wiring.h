#pragma once
// Connects the main window to the viewer's windows.
#include "instrumenter/gui/viewer_link.h"

namespace kes {

// The viewer window and its options window (ViewForm, OptForm), looked up at every call: a
// window not made (yet) is left alone.
TViewerLink ViewerWindowsLink();

}  // namespace kes
