#include "app/ui/StartFiles.h"

#include <gtk/gtk.h>

#include <memory>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace {

// Waits for the first picture of a window on the screen: the first frame
// that GTK paints once the window is mapped (under a window manager that is
// some time after it was shown). Then, from the event loop, then.
class CFirstPicture {
public:
    static void Wait(wxTopLevelWindow& window, std::function<void()> then) {
        GtkWidget* widget = window.GetHandle();
        GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
        if (!clock) {
            wxTheApp->CallAfter(std::move(then));
            return;
        }
        auto* wait = new CFirstPicture(window, std::move(then));
        wait->m_clock = clock;
        // (A window that goes before its first picture takes the clock and
        // the wait with it.)
        wait->m_handler = g_signal_connect_data(clock, "after-paint", G_CALLBACK(&CFirstPicture::AfterPaint), wait,
                                                &CFirstPicture::Gone, GConnectFlags(0));
        gtk_widget_queue_draw(widget);
    }

private:
    CFirstPicture(wxTopLevelWindow& window, std::function<void()> then) : m_window(&window), m_then(std::move(then)) {}

    static void AfterPaint(GdkFrameClock*, gpointer data) {
        auto* wait = static_cast<CFirstPicture*>(data);
        GtkWidget* widget = wait->m_window ? wait->m_window->GetHandle() : nullptr;
        GdkWindow* shown = widget ? gtk_widget_get_window(widget) : nullptr;
        // Not on the screen yet: the window manager has not mapped it.
        if (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_WITHDRAWN)) return;
        wait->m_bPainted = true;
        g_signal_handler_disconnect(wait->m_clock, wait->m_handler);
        // (The step is the program's, not the window's: a window deleted
        // meanwhile does not take the step with it.)
        wxTheApp->CallAfter([wait] {
            const std::unique_ptr<CFirstPicture> done(wait);
            done->m_then();
        });
    }
    static void Gone(gpointer data, GClosure*) {
        auto* wait = static_cast<CFirstPicture*>(data);
        if (!wait->m_bPainted) delete wait;
    }

    wxWeakRef<wxTopLevelWindow> m_window;
    std::function<void()> m_then;
    GdkFrameClock* m_clock = nullptr;
    gulong m_handler = 0;
    bool m_bPainted = false;
};

}  // namespace

void OpenFilesOnceShown(wxTopLevelWindow& window, const std::vector<wxString>& files,
                        std::function<bool(const wxString&)> open, std::function<void()> failed) {
    if (files.empty() || !wxTheApp) return;
    wxWeakRef<wxTopLevelWindow> shown(&window);
    // A window closed meanwhile is deleted only when the program is idle.
    auto gone = [](const wxWeakRef<wxTopLevelWindow>& w) {
        return !w || w->IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(w.get());
    };
    CFirstPicture::Wait(window, [shown, gone, files, open = std::move(open), failed = std::move(failed)] {
        if (gone(shown)) return;
        // The window's picture before the files: only the paints and sizes
        // waiting now, no input of the user's.
        shown->Update();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
        if (gone(shown)) return;
        wxBusyCursor busy;
        for (const wxString& file : files) {
            // (A file's opening runs the window's events: it may have closed.)
            if (gone(shown)) return;
            if (!open(file)) {
                failed();
                return;
            }
        }
    });
}
