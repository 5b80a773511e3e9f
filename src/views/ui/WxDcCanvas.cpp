#include "views/ui/WxDcCanvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <pango/pangocairo.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>
#include <wx/math.h>

wxColour ToWxColour(COLORREF c) {
    return wxColour(static_cast<unsigned char>(GetRValue(c)), static_cast<unsigned char>(GetGValue(c)),
                    static_cast<unsigned char>(GetBValue(c)));
}

wxFont MakeWxFont(const LogFont& lf, wxDC& dc) {
    // A character height in device units is a size in points at the
    // context's resolution; a cell height is what a pixel size means to the
    // framework.
    wxFontInfo info = lf.lfHeight < 0   ? wxFontInfo(-lf.lfHeight * 72.0 / std::max(1, dc.GetPPI().y))
                      : lf.lfHeight > 0 ? wxFontInfo(wxSize(0, lf.lfHeight))
                                        : wxFontInfo(wxNORMAL_FONT->GetFractionalPointSize());
    if (!lf.lfFaceName.empty()) info.FaceName(lf.lfFaceName);
    info.Weight(lf.lfWeight > 0 ? std::clamp(lf.lfWeight, 1, 1000) : LogFont::NormalWeight)
        .Italic(lf.lfItalic)
        .Underlined(lf.lfUnderline)
        .Strikethrough(lf.lfStrikeOut);
    return wxFont(info);
}

