// The two-channel process instrument (kind 11, "Толвик"). It talks over a
// serial port of its own at 19200 baud in a question-and-answer text
// protocol: a worker thread reads the instrument's identity once, then polls
// its state every second; a start sends "BS\r", after which the instrument
// delivers the whole analysis as one data block that the worker hands to the
// two recording channels.
//
// Data block: 00 01, the length L as 8 ASCII digits, 02; a 144-byte
// preamble; then (L - 144) / 12 packets of 12 bytes with the channel 1
// reading (int32 LE) at offset 0 and the channel 2 reading at offset 6.
//
// Locks: the device lock is held by the worker for the whole of a step; the
// information lock guards what the instrument reported. The device lock may
// be held while the information lock is taken, never the reverse.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include <wx/string.h>

#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"
#include "devices/SerialPort.h"

class CDeviceKinds;
class CLogger;

namespace tolvik {
// Reads what is there into buffer, at most max bytes: the count, 0 after
// Tolvik::kQuietMs of quiet (without limit before the first bytes when
// unlimited), -1 when the read was cancelled.
using ReadSome = std::function<int(uint8_t* buffer, int max, bool unlimited)>;
}  // namespace tolvik

// What the instrument reported, in the order its settings page shows it.
struct TolvikInfo {
    enum Text : int {
        SerialNumber = 0,
        Firmware = 1,
        ProductCode = 2,
        Channel1 = 3,  // five fields of channel 1, then five of channel 2
        Channel2 = 8,
        Count = 13,
    };
    std::array<wxString, Count> texts;
};

class Tolvik : public CSerialADC {
public:
    static constexpr double kRate = 100.0;
    static constexpr uint32_t kBaud = 19200;
    // A reply has ended once the line has been quiet this long (host clock).
    static constexpr uint64_t kQuietMs = 1000;
    static constexpr int kPreambleSize = 144;
    static constexpr int kPacketSize = 12;
    // Results of Step: go on at once, wait 1 s or 5 s, or fail.
    enum StepResult : int { StepNext = 0, StepPoll = 1000, StepAfterBlock = 5000, StepFailed = -1 };
    // Connect when the port failed or the worker could not start.
    static constexpr int kConnectFailed = 99;

    Tolvik();
    ~Tolvik() override;

    double GetChannelRate(int channelIndex) const override;
    int GetKind() const override { return DeviceTolvik; }
    // 0, ConnectPortNotOpened (1) when "SN\r" got no right reply, or kConnectFailed.
    int Connect() override;
    // Ends a pending read at once, stops and joins the worker, closes the port.
    void Disconnect() override;
    bool Init(int deviceIndex) override;
    // Starts the other channels in use that may start, and asks the worker
    // for the instrument's start; never waits for a running step.
    void StartChannel(CADCChannel* channel) override;
    bool Probe() override;
    void OnReceive(const uint8_t* data, int count) override;

    // Any thread: a copy of what the instrument reported.
    TolvikInfo GetInfo() const;
    // One protocol step (the device lock held); a StepResult.
    int Step();
    int GetProtocolState() const { return m_nState; }

protected:
    void StopDeviceThreads() override;
    // The probe's wait on the driver's own port ends at once.
    void OnConnectCancelled() override { m_port.Cancel(); }

private:
    void Work();
    void ClosePort();
    // Purges the port, sends the command and reads its reply into buffer;
    // the count read, or -1 when the port failed.
    int Exchange(const char* command, uint8_t* buffer, int max, bool stopAtCr);
    // Waits for input on the port and reads what is there (tolvik::ReadSome).
    int ReadSome(uint8_t* buffer, int max, bool unlimited);
    tolvik::ReadSome PortReader();
    // read: the count of bytes the reply had (-1 when the port failed).
    bool AskIdentity(const char* command, int text, int* read = nullptr);
    bool AskState();
    bool StartAnalysis();
    bool ReadBlock();

    mutable std::mutex m_deviceLock;
    CSerialPort m_port;
    std::atomic<int> m_nState{0};  // changed under the device lock
    std::atomic<bool> m_bStartPending{false};
    bool m_bStartingOthers = false;  // GUI thread: StartChannel starts the other channels
    mutable std::mutex m_infoLock;
    TolvikInfo m_info;
    int m_nProbeRead = 0;  // Connect's: the bytes of the probe's reply
};

// Registers the instrument's kind (the list of DeviceDrivers.cpp).
void RegisterTolvik(CDeviceKinds& kinds);

// The instrument's replies read from any source of bytes, apart from the port.
namespace tolvik {

// Reads until max bytes, a carriage return among the bytes read (when
// stopAtCr) or the retries are used up by reads that found nothing; the
// first read waits without limit when waitForFirst. The count read.
int ReadReply(const ReadSome& read, uint8_t* buffer, int max, int retries, bool stopAtCr, bool waitForFirst = false);
// A reply ends at its first carriage return (included); bytes after it are
// not the reply's. The reply as read when it has none.
std::string_view ReplyLine(std::string_view read);
// The identity text of a reply to an identity command ("SN\r", "I\r",
// "PC\r"): the reply repeats the command's letters, the text follows up to
// the reply's last byte; none when the reply is no answer.
std::optional<wxString> IdentityOf(std::string_view command, std::string_view read);
// The ten state fields of a reply to "A\r": five after "A1" up to "A2",
// five after "A2" up to the carriage return, each split at ';'.
std::optional<std::array<wxString, 10>> StateOf(std::string_view read);
// Reads a data block (header, preamble, packets) and hands each packet's
// readings of channels 1 and 2 to packet; false when the block failed.
bool ReadBlock(const ReadSome& read, const std::function<void(int32_t, int32_t)>& packet, CLogger& log);

}  // namespace tolvik
