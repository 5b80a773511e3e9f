#include "devices/ui/PortChoice.h"

#include <algorithm>

#include "base/Logger.h"

CPortChoice::CPortChoice(wxWindow* parent, wxWindowID id) : wxChoice(parent, id) {
    // Until the system's ports are known: "COM1" to "COM13" for ports 0 to 12.
    for (int port = 0; port < kPresetPorts; ++port) {
        Append(CPortNames::PortName(port));
        m_ports.push_back(port);
    }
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