WxDcCanvas::WxDcCanvas(wxDC& dc) : m_dc(dc) {
    if (wxGraphicsContext* gc = m_dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    m_dc.SetPen(*wxBLACK_PEN);
    m_dc.SetBrush(*wxTRANSPARENT_BRUSH);
}

// ---------------------------------------------------------------------------
// Text on a cairo context
//
// The framework makes a new Pango layout, with a new Pango context, for
// every text it measures and every text it draws, and shapes the text in
// each; a chart's labels are measured and then drawn, one by one, thousands
// of them in a report. The canvas keeps a layout for upright text and one
// for turned text instead, made as the framework makes its own (from the
// context in the state it has when it draws), and draws a text from the
// layout it was measured in: the same glyphs at the same places, shaped once.

struct WxDcCanvas::PangoText {
    struct Line {
        PangoLayout* layout = nullptr;
        // The context's transformation the layout was made under, less its
        // offset (which decides nothing of the glyphs).
        double xx = 0, yx = 0, xy = 0, yy = 0;
        // The text the layout holds (UTF-8); empty for a new layout.
        std::string text;

        Line() = default;
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;
        ~Line() {
            if (layout) g_object_unref(layout);
        }
        // The layout for a context transformed as cr is now.
        PangoLayout* For(cairo_t* cr) {
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            if (layout && m.xx == xx && m.yx == yx && m.xy == xy && m.yy == yy) return layout;
            if (layout) g_object_unref(layout);
            layout = pango_cairo_create_layout(cr);
            xx = m.xx, yx = m.yx, xy = m.xy, yy = m.yy;
            text.clear();
            return layout;
        }
    };
    // Upright text, and text turned by the font's escapement: a text turned
    // by another angle gets a new layout.
    Line upright, turned;
};

PangoLayout* WxDcCanvas::PangoLayoutOf(const wxString& text) {
    // Where the framework's own drawing would do more than draw the glyphs
    // (several lines, a background, another logical function, underlines),
    // or the context is no cairo context, the framework draws.
    wxGraphicsContext* gc = m_dc.GetGraphicsContext();
    if (!gc || gc->GetRenderer() != wxGraphicsRenderer::GetCairoRenderer() || text.empty() ||
        text.find('\n') != wxString::npos || m_dc.GetBackgroundMode() != wxBRUSHSTYLE_TRANSPARENT ||
        m_dc.GetLogicalFunction() != wxCOPY)
        return nullptr;
    const wxFont& font = m_dc.GetFont();
    if (!font.IsOk() || font.GetUnderlined() || font.GetStrikethrough() || !font.GetNativeFontInfo()) return nullptr;
    auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
    if (!cr) return nullptr;
    if (!m_pango) m_pango = std::make_unique<PangoText>();

    PangoText::Line* line = &m_pango->upright;
    PangoLayout* layout = nullptr;
    if (m_nEscapement == 0) {
        layout = line->For(cr);
    } else {
        // Made under the turn the text is drawn with (TextOut).
        line = &m_pango->turned;
        cairo_save(cr);
        cairo_rotate(cr, -wxDegToRad(m_nEscapement / 10.0));
        layout = line->For(cr);
        cairo_restore(cr);
    }
    // Setting an equal description keeps what the layout has shaped.
    pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (line->text.compare(0, std::string::npos, utf8.data(), utf8.length()) != 0) {
        line->text.assign(utf8.data(), utf8.length());
        pango_layout_set_text(layout, line->text.data(), static_cast<int>(line->text.size()));
    }
    return layout;
}

WxDcCanvas::~WxDcCanvas() = default;

// ---------------------------------------------------------------------------
// Text

void WxDcCanvas::SelectFont(const LogFont& font) {
    m_nEscapement = font.lfEscapement;
    LogFont upright = font;
    upright.lfEscapement = upright.lfOrientation = 0;
    if (m_bFontSet && upright == m_font) return;
    m_font = upright;
    m_bFontSet = true;
    m_bMeasured = false;
    for (const auto& [made, font] : m_madeFonts)
        if (made == upright) {
            m_dc.SetFont(font);
            return;
        }
    constexpr size_t kKeptFonts = 8;
    if (m_madeFonts.size() == kKeptFonts) m_madeFonts.erase(m_madeFonts.begin());
    m_madeFonts.emplace_back(upright, MakeWxFont(upright, m_dc));
    m_dc.SetFont(m_madeFonts.back().second);
}

void WxDcCanvas::Measure(const wxString& text) {
    if (m_bMeasured && text == m_measured && m_nMeasuredEscapement == m_nEscapement) return;
    if (PangoLayout* layout = PangoLayoutOf(text)) {
        // As the framework measures: the layout's logical box in pixels.
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        const int baseline = pango_layout_iter_get_baseline(iter);
        pango_layout_iter_free(iter);
        m_measuredW = w;
        m_measuredH = h;
        m_measuredDescent = h - PANGO_PIXELS(baseline);
    } else {
        m_dc.GetTextExtent(text, &m_measuredW, &m_measuredH, &m_measuredDescent);
    }
    m_measured = text;
    m_nMeasuredEscapement = m_nEscapement;
    m_bMeasured = true;
}

ChartTextMetrics WxDcCanvas::GetTextMetrics() {
    const wxFontMetrics fm = m_dc.GetFontMetrics();
    ChartTextMetrics tm;
    tm.tmHeight = fm.height;
    tm.tmAscent = fm.ascent;
    tm.tmDescent = fm.descent;
    tm.tmAveCharWidth = fm.averageWidth;
    return tm;
}

ChartSize WxDcCanvas::GetTextExtent(const wxString& text) {
    Measure(text);
    return {m_measuredW, m_measuredH};
}

void WxDcCanvas::SetTextColor(COLORREF colour) { m_dc.SetTextForeground(ToWxColour(colour)); }

void WxDcCanvas::TextOut(int x, int y, const wxString& text) {
    // Text placed by its top left corner needs no measuring.
    wxCoord w = 0, h = 0, descent = 0;
    if (m_nAlign & (TA_CENTER | TA_RIGHT | TA_BASELINE | TA_BOTTOM)) {
        Measure(text);
        w = m_measuredW;
        h = m_measuredH;
        descent = m_measuredDescent;
    }
    // The top left corner of the text box relative to the reference point,
    // along the text (u) and across it downwards (v).
    int u = 0, v = 0;
    if ((m_nAlign & TA_CENTER) == TA_CENTER)
        u = -w / 2;
    else if (m_nAlign & TA_RIGHT)
        u = -w;
    if ((m_nAlign & TA_BASELINE) == TA_BASELINE)
        v = -(h - descent);
    else if (m_nAlign & TA_BOTTOM)
        v = -h;
    const double a = m_nEscapement / 10.0 * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // Turned counter-clockwise on the screen (y grows downwards); upright,
    // the corner is (x + u, y + v).
    const int left = x + static_cast<int>(std::lround(u * c + v * s));
    const int top = y + static_cast<int>(std::lround(-u * s + v * c));
    if (PangoLayout* layout = PangoLayoutOf(text)) {
        // What the framework's graphics context does for a text, with the
        // layout already shaped.
        wxGraphicsContext* gc = m_dc.GetGraphicsContext();
        auto* cr = static_cast<cairo_t*>(gc->GetNativeContext());
        const wxColour colour = m_dc.GetTextForeground();
        const double angle = wxDegToRad(m_nEscapement / 10.0);
        if (m_nEscapement != 0) {
            gc->Translate(left, top);
            gc->Rotate(-angle);
        }
        cairo_set_source_rgba(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0,
                              colour.Alpha() / 255.0);
        cairo_move_to(cr, m_nEscapement == 0 ? left : 0, m_nEscapement == 0 ? top : 0);
        pango_cairo_show_layout(cr, layout);
        if (m_nEscapement != 0) {
            gc->Rotate(angle);
            gc->Translate(-left, -top);
        }
        return;
    }
    if (m_nEscapement == 0)
        m_dc.DrawText(text, left, top);
    else
        m_dc.DrawRotatedText(text, left, top, m_nEscapement / 10.0);
}

// ---------------------------------------------------------------------------
// Pens, brushes and shapes

void WxDcCanvas::SetPen(int style, int width, COLORREF colour) {
    if (style == PS_NULL) {
        m_dc.SetPen(*wxTRANSPARENT_PEN);
        return;
    }
    wxPenStyle ws = wxPENSTYLE_SOLID;
    switch (style) {
    case PS_DASH: ws = wxPENSTYLE_LONG_DASH; break;
    case PS_DOT: ws = wxPENSTYLE_DOT; break;
    case PS_DASHDOT: ws = wxPENSTYLE_DOT_DASH; break;
    case PS_DASHDOTDOT: ws = wxPENSTYLE_DOT_DASH; break;
    default: break;
    }
    m_dc.SetPen(wxPen(ToWxColour(colour), std::max(1, width), ws));
}

void WxDcCanvas::SetBrush(COLORREF colour) { m_dc.SetBrush(wxBrush(ToWxColour(colour))); }

void WxDcCanvas::SetNullBrush() { m_dc.SetBrush(*wxTRANSPARENT_BRUSH); }

void WxDcCanvas::LineTo(int x, int y) {
    m_dc.DrawLine(m_pos.x, m_pos.y, x, y);
    m_pos = {x, y};
}

void WxDcCanvas::Rectangle(const ChartRect& r) {
    const ChartRect n = r.Normalized();
    m_dc.DrawRectangle(n.left, n.top, n.Width(), n.Height());
}

void WxDcCanvas::Ellipse(const ChartRect& r) {
    const ChartRect n = r.Normalized();
    m_dc.DrawEllipse(n.left, n.top, n.Width(), n.Height());
}

void WxDcCanvas::FillSolidRect(const ChartRect& r, COLORREF colour) {
    const ChartRect n = r.Normalized();
    if (n.IsEmpty()) return;
    const wxPen pen = m_dc.GetPen();
    const wxBrush brush = m_dc.GetBrush();
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(ToWxColour(colour)));
    m_dc.DrawRectangle(n.left, n.top, n.Width(), n.Height());
    m_dc.SetPen(pen);
    m_dc.SetBrush(brush);
}

