// Connecting away from the window thread: the attempts and their pauses on
// the host's clock, the outcome on the GUI thread, a cancel in a pause, in an
// attempt of a scripted device and in the probes of the real drivers on a
// silent pseudo-terminal, a link that came up as the cancel arrived, the
// device list holding on to a connecting device, and a connector that goes
// while a device connects.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "devices/DeviceConnector.h"
#include "devices/DeviceKind.h"
#include "devices/LinkTrouble.h"
#include "base/StringTable.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/adc4/ADC4.h"
#include "devices/ehd/EHD.h"
#include "devices/tolvik/Tolvik.h"
#include "gc/Quarlen.h"
#include "helpers/FakeDevices.h"
#include "helpers/FakeInstrument.h"
#include "helpers/LoopbackPeer.h"
#include "samplers/ht300/HT300.h"
#include "samplers/ht3100a/HT3100A.h"
#include "samplers/network/VxoSampler.h"

namespace {

// A device whose attempts give scripted results, noting the host's time of
// each; an attempt may be held until the test lets it end.
class CScriptedDevice : public CSerialADC {
public:
    CScriptedDevice() : CSerialADC(1) { Init(0); }
    ~CScriptedDevice() override { Disconnect(); }

    double GetChannelRate(int) const override { return 10.0; }
    int GetKind() const override { return DeviceDemo; }
    void OnReceive(const uint8_t*, int) override {}
    int Connect() override {
        std::unique_lock<std::mutex> lock(m_lock);
        times.push_back(GetAcquisitionHost().MonotonicMs());
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !hold; });
        const int result = results.empty() ? ConnectOk : results.front();
        if (!results.empty()) results.pop_front();
        if (result == ConnectOk) m_bConnected = true;
        return result;
    }
    size_t Attempts() {
        std::lock_guard<std::mutex> lock(m_lock);
        return times.size();
    }
    std::vector<uint64_t> Times() {
        std::lock_guard<std::mutex> lock(m_lock);
        return times;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            hold = false;
        }
        m_changed.notify_all();
    }

    std::deque<int> results;  // before the connecting
    bool hold = false;        // under the lock
    bool releaseOnCancel = false;  // a cancel lets a held attempt end (set before connecting)

protected:
    void OnConnectCancelled() override {
        CSerialADC::OnConnectCancelled();
        if (releaseOnCancel) Release();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint64_t> times;
};

class DeviceConnector : public RecordingTest {
protected:
    // Starts connecting on the GUI thread; the outcome lands in 'outcome'
    // with the thread it came on.
    void StartConnecting(CSerialADC& device) {
        ASSERT_TRUE(host.Gui([&] {
            return connector->Start(device, [this](CSerialADC&, const CDeviceConnector::Outcome& o) {
                std::lock_guard<std::mutex> lock(m_lock);
                outcome = o;
                onGuiThread = host.IsGuiThread();
            });
        }));
    }
    bool Finished() {
        std::lock_guard<std::mutex> lock(m_lock);
        return outcome.has_value();
    }
    CDeviceConnector::Outcome Outcome() {
        std::lock_guard<std::mutex> lock(m_lock);
        return *outcome;
    }
    // Moves the host's clock on, 10 ms per real millisecond, until the outcome came.
    bool RunClockUntilFinished() {
        return WaitUntil([this] {
            host.Advance(10);
            return Finished();
        }, std::chrono::milliseconds(1));
    }

    std::unique_ptr<CDeviceConnector> connector = std::make_unique<CDeviceConnector>();
    std::mutex m_lock;
    std::optional<CDeviceConnector::Outcome> outcome;
    bool onGuiThread = false;
};

