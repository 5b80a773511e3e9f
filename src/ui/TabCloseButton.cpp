/*
 * Replaces a child frame's notebook tab label with a box holding the title and a close button. The
 * button reaches its frame through a heap-allocated weak reference that lives as long as the
 * signal connection.
 */
#include "ui/TabCloseButton.h"

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/weakref.h>

#include "base/StringTable.h"

namespace {

using FrameRef = wxWeakRef<wxMDIChildFrame>;

void OnCloseClicked(GtkButton*, gpointer data) {
    // The reference is null once the frame is destroyed; a frame already waiting for deletion is
    // not closed a second time.
    wxMDIChildFrame* frame = static_cast<FrameRef*>(data)->get();
    if (frame && !wxTheApp->IsScheduledForDestruction(frame)) frame->Close();
}

void FreeFrameRef(gpointer data, GClosure*) { delete static_cast<FrameRef*>(data); }

}  // namespace

void SetTabWithCloseButton(wxMDIChildFrame* frame, const wxString& title) {
    wxMDIParentFrame* parent = frame->GetMDIParent();
    wxWindow* client = parent ? parent->GetClientWindow() : nullptr;
    GtkWidget* page = frame->GetHandle();
    if (!client || !page || !GTK_IS_NOTEBOOK(client->GetHandle())) return;
    GtkNotebook* notebook = GTK_NOTEBOOK(client->GetHandle());
    // A frame that is not a page of this notebook keeps the tab it has.
    if (gtk_notebook_page_num(notebook, page) < 0) return;

    GtkWidget* label = gtk_label_new(title.utf8_str());
    GtkWidget* button = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(button, FALSE);
    gtk_widget_set_tooltip_text(button, U("Закрыть").utf8_str());
    // The connection owns the new FrameRef: GTK calls FreeFrameRef when the button goes, for
    // instance when a later call replaces the tab label.
    g_signal_connect_data(button, "clicked", G_CALLBACK(OnCloseClicked), new FrameRef(frame), FreeFrameRef,
                          GConnectFlags(0));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    gtk_notebook_set_tab_label(notebook, page, box);
}
