// The heated zones of the gas chromatograph: the eight zones the control
// board regulates (zone 0 the column oven with its temperature programme
// and fans) and the zone of a crane of a two-crane block. A zone mirrors its
// parameters on the exchange queue, takes the measured temperature and
// heater power from the status packets, decides readiness, notices a frozen
// reading, names itself by its role code and keeps the user's values in the
// registry.
//
// Threads: the receive thread stores the measured values; the GUI thread
// reads and sets zones. The plain values are atomic.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "gc/ParamInDev.h"
#include "gc/ParamInDevOnOff.h"
#include "gc/QuarlenParts.h"

class CRegKey;

class CQuarlenParts::Termostat {
public:
    // Service parameters are bound from this access level on.
    static constexpr int kServiceLevel = 4;

    explicit Termostat(int index);
    virtual ~Termostat() = default;
    Termostat(const Termostat&) = delete;
    Termostat& operator=(const Termostat&) = delete;

    // 1 board zone, 2 column oven, 3 crane zone.
    virtual int GetZoneKind() const { return 1; }
    // zone: the board zone's number, or the crane's offset in its block.
    virtual void BindParams(ParamQueue* queue, uint8_t address, int zone, int accessLevel);
    virtual bool IsReady() const;
    virtual float GetSetTemp() const { return m_setTemp.GetFloat(); }
    virtual void TurnOn() { m_setTemp.TurnOn(); }
    virtual void TurnOff() { m_setTemp.TurnOff(); }
    virtual void SetSetTemp(float t) { m_setTemp.SetFloat(t); }
    virtual float GetMeasuredTemp() const { return m_measured; }
    virtual int GetHeaterPower() const { return m_heaterPower; }
    virtual void LoadSettings(const CRegKey& key, int n);
    virtual void SaveSettings(const CRegKey& key, int n) const;

    // The default role code of a zone index; the index itself outside 0-7.
    static int GetDefaultRoleCode(int index);
    int GetRoleCode() const;
    void SetRoleCode(int code) { m_role.SetInt(code); }
    int GetRoleKind() const { return m_role.GetInt() >> 4; }
    int GetRoleNumber() const { return m_role.GetInt() & 15; }
    // "Зона %d" with the index while the role is still to be exchanged or
    // reads as no role (code 0).
    wxString GetRoleText() const;
    bool IsFlameDetectorZone() const;
    bool IsElectrometerZone() const;
    bool IsEcdZone() const;
    bool IsDetectorZone() const;
    bool IsRoleKind14() const { return GetRoleKind() == 14; }
    bool IsRoleKind17Or129() const { return GetRoleKind() == 17 || GetRoleKind() == 129; }

    float GetTolerance() const { return m_tolerance; }
    void SetTolerance(float t) { m_tolerance = t; }
    float GetMaxTemp() const { return m_maxTemp.GetFloat(); }
    void SetMaxTemp(float t) { m_maxTemp.SetFloat(t); }
    void SetMaxHeaterPower(float p) { m_maxHeaterPower.SetFloat(p); }
    void SetServiceMaxTemp(float t) { m_serviceMaxTemp.SetFloat(t); }
    float GetServiceMaxTemp() const { return m_serviceMaxTemp.GetFloat(); }
    void SetCommand(float c) { m_command.SetFloat(c); }
    // The regulator's service values (from access level 4), in the order of
    // the Adjustment page's table: proportional, integral and derivative
    // coefficients, thermal capacity, thermal conductance, mains-voltage
    // coefficient, overheat term.
    static constexpr int kRegulatorValues = 7;
    ParamInDev& GetRegulatorParam(int column);
    // The regulator's coefficients P, I, D (k 0-2).
    ParamInDev& GetPidParam(int k) { return k == 0 ? m_pidP : k == 1 ? m_pidI : m_pidD; }
    ParamInDev& GetMaxHeaterPowerParam() { return m_maxHeaterPower; }
    ParamInDev& GetServiceMaxTempParam() { return m_serviceMaxTemp; }

