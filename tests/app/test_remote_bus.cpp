// Remote control on a private D-Bus bus: a python3-dbus peer sends the
// requests, the program's bus hands them to a device manager with two fake
// devices (0 and 1) and the demo device (2), and the peer reads the replies.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <filesystem>
#include <thread>

#include <gio/gio.h>

#include "app/DeviceCommands.h"
#include "app/RemoteBus.h"
#include "base/Cp1251.h"
#include "base/Crc32Static.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/RecordingFixture.h"
#include "devices/demo/Dummy.h"
#include "helpers/EnvScope.h"
#include "helpers/FakeDevices.h"
#include "helpers/Patience.h"
#include "helpers/RunProcess.h"
#include "helpers/TestLog.h"

namespace {

// Reads lines from a pipe with a time limit.
class CLineReader {
public:
    explicit CLineReader(int fd) : m_fd(fd) {}
    // The next line without its end; false when none came in time.
    bool Read(std::string& line, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[1024];
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0) return false;
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int m_fd;
    std::string m_buffer;
};

// A bus of our own: dbus-daemon with a session configuration that lets any
// user connect (so that a peer of another user can be tried), or, as a
// stock session bus does, only its own user.
class CPrivateBus {
public:
    explicit CPrivateBus(const TempDir& dir, bool anyUser = true) {
        const std::string config = dir.File(anyUser ? "bus.conf" : "own-bus.conf").utf8_string();
        WriteFileText(config, (std::string(R"(<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
)") + (anyUser ? "    <allow user=\"*\"/>\n" : "") + R"(    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)").c_str());
        m_pid = StartProcess({"dbus-daemon", "--config-file=" + config, "--print-address", "--nofork"}, &m_fd);
        CLineReader reader(m_fd);
        if (m_pid > 0) reader.Read(address, kStuckMs);
    }
    ~CPrivateBus() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) close(m_fd);
    }

    std::string address;

private:
    static void WriteFileText(const std::string& path, const char* text) {
        FILE* f = fopen(path.c_str(), "w");
        if (!f) return;
        fputs(text, f);
        fclose(f);
    }

    pid_t m_pid = -1;
    int m_fd = -1;
};

// The controlling program: remote_peer.py.
class CPeer {
public:
    explicit CPeer(const std::string& address, int uid = -1) {
        std::vector<std::string> args = {TALVERO_PYTHON, std::string(TALVERO_TEST_DATA_DIR) + "/../app/remote_peer.py",
                                         address};
        if (uid >= 0) args.insert(args.end(), {"--uid", std::to_string(uid)});
        m_pid = StartProcess(args, &m_out, &m_in);
        m_reader = std::make_unique<CLineReader>(m_out);
        std::string line;
        m_bReady = m_pid > 0 && m_reader->Read(line, kStuckMs) && line == "ready";
    }
    ~CPeer() {
        Write("quit\n");
        if (m_in >= 0) close(m_in);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        if (m_out >= 0) close(m_out);
    }
    bool IsReady() const { return m_bReady; }

    // Emits a request (mode "all", "name" or "ii"); returns once it is on the bus.
    bool Send(const char* member, const std::string& wParam, const std::string& lParam, const char* mode = "all",
              int count = 1) {
        Write("send " + std::string(member) + " " + wParam + " " + lParam + " " + mode + " " + std::to_string(count) +
              "\n");
        std::string line;
        while (m_reader->Read(line, kStuckMs)) {
            if (line == "sent") return true;
            m_received.push_back(line);
        }
        return false;
    }
    // The next signal of the program, "<member> <wParam> <lParam>"; "" when
    // none came in time.
    std::string Next(int timeoutMs = kStuckMs) {
        if (!m_received.empty()) {
            std::string line = m_received.front();
            m_received.pop_front();
            return line;
        }
        std::string line;
        return m_reader->Read(line, timeoutMs) ? line : std::string();
    }

private:
    void Write(const std::string& text) {
        if (m_in >= 0 && write(m_in, text.data(), text.size()) < 0) m_bReady = false;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::unique_ptr<CLineReader> m_reader;
    std::deque<std::string> m_received;
    bool m_bReady = false;
};

// Runs a GLib main context on a thread of its own, as the GUI's loop runs the default one.
class CContextThread {
public:
    CContextThread() : context(g_main_context_new()), m_loop(g_main_loop_new(context, FALSE)) {}
    ~CContextThread() {
        Stop();
        g_main_loop_unref(m_loop);
        g_main_context_unref(context);
    }
    void Run() {
        m_thread = std::thread([this] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(m_loop);
            g_main_context_pop_thread_default(context);
        });
    }
    void Stop() {
        if (!m_thread.joinable()) return;
        while (!g_main_loop_is_running(m_loop)) std::this_thread::yield();
        g_main_loop_quit(m_loop);
        m_thread.join();
    }

