// The chromatogram document under a real document manager: opening through
// the template, the title, the chart ranges of its view in the file, saving,
// the modified flag, reloading methods in every document and deletion.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <wx/docview.h>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/StgFile.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/RecordingMdiHost.h"
#include "helpers/TestLog.h"

namespace {

// A view without a window that keeps chart ranges.
class CTestChartView : public wxView, public IChromatogramChart {
public:
    CChartRanges m_ranges{0.5, 9.5, -1.0, 42.0};
    bool m_set = false;
    std::vector<long> m_hints;  // the number of each update's hint

    void OnDraw(wxDC*) override {}
    void OnUpdate(wxView* sender, wxObject* hint) override {
        m_hints.push_back(CChromatogramHint::ValueOf(hint));
        wxView::OnUpdate(sender, hint);
    }
    void GetChartRanges(CChartRanges& r) const override { r = m_ranges; }
    void SetChartRanges(const CChartRanges& r) override {
        m_ranges = r;
        m_set = true;
    }

private:
    wxDECLARE_DYNAMIC_CLASS(CTestChartView);
};
wxIMPLEMENT_DYNAMIC_CLASS(CTestChartView, wxView);

class TalveroDocTest : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        m_manager = new wxDocManager;
        new wxDocTemplate(m_manager, U("Хроматограмма"), "*.stg", "", "stg", "Talvero.Data", "Chromatogram",
                          CLASSINFO(CTalveroDoc), CLASSINFO(CTestChartView));
    }
    void TearDown() override {
        m_manager->CloseDocuments(true);
        delete m_manager;
        ChromatogramTest::TearDown();
    }

    CTalveroDoc* Open(const wxString& path) {
        return dynamic_cast<CTalveroDoc*>(m_manager->CreateDocument(path, wxDOC_SILENT));
    }
    // The sample chromatogram (peaks [2.5, 3.5] and [5.4, 6.6]) written to
    // the path and opened from there; null when either failed.
    CTalveroDoc* OpenSample(const wxString& path) {
        CChromatogram source;
        FillSample(source);
        return source.WriteStg(path) ? Open(path) : nullptr;
    }
    static CTestChartView* View(CTalveroDoc* doc) { return dynamic_cast<CTestChartView*>(doc->GetFirstView()); }

    wxDocManager* m_manager = nullptr;
};

TEST_F(TalveroDocTest, OpenSaveAndReopen) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    CMethodSheet method;
    WriteMethod(U("Метод 1"), method);
    CChromatogram source;
    FillSample(source);
    source.m_passport.m_strMethod = U("Метод 1");
    const wxString path = m_dir.File("Проба.stg");
    ASSERT_TRUE(source.WriteStg(path));

    CTalveroDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetFilename(), path);
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), U("Проба; Метод: Метод 1"));
    EXPECT_TRUE(doc->m_bMethodLoaded);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(View(doc)->m_set);  // no chart ranges in the file yet

    // A change marks the document; saving writes the view's ranges and
    // clears the mark, also when nothing else would make the framework save.
    doc->DeleteAllPeaks();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->IsModifiedFlag());
    View(doc)->m_ranges = CChartRanges{1.0, 2.0, 3.0, 4.0};
    ASSERT_TRUE(doc->SaveToDatabase());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->m_bStoreResults, 0);
    EXPECT_GT(doc->m_passport.m_nAnalysisKey, 0);

    // (A path already open only activates its document.)
    ASSERT_TRUE(std::filesystem::copy_file(m_dir.Path() / "Проба.stg", m_dir.Path() / "Копия.stg"));
    CTalveroDoc* again = Open(m_dir.File("Копия.stg"));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, doc);
    EXPECT_TRUE(View(again)->m_set);
    EXPECT_EQ(View(again)->m_ranges.xTo, 2.0);
    EXPECT_EQ(View(again)->m_ranges.yTo, 4.0);
    EXPECT_TRUE(again->m_peaks.empty());

    // Another extension is refused without a word.
    EXPECT_FALSE(again->OnOpenDocument(m_dir.File("x.txt")));
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

