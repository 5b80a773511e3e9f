#include "devices/ADCManager.h"

#include "base/CommandIds.h"
#include "base/NumberFormat.h"
#include "base/Logger.h"
#include "base/SettingsStore.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/demo/Dummy.h"

CADCManager::CADCManager(CSettingsStore* user) : m_user(user ? *user : CSettingsStore::User()) {}

CADCManager::~CADCManager() {
    if (!m_saved) SaveAndDeleteDevices();
}

wxString CADCManager::FormatDeviceKey(int index) { return wxString(kTalveroKey) + FormatC("\\ADC_%d", index); }

void CADCManager::Load() {
    uint32_t count = 0;
    {
        CRegKey key;
        if (!key.Create(m_user, kTalveroKey)) return;
        count = std::min<uint32_t>(RegReadDword(key, "ADCCount", 0), kMaxDevices);
    }
    for (uint32_t i = 0; i < count; ++i) {
        CRegKey key;
        if (!key.Create(m_user, FormatDeviceKey(static_cast<int>(i)))) continue;
        const int kind = static_cast<int>(RegReadDword(key, "ID", 0));
        if (CSerialADC* device = AddDevice(kind)) {
            device->LoadSettings(key);
        } else {
            m_bIncompleteList = true;
            GetLogger().Printf("! Прибор %d (%s) не создан; список приборов не будет перезаписан", static_cast<int>(i) + 1,
                               GetDeviceKindName(kind).utf8_string().c_str());
        }
    }
    m_saved = false;
}

void CADCManager::SaveAndDeleteDevices() {
    m_saved = true;
    if (m_bIncompleteList) {
        // Writing the shorter list would renumber the devices over the keys
        // of the ones that could not be created and lose their settings.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_devices.clear();
        return;
    }
    {
        CRegKey key;
        if (!key.Create(m_user, kTalveroKey)) {
            m_devices.clear();
            return;
        }
        RegWriteDword(key, "ADCCount", static_cast<uint32_t>(m_devices.size()));
    }
    for (size_t i = 0; i < m_devices.size(); ++i) {
        CSerialADC& device = *m_devices[i];
        const wxString path = FormatDeviceKey(static_cast<int>(i));
        if (device.ClearKeyOnSave()) m_user.DeleteKey(path);
        CRegKey key;
        if (!key.Create(m_user, path)) continue;
        RegWriteDword(key, "ID", static_cast<uint32_t>(device.GetKind()));
        device.SaveSettings(key);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_devices.clear();
}

std::unique_ptr<CSerialADC> CADCManager::CreateDevice(int kind) {
    switch (kind) {
        case DeviceDemo: return std::make_unique<CDummy>();
        default: return nullptr;
    }
}

CSerialADC* CADCManager::AddDevice(int kind) {
    if (GetDeviceCount() >= kMaxDevices || kind < 0 || kind >= DeviceKindCount) return nullptr;
    std::unique_ptr<CSerialADC> device = CreateDevice(kind);
    if (!device) return nullptr;
    device->SetKind(kind);
    if (!device->Init(GetDeviceCount())) return nullptr;
    device->SetManager(this);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_devices.push_back(std::move(device));
    return m_devices.back().get();
}

CSerialADC* CADCManager::GetDevice(int index) const {
    if (index < 0 || index >= GetDeviceCount()) return nullptr;
    return m_devices[static_cast<size_t>(index)].get();
}

CADCChannel* CADCManager::GetChannel(int globalChannel) const {
    if (globalChannel < 0) return nullptr;
    const CSerialADC* device = GetDevice(ChannelToDevice(globalChannel));
    return device ? device->GetChannel(ChannelToIndex(globalChannel)) : nullptr;
}

wxString CADCManager::GetKindName(int kind) { return GetDeviceKindName(kind); }

wxString CADCManager::GetDeviceName(int index) const {
    const CSerialADC* device = GetDevice(index);
    return device ? device->GetDisplayName() : wxString("???");
}

bool CADCManager::IsAnyConnected() const {
    return std::any_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return d->IsConnected(); });
}

bool CADCManager::AllDevicesFree() const {
    return std::all_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return d->AllChannelsFree(); });
}

void CADCManager::SetChannelMethod(int device, int channel, const wxString& method) {
    CSerialADC* dev = GetDevice(device);
    if (!dev || !dev->IsConnected()) return;
    CADCChannel* ch = dev->GetChannel(channel);
    if (!ch || !ch->IsInUse()) return;
    ch->SetMethod(method, wxString(), 1, true);
    SendCommand(cmd::ID_CHANNEL_APPLY_METHOD + GlobalChannel(device, channel));
}

bool CADCManager::SendCommand(int commandId, const CSerialADC* from) const {
    return GetAcquisitionHost().RunOnGui([this, commandId] { RunCommand(commandId); },
                                         [this, from] {
                                             std::lock_guard<std::mutex> lock(m_sinkLock);
                                             return !m_commandSink || (from && from->IsDisconnecting());
                                         });
}

void CADCManager::RunCommand(int commandId) const {
    std::function<void(int)> sink;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        sink = m_commandSink;
    }
    if (sink) sink(commandId);
}

void CADCManager::NotifyRecordingStarted(int device, int channel) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const auto& d : m_devices) d->OnRecordingStarted(device, channel);
}

CADCManager& GetADCManager() {
    // Never destroyed by itself: the application saves and deletes the
    // devices as the last step of its exit.
    static CADCManager* const manager = new CADCManager();
    return *manager;
}
