// The two self-painted indicators of the instrument pages: the level bar
// CColorRect and the three-zone gauge CThreeColorRect. Their geometry is in
// views/Indicators.h; the windows only draw it.
#pragma once
#include <wx/window.h>

#include "views/Indicators.h"

class wxDC;

class CColorRect : public wxWindow {
public:
    CColorRect(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

    // The values at the end and at the start of the bar.
    void SetRange(double endValue, double startValue);
    // Stores the value and redraws at once.
    void SetValue(double value);
    const CColorRectScale& GetScale() const { return m_scale; }

    // Draws the bar over a client area of that size.
    void Draw(wxDC& dc, const wxSize& size) const;

private:
    void OnPaint(wxPaintEvent& event);

    CColorRectScale m_scale;
};

class CThreeColorRect : public wxWindow {
public:
    CThreeColorRect(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

    // The six limits in ascending order and the factor of the text; the value
    // goes to the middle of the normal zone.
    void SetScale(double minimum, double lowAlarm, double lowWarning, double highWarning, double highAlarm,
                  double maximum, float factor);
    // Stores the value and the error code; the owner redraws the control.
    void SetValue(double value, short error);
    const CThreeColorScale& GetScale() const { return m_scale; }

    // Draws the gauge over a client area of that size.
    void Draw(wxDC& dc, const wxSize& size) const;

private:
    void OnPaint(wxPaintEvent& event);

    CThreeColorScale m_scale;
};
