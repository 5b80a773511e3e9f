// The HTML report window under the main window in a real X display: a report
// made from XML with an embedded picture opens under its title, shows the
// picture, prints and previews into the PDF test target, saves a copy and
// closes without a question, taking its temporary files along; and the
// failures of the making open no window.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>

#include <wx/base64.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/printdlg.h>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/PdfCheck.h"
#include "gui/ReportMainWindow.h"
#include "helpers/EnvScope.h"
#include "helpers/FakeDevices.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"
#include "reports/web/ReportXml.h"
#include "reports/web/ui/WebDoc.h"

namespace fs = std::filesystem;

namespace {

const wxColour kPictureColour(200, 30, 40);

// A 347 x 260 PNG of one colour, in Base64 with a CR LF after every 76 characters.
wxString PictureBase64() {
    wxImage image(347, 260);
    image.SetRGB(wxRect(0, 0, 347, 260), kPictureColour.Red(), kPictureColour.Green(), kPictureColour.Blue());
    wxMemoryOutputStream png;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    image.SaveFile(png, wxBITMAP_TYPE_PNG);
    const wxString text = wxBase64Encode(png.GetOutputStreamBuffer()->GetBufferStart(), png.GetSize());
    wxString wrapped;
    for (size_t at = 0; at < text.length(); at += 76) wrapped += text.Mid(at, 76) + "\r\n";
    return wrapped;
}

// The colour of a window's pixel as the X server shows it.
wxColour ScreenPixel(wxWindow* window, int x, int y) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(window->GTKGetDrawingWindow(), x, y, 1, 1);
    if (!shot) return wxColour();
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const wxColour colour(p[0], p[1], p[2]);
    g_object_unref(shot);
    return colour;
}

class WebReportWindowTest : public testing::Test {
protected:
    void TearDown() override { window.Close(); }

    void OpenMainWindow() { window.Open(dir.Str()); }

    // The report's XML: the sample name, rows and the picture.
    static bool WriteXml(const wxString& path, const wxString& sample, const wxString& picture) {
        pugi::xml_document doc;
        StartReportXml(doc);
        pugi::xml_node root = doc.append_child("root");
        AppendTextElement(root.append_child("sample"), "name", sample);
        SetTextAttribute(AppendTextElement(root, "row", U("первая строка")), "n", "1");
        AppendTextElement(root, "picture", picture);
        return SaveReportXml(doc, path);
    }

    // A builder with the test style sheet.
    std::function<bool(CWebDoc&)> Builder(const wxString& sample, const wxString& picture = wxString()) {
        return [sample, picture](CWebDoc& doc) {
            wxString xml, html;
            if (doc.NewTempFile(xml, ".xml") != 0 || doc.NewTempFile(html, ".html") != 0) return false;
            if (!WriteXml(xml, sample, picture)) return false;
            doc.SetHtmlPath(html);
            return doc.Transform(xml, wxString::FromUTF8(TALVERO_TEST_DATA_DIR "/reports/report_test.xsl")) == 0;
        };
    }

    std::vector<fs::path> TempReportFiles() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(tmp.Path() / ("talvero-" + std::to_string(getuid())), ec))
            files.push_back(e.path());
        return files;
    }

    TempDir dir, tmp, pdf;
    CEnvScope tmpdir{"TMPDIR", tmp.Path().c_str()};
    CEnvScope target{"TALVERO_PRINT_TO_PDF", pdf.Path().c_str()};
    CSettingsStore store{dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CReportMainWindow window{store};
};

