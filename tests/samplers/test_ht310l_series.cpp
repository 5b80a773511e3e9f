// A series of the HT310L with instruments that leave their readiness as
// they start recording: a test instrument, the gas chromatograph with a
// temperature programme on its simulator and the electrochemical detector
// against its played detector. The HT310L sends no start: each injection is
// answered by the instrument's own start, and the sampler goes on to the next
// vial once a linked channel records, whatever the instrument's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "devices/ehd/DetectorPlay.h"
#include "devices/ehd/EHD.h"
#include "gc/Quarlen.h"
#include "helpers/HostPeerClock.h"
#include "helpers/gcsim/GcSimulator.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "samplers/SamplerTest.h"

namespace {

using namespace sampler_test;

// A test instrument that goes to state 6 as a channel starts recording and
// back to 5 as it stops; a start during its analysis is not allowed.
class CRecordingStateDevice : public CTestDevice {
public:
    void StartChannel(CADCChannel* channel) override {
        CTestDevice::StartChannel(channel);
        state = StateAnalysis;
    }
    void StopChannel(CADCChannel* channel) override {
        CTestDevice::StopChannel(channel);
        state = StateReady;
    }
};

constexpr int kInstrumentPort = 6;
const std::vector<int> kVials = {0, 2, 5};

class HT310LSeries : public SerialSamplerTest<CHT300Play> {
protected:
    using Until = std::function<bool(const std::function<bool()>&)>;

    void SetUp() override {
        SerialSamplerTest::SetUp();
        play.readyMode = 1;      // "Работа" once the sample is taken
        play.injectedMode = -1;  // the injection shows on the instrument alone
    }
    void TearDown() override {
        DisconnectAll(manager);
        if (sim) sim->Stop();
        SerialSamplerTest::TearDown();
    }

    // The HT310L at device 0, its near injector linked to channel 0 of the
    // instrument of the kind at device 1.
    HT310L& AddPair(int kind) {
        auto* sampler = dynamic_cast<HT310L*>(manager.AddDevice(DeviceHT310L));
        EXPECT_NE(sampler, nullptr);
        sampler->SetComPort(kPort);
        sampler->SetMessageLog(&log.log);
        HT300UserConfig& config = *sampler->GetUserConfig();
        config.DeviceIndex = 1;
        config.StartChannelBits[0] = 1;
        config.Repeat = 1;
        EXPECT_NE(manager.AddDevice(kind), nullptr);
        return *sampler;
    }
    // Connected, the link started, the vials named and marked.
    void Linked(HT310L& sampler, const Until& until) {
        const size_t from = Mark();
        ASSERT_EQ(host.Gui([&] { return sampler.Connect(); }), ConnectOk);
        ASSERT_TRUE(until([&] { return sampler.GetRunState() == 1 && Count(17, from) >= 1 && Count(12, from) >= 1; }));
        for (const int vial : kVials) {
            sampler.SetSampleName(vial, wxString::Format(U("Проба %d"), vial));
            sampler.SetSampleInWork(vial, true);
        }
    }

