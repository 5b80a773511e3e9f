// The headspace sampler's mode machine against a fake host, one step at a
// time on the test host's clock: a whole dose, repeated doses from one
// vial, the host status and its faults, vial times and the choice of the
// next vial, loading and blowing, a mode change that waits for the crane
// block, the info sound, the registry; and the mode thread meeting the
// window's requests and Disconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/DeviceAlarm.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "samplers/VapronRig.h"

namespace {

struct Started {
    int channel;
    int injection;
    int vial;
    wxString name;
    bool operator==(const Started&) const = default;
};

// The seconds a progress text counts down, -1 when it does not begin with the prefix.
int SecondsLeft(const wxString& text, const char* prefix) {
    const wxString p = U(prefix);
    if (!text.StartsWith(p)) return -1;
    return std::atoi(text.Mid(p.length()).utf8_str().data());
}

class VapronTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        manager.SetCommandSink([this](int id) {
            const int global = id - cmd::ID_CHANNEL_RECORD;
            CSampleInfo info;
            auto* device = static_cast<CFakeDevice*>(manager.GetDevice(global / 8));
            device->GetChannel(global % 8)->GetSampleInfo(info);
            device->Channel(global % 8)->SetRecording(true);  // the run starts
            std::lock_guard<std::mutex> guard(startedLock);
            started.push_back({global % 8, info.m_nNumberInSeries, info.m_nVial, info.m_strSample});
        });
        gc = static_cast<CVapronHostDevice*>(manager.AddDevice(DeviceQuarlen));
        gc->MarkConnected();
        sampler = static_cast<Vapron*>(manager.AddDevice(DeviceVapron));
        fake = static_cast<CFakeVapronHost*>(sampler->GetHost());
        Vapron::Config c = sampler->GetConfig();
        c.hostIndex = 0;
        c.startChannelBits = 0b10101;  // channels 0 and 2; bit 4 is beyond the four linked ones
        c.incubationMin = 0.05;         // 3 s
        c.purgeSec = 10.0;
        c.pumpingMin = 0.05;  // 3 s
        c.dosingSec = 2.0;
        sampler->SetConfig(c);
        sampler->SetVialName(0, U("Проба А"));
    }
    void TearDown() override {
        DisconnectAll(manager);
        manager.SaveAndDeleteDevices();
        RecordingTest::TearDown();
    }

    // One step, one second later.
    void Step() {
        host.Advance(1000);
        sampler->Step();
        const int mode = sampler->GetMode();
        if (modes.empty() || modes.back() != mode) modes.push_back(mode);
        texts.push_back(sampler->GetProgressText());
    }
    // Steps until the mode is reached; false after 200 steps.
    bool StepUntil(int mode) {
        for (int i = 0; i < 200; ++i) {
            if (sampler->GetMode() == mode) return true;
            Step();
        }
        return false;
    }
    // Initialised, in run kind 1, in Standby.
    void Working() {
        sampler->InitState();
        modes = {sampler->GetMode()};
        sampler->SetRunKind(VapronWork);
        ASSERT_TRUE(StepUntil(VapronDM_Standby));
    }
    std::vector<Started> Starts() {
        std::lock_guard<std::mutex> guard(startedLock);
        return started;
    }
    std::vector<std::string> CallsLike(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : fake->Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    CDeviceAlarmTexts alarm;  // a test's for the sampler's faults: alive until the devices have gone
    CVapronManager manager{&store, host};
    CVapronHostDevice* gc = nullptr;
    Vapron* sampler = nullptr;
    CFakeVapronHost* fake = nullptr;
    std::vector<int> modes;
    std::vector<wxString> texts;
    std::mutex startedLock;
    std::vector<Started> started;
};

