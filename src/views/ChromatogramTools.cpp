/*
 * Turns mouse, key, wheel and command input into operations on the document and the chart. A
 * command or key switches a tool on; a click on the signal then goes to the active tool, or
 * without one selects a peak or starts dragging a boundary of the selected peak. The state is
 * shared by all paths, above all m_nClickMode: for a two-click tool 2 means that the first click
 * is made, for Split 1 and 2 are the left and right side, and without a tool they are the start
 * and end boundary under the mouse. Mouse moves therefore leave the mode alone while the cursor
 * line is shown.
 */
#include "views/ChromatogramTools.h"

#include <algorithm>
#include <cmath>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"

namespace {
constexpr int IDS_CURSOR_POSITION = 384;  // "%.1f мВ; %.2f мин"
}  // namespace

// ---- Geometry -------------------------------------------------------------------

bool CChromatogramTools::IsOnSignal(ChartPoint pt) const {
    // The plot test comes first because the axes and scroll bars lie outside it. The emptiness
    // test has to precede the reads of the first and last sample times. The time bounds are
    // strict, so a signal of one sample contains no point.
    if (!m_host.GetPlotRect().Contains(pt)) return false;
    const CLattice& signal = m_doc.GetSignal();
    if (signal.IsEmpty()) return false;
    const double t = m_host.ClientToX(pt.x);
    return t > signal.GetTime(0) && t < signal.GetTime(signal.GetUpperBound());
}

void CChromatogramTools::GetTimeWindow(int x, int n, double& t1, double& t2) const {
    const double t = m_host.ClientToX(x);
    // Each edge lies half-way between x and a point n pixels away, so the window is about n pixels
    // wide in all: x 100 with n 4 covers roughly 98 to 102.
    t1 = (m_host.ClientToX(x - n) + t) / 2.0;
    t2 = (m_host.ClientToX(x + n) + t) / 2.0;
}

bool CChromatogramTools::SelectedSpan(ChromatogramPeakSpan& span) const {
    return m_doc.GetPeakSpan(m_host.GetSelectedPeak(), span);
}

bool CChromatogramTools::AnyOf(std::initializer_list<Tool> tools) const {
    return std::any_of(tools.begin(), tools.end(), [this](Tool t) { return m_tools[t]; });
}

bool CChromatogramTools::IsAnyToolActive() const { return std::find(m_tools, m_tools + ToolCount, true) != m_tools + ToolCount; }

// ---- Tools ----------------------------------------------------------------------

void CChromatogramTools::StartTool(Tool tool, int clickMode) {
    m_tools[tool] = true;
    // For Split this is the side, 1 left or 2 right. Other active tools are not switched off here;
    // IsCommandEnabled decides which may be started together.
    m_nClickMode = clickMode;
    // Drops the mark of an earlier first click, so that no old position is shown with the new
    // tool.
    m_nFirstX = -1;
    // The line waits just inside the plot's left edge until the first mouse move places it.
    m_nCursorX = m_host.GetPlotRect().left + 1;
    m_host.RefreshCursorLine();
}

// OnMouseMove also relies on this to decide whether to look for boundaries; a state that needs
// m_nClickMode kept between moves has to be covered here, or DetectBoundary overwrites it.
bool CChromatogramTools::IsCursorLineShown() const { return m_bBoundaryDrag || IsAnyToolActive(); }

int CChromatogramTools::GetFirstClickX() const {
    // Split is left out of the list because its mode 2 means the right side, not a first click
    // made.
    const bool waiting = m_nClickMode == 2 && AnyOf({AddPeak, Noise, Events, Cut, AutoMark, Identify});
    return waiting ? m_nFirstX : -1;
}

