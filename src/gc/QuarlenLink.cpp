// The gas chromatograph's link: the baud-rate probe, the receive and send
// threads, the start of the exchange, the start-up sequence that turns the
// first packets into a known composition, and the end of the link.
#include <algorithm>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/LinkTrouble.h"
#include "devices/SerialPort.h"
#include "devices/SerialStorehouse.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenBoards.h"
#include "gc/QuarlenDetector.h"

namespace {

constexpr uint32_t kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
// The probe of one rate: how long and how many bytes at most.
constexpr uint64_t kProbeMs = 1000;
constexpr int kProbeBytes = 700;
// The link's silence limit and the thread's pauses.
constexpr uint32_t kSilenceMs = 6000;
constexpr uint64_t kSendPauseMs = 50;
constexpr uint64_t kBroadcastPauseMs = 300;
constexpr uint64_t kFlagPollMs = 100;
// The composition watchdog.
constexpr uint64_t kCompositionMs = 120000;
// The type code of the two-crane blocks, created after the others.
constexpr int kTwoCraneType = 18;

// The sync pattern of the probe: a 138-byte status packet or an 11-byte
// reply followed by the next packet's two sync bytes.
class CSyncMatcher {
public:
    // True when the byte completes a packet and the next sync.
    bool Take(uint8_t b) {
        if (b == kGcSync && (m_p == 139 || m_p == 12)) return true;
        const bool sync = b == kGcSync;
        const bool longOk = ((m_p == 0 || m_p == 1 || m_p == 138) && sync) || (m_p >= 2 && m_p <= 137);
        const bool shortOk = ((m_p == 0 || m_p == 1 || m_p == 11) && sync) || (m_p >= 2 && m_p <= 10);
        m_p = longOk || shortOk ? m_p + 1 : 0;
        return false;
    }

private:
    int m_p = 0;
};

}  // namespace

// ---- The probe ----

bool CQuarlen::ApplyLine(uint32_t baud) {
    CSerialPort& port = GetPort();
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            termios state{};
            port.GetState(state);
            CSerialPort::SetLine(state, baud, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                                 CSerialPort::NoFlowControl);
            port.SetState(state);
            port.SetDTR();
            return true;
        } catch (const CSerialException&) {
            uint32_t errors = 0;
            try {
                port.ClearError(errors);
            } catch (const CSerialException&) {
            }
            GetAcquisitionHost().WaitMs(10);
        }
    }
    return false;
}

bool CQuarlen::ProbeAt(uint32_t baud, int& heard) {
    CSerialPort& port = GetPort();
    try {
        port.Purge(kPurgeAll);
        port.SetMask(EV_RXCHAR);
    } catch (const CSerialException&) {
        return false;
    }
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t began = host.MonotonicMs();
    CSyncMatcher matcher;
    int received = 0;
    uint8_t chunk[kReadChunk];
    (void)baud;
    bool lastLook = false;
    try {
        for (;;) {
            // The time is taken before the input is looked at: what came
            // within the wait is looked at even when this thread gets its
            // turn only after the wait has run out.
            const uint64_t waited = host.MonotonicMs() - began;
            for (;;) {
                const uint32_t queued = port.GetQueuedCount();
                if (queued == 0) break;
                const uint32_t n = port.Read(chunk, std::min<uint32_t>(queued, kReadChunk));
                if (n == 0) break;
                for (uint32_t i = 0; i < n; ++i)
                    if (matcher.Take(chunk[i])) return true;
                received += static_cast<int>(n);
                heard += static_cast<int>(n);
            }
            if (lastLook || received >= kProbeBytes) return false;
            bool cancelled = false;  // the connecting was cancelled
            if (waited >= kProbeMs) {
                // The count of queued bytes leaves out what the line has
                // received but the system has yet to hand to the port, which
                // a loaded machine may do late; a look at the port hands it
                // over. One more reading, then the probe gives up.
                lastLook = true;
                port.WaitForData(0, &cancelled);
                if (cancelled) return false;
                continue;
            }
            if (!port.WaitForData(CAcquisitionHost::WaitSliceMs(kProbeMs - waited), &cancelled) && cancelled)
                return false;
        }
    } catch (const CSerialException&) {
    }
    return false;
}

