// A module on the gas chromatograph's bus: its address byte (type code x 4
// + index), the three identity parameters every module answers (serial
// number word, firmware version, modificator) and the operations through
// which the driver, its state machine and the settings pages drive every
// module alike. The module owns its parameters; they leave the exchange
// queue when it is destroyed.
//
// Threads: the address and channel are set before the module is shared;
// the identity values are read without a lock (the parameters' words are
// atomic).
#pragma once
#include <atomic>
#include <cstdint>

#include <wx/string.h>

#include "gc/ParamInDev.h"
#include "gc/QuarlenParts.h"

class CDeviceErrorList;
class CRegKey;
class CSerialADC;

// Bus type codes of the modules.
enum QuarlenModuleType : int {
    kModImt = 1,
    kModDtp = 2,
    kModAdc = 3,
    kModGasCarrier = 16,
    kModGasHydrogenAir = 17,
    kModKran2 = 18,
    kModKran4 = 19,
    kModPodzhig = 20,
    kModFrige = 21,
    kModFlap = 22,
    kModProgIsp = 23,
    kModBoard = 31,
};

// The variant text of a module of the type by its modificator; empty for
// types without variants.
wxString GetModuleKindText(int type, unsigned modificator);

class CQuarlenParts::Modul {
public:
    Modul() = default;
    virtual ~Modul() = default;
    Modul(const Modul&) = delete;
    Modul& operator=(const Modul&) = delete;

    // ---- What the driver asks of every module ----
    // Once per pass of the state machine: timers and programmes.
    virtual void Process(CSerialADC& driver);
    // The module's bit was set in a status packet's event word.
    virtual void OnEvent() {}
    virtual void SaveSettings(const CRegKey& key) = 0;
    virtual void LoadSettings(const CRegKey& key) = 0;
    // Binds the module's parameters; overrides bind their own first and
    // then call this, which stores the address and binds the identity.
    virtual void BindParams(ParamQueue* queue, uint8_t address);
    // Unbinds what the module's firmware or variant does not have.
    virtual void DropUnsupportedParams(ParamQueue* queue);
    virtual bool IsFlameOk() { return true; }
    virtual int GetFlameControl() const { return 0; }
    // An override may add its bits to the not-ready set.
    virtual bool IsReady(uint32_t& notReady);
    virtual void SetFlameThreshold(float threshold);
    virtual float GetFlameThreshold() const { return 0.05f; }
    virtual void CheckErrors(CDeviceErrorList& errors);
    virtual void ClearErrors() {}
    virtual void OnRecordStart(int channel);
    virtual void OnRecordStop(int channel);

    // ---- Identity ----
    int GetAddress() const { return m_address; }
    int GetType() const { return m_address / 4; }
    int GetIndex() const { return m_address % 4; }
    // A detector's recording channel, 0-based; 0 for other modules.
    int GetChannel() const { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }
    // 0 while the modificator reads -2 (not known).
    unsigned GetModificator() const;
    int GetVersion() const { return m_version.GetInt(); }
    bool IsVersion0805() const { return GetVersion() > 0x804; }
    bool IsVersion1101() const { return GetVersion() > 0x1100; }
    bool IsDetector() const { return GetType() >= kModImt && GetType() <= kModAdc; }

    // ---- Gas module classes (false for other types) ----
    bool IsCarrierGasRegulator() const;
    bool IsHydrogenAirRegulator() const;
    bool IsGasIndicator() const;
    bool IsUnifiedGasModule() const;

    // ---- Texts ----
    wxString GetSerialNumberText() const;
    wxString GetSerialWordText() const;
    wxString GetSerialAddressText() const;
    wxString GetVersionText() const;
    wxString GetModificatorDecimalText() const;
    wxString GetDescription() const;
    wxString GetLongName() const;
    wxString GetShortName() const;
    // This module's entry of the instrument's composition line; k numbers
    // the detectors.
    wxString GetCompositionEntry(int k) const;

    ParamInDev& GetSerialParam() { return m_serial; }
    ParamInDev& GetVersionParam() { return m_version; }
    ParamInDev& GetModificatorParam() { return m_modificator; }

protected:
    // For a module bound without the identity parameters.
    void SetAddress(uint8_t address) { m_address = address; }

private:
    bool IsGasModule() const { return GetType() == kModGasCarrier || GetType() == kModGasHydrogenAir; }
    // "ГН", "Инд" or "ВВ" for a gas module; "ТХД" or "ДТП" for an amplifier.
    wxString GetGasWord() const;
    wxString GetDtpWord() const;

    std::atomic<int> m_address{0};
    std::atomic<int> m_channel{0};
    ParamInDev m_serial;
    ParamInDev m_version;
    ParamInDev m_modificator;
};
