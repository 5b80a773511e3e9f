// The dosing-valve controller against valves played on a pseudo-terminal,
// linked to a four-channel test instrument: the valve count, the commands
// and the reply lines byte for byte, failures and their limit, the valve
// cycle on the host's clock, autonomous starts and followed starts, the
// line settings, a hang-up, the registry values, and its threads meeting
// the window thread and Disconnect.
#include <gtest/gtest.h>

#include <clocale>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/DeviceCommands.h"
#include "base/CommandIds.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceKind.h"
#include "devices/LinkTrouble.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "helpers/FakeDevices.h"
#include "helpers/FakeInstrument.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "samplers/valves/KranValco.h"

namespace {

constexpr int kPort = 4;

// A reply line of the valves to "CP": the letter at 13, or with several
// valves the address digit at 0 and the letter at 15.
std::string ValveLine(bool several, int address, char letter) {
    const std::string line = std::string("Position is \"") + letter + "\"\r";
    return several ? std::to_string(address) + " " + line : line;
}

// The valves' side: "CW" and "CC" turn a valve, "CP" answers where it
// stands (or what the test's reply makes of it).
struct CValvePlay {
    std::mutex lock;
    int positions[KranValco::kMaxValves] = {};
    bool several = false;
    std::function<std::string(int address, int position)> reply;  // under the lock
    int holds[KranValco::kMaxValves] = {};  // "CP" replies a valve holds back, from now on
    std::atomic<int> held{0};               // replies held back so far

    std::string Answer(std::string_view request) {
        std::lock_guard<std::mutex> guard(lock);
        int address = 0;
        if (several) {
            address = request[0] - '0';
            request.remove_prefix(1);
        }
        if (address < 0 || address >= KranValco::kMaxValves) return {};
        if (request == "CW\r") positions[address] = 0;
        if (request == "CC\r") positions[address] = 1;
        if (request != "CP\r") return {};
        if (holds[address] > 0) {
            --holds[address];
            ++held;
            return {};
        }
        const int position = positions[address];
        return reply ? reply(address, position) : ValveLine(several, address, static_cast<char>('A' + position));
    }
    void SetReply(std::function<std::string(int, int)> f) {
        std::lock_guard<std::mutex> guard(lock);
        reply = std::move(f);
    }
};

// The controller and, for any other kind, the four-channel test instrument.
class CValveManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        if (kind == DeviceKranValco) return std::make_unique<KranValco>();
        return std::make_unique<CTestDevice>(4);
    }
};

