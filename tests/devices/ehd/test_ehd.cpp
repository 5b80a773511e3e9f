// The electrochemical detector against a detector played on a pseudo-terminal
// on the test host's clock: the settings' codes and registry values, frame
// decoding, the states from connection to readiness, the register writes
// byte for byte with their pauses, runs and the start button.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include <wx/filefn.h>

#include "app/DeviceCommands.h"
#include "base/CommandIds.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/StartWindowState.h"
#include "devices/ehd/EHD.h"
#include "devices/ehd/DetectorPlay.h"
#include "helpers/FakeInstrument.h"
#include "helpers/HostPeerClock.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

namespace {

using namespace ehdplay;

constexpr int kPort = 4;
constexpr uint64_t kTickMs = 50;
// A write is logged when the detector reads it. The clock waits for every
// write the driver began to be logged, but a write begun just as the clock
// moves is logged a tick late.
constexpr uint64_t kWriteLagMs = kTickMs;

class EHDDetector : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kPort), wxString::FromUTF8(instrument.Path().c_str()));
        PlayDetector(instrument, play);
        log.log.Start();
        manager.SetCommandSink([this](int id) {
            int expected = 0;
            firstCommand.compare_exchange_strong(expected, id);
            ++commands;
            {
                std::lock_guard<std::mutex> guard(m_sentLock);
                m_sent.push_back(id);
                // The sending reader thread waits meanwhile: no point comes in.
                m_sentAt.push_back(ehd->GetChannel(0)->GetLastPointTime());
            }
            if (execute) deviceCommands.Execute(id);
        });
        ehd = dynamic_cast<CEHD*>(manager.AddDevice(DeviceEHD));
        ASSERT_NE(ehd, nullptr);
        ehd->SetComPort(kPort);
        ehd->SetMessageLog(&log.log);
    }
    void TearDown() override {
        DisconnectAll(manager);
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }
    // Connects while the clock moves on (the probe waits for the first frame on it).
    void Connect() {
        m_linkFrames.reset();
        std::atomic<int> result{-1};
        std::thread connecting([&] { result = host.Gui([&] { return ehd->Connect(); }); });
        const bool done = TickUntil([&] { return result >= 0; });
        connecting.join();
        ASSERT_TRUE(done);
        ASSERT_EQ(result.load(), ConnectOk);
        // Frames sent from now on reach the driver; those before may have
        // been purged by the connection.
        m_linkFrames = play.CarriedSoFar();
    }
    // Moves the clock on a tick at a time until the condition holds. The
    // clock waits for the detector to read every register write the driver
    // began (kWriteLagMs): the pseudo-terminal hands bytes on some time after
    // they were written, and the detector logs them some time after it read
    // them, however long the machine makes either take. It also waits for the
    // driver to take in the frames the detector sent: the driver compares
    // its settings with their readbacks, and a reader that a loaded machine
    // holds back would otherwise compare them with readbacks seconds old.
    // And it waits for the detector to send the frames due and the driver
    // to read them: frames held back so would come in a burst after a later
    // event (the start of a run, the end of the connection's probe) as if
    // sent after it.
    bool TickUntil(const std::function<bool()>& done) {
        return Eventually([&] {
            if (AllWritesIn() && AllFramesIn() && (!ehd->IsConnected() || instrument.Rests()))
                clock.Advance(kTickMs);
            return done();
        });
    }
    // The driver holds the readbacks of the frames sent on this link, or
    // there is no link to take them.
    bool AllFramesIn() {
        return !m_linkFrames || !instrument.LineUp() || !ehd->IsConnected() || play.TakenSince(*ehd, *m_linkFrames);
    }
    // Every register write begun has come in, or the line is down.
    bool AllWritesIn() {
        return !instrument.LineUp() ||
               instrument.Received().size() >= 2 * static_cast<size_t>(ehd->GetRegisterWrites());
    }
    // Connected and ready with nothing left to write; the control thread rests.
    void Ready() {
        Connect();
        ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
        ASSERT_TRUE(TickUntil([&] { return ehd->GetPending() == 0 && Quiet(2000); }));
    }
    // Nothing was written during the last ms of the clock.
    bool Quiet(uint64_t ms) {
        const auto transfers = instrument.Log();
        for (auto it = transfers.rbegin(); it != transfers.rend(); ++it)
            if (it->direction == CScriptedPeer::Transfer::In) return it->atMs + ms <= clock.NowMs();
        return clock.NowMs() >= ms;
    }
    // The writes received since the clock's time, with their times.
    std::vector<CScriptedPeer::Transfer> WritesSince(uint64_t from) {
        std::vector<CScriptedPeer::Transfer> writes;
        for (const auto& t : instrument.Log())
            if (t.direction == CScriptedPeer::Transfer::In && t.atMs >= from) {
                // Split into register writes (a read may join several).
                for (size_t i = 0; i + 1 < t.bytes.size(); i += 2) writes.push_back({t.direction, t.atMs, t.bytes.substr(i, 2)});
            }
        return writes;
    }

    // The commands the detector sent to the main window, in their order.
    std::vector<int> Sent() {
        std::lock_guard<std::mutex> guard(m_sentLock);
        return m_sent;
    }
    // The channel's last point time (min) as each command was sent.
    std::vector<double> SentAt() {
        std::lock_guard<std::mutex> guard(m_sentLock);
        return m_sentAt;
    }
    // On the GUI thread: the channel takes the method and opens its start window.
    void Wait(CADCChannel& channel, const char* method) {
        host.Gui([&] {
            channel.SetMethod(U(method), wxString(), 1, false);
            channel.StartWaiting();
        });
    }

    TempDir logDir;
    CTestLog log{logDir};
    CHostPeerClock clock{host};
    // The detector's play outlives the instrument whose thread answers through it.
    CDetectorPlay play{clock};
    CFakeInstrument instrument{&clock};
    CADCManager manager{&store};
    // The main window's commands, carried out when execute is set.
    CDeviceCommands deviceCommands{manager};
    std::atomic<bool> execute{false};
    std::atomic<int> commands{0};
    std::atomic<int> firstCommand{0};
    CEHD* ehd = nullptr;

