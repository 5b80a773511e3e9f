// The ignition board, the cooling board and the programmable evaporator.
// Gas regulators, crane blocks and valve boards have headers of their own.
#pragma once
#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "gc/QuarlenModul.h"

// A module whose settings are its identity alone.
class CQuarlenIdentityModul : public CQuarlenParts::Modul {
public:
    void SaveSettings(const CRegKey&) override {}
    void LoadSettings(const CRegKey&) override {}
};

// An additional ignition board, or with an odd modificator the board that
// switches the 300 V supply off; one timed command (seconds).
class CQuarlenParts::DevPodzhig : public CQuarlenIdentityModul {
public:
    static constexpr float kSwitchOffSeconds = 9.0f;

    void BindParams(ParamQueue* queue, uint8_t address) override;
    bool IsSwitchOffBoard() const { return (GetModificator() & 1) != 0; }
    // Ignition boards only.
    void Ignite(float seconds);
    // Switch-off boards only.
    void Switch300VOff();

private:
    ParamInDev m_command;
};

// The cooling board: its values come from the status packets.
class CQuarlenParts::DevFrige : public CQuarlenIdentityModul {
public:
    void SetCoolantTemperature(float t) { m_coolant = t; }
    void SetPumpVoltage(float v) { m_pump = v; }
    float GetCoolantTemperature() const { return m_coolant; }
    float GetPumpVoltage() const { return m_pump; }

private:
    std::atomic<float> m_coolant{0.0f};
    std::atomic<float> m_pump{0.0f};
};

// The programmable evaporator: a heated injector running a programme of up
// to ten points (temperature, seconds from the start), which the user
// writes as a short text, synchronised with a recording channel.
class CQuarlenParts::DevProgIsp : public CQuarlenParts::Modul {
public:
    static constexpr int kPoints = 10;
    static constexpr float kEndMark = 2000000.0f;
    static constexpr uint32_t kNotReadyBit = 0x1000000;
    static constexpr uint64_t kRereadMs = 10000;

    DevProgIsp();

    void Process(CSerialADC& driver) override;
    void ProcessAt(uint64_t nowMs);
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    void BindParams(ParamQueue* queue, uint8_t address) override;
    bool IsReady(uint32_t& notReady) override;

    wxString GetProgramText() const;
    void SetProgramText(const wxString& text);
    // Writes the points anew from the text: temperature, hold (minutes) and
    // rate (degrees a minute) in threes; with a "/" a start temperature and
    // pairs of temperature and time (seconds). The point after the last
    // holds the end mark; a text needing more than ten points is cut after
    // the tenth, which takes the end mark, with a warning in the work log.
    void ParseProgramText();
    void ClearProgram();
    double GetTolerance() const { return m_tolerance; }
    void SetTolerance(double t) { m_tolerance = t; }
    void SetSyncChannel(int channel);
    int GetSyncChannel() const;
    float GetCurrentSetTemperature() const { return m_setNow.GetFloat(); }
    float GetCurrentTemperature() const { return m_tempNow.GetFloat(); }
    float GetHeating() const { return m_heating.GetFloat(); }

    // Point k (0-9): temperature and time parameters (point 0 has no time
    // on the bus; its slot stays unbound).
    ParamInDev& GetPointTemp(int k) { return m_pointTemp[static_cast<size_t>(k)]; }
    ParamInDev& GetPointTime(int k) { return m_pointTime[static_cast<size_t>(k)]; }
    ParamInDev& GetCurrentTempParam() { return m_tempNow; }
    ParamInDev& GetCurrentSetParam() { return m_setNow; }
    ParamInDev& GetSyncChannelsParam() { return m_syncChannels; }
    // The regulator's coefficients P, I, D (k 0-2) and the temperature
    // calibration command, bound from the service level on.
    ParamInDev& GetPidParam(int k) { return k == 0 ? m_pidP : k == 1 ? m_pidI : m_pidD; }
    ParamInDev& GetCalibrationParam() { return m_calibration; }

private:
    // The next number of the text from the read position; false at the end.
    bool NextNumber(double& x);
    // Point writes that never pass the tenth point; a write past it marks
    // the text as cut.
    void SetTemp(int k, float t);
    void SetTime(int k, float t);
    // The end mark into point k's time, or the tenth's when cut.
    void EndProgram(int k);

    ParamInDev m_pidP, m_pidI, m_pidD;
    ParamInDev m_calibration;
    ParamInDev m_setNow;
    ParamInDev m_tempNow;
    ParamInDev m_heating;
    ParamInDev m_syncChannels;
    ParamInDev m_param28;
    ParamInDev m_display;
    std::array<ParamInDev, kPoints> m_pointTemp;
    std::array<ParamInDev, kPoints> m_pointTime;
    std::atomic<double> m_tolerance{0.0};
    // The text and its reader: the settings page and the registry load.
    mutable std::mutex m_textLock;
    std::string m_text;
    size_t m_readPos = 0;
    bool m_cut = false;
    std::atomic<uint64_t> m_lastRereadMs{0};
    std::atomic<ParamQueue*> m_queue{nullptr};
};
