// The editing tools of the chromatogram view without the window: seven tools
// that collect one or two clicks on the time axis (add peak, split off an
// unresolved neighbour, timed events, cut, auto-marking and identification of
// a region, noise), dragging a bound of the selected peak, selecting a peak
// by a click, panning with Shift and the left button, the keys, the wheel,
// the cursor shape and the commands of the chromatogram menu that act on the
// view with their enabling.
//
// The view feeds it the chart's mouse, key and wheel input and its notices,
// asks it for the cursor and the cursor lines to draw, and routes the
// commands of CommandIds() to it. Every change of the data is an operation of
// the document (IChromatogramOperations); everything on the screen goes
// through the host (IChromatogramToolHost).
#pragma once
#include <vector>

#include <wx/string.h>

#include "chromatogram/ChromatogramOperations.h"
#include "views/AutoCtrlModel.h"

// What the tools need of the view that holds them.
class IChromatogramToolHost {
public:
    virtual ~IChromatogramToolHost() = default;
    // The chart control: its ranges, zoom history, home range, scroll bars
    // and line scrolling.
    virtual CAutoCtrlModel& Chart() = 0;
    // The plot rectangle and the transforms of the signal graph, in the
    // view's client coordinates (those of the mouse input).
    virtual ChartRect GetPlotRect() const = 0;
    virtual double ClientToX(int px) const = 0;
    virtual double ClientToY(int py) const = 0;
    virtual int XToClient(double x) const = 0;
    virtual int YToClient(double y) const = 0;
    // The whole view drawn anew (panel, marks, cursor lines).
    virtual void Invalidate() = 0;
    // Only the cursor lines drawn over the chart moved.
    virtual void RefreshCursorLine() = 0;
    // The view's selected peak (-1: none); it changes only when the peak
    // table's selection comes back to the view.
    virtual int GetSelectedPeak() const = 0;
    // Selects the row of that peak (-1: none) in the peak table, which
    // passes the selection back to the view.
    virtual void SelectPeakInTable(int index) = 0;
    // The main frame's status pane of the cursor position (empty: cleared).
    virtual void SetCursorStatus(const wxString& text) = 0;
    // The warning sound of a refused edit.
    virtual void Beep() = 0;
    // A message box with the information icon.
    virtual void ShowInformation(const wxString& text) = 0;
    // A recording channel fills the document.
    virtual bool IsLiveMode() const = 0;
    // The chromatogram open dialog with multiple selection; false when
    // cancelled or nothing was chosen, else the first chosen file.
    virtual bool ChooseZeroChromatogram(wxString& path) = 0;
};

// The mouse cursor over the view.
enum class ToolCursor {
    Default,
    Pan,           // the four-way arrow while panning
    BoundaryHot,   // a bound of the selected peak can be taken (image 136)
    BoundaryDrag,  // a bound is being dragged (image 137)
};

// The keys the tools handle; the view maps its key codes to these.
enum class ToolKey { Left, Right, Up, Down, Escape, D, N, Other };

class CChromatogramTools {
public:
    // The tools; the clicks go to the first active one in the order
    // AddPeak, Noise, Split, Events, Cut, AutoMark, Identify.
    enum Tool : int { AddPeak = 0, Split, Events, Cut, AutoMark, Identify, Noise, ToolCount };

    // Command ids of the chromatogram menu and toolbar handled here.
    enum : int {
        ID_ADD_PEAK = 32841,
        ID_SPLIT_LEFT = 32855,
        ID_SPLIT_RIGHT = 32856,
        ID_EVENTS = 33143,
        ID_CUT = 33151,
        ID_AUTO_MARK_REGION = 33187,
        ID_IDENTIFY_REGION = 33186,
        ID_DELETE_PEAK = 32810,
        ID_INVERT_PEAK = 33157,
        ID_CHANGE_COMPONENT = 33185,
        ID_SUBTRACT_ZERO = 33188,
        ID_SHOW_ALL = 32779,
        ID_SHOW_ALL_X = 32818,
        ID_SHOW_ALL_Y = 32831,
        ID_UNDO_ZOOM = 33174,
        ID_VIEW_GROUPS = 33153,        // only shows the option's state
        ID_HIDE_UNRECOGNIZED = 33150,  // only shows the option's state
    };

