/*
 * Hands a path to GIO's trash call and turns its error into text.
 */
#include "base/Trash.h"

#include <gio/gio.h>

bool DeleteToRecycleBin(const wxString& path, wxString* error) {
    if (path.empty()) {
        if (error) *error = wxString::FromUTF8("Не указан файл.");
        return false;
    }
    GFile* file = g_file_new_for_path(path.fn_str());
    GError* err = nullptr;
    const bool ok = g_file_trash(file, nullptr, &err) != FALSE;
    // The message belongs to err, so it is copied before err is freed.
    if (!ok && error) *error = err ? wxString::FromUTF8(err->message) : wxString();
    if (err) g_error_free(err);
    g_object_unref(file);
    return ok;
}
