/*
 * Finds two-channel ADC boxes on a serial port and turns their frames into channel points and run
 * commands. Probe looks for the baud rate and leaves the port at it; StartReader resets the frame
 * assembler and starts the reader. From then on OnReceive feeds the assembler byte by byte, and a
 * whole frame goes to OnFrame, which adds the points first, then notes the input edges and acts on
 * them. CADC4_1 keeps this path with its own scaling and adds a thread that writes the detector's
 * command.
 */
#include "devices/adc4/ADC4.h"

#include <termios.h>

#include "base/CommandIds.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/LinkTrouble.h"

namespace {

constexpr uint32_t kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr int kSetUpAttempts = 11;
constexpr uint64_t kSetUpPauseMs = 10;

bool ValidIndex(int i) { return i >= 0 && i < CADC4::kChannels; }

// The signed distance of a reading from zero, as a share of full scale.
double Scaled(uint32_t reading, double fullScale) {
    // The reading becomes a double before the subtraction, since an unsigned difference would wrap
    // below zero. Reading 0 gives -fullScale, 0x7FFFFF gives 0, and 0xFFFFFF gives a hair more
    // than +fullScale.
    return (static_cast<double>(reading) - adc4::kZero) * fullScale / adc4::kZero;
}

}  // namespace

// ---- CADC4 ---------------------------------------------------------------------------

CADC4::CADC4() : CSerialADC(kChannels) {}

// The reader works on this class's members, so the link is ended before they are destroyed.
CADC4::~CADC4() { Disconnect(); }

void CADC4::SaveSettings(const CRegKey& key) {
    for (int k = 0; k < kChannels; ++k) {
        RegWriteDword(key, wxString::Format("CheckChn%d", k + 1), static_cast<uint32_t>(m_nInvert[k].load()));
        RegWriteDword(key, wxString::Format("ButtonAction%d", k + 1), static_cast<uint32_t>(m_nButtonAction[k].load()));
    }
    CSerialADC::SaveSettings(key);
}

void CADC4::LoadSettings(const CRegKey& key) {
    for (int k = 0; k < kChannels; ++k) {
        m_nInvert[k] = static_cast<int>(RegReadDword(key, wxString::Format("CheckChn%d", k + 1), 0));
        // Without a stored value input k acts on channel k. A stored number outside 0..1 is kept
        // as it is, and OnStartInput then ignores that input.
        m_nButtonAction[k] = static_cast<int>(
            RegReadDword(key, wxString::Format("ButtonAction%d", k + 1), static_cast<uint32_t>(k)));
    }
    CSerialADC::LoadSettings(key);
}

bool CADC4::Init(int deviceIndex) {
    if (!CSerialADC::Init(deviceIndex)) return false;
    SetChannelCount(kChannels);
    return true;
}

int CADC4::GetInvert(int channel) const { return ValidIndex(channel) ? m_nInvert[channel].load() : 0; }

void CADC4::SetInvert(int channel, int invert) {
    if (ValidIndex(channel)) m_nInvert[channel] = invert;
}

int CADC4::GetButtonAction(int input) const { return ValidIndex(input) ? m_nButtonAction[input].load() : 0; }

void CADC4::SetButtonAction(int input, int channel) {
    if (ValidIndex(input)) m_nButtonAction[input] = channel;
}

float CADC4::GetRangeFactor(int channel) const { return ValidIndex(channel) ? m_fRange[channel].load() : 10.0f; }

// ---- Connecting ------------------------------------------------------------------------

bool CADC4::SetBaudRate(int rate) {
    CSerialPort& port = GetPort();
    // A failure at any step repeats the whole sequence from reading the port state, after clearing
    // the error and pausing 10 ms, so a dead port costs about 110 ms of pauses before false.
    for (int attempt = 0; attempt < kSetUpAttempts; ++attempt) {
        try {
            termios state {};
            port.GetState(state);
            CSerialPort::SetLine(state, static_cast<uint32_t>(rate), CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                                 CSerialPort::NoFlowControl);
            state.c_cc[VSTART] = 0x11;
            state.c_cc[VSTOP] = 0x13;
            port.SetState(state);
            port.SetDTR();
            port.ClearRTS();
            return true;
        } catch (const CSerialException&) {
            ClearError();
            GetAcquisitionHost().WaitMs(kSetUpPauseMs);
        }
    }
    return false;
}

bool CADC4::Probe() {
    int heard = 0;
    for (const int rate : kProbeRates) {
        ClearError();
        if (!SetBaudRate(rate)) {
            NoteConnectFailure(LineRefusedText(rate));
            // A refused rate ends the whole probe; the other rate is not tried.
            return false;
        }
        if (ProbeAt(rate, heard)) return true;
    }
    // What the box missed: silence, or bytes that were no frames of its.
    NoteConnectFailure(ProbeMissText(heard, kProbeRates[0], kProbeRates[1], kProbeMs, "кадров АЦП"));
    return false;
}

