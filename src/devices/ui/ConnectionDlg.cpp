/*
 * Edits the device manager's list in place, so changes take effect while the dialog is open and
 * closing it does not undo them. m_nSelected ties the two halves together: it names the device
 * whose channel checks are on show. FillDeviceList rebuilds the rows and ends in OnItemChanged,
 * which stores the shown checks if the selection has moved and then lets ShowChannels reload them
 * and set the buttons. A handler that changes m_nSelected itself has to store the checks first,
 * because OnItemChanged then sees no difference.
 */
#include "devices/ui/ConnectionDlg.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#include "base/HelpService.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/PortNames.h"

namespace {

wxButton* IconButton(wxWindow* parent, int id, const char* text, const wxArtID& art) {
    auto* button = new wxButton(parent, id, U(text));
    button->SetBitmap(wxArtProvider::GetBitmap(art, wxART_BUTTON));
    return button;
}

}  // namespace

CConnectionDlg::CConnectionDlg(wxWindow* parent, CADCManager& devices)
    : wxDialog(parent, wxID_ANY, U("Подключение приборов"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_devices(devices) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);

    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    listColumn->Add(new wxStaticText(this, wxID_ANY, U("Подключённые приборы")), 0, wxBOTTOM, 4);
    m_pList = new wxListCtrl(this, IDC_DEVICES, wxDefaultPosition, wxSize(300, 220), wxLC_REPORT | wxLC_SINGLE_SEL);
    m_pList->SetMinSize(wxSize(300, 220));
    m_pList->AppendColumn("N", wxLIST_FORMAT_LEFT, 30);
    m_pList->AppendColumn(U("Прибор"), wxLIST_FORMAT_LEFT, 200);
    m_pList->AppendColumn(U("Порт"), wxLIST_FORMAT_LEFT, kLinkColumnWidth);
    listColumn->Add(m_pList, 1, wxEXPAND);
    upper->Add(listColumn, 1, wxEXPAND | wxRIGHT, 8);

    auto* listButtons = new wxBoxSizer(wxVERTICAL);
    listButtons->Add(IconButton(this, IDC_ADD, "&Добавить", wxART_PLUS), 0, wxEXPAND | wxBOTTOM, 4);
    listButtons->Add(IconButton(this, IDC_DELETE, "&Удалить", wxART_MINUS), 0, wxEXPAND | wxBOTTOM, 4);
    listButtons->Add(IconButton(this, IDC_DELETE_ALL, "Удалить &все", wxART_DELETE), 0, wxEXPAND | wxBOTTOM, 12);
    listButtons->Add(new wxButton(this, IDC_UP, U("Вве&рх")), 0, wxEXPAND | wxBOTTOM, 4);
    listButtons->Add(new wxButton(this, IDC_DOWN, U("В&низ")), 0, wxEXPAND);
    upper->Add(listButtons, 0, wxTOP, 20);
    top->Add(upper, 1, wxEXPAND | wxALL, 10);

    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    auto* channelColumn = new wxBoxSizer(wxVERTICAL);
    channelColumn->Add(new wxStaticText(this, wxID_ANY, U("Используемые каналы:")), 0, wxBOTTOM, 4);
    m_pChannels = new wxCheckListBox(this, IDC_CHANNELS, wxDefaultPosition, wxSize(160, 150));
    channelColumn->Add(m_pChannels, 1, wxEXPAND);
    lower->Add(channelColumn, 0, wxEXPAND | wxRIGHT, 12);

    auto* nameColumn = new wxBoxSizer(wxVERTICAL);
    nameColumn->Add(new wxStaticText(this, wxID_ANY, U("Название прибора")), 0, wxBOTTOM, 4);
    m_pName = new wxTextCtrl(this, IDC_NAME);
    nameColumn->Add(m_pName, 0, wxEXPAND | wxBOTTOM, 4);
    nameColumn->Add(new wxButton(this, IDC_RENAME, U("Переименовать")), 0, wxALIGN_RIGHT | wxBOTTOM, 12);
    nameColumn->Add(new wxButton(this, IDC_CHANGE_PORT, U("Изменить &порт")), 0, wxEXPAND);
    nameColumn->AddStretchSpacer();
    nameColumn->Add(new wxButton(this, wxID_CANCEL, U("&Закрыть")), 0, wxALIGN_RIGHT);
    lower->Add(nameColumn, 1, wxEXPAND);
    top->Add(lower, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnItemChanged(); });
    m_pList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnItemChanged(); });
    // Double-clicking a row or pressing Enter on it allows a change of kind as well; the port
    // button passes false and keeps the kind.
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnChangeDevice(true); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, IDC_DELETE_ALL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(true); }, IDC_UP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(false); }, IDC_DOWN);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnChangeDevice(false); }, IDC_CHANGE_PORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRename(); }, IDC_RENAME);
    // wxDialog turns Esc and the title bar's close box into this same button event, so those ways
    // out run OnClose and save too.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); }, wxID_CANCEL);
    Bind(wxEVT_HELP, [](wxHelpEvent&) { GetHelpService().ShowTopic(kHelpTopic); });

    // Has to follow the creation of the controls: ShowChannels looks them up by id and uses them
    // without a null check. Centring comes after it because long addresses can widen the dialog.
    FillDeviceList();
    CentreOnParent();
}

