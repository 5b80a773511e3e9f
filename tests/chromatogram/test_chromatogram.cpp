// The chromatogram model: opening and saving with the copy, the method and
// title, filters with undo, the zero line, drift compensation, the overlay,
// peaks and concentrations, adding to the method, the journal and deletion.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <wx/filefn.h>

#include "ChromatogramFixture.h"
#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/FileUtil.h"
#include "base/SettingsStore.h"
#include "chromatogram/Filters.h"
#include "chromatogram/StgFile.h"
#include "method/CurrentMethod.h"

namespace {

// A chromatogram whose window side is scripted: it counts redraws, answers
// the dialogs as told and records what the method editor was shown.
class CScriptedChromatogram : public CChromatogram {
public:
    int m_redraws = 0;
    bool m_editAnswer = true;
    CMtdFilteringPg m_filterEdit;  // what the filter dialog sets
    bool m_changeFilter = false;
    int m_sheetResult = CMethodSheet::ResultCancelled;
    int m_sheetPage = -1;
    int m_sheetComponents = -1;
    int m_sheetLevels = -1;
    std::vector<wxString> m_reloads;  // "*" for every method
    bool m_closed = false;

    void UpdateAllViews(long /*hint*/ = 0) override { ++m_redraws; }

protected:
    bool EditFilteringPage(CMtdFilteringPg& page) override {
        if (m_changeFilter) {
            page.CopyFrom(m_filterEdit);
            page.m_bSubtractZero = m_filterEdit.m_bSubtractZero;
            page.m_strZeroFile = m_filterEdit.m_strZeroFile;
        }
        return m_editAnswer;
    }
    bool EditPeaksPage(CMtdPeeksPg& page) override {
        page.m_fMinHeight = 2.0f;
        return m_editAnswer;
    }
    int EditMethodSheet(CMethodSheet& sheet, int page) override {
        m_sheetPage = page;
        m_sheetComponents = sheet.GetComponentCount();
        m_sheetLevels = sheet.GetComponentCount() ? static_cast<int>(sheet.GetComponent(0)->size()) : 0;
        if (m_sheetResult == CMethodSheet::ResultSaved) sheet.SaveMethod();
        return m_sheetResult;
    }
    void ReloadMethodEverywhere(const wxString* name, bool redraw) override {
        m_reloads.push_back(name ? *name : wxString("*"));
        CChromatogram::ReloadMethodEverywhere(name, redraw);
    }
    void CloseDocument() override { m_closed = true; }
};

SampleVector Samples(std::initializer_list<float> v) { return SampleVector(v); }

class Chromatogram : public ChromatogramTest {
protected:
    // A saved sample chromatogram of the method "Метод 1".
    wxString SavedSample(const char* name, CChromatogram& c) {
        FillSample(c);
        c.m_passport.m_strMethod = U("Метод 1");
        const wxString path = m_dir.File(name);
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }
    // A blank of the given samples saved as a chromatogram.
    wxString SavedSignal(const char* name, const SampleVector& samples) {
        CChromatogram c;
        c.m_lattice.Samples() = samples;
        const wxString path = m_dir.File(name);
        if (samples.empty()) {
            // WriteStg refuses an empty signal; write the streams directly.
            c.m_lattice.Samples() = {1.0f};
            EXPECT_TRUE(c.WriteStg(path));
            std::vector<CStgStream> streams;
            CStgReader r;
            EXPECT_TRUE(r.Open(path));
            EXPECT_TRUE(r.ReadAll(streams));
            r.Close();
            for (CStgStream& s : streams)
                if (s.name == "Raw_data") s.bytes.clear();
            EXPECT_TRUE(WriteStgFile(path, streams));
        } else {
            EXPECT_TRUE(c.WriteStg(path));
        }
        return path;
    }
    void SaveMethodFile(const char* name, int calcMethod = CalcAbsClassic) {
        CMethodSheet sheet;
        sheet.m_calcPage.m_nCalcMethod = calcMethod;
        sheet.m_filteringPage.m_nFilterKind = 1;
        sheet.m_filteringPage.m_fWindow = 3.0f;
        sheet.m_peeksPage.m_fMinHeight = 0.5f;
        WriteMethod(U(name), sheet);
    }
};

TEST_F(Chromatogram, OpeningChecksTheExtensionAndReportsDamage) {
    CChromatogram c;
    const wxString path = SavedSample("Проба.stg", c);
    SaveMethodFile("Метод 1");

    CChromatogram opened;
    ASSERT_TRUE(std::filesystem::copy_file(m_dir.Path() / "Проба.stg", m_dir.Path() / "ПРОБА2.STG"));
    ASSERT_TRUE(opened.OpenFile(m_dir.File("ПРОБА2.STG")));
    EXPECT_EQ(opened.m_szName, U("ПРОБА2"));
    EXPECT_EQ(opened.GetPathName(), m_dir.File("ПРОБА2.STG"));
    EXPECT_TRUE(opened.m_bMethodLoaded);
    EXPECT_EQ(opened.GetTitleText(), U("ПРОБА2; Метод: Метод 1"));
    EXPECT_EQ(opened.GetOwnName(), U("ПРОБА2"));  // without the method
    EXPECT_EQ(opened.m_method.m_filteringPage.m_nFilterKind, 1);

    ASSERT_TRUE(std::filesystem::copy_file(m_dir.Path() / "Проба.stg", m_dir.Path() / "x.txt"));
    EXPECT_FALSE(opened.OpenFile(m_dir.File("x.txt")));
    EXPECT_TRUE(m_prompts.Prompts().empty());

    ASSERT_TRUE(WriteFileAtomically(m_dir.File("bad.stg"), std::vector<uint8_t>(100, 0x41)));
    CChromatogram bad;
    EXPECT_FALSE(bad.OpenFile(m_dir.File("bad.stg")));
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Ошибка открытия хроматограммы ") + m_dir.File("bad.stg") +
                                               U(".\nЭто не хроматограмма: файл не начинается с заголовка "
                                                 "составного файла."));