// "Сохранить в БД" tells what came of it in the main window's status line
// and in the work log: the analysis stored under its number, or why it was
// not (the failure told in its message box as well).
TEST_F(TalveroDocTest, SavingToTheJournalTellsWhatCameOfIt) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    CRecordingMdiHost host;
    GetLogger().Start();
    std::filesystem::create_directories(m_dir.Path() / "папка");
    const wxString path = m_dir.File("папка/Проба.stg");
    CTalveroDoc* doc = OpenSample(path);
    ASSERT_NE(doc, nullptr);

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string status;  // the status line's beginning
        std::string line;    // the work log's line
        size_t boxes;        // message boxes shown
    };
    const Case cases[] = {
        {"stored", [] {}, "Анализ «Проба» сохранён в базе данных под номером 1",
         ". Анализ «Проба» сохранён в базе данных под номером 1", 0},
        {"refused by the journal",
         [&] {
             GetSharedDatabase().Open(m_dir.File("Talvero.db"), true);
             doc->m_passport.m_strComment = U("изменено");
         },
         "Анализ «Проба» не сохранён в базе данных: ", "! Анализ " + path.utf8_string() + " не сохранён в базе данных: ",
         1},
        {"file not written", [&] { std::filesystem::remove_all(m_dir.Path() / "папка"); },
         "Анализ «Проба» не сохранён в базе данных: хроматограмма не записана: ",
         "! Хроматограмма " + path.utf8_string() + " не записана: ", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.arrange();
        const size_t logged = ReadText(GetLogger().GetPath()).size();
        const size_t boxes = m_prompts.Prompts().size();
        host.panes.clear();
        doc->Modify(true);
        EXPECT_EQ(doc->SaveToDatabase(), k.boxes == 0);
        const std::string status = host.panes[CMdiHost::kMessagePane].utf8_string();
        EXPECT_EQ(status.rfind(k.status, 0), 0u) << status;
        const std::string log = cp1251::Decode(ReadText(GetLogger().GetPath()).substr(logged)).utf8_string();
        EXPECT_NE(log.find(k.line), std::string::npos) << log;
        ASSERT_EQ(m_prompts.Prompts().size(), boxes + k.boxes);
        // The reason the message box gave is in the status line too.
        if (k.boxes) {
            const wxString reason = wxString::FromUTF8(status.substr(std::min(status.size(), k.status.size())));
            EXPECT_FALSE(reason.empty());
            // (In one line.)
            wxString box = m_prompts.Prompts().back().text;
            box.Replace("\r\n", " ");
            box.Replace("\n", " ");
            EXPECT_NE(box.find(reason), wxString::npos) << box << "\n" << reason;
        }
    }
    doc->Modify(false);
    GetLogger().Stop();
}

TEST_F(TalveroDocTest, ViewsGetTheUpdateHintAsAnObject) {
    CTalveroDoc* doc = OpenSample(m_dir.File("hint.stg"));
    ASSERT_NE(doc, nullptr);
    View(doc)->m_hints.clear();
    doc->UpdateAllViews(CChromatogram::kHintSignalReplaced);
    doc->UpdateAllViews();
    EXPECT_EQ(View(doc)->m_hints, (std::vector<long>{CChromatogram::kHintSignalReplaced, 0}));
}

