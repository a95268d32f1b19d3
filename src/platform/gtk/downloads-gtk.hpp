#pragma once
// Downloads in the GTK backend.

#include <webkit2/webkit2.h>

namespace bramolet::platform::gtk {

class CoreGtk;

// Follows every download that views of `context` start: the window's hook
// (a pop-up's parent's) is asked and told, and the engine never chooses a
// destination itself.
void follow_downloads(WebKitWebContext *context, CoreGtk &core);

} // namespace bramolet::platform::gtk
