// The main window's status bar: the message pane, one pane per device with
// the device's name (a click opens the device's operating-mode window, a
// right click its menu) and two value panes that the chromatogram view fills.
// The message pane keeps at least half of what the value panes leave, for
// the hints: where the device names need more than the other half, their
// panes share it and show their names shortened, whole in their tooltips.
#pragma once
#include <vector>

#include <wx/statusbr.h>

class CADCManager;

class CTalveroStatusBar : public wxStatusBar {
public:
    // Pane ids: 0 the message pane, 385 + device index, 384 and 395 the values.
    enum : int { kMessagePane = 0, kValuePane = 384, kFirstDevicePane = 385, kSecondValuePane = 395 };

    CTalveroStatusBar(wxWindow* parent, CADCManager& devices);

    // Rebuilds the panes for the current device list.
    void RebuildPanes();
    void SetValuePane(double mV, double min);
    void SetSecondValuePane(double mV, double min);
    void ClearValuePane();

    int GetPaneId(int index) const;
    // The pane index of an id, wxNOT_FOUND when the bar has no such pane.
    int GetPaneIndex(int id) const;
    // The device whose pane holds the point (client coordinates), -1 for none.
    int HitDevicePane(const wxPoint& point) const;

protected:
    // A pane with no room on the screen (a bar not laid out yet, a window
    // too narrow for its panes) is not redrawn: its text shows once it has.
    // A pane with room is redrawn with the window's next frame.
    void DoUpdateStatusText(int number) override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    int TextWidth(const wxString& text) const;
    // Sets the panes' widths for the bar's width.
    void ApplyWidths();

    CADCManager& m_devices;
    std::vector<int> m_ids;
    std::vector<int> m_deviceWidths;  // each name's own width
    int m_nValueWidth = 0, m_nSecondValueWidth = 0;
};
