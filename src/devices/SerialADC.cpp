/*
 * Carries out the part of a device that is the same for every instrument: its channels, saved
 * values, names, messages and the marks of connecting and disconnecting. A connection passes
 * through BeginConnecting, EndConnectAttempts and EndConnecting in that order, and one lock orders
 * them against a CancelConnect from another thread. The name and the last loaded method have a
 * lock of their own, so code here goes through their getters and setters. What differs between
 * instruments is reached through virtual calls and the table of device kinds.
 */
#include "devices/SerialADC.h"

#include <algorithm>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKinds.h"
#include "devices/PortNames.h"

namespace {

constexpr int kMessageLimit = 50;

}  // namespace

CSerialADC::CSerialADC(int channelCount) : m_messages(std::make_unique<MessageFlashing>(kMessageLimit)) {
    // During this constructor a virtual call stays in the base class, so the channels made here
    // are plain CADCChannel objects even if the driver overrides NewChannel.
    if (channelCount != 0) SetChannelCount(channelCount);
    // The function ends in GetKind, which is pure in this class, so it must not be called before
    // the driver's own constructor has been reached.
    m_errors.SetNameSource([this] { return GetDisplayName(); });
}

CSerialADC::~CSerialADC() {
    // The driver's part is already destroyed here, so its StopDeviceThreads is no longer reached.
    CSerialADC::Disconnect();
    JoinDeviceThreads();
}

wxString CSerialADC::DeviceStateText(int state, int attempt) {
    switch (state) {
        case StateStopped: return LoadStr(415);
        case StatePreparing: return LoadStr(428);
        case StateIgnitionPreparing: return LoadStr(416);
        case StateIgnition: return FormatStr(417, attempt);
        case StateSettingUp: return LoadStr(418);
        case StateReady: return LoadStr(413);
        case StatePurging: return LoadStr(419);
        case StateCooling: return LoadStr(431);
        case StateError: return LoadStr(429);
        case StateWaitingForInjection: return LoadStr(430);
        case StateGasEconomy: return LoadStr(603);
        case StateAfterGasEconomy: return LoadStr(604);
        case StatePressureOutOfRange: return LoadStr(432);
        default:
            // States 6 to 15 share one text: 9 gives string 420, while 18 and unknown numbers give
            // an empty text.
            return state >= StateAnalysis && state <= StateAnalysisLast ? LoadStr(420) : wxString();
    }
}

bool CSerialADC::IsReadyForStart() const {
    const int state = GetState();
    // Only state 6 counts here; 7 to 15 are analysis too, but never ready.
    return state == StateReady || (state == StateAnalysis && IsReadyDuringAnalysis());
}

void CSerialADC::SaveSettings(const CRegKey& key) {
    for (const auto& channel : m_channels) channel->SaveSettings(key);
    RegWriteDword(key, "ComPort", static_cast<uint32_t>(m_nComPort));
    RegWriteString(key, "LastLoadMethod", GetLastLoadMethod());
    RegWriteString(key, "DopParam", m_strDopParam);
    RegWriteString(key, "Name", GetName());
}

void CSerialADC::LoadSettings(const CRegKey& key) {
    for (const auto& channel : m_channels) channel->LoadSettings(key);
    // The mask keeps the number within the 256 ports: a stored 258 becomes 2, shown as COM3.
    m_nComPort = static_cast<int>(RegReadDword(key, "ComPort", 2) & 0xFF);
    wxString method;
    RegReadString(method, key, "LastLoadMethod");
    SetLastLoadMethod(method);
    RegReadString(m_strDopParam, key, "DopParam");
    wxString name;
    RegReadString(name, key, "Name");
    SetName(name);
}

void CSerialADC::BeginDisconnect() {
    m_bDisconnecting = true;
    // A run is never left open without its device: it ends with its points.
    for (const auto& channel : m_channels)
        if (channel->IsRecording()) channel->StopRecording(true);
}

void CSerialADC::EndDisconnect() {
    for (const auto& channel : m_channels) channel->SetEnabled(false);
    m_bConnected = false;
    // Cleared last, so IsDisconnecting stays true until every channel is disabled.
    m_bDisconnecting = false;
}

void CSerialADC::BeginConnecting() {
    m_errors.Clear();
    std::lock_guard<std::mutex> lock(m_connectingLock);
    m_bConnectCancelled = false;
    m_bConnectAttempts = true;
    m_bConnecting = true;
}

bool CSerialADC::EndConnectAttempts() {
    // Under the lock a cancel comes either before this, and is returned, or after it, and finds no
    // attempts to end. IsConnecting stays true until EndConnecting.
    std::lock_guard<std::mutex> lock(m_connectingLock);
    m_bConnectAttempts = false;
    return m_bConnectCancelled;
}

void CSerialADC::EndConnecting() {
    std::lock_guard<std::mutex> lock(m_connectingLock);
    m_bConnectAttempts = false;
    m_bConnectCancelled = false;
    m_bConnecting = false;
}

void CSerialADC::CancelConnect() {
    std::lock_guard<std::mutex> lock(m_connectingLock);
    if (!m_bConnectAttempts) return;
    m_bConnectCancelled = true;
    // Runs with m_connectingLock held, so an override must not call CancelConnect or the
    // connecting steps, which take the same lock.
    OnConnectCancelled();
}