    // Once per status packet (receive thread).
    void SetMeasuredTemp(float t);
    void SetHeaterPower(uint8_t power) { m_heaterPower = power; }
    bool IsOverheated() const { return GetMeasuredTemp() > m_maxTemp.GetFloat(); }
    bool IsSensorShorted() const { return GetMeasuredTemp() < -70.0f; }
    bool IsSensorBroken() const { return GetMeasuredTemp() > 470.0f; }
    bool IsFrozen() const { return m_frozen != 0; }
    void ClearFrozen() { m_frozen = 0; }
    // 60 s (600 s for kind 12) less the whole seconds since the zone was
    // last below its set temperature by more than the tolerance.
    int GetStabilisationSecondsLeft() const;
    bool IsStabilised() const { return GetStabilisationSecondsLeft() <= 0; }

    void ResetRoleToDefault();
    void Reset();
    // Board zones: drops what the board's firmware or variant lacks.
    void DropUnsupportedParams(ParamQueue* queue, int boardVersion, unsigned boardModificator);

    int GetIndex() const { return m_index; }
    // A crane's zone learns its number when its block learns its address.
    void SetIndex(int index) { m_index = index; }
    float GetFilamentLimitTemp() const { return m_filamentLimitTemp; }
    void SetFilamentLimitTemp(float t) { m_filamentLimitTemp = t; }
    ParamInDev& GetRoleParam() { return m_role; }

protected:
    // Readiness by the temperatures: set 0, or measured within the tolerance.
    bool IsWithinTolerance(float measured) const;
    // The registry's zone values of zone n.
    void LoadZoneValues(const CRegKey& key, int n);
    void SaveZoneValues(const CRegKey& key, int n) const;

    ParamInDevOnOff m_setTemp;
    std::atomic<float> m_measured{0.0f};
    std::atomic<float> m_filamentLimitTemp{0.0f};
    std::atomic<float> m_tolerance{1.0f};
    ParamInDev m_role;
    ParamInDev m_maxTemp;
    ParamInDev m_command;
    std::atomic<uint8_t> m_heaterPower{0};
    std::atomic<uint64_t> m_belowSetMs{0};
    ParamInDev m_pidP, m_pidI, m_pidD;
    ParamInDev m_pidIntegralLimit;
    ParamInDev m_pidMains;
    ParamInDev m_pidTe, m_pidTp;
    ParamInDev m_maxHeaterPower;
    ParamInDev m_serviceMaxTemp;
    std::atomic<int> m_equalReadings{0};
    std::atomic<int> m_frozen{0};
    std::atomic<int> m_index;
    ParamInDev m_constPower;
    ParamInDev m_constPowerOn;
};

// The column oven, zone 0: a programme of up to five steps and two fans.
class CQuarlenParts::TermostatK : public CQuarlenParts::Termostat {
public:
    TermostatK();

    int GetZoneKind() const override { return 2; }
    void BindParams(ParamQueue* queue, uint8_t address, int zone, int accessLevel) override;
    bool IsReady() const override;
    float GetSetTemp() const override { return m_programSetpoint; }
    void TurnOn() override { m_t1.TurnOn(); }
    void TurnOff() override { m_t1.TurnOff(); }
    void SetSetTemp(float t) override { m_t1.SetFloat(t); }
    void LoadSettings(const CRegKey& key, int n) override;
    void SaveSettings(const CRegKey& key, int n) const override;

    // Blowing fan 100 without silent mode; otherwise 50 below 255 degrees
    // of the programme's maximum (250 once at 100), 100 from there.
    void UpdateFanMode();
    void SetSilentFan(int silent);
    int GetSilentFan() const { return m_silentFan; }
    float GetProgramMaxTemp() const;
    bool IsIsothermal() const { return m_rate[0].GetFloat() == 0.0f; }
    void SetProgramSetpoint(float t) { m_programSetpoint = t; }
    void SetCoolingPresent(bool present) { m_coolingPresent = present; }

