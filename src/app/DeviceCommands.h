// The main window's device and channel commands (ids 40000-40419: the base
// of the action plus the device index or the global channel number), their
// enabled and checked states, their status prompts and tooltips, connecting
// with retries away from the window thread, and the check whether the
// program may close.
#pragma once
#include <functional>

#include <wx/string.h>

#include "devices/DeviceConnector.h"

class CADCChannel;
class CADCManager;
class CLogger;
class CSerialADC;
class ProgrammSetup;

struct CCommandState {
    bool enabled = true;
    bool checked = false;
    bool operator==(const CCommandState&) const = default;
};

// What the operator chose in the method chooser for a run on a channel.
struct CRunChoice {
    wxString method;
    wxString series;
    int repeatCount = 1;
    bool loadDevSettings = true;
};

class CDeviceCommands {
public:
    // Runs the method chooser for a channel; true with a choice on OK.
    using MethodChooser = std::function<bool(CADCChannel& channel, CRunChoice& choice)>;

    // log and setup: null for the program's own.
    explicit CDeviceCommands(CADCManager& devices, ProgrammSetup* setup = nullptr, CLogger* log = nullptr);

    static bool IsDeviceCommand(int id);
    // Runs a device or channel command; a command for a device or channel
    // that does not exist is ignored. False for an id outside the ranges.
    bool Execute(int id);
    // Enabled and pressed (checked) state of a button or menu item. While
    // its device is connecting, the connect command (which cancels then) is
    // enabled and not pressed, and the device's other commands are disabled.
    CCommandState GetState(int id) const;
    // Status prompt of a command of the ranges (empty for another id); the
    // connect command's says so while its device is connecting.
    wxString GetMessageString(int id) const;
    // Tooltip of ids 40000-40339: the prompt, none when it is empty or
    // longer than 79 characters.
    wxString GetToolTip(int id) const;

    // Connect, disconnect or, while the device is connecting, cancel the
    // connecting (command 40000 + device). Connecting runs away from the
    // window thread: up to three attempts, 2000 ms apart on the host's
    // clock (CDeviceConnector); a failure is reported once they are over.
    void ToggleConnection(int device);
    // The text of the connect command's menu item: "&Подключить", or
    // "&Отменить подключение" while the device is connecting.
    wxString GetConnectText(int device) const;
    // Some device is connecting.
    bool IsConnecting() const { return m_connector.IsBusy(); }
    // Cancels every connecting; their outcomes still arrive.
    void CancelConnecting() { m_connector.CancelAll(); }
    // The closing check: false (after the message or the question) when the
    // program must stay open.
    bool MayClose() const;

    void SetMethodChooser(MethodChooser chooser) { m_chooser = std::move(chooser); }
    // Told on the GUI thread when a device begins or ends connecting, after
    // its outcome was reported.
    void SetConnectingListener(std::function<void(int device)> listener) { m_connectingChanged = std::move(listener); }

private:
    void RunMethod(CADCChannel& channel);
    // The outcome of a connecting: the failure's message and log line.
    void OnConnectFinished(CSerialADC& device, const CDeviceConnector::Outcome& outcome);
    void ReportConnectFailure(CSerialADC& device, const CDeviceConnector::Outcome& outcome);

    CADCManager& m_devices;
    ProgrammSetup& m_setup;
    CLogger& m_log;
    MethodChooser m_chooser;
    std::function<void(int)> m_connectingChanged;
    CDeviceConnector m_connector;
};
