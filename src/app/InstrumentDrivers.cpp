/*
 * Hands one table of device kinds to each driver's registration function in turn; the Vapron and
 * Vxo registrations also take a function declared in the app folder.
 */
#include "app/InstrumentDrivers.h"

#include "app/VapronQuarlenHost.h"
#include "app/VxoQuarlenHook.h"
#include "gc/Quarlen.h"
#include "samplers/ht200/HT200.h"
#include "samplers/ht300/HT300.h"
#include "samplers/ht3100a/HT3100A.h"
#include "samplers/network/VxoSampler.h"
#include "samplers/valves/KranValco.h"

void RegisterInstrumentDrivers(CDeviceKinds& kinds) {
    RegisterHTSamplers(kinds);
    RegisterHT200(kinds);
    RegisterQuarlen(kinds);
    RegisterHT3100A(kinds);
    RegisterVapron(kinds, MakeVapronQuarlenHost);
    RegisterVxoSampler(kinds, ApplyQuarlenMethodAtEnd);
    RegisterKranValco(kinds);
}
