// The geometry of the level bar and of the three-zone gauge.
#include <gtest/gtest.h>

#include "views/Indicators.h"

TEST(ColorRectScale, BoundaryAndColoursOfLyingAndStandingBars) {
    CColorRectScale bar;
    bar.end = 0;
    bar.start = 100;
    bar.value = 30;
    // Lying 100 x 20: line i is column 99 - i; the 70 lines before the
    // boundary are dark, so the bright 30 columns start at the left edge.
    const std::vector<CIndicatorFill> lying = bar.Lines(100, 20);
    ASSERT_EQ(lying.size(), 100u);
    EXPECT_EQ(bar.Boundary(100), 70);
    EXPECT_EQ(lying[69], (CIndicatorFill{{30, 0, 31, 20}, RGB(127, (255 - 176) / 2, 0)}));
    EXPECT_EQ(lying[70], (CIndicatorFill{{29, 0, 30, 20}, RGB(255, 255 - 179, 0)}));
    EXPECT_EQ(lying[0].colour, RGB(127, 127, 0));
    EXPECT_EQ(lying[99], (CIndicatorFill{{0, 0, 1, 20}, RGB(255, 3, 0)}));

    // Standing 10 x 50: line i is row i.
    const std::vector<CIndicatorFill> standing = bar.Lines(10, 50);
    ASSERT_EQ(standing.size(), 50u);
    EXPECT_EQ(standing[34].rect, (CRectI{0, 34, 10, 35}));
    EXPECT_EQ(standing[34].colour, CColorRectScale::LineColour(34, 50, true));
    EXPECT_EQ(standing[35].colour, CColorRectScale::LineColour(35, 50, false));

    // At the start value all is bright, at the end value all is dark.
    const struct {
        double value;
        int boundary;
    } ends[] = {{100, 0}, {0, 100}, {150, -49}};
    for (const auto& e : ends) {
        bar.value = e.value;
        EXPECT_EQ(bar.Boundary(100), e.boundary) << e.value;
    }
    // Equal ends: nothing but the background.
    bar.end = bar.start;
    EXPECT_TRUE(bar.Lines(100, 20).empty());
}

TEST(ThreeColorScale, ZonesPointerTextAndItsClamping) {
    CThreeColorScale g;
    EXPECT_EQ(g.X(5, 200), 10);
    const std::vector<CIndicatorFill> zones = g.Zones(200, 30);
    ASSERT_EQ(zones.size(), 5u);
    EXPECT_EQ(zones[0], (CIndicatorFill{{0, 0, 10, 30}, CThreeColorScale::kRed}));
    EXPECT_EQ(zones[1], (CIndicatorFill{{10, 0, 20, 30}, CThreeColorScale::kYellow}));
    EXPECT_EQ(zones[2], (CIndicatorFill{{20, 0, 180, 30}, CThreeColorScale::kGreen}));
    EXPECT_EQ(zones[3], (CIndicatorFill{{180, 0, 190, 30}, CThreeColorScale::kYellow}));
    EXPECT_EQ(zones[4], (CIndicatorFill{{190, 0, 200, 30}, CThreeColorScale::kRed}));

    // The scale puts the value in the middle of the normal zone; the text
    // shows it times the factor, or the error.
    g.SetScale(-50, -40, -20, 20, 40, 50, 10.0f);
    EXPECT_EQ(g.value, 0);
    EXPECT_EQ(g.X(-50, 100), 0);
    EXPECT_EQ(g.X(-0.5, 100), 49);  // 49.5 truncated
    g.SetValue(1.26, 0);
    EXPECT_EQ(g.Text(), "13");
    g.SetValue(1.26, 3);
    EXPECT_EQ(g.Text(), "err:3");

    // The text sits under the pointer, kept inside the control.
    CThreeColorScale t;
    const struct {
        double value;
        int x;
    } cases[] = {{0, 11}, {50, 100}, {100, 190}, {120, 190}, {-10, 11}};
    for (const auto& c : cases) {
        t.SetValue(c.value, 0);
        int x = 0, y = 0;
        t.TextPosition(200, 30, 21, 16, x, y);
        EXPECT_EQ(x, c.x) << c.value;
        EXPECT_EQ(y, 16);
    }

    // Equal ends: nothing but the background.
    t.SetScale(10, 10, 10, 10, 10, 10, 1.0f);
    EXPECT_FALSE(t.IsDrawable());
    EXPECT_TRUE(t.Zones(200, 30).empty());
}
