// The statistics window in a real display: one window at a time, files added
// through the open dialog's chooser filling the list and the grid, the kind
// that recalculates and is kept in the settings file for the next window,
// the buttons enabled by the lists, an open chromatogram with unsaved changes
// saved before it is read, the HTML report of the selected components, the
// export through its save dialog, and the rich-text report view.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/stdpaths.h>

#include "base/FileUtil.h"
#include "base/SettingsStore.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/ChromatogramDocFixture.h"
#include "gui/GuiPump.h"
#include "gui/Screenshot.h"
#include "gui/TextFit.h"
#include "gui/ReportMainWindow.h"
#include "reports/StatisticsFixture.h"
#include "reports/statistics/ui/ReportStat.h"
#include "reports/statistics/ui/StatisticsDlg.h"
#include "ui/GridCtrl.h"
#include "views/ui/OpenChrmDlg.h"

using namespace statistics_fixture;

namespace {

// Runs the statistics window against real chromatogram files under the fixture's temporary folder,
// with both file dialogs replaced by chooser hooks. A test puts paths into m_chosen, opens the
// window and presses its buttons by events; the checks then read the list, the grid, the model,
// the settings file and the documents that come out. The window is reached through the global
// g_pStatisticsDlg, so the helpers work only while it is open. The hooks are static and point into
// the running test, so TearDown clears them before the fixture goes.
class StatisticsDlgTest : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        new wxDocTemplate(window.docs, U("Хроматограмма"), "*.stg", "", "stg", "Talvero.Data", "Chromatogram",
                          CLASSINFO(CTalveroDoc), CLASSINFO(CWindowlessView));
        // Stands in for the open dialog: notes which selection mode was asked for and hands over
        // m_chosen. The result is false when m_chosen is empty, so a test that queues no paths
        // reports that nothing was chosen.
        COpenChrmDlg::SetChooser([this](COpenChrmDlg::Selection selection, std::vector<wxString>& chosen) {
            m_selections.push_back(selection);
            chosen = m_chosen;
            return !m_chosen.empty();
        });
    }
    void TearDown() override {
        // Both hooks outlive the test unless cleared; the export one holds references to locals of
        // a test body that has already returned.
        COpenChrmDlg::SetChooser({});
        CStatisticsDlg::SetExportChooser({});
        // Destroy() on a top-level window only queues the deletion, so the events have to be
        // pumped before the global pointer can be expected null. The main window is closed after
        // that.
        if (g_pStatisticsDlg) g_pStatisticsDlg->Destroy();
        Pump(5);
        EXPECT_EQ(g_pStatisticsDlg, nullptr);
        window.Close();
        ChromatogramTest::TearDown();
    }

    // Pumps events so that the new window is laid out and shown before a test looks at it. With a
    // window already open, the pointer returned is that same one.
    CStatisticsDlg* Open() {
        ShowStatisticsDlg(m_dir.Str());
        Pump(5);
        return g_pStatisticsDlg;
    }
    // Sends the button's event straight to its handlers without a mouse. A disabled button would
    // react too, which is why the tests check Enabled() separately.
    static void Press(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(g_pStatisticsDlg->FindWindow(id));
        g_pStatisticsDlg->FindWindow(id)->HandleWindowEvent(event);
        Pump(2);
    }
    static wxChoice* Kind() { return dynamic_cast<wxChoice*>(g_pStatisticsDlg->FindWindow(CStatisticsDlg::IDC_KIND)); }
    static void ChooseKind(int entry) {
        // SetSelection() sends no event by itself, so the choice event is made by hand to start
        // the recalculation.
        Kind()->SetSelection(entry);
        wxCommandEvent event(wxEVT_CHOICE, CStatisticsDlg::IDC_KIND);
        event.SetEventObject(Kind());
        event.SetInt(entry);
        Kind()->HandleWindowEvent(event);
    }
    static bool Enabled(int id) { return g_pStatisticsDlg->FindWindow(id)->IsEnabled(); }
    // Reads the settings from disk, not from the store in memory, so a value is found only once it
    // has really been written.
    static wxString Settings() {
        wxString text;
        wxFFile(wxGetenv("TALVERO_USER_CONFIG"), "rb").ReadAll(&text);
        return text;
    }

    // The name is relative to the temporary folder and may contain subfolders. Writing the same
    // name again replaces the file, which the recalculation check relies on.
    wxString Write(const std::string& name, double conc, const char* sample, const char* other = nullptr) {
        const wxString path = WriteSampleFile(m_dir.Path(), name, conc, sample, other);
        EXPECT_FALSE(path.empty()) << name;
        return path;
    }

    // Declared before the main window, which is constructed with a reference to it; members are
    // destroyed in reverse order, so the store also outlives the window.
    CSettingsStore store{m_dir.File("user.conf"), true};
    CReportMainWindow window{store};
    std::vector<wxString> m_chosen;
    std::vector<COpenChrmDlg::Selection> m_selections;
};

}  // namespace