void CChromatogramTools::OnToolClick(double t, int x) {
    // The first active tool in this order takes the click.
    static constexpr Tool kOrder[] = {AddPeak, Noise, Split, Events, Cut, AutoMark, Identify};
    // More than one flag can be set, since the N key starts Noise whatever else is active. With
    // Noise and Cut both on, Noise takes the clicks first and Cut begins with its first click
    // afterwards.
    const Tool* found = std::find_if(std::begin(kOrder), std::end(kOrder), [this](Tool tool) { return m_tools[tool]; });
    if (found == std::end(kOrder)) return;
    const Tool tool = *found;

    if (tool == Split) {
        // Split needs a single click, with the mode passed on as the side. If the document
        // refuses, tool and side stay as they are and the user can click again.
        if (m_doc.SplitPeak(m_host.GetSelectedPeak(), t, m_nClickMode)) {
            m_tools[Split] = false;
            m_nClickMode = 0;
            m_host.RefreshCursorLine();
        } else {
            m_host.Beep();
        }
        return;
    }

    // The two-click tools: the first click marks its time.
    if (m_nClickMode != 2) {
        m_nClickMode = 2;
        m_dFirstTime = t;
        m_nFirstX = x;
        m_host.RefreshCursorLine();
        return;
    }
    const double first = m_dFirstTime;
    if (tool == AddPeak) {
        // Adding comes before the tool is ended because the document may refuse; the flag, the
        // mode and the first time are then still in place.
        if (!m_doc.AddPeak(first, t)) {
            m_host.Beep();  // the tool waits for another second click
            return;
        }
    }
    // The tool ends before the document acts: its operation may redraw the
    // view or open a dialog.
    m_tools[tool] = false;
    m_nClickMode = 0;
    m_nFirstX = -1;
    m_host.RefreshCursorLine();
    switch (tool) {
        case Noise: {
            m_host.Invalidate();
            double noise = 0.0, drift = 0.0;
            // The second click may lie to the left of the first, so the times are put in order
            // here. The other operations get them in the order of the clicks.
            m_doc.GetNoiseAndDriftInRange(std::min(first, t), std::max(first, t), noise, drift);
            // The factor 1000 converts millivolts to microvolts: a noise of 0.0025 is shown as
            // 2.500E+00.
            m_host.ShowInformation(FormatC("Шум %.3E мкВ\r\nДрейф %.3E мкВ/ч", noise * 1000.0, drift * 1000.0));
            break;
        }
        case Events: m_doc.AddTimedEventForRange(first, t); break;
        case Cut: m_doc.CutToRange(first, t); break;
        case AutoMark:
            m_doc.AutoMarkRange(first, t);
            m_host.Invalidate();
            break;
        case Identify:
            m_doc.Identify(first, t);
            m_doc.UpdateAllViews();
            break;
        default: break;
    }
}

// ---- Mouse ----------------------------------------------------------------------

void CChromatogramTools::OnLeftDown(ChartPoint pt) {
    // Also guards the tools: a click outside the signal is neither a first nor a second click, and
    // a waiting tool goes on waiting.
    if (!IsOnSignal(pt)) return;
    if (IsAnyToolActive())
        OnToolClick(m_host.ClientToX(pt.x), pt.x);
    else
        SelectOrDrag(pt);
}

void CChromatogramTools::SelectOrDrag(ChartPoint pt) {
    ChromatogramPeakSpan span;
    // No tool is active here, so the mode is what the last mouse move found: 1 for the start and 2
    // for the end of the selected peak.
    if ((m_nClickMode == 1 || m_nClickMode == 2) && SelectedSpan(span)) {
        m_bBoundaryDrag = true;
        // The line starts on the boundary itself, not under the mouse, which may be a few pixels
        // away.
        m_nCursorX = m_host.XToClient(m_nClickMode == 1 ? span.start : span.end);
        m_host.RefreshCursorLine();
        return;
    }
    double t1 = 0.0, t2 = 0.0;
    GetTimeWindow(pt.x, 1, t1, t2);
    int index = m_doc.FindNextPeakInRange(t1, t2);
    // The second search runs only when the first found nothing. If both fail, the negative index
    // is still passed to the table.
    if (index < 0) index = m_doc.FindPeakInRange(t1, t2);
    m_host.SelectPeakInTable(index);
}

void CChromatogramTools::OnLeftUp(ChartPoint pt) {
    // A release outside the signal leaves the drag to the next move without
    // the button.
    if (!m_bBoundaryDrag || !IsOnSignal(pt)) return;
    m_bBoundaryDrag = false;
    const double t = m_host.ClientToX(pt.x);
    ChromatogramPeakSpan span;
    const int peak = m_host.GetSelectedPeak();
    // The span is read again at release, so the boundary that isn't dragged keeps its current
    // value. With mode 1 the new time replaces the start, with mode 2 the end.
    if ((m_nClickMode == 1 || m_nClickMode == 2) && m_doc.GetPeakSpan(peak, span)) {
        const bool moved = m_nClickMode == 1 ? m_doc.SetPeakBounds(peak, t, span.end)
                                             : m_doc.SetPeakBounds(peak, span.start, t);
        if (!moved) m_host.Beep();
    }
    // Back to no boundary; the next move over the signal detects it afresh.
    m_nClickMode = 0;
    m_host.Invalidate();
}

