// A value that goes to the module as 0 while switched off and is remembered
// until switched on again (a zone's set temperature). New: off, remembered 0.
#pragma once
#include <atomic>

#include "gc/ParamInDev.h"

class CQuarlenParts::ParamInDevOnOff : public CQuarlenParts::ParamInDev {
public:
    // When on, the base set; when off, only remembered.
    void SetFloat(float x) override;
    // The value when on, the remembered one when off.
    float GetFloat() const override;

    // Sends the remembered value (when off).
    void TurnOn();
    // Remembers the value and sends 0 (when on).
    void TurnOff();
    // Forgets the remembered value, sends 0 and stays off.
    void Reset();

private:
    std::atomic<bool> m_on{false};
    std::atomic<float> m_remembered{0.0f};
};
