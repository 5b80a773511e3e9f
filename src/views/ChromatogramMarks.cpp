/*
 * Turns a chromatogram's peaks, method and passport into marks, labels, titles and a printed table
 * on a ChartCanvas. The small functions at the top compute texts, fonts, rectangles and the
 * selection without drawing. DrawPeaks sets font, pen and clipping, then calls DrawPeak for each
 * peak, which draws the baseline and boundaries and ends with DrawLabel. The canvas state is
 * shared along that path, so a step that changes the font or pen puts it back for the next peak.
 * DrawPeakTable works on its own and sets the state it needs.
 */
#include "views/ChromatogramMarks.h"

#include <algorithm>
#include <cstdlib>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"

// Takes a snapshot: a later change of the settings has no effect on the copy until this is called
// again. The first two values keep their numbers because the drawing compares them with 1 and 0;
// the others are reduced to flags.
PeakMarkOptions PeakMarkOptions::FromSettings() {
    const ProgrammSetup& setup = GetProgrammSetup();
    PeakMarkOptions o;
    o.markPeek = setup.GetMarkPeek();
    o.direction = setup.GetDirection();
    o.number = setup.GetNameNumber() != 0;
    o.time = setup.GetNameTime() != 0;
    o.name = setup.GetNameName() != 0;
    o.index = setup.GetNameIndex() != 0;
    return o;
}

wxString PeakLabelText(const cmpeek& peak, int index, const PeakMarkOptions& options) {
    // The index counts from 0, the label from 1.
    const wxString number = options.number ? wxString::Format("%d", index + 1) : wxString();
    const wxString time = options.time ? wxString::Format("%.3f", peak.m_dTime) : wxString();
    const wxString name = options.name ? peak.m_strName : wxString();
    const wxString ri = options.index ? wxString::Format("%.1f", peak.GetIndex()) : wxString();
    wxString label = number + "  " + time + "  " + name + "  " + ri;
    // The separators are added even for parts that are switched off, so gaps can remain. With
    // number and name on but time off, four blanks stand between them and become three; with
    // number alone, six trailing blanks become four. A name that itself holds three blanks is
    // shortened as well.
    label.Replace("   ", "  ");
    return label;
}

LogFont ChartLabelFont() { return LogFont::PointFont(80, "Arial", LogFont::RussianCharset); }

LogFont DefaultPrintFont() {
    LogFont f;
    // DrawPeakTable takes the absolute value of this height as its row height, so changing it
    // changes the table's line spacing too.
    f.lfHeight = 12;
    f.lfWeight = LogFont::NormalWeight;
    f.lfCharSet = LogFont::DefaultCharset;
    f.lfOutPrecision = 7;  // TrueType only
    f.lfQuality = 2;       // proof
    f.lfPitchAndFamily = 2;
    f.lfFaceName = "Arial";
    return f;
}

LogFont ScaledPrintFont(LogFont font, int pageBottom) {
    // A bottom edge of 6600 gives height 110 and weight 55; one of 300 would give 5, is raised to
    // 10 and gets weight 5. The font is a copy, so the caller's stays as it was.
    font.lfHeight = std::max(pageBottom / 60, 10);
    font.lfWeight = font.lfHeight / 2;
    return font;
}

ChartRect PrintArea(const ChartRect& page) {
    // A page of {0, 0, 3000, 6000} has margins of 100 and 200 and becomes {100, 200, 2900, 5800}.
    const int dx = page.right / 30, dy = page.bottom / 30;
    return {page.left + dx, page.top + dy, page.right - dx, page.bottom - dy};
}

int FixSelection(int selected, int peakCount) {
    // This test has to come before the next one: selection 5 of 3 peaks becomes -1 and then 0,
    // while selection 0 of an empty table ends at -1.
    if (selected >= peakCount) selected = -1;
    if (selected < 0 && peakCount > 0) selected = 0;
    return selected;
}

int BackgroundKind(bool live, bool calibration) {
    if (live) return BACKGROUND_RED;
    return calibration ? BACKGROUND_YELLOW : BACKGROUND_WHITE;
}

