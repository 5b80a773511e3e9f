#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <cmath>
#include <string>
#include <vector>

#include "chromatogram/PeeksTable.h"
#include "helpers/MarkingTrace.h"
#include "helpers/SyntheticSignal.h"
#include "method/CompEvent.h"

namespace {

// The three times of a "FIND  (a-b-c) Width:w" line, and its width.
struct Found {
    double lo, mid, hi, width;
};
std::vector<Found> FindLines(const MarkingTrace& trace) {
    std::vector<Found> out;
    for (const std::string& line : trace.lines) {
        if (line.find("FIND") == std::string::npos) continue;
        Found f{};
        const char* p = line.c_str() + line.find('(', line.find("FIND")) + 1;
        const char* end = line.c_str() + line.size();
        for (double* v : {&f.lo, &f.mid, &f.hi}) p = std::from_chars(p, end, *v).ptr + 1;
        std::from_chars(line.c_str() + line.find("Width:") + 6, end, f.width);
        out.push_back(f);
    }
    return out;
}

struct Marking {
    double width = 0.1, maxSeparation = 0, doubling = 0, maxRiderArea = 0, maxWidth = 5.0, minHeight = 0.01,
           minArea = 0.01, start = 0.1, from = 0, to = 10000;
};

void Mark(CPeeksTable& t, const Marking& m) {
    t.AutoPeek(m.width, m.maxSeparation, m.doubling, m.maxRiderArea, m.maxWidth, m.minHeight, m.minArea, m.start, m.from,
               m.to);
}

// A new table marked on the signal with the given timed events.
CPeeksTable Marked(CLattice& signal, const Marking& m = Marking{}, std::initializer_list<CPeeksTable::CompEvent> events = {}) {
    CPeeksTable t;
    t.SetSignal(&signal);
    for (const CPeeksTable::CompEvent& e : events) t.m_events[static_cast<int>(t.m_events.size())] = e;
    Mark(t, m);
    return t;
}


int PeakNear(const CPeeksTable& t, double time, double tolerance = 0.02) {
    for (int i = 0; i < t.GetCount(); ++i)
        if (std::fabs(t[i].m_dTime - time) < tolerance) return i;
    return -1;
}

SyntheticSignal Flat(double minutes, std::vector<SyntheticPeak> peaks, double step = 0.01) {
    SyntheticSignal g;
    g.step = step;
    g.samples = static_cast<int>(minutes / step);
    g.peaks = std::move(peaks);
    return g;
}

// Sampled every 0.005 min, on a baseline with noise.
SyntheticSignal Fine(double minutes, double offset, double slope, double noise, std::vector<SyntheticPeak> peaks) {
    SyntheticSignal g = Flat(minutes, std::move(peaks), 0.005);
    g.offset = offset;
    g.slope = slope;
    g.noise = noise;
    return g;
}

}  // namespace

// Marking that stops early still clears its range and leaves the rest.
TEST(AutoPeek, StopsEarly) {
    struct Case {
        const char* what;
        int samples;
        Marking m;
    };
    Marking twoSamples;
    twoSamples.to = 5.0;
    Marking narrow = twoSamples;
    narrow.width = 0.015;  // less than two steps: no half width
    Marking late;
    late.from = 1.0;
    late.to = 5.0;
    late.start = 6.0;  // beyond the range's end
    for (const Case& c : {Case{"two samples", 2, twoSamples}, Case{"narrow", 800, narrow}, Case{"late", 800, late}}) {
        CLattice s = Flat(c.samples * 0.01, {{3.0, 50, 0.05}, {7.5, 50, 0.05}}).Make();
        CPeeksTable t;
        t.SetSignal(&s);
        t.push_back(cmpeek(2.9, 3.1, 0, -1, -1));
        t.back().m_dTime = 3.0;
        t.push_back(cmpeek(7.4, 7.6, 1, -1, -1));
        t.back().m_dTime = 7.5;
        Mark(t, c.m);
        ASSERT_EQ(t.size(), 1u) << c.what;
        EXPECT_EQ(t[0].m_dTime, 7.5) << c.what;
    }
}