private:
    // The frames sent when the link was made (none while it is being made).
    std::optional<std::map<int, CDetectorPlay::Carried>> m_linkFrames;
    std::mutex m_sentLock;
    std::vector<int> m_sent;
    std::vector<double> m_sentAt;
};

TEST(EHDParams, CodesClampAndTruncate) {
    CEHD d;
    struct Case {
        int param;
        double value;
        int code;
        double readBack;
    } const cases[] = {
        {CEHD::ParWorkingVoltage, 3.0, 4095, 2.5},
        {CEHD::ParWorkingVoltage, -3.0, 0, -2.5},
        {CEHD::ParCleaningVoltage, 0.0, 2047, 2047 * 5.0 / 4095 - 2.5},
        {CEHD::ParDetectorTemp, 20.0, 819, 819 * 100.0 / 4095},
        {CEHD::ParColumnTemp, 80.0, 2047, 2047 * 100.0 / 4095},
        {CEHD::ParColumnTemp, -5.0, 0, 0.0},
        {CEHD::ParCleaningTime, 50.0, 1, 40.0},
        {CEHD::ParDelayTime, 900.0, 20, 800.0},
        {CEHD::ParMode, 2.0, 2, 2.0},
        {CEHD::ParRange, 1.0, 1, 1.0},
        {3, 1.0, 0, 0.0},  // not a parameter
    };
    for (const Case& c : cases) {
        d.SetParam(c.param, c.value);
        EXPECT_EQ(d.GetCode(c.param), c.code) << c.param << " " << c.value;
        EXPECT_DOUBLE_EQ(d.GetParam(c.param), c.readBack) << c.param << " " << c.value;
    }
    // A new device: 0.9 / 1.3 / 1.0 V, 20 deg C on both, 40 / 40 / 80 ms.
    CEHD fresh;
    EXPECT_EQ(fresh.GetCode(CEHD::ParWorkingVoltage), 2784);
    EXPECT_EQ(fresh.GetCode(CEHD::ParCleaningVoltage), 3112);
    EXPECT_EQ(fresh.GetCode(CEHD::ParRestorationVoltage), 2866);
    EXPECT_EQ(fresh.GetCode(CEHD::ParDetectorTemp), 819);
    EXPECT_EQ(fresh.GetCode(CEHD::ParColumnTemp), 819);
    EXPECT_EQ(fresh.GetCode(CEHD::ParDelayTime), 2);
    EXPECT_FALSE(fresh.GetDetectorThermostat());
}

