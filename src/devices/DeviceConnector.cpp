#include "devices/DeviceConnector.h"

#include <algorithm>
#include <system_error>

#include "devices/AcquisitionHost.h"

// One device's connecting.
struct CDeviceConnector::Job {
    CSerialADC* device = nullptr;
    Finished finished;
    int attempts = 0;
    uint32_t pauseMs = 0;
    Outcome outcome;  // the connecting thread's until it posts the delivery
    std::thread thread;
};

// What the connecting threads and their deliveries share with the
// connector; a delivery that comes after the connector has gone does nothing.
struct CDeviceConnector::Shared {
    std::mutex lock;
    bool alive = true;
    std::vector<std::shared_ptr<Job>> jobs;
};

CDeviceConnector::CDeviceConnector(int attempts, uint32_t pauseMs)
    : m_attempts(std::max(attempts, 1)), m_pauseMs(pauseMs), m_shared(std::make_shared<Shared>()) {}

CDeviceConnector::~CDeviceConnector() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->alive = false;
        jobs.swap(m_shared->jobs);
    }
    for (const auto& job : jobs) job->device->CancelConnect();
    for (const auto& job : jobs) {
        if (job->thread.joinable()) job->thread.join();
        job->device->EndConnecting();
    }
}

bool CDeviceConnector::Start(CSerialADC& device, Finished finished) {
    if (device.IsConnected() || device.IsConnecting()) return false;
    auto job = std::make_shared<Job>();
    job->device = &device;
    job->finished = std::move(finished);
    job->attempts = m_attempts;
    job->pauseMs = m_pauseMs;
    device.BeginConnecting();
    std::lock_guard<std::mutex> lock(m_shared->lock);
    try {
        job->thread = std::thread([shared = m_shared, job] { Run(shared, job); });
    } catch (const std::system_error&) {
        device.EndConnecting();
        return false;
    }
    m_shared->jobs.push_back(job);
    return true;
}

void CDeviceConnector::CancelAll() {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    for (const auto& job : m_shared->jobs) job->device->CancelConnect();
}

bool CDeviceConnector::IsBusy() const {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return !m_shared->jobs.empty();
}

void CDeviceConnector::Run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job) {
    CSerialADC& device = *job->device;
    const CAcquisitionHost& host = GetAcquisitionHost();
    Outcome& outcome = job->outcome;
    const uint64_t began = host.MonotonicMs();
    for (int attempt = 0; attempt < job->attempts && !device.IsConnectCancelled(); ++attempt) {
        ++outcome.attempts;
        outcome.result = device.Connect();
        if (outcome.result == ConnectOk || attempt + 1 == job->attempts) break;  // no pause after the last
        host.WaitMs(job->pauseMs, [&device] { return device.IsConnectCancelled(); });
    }
    outcome.waitedMs = host.MonotonicMs() - began;
    outcome.cancelled = device.EndConnectAttempts();
    // A link that came up while the cancel was on its way goes down again.
    if (outcome.cancelled && device.IsConnected()) device.Disconnect();
    GetAcquisitionHost().PostToGui([shared, job] { Deliver(shared, job); });
}

void CDeviceConnector::Deliver(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> lock(shared->lock);
        if (!shared->alive) return;  // the connector has joined the thread and ended the connecting
        auto& jobs = shared->jobs;
        jobs.erase(std::remove(jobs.begin(), jobs.end(), job), jobs.end());
    }
    // The thread has posted this as its last step and ends by itself: the
    // window thread does not wait until a loaded machine lets it return
    // (without an event loop the delivery runs on that thread itself).
    if (job->thread.joinable()) job->thread.detach();
    job->device->EndConnecting();
    if (job->finished) job->finished(*job->device, job->outcome);
}