TEST_F(DeviceConnector, AttemptsArePausedOnTheHostsClockAndTheOutcomeComesOnTheGuiThread) {
    struct Case {
        std::deque<int> results;
        int attempts;
        int result;
    };
    for (const Case& c : {Case{{ConnectNoAnswer, ConnectNoAnswer, ConnectNoAnswer}, 3, ConnectNoAnswer},
                          Case{{ConnectPortNotOpened, ConnectOk}, 2, ConnectOk},
                          Case{{ConnectOk}, 1, ConnectOk}}) {
        CScriptedDevice device;
        device.results = c.results;
        device.hold = true;  // the first attempt waits until the test has looked
        outcome.reset();
        StartConnecting(device);
        EXPECT_TRUE(device.IsConnecting());
        device.Release();
        ASSERT_TRUE(RunClockUntilFinished());
        EXPECT_FALSE(device.IsConnecting());
        EXPECT_TRUE(onGuiThread);
        EXPECT_EQ(Outcome().attempts, c.attempts);
        EXPECT_EQ(Outcome().result, c.result);
        EXPECT_FALSE(Outcome().cancelled);
        EXPECT_EQ(device.IsConnected(), c.result == ConnectOk);
        const std::vector<uint64_t> times = device.Times();
        ASSERT_EQ(times.size(), static_cast<size_t>(c.attempts));
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], CDeviceConnector::kPauseMs);
        // The whole wait runs from the first attempt to the end of the last.
        EXPECT_GE(Outcome().waitedMs, times.back() - times.front());
        EXPECT_EQ(Outcome().Attempts().count, c.attempts);
        EXPECT_FALSE(connector->IsBusy());
        // Connected, it is not connected again.
        if (device.IsConnected()) {
            EXPECT_FALSE(host.Gui([&] { return connector->Start(device, nullptr); }));
        }
    }
}

