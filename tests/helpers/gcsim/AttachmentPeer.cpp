/*
 * Plays the autosampler's end of a serial line on a pseudo-terminal. A thread polls the master
 * side, gathers bytes into packets, records the good ones, counts the bad ones and sends
 * confirmations; it also identifies the peer while that is switched on. Packets that a test asks
 * for are written straight from the calling thread. The lock guards the switches, the receive
 * buffer and the records, and the condition variable wakes tests that wait for packets.
 */
#include "helpers/gcsim/AttachmentPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "helpers/Patience.h"
#include "helpers/gcsim/RawPty.h"

namespace gcsim {

namespace {
constexpr auto kPatience = kStuckLimit;
constexpr int kIdentifyEveryMs = 1000;
}  // namespace

uint8_t XorChecksum(const uint8_t* lengthAndData, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) x = static_cast<uint8_t>(x ^ lengthAndData[i]);
    return x;
}

CAttachmentPeer::CAttachmentPeer() {
    m_path = OpenRawPty(&m_master, &m_slave, B9600);
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// The thread must end before the descriptors it polls are closed.
CAttachmentPeer::~CAttachmentPeer() {
    Stop();
    close(m_master);
    close(m_slave);
    close(m_wakeFd);
}

void CAttachmentPeer::Start() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_thread.joinable()) return;
    m_bStop = false;
    m_thread = std::thread([this] { Loop(); });
}

void CAttachmentPeer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_thread.joinable()) return;
        m_bStop = true;
    }
    // The event descriptor ends the thread's poll at once instead of after its timeout. The join
    // below runs without the lock, because Loop takes that lock to see the stop flag.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    m_thread = std::thread();
}

void CAttachmentPeer::SetAlive(bool on) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_alive = on;
    }
    if (on) Identify();
}

void CAttachmentPeer::SetConfirmParameters(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_confirmParameters = on;
}

void CAttachmentPeer::SetConfirmCommands(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_confirmCommands = on;
}

void CAttachmentPeer::Identify() { SendPacket({2, 0}); }
void CAttachmentPeer::ReportInjection() { SendPacket({1, 0}); }
void CAttachmentPeer::EndSeries() { SendPacket({1, 2}); }
void CAttachmentPeer::ReportFault(uint8_t code) { SendPacket({2, code}); }
void CAttachmentPeer::AskState() { SendPacket({3}); }

void CAttachmentPeer::SendPacket(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> p{0x55, static_cast<uint8_t>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    // The checksum starts at the length byte and leaves out the 0x55. An injection report has
    // length 2 and data 1, 0, and 2^1^0 = 3, so 55 02 01 00 03 goes out.
    p.push_back(XorChecksum(&p[1], p.size() - 1));
    Write(p);
}

void CAttachmentPeer::SendRaw(const std::vector<uint8_t>& bytes) { Write(bytes); }

// Writes are a few bytes on a line that the tests read: a blocking write
// suffices.
void CAttachmentPeer::Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        // On an error the rest of the bytes is dropped without a word to the caller.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::vector<std::vector<uint8_t>> CAttachmentPeer::Received() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

int CAttachmentPeer::BadPackets() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bad;
}

bool CAttachmentPeer::WaitForReceived(size_t count) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // The count runs over the packets received since construction, not since this call: after
    // three packets, a test waiting for one more asks for 4.
    return m_changed.wait_for(lock, kPatience, [&] { return m_received.size() >= count; });
}

void CAttachmentPeer::Loop() {
    auto lastIdentify = std::chrono::steady_clock::now();
    for (;;) {
        bool alive;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_bStop) return;
            alive = m_alive;
        }
        const auto now = std::chrono::steady_clock::now();
        if (alive && now - lastIdentify >= std::chrono::milliseconds(kIdentifyEveryMs)) {
            lastIdentify = now;
            Identify();
        }
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_master, POLLIN, 0}};
        // The 100 ms timeout also paces the identification check above, so an identification can
        // go out about that much later than its second.
        poll(fds, 2, 100);
        if (fds[0].revents & POLLIN) {
            uint64_t n;
            [[maybe_unused]] ssize_t r = read(m_wakeFd, &n, sizeof n);
        }
        if (fds[1].revents & POLLIN) {
            uint8_t buffer[80];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) OnByte(buffer[i]);
        }
    }
}

void CAttachmentPeer::OnByte(uint8_t b) {
    std::vector<uint8_t> data;
    bool confirm = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A packet may begin only with 0x55, so other bytes between packets are skipped. Inside a
        // packet 0x55 is ordinary data and does not restart it.
        if (m_buffer.empty() && b != 0x55) return;
        m_buffer.push_back(b);
        // A packet is complete at N + 3 bytes: the marker, the length, N data bytes and the
        // checksum. With N = 2 that is 5 bytes.
        if (m_buffer.size() < 2 || m_buffer.size() < static_cast<size_t>(m_buffer[1]) + 3) return;
        const std::vector<uint8_t> packet = std::move(m_buffer);
        m_buffer.clear();
        // A length of 0 counts as bad even with a matching checksum, because the code below reads
        // the first data byte.
        if (XorChecksum(&packet[1], packet.size() - 2) != packet.back() || packet[1] == 0) {
            ++m_bad;
            m_changed.notify_all();
            return;
        }
        data.assign(packet.begin() + 2, packet.end() - 1);
        m_received.push_back(data);
        m_changed.notify_all();
        confirm = (data[0] == 3 && m_confirmParameters) || (data[0] == 2 && m_confirmCommands);
    }
    // The answer goes out after the lock is released, so a slow write does not hold up tests that
    // read the records. Data beginning with 3 is answered with 0, 3 and data beginning with 2 with
    // 0, 2.
    if (confirm) SendPacket({0, static_cast<uint8_t>(data[0] == 3 ? 3 : 2)});
}

}  // namespace gcsim
