#include "app/ui/TalveroStatusBar.h"

#include <memory>

#include <wx/menu.h>

#include "base/CommandIds.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"

namespace {

wxString FormatValues(int stringId, double mV, double min) { return FormatStr(stringId, mV, min); }

}  // namespace

CTalveroStatusBar::CTalveroStatusBar(wxWindow* parent, CADCManager& devices)
    : wxStatusBar(parent, wxID_ANY), m_devices(devices) {
    Bind(wxEVT_LEFT_DOWN, &CTalveroStatusBar::OnLeftDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CTalveroStatusBar::OnContextMenu, this);
    RebuildPanes();
}

int CTalveroStatusBar::TextWidth(const wxString& text) const {
    // The text and the pane's own margins.
    return GetTextExtent(text).x + 12;
}

void CTalveroStatusBar::RebuildPanes() {
    const int devices = m_devices.GetDeviceCount();
    m_ids.assign(1, kMessagePane);
    std::vector<int> widths(1, -1);
    std::vector<wxString> texts(1, GetStatusText(0));
    for (int d = 0; d < devices; ++d) {
        m_ids.push_back(kFirstDevicePane + d);
        texts.push_back(m_devices.GetDeviceName(d));
        widths.push_back(TextWidth(texts.back()));
    }
    const int valuePane = GetPaneIndex(kValuePane);
    const int secondPane = GetPaneIndex(kSecondValuePane);
    texts.push_back(valuePane == wxNOT_FOUND ? wxString() : GetStatusText(valuePane));
    texts.push_back(secondPane == wxNOT_FOUND ? wxString() : GetStatusText(secondPane));
    m_ids.push_back(kValuePane);
    m_ids.push_back(kSecondValuePane);
    widths.push_back(TextWidth(FormatValues(kValuePane, 1000.8, 100.9)));
    widths.push_back(TextWidth(FormatValues(kSecondValuePane, 1000.8, 100.9)));

    SetFieldsCount(static_cast<int>(m_ids.size()), widths.data());
    for (size_t i = 0; i < texts.size(); ++i) SetStatusText(texts[i], static_cast<int>(i));
}

void CTalveroStatusBar::SetValuePane(double mV, double min) {
    SetStatusText(FormatValues(kValuePane, mV, min), GetPaneIndex(kValuePane));
}

void CTalveroStatusBar::SetSecondValuePane(double mV, double min) {
    SetStatusText(FormatValues(kSecondValuePane, mV, min), GetPaneIndex(kSecondValuePane));
}

void CTalveroStatusBar::ClearValuePane() { SetStatusText(wxString(), GetPaneIndex(kValuePane)); }

int CTalveroStatusBar::GetPaneId(int index) const {
    return index >= 0 && index < static_cast<int>(m_ids.size()) ? m_ids[static_cast<size_t>(index)] : wxNOT_FOUND;
}

int CTalveroStatusBar::GetPaneIndex(int id) const {
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id) return static_cast<int>(i);
    return wxNOT_FOUND;
}

int CTalveroStatusBar::HitDevicePane(const wxPoint& point) const {
    for (int d = 0; d < m_devices.GetDeviceCount(); ++d) {
        const int index = GetPaneIndex(kFirstDevicePane + d);
        wxRect rect;
        if (index != wxNOT_FOUND && GetFieldRect(index, rect) && rect.Contains(point)) return d;
    }
    return -1;
}

void CTalveroStatusBar::OnLeftDown(wxMouseEvent& event) {
    const int device = HitDevicePane(event.GetPosition());
    if (device >= 0 && GetParent()) {
        auto* command = new wxCommandEvent(wxEVT_MENU, cmd::ToWx(cmd::ID_DEVICE_SETTINGS + device));
        wxQueueEvent(GetParent()->GetEventHandler(), command);
    }
    event.Skip();
}

void CTalveroStatusBar::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint screen = event.GetPosition();
    if (screen == wxDefaultPosition) screen = ClientToScreen(wxPoint(5, 5));
    const int device = HitDevicePane(ScreenToClient(screen));
    wxWindow* owner = GetParent();
    if (device < 0 || !owner) return;
    std::unique_ptr<wxMenu> menu(m_devices.CreateDeviceMenu(device));
    owner->PopupMenu(menu.get(), owner->ScreenToClient(screen));
}