wxString ChartXTitle(const CPassport& passport) {
    wxString sample = passport.m_strSample;
    // Trimmed at both ends before the test below, so that a sample name made of blanks counts as
    // empty and leaves no lone separator.
    sample.Trim(true).Trim(false);
    wxString title = sample;
    if (!title.empty()) title += ";   ";
    title += wxString::Format(U("Н/Сер: %d;   "), static_cast<int>(passport.m_nNumberInSeries));
    title += U("Время, мин");
    return title;
}

wxString ChartYTitle() { return U("Отклик, мВ"); }

// The three vectors grow together, so one position describes one window in all of them. Skipped
// components leave no gap, so that position is not the component's index in the method.
RetentionWindows BuildRetentionWindows(CChromatogram& doc) {
    RetentionWindows w;
    CMethodSheet& method = doc.GetMethodSheet();
    const bool byTime = method.m_calcPage.m_nIdentBy == IdentByTime;
    const double k = doc.m_dTimeScale;
    for (int i = 0; i < method.GetComponentCount(); ++i) {
        const CComponent* c = method.GetComponent(i);
        if (!c) continue;
        // The window is a percentage to either side: time 10 with window 5 and scale 1 gives 9.5
        // to 10.5.
        const double t = c->m_dRetTime, half = c->m_dWindow / 100.0;
        double t1 = 0.0, t2 = 0.0;
        int state = 0;
        if (byTime) {
            t1 = t * k * (1.0 - half);
            t2 = t * k * (1.0 + half);
        } else if (c->m_bReference) {
            // Reference components are placed by their own retention time even when the method
            // identifies by index, and without the document's time scale.
            t1 = t * (1.0 - half);
            t2 = t * (1.0 + half);
        } else {
            const bool found = doc.RetentionIndexToTimeWindow(c->m_dIndex, c->m_dWindow, t1, t2);
            // An edge still at zero means there is no window to show. A window with both edges set
            // is kept even when the call returned false, and then gets state 2.
            if (t1 == 0.0 || t2 == 0.0) continue;
            state = found ? 1 : 2;
        }
        w.starts.push_back(static_cast<float>(t1));
        w.ends.push_back(static_cast<float>(t2));
        w.states.push_back(state);
    }
    return w;
}

