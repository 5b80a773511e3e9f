// The chart's canvas over a wxDC: a paint, client, memory, printer or SVG
// context. It keeps the pen position itself (a wxDC has none), draws lines
// without antialiasing where the context allows (so a pixel is either the
// line's colour or not), and places text from its extent and ascent by the
// TA_ alignment, turned by the font's escapement.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include "views/ChartCanvas.h"

// The one conversion of a stored 0x00BBGGRR colour into a wxColour.
wxColour ToWxColour(COLORREF colour);

// The wxFont of a font record for a context, its height taken in the
// context's device units.
wxFont MakeWxFont(const LogFont& font, wxDC& dc);

class WxDcCanvas : public ChartCanvas {
public:
    explicit WxDcCanvas(wxDC& dc);
    ~WxDcCanvas() override;

    wxDC& GetDC() { return m_dc; }

    void SelectFont(const LogFont& font) override;
    ChartTextMetrics GetTextMetrics() override;
    ChartSize GetTextExtent(const wxString& text) override;
    void SetTextColor(COLORREF colour) override;
    void SetTextAlign(int align) override { m_nAlign = align; }
    void TextOut(int x, int y, const wxString& text) override;

    void SetPen(int style, int width, COLORREF colour) override;
    void SetBrush(COLORREF colour) override;
    void SetNullBrush() override;

    void MoveTo(int x, int y) override { m_pos = {x, y}; }
    void LineTo(int x, int y) override;
    void Rectangle(const ChartRect& r) override;
    void Ellipse(const ChartRect& r) override;
    void FillSolidRect(const ChartRect& r, COLORREF colour) override;

    void SetClipRect(const ChartRect& r) override;
    void ResetClip() override;

    std::unique_ptr<ChartCanvas> CreateBuffer(int width, int height) override;
    void Blit(int x, int y, ChartCanvas& buffer) override;

private:
    wxDC& m_dc;
    ChartPoint m_pos;
    int m_nAlign = TA_LEFT | TA_TOP;
    int m_nEscapement = 0;
    LogFont m_font;
    bool m_bFontSet = false;
    // The fonts made for this context so far (a chart switches between a
    // few, for every peak's label; making one takes longer than its text).
    std::vector<std::pair<LogFont, wxFont>> m_madeFonts;
    // The last text measured in the current font, with its box and descent
    // (a label is measured before it is placed, and placing measures it).
    wxString m_measured;
    wxCoord m_measuredW = 0, m_measuredH = 0, m_measuredDescent = 0;
    int m_nMeasuredEscapement = 0;
    bool m_bMeasured = false;
    void Measure(const wxString& text);
    // Text on a cairo context goes through layouts the canvas keeps (see
    // the source); null where the context is another kind.
    struct PangoText;
    std::unique_ptr<PangoText> m_pango;
    struct _PangoLayout* PangoLayoutOf(const wxString& text);
    // The context's clipping box before SetClipRect, to be set again by ResetClip.
    bool m_bHadClip = false;
    wxRect m_prevClip;
};
