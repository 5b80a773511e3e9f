// The stored values of the page of the liquid autosampler "ДАЖ-Ровел" that is
// attached to the gas chromatograph.
#pragma once
#include <cstdint>

class CArchive;

class QuarlenRovel {
public:
    void CopyFrom(const QuarlenRovel& other) { *this = other; }
    // Autosampler values of the instrument block.
    void Serialize(CArchive& ar, int version);

    bool operator==(const QuarlenRovel&) const = default;

    int32_t m_firstVial = 0;      // "Начальная виала"
    int32_t m_lastVial = 0;       // "Конечная виала"
    int32_t m_injections = 0;     // "Число вводов"
    int32_t m_pumpStrokes = 0;    // "Количество прокачек"
    int32_t m_topWash = 0;        // "Промывка сверху", s
    int32_t m_drawSpeed = 0;      // "Скорость набора", ul/s
    int32_t m_injectSpeed = 0;    // "Скорость ввода", ul/s
    int32_t m_injectTime = 0;     // "Время ввода", s
    float m_sampleVolume = 0;     // "Объём пробы", ul
    int32_t m_comPort = 1;        // 0..11 for "COM1".."COM12"
    int32_t m_channel = 0;        // 0 "канал 1", 1 "канал 2"
};
