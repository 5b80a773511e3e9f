// The HT3100A autosampler against a sampler played on a loopback TCP peer,
// linked to a four-channel test instrument: connecting, runs over the
// cyclic list with per-vial injections and methods, the device's
// complaints, the exchange lines, a closed or silent connection,
// disconnecting, the peer's text in the log and the registry values.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <mutex>

#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "devices/DeviceAlarm.h"
#include "devices/LinkTrouble.h"
#include "helpers/KindScope.h"
#include "helpers/LoopbackPeer.h"
#include "samplers/ht/HtPages.h"
#include "samplers/SamplerTest.h"

namespace {

using namespace sampler_test;

// A frame of the protocol made apart from the driver: "$", the header, L,
// the data bytes as digits (or raw text), the check, CR.
std::string FrameOf(int command, int errors, int mode, const std::string& body) {
    char head[32];
    std::snprintf(head, sizeof head, "$%02X%02X00%02X00%04X", command, errors, mode,
                  16 + static_cast<int>(body.size()));
    std::string text = std::string(head) + body;
    int check = 0;
    for (size_t i = 1; i < text.size(); ++i) check ^= static_cast<unsigned char>(text[i]);
    char tail[4];
    std::snprintf(tail, sizeof tail, "%02X", check);
    return text + tail + "\r";
}

std::string Frame(int command, int errors, int mode, const std::vector<int>& data) {
    std::string body;
    char part[4];
    for (const int d : data) {
        std::snprintf(part, sizeof part, "%02X", d);
        body += part;
    }
    return FrameOf(command, errors, mode, body);
}

// The sampler's side: answers every request in its mode; the take (6)
// gives one reply in the injection mode 40, then the sampler waits (0).
struct CSamplerPlay {
    std::mutex lock;
    int mode = 0;
    std::map<int, int> rejectOnce;    // command -> error byte 1 of its next reply
    std::map<int, int> rejectAlways;  // command -> error byte 1 of every reply
    std::set<int> badCheckOnce;     // commands whose next reply carries a wrong check
    int tray = 0x10;                // the tray code of the reply to 17
    std::atomic<bool> silent{false};  // set by the test while the peer answers
    std::vector<std::string> pollReplies;  // given to the next status polls instead

