// The dosing-valve controller "Кран Валко" (device kind 10): one to ten
// two-position valves on one serial port, each tied to up to four channels
// of one recording device. When such a channel starts recording, the valve
// turns from its start position to the other one after a first time and
// back after a second time (minutes). With autonomous work on, the
// controller itself starts the linked channels as soon as their device is
// ready; otherwise it follows the starts made by anyone else. It records
// nothing itself.
//
// The line: ASCII commands ending in CR, "CW" (position 0), "CC" (position
// 1) and "CP" (ask the position), each preceded by the valve's address digit
// when there are several valves. The reply line names the position by a
// letter ('A' is 0, 'B' is 1) at index 13, or with several valves the address
// digit at 0 and the letter at 15.
//
// Threads: the reader (replies), the auto-work thread (a pass every 50 ms:
// start positions, autonomous starts, timing, then one command at most) and
// the window thread (settings sheet, SetDopParam, OnRecordingStarted).
// Disconnect wakes both device threads (the reader's wait ends with the
// port's cancel, the auto-work thread's wait and a start command in flight
// with the connected flag and BeginDisconnect) and joins them before the
// port closes. The
// configuration lock guards the valve count, the configuration list and the
// autonomous flag; the valve-state lock the valve states and the exchange
// (the command in flight and the reply expected). Lock order: configuration,
// then valve state; neither is held while the device manager's lock is taken
// or a command goes to the main window.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devices/SerialADC.h"
#include "method/blocks/DeviceKindId.h"

class CDeviceKinds;

// The controller's reply lines apart from the port.
namespace kran {

// The longest reply line, CR included.
inline constexpr size_t kReplySize = 50;

// Assembles the reply lines from the bytes as they come: a line ends with
// its CR; kReplySize bytes without one are dropped.
class CReplyLines {
public:
    enum class Event { None, Line, TooLong };
    // One byte. On Line the line without its CR, on TooLong the bytes
    // dropped, are Data() and Size() until the next byte.
    Event Feed(uint8_t byte);
    const uint8_t* Data() const { return m_reply; }
    size_t Size() const { return m_nSize; }
    void Reset() { m_nLength = 0; }

private:
    uint8_t m_reply[kReplySize] = {};
    size_t m_nLength = 0;
    size_t m_nSize = 0;
};

// What a reply line (without its CR) says: the position its letter names
// ('A' 0, 'B' 1; the letter at 13, or at 15 with several valves; -1 when the
// line is too short to hold it) and, with several valves, the valve by the
// address digit at 0 (-1 for an empty line; 0 with one valve).
struct Reply {
    int address = 0;
    int position = -1;
};
Reply ReadReplyLine(const uint8_t* line, size_t length, bool several);

}  // namespace kran

// One valve's exchange state.
struct COneKranAndChannel {
    int nAddress = 0;   // the valve's index, sent as its address digit
    int nTarget = 0;    // the position it must take (0 or 1)
    int nCurrent = -1;  // the position it reported; -1 until a correct reply
    int nFailures = 0;  // commands in a row without a correct reply
    // A switch of the valve's cycle whose time has come waits for its
    // command: the host time it was due and the auto-work pass that found it.
    bool bSwitchDue = false;
    uint64_t nDueAt = 0;
    uint64_t nDuePass = 0;
};

// The times of the controller, in milliseconds of the host's clock.
struct CKranValcoTimings {
    uint32_t passMs = 50;    // the auto-work thread's pass
    uint32_t replyMs = 500;  // a command without a correct reply this long has failed
};

class KranValco : public CSerialADC {
public:
    static constexpr int kMaxValves = 10;
    static constexpr int kLinkedChannels = 4;
    // Commands in a row without a correct reply after which a valve is left
    // alone, with the device fault kFaultValveGivenUp ("Ошибка кранов -
    // невозможно переключиться") until the next connection. As many commands
    // in a row without a byte in reply (whichever valves they were for) are
    // a line gone dead: the link ends as a lost one (EndLostLink, the fault
    // "Ошибка связи - данные не поступают" with the time without an answer),
    // the valves' cycles broken off and autonomous starts ended with it.
    static constexpr int kMaxFailures = 5;
    static constexpr int kFaultValveGivenUp = 39;
    // A valve's dosing missed: its switch to the other position had not
    // gone out when the time to switch back came, the line being busy with
    // the commands of other valves, or the valve given up ("Ошибка кранов -
    // долгое переключение").
    // A switch that goes out later than the pass its time came in is
    // written into the log with its delay.
    static constexpr int kFaultDosingMissed = 40;
    // The longest reply line, CR included.
    static constexpr size_t kReplySize = kran::kReplySize;
    // The most bytes the reader takes at once.
    static constexpr int kReadChunk = 1000;

    // One valve's configuration, with the state of its cycle.
    struct KranValcoConfig {
        int DeviceIndex = 0;                // the linked device
        int Channels[kLinkedChannels] = {};  // 1: the channel starts the valve
        int Position = 0;                   // the start position, 0 or 1
        double Time1 = 0.0;                 // minutes from the start to the first switch
        double Time2 = 0.0;                 // and to the second one (back to the start position)
        bool bStartApplied = false;         // the start position was made the target
        bool bStarted = false;
        bool bFirstDone = false;
        bool bSecondDone = false;
        uint64_t nStartTick = 0;  // host time of the start

