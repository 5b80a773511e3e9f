// The device dialog (dialog 104): the kind, the serial port and the extra
// parameter text of one device, new or listed. A kind on the network asks
// for its address instead: the host and the TCP port (the kind's own at
// first), kept as the extra parameter text (CNetAddress). The device manager
// runs it (CADCManager::AddDeviceByDialog, CADCManager::ChangeDevice) and
// applies what was chosen.
//
// The port box shows the device's port even when the system no longer has
// it, and keeps it unless the user picks another; it takes a typed device
// file too (CPortChoice), stored as its port's file on OK. OK warns, and
// waits for a yes, when the port chosen is another listed device's.
#pragma once
#include <wx/dialog.h>

#include <vector>

class CADCManager;
class CPortChoice;
class CSerialADC;
class wxChoice;
class wxTextCtrl;

class CADCConnectionDlg : public wxDialog {
public:
    enum : int {
        IDC_KIND = 2000,
        IDC_PORT = 2037,
        IDC_DOP_PARAM = 2091,
        IDC_HOST = 2092,
        IDC_TCP_PORT = 2093,
    };
    // Characters of the extra parameter text at most.
    static constexpr int kMaxDopParam = 15;

    // devices: the device list, whose ports OK looks at (none: not looked at).
    explicit CADCConnectionDlg(wxWindow* parent, const CADCManager* devices = nullptr);

    // Runs the dialog for the device (null for a new one): IDOK or IDCANCEL.
    int DoModalFor(CSerialADC* device);
    // Before DoModalFor: the kind list is enabled only when allowed.
    void SetKindChangeAllowed(bool allowed) { m_bKindChangeAllowed = allowed; }

    // The chosen kind (DeviceKind), after OK. The kind list offers the kinds
    // registered with a driver (CDeviceKinds), in id order.
    int GetKind() const { return m_nKind; }
    // The kind each entry of the kind list stands for.
    const std::vector<int>& GetEntryKinds() const { return m_kinds; }
    // The chosen port (0-based), after OK; the box shows the device's (0 for
    // a new one) until the user selects an entry or types one. On OK a USB
    // adapter's port keeps its adapter (CPortNames::KeepAdapter).
    int GetPort() const { return m_nPort; }
    const wxString& GetDopParam() const { return m_strDopParam; }
    // The port each entry of the port list stands for.
    const std::vector<int>& GetEntryPorts() const;

    bool TransferDataFromWindow() override;

private:
    // OK's look at the port box: the port chosen, its typed file stored; false,
    // with the user told why, when the dialog stays open.
    bool TakePort(int kind);
    // The chosen port is another device's: true when the user keeps it.
    bool ConfirmSharedPort(int port, const wxString& typedFile) const;
    // The kind chosen in the list (-1 when none).
    int ShownKind() const;
    // Shows the serial port and extra parameter rows, or the address rows,
    // as the kind chosen needs.
    void ShowRowsOfKind();

    wxChoice* m_pKind = nullptr;
    CPortChoice* m_pPort = nullptr;
    wxTextCtrl* m_pDopParam = nullptr;
    wxTextCtrl* m_pHost = nullptr;
    wxTextCtrl* m_pTcpPort = nullptr;
    std::vector<wxWindow*> m_serialRow;   // the serial port and extra parameter rows
    std::vector<wxWindow*> m_networkRow;  // the address rows
    const CADCManager* m_pDevices = nullptr;
    CSerialADC* m_pDevice = nullptr;
    int m_nPort = 0;
    int m_nKind = 0;
    wxString m_strDopParam;
    bool m_bKindChangeAllowed = true;
    std::vector<int> m_kinds;
};