TEST(EHDParams, RegistryValuesAndTheirDefaults) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Dev"));
    {
        CEHD d;
        d.LoadSettings(key);  // nothing there
        EXPECT_EQ(d.GetCode(CEHD::ParWorkingVoltage), 2047);
        EXPECT_EQ(d.GetCode(CEHD::ParCleaningTime), 3);
        EXPECT_EQ(d.GetCode(CEHD::ParColumnTemp), 819);
        EXPECT_TRUE(d.GetDetectorThermostat());
        EXPECT_TRUE(d.GetColumnThermostat());
        EXPECT_FALSE(d.GetInvert());
    }
    CEHD d;
    d.SetParam(CEHD::ParWorkingVoltage, -1.0);
    d.SetParam(CEHD::ParMode, 1);
    d.SetParam(CEHD::ParDelayTime, 400);
    d.SetInvert(true);
    d.SaveSettings(key);
    EXPECT_EQ(RegReadDword(key, "Urel", 0), 1228u);
    EXPECT_EQ(RegReadDword(key, "DetRezhim", 0), 1u);
    EXPECT_EQ(RegReadDword(key, "Tzad", 0), 10u);
    EXPECT_EQ(RegReadDword(key, "InvertSignal", 0), 1u);
    EXPECT_EQ(RegReadDword(key, "TermostatDEnable", 9), 0u);
    RegWriteDword(key, "Diapazon", 2);
    CEHD back;
    back.LoadSettings(key);
    EXPECT_EQ(back.GetCode(CEHD::ParRange), 0);
    EXPECT_EQ(back.GetCode(CEHD::ParWorkingVoltage), 1228);
    EXPECT_EQ(back.GetCode(CEHD::ParDelayTime), 10);
    EXPECT_TRUE(back.GetInvert());
    RegWriteDword(key, "Diapazon", 1);
    back.LoadSettings(key);
    EXPECT_EQ(back.GetCode(CEHD::ParRange), 1);
}

TEST(EHDFrames, SignalByScaleAndJunkBytesDropped) {
    struct Case {
        int mode, range;
        uint32_t reading;
        double mv;
    } const cases[] = {
        {0, 0, 0, -10000},       {0, 0, 0xFFFFFF, 10000}, {0, 0, 0x800000, 10000.0 / 16777215},
        {1, 0, 0xFFFFFF, 10000}, {1, 1, 0xFFFFFF, 80000}, {1, 1, 0, -80000},
        {0, 1, 0xFFFFFF, 20000}, {2, 1, 0, -20000},        {0, 0, 0x123456, 2 * 10000.0 * 0x123456 / 16777215 - 10000},
    };
    for (const Case& c : cases) {
        CEHD d;
        d.SetParam(CEHD::ParMode, c.mode);
        d.SetParam(CEHD::ParRange, c.range);
        FrameFields f;
        f.reading = c.reading;
        // Bytes with bit 7 set before a frame start are dropped.
        const std::string bytes = std::string("\x81\x92", 2) + MakeFrame(f);
        d.OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        EXPECT_NEAR(d.GetLastSignal(), c.mv, 1e-6) << c.mode << " " << c.range << " " << c.reading;
        d.SetInvert(true);
        d.OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, 11);
        EXPECT_NEAR(d.GetLastSignal(), -c.mv, 1e-6);
    }
}