bool CQuarlen::ConfigurePort(int) {
    int heard = 0;
    for (const uint32_t baud : {19200u, 9600u}) {
        try {
            uint32_t errors = 0;
            GetPort().ClearError(errors);
        } catch (const CSerialException&) {
        }
        if (!ApplyLine(baud)) {  // the other rate is not tried
            NoteConnectFailure(LineRefusedText(static_cast<int>(baud)));
            return false;
        }
        if (ProbeAt(baud, heard)) return true;
    }
    // What the probe missed: silence, or bytes that were no packets.
    NoteConnectFailure(ProbeMissText(heard, 19200, 9600, kProbeMs, "пакетов хроматографа"));
    return false;
}

// ---- The threads ----

bool CQuarlen::StartReader() {
    m_bExchangeStarted = false;
    m_bStopSending = false;
    m_readerState = 0;
    if (!StartDeviceThread([this] { ReceiveLoop(); })) {
        Disconnect();
        return false;
    }
    m_readerState.wait(0);
    if (m_readerState == 2) {
        Disconnect();
        return false;
    }
    if (!StartDeviceThread([this] { SendLoop(); })) {
        Disconnect();
        return false;
    }
    for (int c = 0; c < kChannels; ++c) GetChannel(c)->SetEnabled(true);
    StartExchange();
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    m_threadsStartMs = now;
    m_lastStatusLine = now;
    m_lastBreakMs = now;
    if (m_rovel.IsUsed()) m_rovel.Open();
    m_bLinkUp = true;
    m_bExchangeStarted = true;
    return true;
}

void CQuarlen::ReceiveLoop() {
    m_readerState = 1;
    m_readerState.notify_all();
    const CAcquisitionHost& host = GetAcquisitionHost();
    while (!m_bExchangeStarted && m_bConnected) host.WaitMs(kFlagPollMs, [this] { return m_bExchangeStarted || !m_bConnected; });
    uint8_t buffer[kReadChunk];
    for (;;) {
        const int n = ReceiveSome(buffer, kReadChunk);
        if (n < 0) break;
        if (n > 0 && m_bConnected) OnReceive(buffer, n);
    }
}

uint64_t CQuarlen::ReceivedStreamEnd() {
    // The queue first, then what the reader took: a chunk taken in between
    // counts twice (a packet more may go by before a time-out); one the
    // reader has read but not yet handed over counts in neither (a packet of
    // it may count as after the frame). Either way a chunk, never more.
    const uint64_t waiting = QueuedByteCount();
    return m_streamTaken + waiting;
}

bool CQuarlen::SendPause(uint64_t ms) {
    return GetAcquisitionHost().WaitMs(ms, [this] { return m_bStopSending || !m_bConnected; }) && !m_bStopSending &&
           m_bConnected;
}

void CQuarlen::SendLoop() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    while (!m_bExchangeStarted && m_bConnected && !m_bStopSending)
        host.WaitMs(kFlagPollMs, [this] { return m_bExchangeStarted || !m_bConnected || m_bStopSending; });
    CGcFrame frame{};
    while (m_bConnected && !m_bStopSending) {
        if (m_pnp.IsActive()) {
            // Plug-and-play has the line: its request, then a pause for the modules.
            if (m_pnp.BuildFrame(frame)) {
                Write(frame.data(), static_cast<int>(frame.size()));
                Flush();
                m_pnp.OnFrameSent(ReceivedStreamEnd());
                SendPause(kBroadcastPauseMs);
            } else {
                SendPause(kSendPauseMs);
            }
        } else if (m_queue.BuildRawFrame(frame)) {
            Write(frame.data(), static_cast<int>(frame.size()));
            Flush();
            SendPause(kSendPauseMs);
        } else if (!m_queue.IsAwaitingReply() && m_queue.BuildNextFrame(GetDeviceIndex(), frame)) {
            Write(frame.data(), static_cast<int>(frame.size()));
            Flush();
            const uint8_t address = frame[2] & 0x7F;
            if (address >= ParamQueue::kBroadcastFirst && address <= ParamQueue::kBroadcastLast) {
                // Nobody answers the broadcast commands.
                m_queue.CompleteWithoutReply();
                if (!SendPause(kBroadcastPauseMs)) break;
            }
            SendPause(kSendPauseMs);
        } else {
            SendPause(kSendPauseMs);
        }
    }
}

