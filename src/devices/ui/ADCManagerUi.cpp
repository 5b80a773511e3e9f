// The device manager's toolbars, menus and device dialogs.
#include <wx/aui/auibar.h>
#include <wx/menu.h>

#include "base/CommandIds.h"
#include "base/MainMenuIds.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "ui/ToolBitmaps.h"
#include "devices/ADCManager.h"
#include "devices/ui/ADCConnectionDlg.h"

namespace {

// The device takes the port and the extra parameter text chosen in the
// dialog; a device of the chosen kind that could not be made (no driver, or
// ten devices listed) is reported. IDOK.
int ApplyChoice(CSerialADC* device, const CADCConnectionDlg& dialog) {
    // A null device comes from a failed AddNewDevice or ReplaceDevice. The answer is still IDOK,
    // which says that the dialog was accepted, not that a device exists; CConnectionDlg refills
    // its list on it.
    if (!device) {
        const std::string name = CADCManager::GetKindName(dialog.GetKind()).utf8_string();
        GetLogger().Printf("! Прибор \"%s\" не создан", name.c_str());
        TalveroMessageBox(FormatC("Не удалось создать прибор «%s».", name.c_str()), MB_OK | MB_ICONWARNING);
        return IDOK;
    }
    device->SetComPort(dialog.GetPort());
    // For a kind on the network this text carries the host and the TCP port; for a serial kind it
    // is the extra parameter.
    device->SetDopParam(dialog.GetDopParam());
    return IDOK;
}

}  // namespace