    GMainContext* context;

private:
    GMainLoop* m_loop;
    std::thread m_thread;
};

// Fake devices for every kind but the demo, which is the real one.
class CMixedManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        if (kind == DeviceDemo) return std::make_unique<CDummy>();
        return std::make_unique<CFakeDevice>();
    }
};

class RemoteBus : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
        GetLogger().Start();
        m_logStart = ReadText(GetLogger().GetPath()).size();
        devices.SetCommandSink([this](int id) { commands.Execute(id); });
        for (CFakeDevice*& fake : fakes) fake = dynamic_cast<CFakeDevice*>(devices.AddDevice(DeviceBramol));
        demo = dynamic_cast<CDummy*>(devices.AddDevice(DeviceDemo));
        ASSERT_NE(demo, nullptr);
        ASSERT_EQ(demo->GetDeviceIndex(), 2);
        // The generator rests in its pause while hold is set.
        demo->SetSleeper([this](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!hold) return;
            resting = true;
            while (hold && demo->IsConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            resting = false;
        });
        ASSERT_TRUE(remote.Start(host, wxString::FromUTF8(bus.address), dispatch.context));
        EXPECT_TRUE(remote.OwnsName());
        dispatch.Run();
        peer = std::make_unique<CPeer>(bus.address);
        ASSERT_TRUE(peer->IsReady());
    }
    void TearDown() override {
        hold = false;
        peer.reset();
        dispatch.Stop();
        remote.Stop();
        DisconnectAll(devices);
        GetLogger().Stop();
        RecordingTest::TearDown();
    }

    // The work log has the line since this test began.
    bool LogHas(const std::string& text) {
        const std::string log = ReadText(GetLogger().GetPath());
        return log.find(cp1251::Encode(wxString::FromUTF8(text)), m_logStart) != std::string::npos;
    }
    // Sends the request and returns the next signal of the program.
    std::string Ask(const char* member, const std::string& wParam, const std::string& lParam, const char* mode = "all") {
        if (!peer->Send(member, wParam, lParam, mode)) return "(not sent)";
        return peer->Next();
    }
    static std::string Crc(const char* name) {
        uint32_t crc = 0;
        CCrc32Static::StringCrc32(U(name), crc);
        return std::to_string(static_cast<int32_t>(crc));
    }
    static std::string Hex(const char* name) {
        uint32_t crc = 0;
        CCrc32Static::StringCrc32(U(name), crc);
        return FormatCStd("(0x%.8X)", crc);
    }

    CPrivateBus bus{m_dir};
    CMixedManager devices{&store};
    CDeviceCommands commands{devices};
    CRemoteBus remote{devices};
    CContextThread dispatch;
    std::unique_ptr<CPeer> peer;
    CFakeDevice* fakes[2] = {};
    CDummy* demo = nullptr;
    std::atomic<bool> hold{false};
    std::atomic<bool> resting{false};

private:
    size_t m_logStart = 0;
};

constexpr const char* kSequence = "TalveroSequenceRequestMessage";
constexpr const char* kStream = "TalveroStreamRequestMessage";
constexpr const char* kMethod = "TalveroMethodRequestMessage";
constexpr const char* kConnect = "TalveroConnectRequestMessage";

