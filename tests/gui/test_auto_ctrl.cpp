// The chart control in a real frame: pixels of the drawn signal in a bitmap
// and on the screen, band colours, mouse zooming, double click, scroll bars,
// and the reduced drawing of a long signal against a drawing of every segment.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "views/ui/AutoCtrl.h"
#include "views/ui/WxDcCanvas.h"

namespace {

constexpr COLORREF kSignal = RGB(255, 0, 0);
const wxColour kWhite(255, 255, 255);
const wxColour kRed(255, 0, 0);

class Listener : public CAutoCtrlListener {
public:
    void OnChartMouse(CAutoCtrl&, wxMouseEvent& event) override { mouse.push_back(event.GetEventType()); }
    void OnChartKey(CAutoCtrl&, wxKeyEvent& event) override { keys.push_back(event.GetKeyCode()); }
    void OnChartOverlay(CAutoCtrl&, ChartCanvas&) override { ++overlays; }
    std::vector<wxEventType> mouse;
    std::vector<int> keys;
    int overlays = 0;
    int Count(wxEventType type) const { return static_cast<int>(std::count(mouse.begin(), mouse.end(), type)); }
};

wxImage DrawToImage(CAutoPanel& panel, int width, int height) {
    wxBitmap bitmap(width, height);
    {
        wxMemoryDC dc(bitmap);
        WxDcCanvas canvas(dc);
        panel.Draw(canvas, {0, 0, width, height});
    }
    return bitmap.ConvertToImage();
}

wxColour PixelOf(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The pixels where two pictures of one size differ, and those of the second
// that are not white.
struct PictureDifference {
    int differ = 0;
    int ink = 0;
};
PictureDifference Compare(const wxBitmap& first, const wxBitmap& second) {
    const wxImage a = first.ConvertToImage(), b = second.ConvertToImage();
    PictureDifference d;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) {
            if (PixelOf(a, x, y) != PixelOf(b, x, y)) ++d.differ;
            if (PixelOf(b, x, y) != kWhite) ++d.ink;
        }
    return d;
}

}  // namespace

void PrintTo(const wxColour& c, std::ostream* os) { *os << c.GetAsString(wxC2S_CSS_SYNTAX).utf8_string(); }

namespace {

class AutoCtrlTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "chart", wxPoint(0, 0), wxSize(640, 480));
        auto* placeholder = new wxWindow(m_frame, 2034);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(placeholder, 1, wxEXPAND);
        m_frame->SetSizer(sizer);
        m_chart = new CAutoCtrl;
        ASSERT_TRUE(m_chart->CreateInPlaceOf(placeholder));
        m_chart->SetStyle(STYLE_FRAME);
        m_chart->EnableZoom(true);
        m_chart->SetDragButton(CHART_RIGHT_BUTTON);
        m_chart->SetListener(&m_listener);
        CAutoGraph& g = m_chart->GetGraph(m_chart->AddGraph());
        g.SetColor(kSignal);
        // A step inside the range 0 .. 10: y = 2 up to x = 50, then 8.
        g.SetData(m_x.data(), m_y.data(), static_cast<int>(m_x.size()));
        m_frame->Bind(EVT_CHART_NOTIFY, [this](wxCommandEvent& e) {
            EXPECT_EQ(e.GetId(), 2034);
            m_notices.push_back(e.GetInt());
        });
        m_frame->Layout();
        m_frame->Show();
        m_frame->Raise();
        Settle();
    }
    void TearDown() override {
        m_frame->Destroy();
        Pump(5);
    }
    void Settle() {
        m_chart->Refresh();
        m_chart->Update();
        Pump(20);
    }
    wxPoint OnScreen(int x, int y) const { return m_chart->ClientToScreen(wxPoint(x, y)); }

    std::vector<float> m_x{0.0f, 0.0f, 50.0f, 50.0f, 100.0f, 100.0f};
    std::vector<float> m_y{0.0f, 2.0f, 2.0f, 8.0f, 8.0f, 10.0f};
    wxFrame* m_frame = nullptr;
    CAutoCtrl* m_chart = nullptr;
    Listener m_listener;
    std::vector<int> m_notices;
};

