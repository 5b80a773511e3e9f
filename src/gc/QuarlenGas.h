// The gas regulators: a module of two gas channels on the carrier-gas (type
// 16) or hydrogen-air (type 17) bus position. A channel keeps its set point,
// gas type and mode in parameters the exchange queue sends to the module,
// takes the measured flow, pressures and valve voltage from the status
// packets, judges its readiness and gas supply, and in the programmed modes
// follows its gas programme over the analysis time. The carrier-gas
// formulas of a capillary column convert between inlet pressure, linear
// velocity and column flow.
//
// Threads: the receive thread stores the measured values and runs Process,
// readiness and the fault check; the GUI thread reads and sets channels.
// The channel's plain values are atomic; its programme and role name are
// under the channel's lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include <wx/string.h>

#include "gc/ParamInDev.h"
#include "gc/ParamInDevGaseSet.h"
#include "gc/QuarlenModul.h"
#include "method/blocks/QuarlenGasProgramm.h"

// ---- Carrier-gas physics (gauge pressure in kgf/cm2, taken as atm) ----
// Average linear velocity (cm/s) in a column of the inner diameter (mm) and
// length (m) at the inlet pressure, for a gas of the viscosity (poise).
double ComputeLinearVelocity(double diameterMm, double viscosity, double lengthM, double pressure);
// The inlet pressure between 1e-5 and 10 that gives the velocity, by
// bisection to 1e-5; 0 when no pressure in that range reaches it.
double ComputePressureForVelocity(double diameterMm, double viscosity, double lengthM, double velocity);
// Column outlet flow (cm3/min at 25 C and atmospheric pressure).
double ComputeColumnFlow(double diameterMm, double viscosity, double lengthM, double pressure, double temperatureC);
// Viscosity (poise) of gas type 0-5 at the temperature (C); 1.0 for others.
double GetGasViscosity(int gasType, double temperatureC);
// "Азот", "Гелий", "Аргон", "Водород", "Воздух", "Метан"; "Unknown".
wxString GetGasName(int gasType);
// The unit of a mode's set point: "кгс/см2", "см/сек" or "см3/мин".
wxString GetGasUnitsName(int mode);
// The mode's short name for the status line ("Q", "Pout" ...).
wxString GetGasModeName(int mode);

class CQuarlenParts::GasChannel {
public:
    // Modes (the set point's gas mode).
    enum Mode : int {
        ModeFlow = 0,
        ModePout = 1,
        ModeVelocity = 2,
        ModeFlowProgram = 3,
        ModePoutProgram = 4,
        ModeVelocityProgram = 5,
        ModeIndicator = 13,
        ModeEconomy = 14,
        ModeSplit = 15,
        ModePin = 18,
    };
    // Configuration flags.
    static constexpr int kFlagModuleFeature = 1;
    static constexpr int kFlagIndicator = 8;
    // Not-ready bits.
    static constexpr uint32_t kNoGasBit = 0x10000;
    static constexpr uint32_t kFlowLimitBit = 0x400000;
    // The lack-of-gas condition must last this long (host's clock).
    static constexpr uint64_t kSupplyDelayMs = 30000;
    // Parameter number offsets from the channel's base.
    enum Param : int {
        ParSetpoint = 1,
        ParGasType = 5,
        ParDeviceMode = 6,
        ParFlags = 10,
        ParCalibFlow = 11,
        ParCalibPin = 12,
        ParCalibPout = 13,
        ParPout = 14,
        ParFeedbackTest = 17,
        ParMaxProgramFlow = 34,
        ParMaxPressure = 35,
        ParForcedValve = 40,
        ParPin = 43,
    };

    GasChannel();
    GasChannel(const GasChannel&) = delete;
    GasChannel& operator=(const GasChannel&) = delete;

    // ---- Binding (by the owning module) ----
    void BindParams(ParamQueue* queue, uint8_t address, int base);
    void DropUnsupportedParams(ParamQueue* queue, unsigned modificator, int version);
    void SetOwner(DevGas2* owner) { m_owner = owner; }
    DevGas2* GetOwner() const { return m_owner; }
    void SetStatusSlot(int slot) { m_statusSlot = slot; }
    int GetStatusSlot() const { return m_statusSlot; }
    void SetProgrammCode(int code);

    // ---- Mode ----
    // 13 whenever the flags make the channel an indicating one.
    float GetMode() const;
    void SetMode(float mode);
    // The flags make the channel indicate only.
    bool IsOff() const;
    // Flag value 1 on a module of firmware above 0x1000.
    bool IsModuleFeature() const;
    int GetConfigFlags() const { return m_flags.GetInt(); }
    // The flags have been read from the module (the status packets scale
    // the pressures by them).
    bool AreFlagsRead() const { return !m_flags.IsPendingSet(); }

