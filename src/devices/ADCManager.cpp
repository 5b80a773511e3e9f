/*
 * Keeps the ordered list of acquisition devices, from loading it out of the settings store to
 * saving and deleting it, and passes commands from device threads to the main window. A device's
 * position is also its index, the number in its settings key and the base of its global channel
 * numbers, so changes of order renumber the devices. The list is altered under m_lock, while slow
 * or re-entrant work such as disconnecting, deleting and telling devices of a changed order stays
 * outside it. Load belongs before a save, since SaveDevices writes whatever the list holds, even
 * nothing. The command handler has its own lock, m_sinkLock.
 */
#include "devices/ADCManager.h"

#include <algorithm>

#include "base/CommandIds.h"
#include "base/NumberFormat.h"
#include "base/Logger.h"
#include "base/SettingsStore.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceConnector.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/DeviceListChange.h"

// Only a reference to the store is kept, so a store passed in must outlive the manager, whose
// destructor may still write to it.
CADCManager::CADCManager(CSettingsStore* user) : m_user(user ? *user : CSettingsStore::User()) {}

CADCManager::~CADCManager() {
    EndRequestConnecting();
    if (!m_saved) SaveAndDeleteDevices();
}

void CADCManager::EndRequestConnecting() {
    // The connector goes first: ending it waits for its threads, so no attempt is still running
    // when the flag and the queue are cleared. Calling this again is harmless.
    m_requestConnector.reset();
    m_bRequestConnecting = false;
    m_requests.clear();
}

wxString CADCManager::FormatDeviceKey(int index) { return wxString(kTalveroKey) + FormatC("\\ADC_%d", index); }

void CADCManager::Load() {
    uint32_t count = 0;
    {
        CRegKey key;
        if (!key.Create(m_user, kTalveroKey)) return;
        // A missing count reads as 0 and gives an empty list; a stored 25 is cut to 10.
        count = std::min<uint32_t>(RegReadDword(key, "ADCCount", 0), kMaxDevices);
    }
    for (uint32_t i = 0; i < count; ++i) {
        CRegKey key;
        if (!key.Create(m_user, FormatDeviceKey(static_cast<int>(i)))) continue;
        const int kind = static_cast<int>(RegReadDword(key, "ID", 0));
        // The device takes the next free position, not i: if ADC_1 of three is skipped, the device
        // from ADC_2 gets index 1.
        if (CSerialADC* device = AddDevice(kind)) {
            device->LoadSettings(key);
        } else {
            m_bIncompleteList = true;
            GetLogger().Printf("! Прибор %d (%s) не создан; список приборов не будет перезаписан", static_cast<int>(i) + 1,
                               GetKindName(kind).utf8_string().c_str());
        }
    }
    // The list now has something to write, so the destructor must save it unless
    // SaveAndDeleteDevices runs first.
    m_saved = false;
}

void CADCManager::SaveAndDeleteDevices() {
    EndRequestConnecting();
    // Keeps the destructor from saving again, when the list is already empty and would be stored
    // as a count of 0.
    m_saved = true;
    SaveDevices();
    std::vector<std::unique_ptr<CSerialADC>> devices;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        devices.swap(m_devices);
    }
    // Deleted outside the lock: a device's threads end in its destructor.
}

bool CADCManager::SaveDevices() {
    // Writing the shorter list would renumber the devices over the keys of
    // the ones that could not be created and lose their settings.
    if (m_bIncompleteList) return false;
    {
        CRegKey key;
        if (!key.Create(m_user, kTalveroKey)) return false;
        // The count decides what Load reads: with 3, only ADC_0 to ADC_2. Keys left by a longer
        // list stay in the store but are not looked at.
        RegWriteDword(key, "ADCCount", static_cast<uint32_t>(m_devices.size()));
    }
    for (size_t i = 0; i < m_devices.size(); ++i) {
        CSerialADC& device = *m_devices[i];
        const wxString path = FormatDeviceKey(static_cast<int>(i));
        // Must precede Create, which makes the key anew; otherwise values the device no longer
        // writes would remain.
        if (device.ClearKeyOnSave()) m_user.DeleteKey(path);
        CRegKey key;
        if (!key.Create(m_user, path)) continue;
        // The manager stores the kind itself because Load needs it before there is a device to
        // read the rest.
        RegWriteDword(key, "ID", static_cast<uint32_t>(device.GetKind()));
        device.SaveSettings(key);
    }
    return true;
}

bool CADCManager::IsDeviceReleasable(const CSerialADC& device) {
    if (device.IsConnecting()) return false;  // its connecting thread holds it
    for (int c = 0; c < device.GetChannelCount(); ++c) {
        const CADCChannel* channel = device.GetChannel(c);
        if (channel->IsRecording() || channel->IsWaitingForStart() || channel->HasDocument()) return false;
    }
    // A device without channels gets here as soon as it is not connecting.
    return true;
}