class ValveController : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        log.log.Start();
        manager.SetCommandSink([this](int id) {
            {
                std::lock_guard<std::mutex> guard(startsLock);
                starts.push_back(id);
            }
            if (mainWindow) mainWindow->Execute(id);
        });
        WriteRateMethod("Короткий", 0.1f, 10.0f);
        NewPeer();
    }
    void TearDown() override {
        Clear();
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    // A fresh controller side behind the port.
    void NewPeer() {
        peer.reset();
        peer = std::make_unique<CFakeInstrument>();
        play = std::make_unique<CValvePlay>();
        peer->Script().SetFraming(CPeerScript::Lines("\r"));
        peer->Script().Add({.when = [](std::string_view) { return true; },
                            .answer = [p = play.get()](std::string_view r) { return p->Answer(r); }});
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kPort), wxString::FromUTF8(peer->Path().c_str()));
    }
    // The controller (device 0) with that extra parameter text and the
    // instrument (device 1), connected, its channels in use.
    KranValco& Add(const char* valves) {
        auto* kran = dynamic_cast<KranValco*>(manager.AddDevice(DeviceKranValco));
        EXPECT_NE(kran, nullptr);
        kran->SetComPort(kPort);
        kran->SetMessageLog(&log.log);
        host.Gui([&] { kran->SetDopParam(U(valves)); });
        {
            std::lock_guard<std::mutex> guard(play->lock);
            play->several = kran->GetValveCount() > 1;
        }
        linked = dynamic_cast<CTestDevice*>(manager.AddDevice(DeviceDemo));
        EXPECT_NE(linked, nullptr);
        EXPECT_EQ(host.Gui([&] { return linked->Connect(); }), ConnectOk);
        for (int c = 0; c < 4; ++c) linked->GetChannel(c)->SetInUse(true);
        return *kran;
    }
    void Connect(KranValco& kran) {
        ASSERT_EQ(host.Gui([&] { return kran.Connect(); }), ConnectOk);
    }
    // Where the test is not about failures: the clock that the test moves
    // on while replies travel does not fail a command.
    static void Patient(KranValco& kran) { kran.SetTimings({50, 3600000}); }
    // Sets valve i's configuration (window thread, as the settings sheet does).
    void Configure(KranValco& kran, int valve, int position, double t1 = 0, double t2 = 0, int device = 1,
                   std::vector<int> channels = {}) {
        host.Gui([&] {
            kran.WithConfig([&](bool&, std::vector<KranValco::KranValcoConfig>& v) {
                KranValco::KranValcoConfig& c = v.at(static_cast<size_t>(valve));
                if (c.Position != position) c.bStartApplied = false;
                c.Position = position;
                c.Time1 = t1;
                c.Time2 = t2;
                c.DeviceIndex = device;
                for (int j = 0; j < KranValco::kLinkedChannels; ++j) c.Channels[j] = 0;
                for (const int j : channels) c.Channels[j] = 1;
            });
        });
    }
    bool Started(KranValco& kran, int valve) {
        bool started = false;
        kran.WithConfig([&](bool&, std::vector<KranValco::KranValcoConfig>& v) { started = v.at(valve).bStarted; });
        return started;
    }
    // Moves the host's clock on a pass at a time until the condition holds.
    bool TickUntil(const std::function<bool()>& done) {
        return Eventually([&] {
            if (done()) return true;
            host.Advance(50);
            return false;
        });
    }
    // Every command sent has had its reply read, or was held back by its
    // valve: the line rests. A real line answers within milliseconds of its
    // clock; the test's clock moves only while the line rests, or a loaded
    // machine's slow reply would let a valve's times run out while a command
    // is still on its way.
    bool Answered() {
        return Eventually([&] { return peer->Rests(); });
    }
    // The same, a pass of the valve's work thread after each step, so that
    // its view of the clock is never more than a step behind, and each step
    // only once the line is quiet.
    bool TickPassesUntil(KranValco& kran, const std::function<bool()>& done) {
        return Eventually([&] {
            if (done()) return true;
            if (!Answered()) return false;
            const uint64_t passes = kran.GetPasses();
            host.Advance(50);
            return Eventually([&] { return kran.GetPasses() > passes; }) && done();
        });
    }
    // What the valves received after the probe at connecting, which asks the
    // first valve where it stands.
    std::string Received() {
        std::string bytes = peer->Received();
        bool several = false;
        {
            std::lock_guard<std::mutex> guard(play->lock);
            several = play->several;
        }
        const std::string probe = several ? "0CP\r" : "CP\r";
        if (bytes.rfind(probe, 0) == 0) bytes.erase(0, probe.size());
        return bytes;
    }
    // Waits until the fake has received exactly these bytes in all.
    bool ReceivedAll(const std::string& bytes) {
        return peer->WaitFor([&] { return Received().size() >= bytes.size(); }) && Received() == bytes;
    }
    // The log's text since a mark.
    std::string LogSince(size_t mark) { return log.Utf8Text().substr(mark); }
    size_t LogMark() { return log.Utf8Text().size(); }
    bool Logged(size_t mark, const std::string& what) {
        return Eventually([&] { return LogSince(mark).find(what) != std::string::npos; });
    }
    std::vector<int> Starts() {
        std::lock_guard<std::mutex> guard(startsLock);
        return starts;
    }
    // Devices and starts go, for the next case.
    void Clear() {
        DisconnectAll(manager);
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });
        std::lock_guard<std::mutex> guard(startsLock);
        starts.clear();
    }

    TempDir logDir;
    CTestLog log{logDir};
    CDeviceAlarmTexts lostAlarm;  // for a lost link's fault, kept until the devices have gone
    std::unique_ptr<CValvePlay> play;  // outlives the peer that answers with it
    std::unique_ptr<CFakeInstrument> peer;
    CValveManager manager{&store};
    CTestDevice* linked = nullptr;
    // The main window's handling of the commands, when a test wants it.
    std::unique_ptr<CDeviceCommands> mainWindow;
    std::mutex startsLock;
    std::vector<int> starts;
};

TEST(KranValcoCount, TheExtraParameterTextGivesTheValveCount) {
    struct Case {
        const char* text;
        int count;
    };
    for (const Case c : {Case{"0", 1}, Case{"", 1}, Case{"abc", 1}, Case{"-4", 1}, Case{"12", 10}, Case{"3", 3},
                         Case{"10", 10}}) {
        SCOPED_TRACE(c.text);
        KranValco kran;
        EXPECT_EQ(kran.GetValveCount(), 0);
        kran.SetDopParam(U(c.text));
        EXPECT_EQ(kran.GetValveCount(), c.count);
        EXPECT_EQ(kran.GetDopParam(), wxString::Format("%d", c.count));
        int configs = 0;
        kran.WithConfig([&](bool&, std::vector<KranValco::KranValcoConfig>& v) { configs = static_cast<int>(v.size()); });
        EXPECT_EQ(configs, c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(kran.GetValveState(i).nAddress, i);
            EXPECT_EQ(kran.GetValveState(i).nCurrent, -1);
        }
    }
}