// The signal's pixels are red and the plot around them white.
void ExpectStep(const wxImage& image, const CAutoPanel& panel) {
    for (double x : {15.0, 25.0, 45.0}) {
        EXPECT_EQ(PixelOf(image, panel.XToClient(x), panel.YToClient(2.0)), kRed) << x;
        EXPECT_EQ(PixelOf(image, panel.XToClient(x), panel.YToClient(5.0)), kWhite) << x;
        EXPECT_EQ(PixelOf(image, panel.XToClient(x), panel.YToClient(8.0)), kWhite) << x;
    }
    for (double x : {55.0, 75.0, 95.0}) {
        EXPECT_EQ(PixelOf(image, panel.XToClient(x), panel.YToClient(8.0)), kRed) << x;
        EXPECT_EQ(PixelOf(image, panel.XToClient(x), panel.YToClient(2.0)), kWhite) << x;
    }
    for (double y : {3.0, 5.0, 7.0}) {
        EXPECT_EQ(PixelOf(image, panel.XToClient(50.0), panel.YToClient(y)), kRed) << y;
        EXPECT_EQ(PixelOf(image, panel.XToClient(50.0) + 3, panel.YToClient(y)), kWhite) << y;
    }
}

}  // namespace

TEST_F(AutoCtrlTest, TheSignalIsDrawnAtItsPixelsInABitmapAndOnTheScreen) {
    EXPECT_EQ(m_chart->GetId(), 2034);
    const wxImage bitmap = DrawToImage(*m_chart, 600, 400);
    ExpectStep(bitmap, *m_chart);

    // On the screen: the control's last paint, read back from the display.
    Settle();
    const wxSize size = m_chart->GetClientSize();
    wxBitmap shot(size.x, size.y);
    {
        wxScreenDC screen;
        wxMemoryDC dc(shot);
        const wxPoint origin = OnScreen(0, 0);
        dc.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    }
    ExpectStep(shot.ConvertToImage(), *m_chart);
    EXPECT_GT(m_listener.overlays, 0);
}

TEST_F(AutoCtrlTest, BandsAndTheirOverlapInTheirColours) {
    const std::vector<float> starts{10.0f, 30.0f}, ends{40.0f, 70.0f};
    const std::vector<int> states{0, 1};
    CAutoGraph& bands = m_chart->GetGraph(m_chart->AddGraph());
    bands.SetMarkerKind(MARKER_BANDS);
    bands.SetLineMode(LINE_NONE);
    bands.SetBands(starts.data(), ends.data(), states.data(), 2);
    const wxImage image = DrawToImage(*m_chart, 600, 400);
    const int y = m_chart->YToClient(5.0);
    EXPECT_EQ(PixelOf(image, m_chart->XToClient(20.0), y), wxColour(194, 255, 255));
    EXPECT_EQ(PixelOf(image, m_chart->XToClient(35.0), y), wxColour(255, 197, 197));
    EXPECT_EQ(PixelOf(image, m_chart->XToClient(60.0), y), wxColour(255, 255, 162));
    EXPECT_EQ(PixelOf(image, m_chart->XToClient(80.0), y), kWhite);
}

