// Command bits of a start or stop: bits set while the previous command
// still waits to be sent are ORed into it, so both reach the module as one
// value. A channel's stop withdraws its start when that has not gone out
// yet, so the instrument never starts a run the program has already ended.
#pragma once
#include "gc/ParamInDev.h"

class CQuarlenParts::ParamInDevStartStop : public CQuarlenParts::ParamInDev {
public:
    // Under the queue's lock: the bits, or the bits ORed into the value
    // still pending; attempts 0, pending. No equality test, no restart.
    void SetInt(int bits) override;
    // Under the queue's lock: takes the bits out of the value still waiting
    // to be sent; a command left without bits is not sent at all.
    void Withdraw(int bits);

protected:
    // Bits added while the command was on its way still go out; the ones sent
    // are not sent twice.
    void SentWithoutReplyLocked(uint32_t sent) override;
};