TEST_F(ValveController, ConnectingAsksTheFirstValveAndValvesThatDoNotAnswerAreNotConnected) {
    struct Case {
        const char* valves;
        std::string probe;
    };
    for (const Case& c : {Case{"1", "CP\r"}, Case{"3", "0CP\r"}}) {
        SCOPED_TRACE(c.valves);
        NewPeer();
        KranValco& kran = Add(c.valves);
        Connect(kran);
        ASSERT_TRUE(peer->WaitFor([&] { return peer->Received().size() >= c.probe.size(); }));
        EXPECT_EQ(peer->Received().substr(0, c.probe.size()), c.probe);
        Clear();

        // Nobody behind the port: no answer within the probe time of the
        // host's clock, and the port is free again.
        NewPeer();
        play->SetReply([](int, int) { return std::string(); });
        KranValco& silent = Add(c.valves);
        std::atomic<bool> done{false};
        std::thread clock([&] {
            while (!done) {
                host.Advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_EQ(host.Gui([&] { return silent.Connect(); }), ConnectNoAnswer);
        done = true;
        clock.join();
        EXPECT_FALSE(silent.IsConnected());
        EXPECT_EQ(peer->Received(), c.probe);
        Clear();
    }
}

TEST_F(ValveController, ConnectCommandsEachValveOnceToItsStartPosition) {
    struct Case {
        const char* valves;
        std::vector<int> positions;
        std::string bytes;
    };
    for (const Case& c : {Case{"1", {0}, "CW\rCP\r"}, Case{"1", {1}, "CC\rCP\r"},
                          Case{"3", {0, 1, 0}, "0CW\r0CP\r1CC\r1CP\r2CW\r2CP\r"},
                          Case{"2", {1, 1}, "0CC\r0CP\r1CC\r1CP\r"}}) {
        SCOPED_TRACE(c.bytes);
        NewPeer();
        KranValco& kran = Add(c.valves);
        Patient(kran);
        for (size_t i = 0; i < c.positions.size(); ++i) Configure(kran, static_cast<int>(i), c.positions[i]);
        const size_t mark = LogMark();
        Connect(kran);
        // One command at a time, each after the reply to the one before.
        ASSERT_TRUE(TickUntil([&] {
            for (size_t i = 0; i < c.positions.size(); ++i)
                if (kran.GetValveState(static_cast<int>(i)).nCurrent != c.positions[i]) return false;
            return true;
        }));
        EXPECT_TRUE(ReceivedAll(c.bytes));
        // Each exchange's lines (written after the state changed).
        EXPECT_TRUE(Eventually([&] {
            const std::string text = LogSince(mark);
            return CountOf(text, "Ответ ВЕРНЫЙ") == c.positions.size() &&
                   CountOf(text, "Переключение кранов -- COM5") == c.positions.size();
        })) << LogSince(mark);
        // Every valve stands where it should: nothing more goes out.
        for (int i = 0; i < 40; ++i) host.Advance(50);
        host.Gui([&] { kran.Disconnect(); });
        EXPECT_EQ(Received(), c.bytes);
        Clear();
    }
}

TEST_F(ValveController, AWrongReplyIsLoggedAndTheCommandRepeatedAfterItsTime) {
    struct Case {
        const char* what;
        const char* valves;
        std::function<std::string(int, int)> reply;
        std::string command;
        std::string wrong;  // the log's words on the first reply
    };
    const Case cases[] = {
        {"another letter", "1", [](int, int) { return ValveLine(false, 0, 'B'); }, "CW\rCP\r",
         "Ответ НЕВЕРНЫЙ кран:0 положение:1 ожидалось кран:0 положение:0 -- 0x50 "},
        {"another valve", "3", [](int, int p) { return ValveLine(true, 2, static_cast<char>('A' + p)); },
         "0CW\r0CP\r", "Ответ НЕВЕРНЫЙ кран:2 положение:0 ожидалось кран:0 положение:0"},
        {"too short for the letter", "1", [](int, int) { return std::string("Position A\r"); }, "CW\rCP\r",
         "Ответ НЕВЕРНЫЙ кран:0 положение:-1 ожидалось кран:0 положение:0 -- 0x50 0x6f 0x73 0x69 0x74 0x69 0x6f "
         "0x6e 0x20 0x41   'Position A'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewPeer();
        play->SetReply(c.reply);
        KranValco& kran = Add(c.valves);
        const size_t mark = LogMark();
        Connect(kran);
        ASSERT_TRUE(ReceivedAll(c.command));
        ASSERT_TRUE(Logged(mark, c.wrong)) << LogSince(mark);
        const uint64_t sent = host.MonotonicMs();
        // The clock stands once the command has gone out again: ticking on
        // while the fake is slow to read would send it a third time.
        ASSERT_TRUE(TickUntil([&] { return CountOf(LogSince(mark), "Переключение кранов -- COM5") >= 2; }));
        EXPECT_GE(host.MonotonicMs() - sent, 500u);
        EXPECT_TRUE(ReceivedAll(c.command + c.command));
        EXPECT_TRUE(Logged(mark, "Ошибка управление краном 1 -- COM5  Нет ответа или ответ неправильный. Всего ошибок:1"));
        // The valves answer truly again: the valve takes its place.
        play->SetReply({});
        ASSERT_TRUE(TickPassesUntil(kran, [&] { return kran.GetValveState(0).nCurrent == 0; }));
        EXPECT_EQ(kran.GetValveState(0).nFailures, 0);
        Clear();
    }
}

TEST_F(ValveController, WrongRepliesFiveTimesRaiseAFaultThenTheValveWaitsForTheNextConnect) {
    // The valve answers the probe at connecting, and then always with the
    // other position: the line lives, the valve does not turn.
    play->SetReply([answered = false](int address, int position) mutable {
        const bool first = !answered;
        answered = true;
        return ValveLine(false, address, static_cast<char>('A' + (first ? position : 1 - position)));
    });
    KranValco& kran = Add("1");
    CDeviceAlarmTexts alarm;
    kran.GetErrorList().SetAlarmTexts(&alarm);
    const size_t mark = LogMark();
    Connect(kran);
    for (int k = 1; k <= KranValco::kMaxFailures; ++k) {
        SCOPED_TRACE(k);
        std::string all;
        for (int i = 0; i < k; ++i) all += "CW\rCP\r";
        ASSERT_TRUE(ReceivedAll(all));
        EXPECT_TRUE(kran.GetErrorList().GetFaults().empty());
        const std::string line = "Всего ошибок:" + std::to_string(k);
        ASSERT_TRUE(TickUntil([&] { return LogSince(mark).find(line) != std::string::npos; }));
    }
    // The pass that counted the fifth failure sent nothing; nothing is in flight after it.
    for (int i = 0; i < 40; ++i) host.Advance(50);
    ASSERT_TRUE(Logged(mark, "Кран 1 больше не переключается до переподключения -- COM5"));
    // The fault comes right after its log line, on the valves' thread.
    ASSERT_TRUE(WaitUntil([&] { return !kran.GetErrorList().GetFaults().empty(); }));
    EXPECT_EQ(kran.GetValveState(0).nFailures, 5);
    // The valve given up is the device's fault, in its list and in the alarm
    // window's slot of the device.
    const std::vector<CErrorOne> faults = kran.GetErrorList().GetFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].GetFullText(), U("Ошибка кранов - невозможно переключиться. Кран 1 (COM5): 5 раз подряд нет "
                                         "ответа или ответ неправильный, дозирование им остановлено до нового "
                                         "подключения"));
    // The alarm window's lines: the code's text, then the valve's own (not
    // beginning with the ". " that joins the two in the log).
    EXPECT_EQ(alarm.GetDeviceText(0), U("\r\nОшибка кранов - невозможно переключиться.\r\nКран 1 (COM5): 5 раз подряд "
                                        "нет ответа или ответ неправильный, дозирование им остановлено до нового "
                                        "подключения"));
    CErrorAlarm window(alarm, [this] { return host.MonotonicMs(); }, &log.log);
    const CErrorAlarm::Action shown = window.OnTimer(false, manager);
    EXPECT_TRUE(shown.show);
    EXPECT_TRUE(shown.text.Contains(U("Кран 1 (COM5)"))) << shown.text.utf8_string();
    EXPECT_EQ(CountOf(LogSince(mark), "! Прибор 1 (Кран Валко) Ошибка кранов - невозможно переключиться"), 1u)
        << LogSince(mark);
    host.Gui([&] { kran.Disconnect(); });
    EXPECT_TRUE(alarm.GetDeviceText(0).IsEmpty());
    std::string five;
    for (int i = 0; i < 5; ++i) five += "CW\rCP\r";
    EXPECT_EQ(Received(), five);
    const std::string text = LogSince(mark);
    EXPECT_EQ(CountOf(text, "Всего ошибок:"), 5u) << text;
    EXPECT_EQ(CountOf(text, "больше не переключается"), 1u) << text;

    // Connected again, the valve is tried afresh and answers now. The first
    // pass sends at once; the clock stands, so a reply that a loaded machine
    // is slow to bring is not taken for silence and the command not sent again.
    play->SetReply({});
    Connect(kran);
    ASSERT_TRUE(Eventually([&] { return kran.GetValveState(0).nCurrent == 0; }));
    EXPECT_EQ(Received(), five + "CP\r" + "CW\rCP\r");  // the probe at connecting, then the first pass
}

TEST_F(ValveController, ALineGoneSilentEndsTheLinkOnceAfterFiveCommandsAndBreaksTheCycle) {
    KranValco& kran = Add("1");
    kran.GetErrorList().SetAlarmTexts(&lostAlarm);
    Configure(kran, 0, 0, 0.01, 1.0, 1, {0});  // over after 0.6 s, back after a minute
    Connect(kran);
    ASSERT_TRUE(TickPassesUntil(kran, [&] { return kran.GetValveState(0).nCurrent == 0; }));
    // The cycle starts with the linked channel's run, and the valves fall silent.
    play->SetReply([](int, int) { return std::string(); });
    host.Gui([&] { manager.NotifyRecordingStarted(1, 0); });
    ASSERT_TRUE(Started(kran, 0));
    const size_t mark = LogMark();
    ASSERT_TRUE(TickUntil([&] { return !kran.IsConnected(); }));
    ASSERT_TRUE(WaitUntil([&] { return !kran.GetErrorList().GetFaults().empty(); }));
    const std::vector<CErrorOne> faults = kran.GetErrorList().GetFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].GetCode(), CSerialADC::kFaultNoData);
    const wxString place = U("COM5 (") + wxString::FromUTF8(peer->Path()) + ")";
    const wxString lost = U("Ошибка связи - данные не поступают. ") + place +
                          U(": краны не ответили ни на одну из 5 команд подряд, без ответа ");
    const wxString full = faults[0].GetFullText();
    EXPECT_TRUE(full.StartsWith(lost)) << full;
    EXPECT_GE(std::atof(full.substr(lost.size()).utf8_string().c_str()), 2.5) << full;
    EXPECT_TRUE(full.EndsWith(U(" с. Прерваны циклы кранов: 1. Прибор отключён. ") + LinkAdvice(LinkKind::Serial)))
        << full;
    // Five tries of the switch, each logged; one line for the loss, and the
    // valve is not given up on its own.
    EXPECT_EQ(Received(), "CW\rCP\r" + std::string("CC\rCP\r") + "CC\rCP\r" + "CC\rCP\r" + "CC\rCP\r" + "CC\rCP\r");
    const std::string text = LogSince(mark);
    EXPECT_EQ(CountOf(text, "Всего ошибок:"), 5u) << text;
    EXPECT_EQ(CountOf(text, "Ошибка связи"), 1u) << text;
    EXPECT_EQ(CountOf(text, "больше не переключается"), 0u) << text;
    EXPECT_TRUE(lostAlarm.GetDeviceText(0).Contains(place));
    EXPECT_FALSE(Started(kran, 0));
}