void CChromatogramTools::OnMouseMove(ChartPoint pt, bool leftHeld, bool shiftHeld) {
    // The button was released where OnLeftUp didn't accept it. The drag is dropped and the peak
    // keeps its bounds.
    if (!leftHeld && m_bBoundaryDrag) {
        m_bBoundaryDrag = false;
        m_host.RefreshCursorLine();
    }
    if (IsOnSignal(pt)) {
        // The response comes before the time, in the order of the format text.
        m_host.SetCursorStatus(FormatStr(IDS_CURSOR_POSITION, m_host.ClientToY(pt.y), m_host.ClientToX(pt.x)));
        if (IsCursorLineShown())
            MoveCursorLine(pt.x);
        else
            DetectBoundary(pt);
    } else {
        m_host.SetCursorStatus(wxString());
    }
    // Panning also goes on outside the signal. Letting go of Shift or the button ends it at the
    // next move, so a later pan starts from a new anchor.
    if (shiftHeld && leftHeld)
        Pan(pt);
    else
        m_bPanning = false;
}

void CChromatogramTools::MoveCursorLine(int x) {
    // Moves that change only y are common; leaving here saves a redraw for each of them.
    if (x == m_nCursorX) return;
    m_nCursorX = x;
    m_host.RefreshCursorLine();
}

void CChromatogramTools::DetectBoundary(ChartPoint pt) {
    const int peak = m_host.GetSelectedPeak();
    double t1 = 0.0, t2 = 0.0;
    GetTimeWindow(pt.x, 4, t1, t2);
    // Decides by time alone: 0 for no boundary, 1 for the start, 2 for the end. The height of the
    // mouse is judged below and kept separately in m_bBoundaryHot.
    m_nClickMode = m_doc.HitPeakBoundary(peak, t1, t2);
    ChromatogramPeakSpan span;
    if (m_nClickMode == 0 || !m_doc.GetPeakSpan(peak, span)) {
        m_bBoundaryHot = false;
        return;
    }
    const bool start = m_nClickMode == 1;
    const int yb = m_host.YToClient(start ? span.baseStart : span.baseEnd);
    const auto within = [&pt](int lo, int hi) { return pt.y >= lo && pt.y <= hi; };
    if (GetProgrammSetup().GetMarkPeek()) {
        const bool linked = (start ? span.left : span.right) >= 0;
        const int ys = m_host.YToClient(m_doc.GetSignal().ValueAt(start ? span.start : span.end));
        // Covers the short marks that CPeakMarks::DrawPeak draws, plus 4 pixels at each end. With
        // the baseline at 300 the zone is 272 to 312; for a linked boundary whose signal lies at
        // 200 it reaches from 196 to 312.
        m_bBoundaryHot = (linked && within(ys - 4, yb + 12)) || within(yb - 28, yb + 12);
    } else {
        // The full-height lines can be taken hold of anywhere from just above the plot to 12
        // pixels below the baseline.
        m_bBoundaryHot = within(m_host.GetPlotRect().top - 4, yb + 12);
    }
}

void CChromatogramTools::Pan(ChartPoint pt) {
    // The first call only records where the pan begins; the chart moves from the second one on.
    if (!m_bPanning) {
        m_bPanning = true;
        m_ptPanAnchor = pt;
        return;
    }
    CAutoCtrlModel& chart = m_host.Chart();
    chart.PushUndo();
    double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
    chart.GetXRange(xMin, xMax);
    chart.GetYRange(yMin, yMax);
    // Moving the mouse right lowers the range, so the curve follows the hand. 30 pixels make one
    // scroll step: 15 pixels to the left at a step of 0.6 shift the range by 0.3.
    const double dx = (m_ptPanAnchor.x - pt.x) * chart.GetXScrollStep() / 30.0;
    // A shift that would pass the home range is dropped whole, not shortened. The vertical shift
    // below has no such limit.
    if (xMin + dx >= chart.GetHomeXMin() && xMax + dx <= chart.GetHomeXMax()) chart.SetXRange(xMin + dx, xMax + dx);
    // The sign is turned because client y grows downwards while the axis grows upwards; 25 pixels
    // make one step.
    const double dy = -(m_ptPanAnchor.y - pt.y) * chart.GetYScrollStep() / 25.0;
    chart.SetYRange(yMin + dy, yMax + dy);
    // Moving the anchor makes the next call apply just the distance since this one.
    m_ptPanAnchor = pt;
    // Ends a boundary drag and redraws, but keeps the tools, because this code is not the zoom
    // one.
    OnChartNotify(NM_CHART_VSCROLLED);
}

