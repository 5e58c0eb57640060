// Placeholder until the menu rendering lands: an empty bar and GTK's default key routing.
#include "shell_gtk/menu_gtk.h"

namespace vespera::gtk {

GtkWidget* render_menu_bar(const shell::MenuBar&, GtkAccelGroup*, MenuTargets) { return gtk_menu_bar_new(); }

void hand_keys_to_focus_first(GtkWindow*) {}

}  // namespace vespera::gtk
