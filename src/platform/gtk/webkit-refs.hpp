#pragma once
// Owning handles for the engine's own reference-counted types.

#include "platform/gtk/gobject.hpp"

#include <webkit2/webkit2.h>

namespace bramolet::platform::gtk {

using UserScriptRef = GOwn<WebKitUserScript, webkit_user_script_unref>;
using ContentFilterRef = GOwn<WebKitUserContentFilter, webkit_user_content_filter_unref>;
using ScriptDialogRef = GOwn<WebKitScriptDialog, webkit_script_dialog_unref>;

} // namespace bramolet::platform::gtk