ToolCursor CChromatogramTools::GetCursor() const {
    // The order is the priority: a pan hides the drag cursor, and a drag hides the one for a
    // boundary under the mouse.
    if (m_bPanning) return ToolCursor::Pan;
    if (m_bBoundaryDrag) return ToolCursor::BoundaryDrag;
    // AddPeak and Split give modes 1 and 2 their own meaning, so they are ruled out first. Short
    // marks also need the mouse at the right height; with full-height lines the time found by
    // DetectBoundary is enough.
    if (!m_tools[AddPeak] && !m_tools[Split] && (m_nClickMode == 1 || m_nClickMode == 2) &&
        (!GetProgrammSetup().GetMarkPeek() || m_bBoundaryHot))
        return ToolCursor::BoundaryHot;
    return ToolCursor::Default;
}

// ---- Notices, document updates, keys and the wheel ------------------------------------

void CChromatogramTools::OnChartNotify(int code) {
    // After a zoom AddPeak and Split are off. A two-click tool left on loses its first click with
    // the mode and starts again from the first one.
    if (code == NM_CHART_ZOOMED) {
        m_tools[AddPeak] = m_tools[Split] = false;
        m_nClickMode = 0;
    }
    m_bBoundaryDrag = false;
    m_host.Invalidate();
}

void CChromatogramTools::OnDocumentUpdate() {
    // AutoMark and Identify are not in this list: they stay on after an update, but with the mode
    // back at 0 they wait for a first click again.
    for (Tool tool : {AddPeak, Split, Events, Cut, Noise}) m_tools[tool] = false;
    m_bBoundaryDrag = false;
    m_nClickMode = 0;
}

bool CChromatogramTools::OnKeyDown(ToolKey key, bool shiftHeld) {
    CAutoCtrlModel& chart = m_host.Chart();
    // Escape and N do the same with or without Shift, so they go on to the second switch.
    if (shiftHeld && key != ToolKey::Escape && key != ToolKey::N) {
        double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
        chart.GetXRange(xMin, xMax);
        chart.GetYRange(yMin, yMax);
        // With x from 0 to 8 and y from 0 to 100, Left widens x to 0..10, Right narrows it to
        // 2..6, Up shows y 0..50 and Down 0..150.
        const double dx = (xMax - xMin) / 4.0, dy = (yMax - yMin) / 2.0;
        switch (key) {
            case ToolKey::Left: chart.ZoomOutTo(xMin, yMin, xMax + dx, yMax); break;
            case ToolKey::Right: chart.ZoomTo(xMin + dx, yMin, xMax - dx, yMax); break;
            case ToolKey::Up: chart.ZoomTo(xMin, yMin, xMax, yMax - dy); break;
            case ToolKey::Down: chart.ZoomOutTo(xMin, yMin, xMax, yMax + dy); break;
            case ToolKey::D:
                // The document, its views and these tools are gone when it was deleted.
                return !m_doc.DeleteChromatogramFile();
            default: return true;
        }
        // Reached by the four arrow keys. D returns directly from its case, because after a
        // deletion the host must not be touched.
        m_host.Invalidate();
        return true;
    }
    switch (key) {
        case ToolKey::Escape:
            std::fill(m_tools, m_tools + ToolCount, false);
            m_host.Invalidate();
            break;
        case ToolKey::Left: chart.OnHScroll(ChartScroll::LineBack, 0); break;
        case ToolKey::Right: chart.OnHScroll(ChartScroll::LineForward, 0); break;
        case ToolKey::Up: chart.OnVScroll(ChartScroll::LineBack, 0); break;
        case ToolKey::Down: chart.OnVScroll(ChartScroll::LineForward, 0); break;
        case ToolKey::N:
            // Starting it again would forget the position of a first click already made, so a
            // repeated key is ignored.
            if (!m_tools[Noise]) StartTool(Noise);
            break;
        default: break;
    }
    return true;
}

