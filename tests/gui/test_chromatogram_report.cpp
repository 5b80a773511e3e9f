// The analysis report of a chromatogram in a real X display: its pictures
// rendered as PNG in wrapped Base64 at the three picture sizes with the
// signal where the chart's transforms put it, and the report made from a
// chromatogram file into its window under the main window, its HTML being
// xsltproc's, and printed at once into the PDF test target in report mode 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <wx/base64.h>
#include <wx/checklst.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "base/FileUtil.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/GuiPump.h"
#include "gui/MethodEditorFixture.h"
#include "gui/PdfCheck.h"
#include "gui/ReportMainWindow.h"
#include "gui/UiScript.h"
#include "helpers/RunProcess.h"
#include "helpers/SyntheticSignal.h"
#include "reports/ChromatogramReportFixture.h"
#include "method/ui/ReportPages.h"
#include "reports/web/ui/WebDoc.h"

namespace fs = std::filesystem;

namespace {

// The lines of a picture's text (split at CR LF).
std::vector<wxString> Lines(const wxString& text) {
    std::vector<wxString> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != wxString::npos; at = end + 2) lines.push_back(text.substr(at, end - at));
    if (at < text.length()) lines.push_back(text.substr(at));
    return lines;
}

class ChromatogramReportWindowTest : public ChromatogramReportTest {
protected:
    void TearDown() override {
        window.Close();
        ChromatogramReportTest::TearDown();
    }

    void OpenMainWindow() { window.Open(m_dir.Str()); }

    // The fixture's chromatogram written to "Проба 5.stg" and opened from there.
    void OpenChromatogram(CTalveroDoc& chromatogram) {
        const wxString path = m_dir.File("Проба 5.stg");
        ASSERT_TRUE(m_chrom.WriteStg(path));
        ASSERT_TRUE(chromatogram.OnOpenDocument(path));
    }

    // The report of the chromatogram through the report template, as the
    // chromatogram view makes it; "Параметры отчёта" answered by the test's
    // fake, or, with realSheet, shown to the operator.
    CWebDoc* ShowReport(CTalveroDoc& chromatogram, bool realSheet = false) {
        return ShowWebReport(wxCLASSINFO(CWebDocChrm), FormatMessageStr(115, chromatogram.GetTitle()), [&](CWebDoc& doc) {
            auto& report = static_cast<CWebDocChrm&>(doc);
            if (!realSheet) report.GetBuilder().SetParamsDialog(&m_dialog);
            return report.MakeReport(&chromatogram, 0.5, 10.5, 0.0, 45.0);
        });
    }

    TempDir pdf;
    CEnvScope target{"TALVERO_PRINT_TO_PDF", pdf.Path().c_str()};
    CSettingsStore store{m_dir.File("user.conf"), true};
    CReportMainWindow window{store};
};

}  // namespace

TEST_F(ChromatogramReportTest, PicturesArePngInWrappedBase64WithTheSignalInPlace) {
    const int sizes[][2] = {{347, 260}, {521, 391}, {782, 586}};
    for (int size = 0; size < 3; ++size) {
        CChromatogramReport report;
        report.Prepare(&m_chrom, 0.5, 10.5, 0.0, 45.0);
        report.GetReportPage().m_nPictureSize = size;
        int width = 0, height = 0;
        report.GetReportPage().GetPictureSize(&width, &height);
        ASSERT_EQ(width, sizes[size][0]);
        const wxString text = CWebDocChrm::RenderPicture(width, height, [&](ChartCanvas& dc, int w, int h) {
            return report.DrawChromatogram(dc, w, h);
        });
        const std::vector<wxString> lines = Lines(text);
        ASSERT_GT(lines.size(), 2u);
        for (size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(lines[i].length(), 76u) << i;
        EXPECT_LE(lines.back().length(), 76u);

        wxString joined = text;
        joined.Replace("\r\n", "");
        const wxMemoryBuffer png = wxBase64Decode(joined);
        ASSERT_GT(png.GetDataLen(), 24u);
        const auto* b = static_cast<const unsigned char*>(png.GetData());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 1, 3), "PNG");
        auto be32 = [&](int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
        EXPECT_EQ(be32(16), sizes[size][0]);
        EXPECT_EQ(be32(20), sizes[size][1]);

        // Samples of the signal away from the peaks are black where the panel puts them.
        wxMemoryInputStream in(png.GetData(), png.GetDataLen());
        const wxImage image(in, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        const CAutoPanel& panel = report.GetChromatogramPanel();
        for (int i : {60, 120, 400, 680}) {
            const int x = panel.XToClient(m_chrom.m_lattice.GetTime(i)), y = panel.YToClient(m_chrom.m_lattice[i]);
            EXPECT_EQ(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)), *wxBLACK) << i;
        }
        EXPECT_EQ(wxColour(image.GetRed(2, 2), image.GetGreen(2, 2), image.GetBlue(2, 2)), *wxWHITE);
    }
    // A drawing that fails gives no picture.
    EXPECT_TRUE(CWebDocChrm::RenderPicture(347, 260, [](ChartCanvas&, int, int) { return false; }).empty());
}

