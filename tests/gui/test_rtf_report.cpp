// The rich-text report window under the main window in a real X display: an
// RTF file of another program opens and shows its text, Save As writes the
// file's own bytes, a three-page report prints three pages (direct when
// asked), a report wider than the paper prints whole on it, and the report
// toolbar follows the report windows.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/file.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/menu.h>
#include <wx/richtext/richtextctrl.h>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/PdfCheck.h"
#include "gui/ReportMainWindow.h"
#include "helpers/EnvScope.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "reports/richtext/ui/ReportDoc.h"

namespace {

// Each test builds or picks an RTF file, opens it through the document template as the program
// would, and checks the resulting view, the printed PDF or the main window's toolbar. SetUp
// registers the template before the main window opens, and the tests then go from OpenReport to
// ViewOf to the text control or OnFilePrint. Prints land as numbered PDF files in a temporary
// folder, where outside tools read them back. The scripted prompts are shared by the whole
// fixture, so a test can also check that nothing was asked.
class RtfReportWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // OpenReport looks the template up by the document class given here, and ViewOf casts to
        // the view class given here, so the two pairs must stay in step.
        CReportDoc::SetFileType(*window.docs->AddTemplate(132, wxCLASSINFO(CReportDoc), wxCLASSINFO(CPreview)));
        window.Open(dir.Str());
    }
    void TearDown() override { window.Close(); }

    // CreateDocument makes the document and its view but does not read the file, so OnOpenDocument
    // follows as a step of its own. Null comes back when either step fails.
    CReportDoc* OpenReport(const wxString& path) {
        wxDocTemplate* templ = window.docs->FindTemplate(wxCLASSINFO(CReportDoc));
        auto* doc = wxDynamicCast(templ->CreateDocument(path, wxDOC_SILENT), CReportDoc);
        if (doc && !doc->OnOpenDocument(path)) return nullptr;
        Pump(40);
        return doc;
    }
    // Null in gives null out, so ViewOf(OpenReport(path)) needs a single check for the whole
    // chain.
    static CPreview* ViewOf(CReportDoc* doc) { return doc ? wxDynamicCast(doc->GetFirstView(), CPreview) : nullptr; }

    // The order of the members matters: the folders come first because the lines below take paths
    // from them, and the window comes last so that it is destroyed while its settings store and
    // the prompts still exist.
    TempDir dir, pdf;
    CEnvScope target{"TALVERO_PRINT_TO_PDF", pdf.Path().c_str()};
    CSettingsStore store{dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CReportMainWindow window{store};
};

TEST_F(RtfReportWindowTest, AForeignFileShowsItsTextAndSavesAsItsOwnBytes) {
    const wxString fixture = wxString::FromUTF8(TALVERO_TEST_DATA_DIR "/reports/foreign.rtf");
    CReportDoc* doc = OpenReport(fixture);
    CPreview* view = ViewOf(doc);
    ASSERT_TRUE(view && view->GetTextCtrl());
    const wxString text = view->GetTextCtrl()->GetValue();
    EXPECT_NE(text.find(U("Отчёт об анализе пробы")), wxString::npos) << text;
    EXPECT_NE(text.find(U("Страница 1")), wxString::npos);
    EXPECT_NE(text.find(U("Конец")), wxString::npos);
    EXPECT_FALSE(view->GetTextCtrl()->IsEditable());
    EXPECT_EQ(window.frame->GetShownToolBar(), cmd::IDR_REPORT);
    auto* child = wxDynamicCast(view->GetFrame(), CReportWnd);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetMenuBar()->GetMenuLabelText(0), U("Отчёт"));

    const wxString copy = dir.File("Копия.rtf");
    ASSERT_TRUE(doc->SaveCopyAs(copy));
    // cmp ends with 0 when the two files are equal byte for byte, so a copy written anew from the
    // parsed model would fail here even if it looked the same.
    EXPECT_EQ(RunProcess({"cmp", fixture.utf8_string(), copy.utf8_string()}), 0);

    // Closing asks nothing; the last report window gone, the main toolbar is back.
    window.frame->RunCommand(cmd::ID_FILE_CLOSE);
    Pump(40);
    EXPECT_TRUE(window.docs->GetDocuments().empty());
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_NE(window.frame->GetShownToolBar(), cmd::IDR_REPORT);
}

TEST_F(RtfReportWindowTest, RtfFilesAreReportsAndHtmlFilesAreNot) {
    wxDocTemplate* report = window.docs->FindTemplate(wxCLASSINFO(CReportDoc));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->GetDefaultExtension(), "rtf");
    // The template is chosen from the name alone: neither of the two files exists in the folder.
    EXPECT_EQ(window.docs->FindTemplateForPath(dir.File("отчёт.rtf")), report);
    wxDocTemplate* html = window.docs->FindTemplateForPath(dir.File("report.html"));
    EXPECT_NE(html, nullptr);
    EXPECT_NE(html, report);
}