    // Without its method file the title is the file's name alone.
    std::filesystem::remove(m_dir.Path() / "methods" / "Метод 1.mtd");
    CChromatogram noMethod;
    ASSERT_TRUE(noMethod.OpenFile(path));
    EXPECT_FALSE(noMethod.m_bMethodLoaded);
    EXPECT_EQ(noMethod.GetTitleText(), U("Проба"));

    // A recording with no file yet has the name it is to be saved under.
    CChromatogram recording;
    EXPECT_EQ(recording.GetOwnName(), wxString());
    recording.m_szName = U("Проба 7 2.stg");
    EXPECT_EQ(recording.GetOwnName(), U("Проба 7 2"));
}

TEST_F(Chromatogram, ReloadMethodOnlyForItsName) {
    SaveMethodFile("Метод 1");
    CChromatogram c;
    c.m_passport.m_strMethod = U("Метод 1");
    const wxString other = U("Другой"), same = U("Метод 1"), lower = U("метод 1");
    EXPECT_FALSE(c.ReloadMethod(&other, false));
    EXPECT_FALSE(c.ReloadMethod(&lower, false));
    EXPECT_TRUE(c.ReloadMethod(&same, false));
    EXPECT_TRUE(c.ReloadMethod(nullptr, false));
    c.m_passport.m_strMethod.clear();
    EXPECT_FALSE(c.ReloadMethod(nullptr, false));
}