TEST_F(ChromatogramReportWindowTest, AReportFromAFileShowsInItsWindowAndPrintsAtOnceInMode2) {
    CTalveroDoc chromatogram;
    OpenChromatogram(chromatogram);
    OpenMainWindow();

    CWebDoc* doc = ShowReport(chromatogram);
    const auto [view, child] = ShownReport(doc);
    ASSERT_TRUE(view && child);
    EXPECT_EQ(child->GetTitle(), FormatMessageStr(115, chromatogram.GetTitle()));
    const wxString shown = view->GetHtmlWindow()->ToText();
    for (const char* text : {"Проба №5", "Метан", "Этан (стандарт)", "Пропан"})
        EXPECT_NE(shown.find(U(text)), wxString::npos) << text;
    EXPECT_EQ(m_dialog.asked, 1);

    // The window's HTML is what xsltproc makes of the report's XML.
    wxString sheet;
    GetTemplateFilePath(sheet, "Report.xsl");
    std::vector<fs::path> xml;
    for (const auto& f : fs::directory_iterator(m_dir.Path() / ("talvero-" + std::to_string(getuid()))))
        if (f.path().extension() == ".xml") xml.push_back(f.path());
    ASSERT_EQ(xml.size(), 1u);
    std::string html;
    ASSERT_EQ(RunProcess({"xsltproc", sheet.utf8_string(), xml[0].string()}, &html), 0);
    EXPECT_EQ(html, ReadText(doc->GetHtmlPath()));
    EXPECT_TRUE(fs::is_empty(pdf.Path()));

    // Report mode 2: printed at once, without the dialog, before the window opens.
    chromatogram.m_nPendingAutoReport = CChromatogramReport::ModeAutoPrint;
    ASSERT_NE(ShowReport(chromatogram), nullptr);
    EXPECT_EQ(m_dialog.asked, 1);
    std::vector<fs::path> printed;
    for (const auto& f : fs::directory_iterator(pdf.Path())) printed.push_back(f.path().filename());
    ASSERT_EQ(printed, std::vector<fs::path>{"001-direct.pdf"});
    const std::string file = (pdf.Path() / "001-direct.pdf").string();
    const std::string text = PdfText(file);
    for (const char* name : {"Метан", "Этан", "Пропан"}) EXPECT_NE(text.find(name), std::string::npos) << name;
    std::string images;
    RunProcess({"pdfimages", "-list", file}, &images);
    EXPECT_NE(images.find(" 521   391 "), std::string::npos) << images;
}

