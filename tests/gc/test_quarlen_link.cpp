// The gas chromatograph driver on its line, against the simulator on a
// pseudo-terminal in fast time: the baud-rate probe, the exchange threads,
// silence and hang-up, the operating states of a run and the registration
// of its kinds.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/filefn.h>

#include "base/CommandIds.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/RemoteMessages.h"
#include "base/SettingsStore.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/LinkTrouble.h"
#include "devices/RecordingFixture.h"
#include "devices/StartWindowState.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDriverRig.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "helpers/gcsim/GcSimulator.h"

namespace {

using gcsim::CGcSimulator;
using gcsim::ReceivedRequest;
constexpr int kPort = 6;

class GcLink : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        log.log.Start();
        rig.SetUp();
        rig.LogTo(log.log);
        Q().SetCompositionStore([this](const wxString& text) {
            std::lock_guard<std::mutex> guard(lock);
            compositions.push_back(text);
        });
        manager.SetCommandSink([this](int id) {
            std::lock_guard<std::mutex> guard(lock);
            commands.push_back(id);
        });
        WriteRateMethod("Детектор", 0.1f, 20.0f);
        WriteRateMethod("Длинный", 0.5f, 20.0f);
        WriteRateMethod("Десять минут", 10.0f, 20.0f);
    }
    void TearDown() override {
        rig.TearDown();
        RecordingTest::TearDown();
    }
    CTestQuarlen& Q() { return rig.Q(); }
    int Connect() { return rig.Connect(); }
    // Waits until the state is reached (the simulator drives the clock).
    // Ready also waits for the stop of every channel that the exchange sends
    // first: the simulator's clock runs on while a loaded machine holds the
    // send thread back, and that stop reaching it after a test's start would
    // end the instrument's run at once.
    bool WaitForState(int state) {
        const auto reached = [&] {
            return Q().GetState() == state && (state != StateReady || CountRequests(16369, 0xFFFF) > 0);
        };
        return WaitUntil([&] { return reached() || !Q().IsConnected(); }) && reached();
    }
    // Starts the channel with the method, the instrument's time standing
    // until its start command has come, so that the instrument's run (its
    // phases, its presses) is timed from the recording's start. In fast
    // time the simulator moves 200 ms per packet every 5 ms of real time and
    // the recording takes its points from the packets: a loaded machine that
    // holds the send thread back for a moment would otherwise have the
    // recording seconds ahead of the instrument's run, or over before its
    // start was sent (then the start is taken back, and the instrument never
    // runs its programme). See CHeldStart.
    void StartWithTheInstrument(CADCChannel& channel, const char* method) {
        bool started = false;
        {
            CHeldStart held(sim, Q(), [this](uint64_t ms) { host.Advance(ms); });
            Start(channel, method);
            started = WaitUntil([&] { return held.Look(); });
        }
        ASSERT_TRUE(started);
    }
    // A run of the long method once the exchange is idle.
    void StartWhenIdle(CADCChannel& channel) {
        ASSERT_TRUE(WaitUntil([&] { return Q().GetQueue().IsIdle() != 0; }));
        StartWithTheInstrument(channel, "Длинный");
    }
    static bool IsBroadcast(const ReceivedRequest& r, uint16_t number, uint32_t value) {
        return r.address == gcsim::kBroadcastAddress && r.number == number && r.write && r.value == value;
    }
    size_t CountRequests(uint16_t number, uint32_t value) const {
        const auto all = sim.Requests();
        return static_cast<size_t>(
            std::count_if(all.begin(), all.end(), [&](const ReceivedRequest& r) { return IsBroadcast(r, number, value); }));
    }

    // The writes that start and stop the instrument's run, with its clock.
    std::string RunRequests() const {
        std::string text = "sim now " + std::to_string(sim.NowMs()) + ":";
        for (const ReceivedRequest& r : sim.Requests())
            if (r.write && (r.number == 8200 || r.number == 16368 || r.number == 16369))
                text += " " + std::to_string(r.number) + "=" + std::to_string(r.value) + "@" + std::to_string(r.atMs);
        return text + "\n";
    }

    TempDir logDir;
    CTestLog log{logDir};
    CQuarlenOnSimulator rig{store, host, kPort};
    CGcSimulator& sim = rig.sim;
    CADCManager& manager = rig.manager;
    std::mutex lock;
    std::vector<wxString> compositions;
    std::vector<int> commands;
    std::vector<double> recordedAtCommand;  // kept by a test's own sink
    CScriptedPrompt prompt;
    CPromptScope promptScope{&prompt};
};