TEST_F(VapronTest, OneVialRunsFromIncubationThroughTheDoseAndBackToStandby) {
    sampler->ToggleVialWorking(0);
    sampler->InitState();
    modes = {sampler->GetMode()};
    EXPECT_EQ(fake->Calls(), (std::vector<std::string>{"crane 0", "delay 0", "valve off"}));
    sampler->SetRunKind(VapronWork);
    ASSERT_TRUE(StepUntil(VapronDM_Doze));
    EXPECT_EQ(Starts(), (std::vector<Started>{{0, 1, 0, U("Проба А")}, {2, 1, 0, U("Проба А")}}));
    for (int c : {0, 2}) gc->Channel(c)->SetRecording(false);
    ASSERT_TRUE(StepUntil(VapronDM_Standby));
    EXPECT_EQ(modes, (std::vector<int>{2, 3, 4, 5, 9, 8, 10, 11, 13, 16, 17, 5, 4}));
    EXPECT_EQ(Starts().size(), 2u);
    EXPECT_EQ(sampler->GetVials()[0].flags, Vapron::kWorking | Vapron::kDone);
    EXPECT_EQ(CallsLike("crane"), (std::vector<std::string>{"crane 0", "crane 3", "crane 3", "crane 0", "crane 3", "crane 3"}));
    EXPECT_EQ(CallsLike("delay"), (std::vector<std::string>{"delay 0", "delay 2"}));

    // Motions one per step, at least 2 s apart, each while the mechanism was idle.
    const auto motions = fake->Motions();
    ASSERT_GE(motions.size(), 6u);
    for (size_t i = 0; i < motions.size(); ++i) {
        EXPECT_FALSE(Vapron::IsMechanismBusy(motions[i].codeBefore)) << i;
        if (i > 0) {
            EXPECT_GE(motions[i].at - motions[i - 1].at, Vapron::kMotionGapMs) << i;
        }
    }
    EXPECT_EQ(CallsLike("to needle"), (std::vector<std::string>{"to needle 0"}));
    const auto needle = CallsLike("needle");
    ASSERT_GE(needle.size(), 2u);
    EXPECT_EQ(CallsLike("needle 1").size(), 1u);
    EXPECT_EQ(std::vector<std::string>(needle.end() - 2, needle.end()), (std::vector<std::string>{"needle 1", "needle 0"}));

    // The progress texts count the seconds down.
    std::vector<int> incubation, purge, pumping;
    for (const wxString& t : texts) {
        if (int s = SecondsLeft(t, "Ожидание термостатирования флакона 1. Осталось "); s >= 0) incubation.push_back(s);
        if (int s = SecondsLeft(t, "Производится продувка иглы. Осталось "); s >= 0) purge.push_back(s);
        if (int s = SecondsLeft(t, "Производится накачка. Осталось "); s >= 0) pumping.push_back(s);
    }
    EXPECT_EQ(incubation.front(), 3);
    EXPECT_EQ(pumping, (std::vector<int>{2, 1}));
    ASSERT_FALSE(purge.empty());
    EXPECT_TRUE(std::is_sorted(purge.rbegin(), purge.rend()));
    EXPECT_EQ(purge.back(), 1);
}

TEST_F(VapronTest, ThreeDosesFromOneVialWaitForEachAnalysis) {
    Vapron::Config c = sampler->GetConfig();
    c.dosesPerVial = 3;
    c.onlyOnePumping = 0;
    sampler->SetConfig(c);
    sampler->ToggleVialWorking(0);
    Working();
    std::vector<std::string> dozeCranes;
    for (int dose = 0; dose < 3; ++dose) {
        ASSERT_TRUE(StepUntil(VapronDM_Doze)) << dose;
        dozeCranes.push_back(CallsLike("crane").back());
        EXPECT_EQ(sampler->GetVials()[0].flags & Vapron::kDone, dose == 0 ? 0 : Vapron::kDone) << dose;
        if (dose == 2) break;
        ASSERT_TRUE(StepUntil(VapronDM_WaitAnalyseEnding_ForOneDoza));
        EXPECT_EQ(sampler->GetVials()[0].flags & Vapron::kDone, Vapron::kDone);
        for (int i = 0; i < 5; ++i) Step();
        EXPECT_EQ(sampler->GetMode(), VapronDM_WaitAnalyseEnding_ForOneDoza);
        gc->Channel(0)->SetRecording(false);
        Step();
        EXPECT_EQ(sampler->GetMode(), VapronDM_WaitAnalyseEnding_ForOneDoza);  // channel 2 still records
        gc->Channel(2)->SetRecording(false);
        Step();
        EXPECT_EQ(sampler->GetMode(), VapronDM_Pumping);
    }
    EXPECT_EQ(dozeCranes, (std::vector<std::string>{"crane 1", "crane 1", "crane 3"}));
    EXPECT_EQ(Starts().size(), 6u);
    ASSERT_TRUE(StepUntil(VapronDM_WaitRelease));
    EXPECT_EQ(sampler->GetDoseCounter(), 0);
}

