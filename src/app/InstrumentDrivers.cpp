#include "app/InstrumentDrivers.h"

#include "gc/Quarlen.h"
#include "samplers/ht200/HT200.h"
#include "samplers/ht300/HT300.h"
#include "samplers/valves/KranValco.h"

void RegisterInstrumentDrivers(CDeviceKinds& kinds) {
    RegisterHTSamplers(kinds);
    RegisterHT200(kinds);
    RegisterQuarlen(kinds);
    RegisterKranValco(kinds);
}