    std::string Answer(std::string_view request) {
        std::lock_guard<std::mutex> guard(lock);
        if (silent) return std::string();
        const int command = CommandOf(request);
        if (command == 29 && !pollReplies.empty()) {
            const std::string reply = pollReplies.front();
            pollReplies.erase(pollReplies.begin());
            return reply;
        }
        int errors = 0;
        if (auto it = rejectOnce.find(command); it != rejectOnce.end()) {
            errors = it->second;
            rejectOnce.erase(it);
        } else if (auto always = rejectAlways.find(command); always != rejectAlways.end()) {
            errors = always->second;
        }
        std::vector<int> data;
        if (command == 3) data = {5, 1, 'H', 'T', '3', '1', 'A'};
        if (command == 17) data = {1, 0, 2, 0, 0, 0, 0, 0, tray};
        const int answerMode = command == 6 && !errors ? 40 : mode;
        std::string reply = Frame(command, errors, answerMode, data);
        if (badCheckOnce.erase(command) > 0) {
            // The check digits of another value.
            const int check = std::stoi(reply.substr(reply.size() - 3, 2), nullptr, 16) ^ 0x5A;
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", check);
            reply.replace(reply.size() - 3, 2, digits);
        }
        return reply;
    }
};

class HT3100ASampler : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        AnswerBy(peer.Script(), "\r", play);
        log.log.Start();
        manager.SetCommandSink([this](int id) { OnCommand(id); });
        WriteRateMethod("Короткий", 0.1f, 10.0f);
    }
    void TearDown() override {
        DisconnectAll(manager);
        manager.SaveAndDeleteDevices();
        GetProgrammSetup().SetAccessLevel(m_nSavedLevel);
        RecordingTest::TearDown();
    }
    virtual void OnCommand(int id) {
        std::lock_guard<std::mutex> guard(commandLock);
        commands.push_back({id, peer.Script().Requests().size()});
        if (id < cmd::ID_CHANNEL_RECORD || id >= cmd::ID_CHANNEL_RECORD + 80) return;
        started.push_back(StartedBy(manager, id));
        if (onStart) std::exchange(onStart, nullptr)();
    }

    // The sampler (device 0) at the peer's port, the instrument (device 1) with its channels in use.
    HT3100A& Add(const char* address = CLoopbackPeer::kAddress) {
        auto* sampler = dynamic_cast<HT3100A*>(manager.AddDevice(DeviceHT3100A));
        EXPECT_NE(sampler, nullptr);
        sampler->SetDopParam(address);
        sampler->SetTcpPort(peer.Port());
        sampler->SetMessageLog(&log.log);
        linked = dynamic_cast<CTestDevice*>(manager.AddDevice(DeviceDemo));
        EXPECT_NE(linked, nullptr);
        EXPECT_EQ(host.Gui([&] { return linked->Connect(); }), ConnectOk);
        for (int c = 0; c < 4; ++c) linked->GetChannel(c)->SetInUse(true);
        HT3100A::HT3100AConfig& config = *sampler->GetUserConfig();
        config.DeviceIndex = 1;
        config.StartChannelBits[0] = 1;
        config.StartChannelBits[1] = 2;
        return *sampler;
    }
    // Connects on the GUI thread. When the peer answers, the clock stands
    // until the probe's reply has left: the probe waits on the host's clock,
    // which would otherwise run out ahead of a peer held up on a busy machine.
    int Connect(HT3100A& sampler, bool answers = true) {
        const size_t sent = peer.Sent().size();
        std::atomic<int> result{-1};
        host.PostToGui([&] { result = sampler.Connect(); });
        if (answers) EXPECT_TRUE(peer.WaitFor([&] { return peer.Sent().size() > sent; }));
        EXPECT_TRUE(TickUntil([&] { return result >= 0; }));
        return result;
    }
    // Moves the host's clock on 100 ms at a time while the peer is quiet
    // (its replies made and sent) until the condition holds.
    bool TickUntil(const std::function<bool()>& done) {
        return Eventually([&] {
            if (peer.Quiet()) host.Advance(100);
            return done();
        });
    }
    // Connected, the link started and a status poll went out after it.
    void Linked(HT3100A& sampler) {
        ASSERT_EQ(Connect(sampler), ConnectOk);
        ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 1 && Count(17) >= 1 && Count(29) >= 1; }));
    }
    int Count(int command, size_t from = 0) {
        const auto requests = peer.Script().Requests();
        int n = 0;
        for (size_t i = from; i < requests.size(); ++i) n += CommandOf(requests[i]) == command;
        return n;
    }
    std::vector<Started> Starts() {
        std::lock_guard<std::mutex> guard(commandLock);
        return started;
    }
    bool Logged(const std::string& text) { return log.Utf8Text().find(text) != std::string::npos; }

    int m_nSavedLevel = GetProgrammSetup().GetAccessLevel();
    // The kind as the program registers it: on the network at its port.
    CKindScope kind{{DeviceHT3100A, GetDeviceKindName(DeviceHT3100A), false, [] { return std::make_unique<HT3100A>(); },
                     HT3100A::kDefaultPort}};
    TempDir logDir;
    CTestLog log{logDir};
    CDeviceAlarmTexts alarm;  // a test's for its sampler's faults: alive until the devices have gone
    CSamplerPlay play;
    CLoopbackPeer peer;
    CSamplerManager manager{&store};
    CTestDevice* linked = nullptr;
    std::mutex commandLock;
    std::vector<Started> started;
    std::function<void()> onStart;  // once, while the sampler waits for its first start command
    struct Command {
        int id;
        size_t requestsBefore;  // requests the peer had when the main window got it
    };
    std::vector<Command> commands;
};

