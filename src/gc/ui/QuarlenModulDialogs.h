// The dialogs the Adjustment page's module list opens, one per module type
// code (the address byte / 4). Each dialog's own file registers its opener
// when the gas chromatograph's windows are installed; the page only asks
// for the type's opener, so a type without one opens nothing.
#pragma once
#include <functional>
#include <memory>

#include "gc/QuarlenModul.h"

class CQuarlen;
class wxWindow;

// Opens (modally) the dialog of one module of the connected instrument.
using QuarlenModulDialogOpener =
    std::function<void(wxWindow* parent, CQuarlen& device, const std::shared_ptr<CQuarlenParts::Modul>& modul)>;

// Registers the dialog of a type code; an empty opener removes it.
void SetQuarlenModulDialog(int type, QuarlenModulDialogOpener opener);
// The registered dialog of a type code; empty when none is.
QuarlenModulDialogOpener GetQuarlenModulDialog(int type);
