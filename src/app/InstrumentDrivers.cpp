#include "app/InstrumentDrivers.h"

#include "samplers/ht300/HT300.h"

void RegisterInstrumentDrivers(CDeviceKinds& kinds) { RegisterHTSamplers(kinds); }
