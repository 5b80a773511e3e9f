// The HT3100A liquid autosampler reached over TCP (device kind 6, "Дозатор
// HT3100A"): the HT300's run with a method and a number of injections per
// vial, the in-work mark cleared once a vial is injected, a list walked
// cyclically while vials are marked, the linked gas chromatograph woken from
// gas economy, and the exchange and run states in the work log.
//
// Threads: the receive thread (started by Connect) sends every request,
// reads and decodes the replies and steps the run. The window thread calls
// Start, Stop, QueueCommand, edits the sample list and the configuration
// and reads copies of the status. Run state, status block, sample list and
// the configuration the receive thread reads are under the driver's lock;
// the pending-command set is atomic; sends are serialised. The driver's lock is never held while the device manager's
// is taken or a command goes to the main window.
//
// The link: the address is the device's extra parameter text; when the
// thread leaves on a closed or failed connection the device disconnects.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "devices/SerialADC.h"
#include "method/blocks/DeviceKindId.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/common/TcpClient.h"
#include "samplers/ht/HtFrame.h"
#include "samplers/ht300/HT300Config.h"

class CDeviceKinds;

class HT3100A : public CSerialADC {
public:
    // The run parameters: the HT300's block with "pre" in the high nibbles
    // of CLNCOUNT and CLNMODE, and the per-vial choices.
    class HT3100AConfig : public HT300UserConfig {
    public:
        HT3100AConfig() {
            CLNCOUNT = 0;
            BUBBLE = 0;
            ISSolv = 0;
            Repeat = 1;
        }
        void Save(const CRegKey& key) const override;
        void Load(const CRegKey& key) override;
        bool VariousMethod = false;  // each vial has its own method
        bool VariousRepeat = false;  // each vial has its own number of injections
    };

    // One vial of the sample list.
    struct HT3100AOneSample {
        bool inWork = false;
        int repeat = 1;
        wxString name;
        wxString method;  // a method file's title
        bool operator==(const HT3100AOneSample&) const = default;
    };

    struct Status {
        uint8_t command = 0, errors1 = 0, errors2 = 0, mode = 0, status2 = 0;
        uint8_t info17 = 0;
        double syringeVolume = 5.0;
        int capacity = 10;
        uint8_t ident[2] = {5, 1};
        wxString identText;
    };

    // The times of the exchange, in milliseconds of the host's clock.
    struct Timings {
        uint32_t replyMs = 1000;     // the probe's wait; a request unanswered this long goes again
        uint32_t idleMs = 500;       // the pause when nothing was sent
        uint32_t pollMs = 1000;      // the status poll
        uint32_t fastPollMs = 250;   // the status poll while the injection is awaited
        uint32_t methodMs = 2000;    // the linked instrument's time to take its method
        uint32_t summaryMs = 120000; // between two status summaries
        int connectMs = 5000;        // a connection attempt
    };

    static constexpr uint16_t kDefaultPort = 20101;
    static constexpr int kMaxSamples = 110;

    HT3100A();
    ~HT3100A() override;

    // ---- CSerialADC ----------------------------------------------------------------
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    void Disconnect() override;
    double GetChannelRate(int) const override { return 10.0; }
    int GetKind() const override { return DeviceHT3100A; }
    int Connect() override;
    // The address: the extra parameter text, its port the kind's own unless it names one.
    wxString GetLinkText() const override;
    wxString GetConnectFailureText() const override { return wxString::FromUTF8(m_connectFailure.Get()); }
    void OnReceive(const uint8_t* data, int count) override;

