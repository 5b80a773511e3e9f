// What the chromatogram view draws over its chart and on paper, without a
// window: the marks and labels of the peaks, the cursor line, the retention
// windows of the method's components, the axis titles, the background, the
// selection kept within the peak table, the fonts and area of a printed page
// and the printed peak table. Everything draws into a ChartCanvas with the
// transforms of the graph a document is shown by.
#pragma once
#include <vector>

#include <wx/string.h>

#include "views/AutoPanel.h"

class CChromatogram;
class CPassport;
class CPeeksTable;
class cmpeek;

// How the peaks are marked and labelled (the program's settings).
struct PeakMarkOptions {
    int markPeek = 0;   // 1: short marks at the boundaries; otherwise full-height lines
    int direction = 0;  // 0: horizontal labels; otherwise turned to read upwards
    bool number = false;
    bool time = false;
    bool name = false;
    bool index = false;

    static PeakMarkOptions FromSettings();
};

// The label of a peak: number, time, name and index (each only when its
// option is on) joined by two blanks, then every run of three blanks
// shortened to two in one pass from the left.
wxString PeakLabelText(const cmpeek& peak, int index, const PeakMarkOptions& options);

// 8-point Arial, Cyrillic: the chart's axis and title font.
LogFont ChartLabelFont();
// Arial of height 12: the peak labels on the screen and the printed table.
LogFont DefaultPrintFont();
// The font on a page of that bottom edge: height bottom / 60 (at least 10),
// weight half the height.
LogFont ScaledPrintFont(LogFont font, int pageBottom);
// The page less its margins: 1/30 of the right edge at the sides, 1/30 of
// the bottom edge at the top and the bottom.
ChartRect PrintArea(const ChartRect& page);

// The selection after an update: an index not below the count becomes -1,
// then -1 becomes 0 when there are peaks.
int FixSelection(int selected, int peakCount);
// The panel background: red while recording, else yellow for a calibration,
// else white.
int BackgroundKind(bool live, bool calibration);
// The chart's x title from the passport ("<sample>;   Н/Сер: <n>;   Время, мин")
// and its y title.
wxString ChartXTitle(const CPassport& passport);
wxString ChartYTitle();

// The retention windows of the components of the document's own method, as
// the band graph shows them: state 0 plain, 1 found through the reference
// peaks, 2 reference peaks missing.
struct RetentionWindows {
    std::vector<float> starts;
    std::vector<float> ends;
    std::vector<int> states;
    int Count() const { return static_cast<int>(states.size()); }
};
RetentionWindows BuildRetentionWindows(CChromatogram& doc);

// The marks of the peaks of a document over the chart.
class CPeakMarks {
public:
    static constexpr COLORREF kSignalColour = 0xff0000;
    static constexpr COLORREF kSelectedColour = 0x0000ff;
    static constexpr COLORREF kPeakColour = 0x99d526;
    static constexpr COLORREF kPeakTextColour = 0;
    static constexpr COLORREF kOverlayColour = 0x1159c4;
    static constexpr COLORREF kInternalStandardColour = 0xff8080;

    ChartRect plot{-1, -1, -1, -1};  // every mark is clipped to it
    int selected = -1;               // of the main document
    int cursorX = -1;                // the cursor line's x; -1 for none
    LogFont labelFont = ChartLabelFont();
    LogFont printFont = DefaultPrintFont();
    PeakMarkOptions options;

    // Every peak of the document (the main document's selected peak last, in
    // the selected colour), then the cursor line.
    void DrawPeaks(ChartCanvas& dc, const CChromatogram& doc, const CAutoCoordObject& graph, int penWidth,
                   COLORREF textColour, COLORREF penColour, bool main) const;
    // One peak: baseline, internal-standard strip, boundary marks and label.
    void DrawPeak(ChartCanvas& dc, const CChromatogram& doc, const CAutoCoordObject& graph, int index,
                  int internalStandard) const;

private:
    void DrawLabel(ChartCanvas& dc, const CChromatogram& doc, const CAutoCoordObject& graph, const cmpeek& peak,
                   int index, int xs, int xe) const;
};

// The printed peak table (T, H, S, W, C, N; numbers "%.3f") at the bottom
// left of the area, drawn in the font with grey rules of that width; returns
// the table's rectangle (0, 0, width, height).
ChartRect DrawPeakTable(ChartCanvas& dc, const ChartRect& area, int penWidth, const CPeeksTable& peaks,
                        const LogFont& font);