TEST_F(AutoCtrlTest, RightDragZoomsDoubleClickReturnsScrollBarsFollow) {
    EXPECT_TRUE(m_chart->IsHorzScrollBarHidden());
    EXPECT_TRUE(m_chart->IsVertScrollBarHidden());
    EXPECT_EQ(m_chart->GetClientSize(), m_chart->GetSize());
    double x0, x1, y0, y1;
    m_chart->GetXRange(x0, x1);
    m_chart->GetYRange(y0, y1);

    // Drag a rectangle with the right button.
    const ChartRect plot = m_chart->GetPlotRect();
    const wxPoint a(plot.left + 100, plot.top + 50), b(plot.left + 300, plot.top + 200);
    const double zx0 = m_chart->ClientToX(a.x), zx1 = m_chart->ClientToX(b.x);
    const double zy0 = m_chart->ClientToY(b.y), zy1 = m_chart->ClientToY(a.y);
    wxUIActionSimulator sim;
    sim.MouseMove(OnScreen(a.x, a.y));
    Pump(5);
    sim.MouseDown(wxMOUSE_BTN_RIGHT);
    Pump(5);
    sim.MouseMove(OnScreen(b.x - 50, b.y - 50));
    Pump(5);
    sim.MouseMove(OnScreen(b.x, b.y));
    Pump(5);
    EXPECT_TRUE(m_chart->IsDragging());
    sim.MouseUp(wxMOUSE_BTN_RIGHT);
    Pump(10);
    EXPECT_FALSE(m_chart->IsDragging());
    EXPECT_EQ(m_notices, std::vector<int>{NM_CHART_ZOOMED});
    EXPECT_EQ(m_chart->GetUndoCount(), 1);
    EXPECT_EQ(m_listener.Count(wxEVT_RIGHT_DOWN), 0);  // the drag's own
    EXPECT_EQ(m_listener.Count(wxEVT_RIGHT_UP), 0);
    EXPECT_GT(m_listener.Count(wxEVT_MOTION), 0);
    Settle();
    double lo, hi;
    m_chart->GetXRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, zx0);
    EXPECT_DOUBLE_EQ(hi, zx1);
    m_chart->GetYRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, zy0);
    EXPECT_DOUBLE_EQ(hi, zy1);
    EXPECT_FALSE(m_chart->IsHorzScrollBarHidden());
    EXPECT_FALSE(m_chart->IsVertScrollBarHidden());
    EXPECT_LT(m_chart->GetClientSize().x, m_chart->GetSize().x);
    EXPECT_LT(m_chart->GetClientSize().y, m_chart->GetSize().y);
    EXPECT_GT(m_chart->GetScrollRange(wxHORIZONTAL), 1);

    // A click of the left button goes to the owner.
    m_listener.mouse.clear();
    sim.MouseClick(wxMOUSE_BTN_LEFT);
    Pump(5);
    EXPECT_EQ(m_listener.Count(wxEVT_LEFT_DOWN), 1);
    EXPECT_EQ(m_listener.Count(wxEVT_LEFT_UP), 1);
    // So do the keys, once the click gave the chart the focus.
    sim.Char(WXK_DOWN);
    Pump(5);
    EXPECT_NE(std::find(m_listener.keys.begin(), m_listener.keys.end(), WXK_DOWN), m_listener.keys.end());

    // Scroll bar messages: one line to the right moves by one step and
    // notifies; every message adds to the history.
    const int undo = m_chart->GetUndoCount();
    m_notices.clear();
    const double step = m_chart->GetXScrollStep();
    m_chart->GetXRange(lo, hi);
    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
    line.SetEventObject(m_chart);
    m_chart->ProcessWindowEvent(line);
    wxScrollWinEvent up(wxEVT_SCROLLWIN_LINEUP, 0, wxVERTICAL);
    up.SetEventObject(m_chart);
    m_chart->ProcessWindowEvent(up);
    EXPECT_EQ(m_notices, (std::vector<int>{NM_CHART_HSCROLLED, NM_CHART_VSCROLLED}));
    EXPECT_EQ(m_chart->GetUndoCount(), undo + 2);
    Settle();
    double lo2, hi2;
    m_chart->GetXRange(lo2, hi2);
    EXPECT_DOUBLE_EQ(lo2, lo + step);
    EXPECT_DOUBLE_EQ(hi2, hi + step);

    // A double click goes home; undo returns to where it was.
    const ChartRange before{lo2, hi2, 0, 0};
    sim.MouseDblClick(wxMOUSE_BTN_LEFT);
    Pump(10);
    Settle();
    EXPECT_EQ(m_chart->GetUndoCount(), undo + 3);
    m_chart->GetXRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, x0);
    EXPECT_DOUBLE_EQ(hi, x1);
    m_chart->GetYRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, y0);
    EXPECT_DOUBLE_EQ(hi, y1);
    EXPECT_TRUE(m_chart->IsHorzScrollBarHidden());
    EXPECT_EQ(m_listener.Count(wxEVT_LEFT_DCLICK), 0);
    m_chart->UndoZoom();
    Settle();
    m_chart->GetXRange(lo, hi);
    EXPECT_DOUBLE_EQ(lo, before.xMin);
    EXPECT_DOUBLE_EQ(hi, before.xMax);
}

