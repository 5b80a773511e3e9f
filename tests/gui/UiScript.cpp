// The X server's own input for the window tests (its headers stay out of the
// tests' sources: their macros clash with ordinary names).
#include "gui/UiScript.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

void ClickOnLater(wxWindow* window) {
    const wxPoint at = window->ClientToScreen(wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}
