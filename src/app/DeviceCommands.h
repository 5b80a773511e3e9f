// The main window's device and channel commands (ids 40000-40419: the base
// of the action plus the device index or the global channel number), their
// enabled and checked states, their status prompts and tooltips, connecting
// with retries, and the check whether the program may close.
#pragma once
#include <functional>

#include <wx/string.h>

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
    // Waits the given milliseconds between connection attempts.
    using Sleeper = std::function<void(int ms)>;
    // Runs the method chooser for a channel; true with a choice on OK.
    using MethodChooser = std::function<bool(CADCChannel& channel, CRunChoice& choice)>;

    // log and setup: null for the program's own.
    explicit CDeviceCommands(CADCManager& devices, ProgrammSetup* setup = nullptr, CLogger* log = nullptr);

    static bool IsDeviceCommand(int id);
    // Runs a device or channel command; a command for a device or channel
    // that does not exist is ignored. False for an id outside the ranges.
    bool Execute(int id);
    // Enabled and pressed (checked) state of a button or menu item.
    CCommandState GetState(int id) const;
    // Status prompt of a command of the ranges (empty for another id).
    wxString GetMessageString(int id) const;
    // Tooltip of ids 40000-40339: the prompt, none when it is empty or
    // longer than 79 characters.
    wxString GetToolTip(int id) const;

    // Connect or disconnect (command 40000 + device).
    void ToggleConnection(int device);
    // Tries to connect three times, waiting 2000 ms after each failure;
    // reports a failure. Returns the last ConnectResult.
    int ConnectWithRetries(CSerialADC& device);
    // The closing check: false (after the message or the question) when the
    // program must stay open.
    bool MayClose() const;

    void SetSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }
    void SetMethodChooser(MethodChooser chooser) { m_chooser = std::move(chooser); }

    static constexpr int kConnectAttempts = 3;
    static constexpr int kConnectWaitMs = 2000;

private:
    void RunMethod(CADCChannel& channel);

    CADCManager& m_devices;
    ProgrammSetup& m_setup;
    CLogger& m_log;
    Sleeper m_sleep;
    MethodChooser m_chooser;
};
