// The scope of the gas chromatograph driver's parts. The driver class
// CQuarlen derives from it, so a part declared here is CQuarlen::<part>;
// each part has a header of its own and stands, and is tested, without the
// driver.
#pragma once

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
    class DevGas2;
    class DevKran;
    class DevFlap;
    class DevPodzhig;
    class DevFrige;
    class DevProgIsp;
    // The heated zones (QuarlenTermostat.h).
    class Termostat;
    class TermostatK;
    class TermostatKran;
    class TermostatSet;
    // The control board (QuarlenDevBU.h) and the autosampler attachment on
    // its own serial line (QuarlenRovel.h).
    class DevBU;
    class DopDevRovel;
};
