/*
 * Connects the chart's panel model to a real window: paint, size, mouse, key and scroll bar events
 * become calls on the model, and input the model does not use goes to the listener. The panel is
 * drawn into a cached bitmap under the chart lock; Refresh() marks that bitmap stale, while
 * RefreshOverlay() keeps it and repaints only what lies on top. While a graph has too many
 * unsummarised samples, a paint queues a summarising step and the step asks for another paint, so
 * the two alternate until the chart can be drawn.
 */
#include "views/ui/AutoCtrl.h"

#include <chrono>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include "views/ui/WxDcCanvas.h"

wxDEFINE_EVENT(EVT_CHART_NOTIFY, wxCommandEvent);

namespace {

ChartScroll ScrollCode(wxEventType type) {
    if (type == wxEVT_SCROLLWIN_LINEUP) return ChartScroll::LineBack;
    if (type == wxEVT_SCROLLWIN_LINEDOWN) return ChartScroll::LineForward;
    if (type == wxEVT_SCROLLWIN_PAGEUP) return ChartScroll::PageBack;
    if (type == wxEVT_SCROLLWIN_PAGEDOWN) return ChartScroll::PageForward;
    if (type == wxEVT_SCROLLWIN_THUMBTRACK) return ChartScroll::ThumbTrack;
    // Top, bottom and thumb release are bound too and reach the model as Other.
    return ChartScroll::Other;
}

}  // namespace

CAutoCtrl::~CAutoCtrl() = default;

bool CAutoCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);  // the panel paints every pixel
    if (!wxWindow::Create(parent, id, pos, size, wxHSCROLL | wxVSCROLL | wxBORDER_NONE, "chart")) return false;
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    SetScrollbar(wxVERTICAL, 0, 0, 0);
    Bind(wxEVT_PAINT, &CAutoCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CAutoCtrl::OnSize, this);
    for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_UP,
                             wxEVT_LEFT_DCLICK, wxEVT_MOUSEWHEEL})
        Bind(type, &CAutoCtrl::OnMouse, this);
    for (const wxEventTypeTag<wxKeyEvent>& type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP, wxEVT_CHAR}) Bind(type, &CAutoCtrl::OnKey, this);
    for (const wxEventTypeTag<wxScrollWinEvent>& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                             wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                             wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CAutoCtrl::OnScroll, this);
    return true;
}

bool CAutoCtrl::CreateInPlaceOf(wxWindow* placeholder) {
    if (!placeholder || !placeholder->GetParent()) return false;
    const wxRect rect = placeholder->GetRect();
    // The placeholder has to outlive the steps below, since the sizer slot and the tab order are
    // both found through it. If creation fails, it stays in place.
    if (!Create(placeholder->GetParent(), placeholder->GetId(), rect.GetPosition(), rect.GetSize())) return false;
    if (wxSizer* sizer = placeholder->GetContainingSizer()) {
        SetMinSize(placeholder->GetMinSize());
        sizer->Replace(placeholder, this);
    }
    MoveAfterInTabOrder(placeholder);
    placeholder->Destroy();
    return true;
}

void CAutoCtrl::Refresh(bool eraseBackground, const wxRect* rect) {
    m_bStale = true;
    wxWindow::Refresh(eraseBackground, rect);
}

void CAutoCtrl::RefreshOverlay() { wxWindow::Refresh(false); }

void CAutoCtrl::OnChartNotify(int code) {
    wxCommandEvent event(EVT_CHART_NOTIFY, GetId());
    event.SetEventObject(this);
    event.SetInt(code);
    ProcessWindowEvent(event);  // a command event: the parent handles it now
}

// ---------------------------------------------------------------------------
// Paint

void CAutoCtrl::ApplyScrollBar(int orient, const ChartScrollBar& bar) {
    // A thumb of 1 in range + 1 units lets the position run from 0 to range: a range of 100 gives
    // 101 units and a last position of 100. A bar that is not hidden but has no positive range is
    // left as it was.
    if (bar.hidden)
        SetScrollbar(orient, 0, 0, 0);
    else if (bar.range > 0)
        SetScrollbar(orient, bar.pos, 1, bar.range + 1);
}

bool CAutoCtrl::IsSummarising() const {
    // One graph over the limit holds back the whole chart. With 1048576 samples outstanding it is
    // still drawn at once, with 1048577 it waits.
    for (const CAutoGraph& graph : m_graphs)
        if (graph.UnsummarisedCount() > kDrawAtOnce) return true;
    return false;
}