TEST_F(RemoteBus, SequenceRequestChecksInOrderThenStartsTheSeries) {
    CFakeDevice& dev = *fakes[1];
    CFakeChannel& target = *dev.Channel(2);
    host.Gui([&] {
        dev.results = {ConnectNoAnswer};  // the instrument is silent the first time
        dev.Channel(1)->SetInUse(false);
    });

    EXPECT_EQ(Ask(kSequence, "0x0502", "5"), "TalveroSequenceMessage 1282 -4");
    EXPECT_EQ(Ask(kSequence, "0x0102", "5"), "TalveroSequenceMessage 258 -3");
    host.Gui([&] {
        EXPECT_EQ(dev.connectCalls.load(), 1);
        EXPECT_FALSE(dev.IsConnected());
    });
    // The instrument answers now: connected first, then the channel is checked.
    EXPECT_EQ(Ask(kSequence, "0x0107", "5"), "TalveroSequenceMessage 263 -5");
    EXPECT_TRUE(dev.IsConnected());
    EXPECT_EQ(Ask(kSequence, "0x0101", "5"), "TalveroSequenceMessage 257 -7");
    EXPECT_EQ(Ask(kSequence, "0x0102", "5"), "TalveroSequenceMessage 258 -6");
    host.Gui([&] {
        target.SetMethodName(U("Бензин"));
        target.SetRecording(true);
    });
    EXPECT_EQ(Ask(kSequence, "0x0102", "5"), "TalveroSequenceMessage 258 -2");
    host.Gui([&] {
        target.SetRecording(false);
        target.holdsDocument = true;  // a run not handed over yet
    });
    EXPECT_EQ(Ask(kSequence, "0x0102", "5"), "TalveroSequenceMessage 258 -2");
    host.Gui([&] {
        EXPECT_EQ(target.startedNow, 0);
        target.holdsDocument = false;
        target.SetRepeatCount(1);  // what an earlier series left
        dev.Disconnect();
    });

    // A disconnected device whose instrument answers is connected and accepted.
    EXPECT_EQ(Ask(kSequence, "0x0102", "5"), "TalveroSequenceMessage 258 5");
    host.Gui([&] {
        EXPECT_TRUE(dev.IsConnected());
        EXPECT_EQ(target.startedNow, 1);
        EXPECT_EQ(target.GetRepeatCount(), 5);
        EXPECT_EQ(target.GetRepeatCounter(), 5);  // the series counts down from the count asked for
    });
    EXPECT_TRUE(LogHas("$ Прибор 2: WMsg Запрос на запуск серии для канала 3 повторений 5"));
    EXPECT_TRUE(LogHas("$ Прибор 6: WMsg Запрос на запуск серии для канала 3 повторений 5"));
}

TEST_F(RemoteBus, DemoSeriesAnswersSignalsAndADisconnectKeepsTheRun) {
    WriteRateMethod("Демо", 10.0f, 10.0f);  // far longer than the test
    host.Gui([&] { demo->GetChannel(1)->SetMethod(U("Демо"), wxString(), 1, false); });
    EXPECT_EQ(peer->Next(), "TalveroMethodMessage 513 " + Crc("Демо"));
    EXPECT_EQ(Ask(kConnect, "2", "1"), "TalveroConnectMessage 2 1");
    EXPECT_EQ(Ask(kSequence, "0x0201", "3"), "TalveroSequenceMessage 513 3");
    EXPECT_EQ(peer->Next(), "TalveroStartMessage 2 1");

    // Some points in, the generator held: the value asked for is the last one.
    const int passes = demo->GetPassCount() + 3;
    ASSERT_TRUE(WaitUntil([&] { return demo->GetPassCount() >= passes; }));
    hold = true;
    ASSERT_TRUE(WaitUntil([&] { return resting.load(); }));
    const float value = demo->GetLastValue(1);
    EXPECT_NE(value, 0.0f);
    EXPECT_EQ(Ask("TalveroSignalRequestMessage", "2", "1"),
              "TalveroSignalMessage 513 " + std::to_string(std::bit_cast<int32_t>(value)));
    hold = false;

    // Disconnecting a recording device ends its run with the points kept.
    EXPECT_EQ(Ask(kConnect, "2", "0"), "TalveroStopMessage 2 1");
    EXPECT_EQ(peer->Next(), "TalveroConnectMessage 2 0");
    host.Drain();
    CADCChannel& channel = *demo->GetChannel(1);
    const auto windows = host.RunWindows(channel);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
    host.Gui([&] {
        EXPECT_FALSE(demo->IsConnected());
        ASSERT_NE(windows[0]->document, nullptr);
        EXPECT_GT(windows[0]->document->m_lattice.GetSize(), 0);
    });
}

