/*
 * Decides what a gas set point sends, starting from the remembered request: 10 under the cap, a
 * value computed from mode and step index during derivation, or the request itself. Whatever is
 * chosen goes through the base SetFloat, which drops a value equal to that of a live parameter. A
 * derived-only point with neither cap nor derivation sends nothing on a set and relies on repeated
 * StepTowardsRequested calls.
 */
#include "gc/ParamInDevGaseSet.h"

#include <optional>

void CQuarlenParts::ParamInDevGaseSet::SetFloat(float x) {
    m_requested = x;
    if (m_cap && x != 0.0f)
        Send(10.0f);
    else if (m_derivationOn)
        Derive();
    else if (!m_derivedOnly)
        Send(x);
}

void CQuarlenParts::ParamInDevGaseSet::SetDerivation(bool on, int stepIndex) {
    m_stepIndex = stepIndex;
    if (!on && !m_derivationOn) return;
    if (static_cast<int>(m_gasMode) == 14) return;
    if (on) {
        m_derivationOn = true;
        Derive();
    } else if (!m_derivedOnly) {
        Send(m_requested);
        m_derivationOn = false;
    } else {
        // Cleared before SetFloat, which would otherwise derive again.
        m_derivationOn = false;
        SetFloat(m_requested);
    }
}

void CQuarlenParts::ParamInDevGaseSet::SetCap(bool cap) {
    m_cap = cap;
    SetFloat(m_requested);
}

void CQuarlenParts::ParamInDevGaseSet::Derive() {
    if (!m_derivationOn) return;
    const float r = m_requested;
    const int n = m_stepIndex;
    // The ramped modes add half a step per ignition attempt; no attempt sends 0.
    const auto ramp = [n](float base) { return n == -1 ? 0.0f : base + static_cast<float>(n) * 2.5f; };
    std::optional<float> value;
    switch (static_cast<int>(m_gasMode)) {
    case 0:
    case 1:
    case 18:
        value = r;
        break;
    case 6:
        value = ramp(r * 2.0f);
        break;
    case 7:
        // With 10 requested and step index 2 this gives 30 + 5 = 35.
        value = ramp(r * 3.0f);
        break;
    case 8:
        value = ramp(r + 20.0f);
        break;
    case 9:
        value = ramp(r + 40.0f);
        break;
    case 10:
        value = ramp(r / 2.0f);
        break;
    case 11:
        if (r > 10.0f) value = 10.0f;
        break;
    case 12:
        value = 0.0f;
        break;
    case 16:
        value = ramp(r * 4.3f);
        break;
    case 17:
        value = ramp(r / 2.3f);
        break;
    default:
        break;
    }
    if (value) Send(*value);
}

void CQuarlenParts::ParamInDevGaseSet::StepTowardsRequested() {
    if (m_derivationOn || !m_derivedOnly) return;
    const float v = ParamInDev::GetFloat();
    const float r = m_requested;
    if (v == r || IsPending()) return;
    // From 50 towards 20 it sends 25, then 20; towards 30 the half is too low, so it sends 40,
    // then 30.
    if (v > r && v - r >= 10.0f)
        Send(v / 2.0f > r ? v / 2.0f : v - 10.0f);
    else
        Send(r);
}
