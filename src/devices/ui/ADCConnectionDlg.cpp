#include "devices/ui/ADCConnectionDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "devices/NetAddress.h"
#include "devices/ui/PortChoice.h"

CADCConnectionDlg::CADCConnectionDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Подключение прибора"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, U("&Прибор:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pKind = new wxChoice(this, IDC_KIND, wxDefaultPosition, wxSize(240, -1));
    grid->Add(m_pKind, 1, wxEXPAND);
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

    m_pPort->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPortChanged(); });
    m_pKind->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowRowsOfKind(); });
}

int CADCConnectionDlg::ShownKind() const {
    const int entry = m_pKind->GetSelection();
    return entry >= 0 && entry < static_cast<int>(m_kinds.size()) ? m_kinds[static_cast<size_t>(entry)] : -1;
}

void CADCConnectionDlg::ShowRowsOfKind() {
    const uint16_t tcpPort = GetDeviceKinds().TcpPort(ShownKind());
    for (wxWindow* w : m_serialRow) w->Show(tcpPort == 0);
    for (wxWindow* w : m_networkRow) w->Show(tcpPort != 0);
    // A kind just chosen offers its own port.
    if (tcpPort != 0 && CNetAddress::ParsePort(m_pTcpPort->GetValue()) == 0)
        m_pTcpPort->ChangeValue(FormatC("%u", static_cast<unsigned>(tcpPort)));
    GetSizer()->SetSizeHints(this);
    Layout();
}

const std::vector<int>& CADCConnectionDlg::GetEntryPorts() const { return m_pPort->GetEntryPorts(); }

int CADCConnectionDlg::DoModalFor(CSerialADC* device) {
    m_pDevice = device;
    m_pPort->Fill();  // the preset entries stay when the ports cannot be read
    m_strDopParam.clear();
    int entry = 0;
    if (device) {
        m_nKind = device->GetKind();
        m_nPort = device->GetComPort();
        entry = std::max(m_pPort->EntryOf(m_nPort), 0);
        m_strDopParam = device->GetDopParam();
        SetTitle(FormatC("Подключение прибора %d", device->GetDeviceIndex() + 1));
    } else {
        m_nKind = 0;
        m_nPort = 0;
        SetTitle(LoadStr(123));
    }
    if (!GetEntryPorts().empty()) m_pPort->SetSelection(entry);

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
    const CNetAddress address = CNetAddress::Parse(tcpPort != 0 ? m_strDopParam : wxString(), tcpPort);
    m_pHost->ChangeValue(address.host);
    m_pTcpPort->ChangeValue(tcpPort != 0 ? FormatC("%u", static_cast<unsigned>(address.port)) : wxString());
    ShowRowsOfKind();

    CentreOnParent();
    if (ShowModal() != wxID_OK) return IDCANCEL;
    m_pPort->KeepAdapter(m_nPort);
    return IDOK;
}

void CADCConnectionDlg::OnPortChanged() { m_nPort = std::max(m_pPort->PortAt(m_pPort->GetSelection()), 0); }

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
        // The field takes no more than its limit; a longer text never leaves the dialog.
        m_strDopParam = m_pDopParam->GetValue().Left(kMaxDopParam);
    }
    if (kind >= 0) m_nKind = kind;
    return true;
}
