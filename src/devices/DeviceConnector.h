// Connecting devices away from the window thread. A connection is up to
// three attempts (CSerialADC::Connect) on a thread of its own, with a pause
// of two seconds on the host's clock after each failed one; Cancel ends a
// pause at once and an attempt as soon as its wait notices
// (CSerialADC::CancelConnect), and no attempt follows. While it runs the
// device is connecting (CSerialADC::IsConnecting): the windows show so and
// refuse what would touch the device. The outcome reaches the GUI thread
// (CAcquisitionHost::PostToGui): the result of the last attempt, or a
// cancel, after which the device is never left connected.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/SerialADC.h"

class CDeviceConnector {
public:
    static constexpr int kAttempts = 3;
    static constexpr uint32_t kPauseMs = 2000;

    struct Outcome {
        int result = ConnectOk;  // of the last attempt made
        int attempts = 0;        // made
        uint64_t waitedMs = 0;   // from the first attempt to the end of the last, pauses included (host's clock)
        bool cancelled = false;
        // As the failure's texts tell them.
        CConnectAttempts Attempts() const { return CConnectAttempts{attempts, waitedMs}; }
    };
    // GUI thread, once the device is no longer connecting.
    using Finished = std::function<void(CSerialADC& device, const Outcome& outcome)>;

    explicit CDeviceConnector(int attempts = kAttempts, uint32_t pauseMs = kPauseMs);
    // Cancels every connecting and waits for its thread; outcomes not yet
    // delivered are dropped (their devices stop connecting).
    ~CDeviceConnector();
    CDeviceConnector(const CDeviceConnector&) = delete;
    CDeviceConnector& operator=(const CDeviceConnector&) = delete;

    // GUI thread: begins connecting the device; false, with nothing done,
    // when it is connected or connecting already. The device outlives its
    // connecting (the device list refuses to let it go meanwhile).
    bool Start(CSerialADC& device, Finished finished);
    // Any thread: cancels the device's connecting (nothing when there is none).
    static void Cancel(CSerialADC& device) { device.CancelConnect(); }
    void CancelAll();
    // Some device is connecting.
    bool IsBusy() const;

private:
    struct Job;
    struct Shared;

    static void Run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job);
    static void Deliver(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job);

    int m_attempts;
    uint32_t m_pauseMs;
    std::shared_ptr<Shared> m_shared;
};
