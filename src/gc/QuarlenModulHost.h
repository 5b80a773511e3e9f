// What the modules' periodic work reads of the driver that owns them: the
// start of the running analysis, the heated zones and the module list. The
// driver implements it beside CSerialADC; a module's Process finds it in the
// CSerialADC it is handed and does without it when the driver has none.
#pragma once
#include <cstdint>

#include "gc/QuarlenParts.h"

class CQuarlenParts::ModulHost {
public:
    // The host's clock (ms) when the running analysis started.
    virtual uint64_t GetAnalysisStartMs() const = 0;
    // The control board's eight zones; null while there is no board.
    virtual TermostatSet* GetTermostatSet() = 0;
    virtual ModulList* GetModulList() = 0;

protected:
    ~ModulHost() = default;
};
