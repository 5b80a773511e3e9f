#include "devices/ui/PortChoice.h"

#include <algorithm>

#include "base/Logger.h"
#include "base/StringTable.h"
#include "devices/KernelTty.h"

CPortChoice::CPortChoice(wxWindow* parent, wxWindowID id)
    : wxComboBox(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN) {
    // Until the system's ports are known: "COM1" to "COM13" for ports 0 to 12.
    for (int port = 0; port < kPresetPorts; ++port) {
        Append(CPortNames::PortName(port));
        m_ports.push_back(port);
    }
    SetToolTip(U("Порт из списка или путь к файлу устройства, например /dev/ttyAMA0"));
}

bool CPortChoice::Fill() {
    std::vector<CPortInfo> infos;
    if (!GetPortNames().ListPorts(infos)) return false;
    Clear();
    m_ports.clear();
    m_infos = std::move(infos);
    for (const CPortInfo& info : m_infos) {
        Append(info.Label());
        m_ports.push_back(info.port);
    }
    return true;
}

int CPortChoice::EntryOf(int port) const {
    const auto it = std::find(m_ports.begin(), m_ports.end(), port);
    return it == m_ports.end() ? wxNOT_FOUND : static_cast<int>(it - m_ports.begin());
}

int CPortChoice::PortAt(int entry) const {
    return entry >= 0 && entry < static_cast<int>(m_ports.size()) ? m_ports[static_cast<size_t>(entry)] : -1;
}

void CPortChoice::ShowPort(int port) {
    int entry = EntryOf(port);
    if (entry == wxNOT_FOUND) {
        // In number order, with the file the port would open.
        CPortInfo info;
        info.port = port;
        info.stored = GetPortNames().GetPath(port);
        const auto after = std::find_if(m_ports.begin(), m_ports.end(), [port](int p) { return p > port; });
        entry = static_cast<int>(after - m_ports.begin());
        Insert(info.Label(), static_cast<unsigned>(entry));
        m_ports.insert(after, port);
        m_infos.push_back(info);
    }
    SetSelection(entry);
}

namespace {

// Why the text the user typed, or a port's stored file, is no serial port.
wxString NoPortText(const wxString& file, const wxString& problem) {
    return U("Файл «") + file + U("» не может быть последовательным портом: ") + problem +
           U(".\nВведите путь к файлу устройства, например /dev/ttyAMA0 или /dev/rfcomm0, или выберите порт из списка.");
}

}  // namespace

CPortChoice::Choice CPortChoice::Chosen(const std::vector<int>& taken) const {
    const auto refused = [](const wxString& why) { return Choice{-1, wxString(), why}; };
    // A listed port whose stored file is there but is no terminal (stored
    // by hand, or before such files were refused) is refused as typed.
    const auto port = [this, &refused](int p) {
        for (const CPortInfo& info : m_infos) {
            if (info.port != p || !info.present || info.stored.empty()) continue;
            if (const wxString problem = CPortNames::DeviceFileProblem(info.stored); !problem.empty())
                return refused(NoPortText(info.stored, problem));
        }
        return Choice{p, wxString(), wxString()};
    };
    const wxString value = GetValue();
    const int selected = GetSelection();
    if (selected != wxNOT_FOUND && GetString(static_cast<unsigned>(selected)) == value) return port(PortAt(selected));
    const wxString text = wxString(value).Trim().Trim(false);
    for (unsigned i = 0; i < GetCount(); ++i)
        if (GetString(i) == text) return port(PortAt(static_cast<int>(i)));
    if (text.empty()) return refused(U("Порт не выбран: выберите его из списка или введите путь к файлу устройства."));
    if (const int named = CPortNames::ParsePortName(text); named >= 0) return port(named);

    CPortNames& names = GetPortNames();
    const wxString file = names.TypedFile(text);
    if (const wxString problem = CPortNames::DeviceFileProblem(file); !problem.empty())
        return refused(NoPortText(file, problem));
    // A port that reaches the file already: the listed one first (an adapter
    // under a number of its own), then a stored or a default one.
    for (const CPortInfo& info : m_infos)
        if (info.present && SameFile(info.device, file)) return port(info.port);
    if (const int reaching = names.PortOfFile(file); reaching >= 0) return port(reaching);
    const int free = names.FreePort(taken);
    if (free < 0) return refused(U("Файлу «") + file + U("» не хватило номера порта: все номера заняты."));
    return Choice{free, file, wxString()};
}

void CPortChoice::KeepAdapter(int port) const {
    const auto it = std::find_if(m_infos.begin(), m_infos.end(), [port](const CPortInfo& i) { return i.port == port; });
    if (it == m_infos.end()) return;
    CPortNames& names = GetPortNames();
    const wxString kept = names.AdapterFile(*it);
    if (kept.empty() || names.KeepAdapter(*it)) return;
    const std::string name = CPortNames::PortName(port).utf8_string();
    const std::string file = kept.utf8_string();
    GetLogger().Printf("! Не удалось сохранить файл порта %s (%s) в настройках", name.c_str(), file.c_str());
}