TEST_F(RtfReportWindowTest, AThreePageReportPrintsThreePages) {
    CRtfDocument model;
    for (int page = 1; page <= 3; ++page) {
        model.AppendText(wxString::Format(U("Страница %d\n"), page));
        // Breaks stand between the pages, after 1 and after 2; one more after page 3 would start a
        // fourth page.
        if (page < 3) model.AppendMark(ERtfElem::PageBreak);
    }
    const wxString path = dir.File("three.rtf");
    const std::string bytes = model.Write();
    // The temporary wxFile closes at the end of this statement, so the bytes are on disk before
    // OpenReport reads them.
    ASSERT_TRUE(wxFile(path, wxFile::write).Write(bytes.data(), bytes.size()));
    CPreview* view = ViewOf(OpenReport(path));
    ASSERT_NE(view, nullptr);

    EXPECT_EQ(view->OnFilePrint(), CPrintService::Result::Printed);
    // The number in the name counts the prints of this test and the word tells the way taken: the
    // first print goes through the dialog, the second, with m_bPrintPrompt at 0, goes direct.
    EXPECT_EQ(ReadPdfInfo((pdf.Path() / "001-dialog.pdf").string()).pages, 3);
    view->m_bPrintPrompt = 0;
    EXPECT_EQ(view->OnFilePrint(), CPrintService::Result::Printed);
    const std::string direct = (pdf.Path() / "002-direct.pdf").string();
    EXPECT_EQ(ReadPdfInfo(direct).pages, 3);
    EXPECT_NE(PdfText(direct).find("Страница 3"), std::string::npos);
}

TEST_F(RtfReportWindowTest, TheReportToolbarFollowsTheReportWindows) {
    const wxString fixture = wxString::FromUTF8(TALVERO_TEST_DATA_DIR "/reports/foreign.rtf");
    CReportDoc* first = OpenReport(fixture);
    CReportDoc* second = OpenReport(fixture);
    ASSERT_TRUE(ViewOf(first) && ViewOf(second));
    EXPECT_EQ(window.frame->GetShownToolBar(), cmd::IDR_REPORT);
    // Switching between two report windows, and then closing one of them, must leave the report
    // toolbar up; it goes with the second close, when no report is left.
    static_cast<wxMDIChildFrame*>(ViewOf(first)->GetFrame())->Activate();
    Pump(40);
    EXPECT_EQ(window.frame->GetShownToolBar(), cmd::IDR_REPORT);
    window.frame->RunCommand(cmd::ID_FILE_CLOSE);
    Pump(40);
    EXPECT_EQ(window.frame->GetShownToolBar(), cmd::IDR_REPORT);
    window.frame->RunCommand(cmd::ID_FILE_CLOSE);
    Pump(40);
    EXPECT_TRUE(window.docs->GetDocuments().empty());
    EXPECT_NE(window.frame->GetShownToolBar(), cmd::IDR_REPORT);
}

TEST_F(RtfReportWindowTest, TextStandsAsOnThePageWhateverTheWindowsWidth) {
    CRtfDocument model;
    wxString words;
    // Three hundred words fill well over five lines, and they are short, so a wrapped line ends
    // close to the right margin. That is what the lower limit of 0.85 of the text width below
    // relies on.
    for (int i = 0; i < 300; ++i) words += wxString::Format(U("слово%d "), i);
    model.AppendText(words + "\n" + U("конец"));
    const wxString path = dir.File("long.rtf");
    const std::string bytes = model.Write();
    ASSERT_TRUE(wxFile(path, wxFile::write).Write(bytes.data(), bytes.size()));
    CPreview* view = ViewOf(OpenReport(path));
    ASSERT_NE(view, nullptr);
    wxRichTextCtrl* ctrl = view->GetTextCtrl();

    // 855 twips are 151 tenths of a millimetre on every side of the text.
    const int ppi = wxClientDC(ctrl).GetPPI().x;
    // An inch is 254 tenths of a millimetre. At 96 pixels per inch this gives about 0.378, so the
    // margin is about 57 pixels, and a page of 2100 tenths leaves about 680 pixels for the text.
    const double pixelsPerTenthMm = ppi / 254.0;
    const double margin = 151 * pixelsPerTenthMm;
    const double textWidth = (CPreview::GetPageWidthTenthsMm() - 2 * 151) * pixelsPerTenthMm;
    std::vector<int> clientWidths;
    for (const wxSize size : {wxSize(400, 500), wxSize(1200, 900)}) {
        SCOPED_TRACE(size.x);
        window.frame->SetSize(size);
        Pump(40);
        // The lines are laid out again at the new size before their positions are read; otherwise
        // the checks could see the layout of the previous size.
        ctrl->LayoutContent();
        clientWidths.push_back(ctrl->GetClientSize().x);
        wxRichTextParagraph* para = ctrl->GetBuffer().GetParagraphAtPosition(0);
        ASSERT_NE(para, nullptr);
        EXPECT_NEAR(para->GetPosition().x, margin, 2.0);
        EXPECT_NEAR(para->GetPosition().y, margin, 2.0);
        int widest = 0;
        for (const wxRichTextLine* line : para->GetLines()) widest = std::max(widest, line->GetSize().x);
        EXPECT_LE(widest, textWidth + 1);
        EXPECT_GE(widest, textWidth * 0.85);
        EXPECT_GT(para->GetLines().size(), 5u);
    }
    // Proves that the two sizes were a real test: the first window is narrower than the text and
    // the second wider than the whole page, so wrapping at the window's edge would have failed one
    // of the passes.
    EXPECT_LT(clientWidths[0], textWidth);
    EXPECT_GT(clientWidths[1], textWidth + 2 * margin);
}

}  // namespace