TEST_F(GcLink, TheProbeFindsTheInstrumentAtEitherRateAndTheExchangeStopsAllChannelsOnce) {
    for (const uint32_t baud : {19200u, 9600u}) {
        SCOPED_TRACE(baud);
        sim.Stop();
        sim.SetBaud(baud);
        const size_t before = sim.Requests().size();
        const size_t stops = CountRequests(16369, 0xFFFF);
        ASSERT_EQ(Connect(), ConnectOk);
        // The first pass of the exchange: 0xFFFF into the stop command of the
        // broadcast address goes out once, byte-exact.
        ASSERT_TRUE(WaitUntil([&] { return CountRequests(16369, 0xFFFF) == stops + 1 || !Q().IsConnected(); }));
        const auto requests = sim.Requests();
        EXPECT_TRUE(std::all_of(requests.begin() + static_cast<long>(before), requests.end(),
                                [](const ReceivedRequest& r) { return r.checksumOk; }));
        EXPECT_EQ(Q().GetState() >= StatePreparing, true);
        host.Gui([&] { Q().Disconnect(); });
        EXPECT_FALSE(Q().IsConnected());
        EXPECT_EQ(CountRequests(16369, 0xFFFF), stops + 1);
    }
}

// What the driver tells as read from the instrument is only what came on
// the link: its status from the first status packet, its composition once
// the address stack is read; neither before the link nor after it.
TEST_F(GcLink, TheStatusAndCompositionAreKnownOnlyWhileTheLinkHasToldThem) {
    sim.AddModule({.address = 64, .type = 16, .serial = 0x000777});
    // The address stack stays unanswered a while: the status comes first.
    sim.SetParamError(gcsim::kBoardAddress, 176, gcsim::kNoAnswer);
    EXPECT_FALSE(Q().IsStatusKnown());
    EXPECT_FALSE(Q().IsCompositionKnown());
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitUntil([&] { return Q().IsStatusKnown() || !Q().IsConnected(); }));
    EXPECT_TRUE(Q().IsStatusKnown());
    EXPECT_FALSE(Q().IsCompositionKnown());
    sim.SetParamError(gcsim::kBoardAddress, 176, 0);
    ASSERT_TRUE(WaitUntil([&] { return Q().IsCompositionKnown() || !Q().IsConnected(); }));
    EXPECT_EQ(Q().GetModules().GetCompositionText(), U("БУ, ГН-1.2"));
    host.Gui([&] { Q().Disconnect(); });
    EXPECT_FALSE(Q().IsStatusKnown());
    EXPECT_FALSE(Q().IsCompositionKnown());
}

TEST_F(GcLink, NoInstrumentAtEitherRateFailsTheConnectionAndSaysWhatItMissed) {
    sim.Silence(60000);
    EXPECT_NE(Connect(), ConnectOk);
    EXPECT_FALSE(Q().IsConnected());
    EXPECT_EQ(Q().GetConnectFailureText(),
              LinkTroubleText("COM7 (" + wxString::FromUTF8(sim.Path()) + ")",
                              U("прибор не прислал ни одного байта ни на 19200, ни на 9600 бод (по 1 с на каждой "
                                "скорости)"),
                              LinkKind::Serial));
}

class GcLinkEnd : public GcLink {
protected:
    void Run(bool hangup, const char* line) {
        // The simulator's packets move the clock: a reader that a loaded
        // machine held back would find six seconds of it gone by without
        // data, and end the link for silence before the hang-up.
        sim.SetReaderPaced(true);
        ASSERT_EQ(Connect(), ConnectOk);
        // A run far longer than the silence that ends the link is still
        // recording when it is looked at. (In the simulator's fast time half
        // a minute passes in under a second, which a loaded machine may hold
        // this thread back for.)
        Start(*Q().GetChannel(0), "Десять минут");
        ASSERT_TRUE(Q().GetChannel(0)->IsRecording()) << log.Utf8Text();
        ASSERT_TRUE(sim.WaitForPackets(sim.PacketsSent() + 5));
        if (hangup)
            sim.Hangup();
        else
            sim.Silence(60000);
        ASSERT_TRUE(WaitUntil([&] { return !Q().IsConnected(); }));
        host.Drain();
        EXPECT_FALSE(Q().GetChannel(0)->IsRecording());
        const auto windows = host.RunWindows(*Q().GetChannel(0));
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(host.Ends(*windows.back()), std::vector<bool>{true});
        // The loss is the device's fault, raised once the link is down, with
        // its line naming the device, the port and its file.
        ASSERT_TRUE(WaitUntil([&] { return !Q().GetErrorList().GetFaults().empty(); }));
        const std::vector<CErrorOne> faults = Q().GetErrorList().GetFaults();
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].GetCode(), hangup ? CSerialADC::kFaultLink : CSerialADC::kFaultNoData);
        const std::string text = log.Utf8Text();
        const std::string lost = hangup ? "Ошибка связи. " : "Ошибка связи - данные не поступают. ";
        EXPECT_EQ(CountOf(text, "! Прибор 1 (Талверо ГХ-Кварлен) " + lost + "COM7 (" + sim.Path() + "): "), 1u) << text;
        EXPECT_EQ(CountOf(text, line), 1u) << text;
        EXPECT_EQ(Q().GetState(), StatePreparing);
    }
};