// What the user reads after a connection that failed: one attempt is told
// by its own wait, several by their count, the wait of each and the whole
// wait, in the message and in the work-log line alike.
TEST_F(DeviceConnector, AFailureOfSeveralAttemptsTellsThemAndTheWholeWait) {
    CScriptedDevice device;
    device.SetName(U("Колонка А"));
    const wxString place = device.GetLinkPlace();
    const wxString advice = LinkAdvice(LinkKind::Serial);
    struct Case {
        std::function<void(CConnectFailure&)> failed;  // what the last attempt noted; nothing: only the result
        CConnectAttempts attempts;
        wxString reason;
    };
    const Case cases[] = {
        {[&](CConnectFailure& f) { f.SetNoAnswer(place, LinkKind::Serial, 5000); }, {1, 5000},
         place + U(": прибор не ответил за 5 с. ") + advice},
        {[&](CConnectFailure& f) { f.SetNoAnswer(place, LinkKind::Serial, 5000); }, {3, 19800},
         place + U(": прибор не ответил: 3 попытки по 5 с, всего 19.8 с. ") + advice},
        {[&](CConnectFailure& f) { f.SetNoAnswer(place, LinkKind::Serial, 2000, "прибор", " на запрос номера"); },
         {2, 6000}, place + U(": прибор не ответил на запрос номера: 2 попытки по 2 с, всего 6 с. ") + advice},
        {[&](CConnectFailure& f) { f.SetNoAnswer(U("10.0.0.5:4001"), LinkKind::Network, 1500, "дозатор"); },
         {5, 13500},
         U("10.0.0.5:4001: дозатор не ответил: 5 попыток по 1.5 с, всего 13.5 с. ") + LinkAdvice(LinkKind::Network)},
        {[&](CConnectFailure& f) { f.Set(place, U("порт не принял настройки линии (9600 бод)"), LinkKind::Serial); },
         {3, 4000}, place + U(": порт не принял настройки линии (9600 бод); 3 попытки, всего 4 с. ") + advice},
        // A state of the instrument in words of its own has no wait to tell.
        {[&](CConnectFailure& f) { f.Set(U("Прибор ГХ не подключён. Подключите его.")); }, {3, 4000},
         U("Прибор ГХ не подключён. Подключите его.")},
        {nullptr, {3, 19000}, place + U(": прибор не ответил; 3 попытки, всего 19 с. ") + advice},
        // Told to a tenth of a second, without a tenth of 0.
        {nullptr, {3, 4020}, place + U(": прибор не ответил; 3 попытки, всего 4 с. ") + advice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CConnectFailure failure;
        if (c.failed) c.failed(failure);
        EXPECT_EQ(failure.Text(c.attempts), c.failed ? c.reason : wxString());
        if (!c.failed) {
            const CConnectFailureReport report = ConnectFailureReport(device, ConnectNoAnswer, c.attempts);
            EXPECT_EQ(report.message, LoadStr(178) + U("\n\nПрибор 1 (Колонка А, Демо АЦП). ") + c.reason);
            EXPECT_EQ(report.logLine, U("! Ошибка подключения прибора 1 (Колонка А, Демо АЦП). ") + c.reason);
        }
    }
    for (const auto& [count, text] : {std::pair{1, "1 попытка"}, {3, "3 попытки"}, {5, "5 попыток"},
                                      {11, "11 попыток"}, {12, "12 попыток"}, {21, "21 попытка"}, {22, "22 попытки"}})
        EXPECT_EQ(AttemptsText(count), U(text));
}

TEST_F(DeviceConnector, ACancelEndsThePauseAtOnceAndNoAttemptFollows) {
    CScriptedDevice device;
    device.results = {ConnectNoAnswer, ConnectNoAnswer, ConnectNoAnswer};
    StartConnecting(device);
    ASSERT_TRUE(WaitUntil([&] { return device.Attempts() == 1; }));
    // The clock stands: only the cancel can end the pause.
    CDeviceConnector::Cancel(device);
    ASSERT_TRUE(WaitUntil([this] { return Finished(); }));
    EXPECT_TRUE(Outcome().cancelled);
    EXPECT_EQ(Outcome().attempts, 1);
    EXPECT_EQ(device.Attempts(), 1u);
    EXPECT_FALSE(device.IsConnected());
    EXPECT_FALSE(device.IsConnecting());
    EXPECT_FALSE(device.IsConnectCancelled());
}

TEST_F(DeviceConnector, ALinkThatCameUpAsTheCancelArrivedGoesDownAgain) {
    CScriptedDevice device;
    device.hold = true;
    StartConnecting(device);
    ASSERT_TRUE(WaitUntil([&] { return device.Attempts() == 1; }));
    CDeviceConnector::Cancel(device);
    device.Release();  // the attempt connects all the same
    ASSERT_TRUE(WaitUntil([this] { return Finished(); }));
    EXPECT_TRUE(Outcome().cancelled);
    EXPECT_EQ(Outcome().result, ConnectOk);
    EXPECT_FALSE(device.IsConnected());

    // Once the attempts are over a cancel is too late, and changes nothing.
    outcome.reset();
    CScriptedDevice late;
    late.hold = true;
    StartConnecting(late);
    ASSERT_TRUE(WaitUntil([&] { return late.Attempts() == 1; }));
    host.Gui([&] {
        late.Release();
        // The outcome is posted (behind this task) once the attempts are over.
        ASSERT_TRUE(WaitUntil([&] { return host.PendingTasks() > 0; }));
        EXPECT_TRUE(late.IsConnecting());
        CDeviceConnector::Cancel(late);
    });
    ASSERT_TRUE(WaitUntil([this] { return Finished(); }));
    EXPECT_FALSE(Outcome().cancelled);
    EXPECT_TRUE(late.IsConnected());
}

TEST_F(DeviceConnector, TheDeviceListKeepsAConnectingDevice) {
    CFakeManager manager(&store);
    auto* device = static_cast<CFakeDevice*>(manager.AddDevice(DeviceDemo));
    ASSERT_NE(device, nullptr);
    device->results = {ConnectNoAnswer, ConnectNoAnswer, ConnectNoAnswer};
    StartConnecting(*device);
    EXPECT_FALSE(host.Gui([&] { return manager.RemoveDevice(0); }));
    EXPECT_FALSE(CADCManager::IsDeviceReleasable(*device));
    CDeviceConnector::Cancel(*device);
    ASSERT_TRUE(WaitUntil([this] { return Finished(); }));
    EXPECT_TRUE(host.Gui([&] { return manager.RemoveDevice(0); }));
}

TEST_F(DeviceConnector, RequestsOfOtherProgramsLeaveTheAttemptsAloneOrCancelThem) {
    CFakeManager manager(&store);
    auto* device = static_cast<CFakeDevice*>(manager.AddDevice(DeviceDemo));
    ASSERT_NE(device, nullptr);
    device->results = {ConnectNoAnswer, ConnectNoAnswer, ConnectNoAnswer};
    StartConnecting(*device);
    ASSERT_TRUE(WaitUntil([&] { return device->connectCalls == 1; }));
    // A connect request is refused, crossing no attempt.
    host.Gui([&] { manager.OnConnectRequest(0, 1); });
    EXPECT_EQ(host.Messages(TalveroConnectMessage), (std::vector<CTestHost::Message>{{TalveroConnectMessage, 0, -3}}));
    EXPECT_EQ(device->connectCalls.load(), 1);
    // A disconnect request ends the attempts (the clock stands meanwhile).
    host.Gui([&] { manager.OnConnectRequest(0, 0); });
    ASSERT_TRUE(WaitUntil([this] { return Finished(); }));
    EXPECT_TRUE(Outcome().cancelled);
    EXPECT_FALSE(device->IsConnected());
    EXPECT_EQ(host.Messages(TalveroConnectMessage).back(), (CTestHost::Message{TalveroConnectMessage, 0, 0}));
}

// The device list of requests' tests: every device a scripted one.
class CScriptedManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int) override { return std::make_unique<CScriptedDevice>(); }
};