TEST(EHDFrames, ReadbacksByPageAndMeasuredTemperatures) {
    CEHD d;
    auto feed = [&](const FrameFields& f) {
        const std::string bytes = MakeFrame(f);
        d.OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), 11);
    };
    FrameFields f;
    f.range = 1;
    f.mode = 2;
    f.detThermostat = true;
    f.page = 0;
    f.readbacks = {3, 5, 20, 63};
    f.temperature = 1433;
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParCleaningTime), 3);
    EXPECT_EQ(d.GetReadback(CEHD::ParRestorationTime), 5);
    EXPECT_EQ(d.GetReadback(CEHD::ParDelayTime), 20);
    EXPECT_EQ(d.GetReadback(CEHD::ParRange), 1);
    EXPECT_EQ(d.GetReadback(CEHD::ParMode), 2);
    EXPECT_EQ(d.GetReadback(CEHD::ParDetectorThermostat), 1);
    EXPECT_EQ(d.GetReadback(CEHD::ParColumnThermostat), 0);
    EXPECT_EQ(d.GetReadback(CEHD::ParWorkingVoltage), -1);  // not reported yet
    EXPECT_NEAR(d.GetDetectorTemperature(), 35.0, 0.03);
    f.page = 1;
    f.readbacks = {51, 12, 19, 12};
    f.detectorTemp = false;
    f.temperature = 1228;
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParWorkingVoltage), 3276);
    EXPECT_EQ(d.GetReadback(CEHD::ParColumnTemp), 1228);
    EXPECT_NEAR(d.GetColumnTemperature(), 30.0, 0.03);
    EXPECT_NEAR(d.GetDetectorTemperature(), 35.0, 0.03);
    f.page = 2;
    f.readbacks = {1, 2, 3, 4};
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParCleaningVoltage), 66);
    EXPECT_EQ(d.GetReadback(CEHD::ParRestorationVoltage), 196);
    f.page = 3;
    f.readbacks = {9, 9, 12, 51};
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParDetectorTemp), 819);
}

TEST_F(EHDDetector, ConnectsSetsUpHeatsAndBecomesReady) {
    ehd->SetDetectorThermostat(true);
    ehd->SetColumnThermostat(true);
    Connect();
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 1; }));
    // (The 2 s of setting up are measured from a known start in the next test.)
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 4; }));
    EXPECT_EQ(ehd->GetStateText(), U("Установка температуры детектора"));
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
    EXPECT_TRUE(ehd->IsTemperatureReached(0));
    EXPECT_NEAR(ehd->GetDetectorTemperature(), 20.0, 0.05);
    EXPECT_EQ(ehd->GetStateText(), U("Прибор готов к записи"));
    // Every setting went out: the working voltage first, then the others.
    const auto writes = WritesSince(0);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, Reg(0, 2784 & 63));
    EXPECT_EQ(writes[1].bytes, Reg(1, 2784 >> 6));
    EXPECT_EQ(play.Frame(1).size(), 11u);
}

TEST_F(EHDDetector, WithoutThermostatsReadyAfterSettingUp) {
    // After connection everything is written first (nothing counts as
    // reached while a write is pending); with nothing to write, setting up
    // leads straight to readiness.
    Ready();
    host.Gui([&] { ehd->ApplyMethod(ehd->GetChannel(0)); });
    const uint64_t from = clock.NowMs();
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() != 1; }));
    EXPECT_EQ(ehd->GetState(), 5);
    EXPECT_GE(clock.NowMs() - from, 2000u);
}

