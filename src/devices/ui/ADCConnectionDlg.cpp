/*
 * Asks which kind of device is connected and where: a serial port with extra parameters, or a host
 * and TCP port for kinds that have a TCP port. DoModalFor loads the fields from the device, or
 * with defaults for a new one, and runs the dialog. On OK, TransferDataFromWindow checks the input
 * and puts the answer into the kind, port and parameter members, while a refused input keeps the
 * dialog open. The device itself is not changed here, so applying the answer is the caller's part.
 */
#include "devices/ui/ADCConnectionDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/HelpService.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "devices/KernelTty.h"
#include "devices/NetAddress.h"
#include "devices/ui/ConnectionDlg.h"
#include "devices/ui/PortChoice.h"

CADCConnectionDlg::CADCConnectionDlg(wxWindow* parent, const CADCManager* devices)
    : wxDialog(parent, wxID_ANY, U("Подключение прибора"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_pDevices(devices) {
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, U("&Прибор:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pKind = new wxChoice(this, IDC_KIND, wxDefaultPosition, wxSize(240, -1));
    grid->Add(m_pKind, 1, wxEXPAND);
    // Adds a label with its field and notes both in the given list, so that ShowRowsOfKind can
    // show or hide the whole row.
    auto row = [&](std::vector<wxWindow*>& rows, const char* label, wxWindow* field) {
        auto* text = new wxStaticText(this, wxID_ANY, U(label));
        grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field, 1, wxEXPAND);
        rows.push_back(text);
        rows.push_back(field);
    };
    m_pPort = new CPortChoice(this, IDC_PORT);
    row(m_serialRow, "П&орт:", m_pPort);
    m_pDopParam = new wxTextCtrl(this, IDC_DOP_PARAM);
    m_pDopParam->SetMaxLength(kMaxDopParam);
    row(m_serialRow, "Дополнительные параметры:", m_pDopParam);
    m_pHost = new wxTextCtrl(this, IDC_HOST);
    m_pHost->SetHint(U("например, 192.168.0.10"));
    row(m_networkRow, "&Адрес прибора:", m_pHost);
    m_pTcpPort = new wxTextCtrl(this, IDC_TCP_PORT);
    m_pTcpPort->SetMaxLength(5);
    row(m_networkRow, "Порт &TCP:", m_pTcpPort);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("&Отмена")));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(top);

    m_pKind->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowRowsOfKind(); });
    Bind(wxEVT_HELP, [](wxHelpEvent&) { GetHelpService().ShowTopic(CConnectionDlg::kHelpTopic); });
}

// The list position is an index into m_kinds, which DoModalFor fills in the same order. Gives -1
// when nothing is selected, as for a device whose kind has no driver.
int CADCConnectionDlg::ShownKind() const {
    const int entry = m_pKind->GetSelection();
    return entry >= 0 && entry < static_cast<int>(m_kinds.size()) ? m_kinds[static_cast<size_t>(entry)] : -1;
}

// A kind with a nonzero TCP port shows the network rows, the others the serial rows. A valid port
// already typed is kept when the kind changes; an empty or invalid one is replaced by the kind's
// own.
void CADCConnectionDlg::ShowRowsOfKind() {
    const uint16_t tcpPort = GetDeviceKinds().TcpPort(ShownKind());
    for (wxWindow* w : m_serialRow) w->Show(tcpPort == 0);
    for (wxWindow* w : m_networkRow) w->Show(tcpPort != 0);
    // A kind just chosen offers its own port.
    if (tcpPort != 0 && CNetAddress::ParsePort(m_pTcpPort->GetValue()) == 0)
        m_pTcpPort->ChangeValue(FormatC("%u", static_cast<unsigned>(tcpPort)));
    // Hidden rows take no space in the sizer, so the smallest size of the dialog changes with the
    // kind and is worked out again.
    GetSizer()->SetSizeHints(this);
    Layout();
}

const std::vector<int>& CADCConnectionDlg::GetEntryPorts() const { return m_pPort->GetEntryPorts(); }

// The dialog can be run again for another device, so every field is loaded anew here. Without a
// device the first kind in the list is preselected. The members hold an accepted answer only after
// IDOK.
int CADCConnectionDlg::DoModalFor(CSerialADC* device) {
    m_pDevice = device;
    m_pPort->Fill();  // the preset entries stay when the ports cannot be read
    m_strDopParam.clear();
    if (device) {
        m_nKind = device->GetKind();
        m_nPort = device->GetComPort();
        m_strDopParam = device->GetDopParam();
        SetTitle(FormatC("Подключение прибора %d", device->GetDeviceIndex() + 1));
    } else {
        m_nKind = 0;
        m_nPort = 0;
        SetTitle(LoadStr(123));
    }
    // The port the device keeps unless another is chosen, also one the system no longer has.
    m_pPort->ShowPort(m_nPort);

    // The kinds the program has drivers for; a device of a kind without one
    // shows no kind.
    m_pKind->Clear();
    m_kinds = GetDeviceKinds().GetKinds();
    int kindEntry = wxNOT_FOUND;
    for (size_t i = 0; i < m_kinds.size(); ++i) {
        m_pKind->Append(CADCManager::GetKindName(m_kinds[i]));
        if (m_kinds[i] == m_nKind) kindEntry = static_cast<int>(i);
    }
    if (!device && !m_kinds.empty()) {
        kindEntry = 0;
        m_nKind = m_kinds.front();
    }
    m_pKind->SetSelection(kindEntry);
    m_pKind->Enable(m_bKindChangeAllowed);
    m_pDopParam->ChangeValue(m_strDopParam.Left(kMaxDopParam));
    const uint16_t tcpPort = GetDeviceKinds().TcpPort(m_nKind);
    // For a network kind the parameter text holds the address, so it is parsed into host and port;
    // for a serial kind an empty text is parsed and the host field does not show the parameters.
    const CNetAddress address = CNetAddress::Parse(tcpPort != 0 ? m_strDopParam : wxString(), tcpPort);
    m_pHost->ChangeValue(address.host);
    m_pTcpPort->ChangeValue(tcpPort != 0 ? FormatC("%u", static_cast<unsigned>(address.port)) : wxString());
    // Called after the fields are filled, because it looks at the TCP port field to decide whether
    // to put in the kind's own port.
    ShowRowsOfKind();

    CentreOnParent();
    if (ShowModal() != wxID_OK) return IDCANCEL;
    m_pPort->KeepAdapter(m_nPort);
    return IDOK;
}

