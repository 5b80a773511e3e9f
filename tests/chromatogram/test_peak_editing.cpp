// Editing peaks by hand: adding, deleting and moving peaks with their
// follow-up, the range search, timed events over a range, cutting the
// chromatogram and changing a peak's component.
#include <cmath>

#include "ChromatogramFixture.h"
#include "method/CurrentMethod.h"

namespace {

// A method component identified within 5 % of its time, with k1 = 1.
CComponent Component(const char* name, double time) {
    CComponent k;
    k.m_strName = U(name);
    k.m_dRetTime = time;
    k.m_dWindow = 5.0;
    k.m_k[1] = 1.0;
    return k;
}

// A chromatogram whose window side is scripted: it counts redraws, keeps the
// hints and answers the range-event and component dialogs as told.
class CEditedChromatogram : public CChromatogram {
public:
    int m_redraws = 0;
    int m_allRedraws = 0;
    std::vector<long> m_hints;
    // The range-event dialog: false = Cancel; otherwise entry and value.
    bool m_eventAnswer = true;
    int m_entry = 0;
    double m_value = 0.0;
    double m_askedStart = -1.0, m_askedEnd = -1.0;
    std::vector<wxString> m_reloads;
    // The component dialog: what it was shown and a component it adds.
    int m_componentCalls = 0;
    bool m_componentAnswer = true;
    double m_componentTime = -1.0, m_componentIndex = -1.0;

    void UpdateAllViews(long hint = 0) override {
        ++m_redraws;
        m_hints.push_back(hint);
    }

protected:
    void UpdateAllChromatograms() override { ++m_allRedraws; }
    bool AskRangeEvent(double& start, double& end, int& entry, double& value) override {
        m_askedStart = start;
        m_askedEnd = end;
        entry = m_entry;
        value = m_value;
        return m_eventAnswer;
    }
    bool ChangeComponent(double time, double index, CMethodSheet& sheet) override {
        ++m_componentCalls;
        m_componentTime = time;
        m_componentIndex = index;
        if (!m_componentAnswer) return false;
        sheet.m_calcPage.m_components.push_back(Component("Этан", 6.0));
        return true;
    }
    void ReloadMethodEverywhere(const wxString* name, bool redraw) override {
        m_reloads.push_back(name ? *name : wxString("*"));
        CChromatogram::ReloadMethodEverywhere(name, redraw);
    }
};

class PeakEditing : public ChromatogramTest {
protected:
    void TearDown() override {
        GetCurrentMethod().m_peeksPage = CMtdPeeksPg();
        ChromatogramTest::TearDown();
    }
    // The sample chromatogram with its method "Метод 1" loaded: components
    // "Метан" at 3 min and "Этан" at 6 min, absolute calibration with k1 = 1.
    void LoadSample(CEditedChromatogram& c, bool calibration) {
        CMethodSheet sheet;
        sheet.m_calcPage.m_nCalcMethod = CalcAbsClassic;
        sheet.m_calcPage.m_components = {Component("Метан", 3.0), Component("Этан", 6.0)};
        WriteMethod(U("Метод 1"), sheet);
        FillSample(c);
        c.m_passport.m_strMethod = U("Метод 1");
        c.m_passport.m_bCalibration = calibration ? 1 : 0;
        ASSERT_TRUE(c.ReloadMethod(nullptr, false));
    }
    static std::vector<CompEvent> Events(const WEvents& events) {
        std::vector<CompEvent> v;
        for (const auto& [key, e] : events.GetEvents()) v.push_back(e);
        return v;
    }
};

// kind, time, value, value present
struct Ev {
    int kind;
    double time;
    double value;
    bool hasValue;
};

void ExpectEvents(const std::vector<CompEvent>& got, const std::vector<Ev>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].m_nKind, want[i].kind) << what << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].m_dTime, want[i].time) << what << " #" << i;
        EXPECT_NEAR(got[i].m_dValue, want[i].value, 1e-6) << what << " #" << i;
        EXPECT_EQ(got[i].m_bValue, want[i].hasValue) << what << " #" << i;
    }
}

}  // namespace