TEST_F(ValveController, ASwitchHeldUpBehindOtherValvesGoesOutLateOrItsMissedDosingIsRaised) {
    // Valves 1 and 2 are sent to their other position as valve 3's cycle
    // starts, and each holds back its first reply: valve 3's first switch,
    // due 300 ms after the start, waits behind two commands of half a
    // second each. A second time after that lets it go out late; a second
    // time before that ends its dosing window first.
    struct Case {
        const char* what;
        double time2;  // minutes
        bool missed;
    };
    for (const Case c : {Case{"late", 0.1, false}, Case{"missed", 0.015, true}}) {
        SCOPED_TRACE(c.what);
        NewPeer();
        KranValco& kran = Add("3");
        Configure(kran, 2, 0, 0.005, c.time2, 1, {0});
        Connect(kran);
        ASSERT_TRUE(TickPassesUntil(kran, [&] {
            for (int v = 0; v < 3; ++v)
                if (kran.GetValveState(v).nCurrent != 0) return false;
            return true;
        }));
        {
            std::lock_guard<std::mutex> guard(play->lock);
            play->holds[0] = play->holds[1] = 1;
        }
        const size_t mark = LogMark();
        Configure(kran, 0, 1);
        Configure(kran, 1, 1);
        host.Gui([&] { manager.NotifyRecordingStarted(1, 0); });
        ASSERT_TRUE(Started(kran, 2));
        ASSERT_TRUE(TickPassesUntil(kran, [&] { return !Started(kran, 2); }));
        ASSERT_TRUE(TickPassesUntil(kran, [&] {
            return kran.GetValveState(0).nCurrent == 1 && kran.GetValveState(1).nCurrent == 1 &&
                   kran.GetValveState(2).nCurrent == 0;
        }));
        EXPECT_EQ(play->held, 2);

        const std::string text = LogSince(mark);
        const std::vector<CErrorOne> faults = kran.GetErrorList().GetFaults();
        const bool sent = Received().find("2CC\r2CP\r") != std::string::npos;
        const size_t late = CountOf(text, "Кран 3 переключается с опозданием");
        if (c.missed) {
            EXPECT_FALSE(sent) << Received();
            EXPECT_EQ(late, 0u) << text;
            EXPECT_EQ(CountOf(text, "Краны-дозаторы:  Кран 3 -- COM5  Дозирование пропущено: переключение через "
                                    "0.005 мин не ушло до возврата через 0.015 мин, линия была занята другими кранами"),
                      1u)
                << text;
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_EQ(faults[0].GetCode(), KranValco::kFaultDosingMissed);
            EXPECT_TRUE(faults[0].GetText().Contains(U("Кран 3 (COM5): дозирование пропущено"))) << faults[0].GetText();
        } else {
            // Late by the two commands ahead of it at least; the switch back
            // comes on time.
            EXPECT_TRUE(sent) << Received();
            ASSERT_EQ(late, 1u) << text;
            const size_t at = text.find("с опозданием ") + std::string("с опозданием ").size();
            EXPECT_GE(std::stoul(text.substr(at)), 500u) << text;
            EXPECT_NE(Received().find("2CC\r2CP\r2CW\r2CP\r"), std::string::npos) << Received();
            EXPECT_EQ(CountOf(text, "Дозирование пропущено"), 0u) << text;
            EXPECT_TRUE(faults.empty());
        }
        Clear();
    }
}