    // ---- Set points ----
    float GetSetpoint() const { return m_setpoint.GetFloat(); }
    float GetSetpointByMode(int mode) const;
    float GetCurrentSetpoint() const { return GetSetpointByMode(static_cast<int>(GetMode())); }
    void SetSetpoint(float value);
    float GetInletPressureSetpoint() const { return m_pinSet.GetFloat(); }
    float GetOutletPressureSetpoint() const { return m_poutSet.GetFloat(); }
    void SetInletPressureSetpoint(float p) { m_pinSet.SetFloat(p); }
    void SetOutletPressureSetpoint(float p) { m_poutSet.SetFloat(p); }
    // The maximum pressure (kgf/cm2).
    float GetParam35() const { return m_maxPressure.GetFloat(); }
    void SetParam35(float p) { m_maxPressure.SetFloat(p); }
    // Calibration commands: flow, inlet pressure, outlet pressure.
    void SetCommandC(float x) { m_calibFlow.SetFloat(x); }
    void SetCommandA(float x) { m_calibPin.SetFloat(x); }
    void SetCommandB(float x) { m_calibPout.SetFloat(x); }
    // The regulator's feedback test.
    void SetOnOff(int on) { m_feedbackTest.SetInt(on); }
    float GetTargetVelocity() const { return m_targetVelocity; }
    void SetTargetVelocity(float v) { m_targetVelocity = v; }

    // ---- Measured values (the status packets) ----
    float GetMeasuredByMode(int mode) const;
    float GetCurrentMeasured() const { return GetMeasuredByMode(static_cast<int>(GetMode())); }
    // "%.3f" in modes 1, 4, 18; "%.1f" otherwise.
    wxString GetMeasuredText() const;
    wxString GetSetpointText() const;
    float GetFlowMeasured() const { return m_flow; }
    float GetValveVoltage() const { return m_valveVoltage; }
    float GetPinMeasured() const { return m_pin; }
    float GetPoutMeasured() const { return m_pout; }
    void SetFlowMeasured(float x) { m_flow = x; }
    void SetValveVoltage(float x) { m_valveVoltage = x; }
    void SetPinMeasured(float x) { m_pin = x; }
    void SetPoutMeasured(float x) { m_pout = x; }

    // ---- Gas and column ----
    int GetGasType() const;
    void SetGasType(int type) { m_gasType.SetFloat(static_cast<float>(type)); }
    wxString GetGasTypeName() const { return GetGasName(GetGasType()); }
    float GetColumnId() const { return m_columnId; }
    float GetColumnLen() const { return m_columnLen; }
    float GetCoefficientOfDiv() const { return m_splitCoefficient; }
    void SetColumnId(float mm) { m_columnId = mm; }
    void SetColumnLen(float m) { m_columnLen = m; }
    void SetCoefficientOfDiv(float k) { m_splitCoefficient = k; }
    float GetColumnTemperature() const { return m_columnTemp; }
    void SetColumnTemperature(float t) { m_columnTemp = t; }
    double GetViscosity(double temperatureC) const { return GetGasViscosity(GetGasType(), temperatureC); }
    double GetPressureForVelocity(double temperatureC) const;
    double GetLinearVelocity() const;

    // ---- Tolerances and checks ----
    float GetFlowTolerance() const { return m_flowTolerance; }
    void SetFlowTolerance(float t) { m_flowTolerance = t; }
    float GetPressureTolerance() const { return m_pressureTolerance; }
    void SetPressureTolerance(float t) { m_pressureTolerance = t; }
    // The flow limit in the pressure modes (0: none).
    float GetFlowLimit() const { return m_flowLimit; }
    void SetFlowLimit(float f) { m_flowLimit = f; }
    bool IsCheckGas() const { return m_checkGas != 0; }
    void SetCheckGas(bool check) { m_checkGas = check ? 1 : 0; }
    // True while the supply is in order; a lack of gas lasting 30 s adds
    // kNoGasBit.
    bool CheckSupply(uint32_t& notReady);
    bool IsReady(uint32_t& notReady);

    // ---- Owner's class ----
    bool IsCarrierGas() const;
    bool IsHydrogenAir() const;
    bool IsUnifiedModule() const;

    wxString GetRoleName() const;
    void SetRoleName(const wxString& name);

    // A copy of the programme / the programme replaced (its code kept).
    GasProgramm GetProgramm() const;
    void SetProgramm(const GasProgramm& programm);

