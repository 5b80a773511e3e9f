// The scope of the gas chromatograph driver's parts. The driver class
// CQuarlen derives from it, so a part declared here is CQuarlen::<part>;
// each part has a header of its own and stands, and is tested, without the
// driver.
#pragma once

class CQuarlenGasProgramm;

class CQuarlenParts {
public:
    // A mirrored parameter of a bus module and its kinds (ParamInDev*.h).
    class ParamInDev;
    class ParamInDevGaseSet;
    class ParamInDevOnOff;
    class ParamInDevStartStop;
    // The exchange queue of the mirrored parameters (ParamQueue.h).
    class ParamQueue;
    // The bus modules (QuarlenModul.h) and their list (QuarlenModulList.h).
    class Modul;
    class ModulList;
    class DevDetector;
    class DevImt;
    class DevDtp;
    class DevADC;
    // Gas regulators (QuarlenGas.h): the module, its two channels and the
    // channel's programme, which is the one the method file stores.
    class DevGas2;
    class GasChannel;
    using GasProgramm = CQuarlenGasProgramm;
    // Crane blocks and their cranes (QuarlenCranes.h).
    class DevKran;
    class KranChannel;
    // Valve boards and the control board's valve block (QuarlenValves.h).
    class DevFlap;
    class DevFlapBU;
    class DevPodzhig;
    class DevFrige;
    class DevProgIsp;
    // The heated zones (QuarlenTermostat.h).
    class Termostat;
    class TermostatK;
    class TermostatKran;
    class TermostatSet;
    // What the modules' periodic work reads of the driver (QuarlenModulHost.h).
    class ModulHost;
    // The control board (QuarlenDevBU.h) and the autosampler attachment on
    // its own serial line (QuarlenRovel.h).
    class DevBU;
    class DopDevRovel;
    // Plug-and-play: module discovery and addressing (QuarlenPlugAndPlay.h).
    class PlugAndPlay;
};
