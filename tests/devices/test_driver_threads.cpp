// A driver of the tests that owns a thread, registered as a kind by the test
// and linked to an instrument on a pseudo-terminal that answers its
// requests: a run recorded through it and saved; a disconnect while its
// thread waits for the main window in each blocking call; a disconnect on
// its own thread; its last loaded method kept and shared between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "base/CommandIds.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "helpers/FakeInstrument.h"
#include "helpers/KindScope.h"

namespace {

constexpr int kTestKind = DeviceTolvik;

// One channel read by requests: its own thread asks the instrument "?\r"
// every 100 ms on the host's clock while polling is on, and a reader of its
// own in place of the base's turns each answer "<value>\r" into a point
// (other bytes, the instrument's answers to the port's purges, are skipped).
// Between two requests the thread carries out a job handed to it.
class CPollingDriver : public CSerialADC {
public:
    // SetOthersMethod: the method of channel 0 of the device after it.
    enum class Job { None, SendCommand, SetChannelMethod, SetOthersMethod, Disconnect };

    CPollingDriver() : CSerialADC(1) {}
    ~CPollingDriver() override { Disconnect(); }

    double GetChannelRate(int) const override { return 10.0; }
    int GetKind() const override { return kTestKind; }
    int Connect() override {
        const int result = CSerialADC::Connect();
        if (result != ConnectOk) return result;
        if (!StartDeviceThread([this] { Loop(); })) {
            Disconnect();
            return ConnectReaderNotStarted;
        }
        GetChannel(0)->SetEnabled(true);
        return ConnectOk;
    }
    bool StartReader() override {
        if (StartDeviceThread([this] {
                uint8_t buffer[16];
                for (int n = 0; n >= 0; n = ReceiveSome(buffer, sizeof buffer)) OnReceive(buffer, n);
            }))
            return true;
        Disconnect();
        return false;
    }
    bool OnReadTimeout() override {
        ++timeouts;
        return false;
    }
    void OnReceive(const uint8_t* data, int count) override {
        for (int i = 0; i < count; ++i) {
            if (data[i] >= '0' && data[i] <= '9') {
                m_line += static_cast<char>(data[i]);
            } else if (data[i] == '\r' && !m_line.empty()) {
                GetChannel(0)->AddPoint(std::stod(m_line));
                m_line.clear();
                ++readings;
            }
        }
    }
    // The thread carries the job out next.
    void Hand(Job job) { m_job = job; }

    std::atomic<bool> polling{false};
    std::atomic<int> passes{0};      // of the thread's loop, ended
    std::atomic<int> restingIn{-1};  // the pass whose wait for the clock has begun
    std::atomic<int> requests{0};    // written
    std::atomic<int> readings{0};    // answers read
    std::atomic<int> timeouts{0};
    std::atomic<int> jobsDone{0};
    std::atomic<bool> jobOnOwnThread{false};

protected:
    void StopDeviceThreads() override { ++stops; }

public:
    std::atomic<int> stops{0};

private:
    void Loop() {
        while (IsConnected()) {
            const int pass = passes;
            GetAcquisitionHost().WaitMs(100, [this, pass] {
                restingIn = pass;
                return !IsConnected() || m_job != Job::None;
            });
            const Job job = m_job.exchange(Job::None);
            if (job != Job::None)
                Do(job);
            else if (polling && IsConnected() && Write("?\r", 2))
                ++requests;
            ++passes;
        }
    }
    void Do(Job job) {
        jobOnOwnThread = IsDeviceThread();
        const int device = GetDeviceIndex();
        if (job == Job::SendCommand)
            GetManager()->SendCommand(cmd::ID_CHANNEL_RECORD + GlobalChannel(device, 0), this);
        else if (job == Job::SetChannelMethod)
            GetManager()->SetChannelMethod(device, 0, U("Короткий"));
        else if (job == Job::SetOthersMethod)
            GetManager()->SetChannelMethod(device + 1, 0, U("Короткий"), this);
        else
            Disconnect();
        ++jobsDone;
    }

