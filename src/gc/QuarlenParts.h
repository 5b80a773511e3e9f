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
};
