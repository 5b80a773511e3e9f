// The detector modules of the bus: the electrometer of flame and
// electron-capture detectors, the amplifier of a thermal-conductivity
// detector and the plain ADC module. Each serves the recording channel of
// its number and scales the raw values of that channel by its factor. The
// driver hands a reading from every fast data packet on its receive thread
// while the state machine and the settings pages read the signal and set
// the detector, so the plain values are atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "gc/ParamInDevOnOff.h"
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
    // The raw value times the module's scale (an inverted amplifier's
    // signal keeps the raw sign; its recorded samples take GetFactor's).
    void SetSignal(float raw) { m_signal = static_cast<float>(static_cast<double>(raw) * m_factor); }
    int IsOn() const { return m_on; }

protected:
    // Service parameters are bound from this access level of the program on.
    static bool IsServiceLevel();

private:
    std::atomic<float> m_signal{0.0f};
    const double m_factor;
    std::atomic<int> m_on{0};
};

// Electrometer of flame and electron-capture detectors.
class CQuarlenParts::DevImt : public CQuarlenParts::DevDetector {
public:
    // Re-read period of the 300 V supply.
    static constexpr uint64_t kRereadMs = 10000;

    // The module answers the stand's status request (17) with its status word.
    DevImt() : DevDetector(1e13) { m_standCommand.SetAnswerKept(true); }

    void Process(CSerialADC& driver) override;
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    void BindParams(ParamQueue* queue, uint8_t address) override;
    void DropUnsupportedParams(ParamQueue* queue) override;
    bool IsFlameOk() override;
    int GetFlameControl() const override { return m_flameControl; }
    void SetFlameThreshold(float threshold) override { m_flameThreshold = threshold; }
    float GetFlameThreshold() const override { return m_flameThreshold; }
    void SetPolarity(int inverted) override { m_polarity.SetFloat(inverted ? 1.0f : 0.0f); }
    int GetPolarity() const override { return m_polarity.GetFloat() != 0.0f ? 1 : 0; }
    void SetFlameControl(int on) override { m_flameControl = on; }
    bool Is300VMeasured() const override { return IsEcdVariant() && GetVersion() > 0x301; }
    double Get300VValue() const override { return m_supply300.GetFloat(); }

    bool IsEcdVariant() const;
    bool IsStandVariant() const;
    bool Is80HzVariant() const;
    // The periodic work, with the time given (tests and the driver's pass).
    void ProcessAt(uint64_t nowMs);
    ParamInDev& GetSupply300() { return m_supply300; }
    ParamInDev& GetTimeConstantParam() { return m_timeConstant; }
    ParamInDev& GetDivisionParam() { return m_division; }
    ParamInDev& GetCalibrate300Param() { return m_calibrate300; }
    // The calibration stand: run command (16), the status request (17),
    // whose answer is the status word, step count (18).
    ParamInDev& GetStandFlagParam() { return m_standFlag; }
    ParamInDev& GetStandCommandParam() { return m_standCommand; }
    ParamInDev& GetStandCounterParam() { return m_standCounter; }
    // The 80 Hz data flag (the fast single-channel mode).
    void SetFast80Hz(bool on) { m_flag80Hz.SetInt(on ? 1 : 0); }

private:
    ParamInDev m_polarity;
    ParamInDev m_timeConstant;
    ParamInDev m_division;
    ParamInDev m_supply300;
    ParamInDev m_calibrate300;
    ParamInDev m_standFlag;
    ParamInDev m_standCommand;
    ParamInDev m_standCounter;
    ParamInDev m_flag80Hz;
    std::atomic<float> m_flameThreshold{0.05f};
    std::atomic<int> m_flameControl{1};
    std::atomic<uint64_t> m_lastRereadMs{0};
};

// Amplifier of a thermal-conductivity (or thermochemical) detector.
class CQuarlenParts::DevDtp : public CQuarlenParts::DevDetector {
public:
    // The filament type that reads "not read yet".
    static constexpr int kFilamentNotRead = 99;

    DevDtp() : DevDetector(1000.0) {}