// Width 0.1 min at 0.01 min per sample: the scan moves by 5 samples and every
// candidate window spans 11 samples, E - 5 .. E + 5.
TEST(AutoPeek, ScanStepAndWindow) {
    CLattice s = Flat(10, {{2.0, 30, 0.04}, {4.33, 20, 0.05}, {7.71, 40, 0.03}}).Make();
    MarkingTrace trace;
    CPeeksTable t = Marked(s);
    const std::vector<Found> found = FindLines(trace);
    ASSERT_EQ(found.size(), 3u);
    for (const Found& f : found) {
        EXPECT_NEAR(f.hi - f.lo, 0.1, 1e-9);
        EXPECT_NEAR(f.width, 0.1, 1e-9);
        const long centre = std::lround(f.mid / 0.01);
        EXPECT_EQ((centre - 11) % 5, 0) << f.mid;  // iStart + 1 = 11, then steps of 5
    }
    EXPECT_EQ(t.size(), 3u);
}

// With doubling time 2 min the window at sample 200 (2 min) is twice as wide
// as at sample 0.
TEST(AutoPeek, WidthDoubles) {
    CLattice s = Flat(4, {{0.3, 30, 0.02}, {2.0, 30, 0.04}}).Make();
    MarkingTrace trace;
    Marking m;
    m.doubling = 2.0;
    Marked(s, m);
    const std::vector<Found> found = FindLines(trace);
    ASSERT_EQ(found.size(), 2u);
    // w = (int)(10 * (E * 0.01 / 2 + 1)) samples at the step that accepts the candidate.
    EXPECT_NEAR(found[0].width, 0.1 * (1 + found[0].hi / 2), 0.011);
    EXPECT_NEAR(found[1].width, 0.2, 0.011);
}

// A broad peak scanned with a narrow width gives several candidates that all
// grow to the same window: the later ones lie within w * s of the first and
// are discarded.
TEST(AutoPeek, CandidateTooCloseIsDiscarded) {
    CLattice s = Flat(6, {{3.0, 50, 0.25}}).Make();
    MarkingTrace trace;
    CPeeksTable t = Marked(s);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0].m_dTime, 3.0, 0.005);
    EXPECT_NEAR(t[0].m_dArea, 50 * 0.25 * std::sqrt(2 * M_PI), 0.01 * 50 * 0.25 * std::sqrt(2 * M_PI));
    EXPECT_GE(FindLines(trace).size(), 2u);
    int discarded = 0;
    for (const std::string& line : trace.lines) discarded += line.find("слишком близко") != std::string::npos;
    EXPECT_GE(discarded, 1);
}

// Max separation 1 min: a peak less than 1 min after the previous main peak
// joins it on a common baseline, one 1.2 min after does not; a rider between
// them never becomes the reference.
TEST(AutoPeek, GroupedBitByMaxSeparation) {
    CLattice s = Flat(8, {{2.0, 60, 0.04}, {2.6, 2, 0.03}, {3.2, 40, 0.04}, {4.0, 40, 0.04}}).Make();
    Marking m;
    m.maxSeparation = 1.0;
    m.maxRiderArea = 0.5;  // the peak at 2.6 (area 0.15) is a rider
    MarkingTrace trace;
    CPeeksTable t = Marked(s, m);
    std::vector<std::string> decisions;
    for (const std::string& line : trace.lines)
        if (line.find("time=") != std::string::npos && line.find("dt=") != std::string::npos)
            decisions.push_back(line.substr(line.find("  ") + 2, line.find(" time=") - line.find("  ") - 2) + " " +
                                line.substr(line.find("time=") + 5, 3));
    EXPECT_EQ(decisions, (std::vector<std::string>{"Отдельный 2.0", "В ГРУППУ 2.6", "Отдельный 3.2", "В ГРУППУ 4.0"}));
    const int host = PeakNear(t, 2.0), rider = PeakNear(t, 2.6), next = PeakNear(t, 3.2), last = PeakNear(t, 4.0);
    ASSERT_TRUE(host >= 0 && rider >= 0 && next >= 0 && last >= 0);
    EXPECT_TRUE(t[rider].IsRider());
    EXPECT_TRUE(t[rider].IsGrouped());
    EXPECT_TRUE(t[last].IsGrouped());
    // 3.2 and 4.0 became one resolved group; the host and its rider did not link.
    EXPECT_EQ(t[next].m_nRight, last);
    EXPECT_EQ(t[host].m_nRight, -1);
    EXPECT_EQ(t[rider].m_nLeft, -1);
}