TEST_F(TalveroDocTest, TheEditingToolsOperationsWorkOnTheDocument) {
    CTalveroDoc* doc = OpenSample(m_dir.File("tools.stg"));  // peaks [2.5, 3.5] and [5.4, 6.6]
    ASSERT_NE(doc, nullptr);
    IChromatogramOperations& ops = doc->Operations();
    EXPECT_EQ(&ops.GetSignal(), &doc->m_lattice);
    ASSERT_EQ(ops.GetPeakCount(), 2);
    ChromatogramPeakSpan span;
    ASSERT_TRUE(ops.GetPeakSpan(1, span));
    EXPECT_EQ(span.start, doc->m_peaks[1].m_dStart);
    EXPECT_EQ(span.baseEnd, doc->m_peaks[1].m_dBaseEnd);
    EXPECT_FALSE(ops.GetPeakSpan(2, span));

    // Each edit reaches the peak table, marks the document and redraws its view.
    View(doc)->m_hints.clear();
    ASSERT_TRUE(ops.AddPeak(8.0, 9.0));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(View(doc)->m_hints.empty());
    ASSERT_TRUE(ops.SplitPeak(0, 4.0, 2));
    ASSERT_EQ(doc->m_peaks.GetCount(), 4);
    EXPECT_EQ(doc->m_peaks[0].m_nRight, 1);
    EXPECT_DOUBLE_EQ(doc->m_peaks[1].m_dEnd, 4.0);
    EXPECT_FALSE(ops.SetPeakBounds(3, 9.0, 8.0));
    ASSERT_TRUE(ops.SetPeakBounds(3, 7.5, 9.0));
    EXPECT_NEAR(doc->m_peaks[3].m_dStart, 7.5, 0.01);
    EXPECT_EQ(ops.HitPeakBoundary(3, 8.99, 9.01), 2);
    EXPECT_EQ(ops.FindPeakInRange(5.9, 6.1), 2);
    EXPECT_EQ(ops.FindNextPeakInRange(8.0, 8.1), 3);
    ops.DeletePeak(3);
    EXPECT_EQ(doc->m_peaks.GetCount(), 3);
    double noise = 0, drift = 0, n = 0, d = 0;
    ops.GetNoiseAndDriftInRange(0.6, 2.0, noise, drift);
    doc->GetNoiseAndDriftInRange(0.6, 2.0, n, d);
    EXPECT_EQ(noise, n);
    EXPECT_EQ(drift, d);

    // A change the tools make to the samples themselves marks the document too.
    doc->Modify(false);
    ops.SetModifiedFlag();
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TalveroDocTest, ReloadsTheMethodInEveryDocumentOfIt) {
    CMethodSheet method;
    WriteMethod(U("Метод 1"), method);
    CChromatogram a, b;
    FillSample(a);
    FillSample(b);
    a.m_passport.m_strMethod = U("Метод 1");
    b.m_passport.m_strMethod = U("Метод 2");
    ASSERT_TRUE(a.WriteStg(m_dir.File("a.stg")));
    ASSERT_TRUE(b.WriteStg(m_dir.File("b.stg")));
    CTalveroDoc* docA = Open(m_dir.File("a.stg"));
    CTalveroDoc* docB = Open(m_dir.File("b.stg"));
    ASSERT_TRUE(docA && docB);
    EXPECT_TRUE(docA->m_bMethodLoaded);
    EXPECT_FALSE(docB->m_bMethodLoaded);

    WriteMethod(U("Метод 2"), method);
    std::filesystem::remove(m_dir.Path() / "methods" / "Метод 1.mtd");
    const wxString name = U("Метод 2");
    CTalveroDoc::ReloadMethodInDocuments(&name, false);
    EXPECT_TRUE(docA->m_bMethodLoaded);  // not its method: untouched
    EXPECT_TRUE(docB->m_bMethodLoaded);
    CTalveroDoc::ReloadMethodInDocuments(nullptr, true);
    EXPECT_FALSE(docA->m_bMethodLoaded);
    EXPECT_TRUE(docB->m_bMethodLoaded);
}

TEST_F(TalveroDocTest, DeletionClosesTheDocument) {
    const wxString path = m_dir.File("gone.stg");
    CTalveroDoc* doc = OpenSample(path);
    ASSERT_NE(doc, nullptr);
    doc->DeleteAllPeaks();  // modified: closing must not ask to save
    m_prompts.Queue(IDYES);
    EXPECT_TRUE(doc->DeleteChromatogramFile());
    EXPECT_TRUE(m_manager->GetDocumentsVector().empty());
    EXPECT_FALSE(wxFileExists(path));
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
}

TEST_F(TalveroDocTest, AStoredRecordingIsSavedAsTheDocument) {
    ProgrammSetup& o = GetProgrammSetup();
    const wxString pattern = o.GetFilenameTemplate();
    const int autoSave = o.GetAutoSave(), folderType = o.GetSaveFolderType();
    o.SetFilenameTemplate("{method}");
    o.SetAutoSave(1);
    o.SetSaveFolderType(0);

    // A new document with its view, as a recording channel makes one.
    CTalveroDoc* doc = dynamic_cast<CTalveroDoc*>(m_manager->GetTemplatesVector()[0]->CreateDocument("", wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    FillSample(*doc);
    doc->m_peaks.clear();
    View(doc)->m_ranges = CChartRanges{0.0, 5.0, 0.0, 50.0};
    doc->StoreRecordedChromatogram(0);
    // Saved without a file dialog: the document has the path and its view's ranges went along.
    const wxString path = m_dir.File("open") + "/Talvero.stg";
    EXPECT_EQ(doc->GetFilename(), path);
    EXPECT_TRUE(doc->GetDocumentSaved());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), U("Talvero"));
    CStgReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_TRUE(reader.HasStream(CChromatogram::kAutoGraphStream));
    EXPECT_TRUE(m_prompts.Prompts().empty());

    o.SetFilenameTemplate(pattern);
    o.SetAutoSave(autoSave);
    o.SetSaveFolderType(folderType);
}

}  // namespace
