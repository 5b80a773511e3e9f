/*
 * Calls the caller back with a command id when F1 is pressed in an open menu. Each menu-open event
 * reaching the frame passes its menu to HookMenu, which connects OnMenuKey to the GTK widget once.
 * On F1 that handler looks up the selected widget in the frame's menu bar, closes the menus and
 * queues the callback. The bound lambdas share one MenuHelp, and the GTK handlers hold a bare
 * pointer to it.
 */
#include "ui/MenuHelpKey.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <memory>

#include <wx/frame.h>
#include <wx/menu.h>

namespace {

struct MenuHelp {
    wxFrame* frame;
    std::function<void(int)> onHelp;
};

constexpr const char* kHookedKey = "talvero-menu-help";

// The wx item of a GTK menu item among the menu's items and submenus.
wxMenuItem* FindItemOfWidget(wxMenu* menu, GtkWidget* widget) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->GetMenuItem() == widget) return item;
        if (wxMenu* sub = item->GetSubMenu())
            if (wxMenuItem* found = FindItemOfWidget(sub, widget)) return found;
    }
    return nullptr;
}

gboolean OnMenuKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    // The default modifier mask leaves out Caps Lock and Num Lock, so F1 still counts with them
    // on, while Ctrl+F1 goes on to GTK.
    if (event->keyval != GDK_KEY_F1 ||
        (event->state & gtk_accelerator_get_default_mod_mask()) != 0)
        return FALSE;
    auto* help = static_cast<MenuHelp*>(data);
    if (!help->onHelp) return FALSE;
    GtkWidget* selected = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(widget));
    // Stays 0 when nothing is selected or the selected widget is not found under the menu bar.
    int id = 0;
    if (wxMenuBar* bar = help->frame->GetMenuBar(); bar && selected) {
        for (size_t i = 0; i < bar->GetMenuCount() && !id; ++i)
            if (wxMenuItem* item = FindItemOfWidget(bar->GetMenu(i), selected)) id = item->GetId();
    }
    // The menus close first (up to the menu bar), as a chosen command closes them.
    GtkMenuShell* top = GTK_MENU_SHELL(widget);
    while (GtkWidget* parent = gtk_menu_shell_get_parent_shell(top)) top = GTK_MENU_SHELL(parent);
    gtk_menu_shell_deactivate(top);
    if (top != GTK_MENU_SHELL(widget)) gtk_menu_shell_deactivate(GTK_MENU_SHELL(widget));
    wxFrame* frame = help->frame;
    // Copied so that the queued call does not depend on help, whose onHelp is cleared when the
    // frame is destroyed.
    std::function<void(int)> onHelp = help->onHelp;
    frame->CallAfter([onHelp, id] { onHelp(id); });
    return TRUE;
}

void HookMenu(wxMenu* menu, const std::shared_ptr<MenuHelp>& help) {
    if (!menu || !menu->m_menu || g_object_get_data(G_OBJECT(menu->m_menu), kHookedKey)) return;
    g_object_set_data(G_OBJECT(menu->m_menu), kHookedKey, help.get());
    g_signal_connect(menu->m_menu, "key-press-event", G_CALLBACK(OnMenuKey), help.get());
}

}  // namespace

void InstallMenuHelpKey(wxFrame* frame, std::function<void(int id)> onHelp) {
    // Kept while the frame lives: the menus' handlers point at it.
    auto help = std::make_shared<MenuHelp>(MenuHelp{frame, std::move(onHelp)});
    frame->Bind(wxEVT_MENU_OPEN, [help](wxMenuEvent& event) {
        HookMenu(event.GetMenu(), help);
        event.Skip();
    });
    frame->Bind(wxEVT_DESTROY, [help, frame](wxWindowDestroyEvent& event) {
        // Destroy events of child windows also propagate up to the frame and must not switch the
        // help off.
        if (event.GetEventObject() == frame) help->onHelp = nullptr;
        event.Skip();
    });
}
