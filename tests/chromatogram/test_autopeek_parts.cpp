// A marking shared among the processors gives the table of a marking on one,
// bit for bit.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "chromatogram/PeeksTable.h"
#include "chromatogram/RunningSums.h"
#include "helpers/SyntheticSignal.h"
#include "method/CompEvent.h"

namespace {

struct Marking {
    double width = 0.05, maxSeparation = 0, doubling = 0, maxRiderArea = 0, maxWidth = 5.0, minHeight = 0.1,
           minArea = 0.01, start = 0.1;
};

// Every number of every peak, in hexadecimal.
std::string Table(const CPeeksTable& t) {
    std::string out;
    char line[512];
    for (const cmpeek& p : t) {
        std::snprintf(line, sizeof line, "%a %a %a %a %a %a %a %a %a %a %d %d %d %d\n", p.m_dTime, p.m_dStart, p.m_dEnd,
                      p.m_dArea, p.m_dHeight, p.m_dBaseStart, p.m_dBaseEnd, p.m_dHalfWidth, p.m_dAsymmetry,
                      p.m_dPlates, p.m_nFlags, p.m_nLeft, p.m_nRight, p.m_nNumber);
        out += line;
    }
    return out;
}

// The table of a marking in the given parts (1: on one processor).
std::string Marked(CLattice& signal, const Marking& m, const std::vector<CPeeksTable::CompEvent>& events, int parts) {
    CPeeksTable::SetPartsFrom(parts == 1 ? INT_MAX : 0, parts);
    CPeeksTable t;
    t.SetSignal(&signal);
    for (const CPeeksTable::CompEvent& e : events) t.m_events[static_cast<int>(t.m_events.size())] = e;
    t.AutoPeek(m.width, m.maxSeparation, m.doubling, m.maxRiderArea, m.maxWidth, m.minHeight, m.minArea, m.start, 0.0,
               10000.0);
    CPeeksTable::SetPartsFrom(CPeeksTable::kPartsFrom);
    return Table(t);
}

SyntheticSignal Spread(int samples, int peaks, double offset) {
    SyntheticSignal g = SyntheticSignal::SpreadPeaks(samples, peaks);
    g.offset = offset;
    return g;
}

}  // namespace

TEST(AutoPeekParts, SameTableInAnyNumberOfParts) {
    struct Case {
        const char* what;
        SyntheticSignal signal;
        Marking m;
        std::vector<CPeeksTable::CompEvent> events;
        bool exact;  // the samples' sums are exact, so that the marking is shared
    };
    Marking groups;
    groups.maxSeparation = 0.3;
    groups.maxRiderArea = 0.5;
    Marking doubling;
    doubling.doubling = 10.0;
    Marking narrowMax;
    narrowMax.maxWidth = 0.2;
    // Broad peaks whose windows grow far to the left of where the scan found them.
    SyntheticSignal broad = Spread(200000, 6, 5.0);
    for (SyntheticPeak& p : broad.peaks) p.sigma = 0.4;
    SyntheticSignal dips = Spread(200000, 40, 50.0);
    for (size_t i = 0; i < dips.peaks.size(); i += 3) dips.peaks[i].height = -dips.peaks[i].height / 5;
    std::vector<Case> cases{
        {"spread peaks", Spread(300000, 60, 2.0), Marking{}, {}, true},
        {"groups and riders", Spread(200000, 120, 2.0), groups, {}, true},
        {"doubling width", Spread(200000, 40, 2.0), doubling, {}, true},
        {"narrow max width", Spread(200000, 40, 2.0), narrowMax, {}, true},
        {"broad peaks", broad, Marking{}, {}, true},
        {"events", dips, groups,
         {{evNegativeOn, 3.0},
          {evNegativeOff, 6.0},
          {evForbidMarking, 8.0},
          {evAllowMarking, 9.0},
          {evWidth, 10.0, 0.08},
          {evMaxSeparation, 12.0, 0.05},
          {evMaxRiderArea, 14.0, 2.0},
          {evNegativeOn, 15.0},
          {evWidthDoubling, 16.0, 30.0}},
         true},
        // Samples around 0 mV: sums that round, marked on one processor.
        {"baseline at zero", Spread(200000, 40, 0.0), Marking{}, {}, false},
    };
    for (const Case& c : cases) {
        CLattice s = c.signal.Make();
        CRunningSums sums;
        ASSERT_TRUE(sums.Reset(s.GetData(), static_cast<size_t>(s.GetSize())));
        ASSERT_EQ(sums.Exact(), c.exact) << c.what;
        const std::string one = Marked(s, c.m, c.events, 1);
        ASSERT_FALSE(one.empty()) << c.what;
        for (int parts : {2, 3, 7}) EXPECT_EQ(Marked(s, c.m, c.events, parts), one) << c.what << ", " << parts << " parts";
    }
}