// A request of another program connects away from the window thread: while
// the instrument has not answered, the window thread goes on and the device
// shows as connecting; the reply, and the requests that came after it, come
// once the attempt is over.
TEST_F(DeviceConnector, ARequestOfAnotherProgramConnectsWithoutHoldingTheWindowThread) {
    CScriptedManager manager(&store);
    auto* device = static_cast<CScriptedDevice*>(manager.AddDevice(DeviceDemo));
    ASSERT_NE(device, nullptr);
    device->hold = true;
    device->results = {ConnectNoAnswer, ConnectOk};
    host.Gui([&] { manager.OnConnectRequest(0, 1); });
    ASSERT_TRUE(WaitUntil([&] { return device->Attempts() == 1; }));
    // The window thread is free: it answers at once, and sees the device connecting.
    EXPECT_TRUE(host.Gui([&] { return device->IsConnecting() && !device->IsConnected(); }));
    EXPECT_TRUE(host.Messages(TalveroConnectMessage).empty());
    // A request that comes meanwhile waits for it, and is taken after its reply.
    std::atomic<int> repliesBeforeIt{-1};
    host.Gui([&] {
        manager.TakeRequest([&] { repliesBeforeIt = static_cast<int>(host.Messages(TalveroConnectMessage).size()); });
    });
    EXPECT_EQ(repliesBeforeIt.load(), -1);
    device->Release();
    ASSERT_TRUE(WaitUntil([&] { return repliesBeforeIt.load() != -1; }));
    EXPECT_EQ(repliesBeforeIt.load(), 1);
    EXPECT_EQ(host.Messages(TalveroConnectMessage), (std::vector<CTestHost::Message>{{TalveroConnectMessage, 0, -3}}));
    EXPECT_EQ(device->Attempts(), 1u) << "a request makes one attempt";
    EXPECT_FALSE(host.Gui([&] { return device->IsConnecting(); }));

    // The stream request connects the same way, then asks the device.
    host.Gui([&] { manager.OnStreamRequest(0, 0); });
    ASSERT_TRUE(WaitUntil([&] { return !host.Messages(TalveroStreamMessage).empty(); }));
    EXPECT_TRUE(device->IsConnected());
    EXPECT_EQ(host.Messages(TalveroStreamMessage).back().lParam, -8) << "connected; the device has no streams";

    // A manager that goes ends a request's connecting first; the held
    // attempt ends once cancelled.
    device->Disconnect();
    device->hold = true;
    device->releaseOnCancel = true;
    host.Gui([&] { manager.OnConnectRequest(0, 1); });
    ASSERT_TRUE(WaitUntil([&] { return device->Attempts() == 3; }));
    host.Gui([&] { manager.SaveAndDeleteDevices(); });
    EXPECT_EQ(host.Messages(TalveroConnectMessage).size(), 1u) << "no reply for a connecting that was ended";
}

