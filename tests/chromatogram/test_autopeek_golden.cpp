// Peak tables of automatic marking checked in bit for bit: every measured and
// stored field of every peak, and the diagnostic trace, for signals and
// parameters that reach grouping, riders, negative peaks, the timed events,
// range marking and damaged samples. A change to the marking that changes any
// of them shows here.
//
// To write the file anew (only when a change of the results is intended):
//   TALVERO_WRITE_GOLDEN=1 talvero_tests --gtest_filter='AutoPeekGolden.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chromatogram/PeeksTable.h"
#include "helpers/MarkingTrace.h"
#include "helpers/SyntheticSignal.h"
#include "method/CompEvent.h"

namespace {

const char* const kGoldenFile = TALVERO_TEST_DATA_DIR "/autopeek_golden.txt";

struct Params {
    double width = 0.1, maxSeparation = 0, doubling = 0, maxRiderArea = 0, maxWidth = 5.0, minHeight = 0.01,
           minArea = 0.01, start = 0.1, from = 0, to = 10000;
};

struct GoldenCase {
    const char* name = "";
    SyntheticSignal signal;
    Params params;
    std::vector<CPeeksTable::CompEvent> events;
    bool trace = false;                            // the trace lines are part of the result
    std::function<void(CLattice&)> damage;         // changes samples before marking
    std::function<void(CPeeksTable&)> before;      // a marking that comes first
};

std::string Hex(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

void Mark(CPeeksTable& t, const Params& p) {
    t.AutoPeek(p.width, p.maxSeparation, p.doubling, p.maxRiderArea, p.maxWidth, p.minHeight, p.minArea, p.start, p.from,
               p.to);
}

// The result of one case as lines of text: the table's working values, then
// one line per peak with every field, then the trace lines.
std::vector<std::string> MarkCase(const GoldenCase& c) {
    CLattice signal = c.signal.Make();
    if (c.damage) c.damage(signal);
    CPeeksTable t;
    t.SetSignal(&signal);
    if (c.before) c.before(t);
    for (const CPeeksTable::CompEvent& e : c.events) t.m_events[static_cast<int>(t.m_events.size())] = e;
    std::vector<std::string> out;
    {
        std::unique_ptr<MarkingTrace> trace;
        if (c.trace) trace = std::make_unique<MarkingTrace>();
        Mark(t, c.params);
        std::ostringstream w;
        w << "work " << Hex(t.m_dWidth) << ' ' << Hex(t.m_dMaxSeparation) << ' ' << Hex(t.m_dDoublingTime) << ' '
          << Hex(t.m_dMinHeight) << ' ' << Hex(t.m_dMinArea) << ' ' << Hex(t.m_dStartTime) << ' '
          << Hex(t.m_dMaxWidth) << ' ' << Hex(t.m_dMaxRiderArea) << " peaks " << t.size();
        out.push_back(w.str());
        for (const cmpeek& p : t) {
            std::ostringstream l;
            l << "peak " << Hex(p.m_dStart) << ' ' << Hex(p.m_dEnd) << ' ' << Hex(p.m_dTime) << ' ' << Hex(p.m_dArea)
              << ' ' << Hex(p.m_dHeight) << ' ' << Hex(p.m_dBaseStart) << ' ' << Hex(p.m_dBaseEnd) << ' '
              << Hex(p.m_dAsymmetry) << ' ' << Hex(p.m_dPlates) << ' ' << Hex(p.m_dHalfWidth) << ' '
              << Hex(p.m_dConc) << " flags " << p.m_nFlags << " links " << p.m_nLeft << ' ' << p.m_nRight
              << " number " << p.m_nNumber << " name '" << p.m_strName.utf8_string() << "'";
            out.push_back(l.str());
        }
        if (trace)
            for (std::string line : trace->lines) {
                std::replace(line.begin(), line.end(), '\n', '|');
                out.push_back("trace " + line);
            }
    }
    return out;
}

SyntheticSignal Signal(double minutes, double step, double offset, double slope, double noise, unsigned seed,
                       std::vector<SyntheticPeak> peaks) {
    SyntheticSignal g;
    g.step = step;
    g.samples = static_cast<int>(minutes / step);
    g.offset = offset;
    g.slope = slope;
    g.noise = noise;
    g.seed = seed;
    g.peaks = std::move(peaks);
    return g;
}

std::vector<GoldenCase> Cases() {
    std::vector<GoldenCase> cases;
    auto add = [&cases](const char* name, SyntheticSignal signal) -> GoldenCase& {
        GoldenCase& c = cases.emplace_back();
        c.name = name;
        c.signal = std::move(signal);
        return c;
    };

    // The benchmark's chromatogram, a fifth of it.
    {
        GoldenCase& c = add("spread", SyntheticSignal::SpreadPeaks(200000, 40));
        c.params.width = 0.05;
        c.params.maxSeparation = 0.0;
        c.params.minHeight = 0.1;
        c.params.minArea = 0.01;
        c.params.start = 0.1;
    }
    // Clusters of overlapping peaks within the max separation, some split by a
    // deep valley, with a width that doubles.
    {
        GoldenCase& c = add("grouping", Signal(30, 0.005, 3, 0.4, 0.02, 11,
                                               {{2.0, 40, 0.05}, {2.25, 30, 0.05}, {2.5, 35, 0.05}, {2.7, 8, 0.03},
                                                {6.0, 60, 0.08}, {6.3, 55, 0.06}, {7.5, 20, 0.05}, {7.8, 22, 0.05},
                                                {12.0, 15, 0.1}, {12.5, 80, 0.06}, {12.8, 10, 0.04}, {13.1, 40, 0.07},
                                                {20.0, 30, 0.05}, {20.15, 25, 0.05}, {24.0, 50, 0.12}, {24.6, 45, 0.1}}));
        c.trace = true;
        c.params.maxSeparation = 0.6;
        c.params.doubling = 30.0;
        c.params.minArea = 0.05;
    }
    // Small peaks on the fronts and tails of large ones, below the max rider
    // area; groups that begin or end with a rider.
    {
        GoldenCase& c = add("riders", Signal(20, 0.005, 5, -0.1, 0.01, 23,
                                             {{3.0, 100, 0.1}, {3.3, 6, 0.02}, {2.75, 4, 0.02}, {3.65, 50, 0.06},
                                              {8.0, 150, 0.15}, {8.45, 5, 0.03}, {8.7, 3, 0.02}, {9.3, 60, 0.06},
                                              {14.0, 2.5, 0.02}, {14.3, 90, 0.08}, {14.7, 4, 0.02}}));
        c.params.width = 0.05;
        c.params.maxRiderArea = 1.0;
        c.params.maxSeparation = 0.8;
    }
    // Dips marked between negative-mode events; the mode switched off and on
    // again, with positive peaks around.
    {
        GoldenCase& c = add("negative", Signal(16, 0.005, 20, 0.2, 0.01, 31,
                                               {{1.5, 30, 0.04}, {3.0, -12, 0.06}, {3.6, -8, 0.05}, {5.0, 25, 0.05},
                                                {7.0, -15, 0.07}, {9.0, 40, 0.04}, {11.0, -20, 0.05}, {11.3, -6, 0.04},
                                                {13.5, 18, 0.05}}));
        c.events = {{evNegativeOn, 2.4},  {evNegativeOff, 4.5}, {evNegativeOn, 6.0},
                    {evNegativeOff, 8.0}, {evNegativeOn, 10.2}, {evNegativeOff, 12.5}};
        c.trace = true;
        c.params.maxSeparation = 0.5;
    }
    // Every kind of timed event: forbidden and joining zones, width, max
    // separation, rider area and doubling during detection, max width, min
    // height and min area in the size filter.
    {
        GoldenCase& c = add("events", Signal(40, 0.01, 1, 0.1, 0.01, 47,
                                             {{1.5, 30, 0.04}, {2.5, 3, 0.04}, {4.0, 40, 0.05}, {5.2, 30, 0.04},
                                              {5.5, 20, 0.04}, {5.8, 25, 0.04}, {7.0, 30, 0.04}, {9.5, 50, 0.05},
                                              {10.0, 45, 0.05}, {12.0, 2, 0.05}, {14.0, 30, 0.1}, {16.0, 60, 0.15},
                                              {16.6, 5, 0.03}, {19.0, 25, 0.05}, {19.3, 25, 0.05}, {23.0, 40, 0.2},
                                              {26.0, 35, 0.06}, {30.0, 50, 0.3}, {34.0, 20, 0.05}, {37.0, 1.5, 0.03}}));
        c.events = {{evForbidMarking, 2.0},        {evAllowMarking, 3.0},        {evJoinPeaks, 5.0},
                    {evEndJoin, 6.0},              {evMaxSeparation, 9.0, 0.7},  {evWidth, 13.0, 0.2},
                    {evMaxRiderArea, 15.0, 2.0},   {evMaxSeparation, 18.0, 0.0}, {evWidthDoubling, 21.0, 20.0},
                    {evMinHeight, 25.0, 1.0},      {evMinArea, 28.0, 0.5},       {evMaxWidth, 29.0, 0.8},
                    {evForbidMarking, 33.0},       {evMinArea, 36.0, 0.01}};
        c.trace = true;
        c.params.maxWidth = 2.0;
    }
    // Marking a range of a table marked before: the peaks outside keep their
    // names and concentrations; the start time lies inside the range.
    {
        GoldenCase& c = add("range", Signal(20, 0.005, 2, 0.3, 0.01, 59,
                                            {{2.0, 30, 0.04}, {4.0, 30, 0.04}, {6.0, 30, 0.04}, {6.4, 15, 0.05},
                                             {9.0, 40, 0.06}, {11.0, 25, 0.04}, {15.0, 30, 0.05}}));
        c.params.from = 5.0;
        c.params.to = 12.0;
        c.params.start = 5.5;
        c.params.maxSeparation = 0.6;
        c.before = [](CPeeksTable& t) {
            Mark(t, Params{});
            for (size_t i = 0; i < t.size(); ++i) {
                t[i].m_strName = wxString::Format("P%zu", i);
                t[i].m_dConc = 1.5 * static_cast<double>(i);
            }
        };
    }
    // Pure noise with the size limits at zero: many candidates, most of them
    // too close to one another.
    {
        GoldenCase& c = add("noise", Signal(10, 0.002, 0, 0.0, 0.05, 71, {{5.0, 1.0, 0.05}}));
        c.params.width = 0.02;
        c.params.minHeight = 0.0;
        c.params.minArea = 0.0;
        c.params.start = 0.0;
    }
    // Samples that are not numbers: the chord areas are summed window by window.
    {
        GoldenCase& c = add("damaged", Signal(8, 0.01, 0, 0, 0.0, 1, {{2.0, 30, 0.04}, {6.0, 30, 0.04}, {4.1, 20, 0.05}}));
        c.damage = [](CLattice& s) {
            s[400] = std::nanf("");
            s[401] = std::numeric_limits<float>::infinity();
        };
    }
    return cases;
}

std::map<std::string, std::vector<std::string>> ReadGolden() {
    std::map<std::string, std::vector<std::string>> golden;
    std::ifstream in(kGoldenFile);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0)
            section = line.substr(3);
        else if (!section.empty())
            golden[section].push_back(line);
    }
    return golden;
}

}  // namespace

TEST(AutoPeekGolden, TablesStayBitForBit) {
    const std::vector<GoldenCase> cases = Cases();
    if (std::getenv("TALVERO_WRITE_GOLDEN")) {
        std::ofstream out(kGoldenFile);
        for (const GoldenCase& c : cases) {
            out << "## " << c.name << '\n';
            for (const std::string& line : MarkCase(c)) out << line << '\n';
        }
        ASSERT_TRUE(out.good());
        return;
    }
    const auto golden = ReadGolden();
    ASSERT_EQ(golden.size(), cases.size()) << kGoldenFile;
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = golden.find(c.name);
        ASSERT_NE(it, golden.end());
        const std::vector<std::string> lines = MarkCase(c);
        const std::vector<std::string>& expected = it->second;
        // At least a few peaks in every case, so that each one tests something.
        EXPECT_GE(expected.size(), 3u);
        for (size_t i = 0; i < std::min(lines.size(), expected.size()); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
        ASSERT_EQ(lines.size(), expected.size());
    }
}