TEST_F(HT3100ASampler, ConnectResults) {
    // A good peer: the probe is command 3 with CR alone.
    HT3100A& sampler = Add();
    EXPECT_EQ(Connect(sampler), ConnectOk);
    ASSERT_TRUE(peer.WaitFor([&] { return !peer.Script().Requests().empty(); }));
    EXPECT_EQ(peer.Script().Requests()[0], "$03000000000010" + Frame(3, 0, 0, {}).substr(15, 2) + "\r");
    EXPECT_EQ(peer.Script().Requests()[0].size(), 18u);
    host.Gui([&] { sampler.Disconnect(); });

    // Not an address: refused without an attempt.
    const int before = peer.Connections();
    sampler.SetDopParam("abc");
    EXPECT_EQ(Connect(sampler, false), 2);
    EXPECT_EQ(peer.Connections(), before);
    EXPECT_TRUE(Logged("! Прибор 1: HT3100A - Невозможно подключиться к дозатору abc:" +
                       std::to_string(peer.Port()) + ": это не IPv4-адрес"));

    // Nothing listening.
    sampler.SetDopParam(CLoopbackPeer::kAddress);
    peer.Refuse(true);
    EXPECT_EQ(Connect(sampler, false), 2);
    EXPECT_TRUE(Logged("Невозможно подключиться к дозатору 127.0.0.1:" + std::to_string(peer.Port()) +
                       ": подключение отвергнуто"));
    EXPECT_EQ(sampler.GetLinkText(), wxString::FromUTF8("127.0.0.1:" + std::to_string(peer.Port())));

    // A port written after the address is the one connected to.
    peer.Refuse(false);
    sampler.SetTcpPort(HT3100A::kDefaultPort);
    sampler.SetDopParam(wxString::FromUTF8("127.0.0.1:" + std::to_string(peer.Port())));
    EXPECT_EQ(Connect(sampler), ConnectOk);
    host.Gui([&] { sampler.Disconnect(); });
    sampler.SetTcpPort(peer.Port());
    sampler.SetDopParam(CLoopbackPeer::kAddress);
    peer.Refuse(false);

    // A peer that accepts and stays silent.
    play.silent = true;
    EXPECT_EQ(Connect(sampler, false), ConnectNoAnswer);
    EXPECT_FALSE(sampler.IsConnected());
}

TEST_F(HT3100ASampler, TheRunWalksTheListCyclicallyAndUnmarksInjectedVials) {
    struct Case {
        const char* what;
        bool variousRepeat;
        std::vector<int> marked;
        std::map<int, int> repeats;  // per vial, with VariousRepeat
        int markDuring;              // marked when the first start came (-1: none)
        std::vector<Started> starts;
    };
    const auto name = [](int i) { return wxString::Format(wxString::FromUTF8("Проба №%d"), i); };
    const Case cases[] = {
        {"3 then 7", false, {3, 7}, {}, -1, {{0, 1, 3, name(3)}, {0, 1, 7, name(7)}}},
        {"2 marked during 7 wraps", false, {7}, {}, 2, {{0, 1, 7, name(7)}, {0, 1, 2, name(2)}}},
        {"a vial of 0 injections once", true, {4, 5}, {{4, 0}, {5, 2}},
         -1, {{0, 1, 4, name(4)}, {0, 1, 5, name(5)}, {0, 2, 5, name(5)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HT3100A& sampler = Add();
        sampler.GetUserConfig()->Repeat = 1;
        sampler.GetUserConfig()->VariousRepeat = c.variousRepeat;
        Linked(sampler);
        ASSERT_EQ(sampler.GetSampleCount(), 15);
        for (int i = 0; i < 15; ++i) sampler.SetSampleName(i, name(i));
        for (const int i : c.marked) sampler.SetSampleInWork(i, true);
        for (const auto& [vial, n] : c.repeats) sampler.SetSampleRepeat(vial, n);
        if (c.markDuring >= 0) onStart = [&] { sampler.SetSampleInWork(c.markDuring, true); };
        host.Gui([&] { sampler.Start(); });
        ASSERT_TRUE(TickUntil([&] { return Starts().size() >= c.starts.size() && sampler.GetRunState() == 1; }));
        EXPECT_EQ(Starts(), c.starts);
        EXPECT_EQ(sampler.GetCurrentIndex(), -1);
        // No vial left: the window shows none.
        const HTLiveTexts texts = HTLiveTexts::Of(sampler);
        EXPECT_TRUE(texts.vial.empty() && texts.injection.empty());
        EXPECT_EQ(texts.runState, HT3100A::GetRunStateName(1));
        for (int i = 0; i < 15; ++i) EXPECT_FALSE(sampler.IsSampleInWork(i)) << i;
        DisconnectAll(manager);
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });
        std::lock_guard<std::mutex> guard(commandLock);
        started.clear();
    }
}

TEST_F(HT3100ASampler, GasEconomyIsWokenAndTheRunWaits) {
    HT3100A& sampler = Add();
    Linked(sampler);
    linked->SetState(StateGasEconomy);
    sampler.SetSampleInWork(0, true);
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return linked->GetState() == StateAfterGasEconomy; }));
    EXPECT_EQ(sampler.GetRunState(), 5);
    EXPECT_EQ(Count(6), 0);
    linked->SetState(StateReady);
    ASSERT_TRUE(TickUntil([&] { return Starts().size() == 1 && sampler.GetRunState() == 1; }));
}