void CQuarlen::StopDeviceThreads() {
    m_bStopSending = true;
    m_rovel.Close();
}

// ---- The exchange ----

void CQuarlen::RebuildModules(const std::array<int, 16>& stack) {
    if (m_modules.GetCount() > 0) {
        for (const auto& module : m_modules.GetModules()) m_queue.RemoveByAddress(module->GetAddress());
        m_modules.DeleteAll();
    }
    for (const bool cranes : {false, true})
        for (const int address : stack) {
            if (address == 0) break;
            if (((address / 4) == kTwoCraneType) == cranes)
                m_modules.CreateModule(&m_queue, static_cast<uint8_t>(address));
        }
    OnChannelsChanged();
}

void CQuarlen::ClearAllFaults() {
    m_modules.ClearAllErrors();
    m_board.Clear();
    m_rovel.ClearFault();
    GetErrorList().Clear();
}

void CQuarlen::StartExchange() {
    std::array<int, 16> stack{};
    for (int i = 0; i < DevBU::kStackSlots; ++i) stack[static_cast<size_t>(i)] = m_board.GetStackAddress(i);
    m_storedStack = stack;
    RebuildModules(stack);
    SetState(StatePreparing);
    m_queue.Restart();
    m_queue.RearmAll();
    m_bCompositionWarned = false;
    m_board.BindParams(&m_queue, GetProgrammSetup().GetAccessLevel());
    ClearAllFaults();
    m_board.GetStopCommand().SetInt(0xFFFF);
    m_exchangeStopBits = 0xFFFF;
    m_board.GetZones().ResetAll();
    m_zoneCheck = -2;
    m_bFirstPassDone = false;
    m_bSettingsLoaded = false;
    m_bStatusKnown = false;
    m_exchangeStart = GetAcquisitionHost().MonotonicMs();
    m_board.GetFlapFixedParam().SetInt(0);
    m_assembler.Restart();
    if (m_bFast) SwitchFastMode(false);
}

void CQuarlen::RestartExchange() {
    // The board's own table again, the address stack (176-191) among it,
    // before the start-up step looks again: it would otherwise take the
    // stack it read before as the instrument's composition.
    m_board.ResetParams();
    m_queue.Restart();
    m_exchangeStart = GetAcquisitionHost().MonotonicMs();
    m_bSettingsLoaded = false;
    m_bFirstPassDone = false;
}

int CQuarlen::RunPlugAndPlay(const wxString& startLine, const PlugAndPlayWindowFactory& createWindow) {
    Log().Printf("%s", startLine.utf8_string().c_str());
    m_pnp.SetLog(&Log());
    m_pnp.SetStore(GetManager() ? &GetManager()->GetSettingsStore() : nullptr);
    m_pnp.Start();
    const int done = m_pnp.Run(createWindow);
    m_queue.ResetRetries();
    RestartExchange();
    m_queue.MarkAllForUpload();
    return done;
}

void CQuarlen::ShowWarning(const wxString& text) {
    GetAcquisitionHost().PostToGui([text] { TalveroMessageBox(text, MB_OK | MB_ICONWARNING); });
}