TEST_F(EHDDetector, ChangedSettingsAreWrittenInOrderWithTheirPauses) {
    Ready();
    const uint64_t from = clock.NowMs();
    ehd->SetParam(CEHD::ParWorkingVoltage, 1.5);      // 3276
    ehd->SetParam(CEHD::ParCleaningVoltage, -1.0);    // 1228
    ehd->SetParam(CEHD::ParRestorationVoltage, -3.0); // 0
    ehd->SetParam(CEHD::ParColumnTemp, 30.0);         // 1228
    ehd->SetParam(CEHD::ParDetectorTemp, 35.0);       // 1433
    ehd->SetParam(CEHD::ParCleaningTime, 120.0);      // 3
    ehd->SetParam(CEHD::ParRestorationTime, 200.0);   // 5
    ehd->SetParam(CEHD::ParDelayTime, 800.0);         // 20
    ehd->SetParam(CEHD::ParMode, 1);
    ehd->SetParam(CEHD::ParRange, 1);
    const std::vector<std::string> expected = {
        Reg(0, 12),  Reg(1, 51),  Reg(2, 12), Reg(3, 19), Reg(4, 0), Reg(5, 0),  Reg(6, 12), Reg(7, 19),
        Reg(22, 25), Reg(23, 22), Reg(8, 3),  Reg(9, 5),  Reg(10, 20), Reg(12, 0), Reg(12, 0),
    };
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= expected.size() && Quiet(3000); }));
    const auto writes = WritesSince(from);
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(writes[i].bytes, expected[i]) << i;
    // Pauses: 5 s after the working voltage, 1 s after each other setting, 2 s after a mode register.
    EXPECT_GE(writes[2].atMs - writes[1].atMs + kWriteLagMs, 5000u);
    for (size_t i : {4u, 6u, 8u, 10u, 11u, 12u, 13u})
        EXPECT_GE(writes[i].atMs - writes[i - 1].atMs + kWriteLagMs, 1000u) << i;
    EXPECT_GE(writes[14].atMs - writes[13].atMs + kWriteLagMs, 2000u);
    const std::string text = log.Utf8Text();
    EXPECT_NE(text.find("<>     Напряжение рабочего электрода изменилось зад/дет 3276/2784"), std::string::npos);
    EXPECT_NE(text.find("Отправка команды Напряжение рабоч. электрода (мл. байт) (0)  значение=12/0x0c"),
              std::string::npos);
    // Back to a fine range: the range step selects it with register 16.
    const uint64_t fine = clock.NowMs();
    ehd->SetParam(CEHD::ParRange, 0);
    ASSERT_TRUE(TickUntil([&] { return WritesSince(fine).size() >= 1 && Quiet(5000); }));
    ASSERT_EQ(WritesSince(fine).size(), 1u);
    EXPECT_EQ(WritesSince(fine)[0].bytes, Reg(16, 0));
}

TEST_F(EHDDetector, AVoltageTheDetectorKeepsIsWrittenAgainAfterEachPause) {
    Ready();
    play.Ignore(0);
    play.Ignore(1);
    const uint64_t from = clock.NowMs();
    ehd->SetParam(CEHD::ParWorkingVoltage, -2.0);  // 409
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= 6; }));
    const auto writes = WritesSince(from);
    for (size_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(writes[i].bytes, Reg(0, 409 & 63)) << i;
        EXPECT_EQ(writes[i + 1].bytes, Reg(1, 409 >> 6)) << i;
        if (i > 0) {
            EXPECT_GE(writes[i].atMs - writes[i - 1].atMs + kWriteLagMs, 5000u);
        }
    }
    EXPECT_GE(CountOf(log.Utf8Text(), "<>     Напряжение рабочего электрода изменилось"), 3u);
}

TEST_F(EHDDetector, RunSendsStartAndStopAndTheNextMethodReachesReadiness) {
    ehd->SetDetectorThermostat(true);
    Ready();
    CADCChannel* channel = ehd->GetChannel(0);
    uint64_t from = clock.NowMs();
    host.Gui([&] { ehd->StartChannel(channel); });
    EXPECT_EQ(ehd->GetState(), 6);
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= 1 && Quiet(2000); }));
    EXPECT_EQ(WritesSince(from).size(), 1u);
    EXPECT_EQ(WritesSince(from)[0].bytes, Reg(14, 0));
    EXPECT_EQ(ehd->GetState(), 6);
    from = clock.NowMs();
    host.Gui([&] { ehd->StopChannel(channel); });
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 0; }));
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= 1 && Quiet(2000); }));
    EXPECT_EQ(WritesSince(from)[0].bytes, Reg(15, 0));
    EXPECT_EQ(ehd->GetPending(), 0);
    host.Gui([&] { ehd->ApplyMethod(channel); });
    EXPECT_EQ(ehd->GetState(), 1);
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
}