TEST_F(VapronTest, HostStatusFirstMatchWinsAndFaultsGoToTheErrorMode) {
    // Every row adds nothing: it takes away the fault of the row before.
    struct Row {
        const char* what;
        std::function<void()> mend;  // removes the fault of the row before
        int code;
    };
    Vapron::Config c = sampler->GetConfig();
    c.hostIndex = 5;
    sampler->SetConfig(c);
    gc->SetKind(DeviceDemo);
    fake->craneExists = false;
    fake->pendingReads = 3;
    fake->craneAvailable = false;
    fake->craneMode = 1;
    gc->Disconnect();
    const std::vector<Row> rows = {
        {"no host", [] {}, 100},
        {"disconnected", [&] { c.hostIndex = 0, sampler->SetConfig(c); }, 102},
        {"not a gas chromatograph", [&] { gc->MarkConnected(); }, 101},
        {"no crane", [&] { gc->SetKind(DeviceQuarlen); }, 106},
        {"pending reads", [&] { fake->craneExists = true; }, 91},
        {"crane not available", [&] { fake->pendingReads = 0; }, 106},
        {"crane not external", [&] { fake->craneAvailable = true; }, 107},
        {"no crane board", [&] { fake->craneMode = 2, fake->SetCode(103); }, 103},
        {"crane settings", [&] { fake->SetCode(90); }, 90},
        {"crane 4 off", [&] { fake->SetCode(105); }, 105},
        {"crane 4 type", [&] { fake->SetCode(108); }, 108},
        {"crane errors", [&] { fake->SetCode(104); }, 104},
        {"ready", [&] { fake->SetCode(15); }, 15},
    };
    sampler->InitState();
    for (const Row& row : rows) {
        row.mend();
        sampler->Step();
        EXPECT_EQ(sampler->GetHostStatus(), row.code) << row.what;
        if (Vapron::IsStatusError(row.code)) {
            EXPECT_EQ(sampler->GetMode(), VapronDM_Error) << row.what;
        }
        host.Advance(1000);
    }
    EXPECT_FALSE(Vapron::IsStatusError(91));
    EXPECT_FALSE(Vapron::IsStatusError(99));
    EXPECT_TRUE(Vapron::IsStatusError(100));
    EXPECT_TRUE(Vapron::IsStatusError(108));
    EXPECT_EQ(sampler->GetStatusText(), U("Дозатор не подключён: подключите его вручную"));
    EXPECT_EQ(Vapron::GetStatusCodeText(107), U("Неправильно настроен дозирующий кран"));
    EXPECT_EQ(Vapron::GetStatusCodeText(14), U("Неизвестный режим"));
}

TEST_F(VapronTest, CodesZeroAndAboveFiveButFifteenAreBusy) {
    for (int code = -1; code <= 16; ++code)
        EXPECT_EQ(Vapron::IsMechanismBusy(code), code <= 0 || (code > 5 && code != 15)) << code;
    EXPECT_EQ(Vapron::GetModeName(17), Vapron::GetModeName(18));
    EXPECT_EQ(Vapron::GetModeName(12), U("Ожидание завершения анализа в серии"));
    EXPECT_EQ(Vapron::GetModeName(19), U("Неизвестный режим"));
}

