// What the HT samplers on a serial port share: the reader thread that sends
// every request and reads the replies, the request's write and the
// connection probe.
//
// The reader sends the first pending command (or a status poll) through
// SendNextCommand and waits up to replyMs for its reply; a request left
// unanswered keeps its pending bit and goes out again. With nothing to send
// it reads for idleMs or until a command is pending. A reply whose bytes
// are still coming in when the time is up is read to its end.
#pragma once
#include <cstdint>
#include <mutex>

#include "devices/SerialADC.h"
#include "samplers/common/LinkedInstrument.h"

// The times of the sampler's exchange, in milliseconds of the host's clock.
struct CHTTimings {
    uint32_t replyMs = 1000;  // a request unanswered this long may go out again
    uint32_t idleMs = 500;    // the reader's pause when nothing is to be sent
    uint32_t pollMs = 1000;   // the status poll while idle
};

class CHtSerialSampler : public CSerialADC {
public:
    using CSerialADC::CSerialADC;

    bool Probe() override;
    void SetTimings(const CHTTimings& t) { m_times = t; }

protected:
    // The reader thread, started by the driver's StartReader.
    void ReaderThread();
    // Writes a request (CR LF) and awaits its reply.
    void SendFrame(int command, int count = 0, const uint8_t* data = nullptr);
    // The reader: sends the next request; false when nothing was due.
    virtual bool SendNextCommand() = 0;
    // The reader: the request in flight had no reply in time.
    virtual void OnNoReply() {}

    samplers::CPendingCommands m_pending;
    std::mutex m_writeLock;  // port writes (Disconnect writes from the window thread)
    bool m_bAwaiting = false;  // the reader's
    CHTTimings m_times;

private:
    // Reads what arrives for up to ms, until the reply came (untilAnswered)
    // or a command is pending; false when the link ended.
    bool ReceiveFor(uint32_t ms, bool untilAnswered);
};
