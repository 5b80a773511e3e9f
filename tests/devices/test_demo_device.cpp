// The demo device with the test host: its generator stepped pass by pass
// (the pause after each pass waits for the test), its commands handled by
// the program's device commands on the host's GUI thread.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/DeviceCommands.h"
#include "devices/DeviceKind.h"
#include "devices/RecordingFixture.h"
#include "devices/demo/Dummy.h"
#include "helpers/Patience.h"

namespace {

// Lets the generator make its passes one by one: a pass is done when the
// generator reaches its pause; the pause lasts until the test releases it.
class CPassStepper {
public:
    // The generator's pause; it also ends once leave() says so.
    void Sleep(const std::function<bool()>& leave) {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_done;
        m_changed.notify_all();
        while (!(m_free || m_released >= m_done || leave())) m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    // Waits until n passes are done; false when the generator is stuck.
    bool WaitDone(int n) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kStuckLimit, [&] { return m_done >= n; });
    }
    // Lets n more passes go and waits until they are done and the next one
    // is too (the generator then rests in its pause).
    bool Run(int n) {
        int target = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_released += n;
            target = m_released + 1;
        }
        m_changed.notify_all();
        return WaitDone(target);
    }
    void Free() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_free = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_done = 0;
    int m_released = 0;
    bool m_free = false;
};

class DemoDevice : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        manager.SetCommandSink([this](int id) {
            ++commands;
            deviceCommands.Execute(id);
        });
        demo = dynamic_cast<CDummy*>(manager.AddDevice(DeviceDemo));
        ASSERT_NE(demo, nullptr);
        demo->SetSleeper([this](int) { stepper.Sleep([this] { return !demo->IsConnected(); }); });
        demo->SetTickSource([] { return 0x8000u; });
        demo->SetRandomSource([] { return 16384; });
        WriteRateMethod("Демо", 1.0f, 10.0f);      // 600 points
        WriteRateMethod("Короткий", 0.1f, 10.0f);  // 61 points
    }
    void TearDown() override {
        stepper.Free();
        DisconnectAll(manager);
        RecordingTest::TearDown();
    }

    CADCChannel& Channel(int i) { return *demo->GetChannel(i); }
    void Start(int channel, const char* method, int repeats = 1) { RecordingTest::Start(Channel(channel), method, repeats); }
    void Connect() {
        ASSERT_EQ(host.Gui([this] { return demo->Connect(); }), ConnectOk);
        ASSERT_TRUE(stepper.WaitDone(1));  // pass 0 is done
    }
    // The chromatograms the channel's runs handed over.
    std::vector<const CChromatogram*> Taken(int channel) {
        return host.Gui([&] {
            std::vector<const CChromatogram*> out;
            for (auto* w : host.RunWindows(Channel(channel)))
                if (w->document) out.push_back(w->document.get());
            return out;
        });
    }
    // The generator's signals at pass t while no peak has moved.
    static double Peaks12(double t) { return 3.0 * std::exp(-(500 - t) * (500 - t) / 1e4) + 5.0 * std::exp(-(890 - t) * (890 - t) / 1e4); }

    CPassStepper stepper;
    CADCManager manager{&store};
    CDeviceCommands deviceCommands{manager};
    std::atomic<int> commands{0};
    int randomCalls = 0;  // the generator's thread
    CDummy* demo = nullptr;
};

TEST_F(DemoDevice, AMinuteOnTheSecondChannelHoldsTwoPeaksAndIsSavedWithItsJournalRow) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    Start(1, "Демо");  // before pass 0
    Connect();
    ASSERT_TRUE(stepper.Run(599));
    host.Drain();
    EXPECT_FALSE(Channel(1).IsRecording());  // it stopped itself at 600 points
    const auto taken = Taken(1);
    ASSERT_EQ(taken.size(), 1u);
    const CLattice& signal = taken[0]->m_lattice;
    ASSERT_EQ(signal.GetSize(), 600);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(signal[i], static_cast<float>(Peaks12(i))) << i;
    EXPECT_EQ(demo->GetLastValue(1), signal[599]);
    EXPECT_EQ(demo->GetLastValue(0), 0.0f);  // never recorded
    EXPECT_TRUE(Taken(0).empty());

    const wxString path = m_dir.File("open") + U("/Демо.stg");
    ASSERT_EQ(taken[0]->GetPathName(), path);
    const std::string check = Python(R"(
import math, olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
f = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
expected = [f(3 * math.exp(-(500 - i) ** 2 / 1e4) + 5 * math.exp(-(890 - i) ** 2 / 1e4)) for i in range(600)]
print(len(values), sum(1 for v, e in zip(values, expected) if v != e))
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "600 0\n");
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*), Method, FileName FROM Analyses"),
              "1|Демо|" + path.utf8_string() + "\n");
}

TEST_F(DemoDevice, TheThirdChannelIsTheFirstPlusNoiseWithinItsBound) {
    demo->SetRandomSource([this] {
        static const int values[] = {0, 32767, 16384, 100, 30000};
        return values[randomCalls++ % 5];
    });
    Start(0, "Демо");
    Start(1, "Демо");
    Start(2, "Демо");
    Connect();
    ASSERT_TRUE(stepper.Run(49));
    const std::vector<float> values[] = {Points(Channel(0)), Points(Channel(1)), Points(Channel(2))};
    ASSERT_EQ(values[0].size(), 50u);
    ASSERT_EQ(values[2].size(), 50u);
    const double bound = std::tan(0.45 * 3.1415926) * 3.0 / 10.0;
    double largest = 0.0;
    for (size_t i = 0; i < 50; ++i) {
        const double noise = static_cast<double>(values[2][i]) - values[0][i];
        EXPECT_LE(std::fabs(noise), bound * 1.000001) << i;
        largest = std::max(largest, std::fabs(noise));
        EXPECT_GE(values[0][i], values[1][i]);  // the third peak only on channel 0
        EXPECT_FLOAT_EQ(values[1][i], static_cast<float>(Peaks12(static_cast<double>(i))));
    }
    EXPECT_GT(largest, bound * 0.999);  // the extremes of the random source reach it
}

