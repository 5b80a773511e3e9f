#include "samplers/ht/HtSampler.h"

#include <string>

#include "base/NumberFormat.h"
#include "devices/AcquisitionHost.h"
#include "devices/LinkTrouble.h"
#include "samplers/ht/HtProbe.h"

void CHtHeader::Read(const ht::Reply& reply) {
    command = reply.header[0];
    errors1 = reply.header[1];
    errors2 = reply.header[2];
    mode = reply.header[3];
    status2 = reply.header[4];
}

bool CHtSampler::Probe() {
    const bool answered = ht::ProbeSerial(GetPort(), GetLinkTimings().probeMs, [this] { SendFrame(3); });
    m_bAwaiting = false;
    return answered;
}

bool CHtSampler::SendFrame(int command, int count, const uint8_t* data) {
    const std::string request = ht::BuildRequest(command, count, data, true);
    std::lock_guard<std::mutex> lock(m_writeLock);
    const bool sent = Write(request.data(), static_cast<int>(request.size()));
    // Awaited all the same: the reader waits its time before the next
    // request rather than sending again at once on a failing port.
    m_bAwaiting = true;
    return sent;
}

void CHtSampler::ResetLine() {
    m_assembler.Reset();
    m_bAwaiting = false;
    m_nUnanswered = 0;
}

void CHtSampler::OnReceive(const uint8_t* data, int count) {
    ht::Reply reply;
    for (int i = 0; i < count; ++i) {
        switch (m_assembler.Feed(data[i], reply)) {
        case ht::LineAssembler::Event::PowerOn:
            m_nUnanswered = 0;
            OnPowerOn();
            break;
        case ht::LineAssembler::Event::Frame:
            m_nUnanswered = 0;
            OnFrame(reply);
            break;
        case ht::LineAssembler::Event::BadFrame:
            OnBadFrame();
            break;
        case ht::LineAssembler::Event::None:
            break;
        }
    }
}

void CHtSampler::ReadIdentification(const ht::Reply& reply, uint8_t (&ident)[2], wxString& text) {
    ident[0] = reply.Data(0);
    ident[1] = reply.Data(1);
    char characters[5];
    for (int k = 0; k < 5; ++k) characters[k] = static_cast<char>(reply.Data(2 + k));
    text = wxString(characters, wxConvISO8859_1, 5);
}

void CHtSampler::ReaderThread() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    while (IsConnected()) {
        if (m_bAwaiting) {
            const uint64_t asked = host.MonotonicMs();
            if (!AwaitReply()) return;
            if (m_bAwaiting) {
                if (m_nUnanswered++ == 0) m_nUnansweredSince = asked;
                OnNoReply();
                m_bAwaiting = false;
                if (m_nUnanswered >= m_times.tries) {
                    EndSilentLink();
                    return;
                }
            }
            continue;
        }
        if (!SendNextCommand() && !Rest()) return;
    }
}

void CHtSampler::EndSilentLink() {
    if (!IsConnected()) return;  // a disconnect of our own ended the wait
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    const uint64_t silent = now > m_nUnansweredSince ? now - m_nUnansweredSince : 0;
    EndLostLink(kFaultNoData, FormatC("дозатор не ответил ни на один из %d запросов подряд, без ответа %s с",
                                      m_nUnanswered, SecondsText(silent).utf8_string().c_str()));
}

bool CHtSampler::AwaitReply() { return ReceiveFor(m_times.replyMs, true); }

bool CHtSampler::Rest() { return ReceiveFor(m_times.idleMs, false); }

bool CHtSampler::ReceiveFor(uint32_t ms, bool untilAnswered) {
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
        // Bytes that came while this thread was held up are read before the
        // time counts as passed without them.
        if (over && (late >= sizeof buffer || (!arriving && QueuedByteCount() == 0))) return IsConnected();
        const int n = ReceiveSome(buffer, sizeof buffer);
        if (n < 0) return false;
        arriving = n > 0;
        if (over) late += static_cast<size_t>(n > 0 ? n : 0);
        if (n > 0) OnReceive(buffer, n);
    }
}