    // Starts the series and answers each injection with the instrument's own
    // start of the channel (startRun), then lets its run end (endRun: the
    // test's part in it, if any). Checks the sample data the channel held at
    // each start, that the sampler waits while nothing records and that it
    // moves on while the instrument, in state 6, is not ready. An instrument
    // in fast time (the simulator) may end a short run before the test looks:
    // its run is told by the run window it opened and its states by its
    // announcements.
    void RunSeries(HT310L& sampler, CADCChannel& channel, const Until& until, const std::function<void()>& startRun,
                   const std::function<void()>& endRun = nullptr, bool fastTime = false) {
        CSerialADC& linkedDevice = *manager.GetDevice(1);
        const size_t from = Mark();
        host.Gui([&] { sampler.Start(); });
        for (size_t k = 0; k < kVials.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(until([&] {
                return sampler.GetRunState() == 7 && sampler.GetCurrentIndex() == kVials[k] &&
                       Count(4, from) >= static_cast<int>(k) + 1;
            })) << Sequence(from);
            CSampleInfo info;
            channel.GetSampleInfo(info);
            EXPECT_EQ(info.m_nVial, kVials[k]);
            EXPECT_EQ(info.m_strSample, wxString::Format(U("Проба %d"), kVials[k]));
            if (k == 0) {
                // Injected, nothing records: the sampler waits (and polls),
                // the next vial's parameters unsent.
                const int polls = Count(12), params = Count(19);
                ASSERT_TRUE(until([&] { return Count(12) >= polls + 3; }));
                EXPECT_EQ(sampler.GetRunState(), 7);
                EXPECT_EQ(Count(19), params);
            }
            const size_t logFrom = log.Utf8Text().size();
            const size_t windows = host.RunWindows(channel).size();
            const size_t modes = host.Messages(TalveroDeviceModeMessage).size();
            startRun();
            ASSERT_TRUE(until([&] { return fastTime ? host.RunWindows(channel).size() > windows : channel.IsRecording(); }))
                << "instrument state " << linkedDevice.GetState() << ", sampler state " << sampler.GetRunState()
                << ", waiting " << channel.IsWaitingForStart() << ", commands " << Starts().size() << "\n"
                << log.Utf8Text().substr(logFrom);
            if (fastTime) {
                // It goes into its analysis as it records.
                EXPECT_TRUE(until([&] {
                    const auto told = host.Messages(TalveroDeviceModeMessage);
                    return std::any_of(told.begin() + static_cast<std::ptrdiff_t>(modes), told.end(), [](const auto& m) {
                        return m.lParam >= StateAnalysis && m.lParam <= StateAnalysisLast;
                    });
                }));
            } else {
                // In its analysis and no longer ready: the channel records
                // before its device has been told of the start.
                EXPECT_TRUE(until([&] {
                    const int state = linkedDevice.GetState();
                    return state >= StateAnalysis && state <= StateAnalysisLast;
                })) << "instrument state " << linkedDevice.GetState();
                EXPECT_FALSE(linkedDevice.IsReadyForStart());
            }
            ASSERT_TRUE(until([&] { return sampler.GetRunState() != 7; })) << Sequence(from);
            if (endRun) endRun();
            ASSERT_TRUE(until([&] { return !channel.IsRecording(); }));
            host.Drain();
        }
        ASSERT_TRUE(until([&] { return sampler.GetRunState() == 1; }));
        EXPECT_TRUE(Starts().empty());
        // The vial of each take (one sent again, its reply late, counts once).
        std::vector<int> takes;
        int last = 0;
        const auto requests = instrument.Script().Requests();
        for (size_t i = from; i < requests.size(); ++i) {
            const int command = CommandOf(requests[i]);
            if (command == 6 && last != 6) takes.push_back(std::stoi(requests[i].substr(17, 2), nullptr, 16));
            if (command != 12) last = command;
        }
        EXPECT_EQ(takes, kVials) << Sequence(from);
    }