TEST_F(GcLinkEnd, SilenceOf6000MsEndsTheLinkOnceWithTheRunKept) {
    Run(false, "! Прибор 1: Ошибка чтения из COM-порта  (данные не поступают в течение 6000 мсек)");
}

TEST_F(GcLinkEnd, AHangUpEndsTheLinkAtOnceWithTheRunKept) { Run(true, "не работает"); }

TEST_F(GcLink, DisconnectingADeviceNotConnectedOnlyAnnouncesItsPreparation) {
    host.Gui([&] { Q().Disconnect(); });
    EXPECT_EQ(Q().GetState(), StatePreparing);
    EXPECT_EQ(host.Messages(TalveroReadyMessage).size(), 1u);
    EXPECT_EQ(CountOf(log.Utf8Text(), "отключён"), 0u);
}

TEST_F(GcLink, ARunGoesFromPreparationToReadyThroughThePhasesAndBack) {
    sim.SetRunPhases({{7, 2000}, {9, 2000}, {14, 2000}, {0, 0}});
    ASSERT_EQ(Connect(), ConnectOk);
    // State 4 lasts the readiness delay, ten seconds of the simulator's fast
    // time, which a loaded machine may hold this thread back past: its
    // announcement is looked for, not the state.
    const auto announced = [&](int state) {
        const auto modes = host.Messages(TalveroDeviceModeMessage);
        return std::any_of(modes.begin(), modes.end(), [&](const auto& m) { return m.lParam == state; });
    };
    ASSERT_TRUE(WaitUntil([&] { return announced(4) || !Q().IsConnected(); }));
    ASSERT_TRUE(announced(4));
    ASSERT_TRUE(WaitUntil([&] { return Q().GetReadinessText().Contains(wxString::FromUTF8("Задержка перед готовностью")) ||
                                      Q().GetState() == StateReady; }));
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    // The lamps follow the state on the link's thread just after it changed.
    EXPECT_TRUE(WaitUntil([&] { return (Q().GetIndicatorWord() & 0x002) != 0 || !Q().IsConnected(); }));
    EXPECT_EQ(Q().GetIndicatorWord() & 0x002, 0x002);
    StartWhenIdle(*Q().GetChannel(0));
    ASSERT_TRUE(WaitUntil([&] { return CountRequests(16368, 1) == 1; }));
    // The phases one state at a time: phase 9 came without an 8, so the state stays 7.
    ASSERT_TRUE(WaitUntil([&] { return !Q().GetChannel(0)->IsRecording(); }));
    std::vector<int> seen;
    for (const auto& m : host.Messages(TalveroDeviceModeMessage)) seen.push_back(m.lParam);
    const auto six = std::find(seen.begin(), seen.end(), 6);
    ASSERT_NE(six, seen.end());
    ASSERT_LT(six + 1, seen.end()) << ::testing::PrintToString(seen);
    EXPECT_EQ(six[1], 7) << ::testing::PrintToString(seen);
    for (const int skipped : {8, 9, 14}) EXPECT_EQ(std::count(seen.begin(), seen.end(), skipped), 0) << skipped;
    host.Drain();
    ASSERT_TRUE(WaitUntil([&] { return CountRequests(16369, 1) == 1; }));
    EXPECT_EQ(Q().GetBoard().GetRunParam().GetInt(), 0);
    // An isothermal oven and the instrument still ready: back to ready at once.
    EXPECT_EQ(Q().GetState(), StateReady);
    const auto windows = host.RunWindows(*Q().GetChannel(0));
    ASSERT_EQ(windows.size(), 1u);
    // The channel stops recording before its end is posted to the window.
    ASSERT_TRUE(WaitUntil([&] { return !host.Ends(*windows[0]).empty(); }));
    host.Drain();
    ASSERT_NE(windows[0]->document, nullptr);
    EXPECT_GT(windows[0]->document->m_lattice.GetSize(), 100);
}

TEST_F(GcLink, KindsZeroAndOneAreTheGasChromatographTellingItsKind) {
    CDeviceKinds kinds;
    RegisterQuarlen(kinds);
    for (const int kind : {DeviceSelvit, DeviceQuarlen}) {
        const auto device = kinds.Create(kind);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetKind(), kind);
        EXPECT_NE(dynamic_cast<CQuarlen*>(device.get()), nullptr);
        EXPECT_EQ(kinds.GetName(kind), GetDeviceKindName(kind));
        EXPECT_TRUE(kinds.Records(kind));
    }
}

}  // namespace

