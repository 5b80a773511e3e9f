#include "devices/demo/Dummy.h"

#include <bit>
#include <chrono>
#include <cmath>

#include "base/CommandIds.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKinds.h"

namespace {

constexpr double kSpacing = 500.0;                 // passes a peak is moved on by
constexpr double kHeights[3] = {3.0, 13.0, 10.0};  // heights of moved peaks, before the random factor
constexpr int kFlipPasses = 300;                   // readiness flips when the counter exceeds this
constexpr double kWidth = 10000.0;                 // 2 sigma^2, passes^2

}  // namespace

CDummy::CDummy() : CSerialADC(kChannels) {
    m_sleep = [this](int ms) { GetAcquisitionHost().WaitMs(static_cast<uint64_t>(ms), [this] { return !IsConnected(); }); };
    m_ticks = [] { return static_cast<uint32_t>(GetAcquisitionHost().MonotonicMs()); };
    m_random = [this] { return std::uniform_int_distribution<int>(0, 32767)(m_engine); };
}

CDummy::~CDummy() { Disconnect(); }

double CDummy::GetChannelRate(int channelIndex) const {
    (void)channelIndex;
    return kRate;
}

int CDummy::Connect() {
    if (IsConnected()) return ConnectOk;
    JoinDeviceThreads();  // a generator that ended the last connection has left
    m_engine.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    m_nPasses = 0;
    m_bConnected = true;
    // A start command the generator waits for is given up when the device
    // disconnects, so the generator leaves within one pass.
    if (!StartDeviceThread([this] { Generate(); })) {
        Disconnect();
        return kConnectThreadFailed;
    }
    for (int c = 0; c < kChannels; ++c) GetChannel(c)->SetEnabled(true);
    return ConnectOk;
}

void RegisterDemoDevice(CDeviceKinds& kinds) {
    // It plays its instrument itself: its port number names no port.
    kinds.Register({DeviceDemo, GetDeviceKindName(DeviceDemo), true, [] { return std::make_unique<CDummy>(); }, 0, false});
}

bool CDummy::Init(int deviceIndex) {
    if (!CSerialADC::Init(deviceIndex)) return false;
    SetChannelCount(kChannels);
    return true;
}

int CDummy::SwitchStream(int stream) { return stream == 0 || stream == 1 ? stream : -9; }

void CDummy::OnReceive(const uint8_t* data, int count) {
    (void)data;
    (void)count;
}

void CDummy::Prepare() { GetAcquisitionHost().Broadcast(TalveroReadyMessage, static_cast<uint32_t>(GetDeviceIndex()), 0); }

void CDummy::SendSignal(int valueNumber) {
    if (valueNumber < 0 || valueNumber >= kChannels) return;
    const float value = m_lastValues[valueNumber];
    GetAcquisitionHost().Broadcast(TalveroSignalMessage,
                                   static_cast<uint32_t>(GetDeviceIndex()) * 256u + static_cast<uint32_t>(valueNumber),
                                   std::bit_cast<int32_t>(value));
}

float CDummy::GetLastValue(int channel) const {
    return channel >= 0 && channel < kChannels ? m_lastValues[channel].load() : 0.0f;
}

void CDummy::Generate() {
    double t = 0.0;  // pass number: the time axis
    int counter = 0;
    bool ready = false;
    double centre[3] = {kSpacing, kSpacing * 1.78, kSpacing * 1.8};
    double height[3] = {3.0, 5.0, 4.0};
    while (m_bConnected) {
        const int device = GetDeviceIndex();
        // The next run of a series on the third channel, once it may start.
        if (GetChannel(2)->IsSeriesRunDue()) {
            if (CADCManager* manager = GetManager())
                manager->SendCommand(cmd::ID_CHANNEL_RECORD + GlobalChannel(device, 2), this);
        }

        const double u = (m_ticks() & 0xFFFF) / 65535.0;
        double g[3];
        for (int k = 0; k < 3; ++k) {
            if (t > centre[k] + kSpacing) {
                centre[k] = t + (1.0 + u) * kSpacing;
                height[k] = kHeights[k] * (1.0 + u);
            }
            g[k] = height[k] * std::exp(-(centre[k] - t) * (centre[k] - t) / kWidth);
        }
        const double r = m_random() / 32767.0;
        const double noise = std::tan((r - 0.5) * 3.1415926 * 0.9) * height[0] / 10.0;
        const double values[kChannels] = {g[0] + g[1] + g[2], g[0] + g[1], g[0] + g[1] + g[2] + noise};
        for (int c = 0; c < kChannels; ++c) {
            CADCChannel* channel = GetChannel(c);
            if (!channel->IsRecording()) continue;
            channel->AddPoint(values[c]);
            m_lastValues[c] = static_cast<float>(values[c]);
        }
        ++m_nPasses;

        m_sleep(kPassMs);
        t += 1.0;
        if (++counter > kFlipPasses) {
            counter = 0;
            ready = !ready;
            GetAcquisitionHost().Broadcast(TalveroReadyMessage, static_cast<uint32_t>(device), ready ? 1 : 0);
        }
    }
}
