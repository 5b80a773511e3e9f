// The network autosampler's method at the end of a series, applied to its
// linked gas chromatograph: the program's hook over the gas chromatograph
// driver (samplers may not include gc).
#pragma once
#include <wx/string.h>

class CSerialADC;

// The device, when it is a gas chromatograph, applies the method's
// instrument block (CQuarlen::ApplyMethodByName) on the calling thread; its
// open settings sheet is told to reload.
void ApplyQuarlenMethodAtEnd(CSerialADC& device, const wxString& method);
