// The headspace sampler's host access over the gas chromatograph driver:
// every operation looks the host up in the sampler's device list under the
// device manager's lock and works on it, inside the lock, only when it is
// a gas chromatograph.
#pragma once
#include <memory>

#include "samplers/headspace/Vapron.h"

class CQuarlen;

class CVapronQuarlenHost : public CVapronListHost {
public:
    using CVapronListHost::CVapronListHost;

    CVapronHostInputs ReadStatusInputs(int host, int crane) override;
    bool IsHostQueueIdle(int host) override;
    bool IsCraneBlockReady(int host, int crane) override;
    void SetDosingCranePosition(int host, int crane, int position) override;
    void SetDosingCraneDelay(int host, int crane, double seconds) override;
    void SetValve1(int host, bool on) override;
    void SetStatusPolling(int host, int crane, bool on) override;
    void SetNeedlePosition(int host, int position) override;
    void SetShaking(int host, bool on) override;
    void MoveVialToArm(int host, int vial) override;
    void MoveVialToNeedle(int host, int vial) override;

private:
    // Runs f(gc) under the manager's lock when the host is a gas
    // chromatograph; false (f not run) otherwise.
    template <class F>
    bool WithQuarlen(int host, F f);
};

// The host maker for the program's table of device kinds.
std::unique_ptr<CVapronHost> MakeVapronQuarlenHost(Vapron& sampler);
