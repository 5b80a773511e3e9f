// Work-log lines of the journal database. Every line the database code writes
// goes through DbLog, so that the application decides where they end up.
#pragma once
#include <functional>
#include <wx/string.h>

// Writes one line (without time stamp; the work log adds it).
void DbLog(const wxString& line);

// Where the lines go: the application points this at the work log; nullptr
// restores the default, which writes them to stderr.
void SetDbLogSink(std::function<void(const wxString&)> sink);