TEST_F(VapronTest, VialTimesGrowOnlyInTheirModesAndTheLongestIncubatedGoesNext) {
    Vapron::Config c = sampler->GetConfig();
    c.incubationMin = 10.0;
    sampler->SetConfig(c);
    for (int v : {0, 2, 4}) sampler->ToggleVialWorking(v);
    sampler->InitState();
    ASSERT_TRUE(StepUntil(VapronDM_Standby));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(sampler->GetVials()[0].time, 0.0);  // modes 2, 3 and 4
    sampler->OnVialClicked(0);                     // loading: vial 0 to the arm
    ASSERT_TRUE(StepUntil(VapronDM_Upload));       // the times grew in mode 6
    const double grown = sampler->GetVials()[2].time;
    EXPECT_GT(grown, 0.0);
    EXPECT_EQ(sampler->GetVials()[0].time, 0.0);  // loaded: from 0 again
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(sampler->GetVials()[2].time, grown);  // Upload stands still
    sampler->OnVialClicked(0);                      // loaded
    Step();
    EXPECT_EQ(sampler->GetMode(), VapronDM_Standby);
    // Vials 2 and 4 have the same, longest time: the first of them goes next.
    EXPECT_TRUE(sampler->StartSeries());
    EXPECT_EQ(sampler->GetDosingVial(), 2);
    EXPECT_EQ(sampler->GetRunKind(), VapronWork);
    Step();
    EXPECT_EQ(sampler->GetMode(), VapronDM_Incubation);
    Step();
    EXPECT_GT(sampler->GetVials()[2].time, grown);

    // Nothing eligible: StartSeries refuses and changes nothing.
    for (int v : {0, 2, 4}) sampler->ToggleVialWorking(v);
    CScriptedPrompt prompt;
    CPromptScope scope(&prompt);
    EXPECT_FALSE(sampler->StartSeries());
    EXPECT_EQ(prompt.Texts(), (std::vector<wxString>{U("Ни одна из проб не помечена как рабочая.")}));
    EXPECT_EQ(sampler->GetDosingVial(), 2);

    // Connecting restarts every time from 0.
    ASSERT_EQ(host.Gui([&] { return sampler->Connect(); }), ConnectOk);
    EXPECT_TRUE(WaitUntil([&] { return sampler->GetVials()[2].time == 0.0; }));
}

TEST_F(VapronTest, LoadingAndBlowingFollowTheClicks) {
    sampler->InitState();
    ASSERT_TRUE(StepUntil(VapronDM_Standby));
    // Loading: a click brings the vial to the arm; a second one ends the loading.
    sampler->OnVialClicked(3);
    ASSERT_TRUE(StepUntil(VapronDM_Upload));
    EXPECT_EQ(CallsLike("arm"), (std::vector<std::string>{"arm 3"}));
    sampler->OnVialClicked(3);
    Step();
    EXPECT_EQ(sampler->GetMode(), VapronDM_Standby);
    EXPECT_EQ(sampler->GetLoadVial(), -1);

    // Blowing: vial 1 to the needle and pierced; then vial 4 instead; then vial 4 back to the arm.
    sampler->SetRunKind(VapronBlowing);
    ASSERT_TRUE(StepUntil(VapronDM_Init2));
    ASSERT_TRUE(StepUntil(VapronDM_Standby));
    modes = {VapronDM_Standby};
    sampler->OnVialClicked(1);
    ASSERT_TRUE(StepUntil(VapronDM_Blowing));
    EXPECT_EQ(fake->Calls().back(), "valve on");
    EXPECT_TRUE(sampler->IsVialMoving(1) == false);  // pierced: code 4 on the blow vial
    sampler->OnVialClicked(4);
    ASSERT_TRUE(StepUntil(VapronDM_ToNeedle));
    ASSERT_TRUE(StepUntil(VapronDM_Blowing));
    EXPECT_EQ(modes, (std::vector<int>{4, 9, 10, 11, 14, 15, 9, 10, 11, 14}));
    EXPECT_EQ(CallsLike("to needle"), (std::vector<std::string>{"to needle 1", "to needle 4"}));
    sampler->OnVialClicked(4);
    ASSERT_TRUE(StepUntil(VapronDM_WaitUpload));
    ASSERT_TRUE(StepUntil(VapronDM_Standby));
    EXPECT_EQ(CallsLike("arm"), (std::vector<std::string>{"arm 3", "arm 4"}));
    // Off at every Init and Standby; on while a vial is blown.
    EXPECT_EQ(CallsLike("valve"), (std::vector<std::string>{"valve off", "valve off", "valve off", "valve off", "valve off",
                                                            "valve on", "valve off", "valve on", "valve off", "valve off"}));

    // Run kind 2 asked for with the needle down takes it out first.
    sampler->OnVialClicked(0);
    ASSERT_TRUE(StepUntil(VapronDM_Blowing));
    sampler->SetRunKind(VapronBlowing);
    Step();
    EXPECT_EQ(sampler->GetMode(), VapronDM_TakeOutNeedle);
    ASSERT_TRUE(StepUntil(VapronDM_Init));
}

