// The network autosampler's run sequence against the JSON-RPC sampler played
// on a loopback TCP peer, linked to a four-channel test instrument whose
// channels 0 and 2 it starts: the requests of a series in order, washing,
// internal standard, methods per sample and at the end, the instrument's
// readiness, "Старт" and "Стоп" of the window thread, a status that stops
// the sampler, disconnecting while the main window is waited for, and the
// program's hook that applies the method at the end to a gas chromatograph.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/VxoQuarlenHook.h"
#include "base/CommandIds.h"
#include "devices/DeviceKinds.h"
#include "gc/Quarlen.h"
#include "method/MethodSheet.h"
#include "samplers/network/VxoTest.h"

namespace {

using namespace sampler_test;
using namespace vxo_test;

constexpr int kLinkedDevice = 1;
constexpr int kLinkedChannels = 0b101;  // channels 0 and 2

std::string Params(std::string_view request) { return Between(request, "\"params\":", ",\"id\":"); }

std::string Sampling(int sample, int timeout, int count, double volume) {
    char text[128];
    std::snprintf(text, sizeof text, "sampling {\"sample\":%d,\"timeout\":%d,\"count\":%d,\"volume\":%f}", sample,
                  timeout, count, volume);
    return text;
}
std::string Washing(int sample, int washing, int count, double volume) {
    char text[128];
    std::snprintf(text, sizeof text, "washing {\"sample\":%d,\"washing\":%d,\"count\":%d,\"volume\":%f}", sample,
                  washing, count, volume);
    return text;
}
const std::string kCalibration = "calibration null";
const std::string kInject = "inject {\"inject\":0}";

class VxoSequenceTest : public VxoSamplerTest {
protected:
    struct Command {
        int id;
        size_t requests;  // requests the peer had seen when the main window got it
    };
    struct HookCall {
        int device;
        wxString method;
        bool operator==(const HookCall&) const = default;
    };

    void SetUp() override {
        VxoSamplerTest::SetUp();
        manager.SetCommandSink([this](int id) {
            std::lock_guard<std::mutex> guard(commandLock);
            commands.push_back({id, peer.Script().Requests().size()});
            if (id >= cmd::ID_CHANNEL_RECORD && id < cmd::ID_CHANNEL_RECORD + 80) started.push_back(StartedBy(manager, id));
        });
        for (const char* name : {"Метод А", "Метод Б"}) WriteRateMethod(name, 0.1f, 10.0f);
    }

