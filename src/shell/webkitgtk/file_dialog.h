#pragma once
// The open and save dialogs of the dialog plugin. GUI thread only.

#include <gtk/gtk.h>

#include "invoke.h"

namespace ov::shell {

// Shows an open (save false) or save dialog over `parent` for the page's arguments ("title",
// "defaultPath", "filters", "multiple", "directory") and answers through the resolver: the chosen
// path, a list of paths for "multiple", or null when the user cancels. A program started for
// automation (`automated`) answers from the file OV_AUTOMATION_DIALOG_ANSWERS names, when set.
void show_file_dialog(GtkWindow* parent, bool save, const Json& args, const Resolver& resolver, bool automated);

}  // namespace ov::shell