namespace {

// An electrometer on the bus and no flame: with no ignition attempts set the
// machine goes from preparation straight to the temperatures and gases, never
// through the ignition, and waits there for the flame's signal; once the flame
// burns it is ready.
TEST_F(GcLink, WithoutIgnitionAttemptsPreparationGoesStraightToTheTemperaturesAndWaitsForTheFlame) {
    sim.SetFlame(CGcSimulator::Flame::Never);
    sim.SetBaseline(0, -0.4);  // clear of the noise either way: -0.4 unlit, 0.1 lit
    sim.AddModule({.address = 4, .type = 1, .serial = 0x123456});
    Q().GetBoard().SetIgnitionAttempts(0);
    Q().GetBoard().SetStackAddress(0, 4);  // a composition known from the last connection
    ASSERT_EQ(Connect(), ConnectOk);
    const wxString noFlame = wxString::FromUTF8("Сигнал пламенных детекторов слишком низкий.\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Q().GetReadinessText().Contains(noFlame) || !Q().IsConnected(); }));
    // The instrument's clock moves on: still waiting.
    const uint64_t t0 = host.MonotonicMs();
    ASSERT_TRUE(WaitUntil([&] { return host.MonotonicMs() - t0 > 30000; }));
    EXPECT_EQ(Q().GetState(), 4);
    EXPECT_TRUE(Q().GetReadinessText().Contains(noFlame)) << Q().GetNotReadyBits();
    sim.SetFlame(CGcSimulator::Flame::Always);
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    std::vector<int> seen;
    for (const auto& m : host.Messages(TalveroDeviceModeMessage)) seen.push_back(m.lParam);
    EXPECT_EQ(seen, (std::vector<int>{StatePreparing, 4, StateReady}));
    EXPECT_EQ(sim.Ignitions(), 0);
    EXPECT_EQ(Q().GetModules().GetCount(), 1);
    // The composition read is filed when the link ends: the board's serial word, then the module's.
    ASSERT_TRUE(WaitUntil([&] { return Q().GetQueue().AreSerialsRead() != 0; }));
    host.Gui([&] { Q().Disconnect(); });
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(compositions.size(), 1u);
    EXPECT_EQ(compositions[0].size(), 16u) << compositions[0].utf8_string();
    EXPECT_TRUE(compositions[0].EndsWith("04123456")) << compositions[0].utf8_string();
    EXPECT_EQ(CountOf(log.Utf8Text(), "отключён от COM7"), 1u);
    EXPECT_EQ(Q().GetModules().GetCount(), 0);
}

}  // namespace

namespace {

// Button 1 starts channel 1: a press in the ready state sends the channel's
// start-recording command to the main window.
TEST_F(GcLink, AButtonPressedWhenReadyStartsTheChannelsOfItsMask) {
    Q().GetBoard().SetButtonMask(0, 1);
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    sim.SetInputs(1);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !commands.empty();
    }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(commands, std::vector<int>{40020});
}

// The receive thread waits in its start command while the GUI thread is busy
// and then disconnects the device: the wait ends and Disconnect returns.
TEST_F(GcLink, DisconnectWhileAButtonStartWaitsForTheMainWindowReturns) {
    Q().GetBoard().SetButtonMask(0, 1);
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    host.Gui([&] {
        sim.SetInputs(1);
        // The press reaches the receive thread, which waits for this thread now.
        ASSERT_TRUE(sim.WaitForPackets(sim.PacketsSent() + 10));
        Q().Disconnect();
    });
    host.Drain();
    EXPECT_FALSE(Q().IsConnected());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(commands.empty());
}

}  // namespace

namespace {

// Every phase in turn: the states follow one per phase, and the end of the
// instrument's run (phase 14 left) prepares the next.
TEST_F(GcLink, TheStatesFollowEveryPhaseAndLeavingPhase14Prepares) {
    std::vector<CGcSimulator::RunPhase> phases;
    for (uint8_t phase = 7; phase <= 14; ++phase) phases.push_back({phase, 400});
    phases.push_back({0, 0});
    sim.SetRunPhases(phases);
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    host.ClearMessages();
    StartWhenIdle(*Q().GetChannel(0));
    ASSERT_TRUE(WaitUntil([&] { return !Q().GetChannel(0)->IsRecording(); }));
    std::vector<int> seen;
    for (const auto& m : host.Messages(TalveroDeviceModeMessage)) seen.push_back(m.lParam);
    ASSERT_GE(seen.size(), 10u) << ::testing::PrintToString(seen);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 10), (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 1}))
        << ::testing::PrintToString(seen);
}

}  // namespace

