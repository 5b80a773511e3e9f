// The chromatogram's template-driven rich-text report in a real X display:
// the template of the program folder's "Templates" filled and shown, printed
// at once in report mode 2; "Параметры отчёта" asked first for an operator's
// report, any answer but OK closing the report; a missing template named, the
// view left empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <wx/richtext/richtextctrl.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/JournalWindows.h"
#include "gui/MethodEditorFixture.h"
#include "gui/PdfCheck.h"
#include "gui/ReportMainWindow.h"
#include "method/ui/ReportPages.h"
#include "reports/ChromatogramReportFixture.h"
#include "reports/richtext/ui/ReportChrm.h"

namespace fs = std::filesystem;

namespace {

class RtfChromatogramReportTest : public ChromatogramReportTest {
protected:
    void SetUp() override {
        ChromatogramReportTest::SetUp();
        window.docs->AddTemplate(132, wxCLASSINFO(CReportDoc), wxCLASSINFO(CReportChrm));
        window.Open(m_dir.Str());
    }
    void TearDown() override {
        window.Close();
        CPreview::SetProgramFolder(wxString());
        ChromatogramReportTest::TearDown();
    }

    // A report view over the fixture's chromatogram, as its opener makes it;
    // null when the report closed itself.
    CReportChrm* MakeReport() {
        params.chromatogram = &m_chrom;
        params.xFrom = 0.5, params.xTo = 10.5, params.yFrom = 0.0, params.yTo = 45.0;
        CReportDoc* doc = window.OpenRichReport(params);
        return doc ? wxDynamicCast(doc->GetFirstView(), CReportChrm) : nullptr;
    }

    TempDir pdf;
    CEnvScope target{"TALVERO_PRINT_TO_PDF", pdf.Path().c_str()};
    CSettingsStore store{m_dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CReportMainWindow window{store};
    CChromatogramReportParams params;
};

TEST_F(RtfChromatogramReportTest, TheTemplateIsFilledShownAndPrintedAtOnce) {
    CPreview::SetProgramFolder(wxString::FromUTF8(TALVERO_PROGRAM_DIR));
    m_chrom.m_nPendingAutoReport = CChromatogramReport::ModeAutoPrint;
    CReportChrm* view = MakeReport();
    ASSERT_NE(view, nullptr);
    const wxString text = view->GetTextCtrl()->GetValue();
    EXPECT_EQ(text.find("__"), wxString::npos) << text;
    EXPECT_NE(text.find(U("Проба: Проба №5")), wxString::npos);
    EXPECT_FALSE(view->GetTextCtrl()->IsEditable());
    EXPECT_TRUE(prompts.Prompts().empty());
    const std::string printed = (pdf.Path() / "001-direct.pdf").string();
    EXPECT_GE(ReadPdfInfo(printed).pages, 1);
    EXPECT_NE(PdfText(printed).find("Пропан"), std::string::npos);
}

TEST_F(RtfChromatogramReportTest, AMissingTemplateIsNamedAndTheViewStaysEmpty) {
    CPreview::SetProgramFolder(m_dir.Str());
    m_chrom.m_nPendingAutoReport = CChromatogramReport::ModeAutoGenerate;
    CReportChrm* view = MakeReport();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Не удалось открыть шаблон отчёта:\n") + m_dir.Str() + "/Templates/report.rpt");
    EXPECT_TRUE(view->GetTextCtrl()->GetValue().empty());
    EXPECT_FALSE(window.docs->GetDocuments().empty());
}

TEST_F(RtfChromatogramReportTest, AnOperatorsReportAsksItsParametersFirst) {
    CPreview::SetProgramFolder(wxString::FromUTF8(TALVERO_PROGRAM_DIR));
    m_chrom.m_nPendingAutoReport = 0;

    // OK with the comment switched off: the report without its comment.
    CReportChrm* view = nullptr;
    {
        CWhenModal<CMethodPageDlg> ok([&](CMethodPageDlg& d) {
            EXPECT_EQ(d.GetTitle(), U("Параметры отчёта"));
            ASSERT_EQ(d.GetPageCount(), 1u);
            EXPECT_EQ(d.FindWindow(wxID_APPLY), nullptr);
            Toggle(d.GetPage(0), CMtdReportPage::IDC_COMMENT);
            Click(&d, wxID_OK);
        });
        view = MakeReport();
        EXPECT_EQ(ok.Runs(), 1);
    }
    ASSERT_NE(view, nullptr);
    const wxString text = view->GetTextCtrl()->GetValue();
    EXPECT_NE(text.find(U("Пропан")), wxString::npos) << text;
    EXPECT_EQ(text.find(U("Комментарий")), wxString::npos) << text;
    EXPECT_EQ(text.find("__"), wxString::npos) << text;
    view->GetDocument()->DeleteAllViews();
    Pump(40);
    ASSERT_TRUE(window.docs->GetDocuments().empty());

    // Cancel, and any other way out of the sheet, closes the report.
    for (const bool cancel : {true, false}) {
        CWhenModal<CMethodPageDlg> refuse([&](CMethodPageDlg& d) {
            if (cancel) Click(&d, wxID_CANCEL);
        });
        EXPECT_EQ(MakeReport(), nullptr) << cancel;
        EXPECT_EQ(refuse.Runs(), 1);
        EXPECT_TRUE(window.docs->GetDocuments().empty());
    }
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_TRUE(fs::directory_iterator(pdf.Path()) == fs::directory_iterator());
}

}  // namespace
