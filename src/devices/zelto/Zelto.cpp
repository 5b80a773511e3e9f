/*
 * Gathers the detector's byte stream into checked frames and acts on each one. OnReceive collects
 * the bytes; OnFrame then records the signal, stores the readbacks, lets HandleEvent act on a
 * pending event and lets CheckSetpoints compare the setpoints with what is reported. The frame
 * state belongs to the reader thread, while the values shared with other threads are atomic.
 */
#include "devices/zelto/Zelto.h"

#include <memory>

#include "devices/AcquisitionHost.h"
#include "devices/DeviceKinds.h"

namespace {

uint8_t Sum(const uint8_t* bytes, int from, int to) {
    unsigned sum = 0;
    for (int i = from; i <= to; ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

int32_t Int32At(const uint8_t* bytes) {
    // The bytes are widened to unsigned before the shift, so a high top byte does not run into a
    // sign bit: E8 03 00 00 gives 1000, FF FF FF FF gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

CZelto::CZelto() : CSerialADC(1) {}

// Disconnects while this class's OnReceive and frame buffer still exist; in the base destructor
// they would be gone.
CZelto::~CZelto() { Disconnect(); }

CZelto::Command CZelto::MakeCommand(uint8_t code, uint8_t param, uint16_t value) {
    Command c = {0xAB, 0xAB, code, param, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), 0};
    // Setting the wavelength to 550 (0x0226) gives AB AB 00 01 26 02, whose sum 0x17F leaves 7F as
    // the last byte.
    c[6] = Sum(c.data(), 0, 5);
    return c;
}

double CZelto::GetChannelRate(int channelIndex) const {
    (void)channelIndex;
    return kRate;
}

bool CZelto::Init(int deviceIndex) {
    if (!CSerialADC::Init(deviceIndex)) return false;
    SetChannelCount(1);
    return true;
}

void CZelto::Send(const Command& command) {
    if (IsConnected()) Write(command.data(), static_cast<int>(command.size()));
}

void CZelto::StartChannel(CADCChannel* channel) {
    (void)channel;
    m_nStartTick = GetAcquisitionHost().MonotonicMs();
    Send(MakeCommand(CodeStart));
}

void CZelto::StopChannel(CADCChannel* channel) {
    (void)channel;
    Send(MakeCommand(CodeStop));
}

void CZelto::ApplyMethod(CADCChannel* channel) {
    (void)channel;
    // Before a start window opens: a stale event must not confirm it.
    m_bEvent = false;
}

bool CZelto::ConfigurePort(int baudRate) {
    (void)baudRate;
    if (!CSerialADC::ConfigurePort(9600)) return false;
    try {
        GetPort().ClearRTS();
        return true;
    } catch (const CSerialException&) {
        return false;
    }
}

bool CZelto::StartReader() {
    // Reset before the reader starts, because OnReceive works on these: a partial frame from an
    // earlier connection is dropped.
    m_nFramePos = 0;
    m_bFirstFrame = true;
    m_nLastEvent = 0;
    if (!CSerialADC::StartReader()) return false;
    GetChannel(0)->SetEnabled(true);
    return true;
}

// m_nFramePos is kept between calls, so a frame may arrive split over several reads; a wrong
// header byte or sum drops what was gathered and the search starts over.
void CZelto::OnReceive(const uint8_t* data, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        m_frame[m_nFramePos] = b;
        switch (m_nFramePos) {
            case 0:
            case 1:
                m_nFramePos = b == 0xAB ? m_nFramePos + 1 : 0;
                break;
            case 2:
                m_nFramePos = b == 0x00 ? 3 : 0;
                break;
            case 9:
                m_nFramePos = Sum(m_frame, 0, 8) == b ? 10 : 0;
                break;
            case kFrameSize - 1:
                m_nFramePos = 0;
                if (Sum(m_frame, 10, 37) == b) OnFrame(m_frame);
                break;
            default:
                ++m_nFramePos;
        }
    }
}

void CZelto::OnFrame(const uint8_t* frame) {
    CADCChannel* channel = GetChannel(0);
    if (!channel) return;
    if (channel->IsRecording()) channel->AddPoint(Int32At(frame + 4) / 1000.0);
    m_nWavelengthReadback = Int32At(frame + 22);
    m_nCoefficientReadback = Int32At(frame + 30);

    const int event = frame[8];
    // The first frame only sets the baseline: an event byte already standing at 7 would otherwise
    // differ from the initial 0 and count as an event.
    if (m_bFirstFrame) {
        m_bFirstFrame = false;
        m_bEvent = false;
    } else if (event != m_nLastEvent) {
        m_bEvent = !m_bEvent.load();
    }
    m_nLastEvent = event;
    HandleEvent(*channel);
    CheckSetpoints();
}

void CZelto::HandleEvent(CADCChannel& channel) {
    if (!m_bEvent) return;
    if (channel.IsWaitingForStart()) {
        m_bEvent = false;
        channel.ConfirmStart();
    } else if (channel.IsRecording() && GetAcquisitionHost().MonotonicMs() - m_nStartTick > kStopGuardMs) {
        channel.StopRecording(true);
        m_bEvent = false;
    }
}

void CZelto::CheckSetpoints() {
    const int wavelengthRead = m_nWavelengthReadback;
    const int coefficientRead = m_nCoefficientReadback;
    if (wavelengthRead == 0 || coefficientRead == 0) return;
    // A setpoint of 0 takes what the detector reports, one per frame. The
    // window may set both meanwhile: only a 0 is replaced.
    int zero = 0;
    if (m_nWavelength.compare_exchange_strong(zero, wavelengthRead)) return;
    // A failed exchange writes the setpoint's current value into zero, so it is reset for the next
    // test.
    zero = 0;
    if (m_nCoefficient.compare_exchange_strong(zero, coefficientRead)) return;
    // Every second check that gets this far may send, so at ten frames a second at most five
    // commands go out. The coefficient's turn comes once the wavelength agrees.
    m_bAlternate = !m_bAlternate;
    if (!m_bAlternate) return;
    const int wavelength = m_nWavelength;
    const int coefficient = m_nCoefficient;
    if (wavelength != wavelengthRead)
        Send(MakeCommand(CodeSetValue, ParamWavelength, static_cast<uint16_t>(wavelength)));
    else if (coefficient != coefficientRead)
        Send(MakeCommand(CodeSetValue, ParamCoefficient, static_cast<uint16_t>(coefficient)));
}

void RegisterZelto(CDeviceKinds& kinds) {
    kinds.Register({DeviceZelto, GetDeviceKindName(DeviceZelto), true, [] { return std::make_unique<CZelto>(); }});
}
