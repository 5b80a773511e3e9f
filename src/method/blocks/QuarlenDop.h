// The stored values of the gas chromatograph's Additional page: protection
// limits and tolerances of the heated zones, gas tolerances, ignition, flame
// levels, thermal-conductivity bridges, detector inversion, fan and flap
// options, readiness time, the attached autosampler and the start sources.
#pragma once
#include <array>
#include <cstdint>

class CArchive;

class QuarlenDop {
public:
    static constexpr int kZoneCount = 8;
    static constexpr int kStartSourceCount = 8;

    QuarlenDop();

    void CopyFrom(const QuarlenDop& other) { *this = other; }
    // Additional page values of the instrument block.
    void Serialize(CArchive& ar, int version);

    bool operator==(const QuarlenDop&) const = default;

    std::array<float, kZoneCount> m_maxTemp{};    // overheat limit, deg C
    std::array<float, kZoneCount> m_tolerance{};  // deg C, 0..5
    std::array<float, 4> m_bridgeVoltage{};       // thermal-conductivity detectors, V
    // Per start source: bit i set starts recording channel i + 1.
    std::array<int32_t, kStartSourceCount> m_startMask{};
    float m_flowTolerance = 1.0f;
    std::array<float, 4> m_flameLevel{};          // flame detection level, mV
    int32_t m_columnBelowDetector = 0;            // option "Tкол < Tдет"
    float m_pressureTolerance = 0.05f;
    int32_t m_ignitionAttempts = 5;               // 0..10
    std::array<int32_t, 4> m_inversion{};         // detectors 0..3
    int32_t m_rovelUse = 0;                       // "ДАЖ-Ровел" attached
    std::array<float, 4> m_bridgeBalance{};       // -100..100
    int32_t m_closeFlap = 0;                      // "Закрыть заслонку"
    int32_t m_silentMode = 1;                     // "Тихий режим"
    int32_t m_fastBlowOut = 1;                    // "Быстрый выдув"
    int32_t m_readinessTime = 10;                 // s
};
