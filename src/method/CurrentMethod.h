// The application's current method: the default method of chromatograms that
// have none. It is never loaded from a file; the marking and filtering
// commands of such chromatograms write their last settings back into it.
#pragma once

class CMethodSheet;

// The one current method of the program, made on first use.
CMethodSheet& GetCurrentMethod();