TEST_F(RtfReportWindowTest, AReportWiderThanThePaperKeepsItsLastColumnAndPictureOnIt) {
    // A row of eight cells of 5.3 cm each and a picture 53 cm wide whose
    // right end is red, on the paper of 21 cm.
    CRtfDocument model;
    model.AppendText(U("Отчёт с широкой таблицей\n"));
    CRtfParaFormat cellFormat;
    cellFormat.inTable = true;
    const int pf = model.AddParaFormat(cellFormat);
    CRtfRowFormat row;
    // Right edges are counted from the start of the row, not cell by cell: 3000, 6000 and so on to
    // 24000 twips, which is 42.3 cm, about twice the paper.
    for (int c = 1; c <= 8; ++c) row.cellRight.push_back(c * 3000);
    const int rf = model.AddRowFormat(row);
    for (int c = 1; c <= 8; ++c) {
        model.AppendText(c == 8 ? U("Последняя") : wxString::Format(U("Графа%d"), c), 0, pf);
        model.AppendMark(ERtfElem::CellEnd, 0, pf);
    }
    // The row's format travels with the mark that ends the row, after all eight cells have been
    // closed by their own marks.
    model.AppendMark(ERtfElem::RowEnd, 0, pf, rf);
    wxImage image(2000, 100);
    image.SetRGB(wxRect(0, 0, 2000, 100), 255, 255, 255);
    // Red fills columns 1900 to 1999, the last twentieth of the width, so red on the printed page
    // means that the picture's right end was not cut off.
    image.SetRGB(wxRect(1900, 0, 100, 100), 255, 0, 0);
    wxMemoryOutputStream png;
    ASSERT_TRUE(image.SaveFile(png, wxBITMAP_TYPE_PNG));
    CRtfPicture picture;
    picture.data.resize(png.GetSize());
    png.CopyTo(picture.data.data(), picture.data.size());
    picture.picw = 2000;
    picture.pich = 100;
    // The goal size is in twips, 15 to a pixel at 96 pixels per inch: 2000 pixels become 30000
    // twips, or 52.9 cm.
    picture.goalWidth = 2000 * 15;
    picture.goalHeight = 100 * 15;
    model.AppendPicture(model.AddPicture(picture));
    model.AppendText(U("\nКонец\n"));
    const wxString path = dir.File("wide.rtf");
    const std::string bytes = model.Write();
    ASSERT_TRUE(wxFile(path, wxFile::write).Write(bytes.data(), bytes.size()));
    CPreview* view = ViewOf(OpenReport(path));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->OnFilePrint(), CPrintService::Result::Printed);

    const std::string out = (pdf.Path() / "001-dialog.pdf").string();
    const PdfInfo info = ReadPdfInfo(out);
    const PdfBox last = PdfWordBox(out, "Последняя");
    // A box of zeros would pass the limit on the next line, so the word must first prove to have a
    // width.
    EXPECT_GT(last.xMax, last.xMin);
    EXPECT_LE(last.xMax, info.width);
    // The picture's red end is on the page.
    ASSERT_EQ(RunProcess({"pdftoppm", "-r", "30", "-png", "-singlefile", out, (pdf.Path() / "page").string()}), 0);
    // With -singlefile the tool writes the first page under the plain name page.png. At 30 dots
    // per inch a page 21 cm wide is about 248 pixels across, so even a picture shrunk to fit keeps
    // a red end several pixels wide.
    const wxImage page(wxString::FromUTF8((pdf.Path() / "page.png").string()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(page.IsOk());
    bool red = false;
    // Both loops stop at the first red pixel, since the next one would overwrite the result. The
    // limits are loose because scaling blends the colours at the edges.
    for (int y = 0; y < page.GetHeight() && !red; ++y)
        for (int x = 0; x < page.GetWidth() && !red; ++x)
            red = page.GetRed(x, y) > 200 && page.GetGreen(x, y) < 60 && page.GetBlue(x, y) < 60;
    EXPECT_TRUE(red);
}