TEST_F(HT3100ASampler, ComplaintsOfTheSampler) {
    // A checksum flag on 19: the line, and 19 goes again.
    HT3100A& sampler = Add();
    Linked(sampler);
    sampler.SetSampleInWork(0, true);
    {
        std::lock_guard<std::mutex> guard(play.lock);
        play.rejectOnce[19] = 1;
    }
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return Count(19) == 2 && sampler.GetRunState() == 1; }));
    EXPECT_TRUE(Logged("! Прибор 1: HT3100A - Ошибка контрольной суммы в отправленной посылке"));

    // "Cannot be done" on the link's 17 empties the set: 2 never goes.
    host.Gui([&] { sampler.Disconnect(); });
    {
        std::lock_guard<std::mutex> guard(play.lock);
        play.rejectOnce[17] = 4;
    }
    const size_t from = peer.Script().Requests().size();
    ASSERT_EQ(Connect(sampler), ConnectOk);
    ASSERT_TRUE(TickUntil([&] { return Count(29, from) >= 3; }));
    EXPECT_TRUE(Logged("! Прибор 1: HT3100A - Команду невозможно выполнить"));
    EXPECT_EQ(Count(17, from), 1);
    EXPECT_EQ(Count(2, from), 0);
}

TEST_F(HT3100ASampler, RunParametersRefusedForGoodStopTheRunWithAFault) {
    // The sampler refuses 19 on every try: it is sent a bounded number of
    // times (once when it cannot be done), then the run stops with a line
    // and a fault that name what was refused, the vial keeps its mark, no
    // sample is taken and the sampler is only polled from then on.
    struct Case {
        const char* what;
        int flag;
        int sends;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong data", 16, 3, "Неправильные данные в переданной посылке"},
        {"checksum", 1, 3, "Ошибка контрольной суммы в отправленной посылке"},
        {"cannot be done", 4, 1, "Команду невозможно выполнить"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HT3100A& sampler = Add();
        Linked(sampler);
        const size_t logFrom = log.Utf8Text().size();
        const size_t from = peer.Script().Requests().size();
        sampler.SetSampleInWork(0, true);
        {
            std::lock_guard<std::mutex> guard(play.lock);
            play.rejectAlways = {{19, c.flag}};
        }
        host.Gui([&] { sampler.Start(); });
        ASSERT_TRUE(TickUntil([&] { return Count(19, from) >= c.sends && sampler.GetRunState() == 1; }));
        // Long enough for many more tries, were they made.
        const size_t settled = peer.Script().Requests().size();
        ASSERT_TRUE(TickUntil([&] { return Count(29, settled) >= 5; }));
        EXPECT_EQ(Count(19, from), c.sends);
        EXPECT_EQ(Count(6, from), 0);
        // The sampler is told to stop after the last refusal.
        const auto requests = peer.Script().Requests();
        size_t last19 = 0, last10 = 0;
        for (size_t i = from; i < requests.size(); ++i) {
            if (CommandOf(requests[i]) == 19) last19 = i;
            if (CommandOf(requests[i]) == 10) last10 = i;
        }
        EXPECT_GT(last10, last19);
        EXPECT_EQ(sampler.GetRunState(), 1);
        EXPECT_TRUE(sampler.IsSampleInWork(0));
        EXPECT_TRUE(Starts().empty());
        const std::string text = log.Utf8Text().substr(logFrom);
        const std::string line = "! Прибор 1: HT3100A - Дозатор не принял параметры запуска (команда 19)";
        EXPECT_EQ(CountOf(text, line), 1u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find("Серия остановлена"), std::string::npos) << text;
        const auto faults = sampler.GetErrorList().GetFaults();
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].GetCode(), 45);
        EXPECT_TRUE(faults[0].GetText().Contains(wxString::FromUTF8("HT3100A не принял параметры запуска (команда 19)")))
            << faults[0].GetText();
        EXPECT_TRUE(faults[0].GetText().Contains(wxString::FromUTF8(c.reason))) << faults[0].GetText();

        // Accepted again, the next start runs through.
        {
            std::lock_guard<std::mutex> guard(play.lock);
            play.rejectAlways.clear();
        }
        host.Gui([&] { sampler.Start(); });
        ASSERT_TRUE(TickUntil([&] { return Starts().size() == 1 && sampler.GetRunState() == 1; }));
        DisconnectAll(manager);
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });
        std::lock_guard<std::mutex> guard(commandLock);
        started.clear();
    }
}