TEST_F(AutoCtrlTest, ReducedLongSignalCoversTheSamePixelsAsEverySegment) {
    // 100,000 noisy samples over about 600 columns, drawn by the chart as an
    // evenly spaced signal (each column reduced to its first, lowest, highest
    // and last point) and, with the same x as an array, segment by segment.
    const int n = 100000;
    std::vector<float> x(n), y(n);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<float>(i);
        y[i] = static_cast<float>(20 * std::sin(i * 2e-4)) + noise(rng);
    }
    auto draw = [&](bool even) {
        CAutoPanel panel;
        panel.SetStyle(STYLE_FRAME);
        CAutoGraph& g = panel.GetGraph(panel.AddGraph());
        g.SetColor(kSignal);
        if (even)
            g.SetEvenData(0.0, n - 1, y.data(), n);
        else
            g.SetData(x.data(), y.data(), n);
        return DrawToImage(panel, 640, 400);
    };
    const wxImage reduced = draw(true), every = draw(false);
    int differ = 0, red = 0;
    for (int py = 0; py < 400; ++py)
        for (int px = 0; px < 640; ++px) {
            if (PixelOf(reduced, px, py) != PixelOf(every, px, py)) ++differ;
            if (PixelOf(reduced, px, py) == kRed) ++red;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(red, 5000);
}

// Labels switch the canvas between fonts for every peak: text drawn and
// measured after switching back and forth is what a fresh canvas in that font
// gives, whatever was measured in the other font just before (the same text
// in both fonts, placed by its centre, its bottom and its corner, turned too).
TEST(ChartCanvasText, FontsSwitchedBackAndForthDrawAndMeasureAsAFreshCanvas) {
    LogFont small, large;
    small.lfHeight = -10;
    large.lfHeight = -26;
    large.lfWeight = LogFont::BoldWeight;
    LogFont turned = large;
    turned.lfEscapement = turned.lfOrientation = 900;
    struct Item {
        const LogFont* font;
        int align;
        int x, y;
        const char* text;
    };
    const Item items[] = {
        {&small, TA_CENTER | TA_TOP, 100, 10, "12.345"},  {&large, TA_CENTER | TA_TOP, 100, 40, "12.345"},
        {&small, TA_RIGHT | TA_BOTTOM, 300, 120, "12.345"}, {&large, TA_CENTER | TA_BASELINE, 200, 160, "12.345"},
        {&small, TA_LEFT | TA_TOP, 20, 170, "Пик 7"},     {&turned, TA_LEFT | TA_TOP, 350, 190, "12.345"},
        {&small, TA_CENTER | TA_TOP, 100, 200, "12.345"},
    };
    const int w = 400, h = 220;
    wxBitmap reused(w, h), fresh(w, h);
    std::vector<ChartSize> reusedExtents, freshExtents;
    {
        wxMemoryDC dc(reused);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        WxDcCanvas canvas(dc);
        for (const Item& item : items) {
            canvas.SelectFont(*item.font);
            reusedExtents.push_back(canvas.GetTextExtent(U(item.text)));
            canvas.SetTextAlign(item.align);
            canvas.TextOut(item.x, item.y, U(item.text));
        }
    }
    {
        wxMemoryDC clear(fresh);
        clear.SetBackground(*wxWHITE_BRUSH);
        clear.Clear();
    }
    for (const Item& item : items) {
        wxMemoryDC dc(fresh);
        WxDcCanvas canvas(dc);
        canvas.SelectFont(*item.font);
        freshExtents.push_back(canvas.GetTextExtent(U(item.text)));
        canvas.SetTextAlign(item.align);
        canvas.TextOut(item.x, item.y, U(item.text));
    }
    ASSERT_EQ(reusedExtents.size(), freshExtents.size());
    for (size_t i = 0; i < freshExtents.size(); ++i) {
        EXPECT_EQ(reusedExtents[i].cx, freshExtents[i].cx) << i;
        EXPECT_EQ(reusedExtents[i].cy, freshExtents[i].cy) << i;
    }
    EXPECT_GT(freshExtents[1].cx, freshExtents[0].cx) << "the large font's text is wider";
    const PictureDifference d = Compare(reused, fresh);
    EXPECT_EQ(d.differ, 0);
    EXPECT_GT(d.ink, 500);
}

