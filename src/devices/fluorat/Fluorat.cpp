/*
 * Reads a serial detector that sends 4-byte frames and records them as points on one channel.
 * StartChannel, StopChannel and ApplyMethod only send commands; the run is confirmed by the first
 * bytes to arrive and ended by a read timeout.
 */
#include "devices/fluorat/Fluorat.h"

#include <memory>

#include "devices/DeviceKinds.h"

namespace {

// The seven low bits of a byte in reversed order.
uint32_t Reversed7(uint8_t b) {
    uint32_t out = 0;
    for (int i = 0; i < 7; ++i)
        if (b & (1u << i)) out |= 1u << (6 - i);
    return out;
}

}  // namespace

CFluorat::CFluorat() : CSerialADC(1) {}

CFluorat::~CFluorat() { Disconnect(); }

// Builds 22 bits, highest first: bit 2 of the first byte, then three reversed groups of seven. 84
// 40 00 40 (hex) gives 2097152 + 16384 + 0 + 1 = 2113537.
uint32_t CFluorat::DecodeFrame(const uint8_t frame[4]) {
    uint32_t v = (frame[0] & 0x04) ? (1u << 21) : 0;
    v |= Reversed7(frame[1]) << 14;
    v |= Reversed7(frame[2]) << 7;
    v |= Reversed7(frame[3]);
    return v;
}

double CFluorat::GetChannelRate(int channelIndex) const {
    (void)channelIndex;
    return kRate;
}

bool CFluorat::Init(int deviceIndex) {
    if (!CSerialADC::Init(deviceIndex)) return false;
    SetChannelCount(1);
    return true;
}

void CFluorat::SendIfConnected(const uint8_t* bytes, int count) {
    if (IsConnected()) Write(bytes, count);
}

void CFluorat::StartChannel(CADCChannel* channel) {
    (void)channel;
    SendIfConnected(&kStart, 1);
}

void CFluorat::StopChannel(CADCChannel* channel) {
    (void)channel;
    SendIfConnected(&kStop, 1);
}

void CFluorat::ApplyMethod(CADCChannel* channel) {
    (void)channel;
    SendIfConnected(kSetUp, sizeof kSetUp);
}

void CFluorat::OnReceive(const uint8_t* data, int count) {
    CADCChannel* channel = GetChannel(0);
    if (!channel) return;
    if (!m_bRunConfirmed && channel->IsWaitingForStart()) {
        channel->ConfirmStart();
        m_bRunConfirmed = true;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t value = 0;
        // Feed must stay on the left of the &&: it has to see every byte, recording or not, to
        // keep its place in the frame.
        if (m_readings.Feed(data[i], value) && channel->IsRecording()) channel->AddPoint(Scale(value));
    }
}

bool CFluorat::CReadings::Feed(uint8_t byte, uint32_t& value) {
    // Skips bytes until one has its top bit set, so reading can begin mid-frame.
    if (m_nPos == 0 && !(byte & 0x80)) return false;  // not the first byte of a frame
    m_frame[m_nPos++] = byte;
    if (m_nPos < 4) return false;
    m_nPos = 0;
    value = DecodeFrame(m_frame);
    return true;
}

bool CFluorat::OnReadTimeout() {
    if (m_bRunConfirmed) {
        if (CADCChannel* channel = GetChannel(0)) channel->StopRecording(true);
        // Cleared so that the next run can be confirmed.
        m_bRunConfirmed = false;
    }
    return true;
}

bool CFluorat::StartReader() {
    if (!CSerialADC::StartReader()) return false;
    GetChannel(0)->SetEnabled(true);
    return true;
}

void RegisterFluorat(CDeviceKinds& kinds) {
    kinds.Register({DeviceFluorat, GetDeviceKindName(DeviceFluorat), true, [] { return std::make_unique<CFluorat>(); }});
}
