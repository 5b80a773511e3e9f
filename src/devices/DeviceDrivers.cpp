// The drivers of the device layer: one registration per driver folder. A new
// driver here adds its line (and its window's line to app/ui/InstrumentWindows.cpp);
// the drivers of gc/ and samplers/ register in app/InstrumentDrivers.cpp.
#include "devices/DeviceKinds.h"
#include "devices/adc4/ADC4.h"
#include "devices/demo/Dummy.h"
#include "devices/ehd/EHD.h"
#include "devices/fluorat/Fluorat.h"
#include "devices/tolvik/Tolvik.h"
#include "devices/zelto/Zelto.h"

void RegisterDeviceDrivers(CDeviceKinds& kinds) {
    RegisterDemoDevice(kinds);
    RegisterAdcBoxes(kinds);
    RegisterEHD(kinds);
    RegisterFluorat(kinds);
    RegisterZelto(kinds);
    RegisterTolvik(kinds);
}
