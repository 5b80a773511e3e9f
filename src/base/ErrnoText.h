// The system's reason for an error number, as the C library words it in the
// program's language (Russian where the system has its messages), as text.
// Any thread may use it.
#pragma once
#include <wx/string.h>

wxString ErrnoText(int err);