        // The linked channels as a mask (bit j: channel j).
        int ChannelMask() const;
        // "DeviceIndex%d", "Channels%d%d" (channel, valve), "Position%d",
        // "Time1%d" and "Time2%d" ("%f") with the valve's index.
        void Save(const CRegKey& key, int valve) const;
        void Load(const CRegKey& key, int valve);
    };

    KranValco();
    ~KranValco() override;

    // ---- CSerialADC ----------------------------------------------------------------
    int GetKind() const override { return DeviceKranValco; }
    double GetChannelRate(int) const override { return 10.0; }
    // The valves say nothing until asked: the probe asks the first valve
    // where it stands, and any answer will do.
    std::string ProbeRequest() const override;
    // 9600 baud, 8 data bits, no parity, one stop bit, no flow control, DTR on, RTS off.
    bool ConfigurePort(int baudRate) override;
    // Starts the reader and the auto-work thread. A new link starts from
    // unknown positions with no failures counted and no cycle running: every
    // valve is driven to its start position again.
    bool StartReader() override;
    // The reader reads the port itself.
    void OnReceive(const uint8_t*, int) override {}
    // Silence between commands is no fault: the valves answer only
    // commands. The sender counts the commands that met silence.
    bool OnReadTimeout() override { return true; }
    // The link is lost: the cycles in progress are broken off.
    wxString OnLinkLost() override;
    // The valve count: the number in the text, 1 to 10; the text becomes the count.
    void SetDopParam(const wxString& text) override;
    // The base values, "KranValcoAutoWork", then each valve's configuration.
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    // A channel of some device began recording: with autonomous work off,
    // the valves linked to it start their cycle.
    void OnRecordingStarted(int deviceIndex, int channelIndex) override;
    // A valve's linked device moved in the device list or left it: the link follows.
    void OnDeviceListChanged(const CDeviceListChange& change) override;

    // ---- The configuration (any thread) -------------------------------------------------
    int GetValveCount() const;
    bool GetAutoWork() const;
    void SetAutoWork(bool on);
    // Runs f with the configuration lock held: the autonomous flag and the
    // configuration list, one entry per valve. f must not resize the list.
    void WithConfig(const std::function<void(bool& autoWork, std::vector<KranValcoConfig>& valves)>& f);

    // ---- The valves (any thread) ----------------------------------------------------------
    // Only while connected, for a valve of the list. A switch of the
    // valve's cycle that waited for its command is superseded.
    void SetTarget(int valve, int position);
    // A copy of the valve's state (a default one for no such valve).
    COneKranAndChannel GetValveState(int valve) const;

    void SetTimings(const CKranValcoTimings& t) { m_times = t; }
    // The auto-work passes made since the object was made.
    uint64_t GetPasses() const { return m_nPasses; }

    // The command text that turns a valve (by its address) to a position:
    // "CW\rCP\r" or "CC\rCP\r", with the address digit before each command
    // when there are several valves.
    static std::string CommandText(int address, int position, int valveCount);

private:
    // The reader: hands what comes to CheckReply until the link ends.
    void ReadThread();
    // The auto-work thread: a pass every passMs while connected.
    void AutoWorkThread();
    void AutoWorkPass();
    // Sends the next command, or counts the failure of the one in flight.
    void SwitchValve();
    // Decodes the reply lines in received bytes.
    void CheckReply(const uint8_t* data, int count);
    void DecodeLine(const uint8_t* line, size_t length);
    // Writes the command; a failed write goes to the work log with the port's error flags.
    bool WritePort(const std::string& text);
    // Under the configuration lock: both lists take the new size; a new
    // valve's linked device is link.
    void Resize(int oldCount, int newCount, int link);
    // Under the configuration lock: the valve's cycle has started now.
    void StartValveLocked(KranValcoConfig& valve, uint64_t now);
    // A switch of the valve's cycle, due at that host time: the target, and
    // the switch marked as waiting for its command while the valve stands
    // elsewhere. Returns true when the switch before it (the first of the
    // cycle) was still waiting: its command never went out.
    bool SetSwitchTarget(int valve, int position, uint64_t dueAt);
    // The log line and the fault of a valve whose dosing was missed.
    void ReportMissedDosing(int valve, double time1, double time2);

    mutable std::mutex m_configLock;  // the count, the configuration list, the autonomous flag
    int m_nCount = 0;
    bool m_bAutoWork = false;
    std::vector<KranValcoConfig> m_config;

    mutable std::mutex m_stateLock;  // the valve states and the exchange
    std::vector<COneKranAndChannel> m_valves;
    bool m_bInFlight = false;
    uint64_t m_nSentAt = 0;
    int m_nExpectedAddress = 0;
    int m_nExpectedPosition = 0;
    int m_nSilent = 0;            // commands in a row that met silence
    uint64_t m_nSilentSince = 0;  // host time the first of them went out
    std::atomic<bool> m_bHeard{false};  // a byte came since the command in flight went out

    // The reader's.
    kran::CReplyLines m_replies;

    CKranValcoTimings m_times;
    std::atomic<uint64_t> m_nPasses{0};
};

// Registers kind 10.
void RegisterKranValco(CDeviceKinds& kinds);