namespace {

// End to end: a short method waits in its start window while the instrument
// prepares, the button confirms it once the instrument is ready, the run
// records the instrument's peak through the recording channel and is handed
// over as a *.stg with the instrument's passport texts and its journal row.
TEST_F(GcLink, AShortRunWaitsForReadinessIsRecordedAndSavedWithItsJournalRow) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    WriteRateMethod("Короткий", 0.1f, 10.0f);
    sim.AddPeak({.channel = 0, .atSec = 3.0, .height = 50.0, .sigmaSec = 0.5});
    Q().GetBoard().SetButtonMask(0, 1);
    ASSERT_EQ(Connect(), ConnectOk);
    CADCChannel& channel = *Q().GetChannel(0);
    host.Gui([&] {
        channel.SetMethod(U("Короткий"), wxString(), 1, false);
        channel.StartWaiting();
    });
    ASSERT_TRUE(channel.IsWaitingForStart());
    ASSERT_EQ(host.StartWindows().size(), 1u);
    bool readyEarly = false;
    wxString text;
    ASSERT_TRUE(WaitUntil([&] {
        const auto shown = host.Gui([&] { return ComputeStartWindowState(Q(), channel); });
        readyEarly |= shown.ready && Q().GetState() != StateReady;
        text = shown.text;
        return shown.ready || !Q().IsConnected();
    }));
    EXPECT_FALSE(readyEarly);
    EXPECT_EQ(Q().GetState(), StateReady);
    EXPECT_TRUE(text.Contains(wxString::FromUTF8("Прибор готов к записи"))) << text.utf8_string();
    // The exchange's first stop of every channel has gone out, and before it
    // the run parameter's first write (0): either would end a run the
    // button began before it.
    ASSERT_TRUE(WaitUntil([&] { return CountRequests(16369, 0xFFFF) > 0 || !Q().IsConnected(); }));
    // The instrument's button starts its run and confirms the waiting start
    // rather than commanding one. The instrument's time stands until the
    // recording runs: the peak comes 3 s into both.
    sim.PressStart(1);
    ASSERT_TRUE(WaitUntil([&] { return channel.IsRecording() || !Q().IsConnected(); }));
    const uint64_t pressedAt = sim.NowMs();
    sim.HoldSlots(false);
    sim.SetInputs(0);
    EXPECT_GE(host.StartWindows()[0]->oks.load(), 1);
    // The run ends by itself after its 0.1 min and is handed over.
    ASSERT_TRUE(WaitUntil([&] {
        const auto windows = host.RunWindows(channel);
        return !windows.empty() && !host.Ends(*windows.back()).empty();
    }));
    host.Drain();
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(commands.empty()) << ::testing::PrintToString(commands);
    }
    const wxString path = m_dir.File("open") + U("/Короткий.stg");
    ASSERT_TRUE(wxFileExists(path));
    // The peak stands well clear of the baseline; the oven's line is in the passport.
    const std::string check = Python(R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
raw = ole.openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
texts = b''.join(ole.openstream(s).read() for s in ole.listdir())
print(len(values), max(values) - sorted(values)[len(values) // 2] > 45, 'Колонки='.encode('cp1251') in texts)
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "61 True True\n") << "pressed " << pressedAt << " " << RunRequests() << Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
print(' '.join('%.1f' % v for v in struct.unpack('<%df' % (len(raw) // 4), raw)))
)",
                                                                  {path.utf8_string()});
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*), Method, FileName FROM Analyses"),
              U("1|Короткий|").utf8_string() + path.utf8_string() + "\n");
}

}  // namespace

namespace {

// A press the instrument reports only in packets whose checksum is wrong is
// never seen: those packets run no step. The next real press starts the channel.
TEST_F(GcLink, APressInPacketsWithABadChecksumRunsNoStep) {
    Q().GetBoard().SetButtonMask(0, 1);
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    const uint64_t sent = sim.PacketsSent();
    sim.CorruptPacketsWithInputs(10, 1);
    ASSERT_TRUE(sim.WaitForPackets(sent + 20));
    sim.SetInputs(1);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !commands.empty() || !Q().IsConnected();
    }));
    EXPECT_TRUE(Q().IsConnected());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(commands, std::vector<int>{40020});
}

// During a run a press stops the channel only once it has recorded for a
// tenth of a minute; an earlier press and its release do nothing.
TEST_F(GcLink, AButtonStopsARunOnlyAfterATenthOfAMinute) {
    WriteRateMethod("Минута", 1.0f, 10.0f);
    Q().GetBoard().SetButtonMask(0, 1);
    sim.PressDuringRun(1, 1000, 1600);
    sim.PressDuringRun(1, 8000, UINT64_MAX);
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    CADCChannel& channel = *Q().GetChannel(0);
    // What the channel had recorded when each command came: the simulator
    // runs ahead of this thread in fast time, so only the moment of the
    // command itself tells whether the early press stopped the run.
    manager.SetCommandSink([&](int id) {
        const double recorded = channel.GetLastPointTime();
        std::lock_guard<std::mutex> guard(lock);
        commands.push_back(id);
        recordedAtCommand.push_back(recorded);
    });
    ASSERT_NO_FATAL_FAILURE(StartWithTheInstrument(channel, "Минута"));
    ASSERT_TRUE(channel.IsRecording());
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !commands.empty() || !channel.IsRecording();
    }));
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(recordedAtCommand.size(), 1u) << ::testing::PrintToString(commands);
        EXPECT_GT(recordedAtCommand[0], 0.1) << ::testing::PrintToString(commands);
    }
    // The press is held: no further command while the run goes on.
    ASSERT_TRUE(WaitUntil([&] { return channel.GetLastPointTime() > 0.2 || !channel.IsRecording(); }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(commands, std::vector<int>{40180});
}

}  // namespace

