// Fake devices for tests: channels whose run state a test sets and whose run
// operations are counted, a device whose connection results are scripted, a
// device manager that makes such devices for the demo kind, and a device with
// real channels whose rate the test sets and whose operations are counted.
#pragma once
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"

class CFakeChannel : public CADCChannel {
public:
    // A recording channel holds its chromatogram, as the real ones do.
    void SetRecording(bool on) { m_bRecording = on; }
    bool HasDocument() const override { return m_bRecording || holdsDocument; }

    void SetWaiting(bool on) { m_bWaitingForStart = on; }
    void SetMethodName(const wxString& name) { m_strMethod = name; }

    void StartImmediately() override { ++startedNow; }
    void StartWaiting() override { ++startedWaiting; }
    void StopRecording(bool) override { ++stopped; }
    void ActivateWindow() override { ++activated; }

    bool holdsDocument = false;
    int startedNow = 0;
    int startedWaiting = 0;
    int stopped = 0;
    int activated = 0;
};

class CFakeDevice : public CSerialADC {
public:
    explicit CFakeDevice(int channels = 4) { SetChannelCount(channels); }

    int GetKind() const override { return m_kind; }
    void SetKind(int kind) override { m_kind = kind; }
    void ShowSettings() override { ++settingsShown; }
    // The next scripted result (0 when none is left); 0 connects and enables the channels.
    int Connect() override {
        {
            std::lock_guard<std::mutex> lock(m_attemptLock);
            m_attemptTimes.push_back(GetAcquisitionHost().MonotonicMs());
        }
        ++connectCalls;
        int result = 0;
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        if (result == ConnectOk) MarkConnected();
        return result;
    }
    void ApplyMethod(CADCChannel*) override { ++applied; }
    double GetChannelRate(int) const override { return 10.0; }
    void OnReceive(const uint8_t*, int) override {}

    void MarkConnected() {
        m_bConnected = true;
        for (int c = 0; c < GetChannelCount(); ++c) GetChannel(c)->SetEnabled(true);
    }
    CFakeChannel* Channel(int index) const { return static_cast<CFakeChannel*>(GetChannel(index)); }
    // The host's clock at each attempt since the last call (taken on the
    // thread that connects).
    std::vector<uint64_t> TakeAttemptTimes() {
        std::lock_guard<std::mutex> lock(m_attemptLock);
        return std::exchange(m_attemptTimes, {});
    }

    std::deque<int> results;
    std::atomic<int> connectCalls{0};  // the connecting thread counts them
    int settingsShown = 0;
    int applied = 0;

protected:
    std::unique_ptr<CADCChannel> NewChannel() override { return std::make_unique<CFakeChannel>(); }

private:
    int m_kind = DeviceDemo;
    std::mutex m_attemptLock;
    std::vector<uint64_t> m_attemptTimes;
};

// Makes fake devices for the demo kind only, like a program with one driver.
class CFakeManager : public CADCManager {
public:
    using CADCManager::CADCManager;

    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        return kind == DeviceDemo ? std::make_unique<CFakeDevice>() : nullptr;
    }
    CFakeDevice* Device(int index) const { return static_cast<CFakeDevice*>(GetDevice(index)); }
};

// A device with real recording channels: the test sets its reading rate, its
// kind, its texts, its state and the channels it starts together, and counts
// what the channels and the start window ask of it (from any thread).
class CTestDevice : public CSerialADC {
public:
    explicit CTestDevice(int channels = 4) { SetChannelCount(channels); }

    double GetChannelRate(int) const override { return rate; }
    int GetKind() const override { return kind; }
    int Connect() override {
        m_bConnected = true;
        for (int c = 0; c < GetChannelCount(); ++c) GetChannel(c)->SetEnabled(true);
        return ConnectOk;
    }
    void OnReceive(const uint8_t*, int) override {}
    wxString GetTemperatureInfo() const override { return temperature; }
    wxString GetGasInfo() const override { return gas; }
    wxString GetPressureInfo() const override { return pressure; }
    wxString GetChannelName(int index) const override { return wxString::Format("P%d", index); }
    int GetSyncChannels(int) const override { return syncMask; }
    void StartChannel(CADCChannel*) override { ++started; }
    void StopChannel(CADCChannel*) override { ++stopped; }
    void ApplyMethod(CADCChannel*) override { ++applied; }
    void OnStartDeferred(CADCChannel*) override { ++deferred; }
    void OnRecordingStarted(int device, int channel) override { heard.emplace_back(device, channel); }
    int GetState() const override { return state; }
    wxString GetStateText() const override { return DeviceStateText(state); }
    wxString GetReadinessText() const override { return readiness; }
    void SetState(int s) override { state = s; }
    bool IsReadyDuringAnalysis() const override { return readyDuringAnalysis; }
    bool CanViewChannel() const override { return viewChannel; }
    bool BeforeStart() override { return beforeStart; }
    void StartPreparation() override { ++preparations; }

    std::atomic<double> rate{10.0};
    std::atomic<int> state{StateReady};
    bool readyDuringAnalysis = false, viewChannel = true, beforeStart = true;
    wxString readiness;
    std::atomic<int> preparations{0};
    int kind = DeviceDemo;
    int syncMask = 0;
    wxString temperature, gas, pressure;
    std::atomic<int> started{0}, stopped{0}, applied{0}, deferred{0};
    std::vector<std::pair<int, int>> heard;  // GUI thread
};