void CChromatogramTools::OnWheel(int delta, bool shiftHeld, bool ctrlHeld) {
    CAutoCtrlModel& chart = m_host.Chart();
    const ChartScroll line = delta > 0 ? ChartScroll::LineBack : ChartScroll::LineForward;
    // Shift is tested first, so with both keys held the wheel scrolls sideways and doesn't zoom.
    if (shiftHeld) {
        chart.OnHScroll(line, 0);
    } else if (ctrlHeld) {
        double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
        chart.GetXRange(xMin, xMax);
        chart.GetYRange(yMin, yMax);
        const double dx = (xMax - xMin) / 4.0, dy = (yMax - yMin) / 2.0;
        // The lower y edge stays fixed. From x 0..8 and y 0..100 zooming in gives 2..6 and 0..50,
        // zooming out -2..10 and 0..150. The steps follow the current range, so one in and one out
        // don't restore it: 2..6 widens to 1..7.
        if (delta > 0)
            chart.ZoomTo(xMin + dx, yMin, xMax - dx, yMax - dy);
        else
            chart.ZoomOutTo(xMin - dx, yMin, xMax + dx, yMax + dy);
        m_host.Invalidate();
    } else {
        chart.OnVScroll(line, 0);
    }
}

// ---- Commands -------------------------------------------------------------------------

const std::vector<int>& CChromatogramTools::CommandIds() {
    // RunCommand takes an id only when it is in this list, so a new case in its switch has no
    // effect until the id is added here.
    static const std::vector<int> ids = {
        ID_ADD_PEAK,     ID_SPLIT_LEFT,       ID_SPLIT_RIGHT,      ID_EVENTS,     ID_CUT,        ID_AUTO_MARK_REGION,
        ID_IDENTIFY_REGION, ID_DELETE_PEAK,   ID_INVERT_PEAK,      ID_CHANGE_COMPONENT, ID_SUBTRACT_ZERO, ID_SHOW_ALL,
        ID_SHOW_ALL_X,   ID_SHOW_ALL_Y,       ID_UNDO_ZOOM,        ID_VIEW_GROUPS, ID_HIDE_UNRECOGNIZED,
    };
    return ids;
}

bool CChromatogramTools::IsCommandEnabled(int id) const {
    // The cast is there because Chart() is not const on the host; the chart is only read here.
    const CAutoCtrlModel& chart = const_cast<IChromatogramToolHost&>(m_host).Chart();
    ChromatogramPeakSpan span;
    switch (id) {
        case ID_ADD_PEAK: return !m_bBoundaryDrag && !AnyOf({AddPeak, Events, Cut, AutoMark, Identify});
        case ID_SPLIT_LEFT:
        case ID_SPLIT_RIGHT:
            // A side can be split only where the peak has no linked neighbour, that is where its
            // index is negative. The span is filled by the first operand, so that one has to stay
            // in front.
            return SelectedSpan(span) && (id == ID_SPLIT_LEFT ? span.left : span.right) < 0 && !m_bBoundaryDrag &&
                   !AnyOf({AddPeak, Split, Events, Cut, AutoMark, Identify});
        case ID_EVENTS: return !m_bBoundaryDrag && !AnyOf({AddPeak, Split, Events, Cut, AutoMark, Identify});
        // Cutting follows the rules of Events and is also refused while a run is being recorded.
        case ID_CUT: return IsCommandEnabled(ID_EVENTS) && !m_host.IsLiveMode();
        case ID_DELETE_PEAK:
        case ID_INVERT_PEAK: return SelectedSpan(span);
        case ID_SHOW_ALL: return !chart.IsHorzScrollBarHidden() || !chart.IsVertScrollBarHidden();
        case ID_SHOW_ALL_X: return !chart.IsHorzScrollBarHidden();
        case ID_SHOW_ALL_Y: return !chart.IsVertScrollBarHidden();
        case ID_UNDO_ZOOM: return chart.GetUndoCount() > 0;
        default: return true;
    }
}

bool CChromatogramTools::IsCommandChecked(int id) const {
    switch (id) {
        case ID_ADD_PEAK: return m_tools[AddPeak];
        // Both sides share the Split flag, so the mode has to tell which of the two items gets the
        // mark.
        case ID_SPLIT_LEFT: return m_tools[Split] && m_nClickMode == 1;
        case ID_SPLIT_RIGHT: return m_tools[Split] && m_nClickMode == 2;
        case ID_EVENTS: return m_tools[Events];
        case ID_CUT: return m_tools[Cut];
        case ID_VIEW_GROUPS: return GetProgrammSetup().GetViewGroup() != 0;
        case ID_HIDE_UNRECOGNIZED: return GetProgrammSetup().GetHideUnrecognized() != 0;
        default: return false;
    }
}