TEST_F(DeviceConnector, AConnectorThatGoesCancelsAndWaitsForItsConnecting) {
    CScriptedDevice device;
    device.results = {ConnectNoAnswer, ConnectNoAnswer, ConnectNoAnswer};
    StartConnecting(device);
    ASSERT_TRUE(WaitUntil([&] { return device.Attempts() == 1; }));
    host.Gui([&] { connector.reset(); });  // the clock stands: only the cancel ends the pause
    host.Drain();
    EXPECT_FALSE(Finished());
    EXPECT_FALSE(device.IsConnecting());
    EXPECT_FALSE(device.IsConnected());
}

// The real drivers on a silent port: a cancel ends the probe's wait on a
// clock that stands still.
class DriverProbeCancel : public DeviceConnector {
protected:
    void SetUp() override {
        DeviceConnector::SetUp();
        GetPortNames().SetSettings(&store);
    }
    void TearDown() override {
        GetPortNames().SetSettings(nullptr);
        DeviceConnector::TearDown();
    }
    // Port 3 stands for the instrument's line.
    void PutOnPort3(const CFakeInstrument& instrument) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(3), wxString::FromUTF8(instrument.Path().c_str()));
    }
};

TEST_F(DriverProbeCancel, TheProbeOfEachDriverEndsAtOnce) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CSerialADC>()> make;
    };
    const Case cases[] = {
        {"detector (the base probe)", [] { return std::make_unique<CEHD>(); }},
        {"ADC box", [] { return std::make_unique<CADC4>(); }},
        {"gas chromatograph", [] {
             auto gc = std::make_unique<CQuarlen>();
             gc->SetKind(DeviceQuarlen);
             return gc;
         }},
        {"HT300", [] { return std::make_unique<HT300>(); }},
        {"process instrument (its own port)", [] { return std::make_unique<Tolvik>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A line of its own for each driver: the purges of the last one's
        // port, which the instrument may notice late, are not counted here.
        CFakeInstrument instrument;
        PutOnPort3(instrument);
        std::unique_ptr<CSerialADC> device = c.make();
        device->Init(0);
        device->SetComPort(3);
        outcome.reset();
        StartConnecting(*device);
        // The port is open (its first purge): the attempt is on its way to
        // the probe's wait, or in it.
        ASSERT_TRUE(instrument.WaitForFlushes(1));
        CDeviceConnector::Cancel(*device);
        ASSERT_TRUE(WaitUntil([this] { return Finished(); }));
        EXPECT_TRUE(Outcome().cancelled);
        EXPECT_EQ(Outcome().attempts, 1);
        EXPECT_FALSE(device->IsConnected());
        // The port is free again.
        CSerialPort free;
        EXPECT_NO_THROW(free.Open(wxString::FromUTF8(instrument.Path().c_str())));
        free.Close();
        host.Gui([&] { device.reset(); });
    }
}

// The network samplers: a cancel ends the probe's wait on their socket, with
// the host's clock standing still, as it ends a serial port's.
TEST_F(DeviceConnector, TheProbeOfEachNetworkSamplerEndsAtOnce) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CSerialADC>()> make;
    };
    const Case cases[] = {
        {"HT3100A", [] { return std::make_unique<HT3100A>(); }},
        {"network autosampler", [] { return std::make_unique<VxoSampler>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackPeer silent;  // takes the connection and never answers
        std::unique_ptr<CSerialADC> device = c.make();
        device->Init(0);
        device->SetDopParam(wxString::Format("%s:%u", CLoopbackPeer::kAddress, static_cast<unsigned>(silent.Port())));
        outcome.reset();
        StartConnecting(*device);
        // The probe's request came: the attempt waits for its reply.
        ASSERT_TRUE(silent.WaitFor([&] { return !silent.Received().empty(); }));
        CDeviceConnector::Cancel(*device);
        ASSERT_TRUE(WaitUntil([this] { return Finished(); }));
        EXPECT_TRUE(Outcome().cancelled);
        EXPECT_EQ(Outcome().attempts, 1);
        EXPECT_FALSE(device->IsConnected());
        host.Gui([&] { device.reset(); });
    }
}

}  // namespace