TEST_F(RemoteBus, StreamAndConnectRequests) {
    // The demo rests once connected: its readiness, which flips every few
    // hundred passes, comes between no replies.
    hold = true;
    host.Gui([&] { fakes[0]->results = {ConnectNoAnswer}; });
    EXPECT_EQ(Ask(kStream, "0x0500", "1"), "TalveroStreamMessage 1280 -4");
    EXPECT_EQ(Ask(kStream, "0x0000", "1"), "TalveroStreamMessage 0 -3");
    EXPECT_EQ(Ask(kStream, "0x0000", "1"), "TalveroStreamMessage 0 -8");  // connected now; no streams
    EXPECT_EQ(Ask(kStream, "0x0200", "2"), "TalveroStreamMessage 512 -9");
    EXPECT_EQ(Ask(kStream, "0x02FF", "1"), "TalveroStreamMessage 512 1");  // the low byte is ignored
    EXPECT_EQ(Ask(kStream, "0x0200", "0"), "TalveroStreamMessage 512 0");
    for (const char* line : {"$ Прибор 3: WMsg Запрос переключения на поток 2",
                             "$ Прибор 6: WMsg Ответа на команду переключения потока по каналу 2, номер потока:-4 "
                             "(нет такого прибора)",
                             "$ Прибор 1: WMsg Ответа на команду переключения потока, номер потока:-3 (не могу "
                             "подключиться к прибору)",
                             "$ Прибор 1: WMsg Ответа на команду переключения потока, ошибка:-8 (-8=переключение "
                             "режимов не поддерживается прибором)",
                             "$ Прибор 3: WMsg Ответа на команду переключения потока, ошибка:-9 (",
                             "$ Прибор 3: WMsg Ответа на команду переключения потока, номер потока:2"})
        EXPECT_TRUE(LogHas(line)) << line;

    CFakeDevice& dev = *fakes[1];
    host.Gui([&] { dev.MarkConnected(); });
    EXPECT_EQ(Ask(kConnect, "1", "1"), "TalveroConnectMessage 1 1");  // connected already
    EXPECT_EQ(Ask(kConnect, "1", "0"), "TalveroConnectMessage 1 0");
    EXPECT_FALSE(dev.IsConnected());
    EXPECT_EQ(Ask(kConnect, "1", "7"), "TalveroConnectMessage 1 0");  // disconnected: nothing else
    host.Gui([&] { dev.results = {ConnectPortNotOpened}; });
    EXPECT_EQ(Ask(kConnect, "1", "1"), "TalveroConnectMessage 1 -3");
    EXPECT_EQ(Ask(kConnect, "1", "1"), "TalveroConnectMessage 1 1");
    host.Gui([&] {
        EXPECT_TRUE(dev.IsConnected());
        EXPECT_EQ(dev.connectCalls.load(), 2);
    });
}

TEST_F(RemoteBus, MethodRequestFindsTheMethodByTheCrcOfItsName) {
    for (const char* name : {"Бензин", "plumless", "buckeroo"}) WriteRateMethod(name, 1.0f, 10.0f);
    CFakeDevice& dev = *fakes[1];
    host.Gui([&] { dev.Channel(1)->SetInUse(false); });

    EXPECT_EQ(Ask(kMethod, "0x0502", "crc:Бензин"), "TalveroMethodMessage 1282 -1");
    EXPECT_EQ(Ask(kMethod, "0x0102", "crc:Бензин"), "TalveroMethodMessage 258 -2");
    host.Gui([&] { dev.MarkConnected(); });
    EXPECT_EQ(Ask(kMethod, "0x0107", "crc:Бензин"), "TalveroMethodMessage 263 -3");
    EXPECT_EQ(Ask(kMethod, "0x0101", "crc:Бензин"), "TalveroMethodMessage 257 -4");
    EXPECT_EQ(Ask(kMethod, "0x0102", "crc:Керосин"), "TalveroMethodMessage 258 -5");
    host.Gui([&] { EXPECT_EQ(dev.applied, 0); });

    EXPECT_EQ(Ask(kMethod, "0x0102", "crc:Бензин"), "TalveroMethodMessage 258 " + Crc("Бензин"));
    host.Gui([&] {
        EXPECT_EQ(dev.Channel(2)->GetMethodPath(), U("Бензин"));
        EXPECT_EQ(dev.applied, 1);
    });
    // "buckeroo" and "plumless" have the same CRC-32: the first by name wins.
    EXPECT_EQ(Ask(kMethod, "0x0103", "crc:plumless"), "TalveroMethodMessage 259 " + Crc("plumless"));
    host.Gui([&] { EXPECT_EQ(dev.Channel(3)->GetMethodPath(), "buckeroo"); });

    const std::string prefix = "$ Прибор 2: WMsg Запрос установки метода на канал ";
    for (const std::string& line : {"$ Прибор 6: WMsg Запрос установки метода на канал 3. Прибор не найден" + Hex("Бензин"),
                                    prefix + "3. Прибор не подключен" + Hex("Бензин"),
                                    prefix + "8. Неправильный номер канала" + Hex("Бензин"),
                                    prefix + "2. Канал занят" + Hex("Бензин"),
                                    prefix + "3. Метод не найден" + Hex("Керосин"),
                                    prefix + "3. Найден метод Бензин" + Hex("Бензин"),
                                    prefix + "4. Найден метод buckeroo" + Hex("plumless")})
        EXPECT_TRUE(LogHas(line)) << line;
}