namespace {

// The signal's value at a time; 0 without samples.
double SignalAt(const CLattice& signal, double t) {
    // Interpolation needs two samples; a single sample answers for every time.
    if (signal.GetSize() >= 2) return signal.ValueAt(t);
    return signal.GetSize() == 1 ? static_cast<double>(signal[0]) : 0.0;
}

void Line(ChartCanvas& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

}  // namespace

void CPeakMarks::DrawPeaks(ChartCanvas& dc, const CChromatogram& doc, const CAutoCoordObject& graph, int penWidth,
                           COLORREF textColour, COLORREF penColour, bool main) const {
    dc.SelectFont(labelFont);
    dc.SetTextColor(textColour);
    dc.SetPen(PS_SOLID, penWidth, penColour);
    // Labels are clipped as well as lines. The clip stays on the canvas until ResetClip at the
    // end, so an early return added in between would cut off whatever is drawn next.
    dc.SetClipRect(plot);
    const int count = doc.m_peaks.GetCount();
    const int standard = doc.GetInternalStandardPeak();
    // The selection and the cursor line belong to the main document, so for an overlay both are
    // ignored. The range check also covers a selection left over from a longer peak table.
    const bool hasSelected = main && selected >= 0 && selected < count;
    for (int i = 0; i < count; ++i)
        if (!(hasSelected && i == selected)) DrawPeak(dc, doc, graph, i, standard);
    if (hasSelected) {
        dc.SetPen(PS_SOLID, penWidth, kSelectedColour);
        DrawPeak(dc, doc, graph, selected, standard);
        dc.SetPen(PS_SOLID, penWidth, penColour);
    }
    if (main && cursorX >= 0) {
        dc.SetPen(PS_SOLID, 0, RGB(0, 0, 0));
        Line(dc, cursorX, plot.bottom, cursorX, plot.top);
        dc.SetPen(PS_SOLID, penWidth, penColour);
    }
    dc.SelectFont(labelFont);
    dc.ResetClip();
}

void CPeakMarks::DrawPeak(ChartCanvas& dc, const CChromatogram& doc, const CAutoCoordObject& graph, int index,
                          int internalStandard) const {
    const cmpeek& peak = doc.m_peaks[static_cast<size_t>(index)];
    if (peak.IsEmpty()) return;
    const int xs = graph.XToClient(peak.m_dStart), ys = graph.YToClient(peak.m_dBaseStart);
    const int xe = graph.XToClient(peak.m_dEnd), ye = graph.YToClient(peak.m_dBaseEnd);
    // The hooks below reach 4 pixels inwards from both boundary lines; a peak 10 pixels wide or
    // less gets plain lines so that they don't run into each other.
    const bool wide = xe - xs > 10;
    const int top = plot.top, bottom = plot.bottom;

    Line(dc, xs, ys, xe, ye);
    if (index == internalStandard) dc.FillSolidRect(ChartRect{xs, top, xe, top + 4}, kInternalStandardColour);

    if (options.markPeek == 1) {
        // A boundary with a neighbour index starts at the signal, one without starts 24 pixels
        // above the baseline, and both end 8 pixels below it. CChromatogramTools::DetectBoundary
        // repeats these distances with 4 pixels added at each end, so they have to change
        // together.
        const int startTop = peak.m_nLeft >= 0 ? graph.YToClient(SignalAt(doc.m_lattice, peak.m_dStart)) : ys - 24;
        Line(dc, xs, startTop, xs, ys + 8);
        const int endTop = peak.m_nRight >= 0 ? graph.YToClient(SignalAt(doc.m_lattice, peak.m_dEnd)) : ye - 24;
        Line(dc, xe, endTop, xe, ye + 8);
    } else {
        dc.MoveTo(xs, bottom);
        dc.LineTo(xs, top);
        if (wide) {
            dc.LineTo(xs + 4, top + 4);
            dc.LineTo(xs, top + 8);
        }
        dc.MoveTo(xe, bottom);
        dc.LineTo(xe, top);
        if (wide) {
            dc.LineTo(xe - 4, top + 4);
            dc.LineTo(xe, top + 8);
        }
    }
    DrawLabel(dc, doc, graph, peak, index, xs, xe);
}

void CPeakMarks::DrawLabel(ChartCanvas& dc, const CChromatogram& doc, const CAutoCoordObject& graph,
                           const cmpeek& peak, int index, int xs, int xe) const {
    const wxString text = PeakLabelText(peak, index, options);
    const int x = graph.XToClient(peak.m_dTime);
    const int y = graph.YToClient(SignalAt(doc.m_lattice, peak.m_dTime));
    const int top = plot.top, bottom = plot.bottom;
    // A copy, so that turning the text below doesn't change the member for the next label.
    LogFont font = printFont;
    if (options.direction != 0) {
        // In tenths of a degree: 900 is a quarter turn, which makes the text read upwards.
        font.lfEscapement = 900;
        font.lfOrientation = 900;
    }
    dc.SelectFont(font);
    // The extent depends on the selected font, so it is measured after SelectFont.
    const ChartSize extent = dc.GetTextExtent(text);

    if (options.direction == 0) {
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        const int th = extent.cy;
        if (options.markPeek == 1) {
            // Client y grows downwards. With y 100, text height 12 and top 50 the label starts at
            // 73, which fits, and the tick ends at 90. With top 80 it would not fit, so the tick
            // goes down to 110 and the text starts at 112.
            if (y - th - 15 >= top) {
                Line(dc, x, y, x, y - 10);
                dc.TextOut(x, y - th - 15, text);
            } else {
                Line(dc, x, y, x, y + 10);
                dc.TextOut(x, y + th, text);
            }
        } else {
            dc.TextOut(xs + (xe - xs) / 2 + 1, top + 9, text);
        }
    } else {
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        const int length = extent.cx + 10;
        // Turned text runs upwards from its anchor, so the room needed is its length plus 10. With
        // y 200, top 50 and a length of 80, the 135 free pixels cover the needed 90.
        if (y - 15 - top >= length) {
            Line(dc, x, y, x, y - 10);
            dc.TextOut(x - 5, y - 15, text);
        } else if (bottom - (y + 15) >= length) {
            Line(dc, x, y, x, top + 10);
            dc.TextOut(x - 5, top + length, text);
        } else {
            // With no room on either side the text is centred about the apex: it starts half its
            // length below and reads up past it.
            dc.TextOut(x - 5, y + length / 2, text);
        }
    }
    dc.SelectFont(labelFont);
}

ChartRect DrawPeakTable(ChartCanvas& dc, const ChartRect& area, int penWidth, const CPeeksTable& peaks,
                        const LogFont& font) {
    // The order gives the column numbers and the drawing order. N has to stay last among the
    // columns, because the loops from T to N treat what comes before it as right-aligned numbers.
    enum { T, H, S, W, C, N, kColumns };
    static const char* const kHeaders[kColumns] = {"T", "H", "S", "W", "C", "N"};
    const int count = peaks.GetCount();
    auto value = [&](int row, int column) -> wxString {
        const cmpeek& p = peaks[static_cast<size_t>(row)];
        switch (column) {
            case T: return wxString::Format("%.3f", p.m_dTime);
            case H: return wxString::Format("%.3f", p.m_dHeight);
            case S: return wxString::Format("%.3f", p.m_dArea);
            case W: return wxString::Format("%.3f", p.GetWidth());
            case C: return wxString::Format("%.3f", p.m_dConc);
            default: return p.m_strName;
        }
    };

    dc.SelectFont(font);
    int w[kColumns] = {};
    for (int c = 0; c < kColumns; ++c) {
        // The widths come from the values alone, so a table without peaks has width 0 and returns
        // below before anything is drawn.
        for (int r = 0; r < count; ++r) w[c] = std::max(w[c], dc.GetTextExtent(value(r, c)).cx);
        w[c] = static_cast<int>(w[c] * 1.1);
    }
    const int h = std::abs(font.lfHeight);
    int left[kColumns] = {};
    int width = 0;
    for (int c = T; c < N; ++c) {
        left[c] = width;
        // A quarter of the width is the gap to the left of the numbers: a column of 40 takes 50.
        width += w[c] + w[c] / 4;
    }
    // The name column has a quarter of its width free on both sides: at width 100 the text starts
    // 25 in and the column takes 150.
    left[N] = width + w[N] / 4;
    width += w[N] + w[N] / 2;
    const int height = h * (count + 1);
    if (width <= 0 || height <= 0) return {0, 0, width, height};

    // Straight into the target, so that a printer keeps the text as text.
    ChartCanvas& m = dc;
    // The table grows upwards from the bottom edge: three peaks at row height 12 need 48 with the
    // header, so with the area's bottom at 600 it starts at 552.
    const int ox = area.left, oy = area.bottom - height;
    m.FillSolidRect(ChartRect{ox, oy, ox + width, oy + height}, RGB(255, 255, 255));
    m.SelectFont(font);
    m.SetTextColor(RGB(0, 0, 0));
    m.SetPen(PS_SOLID, penWidth, 0x787878);
    // Each cell's right edge is its column's left edge plus w + w/4.
    for (int c = T; c < N; ++c) {
        m.SetTextAlign(TA_RIGHT | TA_TOP);
        m.TextOut(ox + left[c] + w[c] + w[c] / 4, oy, kHeaders[c]);
    }
    m.SetTextAlign(TA_LEFT | TA_TOP);
    m.TextOut(ox + left[N], oy, kHeaders[N]);
    // Row 0 is the header, so row i shows peak i - 1, under a rule along its top.
    for (int i = 1; i <= count; ++i) {
        const int y = oy + h * i;
        m.MoveTo(ox, y);
        m.LineTo(ox + width, y);
        m.SetTextAlign(TA_RIGHT | TA_TOP);
        for (int c = T; c < N; ++c) m.TextOut(ox + left[c] + w[c] / 4 + w[c], y, value(i - 1, c));
        m.SetTextAlign(TA_LEFT | TA_TOP);
        m.TextOut(ox + left[N], y, value(i - 1, N));
    }
    return {0, 0, width, height};
}