    // The sampler (device 0) linked to the instrument (device 1) with its
    // channels in use, connected, the parameters read and standing by.
    VxoSampler& Ready(const std::function<void(VxoSamplerConfig&)>& configure = {}) {
        VxoSampler& sampler = Add();
        linked = dynamic_cast<CTestDevice*>(manager.AddDevice(DeviceDemo));
        EXPECT_NE(linked, nullptr);
        EXPECT_EQ(host.Gui([&] { return linked->Connect(); }), ConnectOk);
        for (int c = 0; c < 4; ++c) linked->GetChannel(c)->SetInUse(true);
        Configure(sampler, configure);
        sampler.SetMethodAtEndHook([this](CSerialADC& device, const wxString& method) {
            // The method's loading may ask the operator: never on the receive thread.
            EXPECT_TRUE(host.IsGuiThread());
            std::lock_guard<std::mutex> guard(commandLock);
            hookCalls.push_back({device.GetDeviceIndex(), method});
        });
        Linked(sampler);
        EXPECT_TRUE(TickUntil([&] { return sampler.GetMode() == VxoStandby; }));
        return sampler;
    }
    // A fresh configuration linked to channels 0 and 2 of the instrument, then the test's settings.
    void Configure(VxoSampler& sampler, const std::function<void(VxoSamplerConfig&)>& configure) {
        sampler.EditConfig([&](VxoSamplerConfig& c) {
            c = VxoSamplerConfig();
            c.DeviceIndex = kLinkedDevice;
            c.StartChannelBits = kLinkedChannels;
            if (configure) configure(c);
        });
    }
    int Standbys() { return Lines("Переход в режим Ожидание команды"); }
    // "Старт" on the window thread, then the clock runs until the series is back in standby.
    void RunSeries(VxoSampler& sampler) {
        const int before = Standbys();
        host.Gui([&] { sampler.Start(); });
        ASSERT_TRUE(TickUntil([&] { return Standbys() > before; }));
        EXPECT_EQ(sampler.GetMode(), VxoStandby);
    }
    // The requests of the sequence since a mark, as "method params" (polls and parameter reads left out).
    std::vector<std::string> Flow(size_t from) {
        std::vector<std::string> out;
        for (const std::string& r : Requests(from)) {
            const std::string key = KeyOf(r);
            if (key != "status" && key.rfind("config.get", 0) != 0) out.push_back(MethodOf(r) + " " + Params(r));
        }
        return out;
    }
    // The sequence's requests since a mark with the main window's commands
    // where they came: "M0" for a method to channel 0, "S2" for a start of
    // channel 2 ...; and whether a status poll separated every two requests.
    std::vector<std::string> Trace(size_t from, bool* polled = nullptr) {
        const auto requests = peer.Script().Requests();
        std::vector<Command> got;
        {
            std::lock_guard<std::mutex> guard(commandLock);
            got = commands;
        }
        std::vector<std::string> out;
        size_t next = 0;
        bool statusSince = true;
        if (polled) *polled = true;
        for (size_t i = from; i <= requests.size(); ++i) {
            for (; next < got.size() && got[next].requests <= i; ++next) {
                if (got[next].requests < from) continue;
                const int id = got[next].id;
                const bool start = id < cmd::ID_CHANNEL_APPLY_METHOD;
                const int global = id - (start ? cmd::ID_CHANNEL_RECORD : cmd::ID_CHANNEL_APPLY_METHOD);
                EXPECT_EQ(global / 8, kLinkedDevice);
                out.push_back((start ? "S" : "M") + std::to_string(global % 8));
            }
            if (i == requests.size()) break;
            const std::string key = KeyOf(requests[i]);
            if (key == "status") {
                statusSince = true;
            } else if (key.rfind("config.get", 0) != 0) {
                if (polled && !statusSince) *polled = false;
                statusSince = false;
                out.push_back(MethodOf(requests[i]));
            }
        }
        return out;
    }
    size_t MethodCommands() {
        std::lock_guard<std::mutex> guard(commandLock);
        size_t n = 0;
        for (const Command& c : commands) n += c.id >= cmd::ID_CHANNEL_APPLY_METHOD;
        return n;
    }
    std::vector<Started> Starts() {
        std::lock_guard<std::mutex> guard(commandLock);
        return started;
    }
    // The hook's calls once what the sampler posted to the GUI thread has run.
    std::vector<HookCall> HookCalls() {
        host.Drain();
        std::lock_guard<std::mutex> guard(commandLock);
        return hookCalls;
    }
    // Ticks until the sampler waits for the injection it asked for.
    bool AwaitingInjection(VxoSampler& sampler, size_t from) {
        return TickUntil([&] { return sampler.GetMode() == VxoInject && Count("inject", from) >= 1; });
    }

