// Drives windows that run event loops of their own (modal dialogs, also
// nested ones) the way a user does: a timer takes one step after another,
// each when its condition holds, inside whatever loop runs at the time. A
// step only starts simulated input (mouse, keys) and returns; what the input
// causes happens in the running loop. A script that does not finish in time
// fails the test and cancels the modal dialogs that are open.
#pragma once
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/bookctrl.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/GuiPump.h"

// The shown top-level window of that class (the newest one), or null.
template <class W>
W* FindShown() {
    W* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* typed = dynamic_cast<W*>(w); typed && typed->IsShown() && !typed->IsBeingDeleted()) found = typed;
    return found;
}

// No top-level window of that class is left, shown or hidden: the code that
// ran it modally has gone on past its end (a dialog hides before its modal
// loop returns, so what the caller does afterwards is not done yet while it
// is merely hidden).
template <class W>
bool NoneLeft() {
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<W*>(w)) return false;
    return true;
}

// Simulated input on a window: the mouse to its middle (or to the point in
// its client area) and a click.
inline void ClickOn(wxWindow* window, wxPoint at = wxDefaultPosition, bool twice = false) {
    if (at == wxDefaultPosition) at = wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2);
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(at));
    if (twice)
        sim.MouseDblClick();
    else
        sim.MouseClick();
}

// The rows of a list box that are in sight, top to bottom: the first and last
// y of the row in the list's client area, or -1 when it is not in sight.
inline std::pair<int, int> ListBoxRowSpan(wxListBox* list, int row) {
    int top = -1, bottom = -1;
    for (int y = 0; y < list->GetClientSize().y; ++y) {
        if (list->HitTest(wxPoint(10, y)) != row) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    return {top, bottom};
}

// A row that EnsureVisible has asked for comes into sight only once GTK has
// laid the list out again and scrolled it: a step that clicks it waits for this.
inline bool ListBoxRowInSight(wxListBox* list, int row) { return ListBoxRowSpan(list, row).first >= 0; }

// A click (or a double click) in the middle of a list box's row, which is in sight.
inline void ClickListBoxRow(wxListBox* list, int row, bool twice = false) {
    const auto [top, bottom] = ListBoxRowSpan(list, row);
    ASSERT_GE(top, 0) << "row " << row << " is not in sight";
    ClickOn(list, wxPoint(10, (top + bottom) / 2), twice);
}

// The same click, left to whatever loop runs once the step has returned, as
// a user's click is: ClickOn pumps the events itself (wxYield) and so runs
// what the click starts inside the step, where a nested wxYield does nothing
// and the script takes no further step. For a button that starts a procedure
// which pumps while it runs, and for a click while such a procedure pumps.
void ClickOnLater(wxWindow* window);

// The mouse buttons a window took, with where: for the message of a click
// whose effect never came.
class CMouseTrace {
public:
    void Watch(wxWindow* window) {
        for (const auto& [type, name] : {std::pair{wxEVT_LEFT_DOWN, "down"}, std::pair{wxEVT_LEFT_UP, "up"},
                                         std::pair{wxEVT_LEFT_DCLICK, "double"}})
            window->Bind(type, [this, name](wxMouseEvent& event) {
                event.Skip();
                m_text += std::string(name) + " at " + std::to_string(event.GetX()) + "," +
                          std::to_string(event.GetY()) + "; ";
            });
    }
    std::string Text() const { return m_text.empty() ? "nothing" : m_text; }

private:
    std::string m_text;
};

// The process of the X server the program's windows are on (0 when unknown):
// a window thread that waits for its answer waits for that process.
int XServerPid();

// What the X server shows where a click lands: the program's mapped
// top-level windows, top to bottom, each with its place, title and kind,
// and the pointer's place. For the message of a step never taken.
std::string WindowsOnScreen();

// The point in the middle of a row of a list in report view at x, in the
// list's client coordinates. The list is asked which row lies where in its
// rows' area (the child below the header): the rectangles it tells may come
// with or without the header above them. The list lays the area out after
// it has its own size: a step clicks a row once IsInPlace(ListRowsArea()).
// The area is the list's main window, whatever its height: in a list still
// laid out in a provisional size it is lower than the header. (wx keeps the
// window's class to itself, and the window public.)
inline wxWindow* ListRowsArea(wxListCtrl* list) {
    for (wxWindow* child : list->GetChildren())
        if (static_cast<void*>(child) == static_cast<void*>(list->m_mainWin)) return child;
    return list;
}
// The rows' area's lines that show the row ({-1, -1} when none does: also
// while the list has not yet placed its rows, which it does when idle).
inline std::pair<int, int> ListRowSpan(wxListCtrl* list, long row, int x) {
    wxWindow* area = ListRowsArea(list);
    int top = -1, bottom = -1;
    for (int y = 0; y < area->GetClientSize().y; ++y) {
        int flags = 0;
        if (list->HitTest(wxPoint(x, y), flags) != row) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    return {top, bottom};
}
inline bool ListRowInSight(wxListCtrl* list, long row, int x = 10) { return ListRowSpan(list, row, x).first >= 0; }
inline wxPoint ListRowPoint(wxListCtrl* list, long row, int x) {
    const auto [top, bottom] = ListRowSpan(list, row, x);
    EXPECT_GE(top, 0) << "row " << row << " is not in sight";
    return list->ScreenToClient(ListRowsArea(list)->ClientToScreen(wxPoint(x, (top + bottom) / 2)));
}

// The screen point in the middle of a page's tab, where GTK has put it.
inline wxPoint TabPoint(wxBookCtrlBase* book, int page) {
    GtkNotebook* notebook = GTK_NOTEBOOK(book->GetHandle());
    GtkWidget* tab = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, page));
    GtkAllocation at;
    gtk_widget_get_allocation(tab, &at);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(tab), &x, &y);
    return wxPoint(x + at.x + at.width / 2, y + at.y + at.height / 2);
}

