// The round tray of the HT200H as the tray control draws it: ten sectors of
// four vials, each vial a circle coloured by its sample's status. Everything
// here is in whole pixels of the control's client area; the control paints
// what these functions compute and tests a click against the geometry of
// its last paint.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class CVialTray {
public:
    static constexpr int kSectors = 10;
    static constexpr int kPerSector = 4;
    static constexpr int kVials = kSectors * kPerSector;

    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };
    // A box: left, top, right, bottom (right and bottom outside it).
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Box&) const = default;
    };
    struct Colour {
        uint8_t r = 0, g = 0, b = 0;
        bool operator==(const Colour&) const = default;
    };

    // The ring factors of the inner ellipses, outermost first.
    static constexpr std::array<double, 4> kInnerRings = {0.461, 0.361, 0.33333, 0.31111};

    // The geometry before any paint (centre 0, 0, size 1 x 1): no point hits a vial.
    CVialTray() = default;
    // The geometry of a paint in a client area of that size.
    static CVialTray ForClient(int width, int height);

    int CentreX() const { return m_cx; }
    int CentreY() const { return m_cy; }
    int Width() const { return m_w; }
    int Height() const { return m_h; }

    // The bounding box of the ellipse at the factor of the tray (1: the rim).
    Box Ellipse(double factor) const;
    // The centre of vial n (0..39) and the radius of every vial (width only).
    Point VialCentre(int n) const;
    double VialRadius() const { return m_w * 0.09 / 2; }
    Box VialBox(int n) const;
    // The first vial in index order whose centre lies within the radius of
    // the point (a distance equal to the radius hits); -1 for none.
    int HitTest(int x, int y) const;

    // The sector border of sector i: six points from the inner ring out.
    static constexpr size_t kBorderPoints = 6;
    std::array<Point, kBorderPoints> SectorBorder(int i) const;
    // The stroke between the two inner rings at the sector's start angle.
    std::array<Point, 2> SectorStroke(int i) const;
    // Where the sector's number is centred: between the two inner rings, in
    // the middle of the sector.
    Point SectorLabel(int i) const;

    // The colours of the drawing.
    static constexpr Colour kRim{167, 135, 81};
    static constexpr Colour kTrayFill{255, 250, 225};
    static constexpr Colour kInk{19, 22, 90};
    static constexpr Colour kRingFill{142, 146, 220};
    // The fill of a vial of that status (0 to 4); any other status keeps
    // the fill of the vial before it, given as previous (null for the first
    // vial, which is then filled as an unused one).
    static Colour VialFill(int status, const Colour* previous);

private:
    // The point at the factor of the tray and the angle in radians.
    Point At(double factor, double angle) const;

    int m_cx = 0, m_cy = 0, m_w = 1, m_h = 1;
    bool m_bPainted = false;
};
