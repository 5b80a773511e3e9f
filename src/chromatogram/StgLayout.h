// The layout of a compound file checked against the file's size before the
// OLE library reads it: a damaged or crafted header (sector counts beyond
// the file, chains that loop, run off the file or share sectors, a directory
// tree that points outside itself) would keep the library busy for seconds or
// more. A sound file passes in one pass over its allocation tables.
#pragma once
#include <wx/string.h>

// True when the file at path has a sound compound-file layout.
bool IsSoundCompoundFile(const wxString& path);
