// The HT310L's user configuration: the HT300's with volumes in tenths of a
// microlitre.
#pragma once
#include "samplers/ht/HtConfig.h"

// The HT310L counts volumes in tenths of a microlitre: up to 100 ul in
// 0.1 ul steps, above in 1 ul steps.
class HT310LUserConfig : public HT300UserConfig {
public:
    // The HT300's dose of 1 ul in its own units: within a syringe of 5 ul, the
    // one a sampler not yet connected is taken to have.
    HT310LUserConfig() { VOLSAMP = 10; }
    int ToDeviceUnits(double microlitres) const override;
    double FromDeviceUnits(int units) const override { return units / 10.0; }
};
