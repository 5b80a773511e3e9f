/*
 * Runs a byte-driven state machine whose whole state is the fill position and the expected length
 * of the current packet. Two sync bytes must come first, the third byte sets the length, and the
 * completed packet is checked, decoded, tested for a sequence gap and passed to the sink. A packet
 * may therefore be spread over several Feed calls.
 */
#include "gc/PacketAssembler.h"

#include "base/NumberFormat.h"
#include "devices/DeviceErrorList.h"

namespace {

// The expected length while the type is not known yet: that of the
// shortest packet.
constexpr int kStartLength = 11;

}  // namespace

CGcPacketAssembler::CGcPacketAssembler(PacketSink onPacket, MessageSink onMessage, CDeviceErrorList* faults)
    : m_onPacket(std::move(onPacket)), m_onMessage(std::move(onMessage)), m_pFaults(faults) {}

void CGcPacketAssembler::Restart() {
    m_lastSequence = -1;
    m_firstPacketPending = true;
}

void CGcPacketAssembler::Reset() {
    m_position = 0;
    m_expected = kStartLength;
}

void CGcPacketAssembler::Feed(const uint8_t* data, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        // The expected length is at most 151 and the position returns to 0 on reaching it, so the
        // index stays within the 200-byte buffer.
        m_buffer[m_position++] = b;
        if (m_position > m_expected) {
            Reset();
        } else if (m_position == m_expected) {
            OnComplete();
            Reset();
        } else if ((m_position == 1 || m_position == 2) && b != kGcSync) {
            Reset();
        } else if (m_position == 3) {
            const int length = GcPacketLength(b);
            if (length == 0)
                Reset();  // the next byte may be a first sync byte
            else
                m_expected = length;
        }
    }
}

void CGcPacketAssembler::OnComplete() {
    const int length = m_expected;
    if (GcChecksum(m_buffer, length - 1) != m_buffer[length - 1]) {
        if (!m_firstPacketPending && m_pFaults) m_pFaults->AddCode(kCrcErrorCode);
        return;
    }
    m_firstPacketPending = false;
    CGcPacket packet = DecodeGcPacket(m_buffer, length);
    // Type 4 also carries a sequence number, but it is left out of the check.
    if (packet.type == 0 || packet.type == 1 || packet.type == 3) CheckSequence(packet);
    if (m_onPacket) m_onPacket(packet);
}

void CGcPacketAssembler::CheckSequence(CGcPacket& packet) {
    const int last = m_lastSequence;
    const int received = packet.sequence;
    if (last != -1) {
        const int expected = (last + 1) % 256;
        if (received != expected) {
            // Adding 256 keeps the difference positive across the wrap: with 255 expected and 1
            // received, 2 packets are missing, 255 and 0.
            packet.missed = (received - expected + 256) % 256;
            if (m_onMessage)
                m_onMessage(FormatC("Синхронизация текущей посылки [%d]. Ожидалось %d, пришло %d, пропущено %d.",
                                    packet.type == 3 ? 3 : 1, expected, received, packet.missed));
        }
    }
    // Stored after a jump too, so one gap is reported once and counting goes on from the received
    // number.
    m_lastSequence = received;
}