TEST_F(VapronTest, AModeChangeWaitsForTheCraneBlockWithoutBlockingTheWindow) {
    sampler->ToggleVialWorking(0);
    sampler->InitState();
    ASSERT_TRUE(StepUntil(VapronDM_Standby));
    fake->blockBusyUntil = host.MonotonicMs() + 5000;
    sampler->OnVialClicked(2);  // returns at once
    for (int i = 0; i < 4; ++i) {
        Step();
        EXPECT_EQ(sampler->GetMode(), VapronDM_Standby) << i;
        EXPECT_TRUE(sampler->IsModeChanging());
        EXPECT_TRUE(fake->polling);
    }
    Step();  // 5 s on: the block is idle
    EXPECT_EQ(sampler->GetMode(), VapronDM_WaitUpload);
    EXPECT_FALSE(sampler->IsModeChanging());
    EXPECT_FALSE(fake->polling);
}

TEST_F(VapronTest, InfoSoundOncePerTimeTheOperatorIsNeeded) {
    GetProgrammSetup().UseSound = 1;
    Vapron::Config c = sampler->GetConfig();
    c.showInfo = 1;
    sampler->SetConfig(c);
    sampler->InitState();
    sampler->SetRunKind(VapronWork);
    ASSERT_TRUE(StepUntil(VapronDM_Standby));  // no vial working: the operator is needed
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(host.Sounds(), (std::vector<wxString>{"info.wav"}));
    sampler->ToggleVialWorking(5);  // time 0 below a cycle: not needed
    EXPECT_FALSE(sampler->IsOperatorNeeded());
    Step();
    sampler->ToggleVialWorking(5);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(host.Sounds(), (std::vector<wxString>{"info.wav", "info.wav"}));
    GetProgrammSetup().UseSound = 0;
    sampler->ToggleVialWorking(5);
    Step();
    sampler->ToggleVialWorking(5);
    Step();
    EXPECT_EQ(host.Sounds().size(), 2u);
}