namespace {

// The gas supply fails on a regulator whose gas is checked: the instrument
// leaves whatever it does for state 23 and, with the gas back, prepares again.
TEST_F(GcLink, AGasSupplyFailureLeadsTo23AndItsReturnPrepares) {
    sim.AddModule({.address = 64, .type = 16, .serial = 0x000777});
    Q().GetBoard().SetStackAddress(0, 64);
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitUntil([&] { return Q().GetModules().GetGasChannel(0) != nullptr || !Q().IsConnected(); }));
    ASSERT_TRUE(WaitUntil([&] { return Q().GetState() >= 4 || !Q().IsConnected(); }));
    const auto gas = Q().GetModules().GetGasChannel(0);
    ASSERT_TRUE(gas->IsCheckGas());
    gas->SetSetpoint(20.0f);
    host.ClearMessages();
    sim.SetGasSupply(false);
    // Missing gas is believed after 30 s of the instrument's time.
    const uint64_t t0 = host.MonotonicMs();
    ASSERT_TRUE(WaitUntil([&] {
        return Q().GetState() == StatePressureOutOfRange || host.MonotonicMs() - t0 > 60000 || !Q().IsConnected();
    }));
    ASSERT_EQ(Q().GetState(), StatePressureOutOfRange)
        << gas->GetCurrentSetpoint() << " " << Q().GetReadinessText().utf8_string();
    EXPECT_GE(host.MonotonicMs() - t0, 30000u);
    sim.SetGasSupply(true);
    ASSERT_TRUE(WaitUntil([&] { return Q().GetState() != StatePressureOutOfRange || !Q().IsConnected(); }));
    // (Before the failure the instrument may go back to setting up: one
    // already ready is no longer ready at the new set point.)
    std::vector<int> seen;
    for (const auto& m : host.Messages(TalveroDeviceModeMessage)) seen.push_back(m.lParam);
    const auto failure = std::find(seen.begin(), seen.end(), StatePressureOutOfRange);
    ASSERT_LT(failure + 1, seen.end()) << ::testing::PrintToString(seen);
    EXPECT_EQ(failure[1], StatePreparing) << ::testing::PrintToString(seen);
}

}  // namespace

namespace {

// Ignition with attempts: an electrometer whose detector zone heats, no
// flame at first. Preparation waits for the zone, then the ignition runs;
// a flame lit by the ignition makes the instrument ready; a flame that never
// comes ends the attempts with fault 90 and state 19.
class GcIgnition : public GcLink {
protected:
    std::vector<int> Run(CGcSimulator::Flame flame) {
        // Each spark is one command written once: the simulator's packets wait
        // for the driver's reader, so a loaded machine holding the driver back
        // never leaves the command's answer behind the packets that time it out
        // (the retry would be a third spark).
        sim.SetReaderPaced(true);
        sim.SetFlame(flame);
        sim.SetBaseline(0, -0.4);  // clear of the noise either way: -0.4 unlit, 0.1 lit
        sim.AddModule({.address = 4, .type = 1, .serial = 0x123456});
        Q().GetBoard().SetIgnitionAttempts(2);
        Q().GetBoard().SetStackAddress(0, 4);
        host.Gui([&] { Q().GetChannel(0)->SetMethod(U("Детектор"), wxString(), 1, false); });
        EXPECT_EQ(Connect(), ConnectOk);
        // The flame detector's zone has no set temperature yet: preparation waits for it.
        EXPECT_TRUE(WaitUntil([&] { return Q().GetState() == 2 || !Q().IsConnected(); }));
        EXPECT_TRUE(WaitUntil([&] { return (Q().GetNotReadyBits() & 0x0001) || !Q().IsConnected(); }))
            << Q().GetNotReadyBits();
        EXPECT_TRUE(Q().GetReadinessText().Contains(wxString::FromUTF8("Ожидание прогрева пламенного детектора")));
        Q().GetBoard().GetZones().GetZone(2)->SetSetTemp(250.0f);
        EXPECT_TRUE(WaitUntil([&] {
            return Q().GetState() == StateReady || Q().GetState() == StateError || !Q().IsConnected();
        }));
        std::vector<int> seen;
        for (const auto& m : host.Messages(TalveroDeviceModeMessage)) seen.push_back(m.lParam);
        return seen;
    }
};

TEST_F(GcIgnition, AFlameLitByTheIgnitionMakesTheInstrumentReady) {
    const auto seen = Run(CGcSimulator::Flame::AfterIgnition);
    EXPECT_EQ(seen, (std::vector<int>{StatePreparing, 2, 3, 4, StateReady})) << ::testing::PrintToString(seen);
    EXPECT_GE(sim.Ignitions(), 1);
}

TEST_F(GcIgnition, NoFlameAfterTheAttemptsIsFault90AndState19) {
    const auto seen = Run(CGcSimulator::Flame::Never);
    EXPECT_EQ(seen, (std::vector<int>{StatePreparing, 2, 3, StateError})) << ::testing::PrintToString(seen);
    EXPECT_EQ(sim.Ignitions(), 2);
    // Two sparks, each followed by a missed check; the second miss gives up.
    const std::string text = log.Utf8Text();
    EXPECT_EQ(CountOf(text, "Нет пламени"), 2u) << text;
    EXPECT_EQ(CountOf(text, "Нет пламени (попытка 3)"), 1u) << text;
    EXPECT_EQ(CountOf(text, "Невозможно поджечь пламя"), 1u) << text;
}

}  // namespace