// Accepts the chosen port in steps: the choice itself, the user's consent to a shared port, then
// saving a typed file. m_nPort changes only after all of them, so a refusal leaves the earlier
// port in place.
bool CADCConnectionDlg::TakePort(int kind) {
    std::vector<int> taken;
    // Includes the port of the device being edited; without a device manager the list stays empty.
    for (int d = 0; m_pDevices && d < m_pDevices->GetDeviceCount(); ++d)
        taken.push_back(m_pDevices->GetDevice(d)->GetComPort());
    const CPortChoice::Choice chosen = m_pPort->Chosen(taken);
    if (!chosen.problem.empty()) {
        TalveroMessageBox(chosen.problem, MB_OK | MB_ICONWARNING);
        m_pPort->SetFocus();
        return false;
    }
    if (GetDeviceKinds().UsesSerialPort(kind) && !ConfirmSharedPort(chosen.port, chosen.file)) {
        m_pPort->SetFocus();
        return false;
    }
    if (!chosen.file.empty() && !GetPortNames().StorePath(chosen.port, chosen.file)) {
        const wxString text = U("Не удалось сохранить файл порта ") + CPortNames::PortName(chosen.port) + " (" +
                              chosen.file + U(") в настройках.");
        GetLogger().Printf("! %s", text.utf8_string().c_str());
        TalveroMessageBox(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    m_nPort = chosen.port;
    return true;
}

// Gives true when no other serial device uses the port or the user agrees to share it. Without a
// device manager there is nothing to compare with, so the port is accepted.
bool CADCConnectionDlg::ConfirmSharedPort(int port, const wxString& typedFile) const {
    if (!m_pDevices) return true;
    // A device that keeps the port it had was told when it took it.
    if (m_pDevice && typedFile.empty() && port == m_pDevice->GetComPort() &&
        GetDeviceKinds().UsesSerialPort(m_pDevice->GetKind()))
        return true;
    const CPortNames& names = GetPortNames();
    // A file typed now is not yet stored under the port's name, so it takes precedence over the
    // stored path.
    const wxString file = typedFile.empty() ? names.GetPath(port) : typedFile;
    wxString others;
    for (int d = 0; d < m_pDevices->GetDeviceCount(); ++d) {
        const CSerialADC* other = m_pDevices->GetDevice(d);
            if (other == m_pDevice || !GetDeviceKinds().UsesSerialPort(other->GetKind())) continue;
        // Two devices clash when their port numbers are equal or when different numbers lead to
        // the same file. A file typed for port 5 that is also the path of port 3 therefore brings
        // up the devices on port 3.
        if (other->GetComPort() != port && !SameFile(names.GetPath(other->GetComPort()), file)) continue;
        if (!others.empty()) others += ", ";
        // Devices are counted from 0 but shown from 1, as in the dialog's title.
        others += FormatC("прибор %d (", d + 1) + m_pDevices->GetDeviceName(d) + ")";
    }
    if (others.empty()) return true;
    const wxString where = file.empty() ? CPortNames::PortName(port) : CPortNames::PortName(port) + " (" + file + ")";
    // "No" is the default button, so pressing Enter does not accept the shared port.
    return TalveroMessageBox(U("Порт ") + where + U(" уже выбран для: ") + others +
                                 U(".\nДва прибора на одном порту не могут быть подключены одновременно.\n\n"
                                   "Оставить этот порт?"),
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// wxWidgets calls this when OK is pressed, and a false result keeps the dialog open. Each refusal
// shows a message and leaves m_nKind and m_strDopParam as they were.
bool CADCConnectionDlg::TransferDataFromWindow() {
    const int kind = ShownKind();
    const uint16_t tcpPort = GetDeviceKinds().TcpPort(kind);
    if (tcpPort != 0) {
        // The address stays in the dialog until it is one.
        CNetAddress address;
        address.host = m_pHost->GetValue().Trim().Trim(false);
        address.port = CNetAddress::ParsePort(m_pTcpPort->GetValue());
        wxString problem = CNetAddress::HostProblem(address.host);
        wxTextCtrl* wrong = m_pHost;
        // The host's problem is reported first; the port is looked at only when the host is
        // accepted, so the focus goes to the field the message is about.
        if (problem.empty() && address.port == 0) {
            problem = U("порт TCP — число от 1 до 65535");
            wrong = m_pTcpPort;
        }
        if (!problem.empty()) {
            TalveroMessageBox(U("Адрес прибора не принят: ") + problem + ".", MB_OK | MB_ICONWARNING);
            wrong->SetFocus();
            return false;
        }
        m_strDopParam = address.Stored(tcpPort);
    } else {
        if (!TakePort(kind)) return false;
        // The field takes no more than its limit; a longer text never leaves the dialog.
        m_strDopParam = m_pDopParam->GetValue().Left(kMaxDopParam);
    }
    // With no kind selected, m_nKind keeps the device's own kind, so editing the port of a device
    // without a driver does not lose it.
    if (kind >= 0) m_nKind = kind;
    return true;
}
