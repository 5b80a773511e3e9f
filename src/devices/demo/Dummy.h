// The demo device (kind 7, "Демо АЦП"): no hardware and no port. Connecting
// it starts a generator thread that computes three synthetic chromatogram
// signals, ten points per second, and feeds them into the device's three
// channels while they record. It starts the next run of a series on its
// third channel by itself and announces a readiness that flips about every
// thirty seconds, so that the whole acquisition road can be tried anywhere.
//
// Channel 0 carries three Gaussian peaks, channel 1 the first two, channel 2
// the three and a heavy-tailed noise. A peak is moved on (later, higher) once
// the generator's time has passed it by the spacing.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>

#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"

class CDeviceKinds;

class CDummy : public CSerialADC {
public:
    static constexpr int kChannels = 3;
    static constexpr double kRate = 10.0;  // points per second on every channel
    static constexpr int kPassMs = 100;    // the pause after each pass
    // Result of Connect when the generator thread cannot be started.
    static constexpr int kConnectThreadFailed = 99;

    // The generator's sources (by default the host's clock): the pause after a pass (ms), the millisecond
    // tick (its low 16 bits move the peaks) and a random number 0 to 32767.
    using Sleeper = std::function<void(int ms)>;
    using TickSource = std::function<uint32_t()>;
    using RandomSource = std::function<int()>;

    CDummy();
    // Disconnects first.
    ~CDummy() override;

    double GetChannelRate(int channelIndex) const override;
    int GetKind() const override { return DeviceDemo; }
    // Starts the generator; 0, or kConnectThreadFailed. No port is opened.
    // The base Disconnect ends the generator within one pass.
    int Connect() override;
    bool Init(int deviceIndex) override;
    // Streams 0 and 1 are accepted and change nothing; others give -9.
    int SwitchStream(int stream) override;
    void OnReceive(const uint8_t* data, int count) override;
    // Announces readiness 0; the generator's own readiness stays.
    void Prepare() override;
    // Announces the value last added to channel n (0 to 2) as the bits of a float.
    void SendSignal(int valueNumber) override;

    // The value last added to a channel (0 before any).
    float GetLastValue(int channel) const;
    // Passes whose values the generator has computed and handed to the
    // recording channels since it was last connected.
    int GetPassCount() const { return m_nPasses; }

    // Before Connect only.
    void SetSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }
    void SetTickSource(TickSource ticks) { m_ticks = std::move(ticks); }
    void SetRandomSource(RandomSource random) { m_random = std::move(random); }

private:
    void Generate();

    std::atomic<float> m_lastValues[kChannels] = {0.0f, 0.0f, 0.0f};
    std::atomic<int> m_nPasses{0};
    Sleeper m_sleep;
    TickSource m_ticks;
    RandomSource m_random;
    std::minstd_rand m_engine;
};

// Registers the demo device's kind (the list of DeviceDrivers.cpp).
void RegisterDemoDevice(CDeviceKinds& kinds);