TEST_F(StatisticsDlgTest, FilesFillTheListAndTheGridAndTheKindIsKept) {
    {
        // The kind has to be stored before the window is opened, since it is selected on opening.
        // The block ends the key's life before that.
        CRegKey key;
        ASSERT_TRUE(key.Create(CSettingsStore::User(), kTalveroKey));
        RegWriteDword(key, "OSKOType", 1);
    }
    CStatisticsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetTitle(), U("Статистическая обработка"));
    // A second call while the window is open must leave the same window in place.
    ShowStatisticsDlg(m_dir.Str());
    Pump(2);
    EXPECT_EQ(g_pStatisticsDlg, dlg);

    // The kind kept from before; empty lists, nothing to open or report.
    EXPECT_EQ(Kind()->GetCount(), 2u);
    EXPECT_EQ(Kind()->GetSelection(), 1);
    EXPECT_EQ(Kind()->GetString(0), U("Единичных измерений   /(n-1)"));
    CGridCtrl* grid = dlg->GetResults();
    ASSERT_EQ(grid->GetColumnCount(), 11);
    EXPECT_EQ(grid->GetColumnText(10), U("ОСКО индексов"));
    EXPECT_EQ(grid->GetColumnFormat(1), wxALIGN_RIGHT);
    EXPECT_EQ(dlg->GetList()->GetColumnText(1), U("Проба"));
    EXPECT_FALSE(Enabled(CStatisticsDlg::IDC_OPEN));
    EXPECT_FALSE(Enabled(CStatisticsDlg::IDC_REPORT));

    // Three files; one with a second component.
    const wxString a = Write("Data/Серия/a.stg", 10, "Проба 1", "Этан");
    const wxString b = Write("Data/b.stg", 11, "Проба 2");
    const wxString c = Write("other/c.stg", 12, "Проба 3");
    // Deliberately not in the order expected in the list, so the checks below show that the list
    // sorts the files itself.
    m_chosen = {c, a, b};
    Press(CStatisticsDlg::IDC_ADD);
    EXPECT_EQ(m_selections, std::vector<COpenChrmDlg::Selection>{COpenChrmDlg::Selection::Several});
    CGridCtrl* list = dlg->GetList();
    ASSERT_EQ(list->GetItemCount(), 3);
    // In the paths' byte order: "b" before "С".
    EXPECT_EQ(list->GetItemText(0, CStatisticsDlg::COL_FILE), "b.stg");
    // Files below "Data" are shown relative to it, with their subfolder; a file elsewhere, such as
    // c.stg, keeps its full path. GetItemPath() gives the full path for both.
    EXPECT_EQ(list->GetItemText(1, CStatisticsDlg::COL_FILE), U("Серия/a.stg"));
    EXPECT_EQ(list->GetItemText(2, CStatisticsDlg::COL_FILE), c);
    EXPECT_EQ(list->GetItemText(2, CStatisticsDlg::COL_SAMPLE), U("Проба 3"));
    EXPECT_EQ(dlg->GetItemPath(1), a);
    EXPECT_EQ(dlg->GetItemPath(2), c);
    // A row that does not exist gives an empty path.
    EXPECT_EQ(dlg->GetItemPath(-1), wxString());
    EXPECT_TRUE(Enabled(CStatisticsDlg::IDC_OPEN));

    // The grid: the model's texts, every row selected; "Этан" at 6 min in
    // one file of three has the smaller mean time.
    ASSERT_EQ(grid->GetItemCount(), 2);
    EXPECT_EQ(grid->GetItemText(0, 0), U("Этан"));
    EXPECT_EQ(grid->GetItemText(1, 0), U("Метан"));
    EXPECT_EQ(dlg->GetLastComponentName(), U("Метан"));
    const std::vector<std::vector<wxString>> rows = dlg->GetModel().GridRows();
    for (int col = 0; col < 11; ++col) EXPECT_EQ(grid->GetItemText(0, col), rows[0][static_cast<size_t>(col)]) << col;
    EXPECT_EQ(dlg->GetSelectedComponents(), (std::vector<wxString>{U("Этан"), U("Метан")}));
    EXPECT_TRUE(Enabled(CStatisticsDlg::IDC_REPORT));
    // Every label, header and cell shows its whole text.
    Pump(5);
    EXPECT_EQ(CutTexts(dlg), std::vector<std::string>{});
    EXPECT_FALSE(SaveScreenshot(dlg, "statistics_window").empty());

    // Concentrations 10, 11, 12: 1 / 11 of the mean in single measurements, 1 / 11 / sqrt(3) of it for the mean.
    const double mean = dlg->GetModel().FindComponent(U("Метан"))->OskoConc;
    // For 10, 11, 12 the squared deviations add up to 2; divided by n-1 = 2 this gives a deviation
    // of 1, or 9.09 % of the mean 11. Kind 1 divides that by sqrt(3), giving 5.25 %.
    EXPECT_NEAR(mean, 100.0 / 11 / std::sqrt(3.0), 1e-9);
    ChooseKind(0);
    EXPECT_EQ(dlg->GetModel().m_nKind, 0);
    EXPECT_NEAR(dlg->GetModel().FindComponent(U("Метан"))->OskoConc, 100.0 / 11, 1e-9);
    EXPECT_EQ(grid->GetItemText(1, CStatisticsModel::COL_CONC_OSKO), dlg->GetModel().GridRows()[1][8]);

    // Deleting the selected row, then all.
    list->SelectItem(0);
    Press(CStatisticsDlg::IDC_DELETE);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(dlg->GetModel().GetChromatograms().count(b), 0u);
    EXPECT_NEAR(dlg->GetModel().FindComponent(U("Метан"))->MeanConc, 11, 1e-9);
    // Перерасчёт reads the files again: a changed file is seen.
    Write("other/c.stg", 14, "Проба 3");
    Press(CStatisticsDlg::IDC_RECALC);
    // (10 + 14) / 2 = 12; the values read earlier would still give 11.
    EXPECT_NEAR(dlg->GetModel().FindComponent(U("Метан"))->MeanConc, 12, 1e-9);
    Press(CStatisticsDlg::IDC_DELETE_ALL);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(grid->GetItemCount(), 0);
    EXPECT_FALSE(Enabled(CStatisticsDlg::IDC_OPEN));
    EXPECT_FALSE(Enabled(CStatisticsDlg::IDC_REPORT));

    // Закрыть writes the kind; the next window selects it.
    Press(CStatisticsDlg::IDC_CLOSE);
    // The window is deleted only when events are processed, so the pointer is checked after
    // pumping.
    Pump(5);
    ASSERT_EQ(g_pStatisticsDlg, nullptr);
    EXPECT_NE(Settings().Find("OSKOType=dword:0"), wxNOT_FOUND) << Settings();
    Open();
    ASSERT_NE(g_pStatisticsDlg, nullptr);
    EXPECT_EQ(Kind()->GetSelection(), 0);
    EXPECT_EQ(g_pStatisticsDlg->GetModel().m_nKind, 0);
}

