// The chart control: a child window that is also a chart panel (every panel
// and zoom operation is called on the control itself). The user zooms by
// dragging a rectangle, scrolls within the data's extent with the scroll
// bars, and returns to the whole extent with a double click.
//
// The owner hears of it through:
// - EVT_CHART_NOTIFY, a command event from the control (id: the control's id,
//   GetInt(): NM_CHART_ZOOMED, NM_CHART_HSCROLLED or NM_CHART_VSCROLLED),
//   processed by the parent before the control goes on;
// - a CAutoCtrlListener: the mouse and key input the control passes on, and
//   what the owner draws over the chart (cursor lines, marks, outlines).
// Owners replacing graph data hold Lock() ... Unlock() and call Refresh().
//
// A graph of more than kDrawAtOnce samples not yet summarised (a large
// chromatogram just opened) is first summarised (CAutoGraph::Summarise) in
// steps of about kStepMs between the window thread's events; meanwhile the
// control shows its last picture, or its background with "Построение
// графика…", and draws the chart once the summary is done.
#pragma once
#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/window.h>

#include "views/AutoCtrlModel.h"

class CAutoCtrl;

wxDECLARE_EVENT(EVT_CHART_NOTIFY, wxCommandEvent);

class CAutoCtrlListener {
public:
    virtual ~CAutoCtrlListener() = default;
    // Mouse input in the chart's client coordinates: every move, a button
    // press or release that neither starts nor ends a zoom drag, and the
    // wheel. Left double clicks stay with the chart.
    virtual void OnChartMouse(CAutoCtrl& chart, wxMouseEvent& event) {
        (void)chart;
        (void)event;
    }
    // Keys while the chart has the focus; call event.Skip() for keys left alone.
    virtual void OnChartKey(CAutoCtrl& chart, wxKeyEvent& event) {
        (void)chart;
        event.Skip();
    }
    // Drawn over the chart at every paint, after the panel and the zoom
    // rectangle, under the chart's lock.
    virtual void OnChartOverlay(CAutoCtrl& chart, ChartCanvas& canvas) {
        (void)chart;
        (void)canvas;
    }
};

class CAutoCtrl : public wxWindow, public CAutoCtrlModel {
public:
    CAutoCtrl() = default;
    CAutoCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize) {
        Create(parent, id, pos, size);
    }
    ~CAutoCtrl() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    // Takes the place of a placeholder window (its parent, id, rectangle and
    // sizer slot) and destroys the placeholder.
    bool CreateInPlaceOf(wxWindow* placeholder);

    // The owner's listener (none: input is not passed on); not owned.
    void SetListener(CAutoCtrlListener* listener) { m_pListener = listener; }

    // The panel is drawn anew at the next paint.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    // Repaints only what is drawn over the panel (the zoom rectangle and the
    // listener's overlay); the panel's picture is kept.
    void RefreshOverlay();

    static constexpr int kDrawAtOnce = 1 << 20;
    static constexpr int kStepMs = 30;
    // Whether the control waits for a graph's summary before it draws.
    bool IsSummarising() const;

    using CAutoAxis::SetFont;
    using wxWindow::SetFont;

protected:
    void OnChartChanged() override { Refresh(false); }
    void OnChartNotify(int code) override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void ApplyScrollBar(int orient, const ChartScrollBar& bar);
    // What shows while the graphs are summarised; the next step is due.
    void PaintWhileSummarising(wxDC& dc, const wxSize& size);
    void SummariseStep();
    void PassOn(wxMouseEvent& event);

    CAutoCtrlListener* m_pListener = nullptr;
    wxBitmap m_picture;     // the panel as last drawn
    bool m_bStale = true;   // the panel must be drawn again
    bool m_bStepDue = false;  // a step of summarising is queued
};
