/*
 * Paints the tray and turns a mouse press into a vial event for the parent. Each paint rebuilds
 * the geometry in m_tray from the current client size, and a click is tested against that stored
 * geometry, so it is judged by what was last drawn. Vial status is read from the driver during the
 * paint and not kept here, so whoever changes the table has to call Refresh to make it visible.
 */
#include "samplers/ht200/ui/C40VialRect.h"

#include <array>

#include <wx/dcclient.h>
#include <wx/font.h>

#include "samplers/ht200/HT200.h"

wxDEFINE_EVENT(EVT_VIAL_REGION_CLICKED, wxCommandEvent);

namespace {

wxColour Wx(const CVialTray::Colour& c) { return wxColour(c.r, c.g, c.b); }

void DrawBox(wxDC& dc, const CVialTray::Box& b) { dc.DrawEllipse(b.left, b.top, b.right - b.left, b.bottom - b.top); }

// Draws the text centred on the point: its left edge half its width to the
// left, its bottom half its height below.
void DrawCentred(wxDC& dc, const wxString& text, const CVialTray::Point& at) {
    // The order of the integer steps matters for odd heights: a text 9 high centred on y = 50
    // starts at 50 + 4 - 9 = 45, while subtracting half the height would give 46.
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, at.x - extent.x / 2, at.y + extent.y / 2 - extent.y);
}

}  // namespace

// The geometry scales with the client area, so a resize has to invalidate the whole window and not
// only the newly exposed strip.
C40VialRect::C40VialRect(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxWindow(parent, id, wxDefaultPosition, size, wxFULL_REPAINT_ON_RESIZE) {
    Bind(wxEVT_PAINT, &C40VialRect::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &C40VialRect::OnLeftDown, this);
}

void C40VialRect::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    m_tray = CVialTray::ForClient(client.x, client.y);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, 16)).Family(wxFONTFAMILY_SWISS).FaceName("Arial")));

    const wxPen rim(Wx(CVialTray::kRim), 1);
    const wxPen ink(Wx(CVialTray::kInk), 1);
    dc.SetPen(rim);
    dc.SetBrush(wxBrush(Wx(CVialTray::kTrayFill)));
    DrawBox(dc, m_tray.Ellipse(1.0));
    dc.SetPen(ink);
    dc.SetBrush(wxBrush(Wx(CVialTray::kRingFill)));
    for (const double f : CVialTray::kInnerRings) DrawBox(dc, m_tray.Ellipse(f));

    // Declared outside both loops because a vial with a status outside 0 to 4 takes the colour of
    // the vial before it, also across a sector boundary: vial 4 can inherit from vial 3. Only vial
    // 0 passes null.
    CVialTray::Colour fill;
    bool filled = false;
    for (int i = 0; i < CVialTray::kSectors; ++i) {
        dc.SetTextForeground(Wx(CVialTray::kInk));
        for (int j = 0; j < CVialTray::kPerSector; ++j) {
            const int n = i * CVialTray::kPerSector + j;
            const int status = m_pDriver ? m_pDriver->GetSampleStatus(n) : HT200::kUnused;
            fill = CVialTray::VialFill(status, filled ? &fill : nullptr);
            filled = true;
            dc.SetBrush(wxBrush(Wx(fill)));
            dc.SetPen(n == m_nHighlight ? wxPen(Wx(CVialTray::kRim), 5) : rim);
            DrawBox(dc, m_tray.VialBox(n));
            DrawCentred(dc, HT200::VialCodeText(n), m_tray.VialCentre(n));
        }
        dc.SetPen(rim);
        const auto border = m_tray.SectorBorder(i);
        std::array<wxPoint, CVialTray::kBorderPoints> points;
        for (size_t k = 0; k < border.size(); ++k) points[k] = wxPoint(border[k].x, border[k].y);
        dc.DrawLines(static_cast<int>(points.size()), points.data());
        dc.SetPen(ink);
        const auto stroke = m_tray.SectorStroke(i);
        dc.DrawLine(stroke[0].x, stroke[0].y, stroke[1].x, stroke[1].y);
        DrawCentred(dc, wxString::Format("%d", i), m_tray.SectorLabel(i));
    }
}

void C40VialRect::OnLeftDown(wxMouseEvent& event) {
    const int vial = m_tray.HitTest(event.GetX(), event.GetY());
    // Skipping lets the default handling of the press, such as taking the focus, still happen.
    event.Skip();
    if (vial < 0) return;
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent clicked(EVT_VIAL_REGION_CLICKED, GetId());
        clicked.SetEventObject(this);
        clicked.SetInt(vial);
        // The parent's handler has finished when this returns, so the Refresh below repaints with
        // the highlight or status it may have set.
        parent->GetEventHandler()->ProcessEvent(clicked);
    }
    Refresh();
}
