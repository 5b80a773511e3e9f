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

// Opens (modally) the setup dialog of heated zone 0-7 of the connected
// instrument. roleCode: the role code the caller keeps for the zone, which
// the dialog changes on OK (null: none). Returns wxID_OK when it ended with OK.
using QuarlenZoneDialogOpener = std::function<int(wxWindow* parent, CQuarlen& device, int zone, int* roleCode)>;

// Registers the zone dialog; an empty opener removes it.
void SetQuarlenZoneDialog(QuarlenZoneDialogOpener opener);
// The registered zone dialog; empty when none is.
QuarlenZoneDialogOpener GetQuarlenZoneDialog();
