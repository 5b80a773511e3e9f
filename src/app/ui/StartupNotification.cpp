/*
 * Reads the start-up id in the process just launched and, in the running program that is handed
 * this id, uses it to bring the window forward.
 */
#include "app/ui/StartupNotification.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <wx/toplevel.h>

wxString StartupNotificationId() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        if (const char* id = gdk_x11_display_get_startup_notification_id(display)) return wxString::FromUTF8(id);
#endif
    // Reached on a display other than X11, and also on X11 when GDK holds no id.
    return wxString::FromUTF8(g_getenv("XDG_ACTIVATION_TOKEN"));
}

void BringToFront(wxTopLevelWindow* window, const wxString& startupId) {
    GtkWidget* widget = window->GetHandle();
    if (!startupId.empty() && widget && GTK_IS_WINDOW(widget)) {
        // Presents the window with the time of the start the id carries.
        gtk_window_set_startup_id(GTK_WINDOW(widget), startupId.utf8_str().data());
        return;
    }
    // With an empty id or no GTK window there is no start to act for, so this is a plain raise.
    window->Raise();
}