    // ---- Periodic work and settings ----
    // Column temperature from the column oven, programme time from the
    // analysis start while the driver's state is 6-14, then the set point
    // by the mode.
    void Process(CSerialADC& driver);
    // The same with what the driver gives: programme minutes, the column
    // oven's temperature and set temperature (null: unknown) and the list
    // for the split flow's preceding channel (null: none).
    void ProcessWith(double programMinutes, const float* ovenTemp, const float* ovenSetTemp, const ModulList* list);
    void SaveSettings(const CRegKey& key) const;
    void LoadSettings(const CRegKey& key);

    // The parameters the state machine and the settings pages drive.
    ParamInDevGaseSet& GetSetpointParam() { return m_setpoint; }
    ParamInDev& GetDeviceModeParam() { return m_deviceMode; }
    ParamInDev& GetFlagsParam() { return m_flags; }
    ParamInDev& GetGasTypeParam() { return m_gasType; }
    ParamInDev& GetMaxPressureParam() { return m_maxPressure; }
    ParamInDev& GetMaxProgramFlowParam() { return m_maxProgramFlow; }
    ParamInDev& GetForcedValveParam() { return m_forcedValve; }
    // The service parameter at the offset from the channel's base (the
    // calibration commands, loop coefficients, feedback test, maximum flow
    // at constant pressure, forced valve voltage, converter setting); null
    // for another offset.
    ParamInDev* GetServiceParam(int offset);
    // The value the set point last sent.
    float GetSentSetpoint() const { return m_setpoint.ParamInDev::GetFloat(); }

private:
    int GetModeInt() const { return static_cast<int>(GetMode()); }
    // The set point that decides readiness of a module's channel.
    bool HasZeroSetpoint() const;
    friend class DevGas2;

    ParamInDevGaseSet m_setpoint;
    ParamInDev m_poutSet;
    ParamInDev m_pinSet;
    ParamInDev m_flags;
    ParamInDev m_deviceMode;
    ParamInDev m_gasType;
    ParamInDev m_calibFlow, m_calibPin, m_calibPout;
    ParamInDev m_poutP, m_poutI, m_poutD;
    ParamInDev m_pinP, m_pinI, m_pinD;
    ParamInDev m_feedbackTest;
    ParamInDev m_maxPressureFlow;
    ParamInDev m_maxProgramFlow;
    ParamInDev m_forcedValve;
    ParamInDev m_maxPressure;
    ParamInDev m_param50;
    std::atomic<float> m_flow{0.0f};
    std::atomic<float> m_valveVoltage{0.0f};
    std::atomic<float> m_pin{0.0f};
    std::atomic<float> m_pout{0.0f};
    std::atomic<float> m_flowTolerance{0.1f};
    std::atomic<float> m_pressureTolerance{0.05f};
    std::atomic<float> m_columnTemp{20.0f};
    std::atomic<float> m_columnLen{10.0f};
    std::atomic<float> m_flowLimit{0.0f};
    std::atomic<float> m_columnId{1.0f};
    std::atomic<float> m_targetVelocity{0.0f};
    std::atomic<DevGas2*> m_owner{nullptr};
    std::atomic<int> m_statusSlot{0};
    std::atomic<float> m_splitCoefficient{0.0f};
    std::atomic<int> m_checkGas{1};
    std::atomic<uint64_t> m_supplyTimerMs{0};
    std::atomic<int> m_supplyLatched{0};
    std::atomic<float> m_mode{0.0f};
    // The channel's parameter base and its module's address byte (the
    // registry names).
    std::atomic<int> m_base{0};
    std::atomic<int> m_address{0};
    // The programme and the role name.
    mutable std::mutex m_lock;
    GasProgramm m_programm;
    wxString m_roleName;
};

class CQuarlenParts::DevGas2 : public CQuarlenParts::Modul {
public:
    // Channel 1's parameters lie this far above channel 0's.
    static constexpr int kChannel1Base = 0x2000;

    DevGas2();

    void Process(CSerialADC& driver) override;
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    void BindParams(ParamQueue* queue, uint8_t address) override;
    void DropUnsupportedParams(ParamQueue* queue) override;
    // Both channels ready, or with a zero set point; channel 1 is asked only
    // when channel 0 counts as ready.
    bool IsReady(uint32_t& notReady) override;
    // Fault 87 for a channel whose inlet pressure is above its maximum.
    void CheckErrors(CDeviceErrorList& errors) override;

    GasChannel& GetChannel(int k) { return k == 0 ? m_channel0 : m_channel1; }
    const GasChannel& GetChannel(int k) const { return k == 0 ? m_channel0 : m_channel1; }
    // Module command 33 (settings pages) and 36 (calibration enable).
    ParamInDev& GetCommand33() { return m_command33; }
    ParamInDev& GetCommand36() { return m_command36; }

private:
    GasChannel m_channel0;
    GasChannel m_channel1;
    ParamInDev m_command33;
    ParamInDev m_command36;
};