TEST_F(VapronTest, RegistryValuesRoundTripWithTimesAsCText) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
    Vapron::Config c{2, 4, 6, 1, 3, 0, 12.5, 2.25, 7.5, 16.0, 45.5};
    sampler->SetConfig(c);
    for (int i = 0; i < Vapron::kVials; ++i) sampler->SetVialName(i, wxString::Format(U("Флакон-%d"), i));
    sampler->ToggleVialWorking(1);
    ASSERT_TRUE(manager.SaveDevices());
    std::setlocale(LC_NUMERIC, saved.c_str());
    const wxString key = CADCManager::FormatDeviceKey(1);
    wxString text;
    {
        CRegKey k;
        ASSERT_TRUE(k.Open(store, key));
        RegReadString(text, k, "IncubationTime");
        EXPECT_EQ(text, "12.500000");
        RegWriteDword(k, "SampleStatus_2", Vapron::kWorking | Vapron::kAnalysing | Vapron::kDone);
    }
    ASSERT_TRUE(store.DeleteValue(key, "CycleTime"));
    ASSERT_TRUE(store.DeleteValue(key, "SampleName_5"));
    CVapronManager again(&store, host);
    again.Load();
    auto* loaded = dynamic_cast<Vapron*>(again.GetDevice(1));
    ASSERT_NE(loaded, nullptr);
    c.cycleMin = 60.0;
    EXPECT_EQ(loaded->GetConfig(), c);
    const auto vials = loaded->GetVials();
    EXPECT_EQ(vials[1].flags, Vapron::kWorking);
    EXPECT_EQ(vials[2].flags, Vapron::kWorking | Vapron::kDone);  // "under analysis" dropped
    EXPECT_EQ(vials[4].name, U("Флакон-4"));
    EXPECT_EQ(vials[5].name, U("Проба 6"));
    again.SaveAndDeleteDevices();
}

// ---- The mode thread ----

// Advances the clock a second at a time until done holds.
template <class Done>
bool Tick(CTestHost& host, Done done) {
    return WaitUntil([&] {
        host.Advance(1000);
        return done();
    });
}

TEST_F(VapronTest, ADisconnectedHostMakesTheSamplerDisconnectItself) {
    EXPECT_TRUE(fake->Calls().empty());  // the constructor leaves the host alone
    ASSERT_EQ(host.Gui([&] { return sampler->Connect(); }), ConnectOk);
    ASSERT_TRUE(Tick(host, [&] { return sampler->GetMode() == VapronDM_Standby; }));
    EXPECT_EQ(CallsLike("crane").front(), "crane 0");  // the Init actions went out on the mode thread
    host.Gui([&] { gc->Disconnect(); });
    ASSERT_TRUE(Tick(host, [&] { return !sampler->IsConnected(); }));
    EXPECT_EQ(sampler->GetMode(), VapronDM_Error);
    // Without its host connected it does not connect again, and says why.
    EXPECT_EQ(host.Gui([&] { return sampler->Connect(); }), Vapron::kConnectNoHost);
    EXPECT_FALSE(sampler->IsConnected());
    EXPECT_EQ(sampler->GetConnectFailureText(),
              U("Прибор Талверо ГХ-Кварлен не подключён. Подключите прибор Талверо ГХ-Кварлен (руки)"));
    Vapron::Config config = sampler->GetConfig();
    config.hostIndex = 7;  // no such device
    sampler->SetConfig(config);
    EXPECT_EQ(host.Gui([&] { return sampler->Connect(); }), Vapron::kConnectNoHost);
    EXPECT_EQ(sampler->GetConnectFailureText(), Vapron::HostProblemText(VapronHS_NoHost, config.craneIndex));
    config.hostIndex = gc->GetDeviceIndex();
    sampler->SetConfig(config);
    ASSERT_EQ(host.Gui([&] { return gc->Connect(); }), ConnectOk);
    ASSERT_EQ(host.Gui([&] { return sampler->Connect(); }), ConnectOk);  // joins the thread that left
    EXPECT_TRUE(sampler->GetConnectFailureText().empty());
}

