#include "views/ui/ToolCursors.h"

#include <cstdlib>

#include <wx/image.h>

namespace {

constexpr int kSize = 32;
constexpr int kCentre = 15;

// A 32 x 32 cursor: a vertical bar through the hot spot with an arrow to
// either side. The arrowheads are outlined for a bound that can be taken and
// filled for one being dragged. Black on a white rim, the rest transparent.
wxCursor MakeBoundCursor(bool filled) {
    wxImage image(kSize, kSize);
    image.SetRGB(wxRect(0, 0, kSize, kSize), 0, 255, 0);
    image.SetMaskColour(0, 255, 0);
    auto in = [filled](int x, int y) {
        const int dx = std::abs(x - kCentre), dy = std::abs(y - kCentre);
        if (dx <= 1 && y >= 3 && y <= 27) return true;   // the bar
        if (dy == 0 && dx >= 3 && dx <= 12) return true;  // the shafts
        // The heads: a triangle from dx 7 (6 high) to its point at dx 13.
        if (dx >= 7 && dx <= 13 && dy <= 13 - dx) return filled || dy == 13 - dx || dx == 7;
        return false;
    };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (in(x, y)) {
                image.SetRGB(x, y, 0, 0, 0);
                continue;
            }
            bool rim = false;
            for (int ny = y - 1; ny <= y + 1 && !rim; ++ny)
                for (int nx = x - 1; nx <= x + 1 && !rim; ++nx) rim = in(nx, ny);
            if (rim) image.SetRGB(x, y, 255, 255, 255);
        }
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kCentre);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kCentre);
    return wxCursor(image);
}

}  // namespace

wxCursor GetToolCursor(ToolCursor kind) {
    switch (kind) {
        case ToolCursor::Pan: return wxCursor(wxCURSOR_SIZING);
        case ToolCursor::BoundaryHot: return MakeBoundCursor(false);
        case ToolCursor::BoundaryDrag: return MakeBoundCursor(true);
        case ToolCursor::Default: break;
    }
    return wxCursor(wxCURSOR_ARROW);
}
