// What the chart control does with the user's zooming and scrolling, without
// the window: the zoom history, the home range (the whole extent), zooming
// into a rectangle, the drag of the zoom rectangle, the double click and the
// scroll bars. CAutoCtrl (views/ui) is this panel in a window and feeds it
// the mouse and scroll input; the owners call these operations on the
// control directly.
#pragma once
#include <mutex>
#include <vector>

#include "views/AutoPanel.h"

// Notices of the chart control to its owner.
inline constexpr int NM_CHART_ZOOMED = 0x401;      // a zoom rectangle drawn with the mouse was applied
inline constexpr int NM_CHART_HSCROLLED = 0x402;   // a horizontal scroll changed the x range
inline constexpr int NM_CHART_VSCROLLED = 0x403;   // a vertical scroll moved the y range

// Mouse buttons of the zoom drag.
inline constexpr int CHART_LEFT_BUTTON = 0;
inline constexpr int CHART_RIGHT_BUTTON = 1;

// Scroll requests of a scroll bar.
enum class ChartScroll {
    LineBack,     // left, or up
    LineForward,  // right, or down
    PageBack,
    PageForward,
    ThumbTrack,   // the thumb dragged to a position
    Other,        // anything else (end of scrolling, thumb released, ...)
};

// How a paint sets one scroll bar: hidden, or shown; when range > 0 the
// positions run from 0 to range and the thumb stands at pos.
struct ChartScrollBar {
    bool hidden = true;
    int range = 0;
    int pos = 0;
};

class CAutoCtrlModel : public CAutoPanel {
public:
    // One entry of the zoom history.
    struct CUndo {
        double xMin, xMax, yMin, yMax;
    };

    CAutoCtrlModel() = default;
    CAutoCtrlModel(const CAutoCtrlModel&) = delete;
    CAutoCtrlModel& operator=(const CAutoCtrlModel&) = delete;
    virtual ~CAutoCtrlModel() = default;

    // A mouse drag draws a zoom rectangle (on by default), with the left
    // (CHART_LEFT_BUTTON, the default) or the right button.
    void EnableZoom(bool on) { m_bZoomEnabled = on; }
    void SetDragButton(int button) { m_nDragButton = button; }

    // The home range of x: min >= max makes it the automatic range of the
    // data again (the default); otherwise it is [min, max]. The home range of
    // y is always that of the data.
    void SetHomeXRange(double min, double max);
    double GetHomeXMin() const { return m_home.xMin; }
    double GetHomeXMax() const { return m_home.xMax; }

    // The zoom history: PushUndo appends the range in force, UndoZoom
    // returns to the last entry (nothing when the history is empty).
    void PushUndo();
    void UndoZoom();
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }

    // Back to the home range of that axis, automatic again if home is.
    void ShowAllX();
    void ShowAllY();
    // Zooms into the rectangle (values; the corners in any order) cut to the
    // range in force; ZoomOutTo cuts it to the home range instead, so it can
    // also widen. Both push the range before the zoom. A rectangle left empty
    // by the cut or narrower than 1e-5 of its magnitude is refused (false).
    bool ZoomTo(double x1, double y1, double x2, double y2);
    bool ZoomOutTo(double x1, double y1, double x2, double y2);

    // Whether the last paint hid that scroll bar.
    bool IsHorzScrollBarHidden() const { return m_bHorzHidden; }
    bool IsVertScrollBarHidden() const { return m_bVertHidden; }

    // The lock of the graph data: owners hold it while they replace data
    // pointers and counts, the paint while it draws. It may be taken again
    // by the thread that holds it.
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    // Mouse input in client coordinates. A press returns true when it starts
    // a zoom drag, a release when it ends one: those are not passed on to the
    // owner. A move returns true when the zoom rectangle changed.
    bool OnButtonDown(int button, ChartPoint pt);
    bool OnMouseMove(ChartPoint pt, bool leftHeld, bool rightHeld);
    bool OnButtonUp(int button, ChartPoint pt);
    // A left double click: back to the home range when the view is zoomed.
    void OnDoubleClick();
    bool IsDragging() const { return m_bDragging; }
    // The zoom rectangle from the drag start to the drag point.
    ChartRect GetDragRect() const;

    // Scrolling by one step (the tick step) or to a thumb position.
    void OnHScroll(ChartScroll code, int pos);
    void OnVScroll(ChartScroll code, int pos);

    // Before a paint, under the lock: takes the home range from the data
    // where it is automatic and computes the ranges in force.
    void PrepareForPaint();
    // After the drawing: how the scroll bars should look. Whether a bar shows
    // depends on the ranges before the drawing extended them to whole ticks;
    // its positions count the tick steps of this drawing.
    void GetScrollBars(ChartScrollBar& horz, ChartScrollBar& vert);

protected:
    // The picture must be drawn anew.
    virtual void OnChartChanged() {}
    // A notice for the owner (NM_CHART_...), handled before this returns.
    virtual void OnChartNotify(int code) { (void)code; }

private:
    void RefreshHome();
    bool ZoomInto(double x1, double y1, double x2, double y2, double xLo, double xHi, double yLo, double yHi);

    std::vector<CUndo> m_undo;
    ChartRange m_home;
    ChartRange m_painted;  // the ranges in force before the last drawing
    bool m_bHomeAutoX = true;
    bool m_bHomeAutoY = true;
    bool m_bZoomEnabled = true;
    int m_nDragButton = CHART_LEFT_BUTTON;
    bool m_bDragging = false;
    ChartPoint m_ptDragStart;
    ChartPoint m_ptDrag;
    bool m_bHorzHidden = true;
    bool m_bVertHidden = true;
    std::recursive_mutex m_lock;
};

// Holds a chart's data lock for a scope.
class CChartLock {
public:
    explicit CChartLock(CAutoCtrlModel& chart) : m_chart(chart) { m_chart.Lock(); }
    ~CChartLock() { m_chart.Unlock(); }
    CChartLock(const CChartLock&) = delete;
    CChartLock& operator=(const CChartLock&) = delete;

private:
    CAutoCtrlModel& m_chart;
};
