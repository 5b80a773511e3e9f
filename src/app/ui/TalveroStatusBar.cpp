/*
 * Keeps the bar's panes in step with the device list and turns clicks on device panes into
 * commands and menus. RebuildPanes records in m_ids which pane id sits at which index and measures
 * the texts, and ApplyWidths then divides the bar from those stored widths. A size event repeats
 * just the second step, so a change in the device list needs a call of RebuildPanes. Mouse
 * handlers go the other way, from a point through HitDevicePane to a device index.
 */
#include "app/ui/TalveroStatusBar.h"

#include <algorithm>
#include <memory>

#include <wx/menu.h>

#include "base/CommandIds.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"

namespace {

// The id of a value pane doubles as the string table id of its format, so changing a pane id also
// changes the text looked up.
wxString FormatValues(int stringId, double mV, double min) { return FormatStr(stringId, mV, min); }

}  // namespace

CTalveroStatusBar::CTalveroStatusBar(wxWindow* parent, CADCManager& devices)
    : wxStatusBar(parent, wxID_ANY), m_devices(devices) {
    Bind(wxEVT_LEFT_DOWN, &CTalveroStatusBar::OnLeftDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CTalveroStatusBar::OnContextMenu, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // Skipping the event lets wxStatusBar do its own size handling as well.
        ApplyWidths();
        event.Skip();
    });
    RebuildPanes();
}

int CTalveroStatusBar::TextWidth(const wxString& text) const {
    // The text and the pane's own margins.
    return GetTextExtent(text).x + 12;
}

void CTalveroStatusBar::RebuildPanes() {
    const int devices = m_devices.GetDeviceCount();
    m_ids.assign(1, kMessagePane);
    m_deviceWidths.clear();
    std::vector<wxString> texts(1, GetStatusText(0));
    for (int d = 0; d < devices; ++d) {
        m_ids.push_back(kFirstDevicePane + d);
        texts.push_back(m_devices.GetDeviceName(d));
        m_deviceWidths.push_back(TextWidth(texts.back()));
    }
    const int valuePane = GetPaneIndex(kValuePane);
    const int secondPane = GetPaneIndex(kSecondValuePane);
    texts.push_back(valuePane == wxNOT_FOUND ? wxString() : GetStatusText(valuePane));
    texts.push_back(secondPane == wxNOT_FOUND ? wxString() : GetStatusText(secondPane));
    m_ids.push_back(kValuePane);
    m_ids.push_back(kSecondValuePane);
    // Sample readings fix the widths, so the panes stay still while the values change; a longer
    // reading does not widen them.
    m_nValueWidth = TextWidth(FormatValues(kValuePane, 1000.8, 100.9));
    m_nSecondValueWidth = TextWidth(FormatValues(kSecondValuePane, 1000.8, 100.9));

    // The field count must be set first: ApplyWidths does nothing while it differs from its own
    // number of widths, and the texts need existing fields.
    SetFieldsCount(static_cast<int>(m_ids.size()));
    ApplyWidths();
    for (size_t i = 0; i < texts.size(); ++i) SetStatusText(texts[i], static_cast<int>(i));
}

void CTalveroStatusBar::ApplyWidths() {
    // The message pane keeps at least half of what the value panes leave.
    // The device panes get their names' widths when these fit in the other
    // half; else each keeps a letter and the ellipsis and they share the rest
    // of that half in proportion to their names.
    constexpr int kLeastDeviceWidth = 24;
    int fields = GetClientSize().x;
    if (ShowsSizeGrip()) fields -= GetSizeGripRect().width;
    const int room = std::max(fields - m_nValueWidth - m_nSecondValueWidth, 0) / 2;
    int names = 0, least = 0;
    for (int w : m_deviceWidths) {
        names += w;
        least += std::min(w, kLeastDeviceWidth);
    }
    // Example: a room of 300 and names of 300 and 100 give least 48, spare 252 and above 352, so
    // the panes get 24 + 276 * 252 / 352 = 221 and 24 + 76 * 252 / 352 = 78. Rounding down keeps
    // the sum within the room, and long long keeps the product from overflowing.
    const long long spare = std::max(room - least, 0), above = names - least;
    // To wxStatusBar a width of -1 means a variable pane, so the message pane takes what the fixed
    // ones leave.
    std::vector<int> widths(1, -1);
    for (int w : m_deviceWidths) {
        const int floor = std::min(w, kLeastDeviceWidth);
        // When above is 0 no name is wider than the least width, so the names keep their widths
        // even without room, and the division by zero is avoided.
        widths.push_back(names <= room || above == 0 ? w : floor + static_cast<int>((w - floor) * spare / above));
    }
    widths.push_back(m_nValueWidth);
    widths.push_back(m_nSecondValueWidth);
    // A size event can arrive before the fields are set up; the array must hold one width per
    // field.
    if (static_cast<int>(widths.size()) == GetFieldsCount()) SetStatusWidths(GetFieldsCount(), widths.data());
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
    // The count is the current one, while the panes date from the last rebuild; a device without a
    // pane is passed over.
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
        // The device index is added to the base command id. wxQueueEvent takes ownership of the
        // event and delivers it after this handler has returned.
        auto* command = new wxCommandEvent(wxEVT_MENU, cmd::ToWx(cmd::ID_DEVICE_SETTINGS + device));
        wxQueueEvent(GetParent()->GetEventHandler(), command);
    }
    event.Skip();
}

void CTalveroStatusBar::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint screen = event.GetPosition();
    // A menu opened from the keyboard has no pointer position, so a point near the bar's corner
    // stands in for it.
    if (screen == wxDefaultPosition) screen = ClientToScreen(wxPoint(5, 5));
    const int device = HitDevicePane(ScreenToClient(screen));
    wxWindow* owner = GetParent();
    if (device < 0 || !owner) return;
    // PopupMenu does not take ownership and returns once the menu is closed, so the menu can be
    // freed here. It expects the owner's client coordinates, not the bar's.
    std::unique_ptr<wxMenu> menu(m_devices.CreateDeviceMenu(device));
    owner->PopupMenu(menu.get(), owner->ScreenToClient(screen));
}

void CTalveroStatusBar::DoUpdateStatusText(int number) {
    // Drawn with the window's next frame, never at once: a pane's text
    // changes as the pointer moves, and drawing the window there and then
    // would draw what the toolkit has not laid out yet (a page just added).
    wxRect rect;
    if (GetFieldRect(number, rect) && rect.width > 0 && rect.height > 0) Refresh(true, &rect);
}