TEST_F(ChromatogramReportWindowTest, TheOperatorIsAskedInTheReportPageAlone) {
    CTalveroDoc chromatogram;
    OpenChromatogram(chromatogram);
    OpenMainWindow();

    // OK with the comment switched off: a report without its comment.
    std::vector<wxString> listed;
    CWebDoc* doc = nullptr;
    {
        CWhenModal<CMethodPageDlg> ok([&](CMethodPageDlg& d) {
            EXPECT_EQ(d.GetTitle(), U("Параметры отчёта"));
            ASSERT_EQ(d.GetPageCount(), 1u);
            EXPECT_EQ(d.FindWindow(wxID_APPLY), nullptr);
            auto* page = dynamic_cast<CMtdReportPage*>(d.GetPage(0));
            ASSERT_NE(page, nullptr);
            wxCheckListBox* calibration = page->GetCalibList();
            for (unsigned i = 0; i < calibration->GetCount(); ++i) listed.push_back(calibration->GetString(i));
            Toggle(page, CMtdReportPage::IDC_COMMENT);
            Click(&d, wxID_OK);
        });
        doc = ShowReport(chromatogram, true);
        ASSERT_EQ(ok.Runs(), 1);
    }
    // The calibration section lists the components of the chromatogram's own method.
    EXPECT_EQ(listed, (std::vector<wxString>{U("Метан"), U("Этан"), U("Пропан")}));
    const auto [view, child] = ShownReport(doc);
    ASSERT_TRUE(view && child);
    const wxString shown = view->GetHtmlWindow()->ToText();
    EXPECT_NE(shown.find(U("Пропан")), wxString::npos);
    EXPECT_EQ(shown.find(U("Комментарий")), wxString::npos);
    const size_t open = window.docs->GetDocuments().size();

    // Cancel: no report and no new window.
    CWhenModal<CMethodPageDlg> cancel([](CMethodPageDlg& d) { Click(&d, wxID_CANCEL); });
    EXPECT_EQ(ShowReport(chromatogram, true), nullptr);
    EXPECT_EQ(cancel.Runs(), 1);
    Pump();
    EXPECT_EQ(window.docs->GetDocuments().size(), open);
}

// Enter in "Параметры отчёта" is its OK, wherever the focus is on its page
// (a check box has it when the sheet opens): the report is made with the
// switches as they stand.
TEST_F(ChromatogramReportWindowTest, EnterInTheReportPageMakesTheReport) {
    CTalveroDoc chromatogram;
    OpenChromatogram(chromatogram);
    OpenMainWindow();
    wxCheckBox* first = nullptr;
    bool before = false;
    CUiScript script;
    script
        .Then(
            [] {
                auto* sheet = FindShown<CMethodPageDlg>();
                return sheet && sheet->IsModal() && IsInPlace(sheet);
            },
            [&] {
                first = CtrlOf<wxCheckBox>(FindShown<CMethodPageDlg>()->GetPage(0), CMtdReportPage::IDC_GENERAL);
                before = first->GetValue();
                first->SetFocus();
            },
            "the sheet shows")
        .Then([&] { return wxWindow::FindFocus() == first; }, [] { wxUIActionSimulator().Char(WXK_RETURN); },
              "its first check box has the focus")
        .Then([] { return NoneLeft<CMethodPageDlg>(); }, [] {}, "the sheet closes");
    CWebDoc* doc = nullptr;
    script.Run([&] { doc = ShowReport(chromatogram, true); });
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(static_cast<CWebDocChrm*>(doc)->GetBuilder().GetReportPage().m_bGeneralInfo != 0, before);
    EXPECT_NE(ShownReport(doc).first, nullptr);
}

namespace {

// The report of a chromatogram with many close peaks, as a file and its
// pictures, against files made before the report was made faster: the HTML
// text with each picture's data left out, and the pictures' pixels.
class ManyPeaksReportTest : public ChromatogramReportTest {
protected:
    static constexpr const char* kGoldenDir = TALVERO_TEST_DATA_DIR "/reports/";

    void SetUp() override {
        ChromatogramReportTest::SetUp();
        // 400 peaks over 20 min, most of their labels overlapping; the names
        // of the method's components among them, a few peaks unnamed, the
        // last ones sharing their baselines with their neighbours.
        SyntheticSignal g = SyntheticSignal::SpreadPeaks(20000, 400);
        g.step = 1e-3;
        for (SyntheticPeak& p : g.peaks) p.time *= 10, p.sigma *= 2;
        m_chrom.m_lattice = g.Make();
        m_chrom.m_peaks.clear();
        for (int i = 0; i < 400; ++i) {
            const double t = (i + 0.5) * 20.0 / 400;
            m_chrom.m_peaks.AddPeak(t - 0.015, t + 0.015, i >= 390, 0);
        }
        m_chrom.m_peaks.RecalcAndSort();
        const char* const names[] = {"Метан", "Этан", "Пропан", "", "C%d", "Изо-C%d (AV)"};
        for (int i = 0; i < m_chrom.m_peaks.GetCount(); ++i) {
            cmpeek& p = m_chrom.m_peaks[static_cast<size_t>(i)];
            p.m_strName = i < 3 ? U(names[i]) : wxString::Format(U(names[3 + i % 3]), i + 1);
            p.m_nReference = i % 7 == 0;
            p.m_dConc = 0.01 * i;
        }
    }

