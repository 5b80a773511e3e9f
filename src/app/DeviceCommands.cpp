/*
 * Carries out the commands on devices and channels and supplies their button states, texts and
 * tool tips. A command id holds both the command and the device or channel it is for, and it is
 * split the same way for running, state and text. Connecting goes through the connector, which
 * reports the end of an attempt to OnConnectFinished; until then the device counts as connecting
 * and its channels take no command. The view is told through m_connectingChanged when an attempt
 * starts and when it ends.
 */
#include "app/DeviceCommands.h"

#include "base/CommandIds.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/LinkTrouble.h"

namespace {


// The range of an id: its base and the number added to it.
struct Range {
    int base = 0;
    int number = 0;
};

// The first base not above the id wins, so the bases must stand from the highest down; a lower one
// placed earlier would swallow the ids of those after it. ID_CHANNEL_STOP + 2 gives the base
// ID_CHANNEL_STOP and the number 2. The number is not checked here: callers test the device or
// channel they look up for null.
Range FindRange(int id) {
    static const int bases[] = {cmd::ID_CHANNEL_APPLY_METHOD, cmd::ID_CHANNEL_SHOW,      cmd::ID_CHANNEL_STOP,
                                cmd::ID_CHANNEL_RUN_METHOD,   cmd::ID_CHANNEL_RECORD,    cmd::ID_DEVICE_SETTINGS,
                                cmd::ID_DEVICE_CONNECT};
    for (int base : bases)
        if (id >= base) return {base, id - base};
    return {};
}

const char* kWarningCaption = "Предупреждение";

}  // namespace

// Null for the setup or the log selects the program's shared one.
CDeviceCommands::CDeviceCommands(CADCManager& devices, ProgrammSetup* setup, CLogger* log)
    : m_devices(devices),
      m_setup(setup ? *setup : GetProgrammSetup()),
      m_log(log ? *log : GetLogger()) {}

bool CDeviceCommands::IsDeviceCommand(int id) {
    return id >= cmd::ID_DEVICE_CONNECT && id <= cmd::ID_DEVICE_COMMANDS_LAST;
}

// The result tells whether the id belongs to this class, not whether something was done: a missing
// device or a channel that cannot take the command still gives true.
bool CDeviceCommands::Execute(int id) {
    if (!IsDeviceCommand(id)) return false;
    const Range r = FindRange(id);
    if (r.base == cmd::ID_DEVICE_CONNECT || r.base == cmd::ID_DEVICE_SETTINGS) {
        CSerialADC* device = m_devices.GetDevice(r.number);
        if (!device) return true;
        if (r.base == cmd::ID_DEVICE_CONNECT)
            ToggleConnection(r.number);
        else if (!device->IsConnecting())  // its settings wait until the attempts are over
            device->ShowSettings();
        return true;
    }
    // For channel commands the number counts channels across the devices, not devices.
    CADCChannel* channel = m_devices.GetChannel(r.number);
    // A connecting device's channels take no command until it is connected.
    if (!channel || (channel->GetDevice() && channel->GetDevice()->IsConnecting())) return true;
    // Record, run and apply on a recording channel only bring its window forward.
    if (r.base == cmd::ID_CHANNEL_STOP)
        channel->StopRecording(true);
    else if (r.base == cmd::ID_CHANNEL_SHOW || channel->IsRecording())
        channel->ActivateWindow();
    else if (r.base == cmd::ID_CHANNEL_RECORD)
        channel->StartImmediately();
    else if (r.base == cmd::ID_CHANNEL_RUN_METHOD)
        RunMethod(*channel);
    else if (channel->IsMethodSet() && channel->GetDevice())  // apply the method
        channel->GetDevice()->ApplyMethod(channel);
    return true;
}

// The choice starts with the channel's present method, series and repeat count, and the chooser
// changes it in place. The channel is touched only after the chooser accepted and a method is
// named.
void CDeviceCommands::RunMethod(CADCChannel& channel) {
    CRunChoice choice;
    choice.method = channel.GetMethodPath();
    choice.series = channel.GetSeriesName();
    choice.repeatCount = channel.GetRepeatCount();
    if (!m_chooser || !m_chooser(channel, choice) || choice.method.empty()) return;
    channel.SetMethod(choice.method, choice.series, choice.repeatCount, choice.loadDevSettings);
    // Waiting starts last, so that the channel already has the chosen method when its start comes.
    channel.StartWaiting();
}

