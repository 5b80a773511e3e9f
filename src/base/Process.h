// Starting other programs: always with an argument vector, never through a
// shell, so no text that reaches an argument can become a command.
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

// Starts argv[0] with the arguments argv[1...] and does not wait for it (its
// exit status is collected in the background). argv[0] without a "/" is
// searched in PATH. False and a Russian error text when it could not be
// started; for a program of the system that is not installed the text names
// the package that provides it.
bool SpawnDetached(const std::vector<wxString>& argv, wxString* error = nullptr);

// Told, with the reason in Russian, that a program that started has ended in
// failure.
using ProgramFailed = std::function<void(const wxString& reason)>;

// Starts the program as SpawnDetached does; when it ends with a status other
// than 0 (or is killed), failed gets the reason. The end is watched from the
// main loop of the calling thread (GLib's main context of that thread, the
// window thread's for the program), where failed is called; nothing waits.
bool SpawnWatched(const std::vector<wxString>& argv, ProgramFailed failed, wxString* error = nullptr);

// Why a program ended as it did, by its wait status, in Russian; the
// statuses of xdg-open are told by their meaning.
wxString ProgramEndReason(const wxString& program, int waitStatus);

// Starts the viewer program with the file as its last argument and does not
// wait for it; by default the desktop's opener of the file's type. With
// failed, a viewer that started and then failed (the desktop's opener finds no
// program for the file, or that program fails) is told as SpawnWatched tells.
bool OpenInViewer(const wxString& file, const std::vector<wxString>& viewer = {"xdg-open"}, wxString* error = nullptr,
                  ProgramFailed failed = {});
// The same with the desktop's opener.
inline bool OpenInViewer(const wxString& file, wxString* error, ProgramFailed failed = {}) {
    return OpenInViewer(file, {"xdg-open"}, error, std::move(failed));
}

// Opens the file in the desktop's application for plain text (the default one
// first, then the others that take text), without waiting for it. False when
// no such application is installed or none could be started here (one that
// runs in a terminal needs a terminal emulator).
bool OpenInDesktopTextViewer(const wxString& file);
