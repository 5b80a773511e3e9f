// The tray control of the HT200H: draws the round tray of 40 vials, each
// coloured by the status of its sample in the driver's table, and tells its
// parent which vial a click hit (EVT_VIAL_REGION_CLICKED, the vial index in
// GetInt(), sent synchronously). It never changes the table.
#pragma once
#include <wx/event.h>
#include <wx/window.h>

#include "samplers/ht200/VialTray.h"

class HT200;

wxDECLARE_EVENT(EVT_VIAL_REGION_CLICKED, wxCommandEvent);

class C40VialRect : public wxWindow {
public:
    C40VialRect(wxWindow* parent, wxWindowID id, const wxSize& size = wxDefaultSize);

    // The driver whose sample table the tray shows (null: every vial unused).
    void SetSamples(const HT200* driver) { m_pDriver = driver; }
    // The vial drawn with a thick rim; -1 for none.
    void SetHighlight(int vial) { m_nHighlight = vial; }
    int GetHighlight() const { return m_nHighlight; }
    // The vial at the point of the client area by the geometry of the last
    // paint; -1 for none (also before the first paint).
    int HitTest(int x, int y) const { return m_tray.HitTest(x, y); }
    const CVialTray& GetTray() const { return m_tray; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    const HT200* m_pDriver = nullptr;
    CVialTray m_tray;
    int m_nHighlight = -1;
};