    CTestDevice* linked = nullptr;
    std::mutex commandLock;
    std::vector<Command> commands;
    std::vector<Started> started;
    std::vector<HookCall> hookCalls;
};

TEST_F(VxoSequenceTest, ASeriesInjectsEverySampleItsCountAndStartsTheLinkedChannels) {
    VxoSampler& sampler = Ready([](VxoSamplerConfig& c) {
        c.NoBubbleDelay = 5, c.NoBubbleCount = 6;
        c.SetSampleName(0, U("Первая")), c.SetSampleMethod(0, U("Метод А")), c.SetSampleVolume(0, 1.5f);
        c.SetSampleUse(0, true), c.SetSampleUse(1, true);
        c.SetSampleName(1, U("Вторая")), c.SetSampleMethod(1, U("Метод Б")), c.SetSampleVolume(1, 2.25f);
        c.SetSampleCount(1, 2);
    });
    play.SetInjects(true);
    const size_t from = Mark();
    RunSeries(sampler);

    EXPECT_EQ(Flow(from), (std::vector<std::string>{kCalibration, Sampling(0, 5, 6, 1.5), kInject,
                                                    Sampling(1, 5, 6, 2.25), kInject, Sampling(1, 5, 6, 2.25),
                                                    kInject}));
    // The methods before each sample's first injection, none before the
    // repeat; the starts at each reported injection; polls between requests.
    bool polled = false;
    EXPECT_EQ(Trace(from, &polled),
              (std::vector<std::string>{"calibration", "M0", "M2", "sampling", "inject", "S0", "S2", "M0", "M2",
                                        "sampling", "inject", "S0", "S2", "sampling", "inject", "S0", "S2"}));
    EXPECT_TRUE(polled);
    EXPECT_EQ(Starts(), (std::vector<Started>{{0, 1, 1, U("Первая")},
                                              {2, 1, 1, U("Первая")},
                                              {0, 1, 2, U("Вторая")},
                                              {2, 1, 2, U("Вторая")},
                                              {0, 2, 2, U("Вторая")},
                                              {2, 2, 2, U("Вторая")}}));
    // The channels took the second sample's method.
    const auto methods = host.Gui([&] {
        CManagerLock lock(manager);
        return std::make_pair(linked->GetChannel(0)->GetMethodPath(), linked->GetChannel(1)->GetMethodPath());
    });
    EXPECT_EQ(methods, std::make_pair(U("Метод Б"), wxString()));
    EXPECT_TRUE(HookCalls().empty());
    const VxoSampler::Snapshot s = sampler.GetSnapshot();
    EXPECT_EQ(std::make_pair(s.currentSample, s.repeatIndex), std::make_pair(-1, -1));
    EXPECT_TRUE(Logged("  Прибор 1: ДАЖ-Ривол - Переход в режим Ожидание загрузки метода"));
}

TEST_F(VxoSequenceTest, WashingAsTheWashModeSays) {
    VxoSampler& sampler = Ready();
    play.SetInjects(true);
    const std::string before = Washing(8, 9, 1, 2.25), withSample = Washing(1, 10, 2, 3.5),
                      after = Washing(11, 12, 3, 4.75), sampling = Sampling(1, 0, 0, 1.5);
    const std::vector<std::string> washed = {before, withSample, sampling, kInject, after};
    const std::vector<std::string> plain = {sampling, kInject};
    const auto series = [&](std::vector<std::vector<std::string>> injections) {
        std::vector<std::string> out = {kCalibration};
        for (const auto& i : injections) out.insert(out.end(), i.begin(), i.end());
        return out;
    };
    const struct {
        int mode;
        std::vector<std::string> flow;
    } cases[] = {
        {0, series({washed, washed, washed})},
        {1, series({washed, plain, plain})},
        {2, series({plain, plain, plain})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Configure(sampler, [&](VxoSamplerConfig& config) {
            config.WashMode = static_cast<uint8_t>(c.mode);
            config.SetSampleUse(0, false), config.SetSampleUse(1, true);
            config.SetSampleCount(1, 3), config.SetSampleVolume(1, 1.5f);
            config.BeforeWashVialS = 8, config.BeforeWashVialW = 9, config.BeforeWashCount = 1;
            config.BeforeWashVolume = 2.25f;
            config.SampleWashVialW = 10, config.SampleWashCount = 2, config.SampleWashVolume = 3.5f;
            config.AfterWashVialS = 11, config.AfterWashVialW = 12, config.AfterWashCount = 3;
            config.AfterWashVolume = 4.75f;
        });
        const size_t from = Mark();
        RunSeries(sampler);
        EXPECT_EQ(Flow(from), c.flow);
    }
    EXPECT_EQ(Starts().size(), 3u * 3u * 2u);
}

TEST_F(VxoSequenceTest, SamplesMethodsAndTheInternalStandard) {
    VxoSampler& sampler = Ready();
    play.SetInjects(true);
    const std::string first = Sampling(0, 0, 0, 1.0), second = Sampling(1, 0, 0, 1.0);
    const struct {
        const char* what;
        std::function<void(VxoSamplerConfig&)> configure;
        std::vector<std::string> flow;
        size_t methodCommands;  // 40340, two per method loaded
        int methodWaits;        // "WaitLoadMethod" lines
        int endWaits;           // "WaitLoadDeviceSettings" lines
    } cases[] = {
        {"no sample used", [](VxoSamplerConfig& c) { c.SetSampleUse(3, false); }, {kCalibration}, 0, 0, 0},
        // The instrument is no gas chromatograph: nothing is applied.
        {"no sample used, a method at the end",
         [](VxoSamplerConfig& c) { c.MethodAtTheEnd = U("Конец"), c.RunMethodAtTheEnd = true; }, {kCalibration}, 0, 0, 1},
        {"two samples of one method",
         [](VxoSamplerConfig& c) {
             for (int i : {0, 1}) c.SetSampleUse(i, true), c.SetSampleMethod(i, U("Метод А")), c.SetSampleVolume(i, 1.0f);
         },
         {kCalibration, first, kInject, second, kInject}, 2, 1, 0},
        {"a sample without a method keeps the channels' method",
         [](VxoSamplerConfig& c) { c.SetSampleUse(0, true), c.SetSampleVolume(0, 1.0f); }, {kCalibration, first, kInject},
         0, 0, 0},
        {"internal standard vial 0 is none",
         [](VxoSamplerConfig& c) {
             c.SetSampleUse(0, true), c.SetSampleVolume(0, 1.0f);
             c.UseInternalStandard = true, c.InternalStandardVial = 0, c.InternalStandardVolume = 1.5f;
         },
         {kCalibration, first, kInject}, 0, 0, 0},
        {"internal standard from vial 3",
         [](VxoSamplerConfig& c) {
             c.SetSampleUse(0, true), c.SetSampleVolume(0, 1.0f);
             c.UseInternalStandard = true, c.InternalStandardVial = 3, c.InternalStandardVolume = 1.5f;
         },
         {kCalibration, first, Sampling(3, 0, 0, 1.5), kInject}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(sampler, c.configure);
        const size_t from = Mark();
        const size_t methodsBefore = MethodCommands();
        const int waitsBefore = Lines("режим Ожидание загрузки метода"), endBefore = Lines("режим Применение метода в конце серии");
        RunSeries(sampler);
        EXPECT_EQ(Flow(from), c.flow);
        EXPECT_EQ(MethodCommands() - methodsBefore, c.methodCommands);
        EXPECT_EQ(Lines("режим Ожидание загрузки метода") - waitsBefore, c.methodWaits);
        EXPECT_EQ(Lines("режим Применение метода в конце серии") - endBefore, c.endWaits);
    }
    EXPECT_TRUE(HookCalls().empty());
    EXPECT_EQ(Starts().size(), (2u + 1u + 1u + 1u) * 2u);
}

TEST_F(VxoSequenceTest, TheMethodAtTheEndWaitsForTheGasChromatograph) {
    VxoSampler& sampler = Ready([](VxoSamplerConfig& c) {
        c.SetSampleUse(0, true), c.SetSampleName(0, U("Проба"));
        c.MethodAtTheEnd = U("Конец"), c.RunMethodAtTheEnd = true;
    });
    linked->kind = DeviceQuarlen;
    const size_t from = Mark();
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(AwaitingInjection(sampler, from));
    // The analysis runs on: the instrument is no longer ready.
    linked->state = StatePreparing;
    play.Inject();
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == VxoWaitLoadDeviceSettings; }));
    const size_t waiting = Mark();
    ASSERT_TRUE(TickUntil([&] { return Count("status", waiting) >= 3; }));
    EXPECT_EQ(sampler.GetMode(), VxoWaitLoadDeviceSettings);
    EXPECT_TRUE(HookCalls().empty());

