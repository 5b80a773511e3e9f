/*
 * Applies the method to a gas chromatograph; other devices are left alone.
 */
#include "app/VxoQuarlenHook.h"

#include "gc/Quarlen.h"

void ApplyQuarlenMethodAtEnd(CSerialADC& device, const wxString& method) {
    if (auto* gc = dynamic_cast<CQuarlen*>(&device)) gc->ApplyMethodByName(method);
}