TEST_F(HT3100ASampler, AReplyWithABadCheckIsLoggedOnceAndItsRequestSentAgain) {
    HT3100A& sampler = Add();
    Linked(sampler);
    const size_t from = peer.Script().Requests().size();
    {
        std::lock_guard<std::mutex> guard(play.lock);
        play.badCheckOnce.insert(11);
    }
    sampler.QueueCommand(11);
    ASSERT_TRUE(TickUntil([&] { return Count(11, from) == 2 && Count(29, from) >= 2; }));
    EXPECT_EQ(CountOf(log.Utf8Text(), "! Прибор 1: HT3100A - Ошибка CRC в посылке от дозатора"), 1u) << log.Utf8Text();
    EXPECT_EQ(Count(11, from), 2);
}

TEST_F(HT3100ASampler, EveryVialOfALargeTrayIsKeptThroughSaveAndLoad) {
    const auto name = [](int i) { return wxString::Format(wxString::FromUTF8("Проба-%d"), i); };
    for (const auto& [tray, size] : {std::pair{0x40, 40}, std::pair{0x99, 110}}) {
        SCOPED_TRACE(size);
        play.tray = tray;
        HT3100A& sampler = Add();
        sampler.GetUserConfig()->VariousMethod = true;
        sampler.GetUserConfig()->VariousRepeat = true;
        size_t from = peer.Script().Requests().size();
        ASSERT_EQ(Connect(sampler), ConnectOk);
        ASSERT_TRUE(TickUntil([&] { return Count(17, from) >= 1 && sampler.GetSampleCount() == size; }));
        std::vector<HT3100A::HT3100AOneSample> vials;
        for (int i = 0; i < size; ++i) {
            sampler.SetSampleName(i, name(i));
            sampler.SetSampleInWork(i, i % 3 == 0);
            sampler.SetSampleMethod(i, wxString::Format(wxString::FromUTF8("Метод %d"), i % 7));
            sampler.SetSampleRepeat(i, 1 + i % 4);
            vials.push_back(sampler.GetSample(i));
        }
        DisconnectAll(manager);
        ASSERT_TRUE(manager.SaveDevices());
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });

        // Loaded before the sampler tells its tray: the first fifteen shown,
        // the others kept; linked again, the tray shows them all.
        CSamplerManager again(&store);
        again.Load();
        auto* loaded = dynamic_cast<HT3100A*>(again.GetDevice(0));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetSampleCount(), 15);
        EXPECT_EQ(loaded->GetSample(14), vials[14]);
        loaded->SetTcpPort(peer.Port());
        loaded->SetMessageLog(&log.log);
        from = peer.Script().Requests().size();
        ASSERT_EQ(Connect(*loaded), ConnectOk);
        ASSERT_TRUE(TickUntil([&] { return Count(17, from) >= 1 && loaded->GetSampleCount() == size; }));
        for (int i = 0; i < size; ++i) EXPECT_EQ(loaded->GetSample(i), vials[i]) << i;
        host.Gui([&] { loaded->Disconnect(); });
        again.SaveAndDeleteDevices();
    }
}

TEST_F(HT3100ASampler, StatusPollsStayOutOfTheLogBelowLevelThree) {
    for (const int level : {2, 3}) {
        SCOPED_TRACE(level);
        GetProgrammSetup().SetAccessLevel(level);
        const size_t logFrom = log.Utf8Text().size();
        const size_t from = peer.Script().Requests().size();
        HT3100A& sampler = Add();
        ASSERT_EQ(Connect(sampler), ConnectOk);
        ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 1 && Count(29, from) >= 2; }));
        host.Gui([&] { sampler.Disconnect(); });
        const std::string text = log.Utf8Text().substr(logFrom);
        const std::string poll = Frame(29, 0, 0, {});
        const auto has = [&](const std::string& part) { return text.find(part) != std::string::npos; };
        EXPECT_EQ(has("Отправка: " + poll.substr(0, poll.size() - 1)), level == 3);
        EXPECT_EQ(has("Получено: " + poll.substr(0, poll.size() - 1)), level == 3);
        EXPECT_TRUE(has("  Прибор 1: HT3100A - Отправка: $110000000000"));
        EXPECT_TRUE(has("  Прибор 1: HT3100A - Получено: $1100000000"));
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });
    }
}