    linked->state = StateReady;
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == VxoStandby; }));
    EXPECT_EQ(HookCalls(), (std::vector<HookCall>{{kLinkedDevice, U("Конец")}}));
    EXPECT_EQ(Starts(), (std::vector<Started>{{0, 1, 1, U("Проба")}, {2, 1, 1, U("Проба")}}));
    EXPECT_EQ(Flow(from), (std::vector<std::string>{kCalibration, Sampling(0, 0, 0, 0.0), kInject}));
}

TEST_F(VxoSequenceTest, AGasChromatographInGasEconomyIsWokenAndUsedOnceReady) {
    VxoSampler& sampler = Ready([](VxoSamplerConfig& c) { c.SetSampleUse(0, true); });
    linked->state = StateGasEconomy;
    play.SetInjects(true);
    const size_t from = Mark();
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return linked->state == StateAfterGasEconomy; }));
    const size_t woken = Mark();
    ASSERT_TRUE(TickUntil([&] { return Count("status", woken) >= 3; }));
    EXPECT_EQ(Count("sampling", from), 0);
    EXPECT_EQ(sampler.GetMode(), VxoWaitGCReady);

    const int before = Standbys();
    linked->state = StateReady;
    ASSERT_TRUE(TickUntil([&] { return Standbys() > before; }));
    EXPECT_EQ(Flow(from), (std::vector<std::string>{kCalibration, Sampling(0, 0, 0, 0.0), kInject}));
    EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(VxoSequenceTest, StopStatusStopAndStartDuringTheSeries) {
    VxoSampler& sampler = Ready([](VxoSamplerConfig& c) { c.SetSampleUse(0, true), c.SetSampleName(0, U("Проба")); });
    const auto stopped = [&](size_t from) {
        return sampler.GetMode() == VxoStandby && Count("stop", from) == 1 &&
               KeyOf(Requests(from).back()) == "status" && Flow(from).back() == "stop null";
    };

    // "Стоп" while the injection is awaited: the queue goes, "stop" and a
    // status go out, and an injection reported later starts nothing.
    size_t from = Mark();
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(AwaitingInjection(sampler, from));
    host.Gui([&] { sampler.Stop(); });
    ASSERT_TRUE(TickUntil([&] { return stopped(from); }));
    play.Inject();
    size_t after = Mark();
    ASSERT_TRUE(TickUntil([&] { return Count("status", after) >= 3; }));
    EXPECT_EQ(Flow(from), (std::vector<std::string>{kCalibration, Sampling(0, 0, 0, 0.0), kInject, "stop null"}));
    EXPECT_TRUE(Starts().empty());
    EXPECT_EQ(sampler.GetMode(), VxoStandby);

    // The sampler reports status 5 (stopped): "stop" and a status, standby.
    play.SetInjects(false);
    from = Mark();
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(AwaitingInjection(sampler, from));
    play.SetStatus(5);
    ASSERT_TRUE(TickUntil([&] { return stopped(from); }));
    EXPECT_TRUE(Starts().empty());
    play.SetStatus(0);
    after = Mark();
    ASSERT_TRUE(TickUntil([&] { return Count("status", after) >= 2 && sampler.GetSnapshot().status == 0; }));

    // "Старт" during a series begins it again with the calibration.
    from = Mark();
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(AwaitingInjection(sampler, from));
    const int before = Standbys();
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return Count("calibration", from) == 2; }));
    play.SetInjects(true);
    ASSERT_TRUE(TickUntil([&] { return Standbys() > before; }));
    EXPECT_EQ(Flow(from), (std::vector<std::string>{kCalibration, Sampling(0, 0, 0, 0.0), kInject, kCalibration,
                                                    Sampling(0, 0, 0, 0.0), kInject}));
    EXPECT_EQ(Starts(), (std::vector<Started>{{0, 1, 1, U("Проба")}, {2, 1, 1, U("Проба")}}));
}

