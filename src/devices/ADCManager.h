// The device manager: the list of devices (at most ten), made by kind from
// the per-user settings at start-up and saved back at exit, the lookups of
// devices and channels, and the device toolbars and menus of the main window.
//
// Settings, under "Software\Orvanix\Talvero" of the user hive: "ADCCount",
// and per device the key "ADC_%d" with its kind as "ID" and the device's own
// values.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "base/CommandIds.h"
#include "devices/SerialADC.h"

class CDeviceConnector;

class CSettingsStore;
class wxAuiToolBar;
class wxMenu;
class wxWindow;

// The number of channel c of device d across all devices, and back.
constexpr int GlobalChannel(int device, int channel) { return device * CSerialADC::kMaxChannels + channel; }
constexpr int ChannelToDevice(int global) { return global / CSerialADC::kMaxChannels; }
constexpr int ChannelToIndex(int global) { return global % CSerialADC::kMaxChannels; }
static_assert(CSerialADC::kMaxChannels == cmd::kChannelsPerDevice, "channel commands fold 8 channels per device");

class CADCManager {
public:
    static constexpr int kMaxDevices = 10;

    // A manager over the given user hive (the program's by default).
    explicit CADCManager(CSettingsStore* user = nullptr);
    // Saves and deletes the devices, unless SaveAndDeleteDevices already did.
    virtual ~CADCManager();
    CADCManager(const CADCManager&) = delete;
    CADCManager& operator=(const CADCManager&) = delete;

    // Start-up: rebuilds the list from the settings. A key that cannot be
    // opened or a kind that gives no device is skipped, so later devices move up.
    void Load();
    // Exit: writes "ADCCount" and every device's key, then deletes the devices.
    void SaveAndDeleteDevices();
    // Writes the list as at exit and keeps the devices; false when nothing
    // was written (a stored device could not be created, or the settings
    // cannot be written).
    bool SaveDevices();

    // The factory: a new device of that kind from the table of kinds
    // (CDeviceKinds), null for a kind without a driver.
    virtual std::unique_ptr<CSerialADC> CreateDevice(int kind);
    // Appends a device of that kind; null when ten are listed already, the
    // kind is unknown, no driver makes it or it fails to initialise.
    CSerialADC* AddDevice(int kind);
    // The user's new device: AddDevice, and a sampler or valve linked to the
    // first device that records (CSerialADC::TakeDefaultLink).
    CSerialADC* AddNewDevice(int kind);
    // The first device of the list with recording channels; -1 when none has any.
    int FirstRecordingDevice() const;

    // ---- Changes of the list (GUI thread) --------------------------------------------
    // A device is never deleted while any of its channels records, waits for
    // its start or holds a chromatogram (a window still points at it): those
    // operations then change nothing and return false. A device is
    // disconnected before it leaves the list and deleted outside the lock.
    // Devices behind a removed one, and moved ones, take their new positions
    // as their indices (CSerialADC::SetDeviceIndex); then every device hears
    // how the list changed (CSerialADC::OnDeviceListChanged), so that links
    // to other devices follow them.
    bool RemoveDevice(int index);
    bool RemoveAllDevices();
    // Swaps the device with the one before (index >= 1) or after it.
    bool MoveDeviceUp(int index);
    bool MoveDeviceDown(int index);
    // The window side (built into the GUI library); both return IDOK or IDCANCEL.
    // The device dialog for a new device; on OK the device of the chosen kind
    // is added with the chosen port and extra parameter text.
    int AddDeviceByDialog(wxWindow* parent = nullptr);
    // The device dialog for the device at the index, with the kind list
    // enabled only when allowed and the device's channels are free. On OK a
    // different kind replaces the device by a fresh one of that kind at the
    // same place; then the port and extra parameter text are set.
    int ChangeDevice(bool allowKindChange, int index, wxWindow* parent = nullptr);
    // The device is not connecting and no channel of it records, waits for
    // its start or holds a chromatogram, enabled or not: nothing points at
    // it but the list.
    static bool IsDeviceReleasable(const CSerialADC& device);

    int GetDeviceCount() const { return static_cast<int>(m_devices.size()); }
    CSerialADC* GetDevice(int index) const;
    // Null when the device does not exist or the channel index is outside its channels.
    CADCChannel* GetChannel(int globalChannel) const;
    static wxString GetKindName(int kind);
    // The device's user name, else its kind's name; "???" for no such device.
    wxString GetDeviceName(int index) const;
    bool IsAnyConnected() const;
    // Some device is connecting, for the operator or for another program.
    bool IsAnyConnecting() const;
    bool AllDevicesFree() const;

    // For a driver that chooses a method itself: when the device exists, is
    // connected and the channel is in use, the channel takes the method and
    // the main window gets the command 40340 + global channel (and handles
    // it before this returns). A device thread names itself as from when
    // the channel is another device's: the wait ends, and the command is
    // dropped, when the calling device or the channel's device begins to
    // disconnect or the main window goes away first.
    void SetChannelMethod(int device, int channel, const wxString& method, const CSerialADC* from = nullptr);
    // How commands reach the main window: the main window's handler, which
    // runs on the GUI thread (set by the main window, cleared when it goes).
    void SetCommandSink(std::function<void(int commandId)> sink) {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        m_commandSink = std::move(sink);
    }
    // Any thread: the blocking command to the main window. Returns once the
    // GUI thread has handled it (at once on the GUI thread). A device thread
    // gives its device: it stops waiting, and the command is never carried
    // out, when that device begins to disconnect or the main window goes
    // away first; also, when given, when that other device begins to
    // disconnect. True when the command was handled.
    bool SendCommand(int commandId, const CSerialADC* from = nullptr, const CSerialADC* also = nullptr) const;
    // GUI thread: hands the command to the main window's handler, if any.
    void RunCommand(int commandId) const;

