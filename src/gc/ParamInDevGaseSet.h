// A gas set point: the value sent to the gas module may be derived from the
// value asked for (requested). During an ignition the operating state
// machine switches the derivation on, and the gas mode of the owning channel
// with the ignition attempt (step index) decides the value sent; with gas
// economy a cap sends any non-zero request as 10.0; a channel whose mode
// does not take its request directly (derived only) is brought to the
// request step by step (StepTowardsRequested).
#pragma once
#include <atomic>

#include "gc/ParamInDev.h"

class CQuarlenParts::ParamInDevGaseSet : public CQuarlenParts::ParamInDev {
public:
    // Sets requested and sends what it gives: 10.0 under the cap, the
    // derived value while the derivation is on, else requested itself unless
    // derived only.
    void SetFloat(float x) override;
    // requested.
    float GetFloat() const override { return m_requested; }

    void SetDerivation(bool on, int stepIndex);
    void SetCap(bool cap);
    // One step of a derived-only set point towards requested: halving while
    // at least 10 above it, then straight to it; only when the last step
    // has been confirmed.
    void StepTowardsRequested();
    // Sends the value that the gas mode derives from requested (derivation on only).
    void Derive();

    // Written by the gas channel that owns the set point.
    void SetGasMode(float mode) { m_gasMode = mode; }
    void SetDerivedOnly(bool derivedOnly) { m_derivedOnly = derivedOnly; }

    bool IsDerivationOn() const { return m_derivationOn; }

private:
    void Send(float x) { ParamInDev::SetFloat(x); }

    std::atomic<float> m_requested{0.0f};
    std::atomic<bool> m_derivationOn{false};
    std::atomic<bool> m_cap{false};
    std::atomic<int> m_stepIndex{0};
    std::atomic<float> m_gasMode{0.0f};
    std::atomic<bool> m_derivedOnly{false};
};