TEST_F(EHDDetector, StartButtonStartsOnlyAfterFiveSecondsOfReadiness) {
    Ready();
    // Readiness was entered a while ago: the button now starts a run at once.
    play.button = true;
    ASSERT_TRUE(TickUntil([&] { return commands > 0; }));
    play.button = false;
    EXPECT_EQ(firstCommand.load(), cmd::ID_CHANNEL_RECORD + 8 * ehd->GetDeviceIndex());
    EXPECT_NE(log.Utf8Text().find("=b= Кнопка нажата"), std::string::npos);
    // Released: the frames under way have come in.
    const uint64_t released = clock.NowMs();
    ASSERT_TRUE(TickUntil([&] { return clock.NowMs() >= released + 500; }));
    // Ready again (2 s after the method at the earliest), held within the first 5 s: nothing.
    commands = 0;
    host.Gui([&] { ehd->ApplyMethod(ehd->GetChannel(0)); });
    const uint64_t appliedAt = clock.NowMs();
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
    play.button = true;
    ASSERT_TRUE(TickUntil([&] { return clock.NowMs() >= appliedAt + 2000 + 4900; }));
    EXPECT_EQ(commands.load(), 0);
    ASSERT_TRUE(TickUntil([&] { return commands > 0; }));
    EXPECT_GE(clock.NowMs(), appliedAt + 2000 + 5000);
}

TEST_F(EHDDetector, AShortRunWaitsForReadinessStartsByTheButtonAndIsSavedWithItsJournalRow) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    WriteRateMethod("Короткий", 0.1f, 10.0f);  // 61 points
    play.reading = ehdplay::k5000mV;
    ehd->SetDetectorThermostat(true);
    Connect();
    CADCChannel& channel = *ehd->GetChannel(0);
    Wait(channel, "Короткий");
    ASSERT_TRUE(channel.IsWaitingForStart());
    ASSERT_EQ(host.StartWindows().size(), 1u);
    // The start window stays not ready while the detector sets up and heats.
    bool heated = false, readyEarly = false;
    ASSERT_TRUE(TickUntil([&] {
        const bool ready = host.Gui([&] { return ComputeStartWindowState(*ehd, channel).ready; });
        const int state = ehd->GetState();
        heated |= state == 4;
        readyEarly |= ready && state != 5;
        return ready;
    }));
    EXPECT_TRUE(heated);
    EXPECT_FALSE(readyEarly);
    // The detector's button confirms the waiting start (after 5 s of readiness).
    play.button = true;
    ASSERT_TRUE(TickUntil([&] { return channel.IsRecording(); }));
    play.button = false;
    // The window thread's start of the recording tells the detector once
    // the channel records: it has ended when the tasks queued before have run.
    host.Drain();
    EXPECT_GE(host.StartWindows()[0]->oks.load(), 1);
    EXPECT_EQ(ehd->GetState(), 6);
    EXPECT_EQ(commands.load(), 0);  // a waiting start is confirmed, not commanded
    const uint64_t startedAt = clock.NowMs();
    // The run stops itself after 0.1 min; the detector is told both ends.
    ASSERT_TRUE(TickUntil([&] { return !channel.IsRecording(); }));
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 0 && WritesSince(startedAt - 100).size() >= 2; }));
    host.Drain();
    const auto writes = WritesSince(startedAt - 100);
    EXPECT_EQ(writes[0].bytes, Reg(14, 0));
    EXPECT_EQ(writes[1].bytes, Reg(15, 0));

    const wxString path = m_dir.File("open") + U("/Короткий.stg");
    ASSERT_TRUE(wxFileExists(path));
    const std::string check = Python(ehdplay::kRawDataCheck, {path.utf8_string()});
    EXPECT_EQ(check, "61 0\n");
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*), Method, FileName FROM Analyses"),
              U("1|Короткий|").utf8_string() + path.utf8_string() + "\n");
}

TEST_F(EHDDetector, TheButtonStopsARunOnlyAfterATenthOfAMinuteAndStartsNoOtherAfterIt) {
    WriteRateMethod("Минута", 1.0f, 10.0f);
    execute = true;
    Ready();
    CADCChannel& channel = *ehd->GetChannel(0);
    Wait(channel, "Минута");
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
    const uint64_t readyAt = clock.NowMs();
    // Started from the start window without the device: the detector stays ready.
    host.Gui([&] { channel.OnStartWindowClosed(true, false); });
    ASSERT_TRUE(channel.IsRecording());
    play.button = true;
    // Held past the 5 s of readiness but within 0.1 min of the run: nothing.
    // Frames may come in a burst, so the run's time is the one the driver
    // had when it sent its command.
    ASSERT_TRUE(TickUntil([&] { return channel.GetLastPointTime() >= 0.09; }));
    EXPECT_GE(clock.NowMs(), readyAt + 5200);
    // Later the button stops it.
    ASSERT_TRUE(TickUntil([&] { return !channel.IsRecording(); }));
    const int global = 8 * ehd->GetDeviceIndex();
    EXPECT_EQ(Sent(), std::vector<int>{cmd::ID_CHANNEL_STOP + global});
    ASSERT_EQ(SentAt().size(), 1u);
    EXPECT_GT(SentAt()[0], 0.1);
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 0; }));
    host.Drain();
    const auto windows = host.RunWindows(channel);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
    // Still held: no new run.
    const uint64_t stoppedAt = clock.NowMs();
    ASSERT_TRUE(TickUntil([&] { return clock.NowMs() >= stoppedAt + 8000; }));
    EXPECT_EQ(Sent(), std::vector<int>{cmd::ID_CHANNEL_STOP + global});
    EXPECT_FALSE(channel.IsRecording());
}

