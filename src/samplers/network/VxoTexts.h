// The texts of the network autosampler's main page (its sequence mode, the
// sampler's status and error) and the readings of the sample grid's cells.
#pragma once
#include <wx/string.h>

namespace vxo {

// The sequence mode's text; empty for the modes the page does not name.
wxString ModeText(int mode);
// The status the sampler reports; empty for 0 and unknown values.
wxString StatusText(int status);
// The error the sampler reports; empty for 0 and unknown values.
wxString ErrorText(int error);

// The leading decimal number of a cell's text ("7.5 мкл" 7.5), 0 when none.
double LeadingNumber(const wxString& text);
// The leading whole number of a cell's text ("3.9" 3), 0 when none.
int LeadingWholeNumber(const wxString& text);

}  // namespace vxo