    // A channel began recording with its device commanded to start: every
    // device hears of it (CSerialADC::OnRecordingStarted).
    void NotifyRecordingStarted(int device, int channel);

    // ---- Requests of other programs (GUI thread) -----------------------------------
    // Devices and channels are 0-based indices. Replies go out through the
    // acquisition host (CAcquisitionHost::Broadcast); requests for a device
    // outside the list are ignored or answered with their "no such device" code.
    // Told the device's index when a request begins or ends connecting it
    // (GUI thread), as the operator's connecting tells its own.
    void SetRequestConnectingListener(std::function<void(int device)> listener) {
        m_requestConnectingListener = std::move(listener);
    }
    // Takes a request in the order it came: at once, or, while a request is
    // connecting a device, once that is over (what comes after a connect
    // request finds the device as the request left it).
    void TakeRequest(std::function<void()> request);
    // Prepare, signal and atmospheric pressure: the device's own operation.
    void OnPrepareRequest(int device);
    void OnSignalRequest(int device, int valueNumber);
    void OnAtmospherePressureRequest(int device);
    // connect 1 connects (reply 1, or -3 when it fails), any other value
    // disconnects (reply 0). A device that is not connected gets one attempt
    // on a thread of its own; the reply, and whatever the request does after
    // connecting, come when it is over.
    void OnConnectRequest(int device, int connect);
    // The main window's command 40020 + global channel: the channel starts at
    // once. Only for a device of the list and a channel number 0 to 7.
    void OnStartRequest(int device, int channel);
    // Starts a series of count runs on the channel at once; the reply is the
    // count or a negative code (-4, -3, -5, -7, -6, -2 in the order checked).
    void OnSequenceRequest(int device, int channel, int count);
    // Switches the device to another stream; the reply is the stream or a
    // negative code.
    void OnStreamRequest(int device, int stream);
    // Sets on the channel the method whose name has this CRC-32 and applies it
    // to the device; refusals are answered with -1 to -5.
    void OnMethodRequest(int device, int channel, uint32_t crc);
    // The title of the first method file (in name order) of the methods folder
    // whose name has this CRC-32 (of its code-page-1251 bytes); empty when none.
    static wxString FindMethodByCrc(uint32_t crc);

    // The critical section around the device list and lookups of linked devices.
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    // "Software\Orvanix\Talvero\ADC_<index>".
    static wxString FormatDeviceKey(int index);
    // The store the device keys live in.
    CSettingsStore& GetSettingsStore() const { return m_user; }

    // The window side (built into the GUI library).
    // Fills an empty toolbar: connect 40000 + d, settings 40010 + d, a
    // separator, run method 40100 + global channel for every channel in use.
    void BuildDeviceToolBar(wxAuiToolBar* toolbar, int device) const;
    // The device's popup menu: connect, settings, a separator and a submenu
    // "Канал %d" per channel in use. The caller owns it.
    wxMenu* CreateDeviceMenu(int device) const;
    wxMenu* CreateChannelMenu(int device, int channel) const;
    // Rebuilds the device entries that follow item 33135 and its separator.
    void FillDevicesMenu(wxMenu* menu) const;

private:
    // Replaces the device at the index by a fresh device of the kind (the old
    // one disconnected and deleted); null, with nothing changed, when the new
    // one cannot be made or the old one is not releasable.
    CSerialADC* ReplaceDevice(int index, int kind);
    // Takes the devices from 'first' on their positions as indices.
    void Renumber(size_t first);
    // Tells every device how the list changed (outside the lock: drivers
    // take their own locks, which they may hold while taking this one).
    void NotifyListChanged(const CDeviceListChange& change);
    // Goes on with then(true) once the device is connected: at once when it
    // is, else after one attempt away from the window thread; then(false)
    // when the attempt fails or the operator's own connecting is under way
    // (its attempts are not to be crossed).
    void WhenConnected(int device, std::function<void(bool connected)> then);
    // Ends the requests' connecting and waits for its threads; the requests
    // still waiting are dropped.
    void EndRequestConnecting();
    // Runs the waiting requests until one connects a device.
    void RunRequests();

    CSettingsStore& m_user;
    std::vector<std::unique_ptr<CSerialADC>> m_devices;
    // The connecting of other programs' requests (made on the first).
    std::unique_ptr<CDeviceConnector> m_requestConnector;
    bool m_bRequestConnecting = false;
    std::deque<std::function<void()>> m_requests;  // waiting for it
    std::function<void(int device)> m_requestConnectingListener;
    mutable std::mutex m_sinkLock;
    std::function<void(int)> m_commandSink;
    std::recursive_mutex m_lock;
    bool m_saved = false;
    // Some device of the stored list could not be created: its settings
    // stay in the store untouched, so the list is not written back.
    bool m_bIncompleteList = false;
};

// The device manager's critical section for the length of a scope.
class CManagerLock {
public:
    explicit CManagerLock(CADCManager& manager) : m_manager(manager) { m_manager.Lock(); }
    ~CManagerLock() { m_manager.Unlock(); }
    CManagerLock(const CManagerLock&) = delete;
    CManagerLock& operator=(const CManagerLock&) = delete;

private:
    CADCManager& m_manager;
};

// The program's one device manager; made on first use, its devices saved
// and deleted by the application at exit.
CADCManager& GetADCManager();
