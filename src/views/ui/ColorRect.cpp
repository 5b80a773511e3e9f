/*
 * Paints two indicator windows whose geometry comes from scale objects: the setters write into the
 * scale, and a paint event hands a buffered DC and the client size to Draw. Draw reads the scale,
 * clears the whole area and fills the rectangles it gets back, so a picture depends only on the
 * scale, the size and the window's background colour. The gauge adds a pointer and a text on top
 * of its zones, in that order.
 */
#include "views/ui/ColorRect.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include "base/LogFont.h"
#include "views/ui/WxDcCanvas.h"

namespace {

// Crisp edges: a pixel is either a shape's colour or not.
void NoAntialias(wxDC& dc) {
    // The context is null for a DC that does not draw through wxGraphicsContext; there is nothing
    // to switch off then.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

void Fill(wxDC& dc, const CIndicatorFill& fill) {
    const CRectI& r = fill.rect;
    // A rectangle without area is skipped, so Draw can pass on whatever the scale returns.
    if (r.Width() <= 0 || r.Height() <= 0) return;
    dc.SetBrush(wxBrush(ToWxColour(fill.colour)));
    dc.DrawRectangle(r.left, r.top, r.Width(), r.Height());
}

void ClearWith(wxDC& dc, const wxWindow* window) {
    dc.SetBackground(wxBrush(window->GetBackgroundColour()));
    dc.Clear();
}

}  // namespace

// ---- The level bar ------------------------------------------------------------------

CColorRect::CColorRect(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC requires this style. The system no longer erases the background, so
    // Draw has to clear the area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CColorRect::OnPaint, this);
}

// Does not repaint: a new range shows with the next paint, for example the one SetValue forces.
void CColorRect::SetRange(double endValue, double startValue) {
    m_scale.end = endValue;
    m_scale.start = startValue;
}

void CColorRect::SetValue(double value) {
    m_scale.value = value;
    Refresh(true);
    // Refresh only marks the window as dirty; Update paints it now instead of waiting for the
    // event loop.
    Update();
}

void CColorRect::Draw(wxDC& dc, const wxSize& size) const {
    NoAntialias(dc);
    ClearWith(dc, this);
    // Without this DrawRectangle would outline each fill with the current pen.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const CIndicatorFill& line : m_scale.Lines(size.x, size.y)) Fill(dc, line);
}

void CColorRect::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc, GetClientSize());
}

// ---- The three-zone gauge ---------------------------------------------------------------

CThreeColorRect::CThreeColorRect(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CThreeColorRect::OnPaint, this);
}

void CThreeColorRect::SetScale(double minimum, double lowAlarm, double lowWarning, double highWarning,
                               double highAlarm, double maximum, float factor) {
    m_scale.SetScale(minimum, lowAlarm, lowWarning, highWarning, highAlarm, maximum, factor);
}

void CThreeColorRect::SetValue(double value, short error) { m_scale.SetValue(value, error); }

void CThreeColorRect::Draw(wxDC& dc, const wxSize& size) const {
    NoAntialias(dc);
    ClearWith(dc, this);
    // A scale that cannot be drawn leaves the cleared background, without zones, pointer or text.
    if (!m_scale.IsDrawable()) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (const CIndicatorFill& zone : m_scale.Zones(size.x, size.y)) Fill(dc, zone);

    const int px = m_scale.X(m_scale.value, size.x);
    // A triangle with its base on the top edge and its tip pointing down at the value's x.
    const wxPoint pointer[] = {{px - CThreeColorScale::kPointerHalfWidth, 0},
                               {px, CThreeColorScale::kPointerHeight},
                               {px + CThreeColorScale::kPointerHalfWidth, 0}};
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawPolygon(3, pointer);

    LogFont font;
    font.lfHeight = CThreeColorScale::kFontHeight;
    font.lfFaceName = "Arial";
    // The font must be set before GetTextExtent, which measures with the DC's current font.
    dc.SetFont(MakeWxFont(font, dc));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    const wxString text = m_scale.Text();
    const wxSize extent = dc.GetTextExtent(text);
    int x = 0, y = 0;
    m_scale.TextPosition(size.x, size.y, extent.x, extent.y, x, y);
    // TextPosition gives the middle of the text, DrawText wants its left edge: x = 100 with a text
    // 30 wide starts at 85.
    dc.DrawText(text, x - extent.x / 2, y);
}

void CThreeColorRect::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc, GetClientSize());
}
