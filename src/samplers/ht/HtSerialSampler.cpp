#include "samplers/ht/HtSerialSampler.h"

#include <string>

#include "devices/AcquisitionHost.h"
#include "samplers/ht/HtFrame.h"
#include "samplers/ht/HtProbe.h"

bool CHtSerialSampler::Probe() {
    const bool answered = ht::ProbeSerial(GetPort(), GetLinkTimings().probeMs, [this] { SendFrame(3); });
    m_bAwaiting = false;
    return answered;
}

void CHtSerialSampler::SendFrame(int command, int count, const uint8_t* data) {
    const std::string request = ht::BuildRequest(command, count, data, true);
    std::lock_guard<std::mutex> lock(m_writeLock);
    Write(request.data(), static_cast<int>(request.size()));
    m_bAwaiting = true;
}

void CHtSerialSampler::ReaderThread() {
    while (IsConnected()) {
        if (m_bAwaiting) {
            if (!ReceiveFor(m_times.replyMs, true)) return;
            if (m_bAwaiting) {
                OnNoReply();
                m_bAwaiting = false;
            }
            continue;
        }
        if (!SendNextCommand() && !ReceiveFor(m_times.idleMs, false)) return;
    }
}

bool CHtSerialSampler::ReceiveFor(uint32_t ms, bool untilAnswered) {
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t from = host.MonotonicMs();
    uint8_t buffer[ht::kLineSize];
    // The time ends the wait only after a read that brought nothing: the
    // clock may pass the limit between two pieces of one reply, which is
    // then read whole (at most a line more) instead of sent for again.
    bool arriving = false;  // the last read brought bytes
    size_t late = 0;        // bytes read after the time was up
    for (;;) {
        if (untilAnswered ? !m_bAwaiting : !m_pending.Empty()) return true;
        const bool over = host.MonotonicMs() - from >= ms;
        if (over && (!arriving || late >= sizeof buffer)) return IsConnected();
        const int n = ReceiveSome(buffer, sizeof buffer);
        if (n < 0) return false;
        arriving = n > 0;
        if (over) late += static_cast<size_t>(n > 0 ? n : 0);
        if (n > 0) OnReceive(buffer, n);
    }
}