namespace {

// The modes' changes, each with the host's clock when it came.
std::vector<std::pair<int, uint64_t>> ModeChanges(const CTestHost& host) {
    std::vector<std::pair<int, uint64_t>> out;
    for (const auto& [message, atMs] : host.TimedMessages(TalveroDeviceModeMessage)) out.emplace_back(message.lParam, atMs);
    return out;
}

// Where the state last came to state, at or after from; the end when it did not.
std::vector<std::pair<int, uint64_t>>::const_iterator Entered(const std::vector<std::pair<int, uint64_t>>& changes,
                                                                int state, size_t from = 0) {
    for (size_t i = from; i < changes.size(); ++i)
        if (changes[i].first == state) return changes.begin() + static_cast<std::ptrdiff_t>(i);
    return changes.end();
}

// A carrier-gas channel in the economy mode, as the user left it: a ready
// instrument saves its gas (21); a press of a start button there only ends
// the saving (22), the instrument is ready again once 5 s of stable values
// have passed, without a run being started, and saves its gas again once it
// has stood ready for 300 s.
TEST_F(GcLink, GasEconomyAfterTheIdleTimeAndAPressThatOnlyEndsIt) {
    constexpr uint64_t kSlack = 1000;  // the packets' own pace: 200 ms each
    sim.SetReaderPaced(true);
    sim.AddModule({.address = 64, .type = 16, .serial = 0x000777});
    Q().GetBoard().SetStackAddress(0, 64);
    Q().GetBoard().SetButtonMask(0, 1);
    {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CADCManager::FormatDeviceKey(0)));
        RegWriteDword(key, "GaseRezhim_64_6", 14);
        RegWriteDouble(key, "GaseSet_64_1", 20.0);
    }
    ASSERT_EQ(Connect(), ConnectOk);
    // The link's thread enters a state (the economy switched on or off) just
    // after it has changed it: each wait is for both.
    ASSERT_TRUE(WaitForState(StateGasEconomy)) << Q().GetState() << " " << Q().GetReadinessText().utf8_string();
    ASSERT_TRUE(WaitUntil([&] { return Q().IsEconomyOn() || !Q().IsConnected(); }));
    EXPECT_TRUE(Q().IsEconomyOn());
    const auto saving = Q().GetModules().GetGasChannel(0);
    ASSERT_NE(saving, nullptr);
    EXPECT_EQ(saving->GetMode(), 14.0f);

    sim.SetInputs(1);
    ASSERT_TRUE(WaitUntil(
        [&] { return (Q().GetState() != StateGasEconomy && !Q().IsEconomyOn()) || !Q().IsConnected(); }));
    sim.SetInputs(0);
    EXPECT_EQ(Q().GetState(), StateAfterGasEconomy);
    EXPECT_FALSE(Q().IsEconomyOn());
    const wxString waiting = wxString::FromUTF8("Ожидание стабилизации в режиме экономии ГН");
    bool countedDown = false;
    ASSERT_TRUE(WaitUntil([&] {
        countedDown = countedDown || Q().GetReadinessText().Contains(waiting);
        return Q().GetState() != StateAfterGasEconomy || !Q().IsConnected();
    }));
    EXPECT_TRUE(countedDown);
    ASSERT_EQ(Q().GetState(), StateReady) << Q().GetReadinessText().utf8_string();
    ASSERT_TRUE(WaitForState(StateGasEconomy)) << Q().GetReadinessText().utf8_string();
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(commands.empty()) << ::testing::PrintToString(commands);
    }

    const auto changes = ModeChanges(host);
    const auto economy = Entered(changes, StateGasEconomy);
    ASSERT_NE(economy, changes.end());
    const auto after = Entered(changes, StateAfterGasEconomy, static_cast<size_t>(economy - changes.begin()));
    ASSERT_NE(after, changes.end());
    ASSERT_LT(after + 2, changes.end()) << ::testing::PrintToString(changes);
    EXPECT_EQ(after[1].first, StateReady) << ::testing::PrintToString(changes);
    EXPECT_EQ(after[2].first, StateGasEconomy) << ::testing::PrintToString(changes);
    EXPECT_GT(after[1].second - after[0].second, 5000u);
    EXPECT_GT(after[2].second - after[1].second, 300000u);
    EXPECT_LE(after[2].second - after[1].second, 300000u + kSlack);
}

