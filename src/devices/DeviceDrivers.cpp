// The drivers of the program: one registration per driver folder. A new
// driver adds its line here (and its window's line to devices/ui/DeviceWindows.cpp).
#include "devices/DeviceKinds.h"
#include "devices/demo/Dummy.h"

void RegisterDeviceDrivers(CDeviceKinds& kinds) { RegisterDemoDevice(kinds); }
