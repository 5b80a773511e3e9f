// The device interface: what a driver gets from the base without overriding
// more than the pure operations, the state texts and the readiness rule,
// the channel array, the start confirmations and the sounds; the host's
// blocking command and the cascade of start windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "helpers/FakeDevices.h"
#include "helpers/TempDir.h"
#include "helpers/TestHost.h"

namespace {

// A driver that overrides the pure operations only.
class CBareDevice : public CSerialADC {
public:
    CBareDevice() : CSerialADC(2) {}
    double GetChannelRate(int) const override { return 5.0; }
    int GetKind() const override { return DeviceBramol; }
    void ShowSettings() override {}
    int Connect() override { return ConnectOk; }
    void OnReceive(const uint8_t*, int) override {}
};

// A device whose state the test sets.
class CStateDevice : public CBareDevice {
public:
    int GetState() const override { return state; }
    bool IsReadyDuringAnalysis() const override { return readyDuringAnalysis; }
    int state = StateReady;
    bool readyDuringAnalysis = false;
};

TEST(DeviceInterface, ADriverWithOnlyThePureOperationsIsReadyAndSaysSo) {
    CBareDevice device;
    EXPECT_EQ(device.GetState(), StateReady);
    EXPECT_EQ(device.GetStateText(), U("Прибор готов к записи"));
    EXPECT_TRUE(device.IsReadyForStart());
    EXPECT_EQ(device.GetTemperatureInfo(), wxString());
    EXPECT_EQ(device.GetGasInfo(), wxString());
    EXPECT_EQ(device.GetPressureInfo(), wxString());
    EXPECT_EQ(device.GetReadinessText(), wxString());
    EXPECT_TRUE(device.BeforeStart());
    EXPECT_TRUE(device.CanViewChannel());
    EXPECT_EQ(device.GetSyncChannels(0), 0);
    EXPECT_EQ(device.SwitchStream(1), -8);
    EXPECT_FALSE(device.OnReadTimeout());
    EXPECT_EQ(device.GetInQueueSize(), 4096);
    EXPECT_EQ(device.GetOutQueueSize(), 4096);
    EXPECT_EQ(device.GetComPort(), 1);  // "COM2" before it is given a port
    EXPECT_EQ(device.GetDisplayName(), U("Талверо Брамол"));
}

TEST(DeviceInterface, StateTextsAndTheReadinessRule) {
    struct Case {
        int state;
        const char* text;
        bool ready;              // for a device that does not start during its analysis
        bool readyDuringAnalysis;
    };
    const Case cases[] = {
        {0, "Прибор остановлен", false, false},
        {1, "Подготовка к анализу", false, false},
        {2, "Подготовка к поджигу", false, false},
        {3, "Осуществляется поджиг, попытка №1", false, false},
        {4, "Установка заданных температур и газов", false, false},
        {5, "Прибор готов к записи", true, true},
        {6, "Анализ", false, true},
        {7, "Анализ", false, false},
        {15, "Анализ", false, false},
        {16, "Продувка", false, false},
        {17, "Охлаждение прибора", false, false},
        {18, "", false, false},
        {19, "Ошибка в приборе", false, false},
        {20, "Ожидание ввода дозатором", false, false},
        {21, "Режим экономии газа", false, false},
        {22, "Режим подготовки после режима экономии", false, false},
        {23, "Давление газа вне нормы", false, false},
        {24, "", false, false},
    };
    CStateDevice device;
    for (const Case& k : cases) {
        EXPECT_EQ(CSerialADC::DeviceStateText(k.state), U(k.text)) << k.state;
        device.state = k.state;
        device.readyDuringAnalysis = false;
        EXPECT_EQ(device.IsReadyForStart(), k.ready) << k.state;
        device.readyDuringAnalysis = true;
        EXPECT_EQ(device.IsReadyForStart(), k.readyDuringAnalysis) << k.state;
    }
    EXPECT_EQ(CSerialADC::DeviceStateText(StateIgnition, 3), U("Осуществляется поджиг, попытка №3"));
}

TEST(DeviceInterface, ANegativeChannelCountKeepsTheChannelsAndInitialisesThemAgain) {
    CBareDevice device;
    device.SetChannelCount(3);
    CADCChannel* first = device.GetChannel(0);
    first->SetEnabled(true);
    EXPECT_EQ(device.SetChannelCount(-1), 3);
    EXPECT_EQ(device.GetChannel(0), first);
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_EQ(device.GetChannel(2)->GetIndex(), 2);
    EXPECT_EQ(device.GetChannel(2)->GetDevice(), &device);
    EXPECT_EQ(device.SetChannelCount(12), CSerialADC::kMaxChannels);
}

TEST(DeviceInterface, ConfirmationsReachOnlyWaitingChannelsInUseAndInRange) {
    CTestHost host;
    CTestDevice device(4);
    device.Connect();
    host.Gui([&] {
        for (int c = 0; c < 4; ++c) device.GetChannel(c)->StartWaiting();  // no method: the channel's own values
        device.GetChannel(1)->SetInUse(false);
        device.GetChannel(2)->OnStartWindowClosed(true, false);  // recording
    });
    // Bits 0 to 2, and bits beyond the four channels, which are ignored.
    device.ConfirmStartChannels(static_cast<int>(0xFFFFFF07u));
    host.Drain();
    const auto windows = host.StartWindows();
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[0]->oks, 1);
    EXPECT_EQ(windows[1]->oks, 0);  // not in use
    EXPECT_EQ(windows[2]->oks, 0);  // recording already
    EXPECT_EQ(windows[3]->oks, 0);  // not in the mask
    EXPECT_TRUE(device.GetChannel(0)->IsRecording());
    host.Gui([&] {
        device.Disconnect();
        for (int c : {1, 3}) device.GetChannel(c)->OnStartWindowClosed(false, false);
    });
    host.Drain();
    EXPECT_EQ(host.liveDocuments, 2);  // the two runs, held by their windows
}