TEST_F(ValveController, ALineOfFiftyBytesWithoutCrIsDropped) {
    KranValco& kran = Add("1");
    // The first answer after the probe's runs on without its CR; the next one is whole.
    play->SetReply([n = 0](int, int) mutable { return n++ == 1 ? std::string(50, 'Z') : ValveLine(false, 0, 'A'); });
    const size_t mark = LogMark();
    Connect(kran);
    ASSERT_TRUE(Logged(mark, "Слишком длинный ответ 0x5a 0x5a "));
    EXPECT_TRUE(Logged(mark, "'" + std::string(50, 'Z') + "'"));
    ASSERT_TRUE(TickUntil([&] { return kran.GetValveState(0).nCurrent == 0; }));
    const std::string text = LogSince(mark);
    EXPECT_EQ(CountOf(text, "Слишком длинный ответ"), 1u) << text;
    EXPECT_EQ(CountOf(text, "НЕВЕРНЫЙ"), 0u) << text;
}

TEST_F(ValveController, AValveCycleSwitchesAfterEachOfItsTimes) {
    struct Step {
        std::string bytes;  // a command that goes out
        uint64_t after;     // this many ms of clock after the start at least
    };
    struct Case {
        double t1, t2;
        std::vector<Step> steps;
        int last;  // where the valve stands at the end
    };
    const Case cases[] = {
        {0.0, 0.0, {}, 0},
        {0.01, 0.02, {{"CC\rCP\r", 600}, {"CW\rCP\r", 1200}}, 0},
        {0.02, 0.01, {{"CC\rCP\r", 1200}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t1);
        SCOPED_TRACE(c.t2);
        NewPeer();
        KranValco& kran = Add("1");
        Patient(kran);
        Configure(kran, 0, 0, c.t1, c.t2, 1, {2});
        Connect(kran);
        ASSERT_TRUE(TickPassesUntil(kran, [&] { return kran.GetValveState(0).nCurrent == 0; }));
        std::string bytes = "CW\rCP\r";
        ASSERT_TRUE(ReceivedAll(bytes));
        // Channel 2 of the linked instrument begins recording.
        const uint64_t start = host.MonotonicMs();
        host.Gui([&] { manager.NotifyRecordingStarted(1, 2); });
        EXPECT_TRUE(Started(kran, 0));
        for (const Step& step : c.steps) {
            bytes += step.bytes;
            ASSERT_TRUE(TickPassesUntil(kran, [&] { return Received().size() >= bytes.size(); }));
            EXPECT_GT(host.MonotonicMs() - start, step.after);
            EXPECT_EQ(Received(), bytes);
        }
        ASSERT_TRUE(TickPassesUntil(kran, [&] { return !Started(kran, 0); }));
        ASSERT_TRUE(TickPassesUntil(kran, [&] { return kran.GetValveState(0).nCurrent == c.last; }));
        EXPECT_EQ(kran.GetValveState(0).nTarget, c.last);
        for (int i = 0; i < 20; ++i) host.Advance(50);
        host.Gui([&] { kran.Disconnect(); });
        EXPECT_EQ(Received(), bytes);
        Clear();
    }
}

TEST_F(ValveController, AutonomousWorkStartsTheRunsOfFreeLinkedChannelsOnly) {
    // The start commands reach the main window's handling: the channels record.
    mainWindow = std::make_unique<CDeviceCommands>(manager, nullptr, &log.log);
    KranValco& kran = Add("3");
    Patient(kran);
    kran.SetAutoWork(true);
    // Valve 0 waits for channel 0, which is not in use; valve 1 for channel
    // 1, which records; valve 2 for channels 2 and 3, in use and free.
    linked->GetChannel(0)->SetInUse(false);
    Start(*linked->GetChannel(1), "Короткий");
    ASSERT_TRUE(linked->GetChannel(1)->IsRecording());
    host.Gui([&] {
        for (const int c : {2, 3}) linked->GetChannel(c)->SetMethod(U("Короткий"), wxString(), 1, false);
    });
    Configure(kran, 0, 0, 0, 0, 1, {0});
    Configure(kran, 1, 0, 0, 0, 1, {1});
    Configure(kran, 2, 0, 0.01, 0.02, 1, {2, 3});
    Connect(kran);
    const int first = cmd::ID_CHANNEL_RECORD + 1 * 8;
    // The clock moves a step at a time behind the valves' passes: a clock
    // that a loaded machine let run past both of valve 2's times before its
    // next pass would have it switch there and back at once, which sends
    // nothing.
    ASSERT_TRUE(TickPassesUntil(kran, [&] { return Starts().size() >= 2; }));
    const std::vector<int> made = Starts();
    EXPECT_EQ(std::vector<int>(made.begin(), made.begin() + 2), (std::vector<int>{first + 2, first + 3}));
    EXPECT_FALSE(Started(kran, 0));
    EXPECT_FALSE(Started(kran, 1));
    EXPECT_TRUE(Eventually([&] { return linked->GetChannel(2)->IsRecording() && linked->GetChannel(3)->IsRecording(); }));
    // Valve 2 runs its times: the other position, then back; its channels
    // still record, so it waits for them.
    ASSERT_TRUE(TickPassesUntil(kran, [&] { return Received().find("2CC\r2CP\r") != std::string::npos; }));
    ASSERT_TRUE(TickPassesUntil(kran, [&] { return Received().find("2CC\r2CP\r2CW\r2CP\r") != std::string::npos; }));
    ASSERT_TRUE(TickPassesUntil(kran, [&] { return !Started(kran, 2); }));
    for (int i = 0; i < 20; ++i) host.Advance(50);
    EXPECT_EQ(Starts(), (std::vector<int>{first + 2, first + 3}));
    EXPECT_FALSE(Started(kran, 0));
    EXPECT_FALSE(Started(kran, 1));
    EXPECT_EQ(host.RunWindows(*linked->GetChannel(2)).size(), 1u);
}

TEST_F(ValveController, AValveStartsItsOwnInstrumentAfterTheDeviceListChanged) {
    // A device ahead of the controller and its instrument leaves the list:
    // the valve linked to the instrument follows it; the one linked to the
    // device that went loses its link and starts nothing.
    CSerialADC* ahead = manager.AddDevice(DeviceDemo);
    ASSERT_NE(ahead, nullptr);
    ahead->SetName(U("Уходит"));
    KranValco& kran = Add("2");  // device 1, its instrument device 2
    Patient(kran);
    kran.SetAutoWork(true);
    Configure(kran, 0, 0, 100, 200, 2, {0});
    Configure(kran, 1, 0, 100, 200, 0, {1});
    const size_t mark = LogMark();
    ASSERT_TRUE(host.Gui([&] { return manager.RemoveDevice(0); }));
    EXPECT_EQ(CountOf(LogSince(mark), "* Прибор 1: кран 2: связанный прибор 1 (Уходит) удалён из списка приборов, связь "
                                      "с ним снята"),
              1u)
        << LogSince(mark);
    Connect(kran);
    ASSERT_TRUE(TickPassesUntil(kran, [&] { return Started(kran, 0); }));
    for (int i = 0; i < 20; ++i) host.Advance(50);
    EXPECT_EQ(Starts(), std::vector<int>{cmd::ID_CHANNEL_RECORD + 1 * 8 + 0});
    EXPECT_FALSE(Started(kran, 1));
}

TEST_F(ValveController, WithoutAutonomousWorkTheValveFollowsTheLinkedChannelsStart) {
    KranValco& kran = Add("2");
    Configure(kran, 0, 0, 5, 6, 1, {0});
    Configure(kran, 1, 0, 5, 6, 0, {0});
    // Not connected: nothing is followed.
    host.Gui([&] { manager.NotifyRecordingStarted(1, 0); });
    EXPECT_FALSE(Started(kran, 0));
    Connect(kran);
    struct Case {
        int device, channel;
        bool started;
    };
    for (const Case c : {Case{1, 4, false}, Case{1, 1, false}, Case{2, 0, false}, Case{1, 0, true}}) {
        SCOPED_TRACE(c.channel);
        host.Gui([&] { manager.NotifyRecordingStarted(c.device, c.channel); });
        EXPECT_EQ(Started(kran, 0), c.started);
        EXPECT_FALSE(Started(kran, 1));
    }
    EXPECT_TRUE(Starts().empty());
}

TEST_F(ValveController, ThePortIs9600EightNoneOneAndAHangUpEndsTheLinkOnce) {
    KranValco& kran = Add("1");
    const size_t mark = LogMark();
    Connect(kran);
    ASSERT_TRUE(ReceivedAll("CW\rCP\r"));
    EXPECT_EQ(peer->LineSeen(), (CFakeInstrument::Line{9600, 8, 'N', 1, false, false}));
    const termios t = peer->LineSettings();
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    peer->Hangup();
    ASSERT_TRUE(TickUntil([&] { return !kran.IsConnected(); }));
    for (int i = 0; i < 20; ++i) host.Advance(50);
    // The loss is raised as the device's fault once the link is down.
    ASSERT_TRUE(Logged(mark, "! Прибор 1 (Кран Валко) Ошибка связи. COM5 ("));
    const std::string text = LogSince(mark);
    EXPECT_EQ(CountOf(text, "не работает"), 1u) << text;
    // The threads have left: connecting again finds the port.
    NewPeer();
    Connect(kran);
    ASSERT_TRUE(ReceivedAll("CW\rCP\r"));
}

TEST_F(ValveController, TheRegistryValuesComeBackAsTheyWereSaved) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string old = saved ? saved : "C";
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    KranValco& kran = Add("3");
    kran.SetAutoWork(true);
    Configure(kran, 0, 1, 0.5, 1.25, 1, {0, 3});
    Configure(kran, 1, 0, 2, 0, 0, {1});
    Configure(kran, 2, 1, 0.01, 12.75, 1, {2});
    ASSERT_TRUE(manager.SaveDevices());
    {
        CRegKey key;
        ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(0)));
        wxString text;
        RegReadString(text, key, "Time10");
        EXPECT_EQ(text, "0.500000");
        RegReadString(text, key, "Time22");
        EXPECT_EQ(text, "12.750000");
        RegReadString(text, key, "DopParam");
        EXPECT_EQ(text, "3");
        EXPECT_EQ(RegReadDword(key, "KranValcoAutoWork", 9), 1u);
        EXPECT_EQ(RegReadDword(key, "Channels30", 9), 1u);  // channel 3 of valve 0
        EXPECT_EQ(RegReadDword(key, "Channels03", 9), 9u);  // no valve 3
        EXPECT_EQ(RegReadDword(key, "Channels12", 9), 0u);
        EXPECT_EQ(RegReadDword(key, "Position2", 9), 1u);
        EXPECT_EQ(RegReadDword(key, "DeviceIndex1", 9), 0u);
    }
    CValveManager again(&store);
    again.Load();
    auto* loaded = dynamic_cast<KranValco*>(again.GetDevice(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetValveCount(), 3);
    EXPECT_TRUE(loaded->GetAutoWork());
    EXPECT_EQ(loaded->GetComPort(), kPort);
    std::vector<KranValco::KranValcoConfig> before, after;
    kran.WithConfig([&](bool&, std::vector<KranValco::KranValcoConfig>& v) { before = v; });
    loaded->WithConfig([&](bool&, std::vector<KranValco::KranValcoConfig>& v) { after = v; });
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].DeviceIndex, before[i].DeviceIndex);
        EXPECT_EQ(std::vector<int>(after[i].Channels, after[i].Channels + 4),
                  std::vector<int>(before[i].Channels, before[i].Channels + 4));
        EXPECT_EQ(after[i].Position, before[i].Position);
        EXPECT_DOUBLE_EQ(after[i].Time1, before[i].Time1);
        EXPECT_DOUBLE_EQ(after[i].Time2, before[i].Time2);
    }
    again.SaveAndDeleteDevices();
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST_F(ValveController, ThreadsTheWindowThreadAndDisconnectMeetWithoutARace) {
    KranValco& kran = Add("3");
    kran.SetAutoWork(true);
    Configure(kran, 0, 0, 0, 0.001, 1, {0});
    Configure(kran, 1, 1, 0.001, 0, 1, {1, 2});
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        Connect(kran);
        for (int i = 0; i < 12; ++i) {
            // The settings sheet's OK: a new start position and times.
            Configure(kran, 2, (round + i) % 2, 0.001 * i, 0.002, 1, {i % 4});
            host.Gui([&] { kran.SetAutoWork(i % 3 != 0); });
            host.Gui([&] { manager.NotifyRecordingStarted(1, i % 4); });
            host.Advance(40);
            (void)kran.GetValveState(i % 3);
        }
        if (round % 2) {
            // A start command in the main window's queue when Disconnect comes.
            host.PostToGui([&] { kran.Disconnect(); });
            for (int i = 0; i < 5; ++i) host.Advance(50);
            host.Drain();
        } else {
            host.Gui([&] { kran.Disconnect(); });
        }
        EXPECT_FALSE(kran.IsConnected());
    }
}

}  // namespace