TEST_F(StatisticsDlgTest, OpenChromatogramWithUnsavedChangesIsSavedBeforeItIsRead) {
    const wxString path = Write("Data/open.stg", 5, "Открыта");
    auto* doc = dynamic_cast<CTalveroDoc*>(window.docs->CreateDocument(path, wxDOC_SILENT));
    ASSERT_NE(doc, nullptr);
    // The file holds 5 and only the open document holds 123.25, so the window can show 123.25 only
    // if the document was saved first.
    doc->m_peaks[0].m_dConc = 123.25;
    doc->SetModifiedFlag(true);

    CStatisticsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    m_chosen = {path};
    Press(CStatisticsDlg::IDC_ADD);
    ASSERT_EQ(dlg->GetList()->GetItemCount(), 1);
    EXPECT_NEAR(dlg->GetModel().FindComponent(U("Метан"))->MeanConc, 123.25, 1e-12);
    EXPECT_FALSE(doc->IsModifiedFlag());
    // A separate object reads the file again, so the value comes from disk and not from the open
    // document.
    CChromatogram stored;
    ASSERT_TRUE(stored.OpenFile(path));
    EXPECT_EQ(stored.m_peaks[0].m_dConc, 123.25);
}

TEST_F(StatisticsDlgTest, ReportListsTheSelectedComponentsAndExportWritesTheGoldenBytes) {
    window.Open(m_dir.Str());
    DecimalsScope decimals;
    CStatisticsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // The model is filled directly, past the Add button, so the list and the grid have to be
    // brought up to date by the two calls below.
    FillThree(dlg->GetModel());
    dlg->FillChromatogramList();
    dlg->Recalculate();
    ASSERT_EQ(dlg->GetResults()->GetItemCount(), 3);

    // The export, whatever the selection: the save dialog starts on the
    // desktop with the time's name.
    dlg->GetResults()->SetItemSelected(1, false);
    wxString folder, name;
    const wxString target = m_dir.File("export.csv");
    CStatisticsDlg::SetExportChooser([&](wxWindow*, const wxString& f, const wxString& n, wxString& path) {
        folder = f;
        name = n;
        path = target;
        return true;
    });
    Press(CStatisticsDlg::IDC_EXPORT);
    EXPECT_EQ(folder, wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop));
    EXPECT_TRUE(name.StartsWith("Stat_") && name.EndsWith(".csv")) << name;
    std::vector<uint8_t> written, golden;
    ASSERT_TRUE(ReadFileBytes(target, written));
    ASSERT_TRUE(ReadFileBytes(TALVERO_TEST_DATA_DIR "/statistics_export.csv", golden));
    // Compared byte by byte, so encoding, separators and line ends count as well as the numbers.
    EXPECT_EQ(written, golden);
    // A file that cannot be written is named in a message.
    CStatisticsDlg::SetExportChooser([&](wxWindow*, const wxString&, const wxString&, wxString& path) {
        // The folder does not exist, so opening the file for writing fails. The single prompt
        // expected below also shows that the first export gave no message.
        path = m_dir.File("no/such/folder/export.csv");
        return true;
    });
    Press(CStatisticsDlg::IDC_EXPORT);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_TRUE(m_prompts.Prompts()[0].text.Contains(m_dir.File("no/such/folder/export.csv")));

    // Отчёт: the report window over the main window, with "Метан" and "Этан" only.
    const size_t before = window.docs->GetDocumentsVector().size();
    Press(CStatisticsDlg::IDC_REPORT);
    Pump(20);
    ASSERT_EQ(window.docs->GetDocumentsVector().size(), before + 1);
    auto* report = wxDynamicCast(window.docs->GetDocumentsVector().back(), CWebDoc);
    ASSERT_NE(report, nullptr);
    const auto [view, child] = ShownReport(report);
    ASSERT_TRUE(view && child);
    EXPECT_EQ(child->GetTitle(), U("Отчёт по статистике"));
    wxString html;
    wxFFile(report->GetHtmlPath(), "rb").ReadAll(&html, wxConvUTF8);
    EXPECT_NE(html.Find(U("Компонент: Метан")), wxNOT_FOUND);
    EXPECT_NE(html.Find(U("Компонент: Этан")), wxNOT_FOUND);
    EXPECT_EQ(html.Find(U("Пропан")), wxNOT_FOUND);
    // Still only the message from the failed export: the report itself gave none.
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
}