// Kind 0 at 2 min and kind 1 at 3 min: nothing is marked in between, and the
// neighbours do not reach into the zone.
TEST(AutoPeek, ForbiddenZone) {
    CLattice s = Flat(5, {{1.5, 30, 0.04}, {2.5, 30, 0.04}, {3.5, 30, 0.04}}).Make();
    CPeeksTable t = Marked(s, Marking{}, {{evForbidMarking, 2.0}, {evAllowMarking, 3.0}});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0].m_dTime, 1.5, 0.01);
    EXPECT_NEAR(t[1].m_dTime, 3.5, 0.01);
    EXPECT_LE(t[0].m_dEnd, 2.0);
    EXPECT_GE(t[1].m_dStart, 3.0);
}

// Kind 2 at 5 min and kind 3 at 6 min with peaks at 5.2, 5.5 and 5.8: one
// peak remains, from the first one's start to the third one's end.
TEST(AutoPeek, JoiningZone) {
    const SyntheticSignal g = Flat(8, {{4.0, 30, 0.04}, {5.2, 30, 0.04}, {5.5, 20, 0.04}, {5.8, 25, 0.04}, {7.0, 30, 0.04}});
    CLattice s = g.Make();
    CPeeksTable plain = Marked(s);
    ASSERT_EQ(plain.size(), 5u);

    CPeeksTable t = Marked(s, Marking{}, {{evJoinPeaks, 5.0}, {evEndJoin, 6.0}});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_DOUBLE_EQ(t[1].m_dStart, plain[1].m_dStart);
    EXPECT_DOUBLE_EQ(t[1].m_dEnd, plain[3].m_dEnd);
    EXPECT_NEAR(t[1].m_dArea, g.peaks[1].Area() + g.peaks[2].Area() + g.peaks[3].Area(), 0.02);
    EXPECT_NEAR(t[2].m_dTime, 7.0, 0.01);
}

// Kind 11 at 4 min and kind 12 at 6 min: the dip between them becomes a peak
// with the negative bit, whose window stays inside the zone.
TEST(AutoPeek, NegativeZone) {
    SyntheticSignal g = Flat(8, {{2.0, 30, 0.04}, {5.0, -12, 0.06}, {7.0, 30, 0.04}});
    g.offset = 20;
    CLattice s = g.Make();
    CPeeksTable t = Marked(s, Marking{}, {{evNegativeOn, 4.0}, {evNegativeOff, 6.0}});
    ASSERT_EQ(t.size(), 3u);
    const cmpeek& dip = t[1];
    EXPECT_NEAR(dip.m_dTime, 5.0, 0.005);
    EXPECT_TRUE(dip.IsNegative());
    EXPECT_NEAR(dip.m_dArea, g.peaks[1].Area(), 0.01 * g.peaks[1].Area());
    EXPECT_GT(dip.m_dStart, 4.0);
    EXPECT_LT(dip.m_dEnd, 6.0);
    EXPECT_FALSE(t[0].IsNegative());
    EXPECT_FALSE(t[2].IsNegative());

    CPeeksTable without = Marked(s);
    EXPECT_EQ(PeakNear(without, 5.0), -1);
}

// The size filter applies the events before each peak's start; the working
// values keep what the last events set (a kind-4 value is minutes).
TEST(AutoPeek, SizeFilterEvents) {
    CLattice s = Flat(6, {{1.5, 3, 0.04}, {3.5, 3, 0.04}, {4.5, 30, 0.04}}).Make();
    CPeeksTable t = Marked(s, Marking{}, {{evMaxWidth, 0.5, 2.5}, {evMinHeight, 3.0, 5.0}});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0].m_dTime, 1.5, 0.01);
    EXPECT_NEAR(t[1].m_dTime, 4.5, 0.01);
    EXPECT_EQ(t.m_dMinHeight, 5.0);
    EXPECT_EQ(t.m_dMaxWidth, 2.5);
}

// Known Gaussian peaks of different heights and widths on a sloped baseline
// with noise: found at their times, areas within 1 % of the analytic ones.
// (The window ends settle in dips of the noise, which adds about two noise
// deviations times the window's width to an area: the peaks here are at least
// a thousand times the noise.)
TEST(AutoPeek, IsolatedGaussiansOnSlopeWithNoise) {
    const SyntheticSignal g = Fine(20, 5, 0.5, 0.01,
                                   {{2.0, 50, 0.03}, {5.0, 20, 0.05}, {8.0, 100, 0.04}, {12.0, 10, 0.06}, {15.0, 40, 0.03}, {18.5, 15, 0.04}});
    CLattice s = g.Make();
    const CPeeksTable t = Marked(s);
    ASSERT_EQ(t.size(), g.peaks.size());
    for (size_t i = 0; i < g.peaks.size(); ++i) {
        const SyntheticPeak& p = g.peaks[i];
        EXPECT_NEAR(t[i].m_dTime, p.time, 0.003) << i;
        EXPECT_NEAR(t[i].m_dArea, p.Area(), 0.01 * p.Area()) << i;
        EXPECT_NEAR(t[i].m_dHeight, p.height, 0.01 * p.height) << i;
        EXPECT_EQ(t[i].m_nFlags, 0) << i;
    }
}