TEST_F(HT3100ASampler, EachVialsMethodGoesToTheLinkedChannelsFirst) {
    HT3100A& sampler = Add();
    sampler.GetUserConfig()->VariousMethod = true;
    sampler.GetUserConfig()->StartChannelBits[0] = 0b101;
    Linked(sampler);
    sampler.SetSampleInWork(1, true);
    sampler.SetSampleMethod(1, wxString::FromUTF8("Короткий"));
    const size_t from = peer.Script().Requests().size();
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return Starts().size() == 2 && sampler.GetRunState() == 1; }));
    std::vector<int> applied;
    size_t before19 = 0;
    const auto requests = peer.Script().Requests();
    for (size_t i = from; i < requests.size() && !before19; ++i)
        if (CommandOf(requests[i]) == 19 || CommandOf(requests[i]) == 7) before19 = i;
    std::lock_guard<std::mutex> guard(commandLock);
    for (const Command& c : commands) {
        if (c.id < cmd::ID_CHANNEL_APPLY_METHOD || c.id >= cmd::ID_CHANNEL_APPLY_METHOD + 80) continue;
        applied.push_back(c.id - cmd::ID_CHANNEL_APPLY_METHOD);
        EXPECT_LE(c.requestsBefore, before19);
    }
    EXPECT_EQ(applied, (std::vector<int>{8, 10}));
    EXPECT_TRUE(linked->GetChannel(2)->GetMethodPath().Contains(wxString::FromUTF8("Короткий")));
}

TEST_F(HT3100ASampler, PowerOnRestartsTheLink) {
    HT3100A& sampler = Add();
    Linked(sampler);
    const size_t from = peer.Script().Requests().size();
    peer.Send(std::string("\0\1\1\1\1\1\1\1\r", 9));
    ASSERT_TRUE(TickUntil([&] { return Logged("  Прибор 1: HT3100A - Первоначальное включение дозатора"); }));
    ASSERT_TRUE(TickUntil([&] { return Count(17, from) >= 1 && sampler.GetRunState() == 1; }));
    EXPECT_TRUE(Logged("  Прибор 1: HT3100A - Переход в режим Инициализация"));
}

TEST_F(HT3100ASampler, ASilentSamplerIsAskedAgainThenTheLinkEndsKeepingWhatWasDone) {
    // Vials 4 and 8 in work; the sampler falls silent after the first injection.
    HT3100A& sampler = Add();
    sampler.GetErrorList().SetAlarmTexts(&alarm);
    Linked(sampler);
    sampler.SetSampleInWork(3, true);
    sampler.SetSampleInWork(7, true);
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return Starts().size() == 1 && sampler.GetRunState() == 4; }));
    const size_t mark = log.Utf8Text().size();
    {
        std::lock_guard<std::mutex> guard(play.lock);
        play.silent = true;
    }
    ASSERT_TRUE(TickUntil([&] { return !sampler.IsConnected(); }));
    // Three requests without a reply, a second each on the clock.
    EXPECT_EQ(AskedInVain(peer, "\r"), 3);
    ASSERT_TRUE(WaitUntil([&] { return !sampler.GetErrorList().GetFaults().empty(); }));
    const std::vector<CErrorOne> faults = sampler.GetErrorList().GetFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].GetCode(), CSerialADC::kFaultNoData);
    const wxString place = wxString::FromUTF8("127.0.0.1:" + std::to_string(peer.Port()));
    const wxString lost = U("Ошибка связи - данные не поступают. ") + place +
                          U(": дозатор не ответил ни на один из 3 запросов подряд, без ответа ");
    const wxString full = faults[0].GetFullText();
    EXPECT_TRUE(full.StartsWith(lost)) << full;
    EXPECT_GE(std::atof(full.substr(lost.size()).utf8_string().c_str()), 3.0) << full;
    EXPECT_TRUE(full.EndsWith(U(" с. Серия остановлена на виале 8 «Проба 8», ввод 1 из 1; введённые виалы сняты с "
                                "работы, в работе осталось виал: 1. Прибор отключён. ") +
                              LinkAdvice(LinkKind::Network)))
        << full;
    // One line for the silence, one for the loss.
    const std::string text = log.Utf8Text().substr(mark);
    EXPECT_EQ(CountOf(text, "! Прибор 1: HT3100A - Нет ответа от дозатора"), 1u) << text;
    EXPECT_EQ(CountOf(text, "Ошибка связи"), 1u) << text;
    EXPECT_TRUE(alarm.GetDeviceText(0).Contains(place));
    // The vial injected has lost its mark, the next keeps it; the window
    // says the sampler is not connected.
    EXPECT_FALSE(sampler.IsSampleInWork(3));
    EXPECT_TRUE(sampler.IsSampleInWork(7));
    EXPECT_EQ(sampler.GetRunState(), 1);
    EXPECT_EQ(HTLiveTexts::Of(sampler).runState, CSerialADC::NotConnectedText());
}

