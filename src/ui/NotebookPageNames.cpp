#include "ui/NotebookPageNames.h"

#include <gtk/gtk.h>

#include <string>

namespace {

// The notebook's own removal of a page, told to the assistive technologies
// with the page's name read from its tab while the page still has one: its
// name is kept in it, and the notebook shows no tabs meanwhile, so that the
// page no longer asks for its tab (the name and the state the toolkit tells
// of a page that is gone come from its tab when tabs show).
void RemoveKeepingName(GtkContainer* container, GtkWidget* child) {
    GtkNotebook* notebook = GTK_NOTEBOOK(container);
    const int index = gtk_notebook_page_num(notebook, child);
    const bool tabs = index >= 0 && gtk_notebook_get_show_tabs(notebook);
    if (tabs) {
        AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(notebook));
        if (AtkObject* page = accessible ? atk_object_ref_accessible_child(accessible, index) : nullptr) {
            const gchar* name = atk_object_get_name(page);
            const std::string kept = name ? name : "";
            atk_object_set_name(page, kept.c_str());
            g_object_unref(page);
        }
        gtk_notebook_set_show_tabs(notebook, FALSE);
    }
    g_signal_chain_from_overridden_handler(container, child);
    if (tabs) gtk_notebook_set_show_tabs(notebook, TRUE);
}

}  // namespace

void KeepNotebookPageNames() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_signal_override_class_handler("remove", GTK_TYPE_NOTEBOOK, G_CALLBACK(RemoveKeepingName));
}