// In each pair the first value says whether the command is available, the second whether it is
// shown as on.
CCommandState CDeviceCommands::GetState(int id) const {
    CCommandState state;
    if (!IsDeviceCommand(id)) return state;
    const Range r = FindRange(id);
    if (r.base == cmd::ID_DEVICE_CONNECT || r.base == cmd::ID_DEVICE_SETTINGS) {
        const CSerialADC* device = m_devices.GetDevice(r.number);
        if (!device) return {false, false};
        // Connecting: the button cancels; the link may be up for a moment
        // before the attempt ends, but is not shown so.
        if (device->IsConnecting()) return {r.base == cmd::ID_DEVICE_CONNECT, false};
        // A connected device shows as on, but it cannot be switched off while it records.
        if (r.base == cmd::ID_DEVICE_CONNECT && device->IsConnected()) return {!device->IsRecording(), true};
        return state;
    }
    const CADCChannel* channel = m_devices.GetChannel(r.number);
    if (!channel) return {false, false};
    if (channel->GetDevice() && channel->GetDevice()->IsConnecting()) return {false, false};
    switch (r.base) {
        case cmd::ID_CHANNEL_RECORD:
        case cmd::ID_CHANNEL_RUN_METHOD:
            // The command stays available while recording because Execute then brings the
            // channel's window forward instead of starting again.
            if (channel->IsRecording()) return {true, true};
            // A new recording needs an enabled channel with no document that is not already
            // waiting for its start.
            return {channel->IsEnabled() && !channel->HasDocument() && !channel->IsWaitingForStart(), false};
        case cmd::ID_CHANNEL_STOP:
        case cmd::ID_CHANNEL_SHOW:
            return {channel->IsRecording(), false};
        default:
            return state;
    }
}

// The texts count devices and channels from one, the ids from zero: number 0 is shown as 1.
// Applying a method has no text and gives an empty string.
wxString CDeviceCommands::GetMessageString(int id) const {
    if (!IsDeviceCommand(id)) return wxString();
    const Range r = FindRange(id);
    if (r.base == cmd::ID_DEVICE_CONNECT || r.base == cmd::ID_DEVICE_SETTINGS) {
        const std::string name = m_devices.GetDeviceName(r.number).utf8_string();
        const CSerialADC* device = m_devices.GetDevice(r.number);
        if (r.base == cmd::ID_DEVICE_CONNECT && device && device->IsConnecting())
            return FormatC("Идёт подключение прибора %d (%s); нажмите, чтобы отменить", r.number + 1, name.c_str());
        return FormatStr(r.base == cmd::ID_DEVICE_CONNECT ? 372 : 373, r.number + 1, name.c_str());
    }
    int stringId = 0;
    switch (r.base) {
        case cmd::ID_CHANNEL_RECORD:
            stringId = 369;
            break;
        case cmd::ID_CHANNEL_RUN_METHOD:
            stringId = 368;
            break;
        case cmd::ID_CHANNEL_STOP:
            stringId = 371;
            break;
        case cmd::ID_CHANNEL_SHOW:
            stringId = 370;
            break;
        default:
            return wxString();
    }
    // The running channel number is split into its device and its place within that device, since
    // the text names both.
    const int device = ChannelToDevice(r.number);
    const std::string name = m_devices.GetDeviceName(device).utf8_string();
    return FormatStr(stringId, ChannelToIndex(r.number) + 1, device + 1, name.c_str());
}

wxString CDeviceCommands::GetToolTip(int id) const {
    if (id < cmd::ID_DEVICE_CONNECT || id >= cmd::ID_CHANNEL_APPLY_METHOD) return wxString();
    const wxString text = GetMessageString(id);
    // A text of more than 79 characters gives no tool tip at all rather than a cut one.
    return text.length() > 79 ? wxString() : text;
}