TEST_F(HT3100ASampler, TheSamplerHangingUpMidRunIsLoggedHoweverItEnds) {
    // Closed at once (reset by the system when a request of ours is still
    // unread), reset, or reset right after a reply, so that the next send
    // may be the first to meet it: the same line, the link down, the
    // instrument and the marks left alone, and it connects again.
    const std::function<void(CLoopbackPeer&)> hangUps[] = {
        [](CLoopbackPeer& p) { p.Hangup(); },
        [](CLoopbackPeer& p) { p.Hangup(true); },
        [](CLoopbackPeer& p) { p.Script().SetHangUp({.exchanges = 1, .reset = true}); },
    };
    for (size_t k = 0; k < std::size(hangUps); ++k) {
        SCOPED_TRACE(k);
        HT3100A& sampler = Add();
        Linked(sampler);
        const int drops = peer.Drops();
        sampler.SetSampleInWork(0, true);
        host.Gui([&] { sampler.Start(); });
        ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 4; }));
        hangUps[k](peer);
        ASSERT_TRUE(TickUntil([&] { return !sampler.IsConnected(); }));
        // The peer counts its drop on its own thread, maybe after the sampler saw it.
        EXPECT_TRUE(TickUntil([&] { return peer.Drops() >= drops + 1; }));
        EXPECT_EQ(peer.Drops(), drops + 1);
        const std::string text = log.Utf8Text();
        EXPECT_EQ(CountOf(text, "  Прибор 1: HT3100A - Соединение закрыто дозатором"), k + 1) << text;
        EXPECT_EQ(CountOf(text, "! Прибор 1: HT3100A - Ошибка"), 0u) << text;
        // The device's fault, with where the series stopped.
        ASSERT_TRUE(WaitUntil([&] { return !sampler.GetErrorList().GetFaults().empty(); }));
        const std::vector<CErrorOne> faults = sampler.GetErrorList().GetFaults();
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].GetCode(), CSerialADC::kFaultLink);
        EXPECT_TRUE(faults[0].GetText().Contains(U(": дозатор закрыл соединение. Серия остановлена на виале 1 «Проба "
                                                   "1», ввод 1 из 1; ")))
            << faults[0].GetText();
        EXPECT_EQ(sampler.GetRunState(), 1);
        EXPECT_TRUE(linked->IsConnected());
        EXPECT_TRUE(sampler.IsSampleInWork(0));
        EXPECT_EQ(Connect(sampler), ConnectOk);
        DisconnectAll(manager);
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });
    }
}

TEST_F(HT3100ASampler, DisconnectOnTheWindowThreadGivesUpAMethodInFlight) {
    HT3100A& sampler = Add();
    sampler.GetUserConfig()->VariousMethod = true;
    Linked(sampler);
    sampler.SetSampleInWork(0, true);
    sampler.SetSampleMethod(0, wxString::FromUTF8("Короткий"));
    std::atomic<bool> disconnected{false};
    // The method command can only wait in the busy window thread's queue.
    DisconnectWhileBusy(host, [&] { sampler.Start(); }, sampler, disconnected);
    ASSERT_TRUE(TickUntil([&] { return disconnected.load(); }));
    host.Drain();
    EXPECT_FALSE(sampler.IsConnected());
    std::lock_guard<std::mutex> guard(commandLock);
    EXPECT_TRUE(commands.empty());
}