TEST_F(RemoteBus, RequestsOutsideTheListStartRequestsAndOtherBodies) {
    // No reply for these four; the next reply is that of the sequence request.
    for (const char* member : {"TalveroPrepareMessage", "TalveroConnectRequestMessage", "TalveroSignalRequestMessage",
                               "TalveroAtmospherePressureRequestMessage"})
        ASSERT_TRUE(peer->Send(member, "9", "1", "all"));
    EXPECT_EQ(Ask(kSequence, "0x0900", "1"), "TalveroSequenceMessage 2304 -4");
    EXPECT_EQ(Ask(kStream, "0x0900", "1"), "TalveroStreamMessage 2304 -4");
    EXPECT_EQ(Ask(kMethod, "0x0900", "1"), "TalveroMethodMessage 2304 -1");
    EXPECT_EQ(Ask("TalveroPrepareMessage", "2", "0"), "TalveroReadyMessage 2 0");

    // Broadcast and addressed to the name are both handled; a body of (ii) is not.
    EXPECT_EQ(Ask(kStream, "0x0200", "1", "name"), "TalveroStreamMessage 512 1");
    ASSERT_TRUE(peer->Send(kStream, "0x0200", "0", "ii"));
    EXPECT_EQ(Ask(kStream, "0x0500", "0"), "TalveroStreamMessage 1280 -4");

    // A start request reaches the channel's start command, and only that command.
    CFakeDevice& dev = *fakes[0];
    host.Gui([&] { dev.MarkConnected(); });
    for (const char* channel : {"2", "9", "-20", "-1"})
        ASSERT_TRUE(peer->Send("TalveroStartRequestMessage", "0", channel, "all"));
    ASSERT_TRUE(peer->Send("TalveroStartRequestMessage", "5", "0", "all"));
    EXPECT_EQ(Ask(kStream, "0x0500", "0"), "TalveroStreamMessage 1280 -4");
    host.Drain();
    host.Gui([&] {
        EXPECT_EQ(dev.Channel(2)->startedNow, 1);
        for (int c : {0, 1, 3}) EXPECT_EQ(dev.Channel(c)->startedNow, 0);
        EXPECT_EQ(fakes[1]->Channel(1)->startedNow, 0);  // 40020 + 9 would have been its command
        EXPECT_TRUE(dev.IsConnected());  // 40020 - 20 would have been the connect command
        EXPECT_EQ(dev.settingsShown, 0);
    });
}

TEST_F(RemoteBus, RequestsOfAnotherUserAreIgnored) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    CPeer stranger(bus.address, 65534);
    ASSERT_TRUE(stranger.IsReady());
    ASSERT_TRUE(stranger.Send(kSequence, "0x0102", "5"));
    EXPECT_TRUE(WaitUntil([&] { return LogHas("другого пользователя (uid 65534) не принят"); }));
    EXPECT_TRUE(LogHas("$ WMsg Запрос TalveroSequenceRequestMessage от программы :"));
    EXPECT_EQ(Ask(kStream, "0x0500", "0"), "TalveroStreamMessage 1280 -4");
    EXPECT_FALSE(LogHas("Прибор 2: WMsg Запрос на запуск серии"));
}