void CSerialADC::OnConnectCancelled() { m_port.Cancel(); }

bool CSerialADC::Init(int deviceIndex) {
    SetDeviceIndex(deviceIndex);
    m_bConnected = false;
    return true;
}

wxString CSerialADC::GetLinkText() const { return CPortNames::PortName(GetComPort()); }

wxString CSerialADC::GetLinkPlace() const {
    if (IsOnNetwork()) return GetLinkText();
    // Port 4 without a stored file gives "COM5 (/dev/ttyS4)"; port 69 without one has no default
    // either and gives just "COM70".
    const wxString file = GetPortNames().GetPath(GetComPort());
    const wxString name = CPortNames::PortName(GetComPort());
    return file.empty() ? name : name + " (" + file + ")";
}

bool CSerialADC::IsOnNetwork() const { return GetDeviceKinds().TcpPort(GetKind()) != 0; }

wxString CSerialADC::NotConnectedText() { return U("Прибор не подключён"); }

wxString CSerialADC::GetName() const {
    std::lock_guard<std::mutex> lock(m_nameLock);
    return m_strName;
}

void CSerialADC::SetName(const wxString& name) {
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_strName = name;
}

wxString CSerialADC::GetLastLoadMethod() const {
    std::lock_guard<std::mutex> lock(m_nameLock);
    return m_strLastLoadMethod;
}

void CSerialADC::SetLastLoadMethod(const wxString& method) {
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_strLastLoadMethod = method;
}

wxString CSerialADC::GetDisplayName() const {
    const wxString name = GetName();
    return name.empty() ? GetDeviceKinds().GetName(GetKind()) : name;
}

void CSerialADC::ShowSettings() {
    // A negative result means that no window was opened.
    if (GetDeviceKinds().ShowSettings(*this) >= 0) return;
    const std::string name = GetDisplayName().utf8_string();
    Log().Printf("Прибор %d (%s): окна настроек нет", GetDeviceIndex() + 1, name.c_str());
}

int CSerialADC::SetChannelCount(int n) {
    if (n >= 0) {
        // With 3 channels and n = 12, n becomes 8, the resize keeps the 3 and the loop adds 5. The
        // resize only ever shrinks, because growing that way would add null pointers. A negative n
        // leaves the array as it is, but the channels are still initialised again.
        n = std::min(n, kMaxChannels);
        m_channels.resize(std::min<size_t>(m_channels.size(), static_cast<size_t>(n)));
        while (static_cast<int>(m_channels.size()) < n) m_channels.push_back(NewChannel());
    }
    for (size_t i = 0; i < m_channels.size(); ++i) m_channels[i]->Init(static_cast<int>(i), this);
    return GetChannelCount();
}

CADCChannel* CSerialADC::GetChannel(int index) const {
    if (index < 0 || index >= GetChannelCount()) return nullptr;
    // The device keeps ownership; the pointer dies when SetChannelCount shrinks the array past it.
    return m_channels[static_cast<size_t>(index)].get();
}

bool CSerialADC::AllChannelsFree() const {
    // Disabled channels are passed over, so a device with none enabled counts as free.
    return std::none_of(m_channels.begin(), m_channels.end(),
                        [](const auto& c) { return c->IsEnabled() && !c->IsStartAllowed(); });
}

bool CSerialADC::IsRecording() const {
    return std::any_of(m_channels.begin(), m_channels.end(),
                       [](const auto& c) { return c->IsEnabled() && c->IsRecording(); });
}

void CSerialADC::ConfirmStartChannels(int mask) {
    // The limit of 32 keeps the shift within the bits of an int. Mask 5 looks at channels 0 and 2.
    for (int i = 0; i < GetChannelCount() && i < 32; ++i) {
        if (!(mask & (1 << i))) continue;
        CADCChannel* channel = GetChannel(i);
        if (channel->IsInUse() && !channel->IsRecording() && channel->IsWaitingForStart()) channel->ConfirmStart();
    }
}

void CSerialADC::PlayEventSound(int sound) const {
    if (!GetProgrammSetup().GetUseSound()) return;
    static const char* const files[] = {"start.wav", "stop.wav", "ready.wav"};
    // Keeps the index inside the table, whose order must follow the Sound values.
    if (sound < SoundStart || sound > SoundReady) return;
    GetAcquisitionHost().PlaySound(files[sound]);
}

void CSerialADC::LogMessage(int type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VFormatCStd(format, args);
    va_end(args);
    // Index 0 is written as 1, and a device outside a list (index -1) as 0.
    m_messages->AddMessage(type, wxString::FromUTF8("Прибор ") + FormatC("%d: ", m_nDeviceIndex + 1) +
                                     wxString::FromUTF8(text.c_str()));
}

void CSerialADC::SetMessageLog(CLogger* log) {
    // The old list is destroyed with its messages, so a reference taken earlier from GetMessages
    // is no longer valid.
    m_messages = std::make_unique<MessageFlashing>(kMessageLimit, log);
    m_errors.SetLog(log);
    m_pLog = log;
}
