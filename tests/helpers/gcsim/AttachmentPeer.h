// The liquid autosampler attached to the gas chromatograph by a serial line
// of its own, played on a pseudo-terminal for the tests. Packets both ways:
// 0x55, a length N, N data bytes (the first is the command) and the XOR of
// the length and the data. The peer identifies itself (every second while
// SetAlive holds), confirms the parameters and commands it receives (unless
// told not to), reports injections, the end of a series and faults when a
// test asks, and asks the PC for the instrument's state.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gcsim {

// The XOR of the length byte and the data bytes.
uint8_t XorChecksum(const uint8_t* lengthAndData, size_t count);

class CAttachmentPeer {
public:
    CAttachmentPeer();
    ~CAttachmentPeer();
    CAttachmentPeer(const CAttachmentPeer&) = delete;
    CAttachmentPeer& operator=(const CAttachmentPeer&) = delete;

    const std::string& Path() const { return m_path; }
    void Start();
    void Stop();

    // Identification (command 2, data 0) now and every second while on.
    void SetAlive(bool on);
    void SetConfirmParameters(bool on);  // answers 55 02 00 03 to run parameters (default on)
    void SetConfirmCommands(bool on);    // answers 55 02 00 02 to start and stop (default on)
    void Identify();
    void ReportInjection();          // 55 02 01 00
    void EndSeries();                // 55 02 01 02
    void ReportFault(uint8_t code);  // 55 02 02 code
    void AskState();                 // 55 01 03
    // Any packet built from the data bytes, or raw bytes as they stand.
    void SendPacket(const std::vector<uint8_t>& data);
    void SendRaw(const std::vector<uint8_t>& bytes);

    // Packets from the PC (data bytes only), checked ones, in order.
    std::vector<std::vector<uint8_t>> Received() const;
    int BadPackets() const;
    // Waits (within the peers' patience) until count packets have come in.
    bool WaitForReceived(size_t count) const;

private:
    void Loop();
    void Write(const std::vector<uint8_t>& bytes);
    void OnByte(uint8_t b);

    std::string m_path;
    int m_master = -1;
    int m_slave = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_bStop = false;
    bool m_alive = false;
    bool m_confirmParameters = true;
    bool m_confirmCommands = true;
    std::vector<uint8_t> m_buffer;
    std::vector<std::vector<uint8_t>> m_received;
    int m_bad = 0;
};

}  // namespace gcsim