// ---------------------------------------------------------------------------
// Clipping and off-screen pictures

void WxDcCanvas::SetClipRect(const ChartRect& r) {
    wxCoord x, y, w, h;
    m_bHadClip = m_dc.GetClippingBox(&x, &y, &w, &h);
    m_prevClip = wxRect(x, y, w, h);
    const ChartRect n = r.Normalized();
    m_dc.SetClippingRegion(n.left, n.top, n.Width(), n.Height());
}

void WxDcCanvas::ResetClip() {
    m_dc.DestroyClippingRegion();
    if (m_bHadClip) m_dc.SetClippingRegion(m_prevClip);
    m_bHadClip = false;
}

namespace {

// A memory context over its own bitmap; the store is made before the canvas
// that draws into it.
struct BufferStore {
    BufferStore(int width, int height, const wxDC& target) : bitmap(width, height, target), dc(bitmap) {}
    wxBitmap bitmap;
    wxMemoryDC dc;
};

class BufferCanvas : private BufferStore, public WxDcCanvas {
public:
    BufferCanvas(int width, int height, const wxDC& target) : BufferStore(width, height, target), WxDcCanvas(BufferStore::dc) {}
};

}  // namespace

std::unique_ptr<ChartCanvas> WxDcCanvas::CreateBuffer(int width, int height) {
    return std::make_unique<BufferCanvas>(std::max(1, width), std::max(1, height), m_dc);
}

void WxDcCanvas::Blit(int x, int y, ChartCanvas& buffer) {
    auto* source = dynamic_cast<WxDcCanvas*>(&buffer);
    if (!source) return;
    const wxSize size = source->m_dc.GetSize();
    m_dc.Blit(x, y, size.x, size.y, &source->m_dc, 0, 0);
}
