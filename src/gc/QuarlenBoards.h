// The bus modules other than detectors as far as the module list knows
// them: gas regulators, crane blocks, valve boards, ignition, cooling and
// programmable evaporator boards. Here they carry their identity and names;
// their own parameters and settings are bound by their classes' overrides.
#pragma once
#include "gc/QuarlenModul.h"

// A module whose settings are its identity alone.
class CQuarlenIdentityModul : public CQuarlenParts::Modul {
public:
    void SaveSettings(const CRegKey&) override {}
    void LoadSettings(const CRegKey&) override {}
};

class CQuarlenParts::DevGas2 : public CQuarlenIdentityModul {};
class CQuarlenParts::DevFlap : public CQuarlenIdentityModul {};
class CQuarlenParts::DevPodzhig : public CQuarlenIdentityModul {};
class CQuarlenParts::DevFrige : public CQuarlenIdentityModul {};
class CQuarlenParts::DevProgIsp : public CQuarlenIdentityModul {};

class CQuarlenParts::DevKran : public CQuarlenIdentityModul {
public:
    explicit DevKran(int cranes) : m_cranes(cranes) {}
    int GetCraneCount() const { return m_cranes; }

private:
    const int m_cranes;
};
