// Starting other programs: always with an argument vector, never through a
// shell, so no text that reaches an argument can become a command.
#pragma once
#include <vector>

#include <wx/string.h>

// Starts argv[0] with the arguments argv[1...] and does not wait for it (its
// exit status is collected in the background). argv[0] without a "/" is
// searched in PATH. False and a Russian error text when it could not be
// started; for a program of the system that is not installed the text names
// the package that provides it.
bool SpawnDetached(const std::vector<wxString>& argv, wxString* error = nullptr);

// Starts the viewer program with the file as its last argument and does not
// wait for it; by default the desktop's opener of the file's type.
bool OpenInViewer(const wxString& file, const std::vector<wxString>& viewer = {"xdg-open"}, wxString* error = nullptr);
// The same with the desktop's opener.
inline bool OpenInViewer(const wxString& file, wxString* error) { return OpenInViewer(file, {"xdg-open"}, error); }

// Opens the file in the desktop's application for plain text (the default one
// first, then the others that take text), without waiting for it. False when
// no such application is installed or none could be started here (one that
// runs in a terminal needs a terminal emulator).
bool OpenInDesktopTextViewer(const wxString& file);
