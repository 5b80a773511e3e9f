// The network liquid autosampler "ДАЖ-Ривол" (device kind 15, "Талверо
// ДАЖ-Ривол"): one TCP connection to port 2353 of the address typed as the
// device's extra parameters, JSON-RPC 2.0 requests without framing, one at a
// time from a command queue, replies cut out of the stream by brace depth.
// It records nothing: it has no channels.
//
// Threads: the receive thread (started by Connect) sends the head of the
// queue, reads the replies, parses them and steps the sequence. The window
// thread queues commands (HandWash, Calibrate, ...), reads copies of the
// configuration and the status and edits the configuration. Queue, mode,
// status, configuration and flags are under the driver's lock; sends are
// serialised. A closed, failed or silent link (no reply within the reply
// time) writes its line and disconnects the device.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "devices/SerialADC.h"
#include "method/blocks/DeviceKindId.h"
#include "samplers/common/TcpClient.h"
#include "samplers/network/VxoJson.h"
#include "samplers/network/VxoSamplerConfig.h"

class CDeviceKinds;

class VxoSampler : public CSerialADC {
public:
    // The command types; Command_t::type holds one.
    enum CommandType {
        CmdNone = 0,
        CmdStop = 1,
        CmdReadStatus = 2,
        CmdCalibration = 3,
        CmdSampling = 4,
        CmdInject = 5,
        CmdWashing = 6,
        CmdReadConfig = 7,
        CmdSaveConfig = 8,
        CmdReadCalibration = 9,
        CmdSaveCalibration = 10,
        CmdBeforeWashing = 11,
        CmdSampleWashing = 12,
        CmdAfterWashing = 13,
        CmdInternalStandard = 14,
        CmdDevEnable = 15,
        CmdDevDisable = 16,
        CmdChangeSyringe = 17,
    };
    struct Command_t {
        int id = 0;
        int type = CmdNone;
    };
    // The id of the requests sent past the queue ("dev.enable", "dev.disable").
    static constexpr int kDirectId = 1234;
    static constexpr uint16_t kDefaultPort = 2353;

    // The times of the exchange, in milliseconds of the host's clock.
    struct Timings {
        uint32_t probeMs = 1000;    // the probe's wait for the first bytes
        uint32_t replyMs = 10000;   // a request unanswered this long ends the link
        uint32_t idleMs = 100;      // the pause when nothing was sent
        uint32_t pollMs = 1000;     // the status poll
        uint32_t fastPollMs = 100;  // the status poll while the injection is awaited
        int connectMs = 5000;       // a connection attempt
    };

    // What the pages show.
    struct Snapshot {
        int mode = 0;
        int status = 0;
        int deviceError = 0;
        bool injectFlag = false;
        bool configLoaded = false;
        bool axisLoaded = false;
        int currentSample = -1;
        int repeatIndex = -1;
    };

    VxoSampler();
    ~VxoSampler() override;

    // ---- CSerialADC --------------------------------------------------------------
    int GetKind() const override { return DeviceVxoSampler; }
    double GetChannelRate(int) const override { return 10.0; }
    // 0 connected; 1 no socket; 2 not an address, refused or failed;
    // 3 the probe got no answer; 4 the receive thread did not start.
    int Connect() override;
    void Disconnect() override;
    bool Probe() override;
    bool StartReader() override;
    void OnReceive(const uint8_t* data, int count) override;
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;

    // ---- The queue (any thread) --------------------------------------------------
    // Appends a command with a fresh id (never kDirectId, a queued id or the
    // id of the request in flight).
    void PushCommand(int type);
    bool IsCommandPending(int type) const;
    // The type of the first queued command with the id, 0 when none.
    int FindCommandType(int id) const;
    void RemoveCommand(int id);
    std::deque<Command_t> GetQueue() const;
    static const char* CommandName(int type);  // the work log's name ("None" outside the table)

    // ---- Window thread -------------------------------------------------------------
    void HandWash() { PushCommand(CmdWashing); }
    void Calibrate() { PushCommand(CmdCalibration); }
    void ChangeSyringe() { PushCommand(CmdChangeSyringe); }
    void QueueSaveConfig() { PushCommand(CmdSaveConfig); }
    void QueueSaveCalibration() { PushCommand(CmdSaveCalibration); }
    VxoSamplerConfig GetConfig() const;
    // Changes the configuration under the driver's lock.
    void EditConfig(const std::function<void(VxoSamplerConfig&)>& edit);
    Snapshot GetSnapshot() const;
    // The mode of the sequence; a change writes its line.
    void SetMode(int mode);
    int GetMode() const;
    static const char* ModeName(int mode);

    void SetTimings(const Timings& t) { m_times = t; }
    void SetTcpPort(uint16_t port) { m_nTcpPort = port; }
    uint16_t GetTcpPort() const { return m_nTcpPort; }

    // The request text of a command, as it goes out.
    static std::string RequestText(int id, const char* method, const std::string& params);

protected:
    // Disconnect's step: "dev.disable" goes out and the receive thread is woken.
    void StopDeviceThreads() override;
    // One reply (a whole object); the sequence steps after it.
    virtual void OnReply(std::string_view reply);
    // Reads the reply: true when it is the one awaited (or cannot be read).
    virtual bool ParseReply(std::string_view reply);
    // One step of the run sequence after each reply.
    virtual void Step() {}

private:
    void PushCommandLocked(int type);
    void ResetState();
    void ResetSequenceLocked();
    void ReceiveThread();
    bool SendNextCommand();
    // False when the send failed (the device then disconnects).
    bool SendRequest(int id, const char* method, const std::string& params);
    bool SendDirect(const char* method);
    std::string ParamsLocked(int type) const;
    void SetModeLocked(int mode);
    void OnUnreadable();
    // The thread leaves on a dead link: its line, then the device disconnects.
    void EndLink(const char* format, int error = 0);
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    mutable std::mutex m_lock;  // everything below up to m_times
    VxoSamplerConfig m_config;
    std::deque<Command_t> m_queue;
    Snapshot m_state;
    bool m_bWashNow = false;
    uint64_t m_nLastPoll = 0;
    int m_nInFlightId = -1;  // the id of the request whose reply is awaited
    std::mt19937 m_random;

    samplers::CTcpClient m_tcp;
    std::mutex m_sendLock;
    // The receive thread's.
    vxo::CJsonObjectCutter m_cutter;
    std::atomic<bool> m_bWaiting{false};
    uint64_t m_nSentAt = 0;
    Timings m_times;
    uint16_t m_nTcpPort = kDefaultPort;
};

// Registers kind 15.
void RegisterVxoSampler(CDeviceKinds& kinds);