// The canvas draws a text from the layout it measured it in rather than
// through the framework's own text calls: the pixels and the extents are
// still the framework's, upright and turned, in Latin and Cyrillic, with
// blanks, in a normal and a bold font.
TEST(ChartCanvasText, TextIsDrawnAndMeasuredAsTheFrameworkDoesIt) {
    LogFont normal, bold;
    normal.lfHeight = -11;
    normal.lfFaceName = "Arial";
    bold.lfHeight = -17;
    bold.lfWeight = LogFont::BoldWeight;
    const char* const texts[] = {"12.345", "C3199", "Изо-C17 (AV)", "Время, мин", "Отклик детектора, мВ", "1 0.250 Метан"};
    const int escapements[] = {0, 900};
    const int w = 240, h = 240;
    for (const LogFont* font : {&normal, &bold})
        for (int escapement : escapements)
            for (const char* text : texts) {
                SCOPED_TRACE(std::string(text) + " turned " + std::to_string(escapement));
                LogFont lf = *font;
                lf.lfEscapement = lf.lfOrientation = escapement;
                const int x = escapement ? 100 : 10, y = escapement ? 220 : 100;
                wxBitmap ours(w, h), theirs(w, h);
                ChartSize extent;
                wxCoord theirW = 0, theirH = 0;
                {
                    wxMemoryDC dc(ours);
                    dc.SetBackground(*wxWHITE_BRUSH);
                    dc.Clear();
                    WxDcCanvas canvas(dc);
                    canvas.SelectFont(lf);
                    extent = canvas.GetTextExtent(U(text));
                    canvas.SetTextAlign(TA_LEFT | TA_TOP);
                    canvas.TextOut(x, y, U(text));
                }
                {
                    wxMemoryDC dc(theirs);
                    dc.SetBackground(*wxWHITE_BRUSH);
                    dc.Clear();
                    WxDcCanvas canvas(dc);  // the same antialiasing and background mode
                    LogFont upright = lf;
                    upright.lfEscapement = upright.lfOrientation = 0;
                    dc.SetFont(MakeWxFont(upright, dc));
                    dc.GetTextExtent(U(text), &theirW, &theirH);
                    if (escapement)
                        dc.DrawRotatedText(U(text), x, y, escapement / 10.0);
                    else
                        dc.DrawText(U(text), x, y);
                }
                EXPECT_EQ(extent.cx, theirW);
                EXPECT_EQ(extent.cy, theirH);
                const PictureDifference d = Compare(ours, theirs);
                EXPECT_EQ(d.differ, 0);
                EXPECT_GT(d.ink, 30);
            }
}