void CConnectionDlg::FillDeviceList() {
    {
        wxWindowUpdateLocker noRedraw(m_pList);
        // Clearing and selecting rows can fire selection events. Handled here, they could store
        // the shown checks into whatever device now sits at the old index after a deletion or a
        // move.
        m_bFilling = true;
        m_pList->DeleteAllItems();
        const int count = m_devices.GetDeviceCount();
        int linkWidth = kLinkColumnWidth;
        for (int d = 0; d < count; ++d) {
            const long row = m_pList->InsertItem(d, FormatC("%d", d + 1));
            m_pList->SetItem(row, 1, m_devices.GetDeviceName(d));
            const wxString link = m_devices.GetDevice(d)->GetLinkText();
            m_pList->SetItem(row, 2, link);
            // A network address is wider than a port's name: the column shows it whole.
            linkWidth = std::max(linkWidth, m_pList->GetTextExtent(link).x + FromDIP(16));
        }
        m_pList->SetColumnWidth(2, linkWidth);
        FitListToColumns();
        if (count > 0) {
            // An index past the end falls back to the first row, not the nearest one: after the
            // last of three devices is deleted, index 2 is out of range for two rows and becomes
            // 0.
            if (m_nSelected < 0 || m_nSelected >= count) m_nSelected = 0;
            m_pList->SetItemState(m_nSelected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            m_pList->EnsureVisible(m_nSelected);
        } else {
            m_nSelected = -1;
        }
        m_bFilling = false;
    }
    // As the selection of that row would: its name, its channels.
    OnItemChanged();
}

// Widens the list when needed but does not narrow it again. At normal scaling, columns of 30, 200
// and 50 with a 17-pixel scroll bar need 280 + 17 + 6 = 303, just over the initial 300.
// SetSizeHints then refits the dialog around the new minimum.
void CConnectionDlg::FitListToColumns() {
    int columns = 0;
    for (int c = 0; c < m_pList->GetColumnCount(); ++c) columns += m_pList->GetColumnWidth(c);
    // Room for the columns beside a vertical scroll bar and the list's frame:
    // no column is cut at the list's edge.
    const int needed = columns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pList) + FromDIP(6);
    if (needed <= m_pList->GetMinSize().x) return;
    m_pList->SetMinSize(wxSize(needed, m_pList->GetMinSize().y));
    if (GetSizer()) GetSizer()->SetSizeHints(this);
}