    std::atomic<Job> m_job{Job::None};
    std::string m_line;  // the reader's
};

class DriverThreads : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(3), wxString::FromUTF8(instrument.Path().c_str()));
        // The probe gets a byte; the n-th request "?\r" gets the reading n.
        instrument.OnInputFlush([this](int) { instrument.Send("!"); });
        instrument.Script().Add({.request = "?\r", .answer = [n = 0](std::string_view) mutable {
                                     return std::to_string(n++) + "\r";
                                 }});
        manager.SetCommandSink([this](int id) { commands.push_back(id); });
        device = dynamic_cast<CPollingDriver*>(manager.AddDevice(kTestKind));
        ASSERT_NE(device, nullptr);
        device->SetComPort(3);
        WriteRateMethod("Короткий", 0.1f, 10.0f);  // 61 points
    }
    void TearDown() override {
        DisconnectAll(manager);
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    void Connect() { ASSERT_EQ(host.Gui([this] { return device->Connect(); }), ConnectOk); }
    // Moves the host's clock on 100 ms, one pass of the driver's thread at a
    // time, until the condition holds: only while the thread waits for the
    // clock and every request it wrote has been answered and read, so that
    // however slow the instrument or the reader, the silence time never runs
    // out while a reading is on its way.
    bool PassUntil(const std::function<bool()>& done) {
        int moved = -1;  // the pass whose wait the clock last ended
        return Eventually([&] {
            if (done()) return true;
            const int pass = device->passes;
            if (pass != moved && device->restingIn == pass && device->readings == device->requests) {
                moved = pass;
                host.Advance(100);
            }
            return false;
        });
    }

    CKindScope kind = CKindScope::Of<CPollingDriver>(kTestKind, "Опросный прибор");
    CFakeInstrument instrument;
    CADCManager manager{&store};
    CPollingDriver* device = nullptr;
    std::vector<int> commands;  // GUI thread
};

TEST_F(DriverThreads, ARunOfTheDriversReadingsIsRecordedAndSaved) {
    GetProgrammSetup().SetAutoSave(1);
    Connect();
    EXPECT_EQ(manager.GetKindName(kTestKind), U("Опросный прибор"));
    CADCChannel& channel = *device->GetChannel(0);
    Start(channel, "Короткий");
    device->polling = true;
    ASSERT_TRUE(PassUntil([&] { return !host.Gui([&] { return channel.IsRecording(); }); }));
    // The window gets the run and its save in tasks that may come after
    // the recording flag drops.
    const wxString path = m_dir.File("open") + U("/Короткий.stg");
    const auto savedName = [&] {
        host.Drain();
        const auto windows = host.RunWindows(channel);
        return host.Gui([&] {
            return windows.size() == 1 && windows[0]->document ? windows[0]->document->GetPathName() : wxString();
        });
    };
    ASSERT_TRUE(Eventually([&] { return !savedName().empty(); }));
    const auto windows = host.RunWindows(channel);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(savedName(), path);
    // The readings in the order asked for, whatever the first one recorded was.
    const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
print(len(values), all(b - a == 1 for a, b in zip(values, values[1:])))
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "61 True\n");
    const auto requests = instrument.Script().Requests();
    EXPECT_GE(requests.size(), 61u);
    EXPECT_TRUE(instrument.Script().Unanswered().empty());
}

TEST_F(DriverThreads, ADisconnectReleasesTheDriversThreadWhicheverCallToTheMainWindowItWaitsIn) {
    using Job = CPollingDriver::Job;
    // The device after it, whose channel the driver may set (a demo device
    // whose generator waits for the host's clock).
    CSerialADC* other = manager.AddDevice(DeviceDemo);
    ASSERT_EQ(host.Gui([&] { return other->Connect(); }), ConnectOk);
    for (const Job job : {Job::SendCommand, Job::SetChannelMethod, Job::SetOthersMethod}) {
        SCOPED_TRACE(static_cast<int>(job));
        Connect();
        const int done = device->jobsDone;
        std::atomic<bool> disconnected{false};
        // The GUI thread is busy when the driver's call comes, and then
        // disconnects the driver instead of carrying the call out.
        host.PostToGui([&] {
            device->Hand(job);
            while (host.PendingTasks() == 0 && device->jobsDone == done) std::this_thread::yield();
            device->Disconnect();
            disconnected = true;
        });
        ASSERT_TRUE(Eventually([&] { return disconnected.load(); }));
        host.Drain();
        EXPECT_EQ(device->jobsDone, done + 1);
        EXPECT_TRUE(device->jobOnOwnThread);
        EXPECT_FALSE(device->IsConnected());
        EXPECT_TRUE(host.Gui([&] { return commands.empty(); }));
    }
    EXPECT_EQ(device->GetChannel(0)->GetMethodPath(), U("Короткий"));
    EXPECT_EQ(other->GetChannel(0)->GetMethodPath(), U("Короткий"));
    EXPECT_TRUE(other->IsConnected());
    EXPECT_EQ(device->stops, 3);
}