TEST(DeviceInterface, EventSoundsPlayOnlyWithTheOption) {
    CTestHost host;
    CBareDevice device;
    ProgrammSetup& options = GetProgrammSetup();
    const int saved = options.GetUseSound();
    options.UseSound = 0;
    device.PlayEventSound(CSerialADC::SoundStart);
    EXPECT_TRUE(host.Sounds().empty());
    options.UseSound = 1;
    for (int sound : {0, 1, 2, 3, -1}) device.PlayEventSound(sound);
    EXPECT_EQ(host.Sounds(), (std::vector<wxString>{"start.wav", "stop.wav", "ready.wav"}));
    options.UseSound = saved;
}

TEST(AcquisitionHost, ABlockingCommandGivenUpBeforeItRanIsNeverRun) {
    CTestHost host;
    std::atomic<bool> release{false}, cancel{false}, ran{false};
    host.PostToGui([&] {
        while (!release) std::this_thread::yield();  // the GUI thread is busy
    });
    bool result = true;
    std::thread device([&] { result = host.RunOnGui([&] { ran = true; }, [&] { return cancel.load(); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the device waits
    cancel = true;
    device.join();
    EXPECT_FALSE(result);
    release = true;
    host.Drain();
    EXPECT_FALSE(ran);

    // A command that has begun is waited for, whatever the device says then.
    std::atomic<bool> running{false};
    release = false;
    std::thread waiter([&] {
        result = host.RunOnGui(
            [&] {
                running = true;
                while (!release) std::this_thread::yield();
                ran = true;
            },
            [&] { return running.load(); });
    });
    while (!running) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the device asks whether to give up
    release = true;
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(ran);
    // On the GUI thread itself the task runs at once.
    EXPECT_TRUE(host.Gui([&] { return host.RunOnGui([] {}, [] { return true; }); }));
}

TEST(AcquisitionHost, DeviceCommandsWaitForTheMainWindowUnlessItIsGone) {
    CTestHost host;
    TempDir dir;
    CSettingsStore store(dir.File("user.conf"), true);
    CFakeManager manager(&store);
    std::vector<int> handled;
    manager.SetCommandSink([&](int id) { handled.push_back(id); });
    std::thread device([&] { EXPECT_TRUE(manager.SendCommand(40021)); });
    device.join();
    EXPECT_EQ(host.Gui([&] { return handled; }), std::vector<int>{40021});
    manager.SetCommandSink(nullptr);
    std::thread orphan([&] { EXPECT_FALSE(manager.SendCommand(40022)); });
    orphan.join();
}

TEST(AcquisitionHost, StartWindowsCascadeAndStartAgainNearTheBottom) {
    CStartWindowCascade cascade;
    // Main frame from (100, 50) down to 420: the fifth window would come
    // within 200 pixels of the bottom (4 x 20 + 50 + 100 > 420 - 200).
    const int expectedTops[] = {150, 170, 190, 210, 150, 170};
    for (int top : expectedTops) {
        const CWindowPlace place = cascade.Next(100, 50, 420);
        EXPECT_EQ(place.top, top);
        EXPECT_EQ(place.left, 100 + 10 + (top - 150));
    }
}

}  // namespace
