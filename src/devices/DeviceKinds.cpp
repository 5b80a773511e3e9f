/*
 * Keeps two maps by kind id, one of driver entries and one of settings windows, behind a single
 * mutex. Lookups return copies or plain values, so no caller holds a reference into a map that a
 * later registration could change. Create and ShowSettings copy the stored function under the lock
 * and call it after release. The program's own table is built and filled by the first call of
 * GetDeviceKinds.
 */
#include "devices/DeviceKinds.h"

#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"

CDeviceKindInfo CDeviceKinds::Register(CDeviceKindInfo info) {
    std::lock_guard<std::mutex> lock(m_lock);
    CDeviceKindInfo old;
    if (auto it = m_kinds.find(info.kind); it != m_kinds.end()) old = it->second;
    const int kind = info.kind;
    m_kinds[kind] = std::move(info);
    return old;
}

// The window goes with the entry but is not returned: putting the entry back with Register does
// not restore it, whereas Register over an existing entry leaves the window alone.
CDeviceKindInfo CDeviceKinds::Unregister(int kind) {
    std::lock_guard<std::mutex> lock(m_lock);
    CDeviceKindInfo old;
    if (auto it = m_kinds.find(kind); it != m_kinds.end()) {
        old = std::move(it->second);
        m_kinds.erase(it);
    }
    m_windows.erase(kind);
    return old;
}

bool CDeviceKinds::IsRegistered(int kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_kinds.count(kind) != 0;
}

std::vector<int> CDeviceKinds::GetKinds() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<int> kinds;
    for (const auto& [kind, info] : m_kinds) kinds.push_back(kind);
    return kinds;
}

wxString CDeviceKinds::GetName(int kind) const {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (auto it = m_kinds.find(kind); it != m_kinds.end() && !it->second.name.empty()) return it->second.name;
    }
    // Reached for an unregistered kind and for one registered with an empty name.
    return GetDeviceKindName(kind);
}

bool CDeviceKinds::Records(int kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_kinds.find(kind);
    return it != m_kinds.end() && it->second.records;
}

bool CDeviceKinds::UsesSerialPort(int kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_kinds.find(kind);
    // A TCP port outweighs serialPort, which is true by default, so a network kind need not reset
    // it.
    return it != m_kinds.end() && it->second.serialPort && it->second.tcpPort == 0;
}

uint16_t CDeviceKinds::TcpPort(int kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_kinds.find(kind);
    return it != m_kinds.end() ? it->second.tcpPort : 0;
}

std::unique_ptr<CSerialADC> CDeviceKinds::Create(int kind) const {
    std::function<std::unique_ptr<CSerialADC>()> factory;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (auto it = m_kinds.find(kind); it != m_kinds.end()) factory = it->second.factory;
    }
    // Run without the lock, so a factory may look things up in this table.
    return factory ? factory() : nullptr;
}

DeviceSettingsWindow CDeviceKinds::SetSettingsWindow(int kind, DeviceSettingsWindow window) {
    std::lock_guard<std::mutex> lock(m_lock);
    DeviceSettingsWindow old;
    if (auto it = m_windows.find(kind); it != m_windows.end()) old = std::move(it->second);
    if (window)
        m_windows[kind] = std::move(window);
    else
        m_windows.erase(kind);
    return old;
}

bool CDeviceKinds::HasSettingsWindow(int kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_windows.count(kind) != 0;
}

int CDeviceKinds::ShowSettings(CSerialADC& device) const {
    DeviceSettingsWindow window;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (auto it = m_windows.find(device.GetKind()); it != m_windows.end()) window = it->second;
    }
    // -1 tells a missing window from a cancelled one, which returns 0.
    if (!window) return -1;
    // A modal window can stay open for long; holding the lock here would block every lookup
    // meanwhile.
    return window(device);
}

CDeviceKinds& GetDeviceKinds() {
    // Allocated once and not deleted, so the table stays usable for code that runs during static
    // destruction.
    static CDeviceKinds* const kinds = [] {
        auto* table = new CDeviceKinds;
        RegisterDeviceDrivers(*table);
        return table;
    }();
    return *kinds;
}