TEST_F(WebReportWindowTest, AReportShowsPrintsSavesAndClosesWithoutAQuestion) {
    OpenMainWindow();
    CWebDoc* doc = ShowWebReport(wxCLASSINFO(CWebDoc), U("Отчёт по статистике"), Builder(U("Проба №7"), PictureBase64()));
    const auto [view, child] = ShownReport(doc);
    ASSERT_TRUE(view && child);
    EXPECT_EQ(child->GetTitle(), U("Отчёт по статистике"));
    EXPECT_EQ(window.frame->GetActiveChild(), child);
    EXPECT_EQ(window.frame->GetShownToolBar(), cmd::IDR_REPORT);
    ASSERT_NE(child->GetMenuBar(), nullptr);
    EXPECT_EQ(child->GetMenuBar()->GetMenuLabelText(0), U("Отчёт"));
    EXPECT_NE(child->GetMenuBar()->FindItem(cmd::ToWx(cmd::ID_FILE_PRINT)), nullptr);
    EXPECT_EQ(TempReportFiles().size(), 2u);

    // The picture shows in its colour.
    wxHtmlWindow* html = view->GetHtmlWindow();
    html->Update();
    Pump(20);
    EXPECT_EQ(ScreenPixel(html, 60, 60), kPictureColour);

    // Print from the main window's report toolbar, then preview and print from there.
    window.frame->RunCommand(cmd::ID_FILE_PRINT);
    EXPECT_EQ(ReadPdfInfo((pdf.Path() / "001-dialog.pdf").string()).pages, 1);
    EXPECT_NE(PdfText((pdf.Path() / "001-dialog.pdf").string()).find("Проба №7"), std::string::npos);
    std::string images;
    RunProcess({"pdfimages", "-list", (pdf.Path() / "001-dialog.pdf").string()}, &images);
    EXPECT_NE(images.find(" 347   260 "), std::string::npos) << images;

    window.frame->RunCommand(cmd::ID_FILE_PRINT_PREVIEW);
    Pump();
    wxPreviewFrame* preview = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* p = dynamic_cast<wxPreviewFrame*>(w)) preview = p;
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetTitle(), U("Отчёт по статистике"));
    ASSERT_TRUE(preview->GetControlBar()->GetPrintPreview()->Print(true));
    EXPECT_EQ(ReadPdfInfo((pdf.Path() / "002-dialog.pdf").string()).pages, 1);
    preview->Close(true);
    Pump();

    // Save As writes an identical copy; a copy that cannot be written is shown.
    EXPECT_FALSE(doc->SaveCopyAs(dir.File("нет папки/отчёт.html")));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_TRUE(prompts.Prompts()[0].text.StartsWith(U("Не удалось сохранить отчёт в файл\n")));
    EXPECT_EQ(doc->GetTitle(), U("Отчёт по статистике"));
    prompts.Clear();
    const wxString copy = dir.File("Копия отчёта.html");
    ASSERT_TRUE(doc->SaveCopyAs(copy));
    EXPECT_EQ(RunProcess({"cmp", doc->GetHtmlPath().utf8_string(), copy.utf8_string()}), 0);
    EXPECT_EQ(doc->GetTitle(), U("Копия отчёта.html"));

    // Closing asks nothing and takes the temporary files along.
    window.frame->RunCommand(cmd::ID_FILE_CLOSE);
    Pump();
    EXPECT_TRUE(window.docs->GetDocuments().empty());
    EXPECT_TRUE(TempReportFiles().empty());
    EXPECT_TRUE(wxFileExists(copy));
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(WebReportWindowTest, AMissingStyleSheetIsNamedAndNoWindowOpens) {
    OpenMainWindow();
    GetLogger().Start();
    wxString sheet;
    GetTemplateFilePath(sheet, U("Нет такого.xsl"));
    const CWebDoc* doc = ShowWebReport(wxCLASSINFO(CWebDocChrm), U("Отчёт по Пробе"), [](CWebDoc& d) {
        return d.MakeFromXml(U("Нет такого.xsl"), [](const wxString& xml) { return WriteXml(xml, U("Проба"), wxString()); });
    });
    const wxString log = cp1251::Decode(ReadText(GetLogger().GetPath()));
    GetLogger().Stop();
    EXPECT_EQ(doc, nullptr);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_NE(prompts.Prompts()[0].text.Find(sheet), wxNOT_FOUND) << prompts.Prompts()[0].text;
    EXPECT_NE(log.find(U("! Не удалось прочитать таблицу стилей отчёта: ") + sheet), wxString::npos) << log;
    EXPECT_TRUE(window.docs->GetDocuments().empty());
    EXPECT_EQ(window.frame->GetActiveChild(), nullptr);
    EXPECT_TRUE(TempReportFiles().empty());
}

TEST_F(WebReportWindowTest, QuietFailuresOpenNoWindowAndSayNothing) {
    OpenMainWindow();
    // No temporary folder of a usable length.
    fs::path longFolder = tmp.Path();
    while (longFolder.string().size() <= kMaxReportPath) longFolder /= std::string(60, 'y');
    fs::create_directories(longFolder);
    {
        CEnvScope longTmp("TMPDIR", longFolder.c_str());
        EXPECT_EQ(ShowWebReport(wxCLASSINFO(CWebDoc), U("Отчёт"), [](CWebDoc& d) {
                      return d.MakeFromXml("Statistics.xsl", [](const wxString&) { return true; });
                  }),
                  nullptr);
    }
    // The builder's own writing failed.
    EXPECT_EQ(ShowWebReport(wxCLASSINFO(CWebDoc), U("Отчёт"), [](CWebDoc& d) {
                  return d.MakeFromXml("Statistics.xsl", [](const wxString&) { return false; });
              }),
              nullptr);
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_TRUE(window.docs->GetDocuments().empty());
    EXPECT_TRUE(TempReportFiles().empty());
}

TEST_F(WebReportWindowTest, NoDocumentOrNoWindowGivesTheFrameworksMessage) {
    // No main window to hold the report's window.
    EXPECT_EQ(ShowWebReport(wxCLASSINFO(CWebDoc), U("Отчёт"), Builder(U("Проба"))), nullptr);
    // No template for that document class.
    EXPECT_EQ(ShowWebReport(wxCLASSINFO(wxDocument), U("Отчёт"), Builder(U("Проба"))), nullptr);
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    for (const auto& p : prompts.Prompts()) EXPECT_EQ(p.text, U("Не удалось создать пустой документ."));
    EXPECT_TRUE(window.docs->GetDocuments().empty());
    EXPECT_TRUE(TempReportFiles().empty());
}

}  // namespace