// Three overlapping peaks within the max separation: one chain on one
// straight baseline from the first start to the last end.
TEST(AutoPeek, OverlappingPeaksShareOneBaseline) {
    const SyntheticSignal g = Fine(8, 2, 1.0, 0.005, {{3.0, 40, 0.05}, {3.25, 30, 0.05}, {3.5, 35, 0.05}});
    CLattice s = g.Make();
    Marking m;
    m.maxSeparation = 0.5;
    const CPeeksTable t = Marked(s, m);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].m_nRight, 1);
    EXPECT_EQ(t[1].m_nRight, 2);
    EXPECT_EQ(t[2].m_nLeft, 1);
    EXPECT_EQ(t[0].m_dEnd, t[1].m_dStart);
    EXPECT_EQ(t[1].m_dEnd, t[2].m_dStart);
    const double slope = (t[2].m_dBaseEnd - t[0].m_dBaseStart) / (t[2].m_dEnd - t[0].m_dStart);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[i].m_dBaseStart, t[0].m_dBaseStart + slope * (t[i].m_dStart - t[0].m_dStart), 1e-6) << i;
        EXPECT_NEAR(t[i].m_dBaseEnd, t[0].m_dBaseStart + slope * (t[i].m_dEnd - t[0].m_dStart), 1e-6) << i;
        EXPECT_NEAR(t[i].m_dTime, g.peaks[static_cast<size_t>(i)].time, 0.01) << i;
    }
    EXPECT_NEAR(slope, g.slope, 0.05);
    double total = 0, expected = 0;
    for (int i = 0; i < 3; ++i) total += t[i].m_dArea, expected += g.peaks[static_cast<size_t>(i)].Area();
    EXPECT_NEAR(total, expected, 0.01 * expected);
}

// A small peak on the tail of a large one, below the max rider area: it keeps
// its own bounds inside the host, and its area is subtracted from the host's.
TEST(AutoPeek, RiderIsSubtractedFromItsHost) {
    const SyntheticSignal g = Fine(8, 3, 0, 0.005, {{3.0, 100, 0.1}, {3.3, 6, 0.02}});
    CLattice s = g.Make();
    Marking m;
    m.width = 0.05;
    m.maxRiderArea = 1.0;
    m.maxSeparation = 0.5;  // the rider joins its host's group, whose window covers it
    const CPeeksTable t = Marked(s, m);
    ASSERT_EQ(t.size(), 2u);
    const cmpeek& host = t[0];
    const cmpeek& rider = t[1];
    EXPECT_TRUE(rider.IsRider());
    EXPECT_FALSE(host.IsRider());
    EXPECT_GE(rider.m_dStart, host.m_dStart);
    EXPECT_LE(rider.m_dEnd, host.m_dEnd);
    EXPECT_NEAR(rider.m_dTime, 3.3, 0.005);
    EXPECT_NEAR(host.m_dArea, g.peaks[0].Area(), 0.01 * g.peaks[0].Area());
    CPeeksTable whole;
    whole.SetSignal(&s);
    whole.AddPeak(host.m_dStart, host.m_dEnd, false, 0);
    EXPECT_NEAR(host.m_dArea, whole[0].m_dArea - rider.m_dArea, 1e-9);
}

// Samples that are not numbers spoil only the windows that hold them.
TEST(AutoPeek, DamagedSamplesAndPureNoise) {
    CLattice s = Flat(8, {{2.0, 30, 0.04}, {6.0, 30, 0.04}}).Make();
    s[400] = std::nanf("");
    s[401] = std::numeric_limits<float>::infinity();
    CPeeksTable t = Marked(s);
    EXPECT_GE(PeakNear(t, 2.0), 0);
    EXPECT_GE(PeakNear(t, 6.0), 0);
    for (const cmpeek& p : t) EXPECT_FALSE(std::isnan(p.m_dTime));

    SyntheticSignal noise;
    noise.samples = 5000;
    noise.noise = 0.05;
    CLattice n = noise.Make();
    CPeeksTable u;
    u.SetSignal(&n);
    Marking m;
    m.minHeight = 1.0;
    Mark(u, m);
    EXPECT_TRUE(u.empty());
}

