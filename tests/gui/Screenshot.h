// Saves what the X server shows of a window as a PNG in the build folder's
// "screenshots", for a person to look at.
#pragma once
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include <wx/window.h>

#include "gui/GuiPump.h"

inline std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    window->Update();
    Pump(10);
    const std::filesystem::path folder = std::filesystem::path(TALVERO_PROGRAM_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    GdkWindow* gdk = gtk_widget_get_window(window->GetHandle());
    if (!gdk) return std::string();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
    if (!shot) return std::string();
    const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved ? path : std::string();
}