void CConnectionDlg::OnItemChanged() {
    if (m_bFilling) return;
    const int n = static_cast<int>(m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
    if (n >= 0) m_pName->ChangeValue(m_devices.GetDeviceName(n));
    // Storing has to come before m_nSelected changes and before ShowChannels clears the boxes.
    // Going from row 0 to row 1 may arrive as two events: the first finds no selection, stores the
    // checks for device 0 and sets -1; the second has no device to store for and shows device 1.
    if (n != m_nSelected) {
        ApplyChannelChecks();  // for the device selected so far
        m_nSelected = n;
    }
    ShowChannels();
}

void CConnectionDlg::ShowChannels() {
    wxWindowUpdateLocker noRedraw(m_pChannels);
    // Held until the method returns, so it covers the device lookup as well as the reads of its
    // channels and state.
    CManagerLock lock(m_devices);
    m_pChannels->Clear();
    const CSerialADC* device = m_devices.GetDevice(m_nSelected);
    // Nothing to rename without a device, and no name to show.
    m_pName->Enable(device != nullptr);
    FindWindow(IDC_RENAME)->Enable(device != nullptr);
    if (!device) {
        m_pName->ChangeValue(wxString());
        // The add button is not in this set, so an empty list can still be filled.
        for (int id : {IDC_CHANNELS, IDC_DELETE, IDC_DELETE_ALL, IDC_CHANGE_PORT, IDC_UP, IDC_DOWN})
            FindWindow(id)->Disable();
        return;
    }
    for (int c = 0; c < device->GetChannelCount(); ++c) {
        m_pChannels->Append(FormatStr(114, c + 1));
        m_pChannels->Check(static_cast<unsigned>(c), device->GetChannel(c)->IsInUse());
    }
    // Deleting and moving need the whole list free, the channel checks just this device's
    // channels, and the port button a device neither connected nor connecting. With three devices,
    // Up is off at index 0 and Down at index 2.
    const bool allFree = m_devices.AllDevicesFree();
    m_pChannels->Enable(device->AllChannelsFree());
    FindWindow(IDC_DELETE)->Enable(allFree);
    FindWindow(IDC_DELETE_ALL)->Enable(allFree);
    FindWindow(IDC_CHANGE_PORT)->Enable(!device->IsConnected() && !device->IsConnecting());
    FindWindow(IDC_UP)->Enable(allFree && m_nSelected > 0);
    FindWindow(IDC_DOWN)->Enable(allFree && m_nSelected < m_devices.GetDeviceCount() - 1);
}

void CConnectionDlg::ApplyChannelChecks() {
    CManagerLock lock(m_devices);
    CSerialADC* device = m_devices.GetDevice(m_nSelected);
    // While the device records, its flags stay as they are and the checks on show are ignored.
    if (!device || device->IsRecording()) return;
    // The loop stops at the shorter of the two counts, so IsChecked is not asked for a row the box
    // lacks.
    const int shown = static_cast<int>(m_pChannels->GetCount());
    for (int c = 0; c < device->GetChannelCount() && c < shown; ++c)
        device->GetChannel(c)->SetInUse(m_pChannels->IsChecked(static_cast<unsigned>(c)));
    // Called once, after the flags are set, so the device sees the complete new choice.
    device->OnChannelsChanged();
}

void CConnectionDlg::OnAdd() {
    ApplyChannelChecks();
    if (m_devices.AddDeviceByDialog(this) != IDOK) return;
    // Relies on the manager putting a new device at the end of the list.
    m_nSelected = m_devices.GetDeviceCount() - 1;
    FillDeviceList();
}

// The index is kept, so the device that moves up into the freed row becomes the selected one.
void CConnectionDlg::OnDelete() {
    m_devices.RemoveDevice(m_nSelected);
    FillDeviceList();
}

void CConnectionDlg::OnDeleteAll() {
    m_devices.RemoveAllDevices();
    FillDeviceList();
}

void CConnectionDlg::OnMove(bool up) {
    // The refill reloads the checks from the device, so those on show must be stored under the old
    // index before the order changes.
    ApplyChannelChecks();
    const bool moved = up ? m_devices.MoveDeviceUp(m_nSelected) : m_devices.MoveDeviceDown(m_nSelected);
    if (moved) m_nSelected += up ? -1 : 1;  // the selection moves with its device
    FillDeviceList();
}

void CConnectionDlg::OnChangeDevice(bool allowKindChange) {
    if (m_nSelected < 0) return;
    ApplyChannelChecks();
    // The refill is needed even when the name stays the same: the link text may differ, and a new
    // kind means a new device object with its own channels.
    if (m_devices.ChangeDevice(allowKindChange, m_nSelected, this) == IDOK) FillDeviceList();
}

void CConnectionDlg::OnRename() {
    CSerialADC* device = m_devices.GetDevice(m_nSelected);
    if (!device) return;
    // Left keeps the first kMaxName characters; a shorter name passes whole, and an empty one is
    // handed on too.
    device->SetName(m_pName->GetValue().Left(kMaxName));
    FillDeviceList();
}

// The checks go to the device before SaveDevices, so the list is saved with the flags already set.
// The wxID_CANCEL result does not mean that the changes were dropped.
void CConnectionDlg::OnClose() {
    ApplyChannelChecks();
    m_devices.SaveDevices();
    EndModal(wxID_CANCEL);
}