    // The picture of the report's chromatogram with its labels turned as asked.
    wxImage Chromatogram(int orientation) {
        CChromatogramReport report;
        SetServices(report);
        report.Prepare(&m_chrom, kRanges.xFrom, kRanges.xTo, kRanges.yFrom, kRanges.yTo);
        report.GetReportPage().m_nLabelOrientation = orientation;
        int width = 0, height = 0;
        report.GetReportPage().GetPictureSize(&width, &height);
        const std::string png = CWebDocChrm::RenderPng(width, height, [&](ChartCanvas& dc, int w, int h) {
            return report.DrawChromatogram(dc, w, h);
        });
        wxMemoryInputStream in(png.data(), png.size());
        return wxImage(in, wxBITMAP_TYPE_PNG);
    }

    // Whether the image has the pixels of the golden picture; the image is
    // left beside the test's files when not.
    ::testing::AssertionResult SameAsGolden(const wxImage& image, const char* name) {
        const wxString path = wxString::FromUTF8(kGoldenDir) + name;
        const wxImage golden(path, wxBITMAP_TYPE_PNG);
        if (image.IsOk() && golden.IsOk() && image.GetSize() == golden.GetSize() &&
            std::memcmp(image.GetData(), golden.GetData(), static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3) == 0)
            return ::testing::AssertionSuccess();
        const wxString actual = m_dir.File(name);
        image.SaveFile(actual, wxBITMAP_TYPE_PNG);
        return ::testing::AssertionFailure() << "differs from " << path << ", see " << actual;
    }

    // The x range leaves peaks out on both sides; the y range puts the
    // labels of the highest peaks below the top of the plot.
    static constexpr CChartRanges kRanges = {0.4, 19.1, 0.0, 120.0};
};

}  // namespace

TEST_F(ManyPeaksReportTest, TheReportAndItsPicturesAreAsBefore) {
    CWebReport files;
    CChromatogramReport builder;
    SetServices(builder);
    builder.SetPictureRenderer(&CWebDocChrm::RenderPicture);
    ASSERT_TRUE(builder.MakeReport(files, &m_chrom, kRanges.xFrom, kRanges.xTo, kRanges.yFrom, kRanges.yTo))
        << files.GetError();
    std::string html = ReadText(files.GetHtmlPath());

    // The pictures in the order of the report: the calibration, the chromatogram.
    std::vector<wxImage> pictures;
    const std::string data = "data:image/png;base64,";
    for (size_t at = html.find(data); at != std::string::npos; at = html.find(data, at)) {
        at += data.size();
        const size_t end = html.find('"', at);
        ASSERT_NE(end, std::string::npos);
        const wxMemoryBuffer png = wxBase64Decode(html.substr(at, end - at));
        wxMemoryInputStream in(png.GetData(), png.GetDataLen());
        pictures.emplace_back(in, wxBITMAP_TYPE_PNG);
        html.replace(at, end - at, "...");
    }
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(SameAsGolden(pictures[0], "many_peaks_calibration.png"));
    EXPECT_TRUE(SameAsGolden(pictures[1], "many_peaks_chromatogram.png"));
    EXPECT_TRUE(SameAsGolden(Chromatogram(0), "many_peaks_chromatogram_horizontal.png"));

    const char* const golden = TALVERO_TEST_DATA_DIR "/reports/many_peaks_report.html";
    if (html != ReadText(wxString(golden))) {
        const wxString actual = m_dir.File("many_peaks_report.html");
        WriteFileAtomically(actual, html.data(), html.size());
        std::string diff;
        RunProcess({"diff", golden, actual.utf8_string()}, &diff);
        ADD_FAILURE() << "the report differs from " << golden << ":\n" << diff.substr(0, 4000);
    }
}