// The save writes the file and, when asked, its copy; each failure has its
// message, the copy is tried even after the first failed, and the result is
// true only when both succeeded.
TEST_F(Chromatogram, SaveWithCopy) {
    ProgrammSetup& o = GetProgrammSetup();
    ASSERT_TRUE(WriteFileAtomically(m_dir.File("plainfile"), std::vector<uint8_t>{1}));
    struct Case {
        bool copy, mainFails, copyFails, result;
        std::vector<const char*> captions;
    } cases[] = {
        {false, false, false, true, {}},
        {true, false, false, true, {}},
        {true, false, true, false, {"Ошибка записи копии хроматограммы"}},
        {true, true, false, false, {"Ошибка записи хроматограммы"}},
        {true, true, true, false, {"Ошибка записи хроматограммы", "Ошибка записи копии хроматограммы"}},
        {false, true, false, false, {"Ошибка записи хроматограммы"}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        const wxString name = wxString::Format("s%d.stg", n++);
        const wxString path = k.mainFails ? m_dir.File("nofolder/" + name.ToStdString()) : m_dir.File(name.ToStdString());
        o.SetCheckSaveCopy(k.copy);
        m_prompts.Clear();
        o.SetPathSaveCopy(k.copyFails ? m_dir.File("plainfile") : m_dir.File("copy"));
        m_prompts.Clear();
        CChromatogram c;
        FillSample(c);
        c.SetModifiedFlag();
        EXPECT_EQ(c.SaveFile(path), k.result);
        EXPECT_EQ(c.IsModifiedFlag(), k.mainFails);
        EXPECT_EQ(wxFileExists(path), !k.mainFails);
        EXPECT_EQ(wxFileExists(m_dir.File("copy/" + name.ToStdString())), k.copy && !k.copyFails);
        ASSERT_EQ(m_prompts.Prompts().size(), k.captions.size());
        for (size_t i = 0; i < k.captions.size(); ++i) {
            EXPECT_EQ(m_prompts.Prompts()[i].caption, U(k.captions[i]));
            EXPECT_EQ(m_prompts.Prompts()[i].style & MB_ICONMASK, unsigned(MB_ICONERROR));
        }
        if (k.mainFails && !k.captions.empty()) {
            // The path and the system's reason.
            EXPECT_EQ(m_prompts.Prompts()[0].text, U("Хроматограмма не может быть записана в следующее место:\r\n") + path +
                                                       "\r\n" + wxString::FromUTF8(std::strerror(ENOENT)));
        }
        // The copy was written last: the passport names it.
        if (k.copy && !k.copyFails) {
            EXPECT_EQ(c.m_passport.m_strFileName, m_dir.File("copy/" + name.ToStdString()));
        }
    }
}

TEST_F(Chromatogram, FilterAndUndo) {
    CScriptedChromatogram c;
    FillSample(c);
    const SampleVector original = c.m_lattice.Samples();
    c.m_filteringPage.m_nFilterKind = 3;
    c.m_filteringPage.m_fWindow = 6.0f;  // 6 s over 0.6 s samples: 5 on each side
    c.ApplyFilter();
    const SampleVector once = c.m_lattice.Samples();
    SampleVector expected(original.size());
    FilterMovingAverage(expected.data(), original.data(), static_cast<int>(original.size()), 5);
    EXPECT_EQ(once, expected);
    EXPECT_EQ(c.m_rawLattice, original);
    c.m_bFiltered = true;
    c.ApplyFilter();
    EXPECT_NE(c.m_lattice.Samples(), once);
    EXPECT_EQ(c.m_rawLattice, once);

    // Undo restores the signal as it was before the second run only.
    c.SetModifiedFlag(false);
    c.OnEditUndo();
    EXPECT_EQ(c.m_lattice.Samples(), once);
    EXPECT_TRUE(c.IsModifiedFlag());

    CScriptedChromatogram nothing;
    FillSample(nothing);
    nothing.SetModifiedFlag(false);
    nothing.m_lattice.Samples()[0] = 99.0f;
    nothing.OnEditUndo();  // nothing filtered yet
    EXPECT_EQ(nothing.m_lattice[0], 99.0f);
    EXPECT_FALSE(nothing.IsModifiedFlag());
}

TEST_F(Chromatogram, FilterKinds) {
    // A constant signal comes through the low-pass filter unchanged; kind 0
    // changes nothing; five samples or fewer are never filtered.
    CChromatogram c;
    c.m_lattice.Samples().assign(200, 3.0f);
    c.m_filteringPage.m_nFilterKind = 4;
    c.ApplyFilter();
    // The cascade settles at once on a constant input; its gain at zero
    // frequency is a little below 1.
    const float settled = c.m_lattice[0];
    EXPECT_NEAR(settled, 3.0f, 0.05f);
    for (float v : c.m_lattice.Samples()) ASSERT_NEAR(v, settled, 1e-5);

    c.m_lattice.Samples() = {1, 5, 2, 8, 3};
    c.m_filteringPage.m_nFilterKind = 1;
    c.ApplyFilter();
    EXPECT_EQ(c.m_lattice.Samples(), Samples({1, 5, 2, 8, 3}));

    // Kind 5: the area above the chord of the window (times the step), 0 near
    // both ends. A window of 0.031 min over a step of 0.01 min holds 3 samples.
    c.m_lattice.Samples() = {0, 0, 0, 4, 0, 0, 0, 0};
    c.m_lattice.SetTimeScale(0.01, 0.0);
    c.m_filteringPage.m_nFilterKind = 5;
    c.m_filteringPage.m_fWindow = 0.031f;
    c.ApplyFilter();
    const std::vector<float> expected = {0, 0, -0.02f, 0.04f, -0.02f, 0, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(c.m_lattice.Samples()[i], expected[i], 1e-7) << i;

    // Degenerate steps and windows fall back to the narrowest filter.
    for (double step : {0.0, -1.0, 1e-300}) {
        c.m_lattice.Samples() = {1, 9, 2, 3, 4, 7, 1};
        c.m_lattice.SetTimeScale(step, 0.0);
        c.m_filteringPage.m_nFilterKind = 1;
        c.ApplyFilter();
        EXPECT_EQ(c.m_lattice.GetSize(), 7);
        c.m_filteringPage.m_nFilterKind = 5;
        c.ApplyFilter();
    }
}

TEST_F(Chromatogram, FilterCommand) {
    SaveMethodFile("Метод 1");
    CScriptedChromatogram c;
    FillSample(c);
    const SampleVector blank(200, 0.5f);
    const wxString zero = SavedSignal("zero.stg", blank);

    // Cancel changes nothing.
    c.m_editAnswer = false;
    c.OnFilter();
    EXPECT_FALSE(c.m_bFiltered);

    // Without a method: the current method keeps the filter chosen.
    c.m_editAnswer = true;
    c.m_changeFilter = true;
    c.m_filterEdit.m_nFilterKind = 3;
    c.m_filterEdit.m_fWindow = 2.0f;
    c.m_filterEdit.m_bSubtractZero = 1;
    c.m_filterEdit.m_strZeroFile = zero;
    const SampleVector original = c.m_lattice.Samples();
    c.OnFilter();
    EXPECT_TRUE(c.m_bFiltered);
    EXPECT_TRUE(c.IsModifiedFlag());
    EXPECT_EQ(GetCurrentMethod().m_filteringPage.m_nFilterKind, 3);
    EXPECT_EQ(GetCurrentMethod().m_filteringPage.m_fWindow, 2.0f);
    // The raw copy holds the signal after the zero line, before the filter.
    EXPECT_FLOAT_EQ(c.m_rawLattice[10], original[10] - 0.5f);
    EXPECT_FLOAT_EQ(c.m_rawLattice[900], original[900] - 0.5f);
    GetCurrentMethod().m_filteringPage = CMtdFilteringPg();

    // With a method: its filter is offered and the method is left alone.
    CScriptedChromatogram m;
    FillSample(m);
    m.m_passport.m_strMethod = U("Метод 1");
    ASSERT_TRUE(m.ReloadMethod(nullptr, false));
    m.OnFilter();
    EXPECT_EQ(m.m_filteringPage.m_nFilterKind, 1);
    EXPECT_EQ(m.m_filteringPage.m_fWindow, 3.0f);
    EXPECT_TRUE(m.m_bFiltered);
}

TEST_F(Chromatogram, ZeroLine) {
    struct Case {
        SampleVector blank;
        SampleVector expected;
    } cases[] = {
        {{1, 2}, {9, 18, 28, 38}},          // shorter: its last sample goes on
        {{1, 2, 3, 4, 5, 6}, {9, 18, 27, 36}},
        {{}, {10, 20, 30, 40}},             // empty: nothing
    };
    int n = 0;
    for (const Case& k : cases) {
        const wxString path = SavedSignal(("blank" + std::to_string(n++) + ".stg").c_str(), k.blank);
        CScriptedChromatogram c;
        c.m_lattice.Samples() = {10, 20, 30, 40};
        c.SubtractZeroChromatogram(path);
        EXPECT_EQ(c.m_lattice.Samples(), k.expected);
        EXPECT_EQ(c.m_bFiltered, !k.blank.empty());
        EXPECT_EQ(c.IsModifiedFlag(), !k.blank.empty());
        if (!k.blank.empty()) {
            EXPECT_EQ(c.m_rawLattice, Samples({10, 20, 30, 40}));
        }
    }
    CScriptedChromatogram c;
    c.m_lattice.Samples() = {10, 20};
    c.SubtractZeroChromatogram(m_dir.File("missing.stg"));
    EXPECT_EQ(c.m_lattice.Samples(), Samples({10, 20}));
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
}

TEST_F(Chromatogram, DriftCompensation) {
    // The straight line from the first to the last sample.
    GetProgrammSetup().SetDriftageCompensation(1);
    CScriptedChromatogram line;
    line.m_lattice.Samples() = {2, 3, 4, 5, 6};
    line.CompensateDrift();
    // (last - first) / N = 4 / 5 per sample
    const std::vector<float> expected = {0, 0.2f, 0.4f, 0.6f, 0.8f};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(line.m_lattice.Samples()[i], expected[i], 1e-6) << i;
    EXPECT_TRUE(line.m_bFiltered);
    EXPECT_TRUE(line.IsModifiedFlag());

    // Each peak's baseline; everything outside the peaks becomes 0.
    GetProgrammSetup().SetDriftageCompensation(0);
    CScriptedChromatogram c;
    FillSample(c);
    const SampleVector raw = c.m_lattice.Samples();
    const cmpeek p = c.m_peaks[0];
    c.CompensateDrift();
    int outside = 0;
    for (int i = 0; i < c.m_lattice.GetSize(); ++i) {
        const double t = c.m_lattice.GetTime(i);
        if (c.m_peaks.PeakAtSample(i) < 0) {
            EXPECT_EQ(c.m_lattice[i], 0.0f) << i;
            ++outside;
        } else if (t > p.m_dStart && t < p.m_dEnd) {
            const double base = p.m_dBaseStart + (t - p.m_dStart) * (p.m_dBaseEnd - p.m_dBaseStart) / (p.m_dEnd - p.m_dStart);
            EXPECT_NEAR(c.m_lattice[i], raw[static_cast<size_t>(i)] - base, 1e-4) << i;
        }
    }
    EXPECT_GT(outside, 500);
    EXPECT_EQ(c.m_rawLattice, raw);

    // Fewer than three samples: nothing.
    CScriptedChromatogram small;
    small.m_lattice.Samples() = {5, 7};
    small.CompensateDrift();
    EXPECT_EQ(small.m_lattice.Samples(), Samples({5, 7}));
    EXPECT_FALSE(small.m_bFiltered);
}

TEST_F(Chromatogram, Overlay) {
    CChromatogram saved;
    const wxString path = SavedSample("over.stg", saved);
    CScriptedChromatogram c;
    EXPECT_FALSE(c.OpenOverlay(m_dir.File("missing.stg")));
    EXPECT_EQ(c.GetOverlay(), nullptr);
    ASSERT_TRUE(c.OpenOverlay(path));
    ASSERT_NE(c.GetOverlay(), nullptr);
    EXPECT_EQ(c.GetOverlay()->m_lattice.GetSize(), 1000);
    // A failed open of another overlay leaves none; a later one makes a new one.
    EXPECT_FALSE(c.OpenOverlay(m_dir.File("missing.stg")));
    EXPECT_EQ(c.GetOverlay(), nullptr);
    ASSERT_TRUE(c.OpenOverlay(path));
    EXPECT_TRUE(c.CloseOverlay());
    EXPECT_EQ(c.GetOverlay(), nullptr);
    EXPECT_EQ(c.m_redraws, 5);
}

TEST_F(Chromatogram, PeakDeletionMarksModified) {
    CScriptedChromatogram c;
    FillSample(c);
    c.DeleteUnrecognizedPeaks();
    ASSERT_EQ(c.m_peaks.GetCount(), 1);
    EXPECT_EQ(c.m_peaks[0].m_strName, U("Метан"));
    EXPECT_TRUE(c.IsModifiedFlag());
    c.SetModifiedFlag(false);
    c.DeleteAllPeaks();
    EXPECT_TRUE(c.m_peaks.empty());
    EXPECT_TRUE(c.IsModifiedFlag());
}

TEST_F(Chromatogram, AutoMarkTakesTheEventsOfThePage) {
    CScriptedChromatogram c;
    FillSample(c);
    c.m_peaks.clear();
    c.m_peaks.m_events[0] = {evForbidMarking, 9.0, 0.0};
    c.m_peaks.m_events[1] = {evForbidMarking, 9.5, 0.0};
    c.m_peaks.m_events[2] = {evForbidMarking, 9.7, 0.0};
    c.m_peaksPage.m_events.SetAt(0, CompEvent{"", evAllowMarking, 7.0, 0.0, false});
    c.m_peaksPage.m_events.SetAt(1, CompEvent{"", evForbidMarking, 5.0, 0.0, false});
    c.m_peaksPage.m_fMinHeight = 1.0f;
    c.AutoMark(CChromatogram::kWholeFrom, CChromatogram::kWholeTo);
    // The page's two events replace the table's three, in time order: marking
    // is forbidden from 5 to 7 min, so the peak at 6 min is not found.
    ASSERT_EQ(c.m_peaks.m_events.size(), 2u);
    EXPECT_EQ(c.m_peaks.m_events[0].m_dTime, 5.0);
    EXPECT_EQ(c.m_peaks.m_events[1].m_nKind, int(evAllowMarking));
    ASSERT_EQ(c.m_peaks.GetCount(), 1);
    EXPECT_NEAR(c.m_peaks[0].m_dTime, 3.0, 0.02);
    EXPECT_TRUE(c.IsModifiedFlag());

    // Re-marking without a method takes the current method's page; the
    // edited page goes back into it.
    GetProgrammSetup().SetCheckViewAutoMark(1);
    c.m_peaks.clear();
    c.OnAutoMarking();
    EXPECT_EQ(GetCurrentMethod().m_peeksPage.m_fMinHeight, 2.0f);
    ASSERT_EQ(c.m_peaks.GetCount(), 2);
    EXPECT_NEAR(c.m_peaks[1].m_dTime, 6.0, 0.02);
    GetCurrentMethod().m_peeksPage = CMtdPeeksPg();
    c.m_editAnswer = false;
    c.m_peaks.clear();
    c.OnAutoMarking();
    EXPECT_TRUE(c.m_peaks.empty());
}

TEST_F(Chromatogram, ReMarkingSavesTheMethod) {
    SaveMethodFile("Метод 1");
    GetProgrammSetup().SetCheckViewAutoMark(1);
    CScriptedChromatogram c;
    FillSample(c);
    c.m_passport.m_strMethod = U("Метод 1");
    ASSERT_TRUE(c.ReloadMethod(nullptr, false));
    c.OnAutoMarking();
    ASSERT_EQ(c.m_reloads.size(), 1u);
    EXPECT_EQ(c.m_reloads[0], U("Метод 1"));
    CMethodSheet saved;
    ASSERT_TRUE(saved.LoadMethod(U("Метод 1")));
    EXPECT_EQ(saved.m_peeksPage.m_fMinHeight, 2.0f);
}

TEST_F(Chromatogram, CopyConcentrationsAndExternalComponents) {
    CChromatogram a;
    FillSample(a);
    a.m_peaks[0].m_strName = U("МЕТАН");
    a.m_peaks[0].m_dConc = 3.0;
    ASSERT_TRUE(a.WriteStg(m_dir.File("a.stg")));
    a.m_peaks[0].m_dConc = 4.0;
    ASSERT_TRUE(a.WriteStg(m_dir.File("b.stg")));

    CScriptedChromatogram c;
    FillSample(c);
    c.CopyConcentrationsFrom({m_dir.File("a.stg"), m_dir.File("missing.stg"), m_dir.File("b.stg")});
    EXPECT_EQ(c.m_peaks[0].m_dConc, 4.0);  // later files win
    EXPECT_EQ(c.m_peaks[1].m_dConc, 0.0);  // unnamed peaks are left alone
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_TRUE(c.IsModifiedFlag());

    // The history lives in the user's settings for the whole process: a
    // method of this test's own has none yet, however often the test runs.
    c.m_passport.m_strMethod = U("Нефть ") + wxString::FromUTF8(m_dir.Path().filename().string());
    EXPECT_TRUE(c.GetExternalComponentHistory().empty());
    c.SetModifiedFlag(false);
    c.AddExternalComponent(U("Вода"), 0.75);
    ASSERT_EQ(c.m_peaks.GetCount(), 3);
    const cmpeek& ext = c.m_peaks[2];
    EXPECT_TRUE(ext.IsEmpty());
    EXPECT_EQ(ext.m_strName, U("Вода"));
    EXPECT_EQ(ext.m_dConc, 0.75);
    EXPECT_TRUE(c.IsModifiedFlag());
    EXPECT_EQ(c.GetExternalComponentHistory(), U("Вода"));
}

TEST_F(Chromatogram, VolumeAndMassShares) {
    CScriptedChromatogram c;
    c.m_lattice.Samples().assign(10, 0.0f);
    const auto peak = [&](const char* name, double conc) {
        cmpeek p;
        p.m_strName = U(name);
        p.m_dConc = conc;
        c.m_peaks.push_back(p);
    };
    peak("A", 1.0);
    peak("B", 3.0);
    peak("C", 2.0);  // no density
    peak("", 5.0);   // unnamed: left alone
    EXPECT_FALSE(c.ConvertVolumeToMass());  // no density file yet

    const std::string list = cp1251::Encode(U("A\r\n2\r\nB\r\n0.5\r\na\r\n9\r\n\r\n\r\nC\r\n4\r\n"));
    ASSERT_TRUE(WriteFileAtomically(m_dir.File("density.txt"), list.data(), list.size()));
    ASSERT_TRUE(c.ConvertVolumeToMass());
    // T = 1*2 + 3*0.5 = 3.5 (names as written; the list ends at the empty pair)
    EXPECT_DOUBLE_EQ(c.m_peaks[0].m_dConc, 2.0 / 3.5);
    EXPECT_DOUBLE_EQ(c.m_peaks[1].m_dConc, 1.5 / 3.5);
    EXPECT_EQ(c.m_peaks[2].m_dConc, 0.0);
    EXPECT_EQ(c.m_peaks[3].m_dConc, 5.0);
    EXPECT_TRUE(c.IsModifiedFlag());

    c.m_peaks[0].m_dConc = 0.5;
    c.m_peaks[1].m_dConc = 0.5;
    ASSERT_TRUE(c.ConvertMassToVolume());
    // T = 0.5/2 + 0.5/0.5 = 1.25
    EXPECT_DOUBLE_EQ(c.m_peaks[0].m_dConc, 0.5 / (2 * 1.25));
    EXPECT_DOUBLE_EQ(c.m_peaks[1].m_dConc, 0.5 / (0.5 * 1.25));
}

TEST_F(Chromatogram, AddingToTheMethod) {
    SaveMethodFile("Метод 1", CalcAbsClassic);
    CScriptedChromatogram c;
    FillSample(c);
    c.m_peaks[1].m_strName = U("Этан");
    c.m_peaks[1].SetDopParam(U("Индекс"), "200");
    c.m_passport.m_strMethod = U("Метод 1");
    c.m_passport.m_dVolume = 2.0;
    c.m_passport.m_dDilution = 4.0;
    c.m_passport.m_timeAnalysis = 1700000000;
    c.SetPathName(m_dir.File("calib.stg"));
    ASSERT_TRUE(c.ReloadMethod(nullptr, false));

    // Only for a calibration chromatogram.
    EXPECT_FALSE(c.AddCalibrationLevelToMethod());
    c.m_passport.m_bCalibration = 1;

    c.m_sheetResult = CMethodSheet::ResultSaved;
    ASSERT_TRUE(c.AddCalibrationLevelToMethod());
    EXPECT_EQ(c.m_sheetPage, 4);
    EXPECT_EQ(c.m_sheetComponents, 2);
    EXPECT_EQ(c.m_sheetLevels, 1);
    ASSERT_EQ(c.m_reloads.size(), 1u);
    EXPECT_EQ(c.m_reloads[0], U("Метод 1"));
    CComponent* methane = c.m_method.FindComponent(U("метан"));
    ASSERT_NE(methane, nullptr);
    EXPECT_EQ((*methane)[0].m_dQuantity, 12.5 * 2.0 / 4.0);
    EXPECT_EQ((*methane)[0].m_strSource, m_dir.File("calib.stg"));
    EXPECT_EQ((*methane)[0].m_time, 1700000000);
    EXPECT_DOUBLE_EQ(methane->m_k[1], 12.5 * 0.5 / c.m_peaks[0].m_dArea);

    // The same chromatogram again: string 600, the level is rewritten.
    c.m_sheetResult = CMethodSheet::ResultCancelled;
    ASSERT_TRUE(c.AddCalibrationLevelToMethod());
    EXPECT_EQ(c.m_sheetLevels, 1);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Данная хроматограмма уже использована в градуировке."));

    // Reference peaks update their component or become one.
    c.m_peaks[0].m_nReference = 1;
    c.m_sheetResult = CMethodSheet::ResultSavedAs;
    ASSERT_TRUE(c.AddReferencePeaksToMethod());
    EXPECT_EQ(c.m_reloads.back(), "*");
    c.m_sheetResult = CMethodSheet::ResultSaved;
    c.m_peaks.push_back(c.m_peaks[1]);
    c.m_peaks.back().m_strName = U("Пропан");
    ASSERT_TRUE(c.AddPeaksToMethod());
    EXPECT_EQ(c.m_sheetComponents, 3);
    ASSERT_NE(c.m_method.FindComponent(U("Пропан")), nullptr);

    // A method that can no longer be loaded disables the commands.
    std::filesystem::remove(m_dir.Path() / "methods" / "Метод 1.mtd");
    EXPECT_FALSE(c.AddPeaksToMethod());
    EXPECT_FALSE(c.m_bMethodLoaded);
}

// "+ Компоненты" takes the named peaks only, and says so of the others: with
// none named it opens no method editor.
TEST_F(Chromatogram, PeaksWithoutANameAreNotAddedToTheMethodAndTheUserHearsWhy) {
    SaveMethodFile("Метод 1", CalcAbsClassic);
    CScriptedChromatogram c;
    FillSample(c);
    c.m_passport.m_strMethod = U("Метод 1");
    c.m_passport.m_bCalibration = 1;
    ASSERT_TRUE(c.ReloadMethod(nullptr, false));
    ASSERT_GE(c.m_peaks.GetCount(), 2);
    for (cmpeek& p : c.m_peaks) p.m_strName.clear();

    EXPECT_FALSE(c.AddPeaksToMethod());
    EXPECT_EQ(c.m_sheetPage, -1);  // no editor
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_NE(m_prompts.Prompts()[0].text.find(U("нет названия компонента")), wxString::npos)
        << m_prompts.Prompts()[0].text;

    // One named peak goes into the method; the user hears of the others.
    c.m_peaks[0].m_strName = U("Гексан");
    ASSERT_TRUE(c.AddPeaksToMethod());
    EXPECT_EQ(c.m_sheetPage, 4);
    ASSERT_EQ(m_prompts.Prompts().size(), 2u);
    EXPECT_NE(m_prompts.Prompts()[1].text.find(FormatC("%d.", c.m_peaks.GetCount() - 1)), wxString::npos)
        << m_prompts.Prompts()[1].text;
}

TEST_F(Chromatogram, AnalysisInTheJournal) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    const int32_t key = CSharedJournal::AddAnalysis(1700000000, 1700003600);
    CScriptedChromatogram c;
    c.m_passport.m_nAnalysisKey = key;
    EXPECT_TRUE(c.CheckAnalysisInDatabase());
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, key);
    EXPECT_FALSE(c.IsModifiedFlag());
    c.m_passport.m_nAnalysisKey = key + 1;
    EXPECT_FALSE(c.CheckAnalysisInDatabase());
    EXPECT_EQ(c.m_passport.m_nAnalysisKey, 0);
    EXPECT_TRUE(c.IsModifiedFlag());

    // A chromatogram whose row has other times loses its key when read.
    FillSample(c);
    c.m_passport.m_nAnalysisKey = key;
    c.m_passport.m_timeSampling = 1700000000;
    c.m_passport.m_timeAnalysis = 1700003600;
    ASSERT_TRUE(c.WriteStg(m_dir.File("k.stg")));
    c.m_passport.m_timeAnalysis = 1700003000;
    ASSERT_TRUE(c.WriteStg(m_dir.File("other.stg")));
    CChromatogram same, other;
    ASSERT_TRUE(same.ReadStg(m_dir.File("k.stg")));
    EXPECT_EQ(same.m_passport.m_nAnalysisKey, key);
    ASSERT_TRUE(other.ReadStg(m_dir.File("other.stg")));
    EXPECT_EQ(other.m_passport.m_nAnalysisKey, 0);
}