// On a bus that lets any user connect, the user of each sender is asked once,
// as it appears: a flood from one sender asks no more.
TEST_F(RemoteBus, AFloodFromOneSenderCostsNoQuestions) {
    EXPECT_FALSE(remote.OnlyOwnUser());
    EXPECT_EQ(Ask(kStream, "0x0500", "0"), "TalveroStreamMessage 1280 -4");
    const unsigned before = remote.UserLookups();
    EXPECT_GE(before, 1u);
    ASSERT_TRUE(peer->Send(kStream, "0x0600", "0", "all", 10000));
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(peer->Next(), "TalveroStreamMessage 1536 -4") << i;
    EXPECT_EQ(remote.UserLookups(), before);
}

// On a bus that admits only the program's own user, as a session bus does,
// senders that post and leave at once (`gdbus emit`) are all answered, and
// nobody's user is asked.
TEST_F(RemoteBus, OnABusOfOneUserSendersThatLeaveAtOnceAreAllAnswered) {
    CPrivateBus own(m_dir, false);
    ASSERT_FALSE(own.address.empty());
    // The program moves to that bus; its replies go out there.
    remote.Stop();
    CContextThread loop;
    ASSERT_TRUE(remote.Start(host, wxString::FromUTF8(own.address), loop.context));
    loop.Run();
    EXPECT_TRUE(remote.OnlyOwnUser());
    CPeer listener(own.address);
    ASSERT_TRUE(listener.IsReady());
    for (int i = 0; i < 10; ++i) {
        const int rc = RunProcess({"env", "DBUS_SESSION_BUS_ADDRESS=" + own.address, "gdbus", "emit", "--session",
                                   "--object-path", CRemoteBus::kPath,
                                   "--signal", std::string(CRemoteBus::kInterface) + "." + kStream,
                                   "uint32 " + std::to_string((5 + i) << 8), "0"});
        ASSERT_EQ(rc, 0);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(listener.Next(), "TalveroStreamMessage " + std::to_string((5 + i) << 8) + " -4");
    EXPECT_EQ(remote.UserLookups(), 0u);
    EXPECT_FALSE(LogHas("не принят"));
    loop.Stop();
    remote.Stop();
}

// Which bus configurations admit only the daemon's own user.
TEST(RemoteBusPolicy, OnlyConfigurationsWithoutOtherUsersOrAnonymousClients) {
    const std::map<std::string, std::string> files = {
        {"/conf/own.conf", "<busconfig><auth>EXTERNAL</auth><policy context=\"default\"><allow own=\"*\"/>"
                           "</policy><include ignore_missing=\"yes\">local.conf</include></busconfig>"},
        {"/conf/any.conf", "<busconfig><policy context=\"default\"><allow user=\"*\"/></policy></busconfig>"},
        {"/conf/group.conf", "<busconfig><policy context=\"default\"><allow  group=\"lab\"/></policy></busconfig>"},
        {"/conf/anon.conf", "<busconfig><auth>ANONYMOUS</auth><allow_anonymous/></busconfig>"},
        {"/conf/inc.conf", "<busconfig><include>any.conf</include></busconfig>"},
        {"/conf/missing.conf", "<busconfig><include>gone.conf</include></busconfig>"},
    };
    const auto read = [&](const std::string& path, std::string& text) {
        const auto f = files.find(path);
        if (f == files.end()) return false;
        text = f->second;
        return true;
    };
    const struct {
        std::vector<std::string> args;
        bool onlyOwner;
    } cases[] = {
        {{"dbus-daemon", "--config-file=/conf/own.conf", "--nofork"}, true},
        {{"dbus-daemon", "--config-file", "/conf/own.conf"}, true},
        {{"dbus-daemon", "--config-file=/conf/any.conf"}, false},
        {{"dbus-daemon", "--config-file=/conf/group.conf"}, false},
        {{"dbus-daemon", "--config-file=/conf/anon.conf"}, false},
        {{"dbus-daemon", "--config-file=/conf/inc.conf"}, false},       // what it includes lets anyone in
        {{"dbus-daemon", "--config-file=/conf/missing.conf"}, false},   // a required include that is not there
        {{"dbus-daemon", "--config-file=/conf/nowhere.conf"}, false},
        {{"dbus-daemon", "--system"}, false},
        {{"dbus-broker", "--scope", "user"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRemoteBus::ConfigAdmitsOnlyOwner(c.args, read), c.onlyOwner) << c.args[1];
}

TEST_F(RemoteBus, ASecondCopyRunsWithoutTheNameAndWithoutABusThereIsNoRemoteControl) {
    CAcquisitionHost otherHost;
    CRemoteBus second(devices);
    ASSERT_TRUE(second.Start(otherHost, wxString::FromUTF8(bus.address)));
    EXPECT_FALSE(second.OwnsName());
    EXPECT_TRUE(remote.OwnsName());
    second.Stop();

    CRemoteBus none(devices);
    const std::string nowhere = "unix:path=" + m_dir.File("no-bus").utf8_string();
    CEnvScope address("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str());
    EXPECT_FALSE(none.Start(otherHost));
    EXPECT_FALSE(none.IsConnected());
    EXPECT_TRUE(LogHas("! Сеансовая шина D-Bus недоступна, управление от других программ отключено"));
    // The program's replies still go out on its own bus.
    EXPECT_EQ(Ask(kStream, "0x0500", "0"), "TalveroStreamMessage 1280 -4");
}

// A second start connects while the program holds the name and hands it its
// files: the program gets them as absolute paths with the launcher's id,
// also those handed over before it could take them.
TEST_F(RemoteBus, ASecondStartHandsItsFilesToTheProgramThatHoldsTheName) {
    CRemoteBus second(devices);
    ASSERT_EQ(second.Connect(wxString::FromUTF8(bus.address)), CRemoteBus::Claim::HeldByAnother);
    const std::vector<wxString> files = {U("/лаборатория/проба 1.stg"), "/tmp/a#b%20c.mtd"};
    wxString error;
    ASSERT_TRUE(second.HandOver(files, "launcher-7_TIME42", kStuckMs, &error)) << error;
    ASSERT_TRUE(second.HandOver({}, wxString(), kStuckMs, &error)) << error;

    std::mutex lock;
    std::condition_variable handed;
    std::vector<std::pair<std::vector<wxString>, wxString>> got;
    remote.SetOpenHandler([&](const std::vector<wxString>& paths, const wxString& startupId) {
        std::lock_guard<std::mutex> hold(lock);
        got.emplace_back(paths, startupId);
        handed.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(handed.wait_for(hold, kStuckLimit, [&] { return got.size() == 2; }));
    EXPECT_EQ(got[0].first, files);
    EXPECT_EQ(got[0].second, "launcher-7_TIME42");
    EXPECT_TRUE(got[1].first.empty());
    EXPECT_TRUE(got[1].second.empty());
}

// Second starts that leave as soon as they are answered, as a launcher's
// start does: each has been answered, so each one's file is opened. The
// program once asked the bus about the sender only after its answer, and
// took one that had already left for one that had given up.
TEST_F(RemoteBus, ASecondStartThatLeavesAsSoonAsItIsAnsweredHasItsFilesOpened) {
    constexpr size_t kStarts = 200;
    std::mutex lock;
    std::condition_variable handed;
    std::vector<wxString> got;
    remote.SetOpenHandler([&](const std::vector<wxString>& paths, const wxString&) {
        std::lock_guard<std::mutex> hold(lock);
        got.insert(got.end(), paths.begin(), paths.end());
        handed.notify_all();
    });
    for (size_t i = 0; i < kStarts; ++i) {
        CRemoteBus second(devices);
        ASSERT_EQ(second.Connect(wxString::FromUTF8(bus.address)), CRemoteBus::Claim::HeldByAnother);
        wxString error;
        ASSERT_TRUE(second.HandOver({U("/tmp/проба ") + wxString::Format("%zu.stg", i)}, wxString(), kStuckMs, &error))
            << error;
    }
    std::unique_lock<std::mutex> hold(lock);
    handed.wait_for(hold, kStuckLimit, [&] { return got.size() == kStarts; });
    EXPECT_EQ(got.size(), kStarts);
    EXPECT_FALSE(LogHas("* Повторный запуск не дождался ответа программы, его файлы не открыты"));
}

// A program that does not answer: the second start gets the reason within
// its time, and when the program wakes up it opens nothing of the start that
// has given up (its user was told the files were not opened).
TEST_F(RemoteBus, ASecondStartThatGetsNoAnswerIsToldAndItsFilesAreNotOpenedLater) {
    CPrivateBus own(m_dir);
    ASSERT_FALSE(own.address.empty());
    GMainContext* asleep = g_main_context_new();  // run only once the second start has gone
    CRemoteBus frozen(devices);
    ASSERT_EQ(frozen.Connect(wxString::FromUTF8(own.address), asleep), CRemoteBus::Claim::Owner);
    std::vector<wxString> opened;
    frozen.SetOpenHandler([&](const std::vector<wxString>& paths, const wxString&) {
        opened.insert(opened.end(), paths.begin(), paths.end());
    });
    wxString lateName;
    {
        CRemoteBus late(devices);
        ASSERT_EQ(late.Connect(wxString::FromUTF8(own.address)), CRemoteBus::Claim::HeldByAnother);
        lateName = late.GetUniqueName();
        wxString error;
        EXPECT_FALSE(late.HandOver({U("/лаборатория/проба.stg")}, wxString(), 300, &error));
        EXPECT_EQ(error, U("нет ответа за 1 с"));
    }
    // The bus has seen the second start leave before the program wakes up.
    GDBusConnection* watcher = g_dbus_connection_new_for_address_sync(
        own.address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(watcher, nullptr);
    const auto present = [&] {
        GVariant* reply = g_dbus_connection_call_sync(watcher, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", lateName.utf8_str().data()),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        gboolean has = TRUE;
        if (reply) {
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
        }
        return has != FALSE;
    };
    const auto deadline = std::chrono::steady_clock::now() + kStuckLimit;
    while (present() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(present());
    g_object_unref(watcher);

    const char* const line = "* Повторный запуск не дождался ответа программы, его файлы не открыты";
    while (!LogHas(line) && std::chrono::steady_clock::now() < deadline)
        if (!g_main_context_iteration(asleep, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(LogHas(line));
    EXPECT_TRUE(opened.empty());
    frozen.Stop();
    g_main_context_unref(asleep);
}

// Every request with the extreme 32-bit values in both of its words: each is
// taken without an overflow (the sanitizer build stops at one) and the log
// counts devices, channels and streams from 1 as wide as they came.
TEST_F(RemoteBus, EveryRequestTakesTheExtremeValuesOfItsWords) {
    const char* const members[] = {"TalveroPrepareMessage", kConnect, "TalveroStartRequestMessage",
                                   "TalveroSignalRequestMessage", kSequence, kStream, kMethod,
                                   "TalveroAtmospherePressureRequestMessage"};
    for (const char* member : members)
        for (const char* wParam : {"0x7FFFFFFF", "0x80000000", "0xFFFFFFFF", "0x000000FF"})
            for (const char* lParam : {"2147483647", "-2147483648", "-1"})
                ASSERT_TRUE(peer->Send(member, wParam, lParam)) << member << " " << wParam << " " << lParam;
    // The requests are taken in order: this reply comes after all of them.
    ASSERT_TRUE(peer->Send(kStream, "0x0500", "0"));
    std::string reply;
    do reply = peer->Next();
    while (!reply.empty() && reply != "TalveroStreamMessage 1280 -4");
    EXPECT_EQ(reply, "TalveroStreamMessage 1280 -4");
    host.Drain();
    for (const char* line : {"$ Прибор 1: WMsg Запрос переключения на поток 2147483648",
                             "$ Прибор 16777216: WMsg Запрос переключения на поток -2147483647",
                             "$ Прибор 16777216: WMsg Ответа на команду переключения потока по каналу 2147483648, "
                             "номер потока:-4",
                             "$ Прибор 8388608: WMsg Запрос на запуск серии для канала 256 повторений 2147483647",
                             "$ Прибор 8388609: WMsg Запрос на запуск серии для канала 1 повторений -2147483648",
                             "$ Прибор 16777216: WMsg Запрос установки метода на канал 256. Прибор не найден(0xFFFFFFFF)",
                             "$ Прибор 1: WMsg Запрос установки метода на канал 256. Неправильный номер канала(0x7FFFFFFF)"})
        EXPECT_TRUE(LogHas(line)) << line;
}

}  // namespace
