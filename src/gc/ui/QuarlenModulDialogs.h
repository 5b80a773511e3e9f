// The dialogs the Adjustment page's module list opens, one per module type
// code (the address byte / 4). Each dialog's own file registers its opener
// when the gas chromatograph's windows are installed; the page only asks
// for the type's opener, so a type without one opens nothing. The same holds
// for the zone-type dialog of the page's zone buttons and for the dialog of
// the control board's discrete inputs. The control board's own valve block
// opens through the valve board's type (22) with the block as its module.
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

// Opens (modally) the zone-type dialog of heated zone `zone` (0-7 the
// board's zones); roleCode, when given, is the caller's role code of the
// zone, which the dialog may change. True when the dialog ended with OK.
using QuarlenZoneDialogOpener =
    std::function<bool(wxWindow* parent, int zone, int* roleCode, CQuarlenParts::Termostat& termostat)>;
// Registers the zone-type dialog; an empty opener removes it.
void SetQuarlenZoneDialog(QuarlenZoneDialogOpener opener);
// The registered zone-type dialog; empty when none is.
QuarlenZoneDialogOpener GetQuarlenZoneDialog();

// Opens (modally) the dialog of the control board's discrete inputs on the
// packed mode word (parameter 340); true when it ended with OK, the word
// then holding the dialog's value.
using QuarlenDiscreteInputDialogOpener = std::function<bool(wxWindow* parent, int& modes)>;
void SetQuarlenDiscreteInputDialog(QuarlenDiscreteInputDialogOpener opener);
QuarlenDiscreteInputDialogOpener GetQuarlenDiscreteInputDialog();
