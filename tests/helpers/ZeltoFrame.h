// A frame of the spectrophotometric detector, as its fake instruments send
// it: the header, the signal (thousandths), the event byte, the wavelength
// and coefficient it works at, and both sums.
#pragma once
#include <cstdint>
#include <string>

#include "devices/zelto/Zelto.h"

inline std::string ZeltoFrame(int32_t signal, int event, int32_t wavelength, int32_t coefficient) {
    uint8_t f[CZelto::kFrameSize] = {0xAB, 0xAB, 0x00, 0x55};
    auto put = [&](int at, int32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    };
    put(4, signal);
    f[8] = static_cast<uint8_t>(event);
    for (int i = 0; i < 9; ++i) f[9] += f[i];
    f[10] = 0x77;
    put(22, wavelength);
    put(26, 0x01020304);
    put(30, coefficient);
    for (int i = 10; i < 38; ++i) f[38] += f[i];
    return std::string(reinterpret_cast<const char*>(f), sizeof f);
}

// A command to the detector as the bytes it receives.
inline std::string ZeltoBytes(const CZelto::Command& c) {
    return std::string(reinterpret_cast<const char*>(c.data()), c.size());
}