TEST_F(DemoDevice, WithNothingRecordingTimePeaksAndReadinessGoOn) {
    Connect();
    ASSERT_TRUE(stepper.Run(1010));  // pass 1010 done
    EXPECT_EQ(host.Messages(TalveroReadyMessage),
              (std::vector<CTestHost::Message>{
                  {TalveroReadyMessage, 0, 1}, {TalveroReadyMessage, 0, 0}, {TalveroReadyMessage, 0, 1}}));
    EXPECT_TRUE(host.RunWindows().empty());

    // Recorded from pass 1011 on: peak 1 moved at pass 1001, peak 2 not yet.
    Start(1, "Демо");
    ASSERT_TRUE(stepper.Run(10));
    const std::vector<float> points = Points(Channel(1));
    ASSERT_EQ(points.size(), 10u);
    const double u = 0x8000 / 65535.0;
    const double c1 = 1001 + (1 + u) * 500, h1 = 3 * (1 + u);
    for (int i = 0; i < 10; ++i) {
        const double t = 1011 + i;
        const double expected = h1 * std::exp(-(c1 - t) * (c1 - t) / 1e4) + 5 * std::exp(-(890 - t) * (890 - t) / 1e4);
        EXPECT_EQ(points[static_cast<size_t>(i)], static_cast<float>(expected)) << i;
    }
}

TEST_F(DemoDevice, ASeriesOnTheThirdChannelRestartsByItselfButNotOnTheFirst) {
    host.Gui([this] {
        Channel(0).SetMethod(U("Короткий"), wxString(), 3, false);
        Channel(2).SetMethod(U("Короткий"), wxString(), 3, false);
    });
    Connect();
    host.Gui([this] {
        manager.RunCommand(40020);  // the first runs, by hand
        manager.RunCommand(40022);
    });
    const int first = commands;
    // Pass by pass, the GUI thread keeping up as it does at ten passes a second.
    for (int pass = 0; pass < 300; ++pass) {
        ASSERT_TRUE(stepper.Run(1));
        host.Drain();
    }
    host.Drain();
    EXPECT_EQ(Taken(2).size(), 3u);
    EXPECT_EQ(Taken(0).size(), 1u);
    EXPECT_EQ(commands - first, 2);  // two starts sent by the device
    EXPECT_EQ(Channel(2).GetRepeatCounter(), 0);
    EXPECT_FALSE(Channel(2).IsCountInRange());
    EXPECT_TRUE(Channel(0).IsCountInRange());  // due, but channel 0 is nobody's to restart
}

TEST_F(DemoDevice, SignalsStreamsAndReadinessRequests) {
    Start(1, "Демо");
    Connect();
    ASSERT_TRUE(stepper.Run(3));
    host.ClearMessages();
    host.Gui([this] {
        demo->SendSignal(3);
        demo->SendSignal(-1);
        demo->SendSignal(1);
        demo->Prepare();
    });
    const float last = static_cast<float>(Peaks12(3));
    EXPECT_EQ(host.Messages(), (std::vector<CTestHost::Message>{{TalveroSignalMessage, 1, std::bit_cast<int32_t>(last)},
                                                                 {TalveroReadyMessage, 0, 0}}));
    EXPECT_EQ(demo->SwitchStream(2), -9);
    EXPECT_EQ(demo->SwitchStream(0), 0);
    EXPECT_EQ(demo->SwitchStream(1), 1);
    EXPECT_EQ(demo->GetChannelRate(2), 10.0);
}

TEST_F(DemoDevice, DisconnectingDuringARunKeepsItsPointsAndConnectingAgainStartsAfresh) {
    Start(0, "Демо");
    Connect();
    ASSERT_TRUE(stepper.Run(49));
    host.Gui([this] { demo->Disconnect(); });
    host.Drain();
    EXPECT_FALSE(demo->IsConnected());
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(Channel(c).IsEnabled());
    const auto taken = Taken(0);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->m_lattice.GetSize(), 50);
    EXPECT_EQ(host.Messages(TalveroStopMessage).size(), 1u);
    EXPECT_EQ(host.Gui([this] { return demo->Connect(); }), ConnectOk);
    EXPECT_TRUE(Channel(2).IsEnabled());
}

TEST_F(DemoDevice, DisconnectingWhileTheGeneratorWaitsForItsStartCommandNeverRunsIt) {
    demo->SetSleeper([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    host.Gui([this] {
        Channel(2).SetMethod(U("Короткий"), wxString(), 3, false);
        Channel(2).LowerRepeatCounter();  // the second run of the series is due
    });
    // The GUI thread is busy until the device's command waits behind it; then
    // it disconnects the device.
    const bool disconnected = host.Gui([this] {
        EXPECT_EQ(demo->Connect(), ConnectOk);
        WaitUntil([&] { return host.PendingTasks() != 0; });
        demo->Disconnect();  // returns: the generator gave its command up
        return !demo->IsConnected();
    });
    EXPECT_TRUE(disconnected);
    host.Drain();  // the given-up command finds nothing to do
    EXPECT_EQ(commands, 0);
    EXPECT_FALSE(Channel(2).HasDocument());
    EXPECT_TRUE(host.RunWindows().empty());
}

}  // namespace