TEST_F(VxoSequenceTest, DisconnectOnTheWindowThreadGivesUpTheCommandAwaited) {
    const struct {
        const char* what;
        const char* method;  // the sample's: a method command is awaited, else a start
    } cases[] = {{"method", "Метод А"}, {"start", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VxoSampler& sampler = Ready([&](VxoSamplerConfig& config) {
            config.SetSampleUse(0, true), config.SetSampleMethod(0, U(c.method));
        });
        play.SetInjects(true);
        std::atomic<bool> disconnected{false};
        // The command can only wait in the busy window thread's queue.
        DisconnectWhileBusy(host, [&] { sampler.Start(); }, sampler, disconnected);
        ASSERT_TRUE(TickUntil([&] { return disconnected.load(); }));
        host.Drain();
        EXPECT_FALSE(sampler.IsConnected());
        {
            std::lock_guard<std::mutex> guard(commandLock);
            EXPECT_TRUE(commands.empty());
        }
        DisconnectAll(manager);
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });
    }
}

TEST_F(VxoSequenceTest, WindowThreadStartsStopsAndDisconnectsWhileTheSeriesRuns) {
    VxoSampler& sampler = Ready([](VxoSamplerConfig& c) {
        for (int i : {0, 1, 2}) c.SetSampleUse(i, true), c.SetSampleCount(i, 2);
        c.SetSampleMethod(0, U("Метод А")), c.SetSampleMethod(1, U("Метод Б"));
        c.WashMode = 0, c.AfterWashCount = 1, c.AfterWashVolume = 1.0f;
    });
    play.SetInjects(true);
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            ASSERT_EQ(Connect(sampler), ConnectOk);
        }
        const size_t from = Mark();
        for (int i = 0; i < 30; ++i) {
            host.Gui([&] {
                if (i % 10 == 0) sampler.Start();
                if (i % 10 == 7) sampler.Stop();
                (void)sampler.GetSnapshot();
                sampler.EditConfig([&](VxoSamplerConfig& c) { c.SetSampleName(i % 3, U("Проба")); });
            });
            host.Advance(100);
        }
        // A loaded machine may have held the peer's replies back past the
        // steps above, and the sampler's next poll waits for the clock: it
        // moves on while the peer has answered all it was asked.
        ASSERT_TRUE(Eventually([&] {
            if (peer.Quiet()) host.Advance(100);
            return Requests(from).size() >= 3;
        }));
        host.Gui([&] { sampler.Disconnect(); });
        EXPECT_FALSE(sampler.IsConnected());
    }
}