TEST_F(PeakEditing, EditsIdentifyAndQuantifyAnAnalysisOnly) {
    for (bool calibration : {false, true}) {
        SCOPED_TRACE(calibration ? "calibration" : "analysis");
        CEditedChromatogram c;
        LoadSample(c, calibration);
        c.m_peaks.clear();

        // A peak added: named and quantified for an analysis only.
        c.SetModifiedFlag(false);
        EXPECT_TRUE(c.AddPeak(6.6, 5.4));
        ASSERT_EQ(c.m_peaks.GetCount(), 1);
        EXPECT_EQ(c.m_peaks[0].m_strName, calibration ? wxString() : U("Этан"));
        EXPECT_EQ(c.m_peaks[0].m_dConc > 0.0, !calibration);
        EXPECT_TRUE(c.IsModifiedFlag());
        EXPECT_EQ(c.m_redraws, 1);

        // A peak beside it, from 2.5 min to its start.
        c.SetModifiedFlag(false);
        EXPECT_TRUE(c.AddAdjacentPeak(0, 2.5, 1));
        ASSERT_EQ(c.m_peaks.GetCount(), 2);
        const int methane = c.FindPeakByName(U("Метан"));
        EXPECT_EQ(methane >= 0, !calibration);
        EXPECT_TRUE(c.IsModifiedFlag());

        // Rebounding the new peak to the methane peak alone; its linked
        // neighbour follows.
        const int added = c.m_peaks[0].m_dStart == 2.5 ? 0 : 1;
        const int ethane = 1 - added;
        c.SetModifiedFlag(false);
        EXPECT_TRUE(c.SetPeakBounds(added, 2.5, 3.5));
        EXPECT_DOUBLE_EQ(c.m_peaks[added].m_dEnd, 3.5);
        EXPECT_TRUE(c.IsModifiedFlag());

        // Refusals change nothing.
        const CPeeksTable before = c.m_peaks;
        const int redraws = c.m_redraws;
        c.SetModifiedFlag(false);
        EXPECT_FALSE(c.AddAdjacentPeak(5, 1.0, 1));                                  // no such peak
        EXPECT_FALSE(c.AddAdjacentPeak(ethane, c.m_peaks[ethane].m_dStart, 1));      // not before its start
        EXPECT_FALSE(c.SetPeakBounds(added, 3.5, 2.5));                              // start after end
        EXPECT_FALSE(c.SetPeakBounds(ethane, 2.0, 6.6));                             // across its linked neighbour
        EXPECT_FALSE(c.IsModifiedFlag());
        EXPECT_EQ(c.m_redraws, redraws);
        ASSERT_EQ(c.m_peaks.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(c.m_peaks[i].m_dStart, before[i].m_dStart);
            EXPECT_EQ(c.m_peaks[i].m_dEnd, before[i].m_dEnd);
        }

        // DeletePeak(-1) only marks modified and redraws.
        for (cmpeek& p : c.m_peaks) p.m_dConc = 99.0;
        c.DeletePeak(-1);
        EXPECT_TRUE(c.IsModifiedFlag());
        EXPECT_EQ(c.m_redraws, redraws + 1);
        EXPECT_EQ(c.m_peaks.GetCount(), 2);
        EXPECT_EQ(c.m_peaks[1].m_dConc, 99.0);

        // A real deletion quantifies again for an analysis only.
        c.SetModifiedFlag(false);
        c.DeletePeak(0);
        ASSERT_EQ(c.m_peaks.GetCount(), 1);
        EXPECT_EQ(c.m_peaks[0].m_dConc != 99.0, !calibration);
        EXPECT_TRUE(c.IsModifiedFlag());
    }
}