    ParamInDevOnOff& GetT1() { return m_t1; }
    // Steps 2-5 (i 0-3), holds 1-5 (i 0-4), rates V12-V45 (i 0-3).
    ParamInDev& GetStepTemp(int i) { return m_temp[static_cast<size_t>(i)]; }
    ParamInDev& GetHold(int i) { return m_hold[static_cast<size_t>(i)]; }
    ParamInDev& GetRate(int i) { return m_rate[static_cast<size_t>(i)]; }
    ParamInDev& GetBlowingFan() { return m_blowFan; }
    ParamInDev& GetExhaustFan() { return m_escapeFan; }
    // The programme term of the regulator (from access level 4).
    ParamInDev& GetProgramTerm() { return m_programIntegral; }

private:
    ParamInDevOnOff m_t1;
    std::array<ParamInDev, 4> m_temp;
    std::array<ParamInDev, 5> m_hold;
    std::array<ParamInDev, 4> m_rate;
    ParamInDev m_programIntegral;
    std::atomic<int> m_silentFan{1};
    ParamInDev m_blowFan;
    ParamInDev m_escapeFan;
    std::atomic<bool> m_coolingPresent{false};
    std::atomic<float> m_programSetpoint{0.0f};
};

// The zone of a crane of a two-crane block; its measured temperature and
// heater power are parameters read from the block.
class CQuarlenParts::TermostatKran : public CQuarlenParts::Termostat {
public:
    // index: the zone's registry number (fallback name and default role).
    explicit TermostatKran(int index) : Termostat(index) {}

    int GetZoneKind() const override { return 3; }
    void BindParams(ParamQueue* queue, uint8_t address, int offset, int accessLevel) override;
    bool IsReady() const override;
    float GetMeasuredTemp() const override { return m_measuredParam.GetFloat(); }
    int GetHeaterPower() const override { return m_heaterPowerParam.GetInt(); }
    // Blocks below version 5.01 have no heater power limit nor service maximum.
    virtual void DropUnsupportedParams(ParamQueue* queue, int blockVersion);
    // Marks the measured temperature and heater power for reading again.
    void RequestReadings() {
        m_measuredParam.SetDirty();
        m_heaterPowerParam.SetDirty();
    }

private:
    ParamInDev m_measuredParam;
    ParamInDev m_heaterPowerParam;
};

// The eight zones of the control board.
class CQuarlenParts::TermostatSet {
public:
    static constexpr int kZones = 8;

    TermostatSet();
    void DeleteAll();
    // 0-7 that zone; 16 and above the first zone of that role code; else null.
    Termostat* GetZone(int n) const;
    TermostatK* GetColumnOven() const;
    int FindZoneIndexByRole(int code) const;
    void BindAll(ParamQueue* queue, uint8_t address, int accessLevel);
    void DropUnsupportedAll(ParamQueue* queue, int version, unsigned modificator);
    void LoadAll(const CRegKey& key);
    void SaveAll(const CRegKey& key) const;
    void ResetAll();
    void ResetAllRolesToDefault();
    void ResetUpperRolesToDefault();
    bool AreRolesRead() const;
    bool AreAllReady() const;
    void ClearAllSetTemps();
    void SetAllZonesCommand(float command);
    bool AnyReadingFrozen() const;
    void ClearFrozenFlags();
    // Role number n (1-based, as the role code's low four bits + 1 = n + 1
    // for detector channel n) among the zones of a class.
    Termostat* FindFlameDetectorZone(int n) const;
    Termostat* FindElectrometerZone(int n) const;
    Termostat* FindConductivityDetectorZone(int n) const;
    // The role text of detector channel n's zone, else "Канал %d".
    wxString GetChannelZoneName(int n) const;
    wxString GetTemperaturesText() const;

private:
    template <class Test>
    Termostat* FindByNumber(int n, Test test) const;

    std::array<std::unique_ptr<Termostat>, kZones> m_zones;
};
