// A part of a file name that no other file made by this program takes: the
// local time to the second, the process and a counter
// ("20261215-091500-1234-0"), for files that several copies of the program
// make side by side in one folder.
#pragma once
#include <wx/string.h>

wxString UniqueFileStamp();