bool CADC4::ProbeAt(int rate, int& heard) {
    (void)rate;
    CSerialPort& port = GetPort();
    const CAcquisitionHost& host = GetAcquisitionHost();
    adc4::CProbePattern pattern;
    int bytes = 0;
    try {
        port.SetMask(EV_RXCHAR);
        // Bytes left over from the rate tried before would otherwise be fed to the new pattern and
        // counted as heard.
        port.Purge(kPurgeAll);
        const uint64_t began = host.MonotonicMs();
        for (;;) {
            if (bytes > kProbeMaxBytes) return false;
            const uint64_t waited = host.MonotonicMs() - began;
            if (waited > kProbeMs) return false;
            bool cancelled = false;  // the connecting was cancelled
            // At waited == kProbeMs the check above still passes and nothing remains; the + 1
            // keeps the requested wait at 1 ms or more.
            if (!port.WaitForData(CAcquisitionHost::WaitSliceMs(kProbeMs - waited + 1), &cancelled)) {
                if (cancelled) return false;
                continue;
            }
            uint8_t chunk[kReadChunk];
            for (int n = Read(chunk, sizeof chunk); n > 0; n = Read(chunk, sizeof chunk)) {
                bytes += n;
                heard += n;
                // On a match the rest of the chunk is dropped; the assembler later finds a frame
                // start by itself.
                for (int i = 0; i < n; ++i)
                    if (pattern.Feed(chunk[i])) return true;
            }
        }
    } catch (const CSerialException&) {
        return false;
    }
}

bool CADC4::StartReader() {
    m_assembler.Reset();  // before the reader runs: the assembler is its own from then on
    if (!CSerialADC::StartReader()) return false;
    for (int c = 0; c < kChannels; ++c) GetChannel(c)->SetEnabled(true);
    return true;
}

// ---- The reader ------------------------------------------------------------------------

void CADC4::OnReceive(const uint8_t* data, int count) {
    // The link is tested before each byte, because handling a frame can wait for the GUI thread
    // while the device is being disconnected; the rest of the chunk is then left alone.
    for (int i = 0; i < count && IsConnected(); ++i) {
        switch (m_assembler.Feed(data[i])) {
            case adc4::CFrameAssembler::Complete: OnFrame(m_assembler.Get()); break;
            case adc4::CFrameAssembler::BadSync: GetErrorList().AddCode(adc4::kFaultSync); break;
            case adc4::CFrameAssembler::BadCheck: GetErrorList().AddCode(adc4::kFaultCheck); break;
            case adc4::CFrameAssembler::More: break;
        }
    }
}

void CADC4::OnFrame(const adc4::Frame& frame) {
    for (int k = 0; k < kChannels; ++k) {
        // With factor 1 the reading 0xBFFFFF, half way up from zero, gives about 5425 mV; in the
        // millivolt range the same reading gives about 20.1 mV.
        const double value = static_cast<double>(m_fRange[k].load()) * Scaled(adc4::Reading(frame, k), kFullScale);
        CADCChannel* channel = GetChannel(k);
        if (channel->IsRecording()) channel->AddPoint(m_nInvert[k] ? -value : value);
    }
    TakeInputs(frame);
    // The box reports its range; a factor once set stays while the device lives.
    if (frame[10] == adc4::kRangeMark) {
        // Bit 0 stands for channel 0 and bit 1 for channel 1. The points of this frame were
        // already added with the old factor, so a new range counts from the next frame.
        if (frame[12] & 1) m_fRange[0] = kMillivoltRange;
        if (frame[12] & 2) m_fRange[1] = kMillivoltRange;
    }
    OnStartInput();
}

void CADC4::TakeInputs(const adc4::Frame& frame) {
    for (int k = 0; k < kChannels; ++k) {
        const bool closed = adc4::InputClosed(frame, k);
        // Only the change from open to closed is an event: an input held closed for three frames
        // fires once. The state starts as open, so an input already closed in the very first frame
        // fires too.
        m_bInputEvent[k] = closed && !m_bInputState[k];
        m_bInputState[k] = closed;
    }
}

void CADC4::OnStartInput() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t now = host.MonotonicMs();
    for (int k = 0; k < kChannels; ++k) {
        if (!m_bInputEvent[k]) continue;
        // Cleared before acting, so every way out of this pass has used up the press.
        m_bInputEvent[k] = false;
        const int c = m_nButtonAction[k];
        CADCChannel* channel = ValidIndex(c) ? GetChannel(c) : nullptr;
        CADCManager* manager = GetManager();
        if (!channel) continue;
        const int global = GlobalChannel(GetDeviceIndex(), c);
        if (channel->IsRecording()) {
            // The time is in minutes: a press while the last point is at 0.05 min is dropped, and
            // the run stops only past 0.1 min, that is 6 s.
            if (channel->GetLastPointTime() <= kMinRunBeforeStop) continue;  // the run has only begun
            // Noted before the command is sent, because SendCommand can wait for the GUI thread
            // and the restart pause is to count from the press.
            m_nStopTick[c] = host.MonotonicMs();
            m_bStopped[c] = true;
            if (manager) manager->SendCommand(cmd::ID_CHANNEL_STOP + global, this);
        } else if (channel->IsWaitingForStart()) {
            // The argument is a bit mask of this device's channels: channel 1 gives 2.
            ConfirmStartChannels(1 << c);
        } else if (!m_bStopped[c] || now - m_nStopTick[c] > kRestartPauseMs) {
            if (manager) manager->SendCommand(cmd::ID_CHANNEL_RECORD + global, this);
        }
    }
}