// The board never tells the first entry of its address stack: 120 s after
// the start of the exchange, and not before, the composition warning comes,
// once, and the exchange goes on.
TEST_F(GcLink, ACompositionNeverReadIsWarnedOfOnceAfter120Seconds) {
    // The clock moves as the driver reads: a driver held up by a loaded
    // machine sees each packet's time as it comes.
    sim.SetReaderPaced(true);
    sim.SetParamError(gcsim::kBoardAddress, 176, gcsim::kNoAnswer);
    ASSERT_EQ(Connect(), ConnectOk);
    const wxString text = wxString::FromUTF8("Не могу определить состав прибора.");
    const auto changes = ModeChanges(host);
    const auto preparing = Entered(changes, StatePreparing);
    ASSERT_NE(preparing, changes.end());
    const uint64_t start = preparing->second;
    ASSERT_TRUE(WaitUntil([&] { return !Q().Warnings().empty() || !Q().IsConnected(); }));
    ASSERT_TRUE(WaitUntil([&] { return host.MonotonicMs() - start > 300000 || !Q().IsConnected(); }));
    ASSERT_TRUE(Q().IsConnected());
    EXPECT_FALSE(Q().IsFirstPassDone());
    const auto warnings = Q().Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, text);
    EXPECT_GT(warnings[0].atMs - start, 120000u);
    EXPECT_LE(warnings[0].atMs - start, 121000u);
    host.Drain();
    EXPECT_EQ(prompt.Texts(), std::vector<wxString>{text});
}

// The instrument's composition changes while a channel records: when the
// exchange starts again (as after plug-and-play or from a service page) the
// module list is rebuilt and the user is advised to run the method again;
// with no channel busy the list is rebuilt without a word.
TEST_F(GcLink, ANewCompositionFoundWhileAChannelRecordsIsWarnedOf) {
    sim.AddModule({.address = 64, .type = 16, .serial = 0x000777});
    Q().GetBoard().SetStackAddress(0, 64);
    const wxString text = wxString::FromUTF8("Был подключен новый прибор.\r\nРекомендуется запустить методику ещё раз.");
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitForState(StateReady)) << Q().GetReadinessText().utf8_string();
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "a channel records" : "no channel busy");
        CADCChannel& channel = *Q().GetChannel(1);
        if (recording) {
            // The simulator's packets move the clock while the exchange
            // starts again: the run must outlast that by far.
            Start(channel, "Десять минут");
            ASSERT_TRUE(channel.IsRecording());
        }
        const uint8_t added = recording ? 5 : 4;
        sim.AddModule({.address = added, .type = 1, .serial = 0x000100u + added});
        host.Gui([&] { Q().RestartExchange(); });
        ASSERT_TRUE(WaitUntil([&] {
            const auto modules = Q().GetModules().GetModules();
            return !Q().IsConnected() ||
                   (Q().IsFirstPassDone() && Q().AreSettingsLoaded() &&
                    std::any_of(modules.begin(), modules.end(), [&](const auto& m) { return m->GetAddress() == added; }));
        }));
        EXPECT_EQ(Q().GetModules().GetCount(), recording ? 3 : 2);
        const auto warnings = Q().Warnings();
        ASSERT_EQ(warnings.size(), recording ? 1u : 0u);
        if (recording) {
            EXPECT_EQ(warnings[0].text, text);
            host.Gui([&] { channel.StopRecording(true); });
        }
    }
    host.Drain();
    EXPECT_EQ(prompt.Texts(), std::vector<wxString>{text});
}

// The board's stack is read only after the modules known from the last
// connection have taken their settings: the modules that the stack then
// brings take theirs too (a new electrometer its inversion, which the
// instrument gets).
TEST_F(GcLink, ModulesTheStackBringsLateTakeTheirSettings) {
    sim.SetReaderPaced(true);
    sim.AddModule({.address = 64, .type = 16, .serial = 0x000777});
    sim.AddModule({.address = 4, .type = 1, .serial = 0x000104});
    Q().GetBoard().SetStackAddress(0, 64);  // the electrometer is new since the last connection
    {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CADCManager::FormatDeviceKey(0)));
        RegWriteDword(key, "IMTInvert_4", 1);
    }
    sim.SetParamError(gcsim::kBoardAddress, 176, gcsim::kNoAnswer);
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() || !Q().IsConnected(); }));
    ASSERT_FALSE(Q().IsFirstPassDone());
    sim.SetParamError(gcsim::kBoardAddress, 176, 0);
    ASSERT_TRUE(WaitUntil([&] { return (Q().IsFirstPassDone() && Q().GetModules().GetCount() == 2) || !Q().IsConnected(); }));
    ASSERT_TRUE(WaitUntil([&] { return (Q().AreSettingsLoaded() && Q().GetQueue().IsIdle()) || !Q().IsConnected(); }));
    EXPECT_EQ(sim.Param(4, 3), gcsim::FloatBits(1.0f));
    EXPECT_EQ(rig.Writes(4, 3), std::vector<uint32_t>{gcsim::FloatBits(1.0f)});
}

}  // namespace