    CChromatogramTools(IChromatogramOperations& doc, IChromatogramToolHost& host) : m_doc(doc), m_host(host) {}
    CChromatogramTools(const CChromatogramTools&) = delete;
    CChromatogramTools& operator=(const CChromatogramTools&) = delete;

    // ---- Input (client coordinates of the view) ----------------------------------
    void OnLeftDown(ChartPoint pt);
    void OnLeftUp(ChartPoint pt);
    void OnMouseMove(ChartPoint pt, bool leftHeld, bool shiftHeld);
    // False when the document was deleted: the view may be gone, the caller
    // returns at once without passing the key on.
    bool OnKeyDown(ToolKey key, bool shiftHeld);
    // A positive delta is a turn away from the user.
    void OnWheel(int delta, bool shiftHeld, bool ctrlHeld);
    // The chart's notices NM_CHART_ZOOMED, NM_CHART_HSCROLLED, NM_CHART_VSCROLLED.
    void OnChartNotify(int code);
    // The document changed (the view's OnUpdate): the tools that hold times
    // and peaks end.
    void OnDocumentUpdate();

    // ---- Commands ------------------------------------------------------------------
    static const std::vector<int>& CommandIds();
    // False for an id that is not run here (also the two that only show
    // their options' state).
    bool RunCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    // Starts a tool (split: clickMode 1 left, 2 right); other active tools
    // keep running.
    void StartTool(Tool tool, int clickMode = 1);

    // ---- What the view shows ----------------------------------------------------------
    ToolCursor GetCursor() const;
    // The vertical cursor line from the bottom to the top of the plot, at
    // GetCursorLineX(), while a tool or a boundary drag is active.
    bool IsCursorLineShown() const;
    int GetCursorLineX() const { return m_nCursorX; }
    // The mark of a two-click tool's first click, while it waits for the
    // second click; -1 for none.
    int GetFirstClickX() const;

    // ---- State ----------------------------------------------------------------------
    bool IsToolActive(Tool tool) const { return m_tools[tool]; }
    bool IsAnyToolActive() const;
    // 0 idle; 1 waiting for the first click, or the start of the selected
    // peak under the cursor; 2 waiting for the second click, or its end under
    // the cursor (split: 1 left, 2 right).
    int GetClickMode() const { return m_nClickMode; }
    double GetFirstTime() const { return m_dFirstTime; }
    bool IsBoundaryDrag() const { return m_bBoundaryDrag; }
    bool IsBoundaryHot() const { return m_bBoundaryHot; }
    bool IsPanning() const { return m_bPanning; }

    // A point lies on the signal: inside the plot and strictly between the
    // document's first and last sample times.
    bool IsOnSignal(ChartPoint pt) const;
    // The time window about pixel x for half-width n pixels: about n/2
    // pixels either side.
    void GetTimeWindow(int x, int n, double& t1, double& t2) const;

private:
    void OnToolClick(double t, int x);
    void SelectOrDrag(ChartPoint pt);
    void DetectBoundary(ChartPoint pt);
    void Pan(ChartPoint pt);
    void MoveCursorLine(int x);
    bool SelectedSpan(ChromatogramPeakSpan& span) const;
    void DeleteSelectedPeak();
    void InvertSelectedPeak();
    void SubtractZero();
    void ShowAll(bool x, bool y);
    bool AnyOf(std::initializer_list<Tool> tools) const;

    IChromatogramOperations& m_doc;
    IChromatogramToolHost& m_host;
    bool m_tools[ToolCount] = {};
    int m_nClickMode = 0;
    double m_dFirstTime = 0.0;
    int m_nFirstX = -1;
    int m_nCursorX = 0;
    bool m_bBoundaryDrag = false;
    bool m_bBoundaryHot = false;
    bool m_bPanning = false;
    ChartPoint m_ptPanAnchor;
};