bool CChromatogramTools::RunCommand(int id) {
    // False means that the command is left to another handler. These two are listed, and their
    // check marks are answered above, but they are not carried out here.
    if (id == ID_VIEW_GROUPS || id == ID_HIDE_UNRECOGNIZED) return false;
    const auto& ids = CommandIds();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return false;
    // A command that is not enabled does nothing (an accelerator may still
    // reach here).
    if (!IsCommandEnabled(id)) return true;
    switch (id) {
        case ID_ADD_PEAK: StartTool(AddPeak); break;
        case ID_SPLIT_LEFT: StartTool(Split, 1); break;
        case ID_SPLIT_RIGHT: StartTool(Split, 2); break;
        case ID_EVENTS: StartTool(Events); break;
        case ID_CUT: StartTool(Cut); break;
        case ID_AUTO_MARK_REGION: StartTool(AutoMark); break;
        case ID_IDENTIFY_REGION: StartTool(Identify); break;
        case ID_DELETE_PEAK: DeleteSelectedPeak(); break;
        case ID_INVERT_PEAK: InvertSelectedPeak(); break;
        case ID_CHANGE_COMPONENT: m_doc.ChangePeakComponent(m_host.GetSelectedPeak()); break;
        case ID_SUBTRACT_ZERO: SubtractZero(); break;
        case ID_SHOW_ALL: ShowAll(true, true); break;
        case ID_SHOW_ALL_X: ShowAll(true, false); break;
        case ID_SHOW_ALL_Y: ShowAll(false, true); break;
        case ID_UNDO_ZOOM:
            m_host.Chart().UndoZoom();
            m_host.Invalidate();
            break;
        default: break;
    }
    return true;
}

void CChromatogramTools::ShowAll(bool x, bool y) {
    CAutoCtrlModel& chart = m_host.Chart();
    // Stored before the ranges change, so that undoing the zoom leads back to the view the user
    // had.
    chart.PushUndo();
    if (x) chart.ShowAllX();
    if (y) chart.ShowAllY();
    m_host.Invalidate();
}

void CChromatogramTools::DeleteSelectedPeak() {
    // Tools and drags that refer to the selected peak are ended first, because its index means
    // another peak, or none, after the deletion.
    m_nClickMode = 0;
    m_tools[AddPeak] = m_tools[Split] = false;
    m_bBoundaryDrag = false;
    const int index = m_host.GetSelectedPeak();
    m_doc.DeletePeak(index);
    // The previous peak, or the new first one; none when the table is empty.
    m_host.SelectPeakInTable(m_doc.GetPeakCount() == 0 ? -1 : std::max(index - 1, 0));
}

void CChromatogramTools::InvertSelectedPeak() {
    ChromatogramPeakSpan span;
    if (!SelectedSpan(span)) return;
    CLattice& signal = m_doc.GetSignal();
    const double step = signal.GetStep();
    // Written as a negation so that a step that is not a number is refused too, not just zero and
    // negative ones.
    if (!(step > 0.0) || signal.IsEmpty()) return;
    // Sample indices of the bounds; the baseline between them is reflected
    // about, over the part of the peak that lies on the signal.
    const double i0 = std::trunc((span.start - signal.GetOrigin()) / step);
    const double i1 = std::trunc((span.end - signal.GetOrigin()) / step);
    // Both indices are whole numbers, so passing this test means a difference of at least 1, and
    // the division below can't be by zero.
    if (!(i1 > i0)) return;
    // The baseline as a line over the sample index, i * c + d. For indices 10 to 20 and a baseline
    // from 1 to 2, c is 0.1 and d is 0.
    const float c = static_cast<float>((span.baseEnd - span.baseStart) / (i1 - i0));
    const float d = static_cast<float>(span.baseStart - i0 * c);
    const double size = signal.GetSize();
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined. The size itself is allowed, as the loop stops before last.
    const int first = static_cast<int>(std::clamp(i0, 0.0, size));
    const int last = static_cast<int>(std::clamp(i1, 0.0, size));
    float* samples = signal.GetData();
    // Reflection about the baseline: where it is 1.5, a sample of 4 becomes -1. Running the
    // command again on the same bounds turns the peak back, apart from rounding.
    for (int i = first; i < last; ++i) samples[i] = 2.0f * (static_cast<float>(i) * c + d) - samples[i];
    // The samples were changed in place through the pointer, so the document has to be told here
    // that it was modified.
    m_doc.SetModifiedFlag();
    m_host.Invalidate();
}

void CChromatogramTools::SubtractZero() {
    wxString path;
    // Without a chosen file nothing is subtracted and nothing redrawn.
    if (!m_host.ChooseZeroChromatogram(path)) return;
    m_doc.SubtractZeroChromatogram(path);
    m_host.Invalidate();
}