TEST_F(EHDDetector, FramesWritesApplyAndDisconnectMeetCleanlyAndAHangUpEndsTheLink) {
    ehd->SetDetectorThermostat(true);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Connect();
        // Frames arrive, the control thread writes and pauses, the dialog
        // applies new values and, in the later rounds, the button is held
        // in readiness (its command to the main window may be under way)
        // when the main window disconnects.
        const uint64_t connectedAt = clock.NowMs();
        ASSERT_TRUE(TickUntil([&] { return clock.NowMs() >= connectedAt + 500; }));
        host.Gui([&] {
            ehd->SetParam(CEHD::ParWorkingVoltage, 0.1 * round);
            ehd->SetParam(CEHD::ParCleaningTime, 40 * round);
            ehd->SetState(1);
        });
        if (round >= 2) {
            play.button = true;
            ASSERT_TRUE(TickUntil([&] { return commands > 0; }));
        }
        const uint64_t until = clock.NowMs() + 1500 + 1000 * round;
        ASSERT_TRUE(TickUntil([&] { return clock.NowMs() >= until; }));
        host.Gui([&] { ehd->Disconnect(); });
        EXPECT_FALSE(ehd->IsConnected());
        play.button = false;
    }
    // The detector goes during the pause after a write: the reader ends the
    // link and the control thread leaves its pause: the next disconnect
    // joins both.
    ehd->SetParam(CEHD::ParWorkingVoltage, -1.0);  // written at once, then a 5 s pause
    Connect();
    const uint64_t from = clock.NowMs();
    ASSERT_TRUE(TickUntil([&] { return !WritesSince(from).empty(); }));
    instrument.Hangup();
    ASSERT_TRUE(TickUntil([&] { return !ehd->IsConnected(); }));
    host.Gui([&] { ehd->Disconnect(); });
    EXPECT_FALSE(ehd->IsConnected());
}

TEST_F(EHDDetector, TheRawByteLogIsWrittenAfreshAtEachConnectionAndNeverNeeded) {
    const std::filesystem::path file =
        std::filesystem::path(GetProgrammSetup().GetLogFolder().utf8_string()) /
        wxString::Format("EHD%d.out", ehd->GetDeviceIndex() + 1).utf8_string();
    Connect();
    // A frame start begins a line with the time since the last one, the other bytes follow.
    ASSERT_TRUE(TickUntil([&] { return CountOf(ReadText(file), " msec    ") >= 10; }));
    host.Gui([&] { ehd->Disconnect(); });
    const std::string first = ReadText(file);
    EXPECT_EQ(first.rfind("\r\n", 0), 0u) << first;
    EXPECT_NE(first.find(" msec    60 80 80 c0 "), std::string::npos) << first;
    EXPECT_GE(CountOf(first, " msec    "), 10u);
    // The next connection starts the file afresh.
    std::ofstream(file, std::ios::app) << "END OF THE LAST CONNECTION";
    Connect();
    ASSERT_TRUE(TickUntil([&] {
        const std::string text = ReadText(file);
        return text.find("END") == std::string::npos && CountOf(text, " msec") > 0;
    }));
    host.Gui([&] { ehd->Disconnect(); });
    // Where the log cannot be made the detector works without it.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    Connect();
    EXPECT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
    host.Gui([&] { ehd->Disconnect(); });
    std::filesystem::remove(file);
}

}  // namespace