// ---- The program's hook -----------------------------------------------------------------------

// The kind's registration hands each sampler the hook: it reaches a linked
// gas chromatograph (here a test instrument of that kind) with the method.
TEST_F(VxoSequenceTest, TheRegisteredHookReachesAConnectedGasChromatograph) {
    std::vector<std::pair<int, wxString>> calls;
    CDeviceKinds kinds;
    RegisterVxoSampler(kinds, [&](CSerialADC& device, const wxString& method) {
        calls.emplace_back(device.GetKind(), method);
    });
    class CKindsManager : public CADCManager {
    public:
        CKindsManager(CSettingsStore* store, CDeviceKinds& kinds) : CADCManager(store), m_kinds(kinds) {}
        std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
            if (kind == DeviceVxoSampler) return m_kinds.Create(kind);
            return std::make_unique<CTestDevice>(4);
        }

    private:
        CDeviceKinds& m_kinds;
    } devices(&store, kinds);
    auto* sampler = dynamic_cast<VxoSampler*>(devices.AddDevice(DeviceVxoSampler));
    auto* gc = dynamic_cast<CTestDevice*>(devices.AddDevice(DeviceDemo));
    ASSERT_TRUE(sampler && gc);
    gc->kind = DeviceQuarlen;
    Configure(*sampler, [](VxoSamplerConfig& c) { c.MethodAtTheEnd = U("Конец"), c.RunMethodAtTheEnd = true; });

    // Not connected, not to be run, another kind: nothing.
    sampler->LoadMethodAtEnd();
    host.Gui([&] { gc->Connect(); });
    sampler->EditConfig([](VxoSamplerConfig& c) { c.RunMethodAtTheEnd = false; });
    sampler->LoadMethodAtEnd();
    sampler->EditConfig([](VxoSamplerConfig& c) { c.RunMethodAtTheEnd = true; });
    gc->kind = DeviceDemo;
    sampler->LoadMethodAtEnd();
    host.Drain();
    EXPECT_TRUE(calls.empty());
    gc->kind = DeviceQuarlen;
    sampler->LoadMethodAtEnd();
    host.Drain();
    EXPECT_EQ(calls, (std::vector<std::pair<int, wxString>>{{DeviceQuarlen, U("Конец")}}));
    DisconnectAll(devices);
    devices.SaveAndDeleteDevices();
}

// The program's hook applies the method's instrument block to a gas
// chromatograph (whose open sheet is told to reload) and leaves any other device alone.
TEST_F(VxoSequenceTest, TheProgramsHookAppliesTheMethodsBlock) {
    CMethodSheet method;
    method.SetQuarlenSettings(CQuarlenSettings());
    ASSERT_TRUE(method.SaveTo(U("С блоком")));
    ASSERT_TRUE(CMethodSheet().SaveTo(U("Без блока")));
    CQuarlen gc;
    std::atomic<int> reloads{0};
    gc.SetReloadHook([&] { ++reloads; });
    ApplyQuarlenMethodAtEnd(gc, U("Без блока"));
    EXPECT_EQ(reloads, 0);
    ApplyQuarlenMethodAtEnd(gc, U("С блоком"));
    EXPECT_EQ(reloads, 1);
    CTestDevice other(4);
    other.kind = DeviceQuarlen;
    ApplyQuarlenMethodAtEnd(other, U("С блоком"));
    EXPECT_EQ(reloads, 1);
    gc.SetReloadHook({});
}

}  // namespace