TEST_F(Chromatogram, DeletionGoesToTheTrash) {
    CScriptedChromatogram c;
    const wxString path = SavedSample("delete me.stg", c);
    c.SetPathName(path);

    m_prompts.Queue(IDNO);
    EXPECT_FALSE(c.DeleteChromatogramFile());
    EXPECT_TRUE(wxFileExists(path));
    EXPECT_FALSE(c.m_closed);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Удалить ") + path + " ?");
    EXPECT_EQ(m_prompts.Prompts()[0].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));

    m_prompts.Queue(IDYES);
    EXPECT_TRUE(c.DeleteChromatogramFile());
    EXPECT_TRUE(c.m_closed);
    EXPECT_FALSE(wxFileExists(path));
    // The trash of the home folder holds it when the file lies on the same
    // file system; otherwise the trash at the top of the file's own one.
    struct stat file {}, home {};
    if (::stat(m_dir.Path().c_str(), &file) == 0 && ::stat(getenv("HOME"), &home) == 0 && file.st_dev == home.st_dev) {
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(getenv("XDG_DATA_HOME")) / "Trash/files/delete me.stg"));
    }

    // A chromatogram without a file has nothing to delete.
    CScriptedChromatogram unsaved;
    EXPECT_FALSE(unsaved.DeleteChromatogramFile());
    EXPECT_EQ(m_prompts.Prompts().size(), 2u);
}

}  // namespace