void CQuarlen::StepStartUp() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    if (!m_bFirstPassDone) {
        if (m_queue.CountPendingAddressStack() == 0) {
            std::array<int, 16> stack{};
            for (int i = 0; i < DevBU::kStackSlots; ++i) stack[static_cast<size_t>(i)] = m_board.GetStackAddress(i);
            if (stack != m_storedStack) {
                for (const int address : m_storedStack)
                    if (address != 0) {
                        m_queue.RemoveByAddress(static_cast<uint8_t>(address));
                        m_modules.RemoveModule(static_cast<uint8_t>(address));
                    }
                m_storedStack = stack;
                RebuildModules(stack);
                // The modules made now take their values too (and drop what
                // their firmware lacks) once their identities are read.
                m_bSettingsLoaded = false;
                bool busy = false;
                for (int c = 0; c < GetChannelCount(); ++c) {
                    const CADCChannel* channel = GetChannel(c);
                    busy = busy || channel->IsRecording() || channel->IsWaitingForStart();
                }
                if (busy)
                    ShowWarning(wxString::FromUTF8("Был подключен новый прибор.\r\nРекомендуется запустить методику ещё раз."));
            }
            m_bFirstPassDone = true;
        } else if (m_pnp.IsActive()) {
            m_exchangeStart = host.MonotonicMs();
        } else if (host.MonotonicMs() - m_exchangeStart > kCompositionMs && !m_bCompositionWarned.exchange(true)) {
            ShowWarning(wxString::FromUTF8("Не могу определить состав прибора."));
        }
    }
    if (!m_bSettingsLoaded) {
        bool identities = true;
        for (const auto& module : m_modules.GetModules())
            identities = identities && !module->GetModificatorParam().IsPending() && !module->GetVersionParam().IsPending();
        if (identities && !m_board.GetVersionParam().IsPending() && !m_board.GetModificatorParam().IsPending()) {
            for (const auto& module : m_modules.GetModules()) module->DropUnsupportedParams(&m_queue);
            m_board.DropUnsupportedParams(&m_queue);
            if (GetProgrammSetup().GetLoadDevSettings() && GetManager()) {
                CRegKey key;
                if (key.Open(GetManager()->GetSettingsStore(), CADCManager::FormatDeviceKey(GetDeviceIndex())))
                    for (const auto& module : m_modules.GetModules()) module->LoadSettings(key);
            }
            DecideFastMode();
            m_bSettingsLoaded = true;
        }
    }
}

void CQuarlen::DecideFastMode() {
    bool fast = false;
    const auto imt = m_modules.GetImt(0);
    if (m_board.GetVersion() >= 0x1500 && !m_modules.GetDetector(1) && imt)
        fast = (imt->GetModificatorParam().GetInt() % 100) / 10 == 1;
    SwitchFastMode(fast);
}

void CQuarlen::SwitchFastMode(bool on) {
    if (const auto imt = m_modules.GetImt(0)) imt->SetFast80Hz(on);
    m_bFast = on;
}

// ---- The end ----

void CQuarlen::StoreComposition() {
    if (m_board.GetSerialParam().IsPending()) return;
    std::string text = FormatCStd("%08x", static_cast<unsigned>(m_board.GetSerialParam().GetInt()));
    for (const auto& module : m_modules.GetModules()) {
        if (module->GetSerialParam().IsPending()) return;
        text += module->GetSerialWordText().utf8_string();
    }
    if (m_compositionStore) {
        m_compositionStore(wxString::FromUTF8(text));
        return;
    }
    SerialStorehouse store(GetManager() ? &GetManager()->GetSettingsStore() : nullptr);
    store.Add(wxString::FromUTF8(text));
}

void CQuarlen::SaveModuleSettings() {
    if (!GetManager()) return;
    CRegKey key;
    if (key.Create(GetManager()->GetSettingsStore(), CADCManager::FormatDeviceKey(GetDeviceIndex())))
        SaveModuleSettings(key);
}

void CQuarlen::Disconnect() {
    Prepare();
    CSerialADC::Disconnect();
    if (m_pnp.IsActive()) m_pnp.OnLinkEnded();
    if (!m_bLinkUp.exchange(false)) return;
    m_bExchangeStarted = false;
    m_bStatusKnown = false;
    ClearAllFaults();
    StoreComposition();
    SaveModuleSettings();
    for (const auto& module : m_modules.GetModules()) m_queue.RemoveByAddress(module->GetAddress());
    m_modules.DeleteAll();
    m_queue.RemoveByAddress(ParamQueue::kBoardAddress);
    m_rovel.Close();
    const std::string name = GetDisplayName().utf8_string() + " ";
    GetMessages().AddMessage(MessageFlashing::Info, FormatC("Прибор  %sотключён от COM%d", name.c_str(), GetComPort() + 1));
}
