// The detector modules of the bus: each serves the recording channel of its
// number and scales the raw values of that channel by its factor. The
// driver hands a reading from every fast data packet on its receive thread
// while the state machine and the settings pages read the signal, so the
// values are atomic.
#pragma once
#include <atomic>

#include "gc/QuarlenModul.h"

class CQuarlenParts::DevDetector : public CQuarlenParts::Modul {
public:
    explicit DevDetector(double factor) : m_factor(factor) {}

    void SaveSettings(const CRegKey&) override {}
    void LoadSettings(const CRegKey&) override {}

    virtual void SetOn(int on) { m_on = on; }
    virtual double GetFactor() const { return m_factor; }
    virtual void SetPolarity(int) {}
    virtual int GetPolarity() const { return 0; }
    virtual void SetFlameControl(int) {}
    virtual bool Is300VMeasured() const { return false; }
    virtual double Get300VValue() const { return 0.0; }

    float GetSignal() const { return m_signal; }
    // The raw value times the factor, computed in double.
    void SetSignal(float raw) { m_signal = static_cast<float>(static_cast<double>(raw) * GetFactor()); }
    int IsOn() const { return m_on; }

private:
    std::atomic<float> m_signal{0.0f};
    const double m_factor;
    std::atomic<int> m_on{0};
};

// Electrometer of flame and electron-capture detectors.
class CQuarlenParts::DevImt : public CQuarlenParts::DevDetector {
public:
    DevImt() : DevDetector(1e13) {}
};

// Amplifier of a thermal-conductivity (or thermochemical) detector.
class CQuarlenParts::DevDtp : public CQuarlenParts::DevDetector {
public:
    DevDtp() : DevDetector(1000.0) {}
};

// Plain ADC module.
class CQuarlenParts::DevADC : public CQuarlenParts::DevDetector {
public:
    DevADC() : DevDetector(1000.0) {}
};
