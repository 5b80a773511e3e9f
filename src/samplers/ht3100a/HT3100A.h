// The HT3100A liquid autosampler reached over TCP (device kind 6, "Дозатор
// HT3100A"): the HT samplers' run (CHtRun) with a method and a number of
// injections per vial, the in-work mark cleared once a vial is injected, a
// list walked cyclically while vials are marked, the linked gas
// chromatograph woken from gas economy, and the exchange and run states in
// the work log.
//
// Threads: the receive thread (started by Connect) sends every request,
// reads and decodes the replies and steps the run; the window thread as
// CHtRun says. Sends are serialised.
//
// The link: the address is the device's extra parameter text. A closed or
// failed connection, or a sampler that answers none of its requests (three
// in a row, as the HT samplers count them), ends the link as a lost one:
// the series stops where it stood, the device disconnects and the loss is
// the device's fault ("Ошибка связи") until it connects again.
//
// A request the sampler refuses goes again, three times in all; given up
// (or dropped with the pending commands as "Команду невозможно выполнить"
// drops them) it is a fault of the device that names it, and a refused
// request of the run (selection, take, parameters) stops the run.
#pragma once
#include <mutex>
#include <string>

#include "devices/ConnectFailure.h"
#include "method/blocks/DeviceKindId.h"
#include "samplers/common/TcpClient.h"
#include "samplers/ht/HtRun.h"
#include "samplers/ht/HtConfig.h"

class CDeviceKinds;

class HT3100A : public CHtRun {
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
    using HT3100AOneSample = Vial;

    // The times of the exchange, in milliseconds of the host's clock.
    struct Timings {
        uint32_t replyMs = 1000;     // the probe's wait; a request unanswered this long goes again
        uint32_t idleMs = 500;       // the pause when nothing was sent
        uint32_t pollMs = 1000;      // the status poll
        uint32_t fastPollMs = 250;   // the status poll while the injection is awaited
        uint32_t methodMs = 2000;    // the linked instrument's time to take its method
        uint32_t summaryMs = 120000; // between two status summaries
        int connectMs = 5000;        // a connection attempt
        int tries = 3;               // requests in a row without a reply that end the link
    };

    static constexpr uint16_t kDefaultPort = 20101;

    HT3100A();
    ~HT3100A() override;

    // ---- CSerialADC ----------------------------------------------------------------
    void Disconnect() override;
    int GetKind() const override { return DeviceHT3100A; }
    int Connect() override;
    // The address: the extra parameter text, its port the kind's own unless it names one.
    wxString GetLinkText() const override;
    wxString GetConnectFailureText(const CConnectAttempts& attempts = CConnectAttempts()) const override {
        return m_connectFailure.Text(attempts);
    }

    // ---- Window thread ----------------------------------------------------------
    HT3100AConfig* GetUserConfig() { return &Config(); }
    // The configuration under the driver's lock (CHtRun::WithConfig).
    template <class F>
    decltype(auto) WithConfig(F&& f) {
        return CHtRun::WithConfig([&](HT300UserConfig& c) -> decltype(auto) { return f(static_cast<HT3100AConfig&>(c)); });
    }
    using CHtRun::GetRunStateName;
    static wxString GetRunStateName(int state);
    wxString GetModeName() const override;
    static wxString GetModeName(int mode);

    void SetTimings(const Timings& t);
    void SetTcpPort(uint16_t port) { m_nTcpPort = port; }
    uint16_t GetTcpPort() const { return m_nTcpPort; }

protected:
    // Wakes the receive thread: its socket is shut down.
    void StopDeviceThreads() override;
    // A cancel during an attempt ends the probe's wait on the socket; the
    // connect itself looks at IsConnectCancelled.
    void OnConnectCancelled() override {
        CSerialADC::OnConnectCancelled();
        m_tcp.Wake();
    }

    wxString RunStateName(int state) const override { return GetRunStateName(state); }
    void LogComplaint(const char* text) override;
    void OnRunStateChanged(int state) override;
    void OnReply(const ht::Reply& reply) override;
    void AfterStep() override { LogStatus(); }
    void OnLinkBegunLocked() override;
    int RepeatCountLocked() const override;
    bool PollDueLocked(uint64_t now) override;
    void PollStatus() override;

    // The line: one send on the socket (false when it failed, the device
    // then disconnects), the reply awaited on the socket.
    bool SendFrame(int command, int count = 0, const uint8_t* data = nullptr) override;
    bool AwaitReply() override;
    bool Rest() override;
    void OnNoReply() override;
    void OnPowerOn() override;
    void OnBadFrame() override;

private:
    // Connect's results beyond the common ones.
    static constexpr int kConnectNoNetwork = 1;
    static constexpr int kConnectRefused = 2;
    static constexpr int kConnectThreadFailed = 99;

    HT3100AConfig& Config() { return static_cast<HT3100AConfig&>(*m_config); }
    const HT3100AConfig& Config() const { return static_cast<const HT3100AConfig&>(*m_config); }
    void LogStatus();
    // The linked channels of the injector run nothing (a missing device has none).
    bool AreChannelsIdle(int injector);
    // The linked device is up; in gas economy it is told to prepare, and is not.
    bool IsLinkedDeviceReady(int injector);
    void ApplySampleMethod(int injector);
    // The thread leaves on a dead link: its line, then the link ends as a
    // lost one (closed: the sampler closed it; otherwise it failed).
    void EndLink(bool closed, const char* format, int error = 0);
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool LogsExchangeOf(int command) const;

    uint64_t m_nLastSummary = 0;
    bool m_bSummaryWritten = false;
    uint32_t m_nFastPollMs = 250;
    uint32_t m_nMethodMs = 2000;
    uint32_t m_nSummaryMs = 120000;
    int m_nConnectMs = 5000;

    samplers::CTcpClient m_tcp;
    std::mutex m_sendLock;
    // The receive thread's.
    bool m_bSilent = false;  // the last request went unanswered
    uint16_t m_nTcpPort = kDefaultPort;
    CConnectFailure m_connectFailure;
};

// Registers kind 6.
void RegisterHT3100A(CDeviceKinds& kinds);
