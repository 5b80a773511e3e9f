// The device list dialog (dialog 237, "Подключение приборов"): lists the
// devices with their names and ports; adds, deletes, reorders, renames them
// and changes their ports at once; and chooses which channels of the selected
// device are in use. The channel checks reach the device when the selection
// changes, before each button that acts on a device and when the dialog
// closes. Closing it also saves the device list, as the exit does; the main
// window then rebuilds its device toolbars, menus and status panes.
#pragma once
#include <wx/dialog.h>

class CADCManager;
class wxCheckListBox;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

class CConnectionDlg : public wxDialog {
public:
    enum : int {
        IDC_ADD = 2085,
        IDC_DELETE = 2086,
        IDC_DELETE_ALL = 2088,
        IDC_UP = 2089,
        IDC_DOWN = 2090,
        IDC_CHANGE_PORT = 2091,
        IDC_RENAME = 2092,
        IDC_DEVICES = 2210,
        IDC_CHANNELS = 2211,
        IDC_NAME = 2749,
    };
    // Characters of a device name taken at most.
    static constexpr size_t kMaxName = 1023;
    // The width of the "Порт" column at least (a port's name or a device's address).
    static constexpr int kLinkColumnWidth = 50;
    // The help page of this dialog and of the device dialog (F1).
    static constexpr const char* kHelpTopic = "Html/Connect.html";

    CConnectionDlg(wxWindow* parent, CADCManager& devices);

    // The selected device, -1 for none.
    int GetSelectedDevice() const { return m_nSelected; }

    // Refills the list from the device manager and selects the selected
    // device (the first one when that is out of range).
    void FillDeviceList();
    // The channels of the selected device and the buttons' states.
    void ShowChannels();
    // The checks become the in-use flags of the selected device's channels,
    // unless it records.
    void ApplyChannelChecks();

private:
    // The list widens to show every column whole.
    void FitListToColumns();
    void OnItemChanged();
    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    void OnMove(bool up);
    void OnChangeDevice(bool allowKindChange);
    void OnRename();
    void OnClose();

    CADCManager& m_devices;
    wxListCtrl* m_pList = nullptr;
    wxCheckListBox* m_pChannels = nullptr;
    wxTextCtrl* m_pName = nullptr;
    int m_nSelected = -1;
    // The list is being refilled: its selection events are not the user's.
    bool m_bFilling = false;
};