    void OnEvent() override { m_status.SetDirty(); }
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    void BindParams(ParamQueue* queue, uint8_t address) override;
    void DropUnsupportedParams(ParamQueue* queue) override;
    bool IsReady(uint32_t& notReady) override;
    void CheckErrors(CDeviceErrorList& errors) override;
    void SetOn(int on) override;
    double GetFactor() const override { return m_inverted ? -DevDetector::GetFactor() : DevDetector::GetFactor(); }
    void SetPolarity(int inverted) override { m_inverted = inverted; }
    int GetPolarity() const override { return m_inverted; }

    bool IsUmFactorVariant() const { return (GetModificator() & 8) != 0; }
    void SetBridgeVoltage(float volts);
    float GetBridgeVoltage() const;
    float ReadBridgeCurrent();
    float GetBridgeBalance() const { return m_balance.GetFloat(); }
    void SetBridgeBalance(float balance) { m_balance.SetFloat(balance); }
    // The highest bridge voltage the amplifier allows (V); 0 while unknown.
    float GetMaxBridgeVoltage() const;
    // The status with the protection latch: after a trip (1) it reads 1
    // until the amplifier returns to 0, also while it prepares (2).
    int GetStatus();
    // The filament protection limit: type 4 runs 80 degrees hotter, 400 at most.
    void SetMaxFilamentTemp(float t);
    void SwitchBridgeOn();
    void SwitchBridgeOff() { m_bridge.TurnOff(); }
    void ResetBridge() { m_bridge.Reset(); }
    bool IsBridgeOff() const { return !m_bridge.IsOn(); }
    wxString GetFilamentTypeText() const;
    bool GetWaitHotZone() const { return m_waitHotZone; }
    void SetWaitHotZone(bool wait) { m_waitHotZone = wait; }

    ParamInDevOnOff& GetBridgeParam() { return m_bridge; }
    ParamInDev& GetStatusParam() { return m_status; }
    ParamInDev& GetFilamentTypeParam() { return m_filamentType; }
    ParamInDev& GetMaxFilamentTempParam() { return m_maxFilamentTemp; }
    // The service dialog's values: time constant (10), bridge voltage limit
    // (9), balance switch-off (14), range stitching command (15), division
    // coefficient (16) and the two filament temperatures (17, 18).
    ParamInDev& GetTimeConstantParam() { return m_timeConstant; }
    ParamInDev& GetMaxBridgeVoltageParam() { return m_maxBridgeVoltage; }
    ParamInDev& GetBalanceOffParam() { return m_balanceOff; }
    ParamInDev& GetStitchParam() { return m_stitch; }
    ParamInDev& GetDivisionParam() { return m_division; }
    ParamInDev& GetFilamentTempParam(int i) { return i == 0 ? m_filamentTemp1 : m_filamentTemp2; }

private:
    ParamInDevOnOff m_bridge;
    ParamInDev m_bridgeCurrent;
    ParamInDev m_maxFilamentTemp;
    ParamInDev m_status;
    ParamInDev m_filamentType;
    ParamInDev m_balance;
    ParamInDev m_maxBridgeVoltage;
    ParamInDev m_timeConstant;
    ParamInDev m_balanceOff;
    ParamInDev m_stitch;
    ParamInDev m_division;
    ParamInDev m_filamentTemp1;
    ParamInDev m_filamentTemp2;
    std::atomic<int> m_inverted{0};
    std::atomic<int> m_latch{0};
    std::atomic<bool> m_waitHotZone{true};
};

// The text of a filament type: "Unknown spiral" for types not in the table.
wxString GetFilamentTypeName(int type);

// Plain ADC module.
class CQuarlenParts::DevADC : public CQuarlenParts::DevDetector {
public:
    DevADC() : DevDetector(1000.0) {}

    void BindParams(ParamQueue* queue, uint8_t address) override;
    void DropUnsupportedParams(ParamQueue* queue) override;
    void SendCalibrationCommand(double value) { m_calibration.SetFloat(static_cast<float>(value)); }
    ParamInDev& GetTimeConstantParam() { return m_timeConstant; }

private:
    ParamInDev m_timeConstant;
    ParamInDev m_calibration;
};
