// The drivers of the instruments' subsystems above the device layer (the
// gas chromatograph, the samplers and valves): the shell registers their
// kinds in the table of device kinds at start-up, one line per driver
// folder, before the device list is loaded. The device layer's own drivers
// come with the table (devices/DeviceDrivers.cpp), so that the layer and its
// tests stand without the shell. Every driver's windows are installed beside
// this, by app/ui/InstrumentWindows.cpp.
#pragma once

class CDeviceKinds;

void RegisterInstrumentDrivers(CDeviceKinds& kinds);