int CADCManager::AddDeviceByDialog(wxWindow* parent) {
    // The list holds ten devices at most: the user hears so before choosing an eleventh.
    if (GetDeviceCount() >= kMaxDevices) {
        TalveroMessageBox(FormatC("Программа работает не более чем с %d приборами, и все %d уже в списке.\n"
                                  "Чтобы добавить новый прибор, удалите один из них.",
                                  kMaxDevices, kMaxDevices),
                          MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    // The manager passes itself so that OK can compare the chosen port with those of the listed
    // devices. Nothing is created until the dialog returns IDOK, so cancelling leaves the list as
    // it was.
    CADCConnectionDlg dialog(parent, this);
    if (dialog.DoModalFor(nullptr) != IDOK) return IDCANCEL;
    return ApplyChoice(AddNewDevice(dialog.GetKind()), dialog);
}

// Edits the listed device at index, replacing the object when another kind is chosen. IDCANCEL
// means that nothing was applied: no such device, a device being connected, or a cancelled dialog.
int CADCManager::ChangeDevice(bool allowKindChange, int index, wxWindow* parent) {
    CSerialADC* device = GetDevice(index);
    if (!device || device->IsConnecting()) return IDCANCEL;
    CADCConnectionDlg dialog(parent, this);
    // A kind change deletes the device: not while its channels are busy.
    dialog.SetKindChangeAllowed(allowKindChange && device->AllChannelsFree() && IsDeviceReleasable(*device));
    if (dialog.DoModalFor(device) != IDOK) return IDCANCEL;
    // Another program may have begun connecting it while the dialog was open:
    // its connecting thread reads the port and the address.
    if (device->IsConnecting()) {
        TalveroMessageBox(FormatC("Прибор %d подключается по запросу другой программы: изменения не применены.",
                                  index + 1),
                          MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    // The old pointer must not be used after ReplaceDevice, so its result takes over the variable;
    // a null result goes on to ApplyChoice, which reports it.
    if (dialog.GetKind() != device->GetKind()) device = ReplaceDevice(index, dialog.GetKind());
    return ApplyChoice(device, dialog);
}

// Appends the tools of one device to the toolbar. Clearing old tools beforehand and calling
// Realize() afterwards are left to the caller.
void CADCManager::BuildDeviceToolBar(wxAuiToolBar* toolbar, int device) const {
    const CSerialADC* dev = GetDevice(device);
    if (!toolbar || !dev) return;
    const int connect = cmd::ID_DEVICE_CONNECT + device;
    const int settings = cmd::ID_DEVICE_SETTINGS + device;
    toolbar->AddTool(cmd::ToWx(connect), wxString(), GetToolBitmap(connect), wxString(), wxITEM_CHECK);
    toolbar->AddTool(cmd::ToWx(settings), wxString(), GetToolBitmap(settings), wxString(), wxITEM_NORMAL);
    toolbar->AddSeparator();
    for (int c = 0; c < dev->GetChannelCount(); ++c) {
        if (!dev->GetChannel(c)->IsInUse()) continue;
        // The command id comes from the channel's own number, not from its place among the tools.
        // With channels 0 and 2 in use, the second tool still carries the id of channel 2.
        const int run = cmd::ID_CHANNEL_RUN_METHOD + GlobalChannel(device, c);
        toolbar->AddTool(cmd::ToWx(run), wxString(), GetToolBitmap(run), wxString(), wxITEM_CHECK);
    }
}

// The ids are offset by the global channel number, so the same command differs between devices.
// The caller owns the menu until it is appended as a submenu.
wxMenu* CADCManager::CreateChannelMenu(int device, int channel) const {
    const int g = GlobalChannel(device, channel);
    auto* menu = new wxMenu;
    menu->Append(cmd::ToWx(cmd::ID_CHANNEL_RUN_METHOD + g), LoadStr(336));
    menu->Append(cmd::ToWx(cmd::ID_CHANNEL_RECORD + g), LoadStr(337));
    menu->Append(cmd::ToWx(cmd::ID_CHANNEL_SHOW + g), LoadStr(338));
    menu->Append(cmd::ToWx(cmd::ID_CHANNEL_STOP + g), LoadStr(339));
    return menu;
}

wxMenu* CADCManager::CreateDeviceMenu(int device) const {
    const CSerialADC* dev = GetDevice(device);
    auto* menu = new wxMenu;
    menu->AppendCheckItem(cmd::ToWx(cmd::ID_DEVICE_CONNECT + device), LoadStr(352));
    menu->Append(cmd::ToWx(cmd::ID_DEVICE_SETTINGS + device), LoadStr(353));
    menu->AppendSeparator();
    // Without a device the loop is skipped, and the menu holds just the connect and settings
    // entries.
    for (int c = 0; dev && c < dev->GetChannelCount(); ++c) {
        if (!dev->GetChannel(c)->IsInUse()) continue;
        menu->AppendSubMenu(CreateChannelMenu(device, c), FormatStr(114, c + 1));
    }
    return menu;
}

// Rebuilds the device submenus at the end of the menu and can be called repeatedly. The entry
// ID_DEVICES_CONNECTION is the anchor; a menu without it is left untouched.
void CADCManager::FillDevicesMenu(wxMenu* menu) const {
    if (!menu) return;
    int entry = wxNOT_FOUND;
    for (size_t i = 0; i < menu->GetMenuItemCount(); ++i)
        if (menu->FindItemByPosition(i)->GetId() == cmd::ToWx(cmd::ID_DEVICES_CONNECTION)) entry = static_cast<int>(i);
    if (entry == wxNOT_FOUND) return;
    // Keeps the items up to the anchor and one item after it. With the anchor at position 3, five
    // items stay and the rest go, last first, so the anchor's position holds. Destroy also frees
    // an item's submenu, which wxMenu::Delete would leave behind.
    while (menu->GetMenuItemCount() > static_cast<size_t>(entry) + 2)
        menu->Destroy(menu->FindItemByPosition(menu->GetMenuItemCount() - 1));
    for (int d = 0; d < GetDeviceCount(); ++d) {
        const std::string name = GetDeviceName(d).utf8_string();
        menu->AppendSubMenu(CreateDeviceMenu(d), FormatC("%d. %s", d + 1, name.c_str()));
    }
}
