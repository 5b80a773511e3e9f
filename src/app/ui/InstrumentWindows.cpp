// The list of the drivers' window installs: a driver with a settings window
// or method block editors adds its install function's line here. The demo
// device and the fluorimeter have neither.
#include "app/ui/InstrumentWindows.h"

#include "devices/adc4/ui/ADC4Settings.h"
#include "devices/ehd/ui/DlgEHD.h"
#include "devices/tolvik/ui/TolvikSettings.h"
#include "devices/zelto/ui/DlgZelto.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "samplers/headspace/ui/VapronSettings.h"
#include "samplers/ht200/ui/HT200Settings.h"
#include "samplers/ht300/ui/HT300Settings.h"
#include "samplers/ht3100a/ui/HT3100ASettings.h"
#include "samplers/network/ui/VxoSamplerSettings.h"
#include "samplers/valves/ui/KranValcoSettings.h"

void InstallInstrumentWindows() {
    InstallAdcBoxWindows();
    InstallEHDWindows();
    InstallHT200Windows();
    InstallHT300Windows();
    InstallHT3100AWindows();
    InstallKranValcoWindows();
    InstallVapronWindows();
    InstallVxoSamplerWindows();
    InstallZeltoWindows();
    InstallTolvikWindows();
    InstallQuarlenWindows();
}
