// The HT300 liquid autosampler on a serial port (device kind 4, "Дозатор
// HT300") and its variant HT310L (kind 14): the driver sends the sampler its
// run parameters, walks the sample list, waits for the linked instrument,
// has the sampler draw and inject, hands the sample's data to the linked
// channels and starts their recording at the injection. It records nothing
// itself.
//
// Threads: the reader thread (started by StartReader) sends every request,
// reads and decodes the replies and steps the run. The window thread calls
// Start, Stop, QueueCommand, edits the sample list and the configuration
// and reads copies of the status. Run state, status block and sample list
// are under the driver's lock; the pending-command set is atomic; port
// writes are serialised (Disconnect writes its stop from the window thread).
// The configuration is read by the reader and changed by the window thread
// under the driver's lock (WithConfig).
// Lock order: the driver's lock is never held while the device manager's is
// taken or a command goes to the main window.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "method/blocks/DeviceKindId.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/ht/HtFrame.h"
#include "samplers/ht/HtSerialSampler.h"
#include "samplers/ht300/HT300Config.h"

class CDeviceKinds;

class HT300 : public CHtSerialSampler {
public:
    using HT300UserConfig = ::HT300UserConfig;

    // One vial of the sample list.
    struct HT300OneSample {
        bool inWork = false;
        wxString name;
        bool operator==(const HT300OneSample&) const = default;
    };

    // The status block: the header of the last good reply and what the
    // replies to 3 and 17 told.
    struct Status {
        uint8_t command = 0, errors1 = 0, errors2 = 0, mode = 0, status2 = 0;
        uint8_t info17 = 0;
        double syringeVolume = 5.0;
        int capacity = 10;
        uint8_t ident[2] = {5, 1};
        wxString identText;
    };

    // The most vials a tray holds.
    static constexpr int kMaxSamples = 110;

    HT300();
    ~HT300() override;

    // ---- CSerialADC ----------------------------------------------------------------
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    // The linked instrument moved in the device list or left it: the link follows.
    void OnDeviceListChanged(const CDeviceListChange& change) override;
    double GetChannelRate(int) const override { return 10.0; }
    int GetKind() const override { return DeviceHT300; }
    void OnReceive(const uint8_t* data, int count) override;
    bool StartReader() override;
    // Replies keep the link; silence is answered by requests sent again.
    bool OnReadTimeout() override { return true; }

    // ---- Window thread ----------------------------------------------------------
    // "Старт": from the first sample in work; a message and nothing else when
    // there is none.
    void Start();
    // "Стоп".
    void Stop();
    void QueueCommand(int code) { m_pending.Add(code); }
    // The configuration itself: read on the window thread, which alone
    // changes it, or written before the reader runs.
    HT300UserConfig* GetUserConfig() { return m_config.get(); }
    // The configuration under the driver's lock, which the reader holds
    // while it reads it: the window thread's way to change it while
    // connected. f must not call the driver.
    template <class F>
    decltype(auto) WithConfig(F&& f) {
        std::lock_guard<std::mutex> lock(m_lock);
        return f(*m_config);
    }
    // The visible list (its size is the tray capacity).
    int GetSampleCount() const;
    wxString GetSampleName(int index) const;
    void SetSampleName(int index, const wxString& name);
    // In injector mode 3 an index of the second half stands for its first-half twin.
    bool IsSampleInWork(int index) const;
    void ToggleSampleInWork(int index);
    void SetSampleInWork(int index, bool inWork);
    Status GetStatus() const;
    int GetRunState() const;
    wxString GetRunStateName() const;
    virtual wxString GetModeName() const;
    int GetInjector() const;
    int GetSamplePosition() const;
    int GetInjectionNumber() const;
    wxString GetCurrentSampleName() const;
    int GetCurrentIndex() const;

protected:
    // A subclass passes its own configuration.
    explicit HT300(std::unique_ptr<HT300UserConfig> config);

    // The driver's step of Disconnect: command 2 with 0, then the reader is woken.
    void StopDeviceThreads() override;

    // The variant's operations.
    virtual void SendUserConfig();
    virtual bool IsReadyForInjection() const;
    virtual bool IsInjectionDone();
    virtual void StartLinkedChannels(int injector);
    virtual void SendMethodParams();
    virtual void PollStatus();
    void PrepareLinkedChannels(int injector);
    // The linked device and the injector's channels, read under the driver's lock.
    samplers::LinkedChannels LinkOf(int injector) const;

    uint8_t Mode() const;

    std::unique_ptr<HT300UserConfig> m_config;

private:
    bool SendNextCommand() override;
    void OnFrame(const ht::Reply& reply);
    // False: the reply holds fewer data bytes than its decoding reads.
    bool DecodeReply(const ht::Reply& reply);
    void RunStep();
    void ResetLink();
    void StartLinkLocked();
    bool SelectNextSampleLocked();
    int SamplePositionLocked() const;
    int HalfLocked() const;
    void ResizeLocked(int capacity);
    // Moves the run from one state to another unless the window thread changed it.
    bool Advance(int from, int to);

    mutable std::mutex m_lock;  // run state, status, sample list, current sample
    Status m_status;
    std::vector<HT300OneSample> m_samples;  // every kept vial; the first capacity are visible
    int m_nRunState = 0;
    int m_nCurrent = 0;
    int m_nInjection = 0;
    int m_nInjector = 0;
    uint64_t m_nLastPoll = 0;

    // The reader's.
    ht::LineAssembler m_assembler;
};

class HT310L : public HT300 {
public:
    using HT310LUserConfig = ::HT310LUserConfig;

    HT310L();
    ~HT310L() override;
    int GetKind() const override { return DeviceHT310L; }
    wxString GetModeName() const override;

protected:
    void SendUserConfig() override;
    bool IsReadyForInjection() const override;
    bool IsInjectionDone() override;
    void StartLinkedChannels(int) override {}
    void SendMethodParams() override;
    void PollStatus() override;
};

// The frames of commands 19 and 11 of the HT310L.
std::vector<uint8_t> HT310LMethodParams(const HT300UserConfig& config, double syringeVolume);
std::vector<uint8_t> HT310LHandWash(const HT300UserConfig& config);

// Registers kinds 4 and 14.
void RegisterHTSamplers(CDeviceKinds& kinds);
