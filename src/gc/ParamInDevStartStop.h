// Command bits of a start or stop: bits set while the previous command
// still waits to be sent are ORed into it, so both reach the module as one
// value.
#pragma once
#include "gc/ParamInDev.h"

class CQuarlenParts::ParamInDevStartStop : public CQuarlenParts::ParamInDev {
public:
    // Under the queue's lock: the bits, or the bits ORed into the value
    // still pending; attempts 0, pending. No equality test, no restart.
    void SetInt(int bits) override;
};
