// The headspace sampler with a fake host: a device of the list stands for
// the gas chromatograph (its connection, kind, state and recording channels
// are real), the fake scripts the rest of what the host reports (the dosing
// crane, the parameter queue, the crane block, the mechanism's code of
// crane 4) and plays the mechanism: a motion command makes crane 4 busy
// (code 9) for a while, then it reports where the vial or needle went.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/CommandIds.h"
#include "devices/ADCManager.h"
#include "devices/RecordingFixture.h"
#include "helpers/FakeDevices.h"
#include "helpers/TestHost.h"
#include "samplers/headspace/Vapron.h"

// The host device: a fake device whose state the test sets.
class CVapronHostDevice : public CFakeDevice {
public:
    CVapronHostDevice() : CFakeDevice(4) { SetKind(DeviceQuarlen); }
    int GetState() const override { return state; }
    std::atomic<int> state{StateReady};
};

class CFakeVapronHost : public CVapronListHost {
public:
    static constexpr uint64_t kTravelMs = 1500;  // crane 4 reports 9 (busy) this long after a motion

    CFakeVapronHost(Vapron& sampler, const CTestHost& clock) : CVapronListHost(sampler), m_clock(clock) {}

    CVapronHostInputs ReadStatusInputs(int host, int crane) override {
        (void)crane;
        CVapronHostInputs in;
        {
            CADCManager* manager = Manager();
            CManagerLock lock(*manager);
            const CSerialADC* device = manager->GetDevice(host);
            if (!device) return in;
            in.exists = true;
            in.connected = device->IsConnected();
            in.kind = device->GetKind();
        }
        in.craneExists = craneExists;
        in.pendingReads = pendingReads;
        in.craneAvailable = craneAvailable;
        in.craneMode = craneMode;
        in.kran4Code = Code();
        return in;
    }
    bool IsHostQueueIdle(int) override { return queueIdle; }
    bool IsCraneBlockReady(int, int) override { return m_clock.MonotonicMs() >= blockBusyUntil; }
    void SetDosingCranePosition(int, int, int position) override { Record("crane " + std::to_string(position)); }
    void SetDosingCraneDelay(int, int, double seconds) override {
        Record("delay " + std::to_string(static_cast<int>(seconds)));
    }
    void SetValve1(int, bool on) override { Record(on ? "valve on" : "valve off"); }
    void SetStatusPolling(int, int, bool on) override { polling = on; }
    void SetNeedlePosition(int, int position) override { Motion("needle " + std::to_string(position), position ? 4 : 5); }
    void SetShaking(int, bool on) override { Motion(on ? "shake on" : "shake off", -1); }
    void MoveVialToArm(int, int vial) override { Motion("arm " + std::to_string(vial), 3); }
    void MoveVialToNeedle(int, int vial) override { Motion("to needle " + std::to_string(vial), 2); }

    // The mechanism's code now.
    int Code() const {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_clock.MonotonicMs() < m_busyUntil) return 9;
        return m_code;
    }
    void SetCode(int code) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_code = code;
    }
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    struct MotionSeen {
        uint64_t at;
        int codeBefore;
    };
    std::vector<MotionSeen> Motions() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_motions;
    }

    std::atomic<bool> craneExists{true};
    std::atomic<int> pendingReads{0};
    std::atomic<bool> craneAvailable{true};
    std::atomic<int> craneMode{2};
    std::atomic<bool> queueIdle{true};
    std::atomic<uint64_t> blockBusyUntil{0};
    std::atomic<bool> polling{false};

private:
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    // A motion: recorded with the code the mechanism had; then busy for a while, then at the new code.
    void Motion(const std::string& call, int code) {
        const int before = Code();
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
        m_motions.push_back({m_clock.MonotonicMs(), before});
        m_busyUntil = m_clock.MonotonicMs() + kTravelMs;
        if (code >= 0) m_code = code;
    }

    const CTestHost& m_clock;
    mutable std::mutex m_lock;
    int m_code = 15;
    uint64_t m_busyUntil = 0;
    std::vector<std::string> m_calls;
    std::vector<MotionSeen> m_motions;
};

// A manager that makes the host device (any kind but 9) and samplers with the fake host.
class CVapronManager : public CADCManager {
public:
    CVapronManager(CSettingsStore* store, const CTestHost& clock) : CADCManager(store), m_clock(clock) {}
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        if (kind != DeviceVapron) return std::make_unique<CVapronHostDevice>();
        auto sampler = std::make_unique<Vapron>();
        sampler->SetHost(std::make_unique<CFakeVapronHost>(*sampler, m_clock));
        return sampler;
    }

private:
    const CTestHost& m_clock;
};