// A window is where wx has put it: it and every window around it up to its
// top-level window are mapped, each where GTK has placed it. A window just
// shown is first laid out in a provisional size and again once GTK gives
// the top-level window its own; a click aimed at it before that lands
// elsewhere.
inline bool IsInPlace(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->IsTopLevel() ? nullptr : w->GetParent()) {
        GtkWidget* widget = w->GetHandle();
        if (!gtk_widget_get_mapped(widget)) return false;
        GtkAllocation at;
        gtk_widget_get_allocation(widget, &at);
        // A widget with a window of its own is placed by it; one without
        // lies in its parent's window, where its allocation tells the place.
        if (gtk_widget_get_has_window(widget)) at.x = at.y = 0;
        gint x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
        if (wxRect(x + at.x, y + at.y, at.width, at.height) != w->GetScreenRect()) return false;
    }
    return true;
}

// A click on a window once GTK has put it where wx has it (a click aimed
// before that lands elsewhere); false when it never gets there. For a click
// outside a script, on a window just shown.
inline bool ClickInPlace(wxWindow* window) {
    if (!PumpUntil([&] { return IsInPlace(window); })) return false;
    ClickOn(window);
    return true;
}

class CUiScript : public wxTimer {
public:
    // A step: when ready() holds, act() runs once.
    CUiScript& Then(std::function<bool()> ready, std::function<void()> act, const char* what = "") {
        m_steps.push_back({std::move(ready), std::move(act), what});
        return *this;
    }
    // A step without a condition.
    CUiScript& Then(std::function<void()> act, const char* what = "") {
        return Then([] { return true; }, std::move(act), what);
    }

    // Runs body (which enters a modal loop, or not) with the script going,
    // then pumps until every step was taken.
    // Only a stuck program runs out of kStuckLimit.
    void Run(const std::function<void()>& body) {
        m_start = std::chrono::steady_clock::now();
        Start(40);
        body();
        while (m_next < m_steps.size() && !m_timedOut) Pump(2);
        Stop();
        EXPECT_FALSE(m_timedOut) << "step " << m_next << " (" << Current() << ") was never taken\n"
                                 << WindowsOnScreen();
    }
    bool Finished() const { return m_next == m_steps.size(); }

    void Notify() override {
        if (m_busy || m_next >= m_steps.size()) return;
        const auto elapsed = std::chrono::steady_clock::now() - m_start;
        if (elapsed > kStuckLimit) {
            m_timedOut = true;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
            return;
        }
        if (!m_steps[m_next].ready()) return;
        m_busy = true;
        const Step& step = m_steps[m_next++];
        step.act();
        m_busy = false;
    }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
        std::string what;
    };
    std::string Current() const { return m_next < m_steps.size() ? m_steps[m_next].what : std::string(); }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    bool m_timedOut = false;
    std::chrono::steady_clock::time_point m_start;
};

// The file chooser GTK shows for the program's file dialogs; null.
inline GtkWidget* ShownFileChooser() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_FILE_CHOOSER(w->data) && GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// The folder the file chooser that open brings up shows once it is mapped;
// the chooser is then answered with the path chosen, or cancelled.
inline wxString FileChooserFolder(const std::function<void()>& open, const wxString& choose = wxString()) {
    wxString folder;
    CUiScript script;
    script.Then(
        [] {
            // Once it is mapped and shows its folder.
            GtkWidget* shown = ShownFileChooser();
            gchar* current =
                shown && gtk_widget_get_mapped(shown) ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(shown)) : nullptr;
            g_free(current);
            return current != nullptr;
        },
                [&] {
                    GtkFileChooser* chooser = GTK_FILE_CHOOSER(ShownFileChooser());
                    gchar* shown = gtk_file_chooser_get_current_folder(chooser);
                    folder = shown ? wxString::FromUTF8(shown) : wxString();
                    g_free(shown);
                    if (choose.empty()) {
                        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                    } else {
                        gtk_file_chooser_set_filename(chooser, choose.utf8_str());
                        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                    }
                },
                "the file chooser");
    script.Run(open);
    return folder;
}