void CAutoCtrl::PaintWhileSummarising(wxDC& dc, const wxSize& size) {
    if (m_picture.IsOk() && m_picture.GetSize() == size) {
        dc.DrawBitmap(m_picture, 0, 0);
    } else {
        WxDcCanvas canvas(dc);
        canvas.FillSolidRect(ChartRect{0, 0, size.x, size.y}, m_crBackground);
        canvas.SelectFont(m_lfTitle);
        canvas.SetTextColor(m_crTitle);
        canvas.SetTextAlign(TA_CENTER | TA_TOP);
        canvas.TextOut(size.x / 2, size.y / 2, wxString::FromUTF8("Построение графика…"));
    }
    // Several paints may come before the queued step runs; the flag lets only one step wait at a
    // time. The step clears it first, so the paint it requests can queue the next.
    if (!m_bStepDue) {
        m_bStepDue = true;
        CallAfter(&CAutoCtrl::SummariseStep);
    }
}

void CAutoCtrl::SummariseStep() {
    m_bStepDue = false;
    {
        CChartLock lock(*this);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < until) {
            done = true;
            // Summarise() stands to the left of && so that it runs for each graph even when an
            // earlier one is unfinished; the other way round, that graph would hold up those after
            // it. The clock is read only between rounds, so a step can run past kStepMs.
            for (CAutoGraph& graph : m_graphs) done = graph.Summarise(kDrawAtOnce / 4) && done;
        }
    }
    Refresh(false);
}

void CAutoCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);  // also when nothing is drawn: the update region is then validated
    if (GetXScrollStep() == 0.0 || GetYScrollStep() == 0.0) return;
    CChartLock lock(*this);
    const wxSize size = GetClientSize();
    if (size.x > 0 && size.y > 0 && IsSummarising()) {
        PaintWhileSummarising(dc, size);
        return;
    }
    if (m_bStale || !m_picture.IsOk() || m_picture.GetSize() != size) {
        if (size.x <= 0 || size.y <= 0) return;
        PrepareForPaint();
        m_picture = wxBitmap(size.x, size.y);
        {
            // The inner block releases the bitmap before it is drawn to the window; a bitmap
            // should not be drawn while still selected into a memory DC.
            wxMemoryDC memory(m_picture);
            WxDcCanvas canvas(memory);
            DrawDirect(canvas, ChartRect{0, 0, size.x, size.y});
        }
        // Cleared before the scroll bars are set: should setting them change the client size,
        // OnSize() marks the picture stale again and that mark is kept.
        m_bStale = false;
        ChartScrollBar horz, vert;
        GetScrollBars(horz, vert);
        ApplyScrollBar(wxHORIZONTAL, horz);
        ApplyScrollBar(wxVERTICAL, vert);
    }
    dc.DrawBitmap(m_picture, 0, 0);
    WxDcCanvas canvas(dc);
    // Drawn on the window and not into the picture, so a moving zoom rectangle costs no redraw of
    // the panel.
    if (IsDragging()) {
        canvas.SetPen(PS_SOLID, 0, RGB(0, 0, 0));
        canvas.SetNullBrush();
        canvas.Rectangle(GetDragRect());
    }
    if (m_pListener) m_pListener->OnChartOverlay(*this, canvas);
}

void CAutoCtrl::OnSize(wxSizeEvent& event) {
    Refresh(false);
    event.Skip();
}

// ---------------------------------------------------------------------------
// Input

void CAutoCtrl::PassOn(wxMouseEvent& event) {
    if (m_pListener) m_pListener->OnChartMouse(*this, event);
}

void CAutoCtrl::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    const ChartPoint pt{event.GetX(), event.GetY()};
    if (type == wxEVT_MOUSEWHEEL) {  // the owner's alone: it does not scroll the chart itself
        PassOn(event);
        return;
    }
    event.Skip();  // the default handling (focus) goes on
    if (type == wxEVT_MOTION) {
        if (OnMouseMove(pt, event.LeftIsDown(), event.RightIsDown())) RefreshOverlay();
        PassOn(event);
    } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN) {
        // The model is asked first; the listener gets the press only when the model returns false.
        // Releases below follow the same rule, but moves go to both.
        if (!OnButtonDown(type == wxEVT_LEFT_DOWN ? CHART_LEFT_BUTTON : CHART_RIGHT_BUTTON, pt)) PassOn(event);
    } else if (type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP) {
        if (OnButtonUp(type == wxEVT_LEFT_UP ? CHART_LEFT_BUTTON : CHART_RIGHT_BUTTON, pt))
            RefreshOverlay();
        else
            PassOn(event);
    } else if (type == wxEVT_LEFT_DCLICK) {
        OnDoubleClick();
    }
}

void CAutoCtrl::OnKey(wxKeyEvent& event) {
    // With a listener, the key counts as handled unless the listener skips it; an unskipped key
    // down also suppresses the character event that would follow.
    if (m_pListener)
        m_pListener->OnChartKey(*this, event);
    else
        event.Skip();
}

void CAutoCtrl::OnScroll(wxScrollWinEvent& event) {
    const ChartScroll code = ScrollCode(event.GetEventType());
    if (event.GetOrientation() == wxHORIZONTAL)
        OnHScroll(code, event.GetPosition());
    else
        OnVScroll(code, event.GetPosition());
}