// ---- CADC4_1 ---------------------------------------------------------------------------

CADC4_1::CADC4_1() { BuildCommand(); }

// Has to happen here and not only in the base destructor: the command thread uses the lock and the
// command, which are destroyed before ~CADC4 runs.
CADC4_1::~CADC4_1() { Disconnect(); }

void CADC4_1::SaveSettings(const CRegKey& key) {
    RegWriteDword(key, "OffSet", static_cast<uint32_t>(m_nOffset.load()));
    RegWriteDword(key, "Temperature", static_cast<uint32_t>(m_nTemperature.load()));
    RegWriteDword(key, "Invert", static_cast<uint32_t>(m_nInvertAll.load()));
    // Goes straight to CSerialADC, past CADC4, so the inversions per channel and the button
    // actions are not stored for this box; LoadSettings skips them likewise.
    CSerialADC::SaveSettings(key);
}

void CADC4_1::LoadSettings(const CRegKey& key) {
    m_nOffset = static_cast<int>(RegReadDword(key, "OffSet", 0));
    m_nTemperature = static_cast<int>(RegReadDword(key, "Temperature", 0));
    m_nInvertAll = static_cast<int>(RegReadDword(key, "Invert", 0));
    BuildCommand();
    CSerialADC::LoadSettings(key);
}

void CADC4_1::BuildCommand() {
    std::lock_guard<std::mutex> lock(m_commandLock);
    m_command = adc4::BuildCommand(m_nOffset, m_nTemperature);
    // Set under the same lock as the command, so the thread that sees the flag also sees the bytes
    // that belong to it.
    m_bPending = true;
}

adc4::Command CADC4_1::GetCommand() const {
    std::lock_guard<std::mutex> lock(m_commandLock);
    return m_command;
}

bool CADC4_1::IsCommandPending() const {
    std::lock_guard<std::mutex> lock(m_commandLock);
    return m_bPending;
}

bool CADC4_1::StartReader() {
    if (!CADC4::StartReader()) return false;
    {
        // Every connection begins with the detector's command.
        std::lock_guard<std::mutex> lock(m_commandLock);
        // Set before the command thread starts, so that its first pass already finds something to
        // send.
        m_bPending = true;
    }
    if (StartDeviceThread([this] { CommandThread(); })) return true;
    // The reader is already running at this point, so a missing command thread has to take the
    // whole link down.
    Disconnect();
    return false;
}

void CADC4_1::CommandThread() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    while (IsConnected()) {
        adc4::Command command;
        bool send = false;
        {
            std::lock_guard<std::mutex> lock(m_commandLock);
            if (m_bPending) {
                // Copied under the lock and written after it, so BuildCommand never waits for the
                // serial port. The flag is cleared together with the copy: a command built during
                // the write is pending again and goes out on a later pass.
                command = m_command;
                m_bPending = false;
                send = true;
            }
        }
        // A failed write is logged by Write; the command is not sent again.
        if (send) Write(command.data(), static_cast<int>(command.size()));
        host.WaitMs(kCommandPeriodMs, [this] { return !IsConnected() || IsCommandPending(); });
    }
}

void CADC4_1::OnFrame(const adc4::Frame& frame) {
    for (int k = 0; k < kChannels; ++k) {
        // kFullScale here is this class's 11000, which hides the 10850 of CADC4, and no range
        // factor applies. Reading 0xBFFFFF gives about 5500 on channel 1 and, after the gain,
        // 55000 on channel 0.
        double value = Scaled(adc4::Reading(frame, k), kFullScale);
        if (m_nInvertAll) value = -value;
        if (k == 0) value *= kChannel0Gain;
        CADCChannel* channel = GetChannel(k);
        if (channel->IsRecording()) channel->AddPoint(value);
    }
    TakeInputs(frame);
    OnStartInput();
}

void RegisterAdcBoxes(CDeviceKinds& kinds) {
    kinds.Register({DeviceBramol, GetDeviceKindName(DeviceBramol), true, [] { return std::make_unique<CADC4>(); }});
    kinds.Register({DeviceKdAdc, GetDeviceKindName(DeviceKdAdc), true, [] { return std::make_unique<CADC4_1>(); }});
}