// One command serves three states: an attempt under way is cancelled, a connected device is
// disconnected, and otherwise an attempt is started. The connecting test comes first because the
// link may already be up for a moment during an attempt.
void CDeviceCommands::ToggleConnection(int index) {
    CSerialADC* device = m_devices.GetDevice(index);
    if (!device) return;
    const std::string name = m_devices.GetDeviceName(index).utf8_string();
    if (device->IsConnecting()) {
        m_log.Printf("~ Отмена подключения прибора %d (%s) на %s", index + 1, name.c_str(),
                     device->GetLinkText().utf8_string().c_str());
        CDeviceConnector::Cancel(*device);
        return;
    }
    if (device->IsConnected()) {
        m_log.Printf(". Отключение прибора вручную %d (%s) от %s", index + 1, name.c_str(),
                     device->GetLinkText().utf8_string().c_str());
        // With the confirmation switched off the test ends here and the device is disconnected
        // without a question.
        if (!m_setup.GetConfirmDisconnect() ||
            TalveroMessageBox(U("Вы действительно хотите отключить прибор?"), MB_OKCANCEL | MB_ICONWARNING,
                              U(kWarningCaption)) == IDOK)
            device->Disconnect();
        return;
    }
    std::string line = FormatCStd(". Подключение прибора %d (%s) на %s каналы:", index + 1, name.c_str(),
                                  device->GetLinkText().utf8_string().c_str());
    // Each channel adds its number when in use, else a dash: of four channels with the first and
    // third in use, the line ends in "1-3-".
    for (int c = 0; c < device->GetChannelCount(); ++c)
        line += device->GetChannel(c)->IsInUse() ? FormatCStd("%d", c + 1) : std::string("-");
    // The finished line goes through "%s" because a percent sign in the device's name would
    // otherwise be read as a format.
    m_log.Printf("%s", line.c_str());
    // When the connector does not start, the view is not told of any change. The callback uses
    // this object, which must therefore outlive the attempt.
    if (!m_connector.Start(*device, [this](CSerialADC& d, const CDeviceConnector::Outcome& outcome) {
            OnConnectFinished(d, outcome);
        }))
        return;
    if (m_connectingChanged) m_connectingChanged(index);
}

wxString CDeviceCommands::GetConnectText(int index) const {
    const CSerialADC* device = m_devices.GetDevice(index);
    return device && device->IsConnecting() ? U("&Отменить подключение") : LoadStr(352);
}

// A cancelled attempt is only logged, and a failed one is logged and shown to the user. The view
// is told after every outcome, so that its caption and buttons leave the connecting state.
void CDeviceCommands::OnConnectFinished(CSerialADC& device, const CDeviceConnector::Outcome& outcome) {
    const int index = device.GetDeviceIndex();
    if (outcome.cancelled) {
        const std::string name = m_devices.GetDeviceName(index).utf8_string();
        m_log.Printf("~ Подключение прибора %d (%s) на %s отменено", index + 1, name.c_str(),
                     device.GetLinkText().utf8_string().c_str());
    } else if (outcome.result != ConnectOk) {
        ReportConnectFailure(device, outcome);
    }
    if (m_connectingChanged) m_connectingChanged(index);
}

void CDeviceCommands::ReportConnectFailure(CSerialADC& device, const CDeviceConnector::Outcome& outcome) {
    const int result = outcome.result;
    const int index = device.GetDeviceIndex();
    const std::string name = m_devices.GetDeviceName(index).utf8_string();
    // Why the port did not open (its file, the system's reason, what to
    // do), when the device knows.
    const wxString reason = device.GetPortFailure();
    // A reason from the port is enough for the port message, whatever the result code. Without
    // one, the code must say the port did not open and the device must have no failure text of its
    // own.
    if (!reason.empty() || (result == ConnectPortNotOpened && device.GetConnectFailureText().empty())) {
        const std::string why = reason.empty() ? std::string() : " " + reason.utf8_string();
        // Port numbers are kept from zero: 0 is written as COM1.
        m_log.Printf("! Ошибка подключения прибора %d (%s) на COM%d. Не удается открыть COM-порт.%s", index + 1,
                     name.c_str(), device.GetComPort() + 1, why.c_str());
        TalveroMessageBox(reason.empty() ? LoadStr(210) : LoadStr(210) + "\n\n" + reason, MB_OK | MB_ICONWARNING);
        return;
    }
    // The port opened (or the device has none): the device, where it is
    // reached, what happened and what to check.
    const CConnectFailureReport report = ConnectFailureReport(device, result, outcome.Attempts());
    m_log.Printf("%s", report.logLine.utf8_string().c_str());
    TalveroMessageBox(report.message, MB_OK | MB_ICONWARNING);
}

// A busy channel on any device refuses the closing outright, whatever the settings say. Only after
// that may the user be asked about devices still connected, and then only if the confirmation is
// switched on.
bool CDeviceCommands::MayClose() const {
    for (int i = 0; i < m_devices.GetDeviceCount(); ++i) {
        if (!m_devices.GetDevice(i)->AllChannelsFree()) {
            TalveroMessageBox(IDS_CLOSE_STOP_RECORDING, MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    if (m_setup.GetConfirmDisconnect() && m_devices.IsAnyConnected() &&
        TalveroMessageBox(U("Не все приборы отключены.\nВы действительно хотите завершить работу?"),
                          MB_OKCANCEL | MB_ICONWARNING, U(kWarningCaption)) != IDOK)
        return false;
    return true;
}
