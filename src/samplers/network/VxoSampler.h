// The network liquid autosampler "ДАЖ-Ривол" (device kind 15, "Талверо
// ДАЖ-Ривол"): one TCP connection to port 2353 of the address typed as the
// device's extra parameters, JSON-RPC 2.0 requests without framing, one at a
// time from a command queue, replies cut out of the stream where their
// objects begin (VxoJson.h).
// It records nothing: it has no channels; it runs a series of injections
// into a linked instrument and starts the linked channels' recording at each.
//
// Threads: the receive thread (started by Connect) sends the head of the
// queue, reads the replies, parses them and steps the sequence (Step, in
// VxoSequence.cpp), which waits for the linked device and starts its
// channels. The window thread queues commands (HandWash, Calibrate, ...),
// starts and stops the series, reads copies of the configuration and the
// status and edits the configuration. Queue, mode,
// status, configuration and flags are under the driver's lock; sends are
// serialised. A closed, failed or silent link (no reply within the reply
// time) writes its line and disconnects the device.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "devices/ConnectFailure.h"
#include "devices/SerialADC.h"
#include "method/blocks/DeviceKindId.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/common/TcpClient.h"
#include "samplers/network/VxoJson.h"
#include "samplers/network/VxoSamplerConfig.h"

class CDeviceKinds;

// The modes of the run sequence (the mode-change line prints their names).
enum VxoSamplerMode : int {
    VxoStandby = 0,
    VxoLoadConfig = 1,
    VxoSaveConfig = 2,  // entered by no transition
    VxoCalibration = 3,
    VxoNextVial = 4,
    VxoWaitLoadMethod = 5,
    VxoWaitGCReady = 6,
    VxoBeforeWashing = 7,
    VxoSampleWashing = 8,
    VxoAfterWashing = 9,
    VxoBubbleDeleting = 10,  // entered by no transition
    VxoSampling = 11,
    VxoInternalStandard = 12,
    VxoInject = 13,
    VxoStart = 14,
    VxoStop = 15,
    VxoWaitLoadDeviceSettings = 16,
};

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
        // The device parameters and the axes have been read since the
        // connection (a write clears the loaded flags above, not these).
        bool configRead = false;
        bool axisRead = false;
        int currentSample = -1;
        int repeatIndex = -1;
    };

    // Applies the method at the end of a series to the linked device, which
    // is connected and a gas chromatograph (kind 1); called on the sampler's
    // thread under the device manager's lock. The program installs its own
    // through RegisterVxoSampler (samplers know no gas chromatograph driver).
    using MethodAtEndHook = std::function<void(CSerialADC& device, const wxString& method)>;

    VxoSampler();
    ~VxoSampler() override;

    // ---- CSerialADC --------------------------------------------------------------
    int GetKind() const override { return DeviceVxoSampler; }
    double GetChannelRate(int) const override { return 10.0; }
    // 0 connected; 1 no socket; 2 not an address, refused or failed;
    // 3 the probe got no answer; 4 the receive thread did not start.
    int Connect() override;
    // The address: the extra parameter text, its port the kind's own unless it names one.
    wxString GetLinkText() const override;
    wxString GetConnectFailureText(const CConnectAttempts& attempts = CConnectAttempts()) const override {
        return m_connectFailure.Text(attempts);
    }
    void Disconnect() override;
    bool Probe() override;
    bool StartReader() override;
    void OnReceive(const uint8_t* data, int count) override;
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    // The linked instrument moved in the device list or left it: the link follows.
    void OnDeviceListChanged(const CDeviceListChange& change) override;
    void TakeDefaultLink(int device) override;

    // ---- The queue (any thread) --------------------------------------------------
    // Appends a command with a fresh id (never kDirectId, a queued id or the
    // id of the request in flight).
    void PushCommand(int type);
    bool IsCommandPending(int type) const;
    // The type of the first queued command with the id, 0 when none.
    int FindCommandType(int id) const;
    void RemoveCommand(int id);
    std::deque<Command_t> GetQueue() const;
    static const char* CommandName(int type);  // the work log's name ("нет" outside the table)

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
    // The buttons "Старт" and "Стоп": a series starts from the calibration at
    // the next step; Stop empties the queue, and the next step sends "stop".
    void Start();
    void Stop();
    void SetMethodAtEndHook(MethodAtEndHook hook);

    // ---- The run sequence ----------------------------------------------------------
    // The counters back before the first sample, the queue emptied.
    void ResetSequence();
    // The first used sample after from; -1 when none (from below -1 too).
    int NextUsedSample(int from) const;
    // The linked device (DeviceIndex) and its linked channels (the bits of
    // StartChannelBits below its channel count), each looked at under the
    // device manager's lock; commands to the main window go out after it.
    // Ready: state 5, or 6 while it counts as ready, and every linked channel
    // in use and not recording; a device in gas economy (21) is woken (22).
    bool IsLinkedDeviceReady();
    // Connected, and no linked channel in use and recording.
    bool AreLinkedChannelsIdle();
    // The current sample's method to every linked channel (command 40340).
    void ApplySampleMethod();
    // The sample's data to the linked channels, then their start commands (40020).
    void StartLinkedChannels();
    // MethodAtTheEnd, when it is to run, through the hook to a linked gas
    // chromatograph, on the GUI thread.
    void LoadMethodAtEnd();

    void SetTimings(const Timings& t) { m_times = t; }
    void SetTcpPort(uint16_t port) { m_nTcpPort = port; }
    uint16_t GetTcpPort() const { return m_nTcpPort; }

    // The request text of a command, as it goes out.
    static std::string RequestText(int id, const char* method, const std::string& params);

protected:
    // Disconnect's step: "dev.disable" goes out and the receive thread is woken.
    void StopDeviceThreads() override;
    // A cancel during an attempt ends the probe's wait on the socket; the
    // connect itself looks at IsConnectCancelled.
    void OnConnectCancelled() override {
        CSerialADC::OnConnectCancelled();
        m_tcp.Wake();
    }
    // One reply (a whole object); the sequence steps after it.
    virtual void OnReply(std::string_view reply);
    // Reads the reply: true when it is the one awaited (or cannot be read).
    virtual bool ParseReply(std::string_view reply);
    // One step of the run sequence after each reply.
    virtual void Step();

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
    bool IsCommandPendingLocked(int type) const;
    // The sampler has answered everything queued with the status 0.
    bool IsIdleLocked() const;
    void NextVialLocked();
    int NextUsedSampleLocked(int from) const;
    // The commands of a transition, then its mode.
    void QueueLocked(std::initializer_list<int> types, int mode);
    samplers::LinkedChannels LinkLocked() const;
    samplers::LinkedChannels Link() const;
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
    MethodAtEndHook m_methodAtEnd;

    samplers::CTcpClient m_tcp;
    std::mutex m_sendLock;
    // The receive thread's.
    vxo::CJsonObjectCutter m_cutter;
    std::atomic<bool> m_bWaiting{false};
    uint64_t m_nSentAt = 0;
    Timings m_times;
    uint16_t m_nTcpPort = kDefaultPort;
    CConnectFailure m_connectFailure;
};

// Registers kind 15; every sampler made gets the hook.
void RegisterVxoSampler(CDeviceKinds& kinds, VxoSampler::MethodAtEndHook methodAtEnd = {});