void CADCManager::Renumber(size_t first) {
    for (size_t i = first; i < m_devices.size(); ++i) m_devices[i]->SetDeviceIndex(static_cast<int>(i));
}

void CADCManager::NotifyListChanged(const CDeviceListChange& change) {
    for (const auto& device : m_devices) device->OnDeviceListChanged(change);
}

namespace {

// The devices' names as the lists show them, by index.
std::vector<wxString> DeviceNames(const std::vector<std::unique_ptr<CSerialADC>>& devices) {
    std::vector<wxString> names;
    for (const auto& device : devices) names.push_back(device->GetDisplayName());
    return names;
}

}  // namespace

bool CADCManager::RemoveDevice(int index) {
    CSerialADC* device = GetDevice(index);
    if (!device || !IsDeviceReleasable(*device)) return false;
    // Its threads end before it leaves the list (they may take the lock).
    if (device->IsConnected()) device->Disconnect();
    // Maps each old index to its new one, -1 for the device that goes. Removing index 1 of four
    // gives 0, -1, 1, 2.
    std::vector<int> moved(m_devices.size());
    for (size_t i = 0; i < moved.size(); ++i) moved[i] = static_cast<int>(i) - (static_cast<int>(i) > index);
    moved[static_cast<size_t>(index)] = -1;
    // Built before the list changes, so the names are in the old order and match the old indices
    // of the map.
    const CDeviceListChange change(std::move(moved), DeviceNames(m_devices));
    // Declared outside the locked block, so the device is deleted on return, after the lock is
    // released and the others have been told.
    std::unique_ptr<CSerialADC> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        gone = std::move(m_devices[static_cast<size_t>(index)]);
        // The move left an empty slot; erasing it under the same lock keeps other holders of the
        // lock from meeting a null device.
        m_devices.erase(m_devices.begin() + index);
        Renumber(static_cast<size_t>(index));
    }
    NotifyListChanged(change);
    return true;
}

bool CADCManager::RemoveAllDevices() {
    // All devices are checked before the first is disconnected, so a single busy one leaves the
    // whole list as it was. An empty list passes.
    if (!std::all_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return IsDeviceReleasable(*d); }))
        return false;
    for (const auto& device : m_devices)
        if (device->IsConnected()) device->Disconnect();
    std::vector<std::unique_ptr<CSerialADC>> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        gone.swap(m_devices);
    }
    return true;
}

bool CADCManager::MoveDeviceUp(int index) {
    if (index < 1 || index >= GetDeviceCount()) return false;
    // A connecting thread holds the device under its index: the list keeps its order meanwhile.
    if (GetDevice(index)->IsConnecting() || GetDevice(index - 1)->IsConnecting()) return false;
    std::vector<int> moved(m_devices.size());
    for (size_t i = 0; i < moved.size(); ++i) moved[i] = static_cast<int>(i);
    // Moving index 2 of three up gives the map 0, 2, 1.
    std::swap(moved[static_cast<size_t>(index) - 1], moved[static_cast<size_t>(index)]);
    const CDeviceListChange change(std::move(moved), DeviceNames(m_devices));
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        std::swap(m_devices[static_cast<size_t>(index) - 1], m_devices[static_cast<size_t>(index)]);
        Renumber(static_cast<size_t>(index) - 1);
    }
    NotifyListChanged(change);
    return true;
}

// Moving down is moving the next device up. For the last device index + 1 equals the count, which
// MoveDeviceUp refuses.
bool CADCManager::MoveDeviceDown(int index) { return MoveDeviceUp(index + 1); }

CSerialADC* CADCManager::ReplaceDevice(int index, int kind) {
    CSerialADC* old = GetDevice(index);
    if (!old || !IsDeviceReleasable(*old) || kind < 0 || kind >= DeviceKindCount) return nullptr;
    // The new device is made and initialised completely before the old one is touched, so a
    // failure leaves the old one connected and listed.
    std::unique_ptr<CSerialADC> device = CreateDevice(kind);
    if (!device) return nullptr;
    device->SetKind(kind);
    if (!device->Init(index)) return nullptr;
    device->SetManager(this);
    if (old->IsConnected()) old->Disconnect();
    std::unique_ptr<CSerialADC> gone;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        gone = std::move(m_devices[static_cast<size_t>(index)]);
        // The position stays the same, so no other device needs renumbering or a notice of a
        // changed list.
        m_devices[static_cast<size_t>(index)] = std::move(device);
    }
    // A fresh device of the new kind: a sampler or valve links as a new one does.
    CSerialADC* fresh = GetDevice(index);
    // Looked up after the exchange, so the first recording device may be the fresh one itself; -1
    // is passed when there is none.
    fresh->TakeDefaultLink(FirstRecordingDevice());
    return fresh;
}

std::unique_ptr<CSerialADC> CADCManager::CreateDevice(int kind) { return GetDeviceKinds().Create(kind); }

