// The windows of the program's instrument drivers: one install function per
// driver folder's ui/, called from the one list of InstallInstrumentWindows
// (the kinds themselves are registered by app/InstrumentDrivers.cpp). An
// install function puts the kind's settings window into the table of kinds
// (CDeviceKinds::SetSettingsWindow) and the driver's editors of method blocks
// into the method editor (method/ui/MethodBlockEditors.h).
#pragma once

// Installs every driver's windows; the shell calls it once at start-up,
// before the main window.
void InstallInstrumentWindows();