// Marking a range leaves the peaks outside it as they were.
TEST(AutoPeek, RangeKeepsPeaksOutside) {
    CLattice s = Flat(8, {{2.0, 30, 0.04}, {4.0, 30, 0.04}, {6.0, 30, 0.04}}).Make();
    CPeeksTable t = Marked(s);
    ASSERT_EQ(t.size(), 3u);
    t[0].m_strName = "kept";
    t[2].m_dConc = 7;
    Marking m;
    m.from = 3.0;
    m.to = 5.0;
    Mark(t, m);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].m_strName, "kept");
    EXPECT_EQ(t[2].m_dConc, 7);
    EXPECT_NEAR(t[1].m_dTime, 4.0, 0.005);
}

// "Allow" events without a forbidden zone change nothing, wherever they lie:
// each window grows as it does without them, also where many windows have
// the same area (a signal in steps of 0.5 mV, flat between the peaks) and in
// negative mode.
TEST(AutoPeek, AllowEventsOutsideZonesChangeNothing) {
    struct Case {
        const char* what;
        SyntheticSignal signal;
        double stepMv;  // samples rounded to multiples of it; 0 = as they are
        Marking m;
        std::vector<CPeeksTable::CompEvent> events;
    };
    Marking wide;  // windows of 30 samples and more
    wide.width = 0.3;
    wide.maxWidth = 1.5;
    wide.maxSeparation = 0.3;
    wide.minArea = 0.0;
    wide.minHeight = 0.0;
    std::vector<Case> cases{
        {"flat steps", Fine(12, 2, 0.0, 0.0, {{2.0, 30, 0.04}, {2.2, 12, 0.05}, {5.0, 20, 0.08}, {8.0, 6, 0.03}}), 0.5, wide, {}},
        {"noisy steps", Fine(12, 2, 0.3, 0.4, {{2.0, 30, 0.04}, {2.2, 12, 0.05}, {5.0, 20, 0.08}, {8.0, 6, 0.03}}), 0.5, wide, {}},
        {"negative", Fine(12, 20, -0.2, 0.02, {{3.0, -15, 0.05}, {6.0, -8, 0.04}, {6.3, -8, 0.04}, {9.0, 12, 0.05}}), 0.0,
         wide, {{evNegativeOn, 0.3}}},
        {"negative steps", Fine(12, 20, 0.0, 0.0, {{3.0, -15, 0.05}, {7.0, -9, 0.1}, {9.0, -4, 0.03}}), 0.5, wide,
         {{evNegativeOn, 0.3}}},
    };
    for (const Case& c : cases) {
        CLattice s = c.signal.Make();
        if (c.stepMv > 0)
            for (float& v : s.Samples()) v = static_cast<float>(std::round(v / c.stepMv) * c.stepMv);
        std::vector<CPeeksTable::CompEvent> allowing = c.events;
        for (double t = 0.1; t < 12; t += 0.25) allowing.push_back({evAllowMarking, t, 0.0});
        std::sort(allowing.begin(), allowing.end(), [](const auto& a, const auto& b) { return a.m_dTime < b.m_dTime; });
        auto marked = [&](const std::vector<CPeeksTable::CompEvent>& events) {
            CPeeksTable t;
            t.SetSignal(&s);
            for (const CPeeksTable::CompEvent& e : events) t.m_events[static_cast<int>(t.m_events.size())] = e;
            Mark(t, c.m);
            return t;
        };
        const CPeeksTable plain = marked(c.events), allowed = marked(allowing);
        ASSERT_GE(plain.size(), 3u) << c.what;
        ASSERT_EQ(plain.size(), allowed.size()) << c.what;
        for (size_t i = 0; i < plain.size(); ++i) {
            const cmpeek &a = plain[i], &b = allowed[i];
            for (auto [x, y] : {std::pair{a.m_dStart, b.m_dStart}, {a.m_dEnd, b.m_dEnd}, {a.m_dTime, b.m_dTime},
                                {a.m_dArea, b.m_dArea}, {a.m_dHeight, b.m_dHeight}})
                EXPECT_EQ(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(y)) << c.what << " peak " << i;
            EXPECT_EQ(a.m_nFlags, b.m_nFlags) << c.what << " peak " << i;
            EXPECT_EQ(a.m_nRight, b.m_nRight) << c.what << " peak " << i;
        }
    }
}