CSerialADC* CADCManager::AddDevice(int kind) {
    if (GetDeviceCount() >= kMaxDevices || kind < 0 || kind >= DeviceKindCount) return nullptr;
    std::unique_ptr<CSerialADC> device = CreateDevice(kind);
    if (!device) return nullptr;
    device->SetKind(kind);
    // The current count is the index the device will have once appended: with three listed it is
    // 3.
    if (!device->Init(GetDeviceCount())) return nullptr;
    device->SetManager(this);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_devices.push_back(std::move(device));
    // The pointer stays valid when the vector grows, since only the owning pointers move, and ends
    // with the device's removal or replacement.
    return m_devices.back().get();
}

CSerialADC* CADCManager::AddNewDevice(int kind) {
    CSerialADC* device = AddDevice(kind);
    if (device) device->TakeDefaultLink(FirstRecordingDevice());
    return device;
}

int CADCManager::FirstRecordingDevice() const {
    for (int d = 0; d < GetDeviceCount(); ++d)
        if (m_devices[static_cast<size_t>(d)]->GetChannelCount() > 0) return d;
    return -1;
}

// Takes no lock itself; a device thread has to hold m_lock for as long as the list must not change
// under the pointer, as SetChannelMethod does.
CSerialADC* CADCManager::GetDevice(int index) const {
    if (index < 0 || index >= GetDeviceCount()) return nullptr;
    return m_devices[static_cast<size_t>(index)].get();
}

CADCChannel* CADCManager::GetChannel(int globalChannel) const {
    // Needed because integer division rounds towards zero: -1 / 8 is 0 and would pick device 0.
    // With 8 channels per device, 19 is device 2, channel 3.
    if (globalChannel < 0) return nullptr;
    const CSerialADC* device = GetDevice(ChannelToDevice(globalChannel));
    return device ? device->GetChannel(ChannelToIndex(globalChannel)) : nullptr;
}

wxString CADCManager::GetKindName(int kind) { return GetDeviceKinds().GetName(kind); }

wxString CADCManager::GetDeviceName(int index) const {
    const CSerialADC* device = GetDevice(index);
    return device ? device->GetDisplayName() : wxString("???");
}

bool CADCManager::IsAnyConnected() const {
    return std::any_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return d->IsConnected(); });
}

bool CADCManager::IsAnyConnecting() const {
    return std::any_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return d->IsConnecting(); });
}

bool CADCManager::AllDevicesFree() const {
    // True for an empty list, whereas the two checks above are false for one.
    return std::all_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return d->AllChannelsFree(); });
}

void CADCManager::SetChannelMethod(int device, int channel, const wxString& method, const CSerialADC* from) {
    CSerialADC* dev = nullptr;
    {
        // Looked up and set under the lock, so that the list cannot change
        // meanwhile; the main window's wait comes after leaving it.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        dev = GetDevice(device);
        if (!dev || !dev->IsConnected()) return;
        CADCChannel* ch = dev->GetChannel(channel);
        if (!ch || !ch->IsInUse()) return;
        ch->SetMethod(method, wxString(), 1, true);
    }
    // Sent without m_lock, because the GUI thread may need it while this thread waits. Device 2,
    // channel 3 adds 2 * 8 + 3 = 19 to the command's base.
    SendCommand(cmd::ID_CHANNEL_APPLY_METHOD + GlobalChannel(device, channel), dev, from);
}

bool CADCManager::SendCommand(int commandId, const CSerialADC* from, const CSerialADC* also) const {
    // The first function is the work for the GUI thread, the second tells when to give up: no
    // handler is set, or either given device is disconnecting. Null devices are left out of the
    // test.
    return GetAcquisitionHost().RunOnGui([this, commandId] { RunCommand(commandId); },
                                         [this, from, also] {
                                             std::lock_guard<std::mutex> lock(m_sinkLock);
                                             return !m_commandSink || (from && from->IsDisconnecting()) ||
                                                    (also && also->IsDisconnecting());
                                         });
}

void CADCManager::RunCommand(int commandId) const {
    std::function<void(int)> sink;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        // The handler is copied and called after the lock is released: m_sinkLock is not
        // recursive, and a handler that sends a command or replaces the sink would lock it again.
        sink = m_commandSink;
    }
    if (sink) sink(commandId);
}

void CADCManager::NotifyRecordingStarted(int device, int channel) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The device that records is told as well. The lock is recursive, so a driver may look up a
    // linked device under it from here.
    for (const auto& d : m_devices) d->OnRecordingStarted(device, channel);
}

// The first call makes the manager over the program's own user store; the language guarantees this
// happens once even if several threads arrive together.
CADCManager& GetADCManager() {
    // Never destroyed by itself: the application saves and deletes the
    // devices as the last step of its exit.
    static CADCManager* const manager = new CADCManager();
    return *manager;
}
