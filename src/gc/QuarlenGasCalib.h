// What the service dialogs of the gas regulators and the electrometer
// compute without their windows:
// - the flow calibration of a gas channel (`GasCalibRules`): mass flows are
//   referred to 20 C and 760 mm Hg, volumetric flows to the ambient
//   temperature and pressure; the nominal flows of the calibration points,
//   their acceptance bands and texts, the threshold of module command 33,
//   the matched set point, the two mouse-wheel fields;
// - the nozzle check (`CSoploMachine`): the regulating valve's voltage taken
//   at two test flows once four equal readings follow the previous one;
// - the electrometer's calibration stand (`CImtStandRun`): the module drives
//   the first valve board step by step and reports through a status word.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include <wx/string.h>

#include "gc/QuarlenParts.h"
#include "method/blocks/QuarlenSetGase.h"  // the gas types

// The ambient values are usable: a pressure above 0 mm Hg and a temperature
// above absolute zero (the conversions divide by both).
bool IsAmbientValid(double temperatureC, double pressureMmHg);

struct GasCalibRules {
    int gas = kGasNitrogen;
    bool hasModule = true;
    bool carrier = false;      // the channel's module is a carrier-gas regulator
    bool hydrogenAir = false;  // ... a hydrogen-air regulator
    double temperature = 20.0;  // C
    double pressure = 762.0;    // mm Hg

    double ToVolumetric(double mass) const;
    double ToMass(double volumetric) const;
    // The nominal mass flow of calibration point 0-4 (30 for others, 27
    // without a module).
    double NominalFlow(int point) const;
    // The volumetric bounds of the point's band: 0.9 and 1.1 x nominal (600
    // for points above 3 of air on a hydrogen-air channel), the upper at
    // most 1000.
    double LowerBound(int point) const;
    double UpperBound(int point) const;
    // The point whose midpoint range holds the mass flow (1-4), else -1.
    int PointIndexFor(double mass) const;
    // Strictly between the bounds, or all three 0.
    static bool InBand(double lower, double upper, double real);
    // "%.1f<" below 100, else "%.0f<"; "<%.1f" / "<%.0f" likewise.
    static wxString LowerText(double lower);
    static wxString UpperText(double upper);
    // A set mass flow above 1.1 x the nominal flow of point 3 needs module
    // command 33.
    bool NeedsCommand33(double mass) const;
    // "Подбор": the set point that brings the real mass flow to the
    // nominal one; none when the real flow is 0.
    static std::optional<double> MatchedSetpoint(double setpoint, double nominal, double realMass);
    // The valve-voltage wheel: 0.2 per notch on the volumetric value of the
    // forced voltage (a mass value), kept within 0.1-10; the new mass value.
    double WheelValveVoltage(double forcedMass, int notches) const;
    // The converter wheel: 0.1 per notch on the setting (negative counts as
    // 0), kept within 0-5.
    static double WheelConverter(double setting, int notches);
};

// The nozzle check of one gas channel, stepped on every timer tick with the
// channel's valve voltage.
class CSoploMachine {
public:
    // What one tick asks of the dialog; a missing field changes nothing.
    struct Step {
        std::optional<float> setpoint;
        std::optional<int> progress;
        std::optional<float> shownVoltage;  // into the first voltage field
        bool showResults = false;
        bool hideResults = false;
        bool rangeCheck = false;  // the first voltage is in: show its range check
    };

    // The limits of the module's firmware and of the air channel of a
    // hydrogen-air regulator; state 0, no previous reading.
    void Reset(int firmwareVersion, bool hydrogenAirAir);
    Step Tick(float voltage);

    int GetState() const { return m_state; }
    float GetLower() const { return m_lower; }
    float GetUpper() const { return m_upper; }
    float GetFirstFlow() const { return m_flow1; }
    float GetSecondFlow() const { return m_flow2; }
    float GetFirstVoltage() const { return m_voltage1; }
    float GetSecondVoltage() const { return m_voltage2; }
    float GetDelta() const { return m_voltage2 - m_voltage1; }
    bool IsRangeOk() const { return m_voltage1 >= m_lower && m_voltage1 <= m_upper; }
    bool IsDeltaOk() const { return GetDelta() >= 0 && GetDelta() <= m_deltaLimit; }

private:
    void Go(int state);
    // Counts equal readings; true at the fourth.
    bool Stable(float voltage);

    float m_lower = 4.0f, m_upper = 5.0f, m_deltaLimit = 0.40001f;
    float m_flow1 = 27.0f, m_flow2 = 100.0f;
    int m_state = 0;
    float m_previous = -1.0f;
    int m_stable = 0;
    float m_voltage1 = 0, m_voltage2 = 0;
};

// The electrometer's calibration-stand run over the module and the first
// valve board. Parameter 16 goes back to 0 when the run ends, however it ends.
class CImtStandRun {
public:
    enum class Wait { Ready, Cancelled, TimedOut };
    // How long the module may take to tell its step count.
    static constexpr uint64_t kStepsTimeoutMs = 10000;

    CImtStandRun(CQuarlenParts::DevImt& imt, CQuarlenParts::DevFlap* flap) : m_imt(imt), m_flap(flap) {}
    ~CImtStandRun() { Stop(); }
    CImtStandRun(const CImtStandRun&) = delete;
    CImtStandRun& operator=(const CImtStandRun&) = delete;

    // Checks the valve board; clears the 16 valve programmes and starts the
    // module's run (parameter 16 = 1). False with the message when refused.
    bool Start(wxString& error);
    // Waits, 100 ms at a time on the host's clock, until the step count is
    // read; pump() runs between (false: cancelled).
    Wait WaitForSteps(const std::function<bool()>& pump);
    int GetSteps() const;

    // One status word as a poll read it.
    struct Result {
        bool advance = false;   // the bar moves on by one step
        bool finished = false;  // the run is over; message and icon below
        bool error = false;
        wxString message;
    };
    Result Take(uint32_t word);
    // The module's status word as it last answered the status request
    // (parameter 17) of this run; none before its first answer.
    std::optional<uint32_t> ReadWord() const;
    // Marks the status word for exchange again.
    void RequestWord();
    // Parameter 16 = 0 (once, when started).
    void Stop();

private:
    CQuarlenParts::DevImt& m_imt;
    CQuarlenParts::DevFlap* m_flap;
    bool m_started = false;
    std::optional<uint32_t> m_last;
};