TEST_F(StatisticsDlgTest, RichTextReportViewFillsTheTemplateFromTheWindow) {
    // The template has to be registered before OpenRichReport(), so that the report document gets
    // CReportStat as its view.
    window.docs->AddTemplate(132, wxCLASSINFO(CReportDoc), wxCLASSINFO(CReportStat));
    window.Open(m_dir.Str());
    CPreview::SetProgramFolder(wxString::FromUTF8(TALVERO_PROGRAM_DIR));
    CStatisticsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    FillThree(dlg->GetModel());
    dlg->FillChromatogramList();
    dlg->Recalculate();
    // Row 2 is "Этан", so "Метан" and "Пропан" stay selected for the report.
    dlg->GetResults()->SetItemSelected(2, false);

    CStatisticsReportParams params;
    params.dialog = dlg;
    CReportDoc* doc = window.OpenRichReport(params);
    ASSERT_NE(doc, nullptr);
    auto* view = wxDynamicCast(doc->GetFirstView(), CReportStat);
    ASSERT_NE(view, nullptr);
    const wxString text = view->GetTextCtrl()->GetValue();
    // A "__" left in the text would be a template field that was not filled in.
    EXPECT_EQ(text.find("__"), wxString::npos) << text;
    EXPECT_NE(text.find(U("Компонент: Метан")), wxString::npos);
    EXPECT_NE(text.find(U("Компонент: Пропан")), wxString::npos);
    EXPECT_EQ(text.find(U("Компонент: Этан")), wxString::npos);
    // The last component selected, as the view stands once the report is filled.
    EXPECT_EQ(view->GetComponentName(), U("Пропан"));
    // The parameters are a local of this test, while the document lives until TearDown closes the
    // main window; the pointer is cleared so that it does not dangle in between.
    doc->m_pReportParams = nullptr;
    CPreview::SetProgramFolder(wxString());
}