TEST_F(DriverThreads, ADisconnectOnTheDriversOwnThreadNeverJoinsIt) {
    Connect();
    EXPECT_FALSE(device->IsDeviceThread());
    device->Hand(CPollingDriver::Job::Disconnect);
    ASSERT_TRUE(Eventually([&] { return device->jobsDone == 1; }));
    EXPECT_TRUE(device->jobOnOwnThread);
    EXPECT_FALSE(device->IsConnected());
    EXPECT_FALSE(device->GetChannel(0)->IsEnabled());

    // Connecting again joins what is left and starts afresh; the thread's
    // commands reach the main window again. Then the thread and the GUI
    // thread disconnect at once.
    Connect();
    device->Hand(CPollingDriver::Job::SendCommand);
    ASSERT_TRUE(Eventually([&] { return device->jobsDone == 2; }));
    EXPECT_EQ(host.Gui([&] { return commands; }), std::vector<int>{cmd::ID_CHANNEL_RECORD});
    device->Hand(CPollingDriver::Job::Disconnect);
    host.Gui([&] { device->Disconnect(); });
    ASSERT_TRUE(Eventually([&] { return device->jobsDone == 3; }));
    EXPECT_FALSE(device->IsConnected());
}

TEST_F(DriverThreads, TheDriversOwnReaderEndsTheLinkAfterSilenceOrAHangUp) {
    struct Case {
        const char* what;
        bool hangUp;
    };
    for (const Case c : {Case{"silence", false}, Case{"hang-up", true}}) {
        SCOPED_TRACE(c.what);
        Connect();
        CADCChannel& channel = *device->GetChannel(0);
        Start(channel, "Короткий");
        device->polling = true;
        ASSERT_TRUE(PassUntil([&] { return Points(channel).size() >= 3; }));
        // The exchange comes to rest before the line goes quiet: a pass that
        // began after polling stopped has ended, and every request written
        // has been answered and read, so that no reading comes in after the
        // clock has moved past the silence time.
        device->polling = false;
        const int stopped = device->passes + 2;
        ASSERT_TRUE(PassUntil([&] { return device->passes >= stopped && device->readings == device->requests; }));
        const int timeouts = device->timeouts;
        if (c.hangUp)
            instrument.Hangup();
        else
            host.Advance(6000);  // the silence time on the host's clock
        ASSERT_TRUE(Eventually([&] { return !device->IsConnected(); }));
        host.Drain();
        EXPECT_EQ(device->timeouts, timeouts + (c.hangUp ? 0 : 1));
        EXPECT_FALSE(channel.IsRecording());
        const auto windows = host.RunWindows(channel);
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(host.Ends(*windows.back()), std::vector<bool>{true});  // the run kept its points
    }
}

TEST_F(DriverThreads, TheLastLoadedMethodIsSavedAndSharedBetweenThreads) {
    device->SetLastLoadMethod(U("Бензин АИ-95"));
    ASSERT_TRUE(manager.SaveDevices());
    {
        CADCManager again(&store);
        again.Load();
        ASSERT_EQ(again.GetDeviceCount(), 1);
        EXPECT_EQ(again.GetDevice(0)->GetLastLoadMethod(), U("Бензин АИ-95"));
        again.SaveAndDeleteDevices();
    }
    const wxString names[] = {U("Дизель"), U("Керосин")};
    std::atomic<bool> stop{false};
    std::thread sampler([&] {
        for (int i = 0; !stop; ++i) device->SetLastLoadMethod(names[i % 2]);
    });
    for (int i = 0; i < 2000; ++i) {
        const wxString read = device->GetLastLoadMethod();
        ASSERT_TRUE(read == names[0] || read == names[1] || read == U("Бензин АИ-95")) << read;
    }
    stop = true;
    sampler.join();
}

}  // namespace
