// A two-channel ADC box played on a pseudo-terminal: it sends a frame every
// 100 ms of its clock, but only while the port's line is at the box's baud
// rate (read from the terminal's own settings), as a real box at another
// rate would be heard as noise. The frames are made here apart from the
// driver; queued ones go first, then the steady frame again and again.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "helpers/FakeInstrument.h"

namespace adcbox {

inline constexpr uint64_t kPeriodMs = 100;

// Readings offset-coded around 0x7FFFFF; input bits on the check bytes;
// bytes 10 and 12 as given (the range report when byte 10 is 0x65).
inline std::string Frame(uint32_t reading1, uint32_t reading2, bool input1 = false, bool input2 = false,
                         uint8_t byte10 = 0, uint8_t byte12 = 0) {
    unsigned char f[18] = {0x37, 0x37};
    auto put = [&](int at, uint32_t r) {
        f[at] = static_cast<unsigned char>(r >> 16);
        f[at + 1] = static_cast<unsigned char>(r >> 8);
        f[at + 2] = static_cast<unsigned char>(r);
    };
    put(2, reading1);
    put(6, reading2);
    f[10] = byte10;
    f[12] = byte12;
    for (const int p : {5, 9, 13, 17}) f[p] = static_cast<unsigned char>((f[p - 3] + f[p - 2] + f[p - 1] + 1) % 128);
    if (input1) f[5] |= 0x80;
    if (input2) f[9] |= 0x80;
    return std::string(reinterpret_cast<const char*>(f), sizeof f);
}

inline const std::string& ZeroFrame() {
    static const std::string frame = Frame(0x7FFFFF, 0x7FFFFF);
    return frame;
}

class CFakeBox {
    // Declared before the line, whose thread reads them until it stops.
    const uint32_t m_baud;
    mutable std::mutex m_lock;
    std::deque<std::string> m_queue;
    std::string m_steady;
    int m_nSent = 0;
    int m_nMade = 0;
    bool m_bSilent = false;
    size_t m_nBytes = 0;

public:
    CFakeBox(IPeerClock* clock, uint32_t baud) : m_baud(baud), m_steady(ZeroFrame()), line(clock) {
        line.Script().Every(kPeriodMs, [this](int) { return NextFrame(); });
    }
    // Frames to send next, in order.
    void Queue(const std::string& frame, int times = 1) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < times; ++i) m_queue.push_back(frame);
    }
    // The frame sent when nothing is queued.
    void SetSteady(const std::string& frame) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_steady = frame;
    }
    // A silent box sends nothing, its periods still pass.
    void SetSilent(bool silent) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bSilent = silent;
    }
    size_t Queued() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_queue.size();
    }
    // Frames sent, and periods passed (a period at another rate sends none).
    int FramesSent() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nSent;
    }
    int Periods() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nMade;
    }
    // Moves the clock one period on and waits until that period's frame (if
    // any) has left and the port has read it; false when it got stuck.
    template <class Clock>
    bool Step(Clock& clock) {
        const int before = Periods();
        clock.Advance(kPeriodMs);
        return Eventually([&] {
            size_t bytes = 0;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_nMade <= before) return false;
                bytes = m_nBytes;
            }
            return line.Sent().size() == bytes && line.Unread() == 0;
        });
    }

    CFakeInstrument line;

private:
    std::string NextFrame() {
        const bool heard = line.LineSeen().baud == m_baud;
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_nMade;
        if (!heard || m_bSilent) return std::string();
        ++m_nSent;
        std::string frame = m_steady;
        if (!m_queue.empty()) {
            frame = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_nBytes += frame.size();
        return frame;
    }
};

}  // namespace adcbox