TEST_F(PeakEditing, RangeSearchAndBoundaryHits) {
    CEditedChromatogram c;
    c.m_peaks.push_back(cmpeek(2.5, 3.5, 0, -1, -1));
    c.m_peaks.push_back(cmpeek(3.0, 4.0, 1, -1, -1));
    c.m_peaks.push_back(cmpeek(5.0, 6.0, 2, -1, -1));

    // Three clicks on the same place: the first, the second, then nothing,
    // with the cursor after the second.
    EXPECT_EQ(c.FindPeakInRange(3.2, 3.2), 0);
    EXPECT_EQ(c.FindNextPeakInRange(3.2, 3.2), 1);
    EXPECT_EQ(c.FindNextPeakInRange(3.2, 3.2), -1);
    EXPECT_EQ(c.m_nSearchCursor, 2);
    EXPECT_EQ(c.FindNextPeakInRange(4.5, 5.5), 2);    // a range that covers a start
    EXPECT_EQ(c.FindPeakInRange(4.2, 4.8), -1);
    EXPECT_EQ(c.m_nSearchCursor, 3);
    EXPECT_EQ(c.FindPeakInRange(0.0, 10.0), 0);        // covers the whole peak

    struct Hit {
        int index;
        double t1, t2;
        int expected;
    };
    for (const Hit& h : {Hit{0, 2.4, 2.6, 1}, Hit{0, 3.4, 3.6, 2}, Hit{0, 2.0, 4.0, 1}, Hit{0, 2.9, 3.1, 0},
                         Hit{3, 2.4, 2.6, 0}, Hit{-1, 2.4, 2.6, 0}})
        EXPECT_EQ(c.HitPeakBoundary(h.index, h.t1, h.t2), h.expected) << h.index << " " << h.t1;
}

TEST_F(PeakEditing, RangeEventsGoIntoThePageAndTheCurrentMethod) {
    CEditedChromatogram c;
    FillSample(c);
    // "Ширина" over [1, 2] min, the range dragged backwards.
    c.m_entry = 4;
    c.m_value = 0.05;
    c.SetModifiedFlag(false);
    c.AddTimedEventForRange(2.0, 1.0);
    EXPECT_EQ(c.m_askedStart, 1.0);
    EXPECT_EQ(c.m_askedEnd, 2.0);
    const double width = CMtdPeeksPg().m_fWidth;
    ExpectEvents(Events(c.m_peaksPage.m_events), {{evWidth, 1.0, 0.05, true}, {evWidth, 2.0, width, true}}, "first");
    ExpectEvents(Events(GetCurrentMethod().m_peeksPage.m_events), {{evWidth, 1.0, 0.05, true}, {evWidth, 2.0, width, true}},
                 "current method");
    EXPECT_TRUE(c.IsModifiedFlag());
    EXPECT_EQ(c.m_peaks.GetCount(), 2);  // marked again
    EXPECT_EQ(c.m_peaks.m_events.size(), 2u);

    // The same range again leaves one copy of each.
    c.AddTimedEventForRange(1.0, 2.0);
    // The earlier closing event inside the range is taken over in place.
    ExpectEvents(Events(c.m_peaksPage.m_events), {{evWidth, 1.0, 0.05, true}, {evWidth, 2.0, width, false}}, "twice");

    // Cancel changes nothing and redraws every chromatogram.
    c.m_eventAnswer = false;
    c.m_entry = 0;
    c.AddTimedEventForRange(3.0, 4.0);
    EXPECT_EQ(c.m_peaksPage.m_events.GetCount(), 2);
    EXPECT_EQ(c.m_allRedraws, 1);
}

