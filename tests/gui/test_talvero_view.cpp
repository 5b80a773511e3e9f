// The chromatogram view in a real window under the main window: a
// chromatogram file written by the test (four peaks, an internal standard, a
// method whose components have retention windows) opened through the
// chromatogram template; the colours of signal, marks, selection, bands and
// background read back from the screen; the reports of commands 32877 and
// 33154; the one-page print into the PDF test target.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/uiaction.h>
#include <wx/image.h>
#include <wx/log.h>

#include "base/CommandIds.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/GuiPump.h"
#include "gui/PdfCheck.h"
#include "gui/ReportMainWindow.h"
#include "reports/ChromatogramReportFixture.h"
#include "views/ui/TalveroView.h"
#include "views/ui/WxDcCanvas.h"

namespace fs = std::filesystem;

namespace {

wxColour Colour(COLORREF c) { return wxColour(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

class TalveroViewTest : public ChromatogramReportTest {
protected:
    void SetUp() override {
        ChromatogramReportTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        m_savedOptions = {o.GetCheckViewReport(), o.GetPeekWindow(), o.GetMarkPeek(), o.GetDirection()};
        o.SetCheckViewReport(0);
        o.SetPeekWindow(1);
        o.SetMarkPeek(0);
        o.SetDirection(0);
        window.docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        window.Open(m_dir.Str());
    }
    void TearDown() override {
        window.Close();
        ProgrammSetup& o = GetProgrammSetup();
        o.SetCheckViewReport(m_savedOptions[0]);
        o.SetPeekWindow(m_savedOptions[1]);
        o.SetMarkPeek(m_savedOptions[2]);
        o.SetDirection(m_savedOptions[3]);
        ChromatogramReportTest::TearDown();
    }

    // The fixture's chromatogram written to "Проба 5.stg" and opened in its window.
    CTalveroView* OpenView() {
        path = m_dir.File("Проба 5.stg");
        EXPECT_TRUE(m_chrom.WriteStg(path));
        doc = dynamic_cast<CTalveroDoc*>(window.docs->CreateDocument(path, wxDOC_SILENT));
        if (!doc) return nullptr;
        Pump(40);
        auto* view = dynamic_cast<CTalveroView*>(doc->GetFirstView());
        if (view) view->GetFrame()->SetSize(900, 700);
        Pump(40);
        return view;
    }

    // Runs a command through the chromatogram window, as its menu does.
    void Command(CTalveroView& view, int id) {
        wxCommandEvent event(wxEVT_MENU, cmd::ToWx(id));
        view.GetFrame()->GetEventHandler()->ProcessEvent(event);
        Pump(40);
    }

    // The chart as the screen shows it.
    static wxImage Shot(CAutoCtrl& chart) {
        chart.Refresh(false);
        chart.Update();
        Pump(30);
        const wxSize size = chart.GetClientSize();
        wxBitmap shot(size.x, size.y);
        {
            wxScreenDC screen;
            wxMemoryDC dc(shot);
            const wxPoint origin = chart.ClientToScreen(wxPoint(0, 0));
            dc.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
        }
        return shot.ConvertToImage();
    }
    // A real left click at a time of the signal, halfway up the plot.
    static void ClickAt(CTalveroView& view, double t) {
        CAutoCtrl& chart = *view.GetChart();
        const ChartRect plot = chart.GetPlotRect();
        const wxPoint pt(view.XToClient(t), (plot.top + plot.bottom) / 2);
        wxUIActionSimulator sim;
        sim.MouseMove(chart.ClientToScreen(pt));
        Pump(10);
        sim.MouseClick();
        Pump(20);
    }
    // The chart as its panel stands, drawn into a bitmap of its size.
    static wxImage Drawn(CAutoCtrl& chart) {
        const wxSize size = chart.GetClientSize();
        wxBitmap bitmap(size.x, size.y);
        {
            wxMemoryDC dc(bitmap);
            WxDcCanvas canvas(dc);
            chart.Draw(canvas, ChartRect{0, 0, size.x, size.y});
        }
        chart.Refresh(false);
        return bitmap.ConvertToImage();
    }
    // A pixel of the panel's background: the bottom left corner.
    static wxColour Corner(const wxImage& image) { return At(image, 2, image.GetHeight() - 3); }
    static wxColour At(const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    TempDir pdf;
    CEnvScope target{"TALVERO_PRINT_TO_PDF", pdf.Path().c_str()};
    CSettingsStore store{m_dir.File("user.conf"), true};
    CReportMainWindow window{store};
    wxString path;
    CTalveroDoc* doc = nullptr;

private:
    std::vector<int> m_savedOptions;
};

TEST_F(TalveroViewTest, SignalMarksSelectionBandsAndBackgroundInTheirColours) {
    CTalveroView* view = OpenView();
    ASSERT_NE(view, nullptr);
    CAutoCtrl* chart = view->GetChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetId(), 102);
    EXPECT_EQ(chart->GetGraph(CTalveroView::kGraphSignal).GetCount(), m_chrom.m_lattice.GetSize());
    EXPECT_EQ(view->GetSelectedPeak(), 0);  // the first peak after the first update

    // A retention window about the third peak (8 min) by the method's time.
    CComponent* propane = doc->GetMethodSheet().FindComponent(U("Пропан"));
    ASSERT_NE(propane, nullptr);
    propane->m_dRetTime = 8.0;
    propane->m_dWindow = 5.0;
    doc->UpdateAllViews();
    Pump(20);

    const wxImage image = Shot(*chart);
    const CAutoGraph& signal = chart->GetGraph(CTalveroView::kGraphSignal);
    const ChartRect plot = chart->GetPlotRect();
    // The signal away from the peaks.
    for (int i : {60, 400, 680}) {
        const int x = signal.XToClient(m_chrom.m_lattice.GetTime(i)), y = signal.YToClient(m_chrom.m_lattice[i]);
        EXPECT_EQ(At(image, x, y), Colour(CPeakMarks::kSignalColour)) << i;
    }
    // Boundary lines from the bottom to the top of the plot: the selected
    // peak 0 in its colour, the others in the marks' colour.
    const int yMark = plot.bottom - 20;
    EXPECT_EQ(At(image, signal.XToClient(m_chrom.m_peaks[0].m_dStart), yMark), Colour(CPeakMarks::kSelectedColour));
    EXPECT_EQ(At(image, signal.XToClient(m_chrom.m_peaks[1].m_dStart), yMark), Colour(CPeakMarks::kPeakColour));
    // The internal standard's strip at the top of its peak.
    const int xStandard = (signal.XToClient(m_chrom.m_peaks[1].m_dStart) + signal.XToClient(m_chrom.m_peaks[1].m_dEnd)) / 2;
    EXPECT_EQ(At(image, xStandard, plot.top + 2), Colour(CPeakMarks::kInternalStandardColour));
    // The band of the window (state 0), below the signal and the labels.
    EXPECT_EQ(At(image, signal.XToClient(8.0 * 0.96), plot.bottom - 40), wxColour(194, 255, 255));
    // White around an analysis.
    EXPECT_EQ(Corner(image), *wxWHITE);

    // A calibration has the light yellow background, a recording the light red one.
    doc->GetPassport().m_bCalibration = 1;
    doc->UpdateAllViews();
    Pump(20);
    EXPECT_EQ(Corner(Drawn(*chart)), wxColour(254, 252, 230));
    view->SetLiveMode(true);
    EXPECT_EQ(Corner(Drawn(*chart)), wxColour(255, 220, 220));
    view->SetLiveMode(false);
    EXPECT_EQ(view->GetMarks().plot, plot);
}

TEST_F(TalveroViewTest, ReportCommandOpensItsWindowPrintReportLeavesNone) {
    CTalveroView* view = OpenView();
    ASSERT_NE(view, nullptr);
    const size_t before = window.docs->GetDocumentsVector().size();

    Command(*view, CTalveroView::ID_SHOW_REPORT);
    const auto docs = window.docs->GetDocumentsVector();
    ASSERT_EQ(docs.size(), before + 1);
    auto* report = dynamic_cast<CWebDocChrm*>(docs.back());
    ASSERT_NE(report, nullptr);
    const auto [reportView, frame] = ShownReport(report);
    ASSERT_TRUE(reportView && frame);
    EXPECT_EQ(frame->GetTitle(), U("Отчёт по ") + doc->GetTitle());
    EXPECT_EQ(doc->m_nPendingAutoReport, 0);
    EXPECT_TRUE(fs::is_empty(pdf.Path()));
    window.docs->CloseDocument(report, true);
    Pump(20);

    Command(*view, CTalveroView::ID_PRINT_REPORT);
    EXPECT_EQ(window.docs->GetDocumentsVector().size(), before);
    EXPECT_EQ(doc->m_nPendingAutoReport, 0);
    std::vector<fs::path> printed;
    for (const auto& f : fs::directory_iterator(pdf.Path())) printed.push_back(f.path().filename());
    ASSERT_EQ(printed, std::vector<fs::path>{"001-direct.pdf"});
    EXPECT_NE(PdfText((pdf.Path() / "001-direct.pdf").string()).find(U("Пропан").utf8_string()), std::string::npos);
}

TEST_F(TalveroViewTest, PrintsOnePageWithTheTableBottomLeftAndABlackSignal) {
    CTalveroView* view = OpenView();
    ASSERT_NE(view, nullptr);
    Command(*view, CTalveroView::ID_FILE_PRINT_DIRECT);
    const std::string file = (pdf.Path() / "001-direct.pdf").string();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadPdfInfo(file).pages, 1);

    const std::string text = PdfText(file);
    for (const char* word : {"T", "H", "S", "W", "C", "N", "3.000", "12.500", "Метан", "Этан", "Пропан"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    char area[32];
    std::snprintf(area, sizeof area, "%.3f", m_chrom.m_peaks[0].m_dArea);
    EXPECT_NE(text.find(area), std::string::npos) << area;

    // The page at 50 dpi: the margins are 1/30 of the page and white, the
    // table sits on the bottom margin at the left one, the signal is black.
    const std::string prefix = (pdf.Path() / "page").string();
    ASSERT_EQ(RunProcess({"pdftoppm", "-r", "50", "-png", "-singlefile", file, prefix}, nullptr), 0);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage page;
    {
        wxLogNull quiet;
        ASSERT_TRUE(page.LoadFile(prefix + ".png", wxBITMAP_TYPE_PNG));
    }
    const int w = page.GetWidth(), h = page.GetHeight();
    const int mx = w / 30, my = h / 30;
    auto dark = [&](int x, int y) { return page.GetRed(x, y) < 100 && page.GetGreen(x, y) < 100 && page.GetBlue(x, y) < 100; };
    auto anyDark = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (dark(x, y)) return true;
        return false;
    };
    EXPECT_FALSE(anyDark(0, 0, w, my - 1));
    EXPECT_FALSE(anyDark(0, 0, mx - 1, h));
    EXPECT_FALSE(anyDark(0, h - my + 1, w, h));
    EXPECT_FALSE(anyDark(w - mx + 1, 0, w, h));
    // The table: dark text in the band just above the bottom margin at the left,
    // none in the same band at the right.
    const int rows = static_cast<int>(m_chrom.m_peaks.size()) + 1;
    const int tableTop = h - my - rows * std::max(h / 60, 1) - 2;
    EXPECT_TRUE(anyDark(mx, tableTop, mx + w / 4, h - my));
    EXPECT_FALSE(anyDark(w - mx - w / 4, tableTop + 4, w - mx - 2, h - my - 1));
    // The signal: black in the chart above the table, no blue anywhere.
    EXPECT_TRUE(anyDark(w / 3, my + 10, w / 2, tableTop - 40));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_FALSE(page.GetBlue(x, y) > 200 && page.GetRed(x, y) < 60 && page.GetGreen(x, y) < 60) << x << "," << y;
}

TEST_F(TalveroViewTest, AClickSelectsAPeakDelDeletesItInsAndTwoClicksAddItAgain) {
    CTalveroView* view = OpenView();
    ASSERT_NE(view, nullptr);
    view->GetFrame()->Raise();
    Pump(20);
    ASSERT_EQ(doc->m_peaks.GetCount(), 4);
    ClickAt(*view, doc->m_peaks[2].m_dTime);
    EXPECT_EQ(view->GetSelectedPeak(), 2);

    Command(*view, CChromatogramTools::ID_DELETE_PEAK);
    ASSERT_EQ(doc->m_peaks.GetCount(), 3);
    EXPECT_EQ(view->GetSelectedPeak(), 1);

    int beeps = 0;
    CTalveroView::SetBeepHook([&] { ++beeps; });
    Command(*view, CChromatogramTools::ID_ADD_PEAK);
    EXPECT_TRUE(view->GetTools()->IsToolActive(CChromatogramTools::AddPeak));
    ClickAt(*view, 7.5);
    ClickAt(*view, 8.5);
    CTalveroView::SetBeepHook(nullptr);
    EXPECT_EQ(beeps, 0);
    ASSERT_EQ(doc->m_peaks.GetCount(), 4);
    EXPECT_NEAR(doc->m_peaks[2].m_dTime, 8.0, 0.05);
    EXPECT_FALSE(view->GetTools()->IsToolActive(CChromatogramTools::AddPeak));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TalveroViewTest, ShiftRightThenSaveKeepsHalfTheWidthAboutTheCentre) {
    CTalveroView* view = OpenView();
    ASSERT_NE(view, nullptr);
    CChartRanges before;
    view->GetChartRanges(before);
    ASSERT_LT(before.xFrom, before.xTo);

    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_RIGHT;
    key.SetShiftDown(true);
    key.SetEventObject(view->GetChart());
    view->GetChart()->GetEventHandler()->ProcessEvent(key);
    Pump(30);
    ASSERT_TRUE(doc->OnSaveDocument(path));

    const std::string out = Python(R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
data = ole.openstream('AutoGraph').read()
print(len(data), *('%.9f' % v for v in struct.unpack('<4d', data)))
)",
                                   {path.utf8_string()});
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int size = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %lf %lf %lf %lf", &size, &x0, &x1, &y0, &y1), 5) << out;
    EXPECT_EQ(size, 32);
    EXPECT_NEAR(x1 - x0, (before.xTo - before.xFrom) / 2, 1e-6);
    EXPECT_NEAR((x0 + x1) / 2, (before.xFrom + before.xTo) / 2, 1e-6);
    EXPECT_NEAR(y0, before.yFrom, 1e-6);
    EXPECT_NEAR(y1, before.yTo, 1e-6);
}

}  // namespace
