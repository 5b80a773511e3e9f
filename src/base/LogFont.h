// A font described independently of any window system, with the fields of the
// Windows LOGFONT record: the chart and the reports keep their fonts in this
// form and a canvas makes a real font of it when it draws.
#pragma once
#include <cstdint>

#include <wx/string.h>

struct LogFont {
    static constexpr std::uint8_t DefaultCharset = 1;
    static constexpr std::uint8_t RussianCharset = 204;
    static constexpr int NormalWeight = 400;
    static constexpr int BoldWeight = 700;

    // Below 0: the character (em) height; above 0: the cell height (ascent
    // plus descent); both in device units of the target. 0: a default size.
    int lfHeight = 0;
    int lfWidth = 0;
    // Direction of the text line in tenths of a degree, counter-clockwise
    // (900 reads upwards); the orientation of the glyphs is kept with it.
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = NormalWeight;  // 100 .. 900
    bool lfItalic = false;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    std::uint8_t lfCharSet = DefaultCharset;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    wxString lfFaceName;

    bool operator==(const LogFont& other) const = default;

    // A point font as the framework makes it for the screen (96 pixels per
    // inch): tenths of a point become a character height of
    // -round(tenths * 96 / 720) pixels (80 -> -11, 100 -> -13).
    static LogFont PointFont(int tenthsOfPoint, const wxString& face, std::uint8_t charSet = DefaultCharset) {
        LogFont f;
        const int n = tenthsOfPoint * 96;
        f.lfHeight = -((n >= 0 ? n + 360 : n - 360) / 720);
        if (f.lfHeight > 0) f.lfHeight = -f.lfHeight;
        f.lfCharSet = charSet;
        f.lfFaceName = face;
        return f;
    }
};
