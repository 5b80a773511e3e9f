/*
 * Computes where the parts of the vial tray lie in a window and which vial a point hits. ForClient
 * fixes size and centre; the other geometry goes through At or Ellipse, which scale a factor of 1
 * to the tray's full width and height, so the drawing follows the window. Drawing and hit test
 * share VialCentre and VialRadius and therefore agree.
 */
#include "samplers/ht200/VialTray.h"

#include <cmath>

namespace {

// In radians, a tenth of a full turn.
constexpr double kSectorAngle = 0.6283185307179586;  // 36 degrees
constexpr double kDegree = 0.017453293;

// Radius factor and angle offset (degrees) of the four positions of a sector.
constexpr double kPositionRadius[CVialTray::kPerSector] = {0.89, 0.706, 0.583, 0.89};
// Positions 0 and 3 share the outer radius 0.89 and are kept apart by 18.4 degrees; changing one
// offset can make vials overlap.
constexpr double kPositionAngle[CVialTray::kPerSector] = {-5.4, 5.9, 22.0, 13.0};

// The sector border: radius factors and angle offsets (degrees) from the sector's start.
constexpr double kBorderRadius[CVialTray::kBorderPoints] = {0.461, 0.48, 0.6, 0.85, 0.86, 1.0};
// Growing negative offsets bend the border back towards the previous sector as it runs outwards.
constexpr double kBorderAngle[CVialTray::kBorderPoints] = {0.0, 0.0, -1.0, -14.0, -14.5, -14.8};

}  // namespace

// A client of 202 by 202 gives a size of 200 and the centre 101, so the full ellipse spans 1 to
// 201. HitTest finds nothing until m_bPainted is set.
CVialTray CVialTray::ForClient(int width, int height) {
    CVialTray t;
    t.m_w = width - 2;
    t.m_h = height - 2;
    t.m_cx = t.m_w / 2 + 1;
    t.m_cy = t.m_h / 2 + 1;
    t.m_bPainted = true;
    return t;
}

CVialTray::Box CVialTray::Ellipse(double factor) const {
    return {static_cast<int>(m_cx - m_w * factor / 2), static_cast<int>(m_cy - m_h * factor / 2),
            static_cast<int>(m_cx + m_w * factor / 2), static_cast<int>(m_cy + m_h * factor / 2)};
}

// The sine is subtracted because y grows downwards on the screen; angles thus run
// counter-clockwise from the right.
CVialTray::Point CVialTray::At(double factor, double angle) const {
    return {static_cast<int>(m_cx + m_w * factor * std::cos(angle) / 2),
            static_cast<int>(m_cy - m_h * factor * std::sin(angle) / 2)};
}

// Vial 5 is position 1 of sector 1: radius 0.706 at 5.9 + 36 = 41.9 degrees. A negative n would
// index before the tables.
CVialTray::Point CVialTray::VialCentre(int n) const {
    const int i = n / kPerSector, j = n % kPerSector;
    return At(kPositionRadius[j], kPositionAngle[j] * kDegree + i * kSectorAngle);
}

CVialTray::Box CVialTray::VialBox(int n) const {
    const Point c = VialCentre(n);
    const double r = VialRadius();
    return {static_cast<int>(c.x - r), static_cast<int>(c.y - r), static_cast<int>(c.x + r),
            static_cast<int>(c.y + r)};
}

// The rim counts as a hit, and where circles overlap the lowest number wins.
int CVialTray::HitTest(int x, int y) const {
    if (!m_bPainted) return -1;
    const double r = VialRadius();
    for (int n = 0; n < kVials; ++n) {
        const Point c = VialCentre(n);
        if (std::hypot(static_cast<double>(x - c.x), static_cast<double>(y - c.y)) <= r) return n;
    }
    return -1;
}

std::array<CVialTray::Point, CVialTray::kBorderPoints> CVialTray::SectorBorder(int i) const {
    std::array<Point, kBorderPoints> points;
    for (size_t k = 0; k < points.size(); ++k)
        points[k] = At(kBorderRadius[k], i * kSectorAngle + kBorderAngle[k] * kDegree);
    return points;
}

std::array<CVialTray::Point, 2> CVialTray::SectorStroke(int i) const {
    return {At(kInnerRings[1], i * kSectorAngle), At(kInnerRings[0], i * kSectorAngle)};
}

// Half a sector on from the start: sector 2 has its label at 90 degrees, straight up.
CVialTray::Point CVialTray::SectorLabel(int i) const {
    return At((kInnerRings[0] + kInnerRings[1]) / 2, (i + 0.5) * kSectorAngle);
}

// The status is the index into the table, so the order of the colours matters. An unknown status
// keeps the previous colour, or takes the tray's fill when there is none.
CVialTray::Colour CVialTray::VialFill(int status, const Colour* previous) {
    static constexpr Colour kFills[] = {kTrayFill, {255, 247, 108}, {205, 108, 255}, {108, 255, 122}, {255, 131, 131}};
    if (status >= 0 && status < 5) return kFills[status];
    return previous ? *previous : kFills[0];
}
