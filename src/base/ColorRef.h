// Colours as the program stores and passes them: 0x00BBGGRR, red in the low
// byte (so 0xff0000 is blue). The window code converts them in one place
// (ToWxColour beside the chart's wxDC canvas); everything else keeps this form.
#pragma once
#include <cstdint>

using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>(r & 0xff) | (static_cast<COLORREF>(g & 0xff) << 8) | (static_cast<COLORREF>(b & 0xff) << 16);
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xff); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xff); }
