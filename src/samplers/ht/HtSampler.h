// What the HT samplers (HT200, HT300, HT310L, HT3100A) share on their line:
// the pending-command set and the request in flight; the received bytes
// assembled into lines and handed to the driver as a good reply, the
// power-on line or a line whose check failed; the reading of a reply's header
// and of the identification; the exchange loop that sends the pending
// commands and polls, awaits each reply on the host's clock and, with
// nothing to send, rests.
//
// A request without a reply goes again (or the next poll goes out); after
// `tries` requests in a row without a reply the sampler is taken for gone:
// the link ends as a lost one (CSerialADC::EndLostLink, the fault "Ошибка
// связи - данные не поступают" with the place and the time without an
// answer), the driver stopping its series first (OnLinkLost). A good reply
// or the power-on line counts it anew; a line whose check failed counts for
// neither. The silence of the base's reader is no fault here: between
// requests the sampler has nothing to say.
//
// On a serial port (the default) a request is written with CR LF, the probe
// is the serial one, and a reply whose bytes are still coming in when the
// time is up is read to its end. A driver on another line overrides the
// request's write, the wait for a reply and the rest.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "devices/SerialADC.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/ht/HtFrame.h"

// The times of the sampler's exchange, in milliseconds of the host's clock.
struct CHTTimings {
    uint32_t replyMs = 1000;  // a request unanswered this long may go out again
    uint32_t idleMs = 500;    // the pause when nothing is to be sent
    uint32_t pollMs = 1000;   // the status poll while idle
    int tries = 3;            // requests in a row without a reply that end the link
};

// The five header bytes of a reply.
struct CHtHeader {
    uint8_t command = 0, errors1 = 0, errors2 = 0, mode = 0, status2 = 0;
    void Read(const ht::Reply& reply);
};

class CHtSampler : public CSerialADC {
public:
    using CSerialADC::CSerialADC;

    bool Probe() override;
    // Every received byte into the line assembler; each line to its hook.
    void OnReceive(const uint8_t* data, int count) override;
    // The reader's silence between requests is no fault: the driver counts
    // the requests that went unanswered.
    bool OnReadTimeout() override { return true; }
    void SetTimings(const CHTTimings& t) { m_times = t; }

protected:
    // The exchange loop, the driver's reader thread.
    void ReaderThread();
    // Sends the request and awaits its reply; false when it could not be sent.
    virtual bool SendFrame(int command, int count = 0, const uint8_t* data = nullptr);
    // Reads what comes until the reply in flight came or the time is up;
    // false when the link ended.
    virtual bool AwaitReply();
    // Nothing to send: rests for the idle time (reading what comes on a
    // serial port, until a command is pending); false when the link ended.
    virtual bool Rest();
    // Sends the next request; false when nothing was due.
    virtual bool SendNextCommand() = 0;
    // The request in flight had no reply in time (it may go again).
    virtual void OnNoReply() {}

    // The lines, on the thread that reads.
    virtual void OnFrame(const ht::Reply& reply) = 0;
    virtual void OnPowerOn() = 0;
    // The check failed: the line is dropped and the request in flight may go again.
    virtual void OnBadFrame() { m_bAwaiting = false; }
    // A new link: no line begun, no reply awaited.
    void ResetLine();

    // The reply to 3: two identification bytes, then five characters of text.
    static void ReadIdentification(const ht::Reply& reply, uint8_t (&ident)[2], wxString& text);
    // The data bytes a decoding reads are in the reply (the data of a
    // complaint are not read).
    static bool Carries(const ht::Reply& reply, int dataBytes) { return reply.Errors() || reply.DataCount() >= dataBytes; }

    samplers::CPendingCommands m_pending;
    std::mutex m_writeLock;  // port writes (Disconnect writes from the window thread)
    std::atomic<bool> m_bAwaiting{false};
    CHTTimings m_times;

private:
    // Reads what arrives for up to ms, until the reply came (untilAnswered)
    // or a command is pending; false when the link ended. A reply that came
    // while this thread was held up past the time is read all the same.
    bool ReceiveFor(uint32_t ms, bool untilAnswered);
    // The requests unanswered in a row have reached their tries: the link
    // is lost, with the time since the first of them went out.
    void EndSilentLink();

    // The reading thread's.
    ht::LineAssembler m_assembler;
    int m_nUnanswered = 0;            // requests in a row without a reply
    uint64_t m_nUnansweredSince = 0;  // host time the first of them was awaited from
};