    // ---- Window thread ----------------------------------------------------------
    void Start();
    void Stop();
    void QueueCommand(int code) { m_pending.Add(code); }
    // The configuration itself: read on the window thread, which alone
    // changes it, or written before the receive thread runs.
    HT3100AConfig* GetUserConfig() { return &m_config; }
    // The configuration under the driver's lock, which the receive thread
    // holds while it reads it: the window thread's way to change it while
    // connected. f must not call the driver.
    template <class F>
    decltype(auto) WithConfig(F&& f) {
        std::lock_guard<std::mutex> lock(m_lock);
        return f(m_config);
    }
    int GetSampleCount() const;
    HT3100AOneSample GetSample(int index) const;
    void SetSampleName(int index, const wxString& name);
    void SetSampleMethod(int index, const wxString& method);
    void SetSampleRepeat(int index, int repeat);
    // In injector mode 3 an index of the second half stands for its first-half twin.
    bool IsSampleInWork(int index) const;
    void ToggleSampleInWork(int index);
    void SetSampleInWork(int index, bool inWork);
    Status GetStatus() const;
    int GetRunState() const;
    wxString GetRunStateName() const;
    static wxString GetRunStateName(int state);
    wxString GetModeName() const;
    static wxString GetModeName(int mode);
    int GetInjector() const;
    int GetSamplePosition() const;
    int GetInjectionNumber() const;
    int GetRepeatCount() const;
    wxString GetCurrentSampleName() const;
    int GetCurrentIndex() const;
    bool IsIdle() const { return GetRunState() == 1; }

    void SetTimings(const Timings& t) { m_times = t; }
    void SetTcpPort(uint16_t port) { m_nTcpPort = port; }
    uint16_t GetTcpPort() const { return m_nTcpPort; }

protected:
    // Wakes the receive thread: its socket is shut down.
    void StopDeviceThreads() override;

private:
    // Connect's results beyond the common ones.
    static constexpr int kConnectNoNetwork = 1;
    static constexpr int kConnectRefused = 2;
    static constexpr int kConnectThreadFailed = 99;

    void ReceiveThread();
    // Waits for the reply in flight: 1 it came (or was dropped), 0 none in
    // time, -1 the link ended.
    int AwaitReply();
    bool SendNextCommand();
    // False when the send failed (the device then disconnects).
    bool SendFrame(int command, int count = 0, const uint8_t* data = nullptr);
    void OnFrame(const ht::Reply& reply);
    bool DecodeReply(const ht::Reply& reply);
    void RunStep();
    void LogStatus();
    void ResetLink();
    void StartLinkLocked();
    void SetRunStateLocked(int state);
    bool SelectNextSampleLocked();
    int RepeatCountLocked() const;
    int SamplePositionLocked() const;
    int HalfLocked() const;
    void ResizeLocked(int size);
    // The linked device and the injector's channels, read under the driver's lock.
    samplers::LinkedChannels LinkOf(int injector) const;
    bool LinkedChannelsFree(const samplers::LinkedChannels& link);
    bool IsLinkedDeviceReady(int deviceIndex);
    void ApplySampleMethod(const samplers::LinkedChannels& link);
    void StartLinkedChannels(int injector);
    // The thread leaves on a dead link: its line, then the device disconnects.
    void EndLink(const char* format, int error = 0);
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool LogsExchangeOf(int command) const;

    mutable std::mutex m_lock;  // run state, status, sample list, current sample
    Status m_status;
    std::vector<HT3100AOneSample> m_samples;  // every kept vial; the first m_nListSize are visible
    int m_nListSize = 0;
    int m_nRunState = 0;
    uint64_t m_nStateSince = 0;
    int m_nCurrent = 0;
    int m_nInjection = 0;
    int m_nInjector = 0;
    uint64_t m_nLastPoll = 0;
    uint64_t m_nLastSummary = 0;
    bool m_bSummaryWritten = false;
    HT3100AConfig m_config;

    samplers::CPendingCommands m_pending;
    samplers::CTcpClient m_tcp;
    std::mutex m_sendLock;
    // The receive thread's.
    ht::LineAssembler m_assembler;
    std::atomic<bool> m_bAwaiting{false};
    bool m_bSilent = false;  // the last request went unanswered
    Timings m_times;
    uint16_t m_nTcpPort = kDefaultPort;
    samplers::CConnectFailure m_connectFailure;
};

// Registers kind 6.
void RegisterHT3100A(CDeviceKinds& kinds);