TEST_F(HT3100ASampler, PeerTextIsLoggedEscapedAndWhole) {
    GetProgrammSetup().SetAccessLevel(3);
    HT3100A& sampler = Add();
    Linked(sampler);
    const std::string odd = FrameOf(29, 0, 0, "\n\a");
    const std::string longest = FrameOf(29, 0, 0, std::string(238, '7'));
    ASSERT_EQ(longest.size(), 256u);
    {
        std::lock_guard<std::mutex> guard(play.lock);
        play.pollReplies = {odd, longest};
    }
    ASSERT_TRUE(TickUntil([&] { return Logged("Получено: " + odd.substr(0, 15) + "\\x0A\\x07" + odd.substr(17, 2) + "\r\n"); }))
        << log.Utf8Text();
    ASSERT_TRUE(TickUntil([&] { return Logged("Получено: " + longest.substr(0, 255) + "\r\n"); })) << log.Utf8Text();
    (void)sampler;
}

TEST_F(HT3100ASampler, RegistryRoundTrip) {
    HT3100A& sampler = Add();
    HT3100A::HT3100AConfig& c = *sampler.GetUserConfig();
    c.CLNCOUNT = 0x21;
    c.CLNMODE = 0x30;
    c.SetHandWashVolume(12.5);
    c.HandWashCount = 4;
    c.POSVOL = 700;
    c.Repeat = 2;
    c.VariousMethod = true;
    c.VariousRepeat = true;
    sampler.SetSampleName(14, wxString::FromUTF8("Бензин"));
    sampler.SetSampleInWork(14, true);
    sampler.SetSampleMethod(14, wxString::FromUTF8("Короткий"));
    sampler.SetSampleRepeat(14, 3);
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\HT3100A"));
    sampler.SaveSettings(key);
    EXPECT_EQ(RegReadDword(key, "CLNCOUNT_pre", 0), 2u);
    EXPECT_EQ(RegReadDword(key, "CLNCOUNT_post", 0), 1u);
    EXPECT_EQ(RegReadDword(key, "CLNMODE_pre", 0), 3u);
    EXPECT_EQ(RegReadDword(key, "HandWashVolume", 0), 1250u);
    EXPECT_EQ(RegReadDword(key, "VariousRepeat", 0), 1u);

    HT3100A loaded;
    loaded.LoadSettings(key);
    const HT3100A::HT3100AConfig& l = *loaded.GetUserConfig();
    EXPECT_EQ(l.CLNCOUNT, 0x21);
    EXPECT_EQ(l.CLNMODE, 0x30);
    EXPECT_EQ(l.GetHandWashVolume(), 12.5);
    EXPECT_EQ(l.HandWashCount, 4);
    EXPECT_EQ(l.POSVOL, 700);
    EXPECT_EQ(l.Repeat, 2);
    EXPECT_TRUE(l.VariousMethod && l.VariousRepeat);
    ASSERT_EQ(loaded.GetSampleCount(), 15);
    EXPECT_EQ(loaded.GetSample(14), sampler.GetSample(14));
    EXPECT_EQ(loaded.GetSample(3).name, wxString::FromUTF8("Проба 4"));

    // Missing values read their defaults.
    CRegKey empty;
    ASSERT_TRUE(empty.Create(store, "Software\\Test\\Empty"));
    HT3100A fresh;
    fresh.LoadSettings(empty);
    const HT3100A::HT3100AConfig& f = *fresh.GetUserConfig();
    EXPECT_EQ(f.GetHandWashVolume(), 5.0);
    EXPECT_EQ(f.HandWashCount, 3);
    EXPECT_EQ(f.Repeat, 3);
    EXPECT_EQ(f.CLNCOUNT, 0x11);
    // The dose and the draw speed as made: a speed of 0 would refuse itself.
    EXPECT_EQ(f.VOLSAMP, 100);
    EXPECT_EQ(f.AspSpeed, 100);
}

TEST(HT3100ANames, ModeAndRunStateNames) {
    EXPECT_EQ(HT3100A::GetModeName(40), wxString::FromUTF8("Подача сигнала дозирования"));
    EXPECT_EQ(HT3100A::GetModeName(2), wxString::FromUTF8("Выход за границу \u2013 В режиме ожидания"));
    EXPECT_EQ(HT3100A::GetModeName(69), wxString::FromUTF8("Автоматическое выполнение \u2013 Чтение RFID"));
    EXPECT_EQ(HT3100A::GetModeName(70), wxString::FromUTF8("Неизвестный режим"));
    EXPECT_EQ(HT3100A::GetRunStateName(4), wxString::FromUTF8("Ожидание загрузки метода в прибор"));
    EXPECT_EQ(HT3100A::GetRunStateName(8), wxString::FromUTF8("Ожидание дозирования"));
}

}  // namespace