    std::unique_ptr<gcsim::CGcSimulator> sim;
};

TEST_F(HT310LSeries, WithAnInstrumentThatIsNotReadyWhileItRecords) {
    manager.makeOther = [](int) { return std::make_unique<CRecordingStateDevice>(); };
    HT310L& sampler = AddPair(DeviceDemo);
    auto& device = static_cast<CRecordingStateDevice&>(*manager.GetDevice(1));
    ASSERT_EQ(host.Gui([&] { return device.Connect(); }), ConnectOk);
    for (int c = 0; c < 4; ++c) device.GetChannel(c)->SetInUse(true);
    const Until until = [this](const std::function<bool()>& done) { return TickUntil(done); };
    Linked(sampler, until);
    bool otherChecked = false;
    RunSeries(
        sampler, *device.GetChannel(0), until,
        [&] {
            if (!otherChecked) {
                // A channel the injector does not start records: still waiting.
                otherChecked = true;
                Start(*device.GetChannel(1), "Короткий");
                const int polls = Count(12);
                ASSERT_TRUE(TickUntil([&] { return Count(12) >= polls + 3; }));
                EXPECT_EQ(sampler.GetRunState(), 7);
                host.Gui([&] { device.GetChannel(1)->StopRecording(true); });
                host.Drain();
            }
            Start(*device.GetChannel(0), "Короткий");
        },
        [&] { host.Gui([&] { device.GetChannel(0)->StopRecording(true); }); });
}

TEST_F(HT310LSeries, WithAGasChromatographRunningATemperatureProgramme) {
    sim = std::make_unique<gcsim::CGcSimulator>();
    // The simulator moves the clock in fast time, each step once the
    // sampler's side has answered what it was asked.
    ASSERT_TRUE(gcsim::PlaceOnPort(store, kInstrumentPort, *sim, [this](uint64_t ms) {
        WaitUntil([&] { return instrument.Quiet(); });
        host.Advance(ms);
    }));
    sim->SetBoard(0x654321, 0x1500, 0);
    sim->SetReaderPaced(true);
    manager.makeOther = [](int) { return std::make_unique<CQuarlen>(); };
    HT310L& sampler = AddPair(DeviceQuarlen);
    auto& gc = static_cast<CQuarlen&>(*manager.GetDevice(1));
    gc.SetMessageLog(&log.log);
    gc.GetBoard().SetLog(&log.log);
    gc.SetComPort(kInstrumentPort);
    gc.SetCompositionStore([](const wxString&) {});
    // The oven rises at 5 degrees a minute: no start while the instrument records.
    gc.GetBoard().GetZones().GetColumnOven()->GetRate(0).SetFloat(5.0f);
    sim->Start();
    ASSERT_EQ(host.Gui([&] { return gc.Connect(); }), ConnectOk);
    // The simulator moves the clock. Ready, and the exchange's first stop of
    // every channel out, so that it cannot end a run started later.
    const auto stopsSent = [&] {
        for (const gcsim::ReceivedRequest& r : sim->Requests())
            if (r.address == gcsim::kBroadcastAddress && r.number == 16369 && r.write && r.value == 0xFFFF) return true;
        return false;
    };
    const Until until = [&](const std::function<bool()>& done) {
        return WaitUntil([&] { return done() || !gc.IsConnected(); }) && done();
    };
    ASSERT_TRUE(until([&] { return gc.GetState() == StateReady && stopsSent(); })) << gc.GetReadinessText().utf8_string();
    EXPECT_FALSE(gc.IsReadyDuringAnalysis());
    Linked(sampler, until);
    RunSeries(sampler, *gc.GetChannel(0), until, [&] {
        // The instrument's start once its exchange is idle (a start still
        // queued when a short run ends would be taken back).
        ASSERT_TRUE(until([&] { return gc.GetQueue().IsIdle() != 0; }));
        Start(*gc.GetChannel(0), "Короткий");
    }, nullptr, true);
}

TEST_F(HT310LSeries, WithTheElectrochemicalDetectorStartedByItsButton) {
    CHostPeerClock clock{host};
    ehdplay::CDetectorPlay detector{clock};
    CFakeInstrument line{&clock};
    ehdplay::PlayDetector(line, detector);
    {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kInstrumentPort), wxString::FromUTF8(line.Path().c_str()));
    }
    manager.makeOther = [](int) { return std::make_unique<CEHD>(); };
    HT310L& sampler = AddPair(DeviceEHD);
    auto& ehd = static_cast<CEHD&>(*manager.GetDevice(1));
    ehd.SetComPort(kInstrumentPort);
    ehd.SetMessageLog(&log.log);
    // The clock moves once the detector has read every register write begun
    // and the driver has taken in the frames sent on this link, the
    // detector's line and the sampler's resting (as the detector's own tests
    // move it).
    std::optional<std::map<int, ehdplay::CDetectorPlay::Carried>> linkFrames;
    const Until until = [&](const std::function<bool()>& done) {
        return Eventually([&] {
            const bool writesIn = !line.LineUp() || line.Received().size() >= 2 * static_cast<size_t>(ehd.GetRegisterWrites());
            const bool framesIn = !linkFrames || !line.LineUp() || !ehd.IsConnected() || detector.TakenSince(ehd, *linkFrames);
            const bool rests = (!ehd.IsConnected() || line.Rests()) && LineRests();
            if (writesIn && framesIn && rests) clock.Advance(50);
            return done();
        });
    };
    std::atomic<int> result{-1};
    std::thread connecting([&] { result = host.Gui([&] { return ehd.Connect(); }); });
    const bool connected = until([&] { return result >= 0; });
    connecting.join();
    ASSERT_TRUE(connected);
    ASSERT_EQ(result.load(), ConnectOk);
    linkFrames = detector.CarriedSoFar();
    ASSERT_TRUE(until([&] { return ehd.GetState() == StateReady; }));
    Linked(sampler, until);
    CADCChannel& channel = *ehd.GetChannel(0);
    // Each run of the series waits in its start window, which the detector's
    // button confirms; the end of a run leaves the detector in state 0 until
    // the next run's method is applied.
    // The last run is handed over first: a start while it is still in hand
    // would be skipped.
    const auto waitForStart = [&] {
        ASSERT_TRUE(until([&] { return !channel.HasDocument(); }));
        host.Gui([&] {
            channel.SetMethod(U("Короткий"), wxString(), 1, false);
            channel.StartWaiting();
        });
        ASSERT_TRUE(channel.IsWaitingForStart());
    };
    waitForStart();
    size_t runs = 0;
    RunSeries(sampler, channel, until,
              [&] {
                  detector.button = true;
                  ASSERT_TRUE(until([&] { return channel.IsRecording(); }));
                  detector.button = false;
              },
              [&] {
                  ASSERT_TRUE(until([&] { return !channel.IsRecording() && ehd.GetState() == 0; }));
                  host.Drain();
                  if (++runs < kVials.size()) waitForStart();
              });
}

}  // namespace