TEST_F(VapronTest, AHostThatGoesMidSeriesStopsTheSamplerWithOneLineAndItsFault) {
    // The sampler's line is its host's: the host's driver ends its own link
    // after its silence; the sampler, at its next step, stops its series,
    // disconnects and says so, naming the host.
    TempDir logDir;
    CTestLog log{logDir};
    log.log.Start();
    sampler->SetMessageLog(&log.log);
    sampler->GetErrorList().SetAlarmTexts(&alarm);
    sampler->ToggleVialWorking(0);
    sampler->ToggleVialWorking(1);
    Working();
    ASSERT_TRUE(StepUntil(VapronDM_Doze));
    for (int c : {0, 2}) gc->Channel(c)->SetRecording(false);
    ASSERT_TRUE(StepUntil(VapronDM_Incubation));
    const size_t mark = log.Utf8Text().size();
    host.Gui([&] { gc->Disconnect(); });
    Step();
    EXPECT_EQ(sampler->GetMode(), VapronDM_Error);
    const std::vector<CErrorOne> faults = sampler->GetErrorList().GetFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].GetCode(), CSerialADC::kFaultLink);
    EXPECT_EQ(faults[0].GetFullText(),
              U("Ошибка связи. Прибор 1 (") + manager.GetDeviceName(0) +
                  U("), в который дозатор вводит пробы, отключён. Серия остановлена: дозировано флаконов: 1, ждут "
                    "дозирования: 1. Дозатор отключён. Подключите прибор, затем дозатор."));
    EXPECT_EQ(CountOf(log.Utf8Text().substr(mark), "Ошибка связи"), 1u) << log.Utf8Text().substr(mark);
    EXPECT_FALSE(alarm.GetDeviceText(1).empty());
    // The vial dosed keeps its mark, the other stays in work.
    EXPECT_EQ(sampler->GetVials()[0].flags, Vapron::kWorking | Vapron::kDone);
    EXPECT_EQ(sampler->GetVials()[1].flags, Vapron::kWorking);
}

TEST_F(VapronTest, WindowRequestsModeThreadAndDisconnectMeet) {
    sampler->ToggleVialWorking(0);
    ASSERT_EQ(host.Gui([&] { return sampler->Connect(); }), ConnectOk);
    std::atomic<bool> stop{false};
    std::thread window([&] {
        for (int i = 0; !stop; ++i) {
            sampler->OnVialClicked(i % 7 - 1);
            sampler->SetVialName(i % 6, wxString::Format("S%d", i));
            if (i % 5 == 0) sampler->SetRunKind(i % 3);
            if (i % 11 == 0) sampler->ToggleVialWorking(i % 6);
            (void)sampler->GetStatusText();
            (void)sampler->GetProgressText();
            (void)sampler->GetVials();
            (void)sampler->IsVialMoving(i % 6);
            (void)sampler->IsOperatorNeeded();
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(Tick(host, [&] { return fake->Motions().size() >= 8; }));
    // The block turns busy: a mode change waits, and Disconnect still returns.
    fake->blockBusyUntil = ~uint64_t{0};
    sampler->SetRunKind(VapronWork);
    ASSERT_TRUE(Tick(host, [&] { return sampler->IsModeChanging(); }));
    host.Gui([&] { sampler->Disconnect(); });
    EXPECT_FALSE(sampler->IsConnected());
    stop = true;
    window.join();
}

}  // namespace

namespace {

TEST_F(VapronTest, DisconnectFromTheWindowReleasesAStartCommandInWaiting) {
    sampler->ToggleVialWorking(0);
    ASSERT_EQ(host.Gui([&] { return sampler->Connect(); }), ConnectOk);
    // Connecting starts from run kind 0: the run kind is chosen once the mode thread has begun (Init's calls).
    ASSERT_TRUE(WaitUntil([&] { return !fake->Calls().empty(); }));
    sampler->SetRunKind(VapronWork);
    // On the window thread: the clock runs until the mode thread's start
    // command waits for this very thread, which then disconnects the sampler.
    const bool waited = host.Gui([&] {
        const bool queued = WaitUntil([&] {
            host.Advance(1000);
            return host.PendingTasks() > 0;
        });
        sampler->Disconnect();
        return queued;
    });
    EXPECT_TRUE(waited);
    EXPECT_FALSE(sampler->IsConnected());
    EXPECT_EQ(sampler->GetMode(), VapronDM_Doze);
    host.Drain();
    EXPECT_TRUE(Starts().empty());  // the command was given up, never carried out
}

}  // namespace