TEST_F(PeakEditing, RangeEventPairsAndEarlierEvents) {
    struct Case {
        const char* what;
        std::vector<Ev> earlier;
        int entry;
        std::vector<Ev> expected;
    };
    const std::vector<Case> cases = {
        {"forbid/allow", {}, 0, {{evForbidMarking, 1.0, 0.5, false}, {evAllowMarking, 2.0, 0.0, false}}},
        {"join", {}, 1, {{evJoinPeaks, 1.0, 0.5, false}, {evEndJoin, 2.0, 0.0, false}}},
        {"negative peaks", {}, 9, {{evNegativeOn, 1.0, 0.5, false}, {evNegativeOff, 2.0, 0.0, false}}},
        {"min height", {}, 5, {{evMinHeight, 1.0, 0.5, true}, {evMinHeight, 2.0, CMtdPeeksPg().m_fMinHeight, true}}},
        // An earlier event of the kind gives the closing event its value.
        {"earlier event",
         {{evWidth, 0.5, 0.2, true}},
         4,
         {{evWidth, 0.5, 0.2, true}, {evWidth, 1.0, 0.5, true}, {evWidth, 2.0, 0.2, false}}},
        // An event inside the range becomes the closing event; a later one stays.
        {"event inside",
         {{evWidth, 0.5, 0.2, true}, {evWidth, 1.5, 0.3, true}, {evWidth, 3.0, 0.4, true}},
         4,
         {{evWidth, 0.5, 0.2, true}, {evWidth, 1.0, 0.5, true}, {evWidth, 2.0, 0.3, false}, {evWidth, 3.0, 0.4, true}}},
        // Events of other kinds are left alone.
        {"other kinds",
         {{evMinArea, 0.5, 0.7, true}},
         4,
         {{evMinArea, 0.5, 0.7, true}, {evWidth, 1.0, 0.5, true}, {evWidth, 2.0, CMtdPeeksPg().m_fWidth, true}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GetCurrentMethod().m_peeksPage = CMtdPeeksPg();
        for (const Ev& e : k.earlier)
            GetCurrentMethod().m_peeksPage.m_events.Add(CompEvent{"", e.kind, e.time, e.value, e.hasValue});
        CEditedChromatogram c;
        FillSample(c);
        c.m_entry = k.entry;
        c.m_value = 0.5;
        c.AddTimedEventForRange(1.0, 2.0);
        ExpectEvents(Events(c.m_peaksPage.m_events), k.expected, k.what);
    }
}

TEST_F(PeakEditing, RangeEventsAreSavedInTheMethod) {
    CEditedChromatogram c;
    LoadSample(c, false);
    c.m_entry = 0;
    c.AddTimedEventForRange(5.0, 7.0);
    ASSERT_EQ(c.m_reloads.size(), 1u);
    EXPECT_EQ(c.m_reloads[0], U("Метод 1"));
    CMethodSheet saved;
    ASSERT_TRUE(saved.LoadMethod(U("Метод 1")));
    ExpectEvents(Events(saved.m_peeksPage.m_events),
                 {{evForbidMarking, 5.0, 0.0, false}, {evAllowMarking, 7.0, 0.0, false}}, "saved");
    // Reloaded here, and marking skipped the forbidden peak at 6 min.
    ExpectEvents(Events(c.m_method.m_peeksPage.m_events),
                 {{evForbidMarking, 5.0, 0.0, false}, {evAllowMarking, 7.0, 0.0, false}}, "reloaded");
    ASSERT_EQ(c.m_peaks.GetCount(), 1);
    EXPECT_NEAR(c.m_peaks[0].m_dTime, 3.0, 0.02);
    EXPECT_TRUE(GetCurrentMethod().m_peeksPage.m_events.GetEvents().empty());
}

TEST_F(PeakEditing, CutKeepsThePeaksInsideWithTheirAreas) {
    struct Case {
        const char* what;
        double t1, t2;
        int first, count;            // kept samples of the sample signal
        std::vector<double> peaks;   // retention times kept
    };
    // The sample signal: 1000 samples of 0.01 min from 0.5 min; peaks at 3 and 6.
    const std::vector<Case> cases = {
        {"inside", 7.0, 2.0, 150, 500, {3.0, 6.0}},
        {"across the start", -1.0, 4.0, 0, 350, {3.0}},
        {"across the end", 5.0, 20.0, 450, 550, {6.0}},
        {"across both", -5.0, 50.0, 0, 1000, {3.0, 6.0}},
        {"one sample", 3.0, 3.015, -1, 0, {}},
        {"outside", 20.0, 30.0, -1, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CEditedChromatogram c;
        FillSample(c);
        const CLattice old = c.m_lattice;
        const CPeeksTable oldPeaks = c.m_peaks;
        c.m_bFiltered = true;
        c.SetModifiedFlag(false);
        c.CutToRange(k.t1, k.t2);
        if (k.first < 0) {
            EXPECT_EQ(c.m_lattice.GetSize(), old.GetSize());
            EXPECT_EQ(c.m_lattice.GetOrigin(), old.GetOrigin());
            EXPECT_EQ(c.m_peaks.GetCount(), 2);
            EXPECT_FALSE(c.IsModifiedFlag());
            EXPECT_TRUE(c.CanUndo());
            continue;
        }
        ASSERT_EQ(c.m_lattice.GetSize(), k.count);
        EXPECT_NEAR(c.m_lattice.GetOrigin(), old.GetTime(k.first), 1e-9);
        EXPECT_EQ(c.m_lattice.GetStep(), old.GetStep());
        EXPECT_EQ(c.m_lattice[0], old[k.first]);
        EXPECT_EQ(c.m_lattice[k.count - 1], old[k.first + k.count - 1]);
        ASSERT_EQ(c.m_peaks.GetCount(), static_cast<int>(k.peaks.size()));
        const double end = c.m_lattice.GetTime(k.count - 1);
        for (size_t i = 0; i < k.peaks.size(); ++i) {
            const cmpeek& p = c.m_peaks[i];
            EXPECT_NEAR(p.m_dTime, k.peaks[i], 0.02);
            EXPECT_GE(p.m_dStart, c.m_lattice.GetOrigin());
            EXPECT_LE(p.m_dEnd, end);
            const cmpeek& was = oldPeaks[k.peaks[i] < 4.0 ? 0 : 1];
            EXPECT_NEAR(p.m_dArea, was.m_dArea, 1e-6 * was.m_dArea);
            EXPECT_NEAR(p.m_dHeight, was.m_dHeight, 1e-6 * was.m_dHeight);
        }
        EXPECT_TRUE(c.IsModifiedFlag());
        ASSERT_FALSE(c.m_hints.empty());
        EXPECT_EQ(c.m_hints.back(), CChromatogram::kHintSignalReplaced);
        EXPECT_FALSE(c.CanUndo());
        EXPECT_EQ(c.m_rawLattice.size(), static_cast<size_t>(old.GetSize()));
    }
}

TEST_F(PeakEditing, ChangingAComponentNeedsAMethod) {
    CEditedChromatogram c;
    FillSample(c);
    c.ChangePeakComponent(1);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Нет сохраненного метода."));
    EXPECT_EQ(c.m_componentCalls, 0);

    // With a method whose only component is "Метан": the dialog adds "Этан"
    // for the peak at 6 min; the method is saved and the peaks identified.
    CMethodSheet sheet;
    sheet.m_calcPage.m_nCalcMethod = CalcAbsClassic;
    sheet.m_calcPage.m_components.push_back(Component("Метан", 3.0));
    WriteMethod(U("Метод 1"), sheet);
    c.m_passport.m_strMethod = U("Метод 1");
    ASSERT_TRUE(c.ReloadMethod(nullptr, false));
    c.m_peaks[1].SetDopParam(U("Индекс"), "812.5");

    c.ChangePeakComponent(5);  // outside the table: nothing
    EXPECT_EQ(c.m_componentCalls, 0);

    // Cancelled: the method file, meanwhile edited elsewhere, keeps its newer
    // contents, and the chromatogram stays as it was.
    sheet.m_calcPage.m_components.push_back(Component("Пропан", 9.0));
    WriteMethod(U("Метод 1"), sheet);
    c.SetModifiedFlag(false);
    c.m_componentAnswer = false;
    c.ChangePeakComponent(1);
    EXPECT_EQ(c.m_componentCalls, 1);
    {
        CMethodSheet file;
        ASSERT_TRUE(file.LoadMethod(U("Метод 1")));
        EXPECT_NE(file.FindComponent(U("Пропан")), nullptr);
    }
    EXPECT_FALSE(c.IsModifiedFlag());
    EXPECT_EQ(c.m_peaks[1].m_strName, "");

    c.m_componentAnswer = true;
    c.ChangePeakComponent(1);
    EXPECT_EQ(c.m_componentCalls, 2);
    EXPECT_NEAR(c.m_componentTime, c.m_peaks[1].m_dTime, 1e-12);
    EXPECT_EQ(c.m_componentIndex, 812.5);
    CMethodSheet saved;
    ASSERT_TRUE(saved.LoadMethod(U("Метод 1")));
    EXPECT_NE(saved.FindComponent(U("Этан")), nullptr);
    EXPECT_EQ(c.m_peaks[1].m_strName, U("Этан"));
    EXPECT_GT(c.m_peaks[1].m_dConc, 0.0);
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
}
