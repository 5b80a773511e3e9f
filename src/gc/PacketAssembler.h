// Cuts the gas chromatograph's byte stream into packets: fed with the
// chunks the serial reader hands over, it looks for DE DE and a packet type,
// takes the type's length, checks the checksum and hands every good packet
// on decoded. It also runs the sequence check of packet types 0, 1 and 3:
// a jump is logged ("Синхронизация текущей посылки ...") and the number of
// missed packets goes with the packet, so the driver can bridge the gap in
// its recorded signals.
//
// A bad checksum raises device error 94 ("Ошибка связи - ошибка CRC"), but
// only once a good packet has come since the last Restart, so that the
// noise of a start-up never lands in the fault list.
//
// Threads: Feed runs on the receive thread; Restart may come from another
// thread before the exchange starts.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include <wx/string.h>

#include "gc/LinkFrames.h"

class CDeviceErrorList;

class CGcPacketAssembler {
public:
    static constexpr int kBufferSize = 200;
    static constexpr int kCrcErrorCode = 94;

    using PacketSink = std::function<void(const CGcPacket&)>;
    // Where the sequence lines go: the device's message list, blank marker.
    using MessageSink = std::function<void(const wxString&)>;

    // faults: the device's fault list (null: checksum errors are dropped silently).
    CGcPacketAssembler(PacketSink onPacket, MessageSink onMessage, CDeviceErrorList* faults);

    void Feed(const uint8_t* data, int count);
    // A new exchange: no last sequence number, and checksum errors silent
    // until the first good packet.
    void Restart();

    bool IsFirstPacketPending() const { return m_firstPacketPending; }
    int GetLastSequence() const { return m_lastSequence; }

private:
    void Reset();
    void OnComplete();
    void CheckSequence(CGcPacket& packet);

    PacketSink m_onPacket;
    MessageSink m_onMessage;
    CDeviceErrorList* m_pFaults;

    uint8_t m_buffer[kBufferSize] = {};
    int m_position = 0;
    int m_expected = 11;
    std::atomic<int> m_lastSequence{-1};
    std::atomic<bool> m_firstPacketPending{true};
};
