// The X server's own input for the window tests (its headers stay out of the
// tests' sources: their macros clash with ordinary names).
#include "gui/UiScript.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <sys/socket.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Queues a pointer move, then a press and a release of button 1. XFlush sends the requests without
// waiting for a reply, so the click reaches the program only when a loop next reads its
// connection.
void ClickOnLater(wxWindow* window) {
    const wxPoint at = window->ClientToScreen(wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

std::string WindowsOnScreen() {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const ::Window root = DefaultRootWindow(display);
    ::Window rootBack = 0, parent = 0, *children = nullptr, under = 0;
    unsigned count = 0;
    std::string text = "windows on the screen, top first:\n";
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // The window stored in under is the root's direct child that holds the pointer, so it can be
    // compared with children[n] below.
    XQueryPointer(display, root, &rootBack, &under, &px, &py, &wx, &wy, &mask);
    if (!XQueryTree(display, root, &rootBack, &parent, &children, &count)) return text;
    // XQueryTree lists children from the bottom of the stack up, so counting down gives the
    // topmost first: a count of 3 visits 2, 1, 0, and a count of 0 skips the loop.
    for (unsigned n = count; n-- > 0;) {
        XWindowAttributes at;
        if (!XGetWindowAttributes(display, children[n], &at) || at.map_state != IsViewable) continue;
        std::string what = "(not the program's)";
        // The lookup succeeds only for windows that this process's GDK knows; the user data is the
        // widget that owns the window, if there is one.
        if (GdkWindow* gdk = gdk_x11_window_lookup_for_display(gdk_display_get_default(), children[n])) {
            gpointer widget = nullptr;
            gdk_window_get_user_data(gdk, &widget);
            what = widget ? G_OBJECT_TYPE_NAME(widget) : "(a GDK window)";
            if (widget && GTK_IS_WINDOW(widget))
                if (const char* title = gtk_window_get_title(GTK_WINDOW(widget))) what += std::string(" \"") + title + "\"";
        }
        text += "  " + std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(at.width) + "x" +
                std::to_string(at.height) + " " + what + (children[n] == under ? "  <- under the pointer" : "") + "\n";
    }
    XFree(children);
    text += "pointer at " + std::to_string(px) + "," + std::to_string(py) + "\n";
    // What the program's windows say (an alarm or message box in the way
    // tells why it came).
    for (wxWindow* top : wxTopLevelWindows) {
        if (!top->IsShown() || top->IsBeingDeleted()) continue;
        wxString said;
        std::function<void(wxWindow*)> collect = [&](wxWindow* w) {
            // Tested on entry, so the text can pass 600: at 590 characters a text field still adds
            // the separator's 3 and up to 300 more, making 893, and later windows add nothing.
            if (said.length() > 600) return;
            if (auto* label = dynamic_cast<wxStaticText*>(w)) said += " | " + label->GetLabel();
            if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) said += " | " + edit->GetValue().Left(300);
            for (wxWindow* child : w->GetChildren())
                if (!child->IsTopLevel()) collect(child);
        };
        collect(top);
        if (!said.empty()) text += "  \"" + top->GetLabel().utf8_string() + "\" says:" + said.utf8_string() + "\n";
    }
    return text;
}

int XServerPid() {
    // The kernel names the process at the other end of the display connection's socket; a failed
    // call gives 0.
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = ConnectionNumber(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : 0;
}