namespace {

// Empty and tiny signals and ranges beyond the signal change nothing they
// should not and never fail.
TEST_F(Chromatogram, DegenerateSignalsAndRanges) {
    for (const SampleVector& samples : {SampleVector{}, {2.0f}, {1.0f, 3.0f}}) {
        SCOPED_TRACE(samples.size());
        CScriptedChromatogram c;
        c.m_lattice.Samples() = samples;
        for (auto [from, to] : {std::pair{-5.0, 1e9}, std::pair{1e9, -5.0}, std::pair{0.0, 0.0}}) {
            c.AutoMark(from, to);
            double noise = -1, drift = -1;
            c.GetNoiseAndDriftInRange(from, to, noise, drift);
            EXPECT_GE(noise, 0.0);
        }
        c.AutoMarkRange(CChromatogram::kWholeFrom, CChromatogram::kWholeTo);
        EXPECT_TRUE(c.m_peaks.empty());
        for (int kind = 0; kind <= 6; ++kind) {
            c.m_filteringPage.m_nFilterKind = kind;
            c.ApplyFilter();
        }
        c.CompensateDrift();
        EXPECT_EQ(c.m_lattice.GetSize(), static_cast<int>(samples.size()));
        double noise = -1, drift = -1;
        c.GetNoiseAndDrift(noise, drift);
        EXPECT_FALSE(c.BuildExportText().empty());
    }
}

}  // namespace
