// The process instrument against a fake instrument on a pseudo-terminal: its
// identity and state replies (however their bytes come), the start and its data block, failed
// exchanges, disconnecting while it is silent or the block is awaited, a
// start and a disconnect meeting the worker and the settings sheet's copies,
// a pulled cable, and runs saved end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "devices/DeviceKind.h"
#include "devices/LinkTrouble.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/tolvik/Tolvik.h"
#include "helpers/FakeInstrument.h"
#include "helpers/TestLog.h"

namespace {

std::string Int32(int32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return out;
}

// A data block announcing length L with the packets (channel 1, channel 2)
// and extra bytes after them.
std::string Block(long length, const std::vector<std::pair<int32_t, int32_t>>& packets, const std::string& extra = "") {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08ld", length);
    std::string block = std::string("\x00\x01", 2) + digits + "\x02" + std::string(144, 'p');
    for (const auto& [a, b] : packets) block += Int32(a) + "xy" + Int32(b) + "zw";
    return block + extra;
}

class TolvikTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(2), wxString::FromUTF8(instrument.Path().c_str()));
        device = dynamic_cast<Tolvik*>(manager.AddDevice(DeviceTolvik));
        ASSERT_NE(device, nullptr);
        device->SetComPort(2);
        device->SetMessageLog(&log.log);
        log.log.Start();
        WriteRateMethod("Толвик", 10.0f, 100.0f);
        CPeerScript& s = instrument.Script();
        s.Add({.request = "SN\r", .reply = "SN12345\r"});
        s.Add({.request = "I\r", .reply = "I2.07\r"});
        s.Add({.request = "PC\r", .reply = "PC4410\r"});
        s.Add({.request = "A\r", .answer = [this](std::string_view) { return StateReply(); }});
        s.Add({.request = "BS\r", .answer = [this](std::string_view) {
                   std::lock_guard<std::mutex> lock(m_lock);
                   return "BS\r" + m_block;
               }});
    }
    void TearDown() override {
        DisconnectAll(manager);
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    std::string StateReply() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_state;
    }
    void SetStateReply(const std::string& reply) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state = reply;
    }
    void SetBlock(const std::string& block) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_block = block;
    }
    CADCChannel& Channel(int i) { return *device->GetChannel(i); }
    int Connect() { return host.Gui([this] { return device->Connect(); }); }
    // Connected and polling the state.
    void ConnectAndPoll() {
        const size_t from = instrument.Received().size();
        ASSERT_EQ(Connect(), ConnectOk);
        ASSERT_TRUE(instrument.WaitFor([&] { return instrument.Received().substr(from) == "SN\rSN\rI\rPC\rA\r"; }));
        ASSERT_TRUE(Eventually([&] { return device->GetInfo().texts[TolvikInfo::Channel2 + 4] == U("j"); }));
    }
    bool Recording(int i) { return host.Gui([&] { return Channel(i).IsRecording(); }); }
    // Moves the host's clock on 100 ms at a time until the condition holds:
    // the worker's wait may begin after any of the steps. The clock moves
    // once the instrument (the fixture's, or the one given) has caught up:
    // the driver waits for a reply on the clock, and a reply that a loaded
    // machine holds up would else come late by it and fail the exchange.
    bool TickUntil(const std::function<bool()>& done, CFakeInstrument* line = nullptr) {
        return Eventually([&] {
            if ((line ? *line : instrument).Quiet()) host.Advance(100);
            return done();
        });
    }
    // Both channels take the method; the second starts (and so the first).
    void StartSecond() {
        host.Gui([this] {
            Channel(0).SetMethod(U("Толвик"), wxString(), 1, false);
            Channel(1).SetMethod(U("Толвик"), wxString(), 1, false);
            Channel(1).StartImmediately();
        });
    }
    // Disconnects on another thread; false when it did not return.
    bool DisconnectReturns() {
        std::atomic<bool> done{false};
        std::thread t([&] {
            host.Gui([this] { device->Disconnect(); });
            done = true;
        });
        const bool returned = Eventually([&] { return done.load(); });
        t.join();
        return returned;
    }
    void ExpectKept(int channel) {
        // The channel's last run ended with its document kept. The end comes
        // in a task the worker posts after the connected flag dropped.
        const auto windows = host.RunWindows(Channel(channel));
        ASSERT_FALSE(windows.empty()) << channel;
        EXPECT_TRUE(Eventually([&] {
            host.Drain();
            return !host.Ends(*windows.back()).empty();
        })) << channel;
        EXPECT_EQ(host.Ends(*windows.back()), std::vector<bool>{true}) << channel;
    }

    TempDir logDir;
    CTestLog log{logDir};
    // What the instrument answers: made before it, gone after its thread.
    std::mutex m_lock;
    std::string m_state = "A1a;b;c;d;eA2f;g;h;i;j\r";
    std::string m_block;
    CFakeInstrument instrument;
    CADCManager manager{&store};
    Tolvik* device = nullptr;
};

TEST_F(TolvikTest, ConnectingReadsTheIdentityAndPollsTheState) {
    ConnectAndPoll();
    EXPECT_EQ(instrument.LineSeen().baud, 19200u);
    const TolvikInfo info = device->GetInfo();
    const char* expected[] = {"12345", "2.07", "4410", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    for (int i = 0; i < TolvikInfo::Count; ++i) EXPECT_EQ(info.texts[i], U(expected[i])) << i;
    EXPECT_TRUE(Channel(0).IsEnabled());
    EXPECT_TRUE(Channel(1).IsEnabled());
    // A second later the state is asked again; a field without ';' runs to the end.
    SetStateReply("A1x;y;;zA2only\r");
    const uint64_t polled = host.now;
    ASSERT_TRUE(TickUntil([&] { return device->GetInfo().texts[TolvikInfo::Channel2] == U("only"); }));
    EXPECT_GE(host.now - polled, 1000u);
    const TolvikInfo next = device->GetInfo();
    EXPECT_EQ(next.texts[TolvikInfo::Channel1 + 2], U(""));
    EXPECT_EQ(next.texts[TolvikInfo::Channel1 + 3], U("z"));
    EXPECT_EQ(next.texts[TolvikInfo::Channel1 + 4], U(""));
    EXPECT_EQ(next.texts[TolvikInfo::Channel2 + 1], U(""));
}

TEST_F(TolvikTest, AWrongOrMissingSerialNumberReplyFailsTheConnectionAndSaysWhich) {
    struct Case {
        const char* what;
        const char* reply;  // to "SN"; none: silent
        const char* failure;
    };
    for (const Case c : {Case{"wrong", "XN12\r", "прибор ответил на запрос серийного номера не по протоколу (5 байт)"},
                         Case{"silent", nullptr, "прибор не ответил за 2 с на запрос серийного номера"}}) {
        SCOPED_TRACE(c.what);
        CFakeInstrument other;
        if (c.reply) other.Script().Add({.request = "SN\r", .reply = c.reply});
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(3), wxString::FromUTF8(other.Path().c_str()));
        device->SetComPort(3);
        // The reply is waited for on the host's clock.
        std::atomic<int> result{-1};
        host.PostToGui([&] { result = device->Connect(); });
        ASSERT_TRUE(TickUntil([&] { return result >= 0; }, &other));
        EXPECT_EQ(result, ConnectPortNotOpened);
        EXPECT_FALSE(device->IsConnected());
        EXPECT_EQ(device->GetPortFailure(), "");
        EXPECT_EQ(device->GetConnectFailureText(),
                  LinkTroubleText("COM4 (" + wxString::FromUTF8(other.Path()) + ")", U(c.failure), LinkKind::Serial));
    }
    device->SetComPort(7);  // no such port
    EXPECT_EQ(Connect(), Tolvik::kConnectFailed);
    EXPECT_EQ(device->GetConnectFailureText(), "");
}

// An instrument that ends its lines with CR LF: each reply is read up to its
// CR, whether the LF comes with it or later, and the texts hold no line end.
TEST_F(TolvikTest, RepliesEndingInCrLfAreReadToTheirCarriageReturn) {
    CFakeInstrument crlf;
    CPeerScript& s = crlf.Script();
    s.Add({.request = "SN\r", .reply = "SN12345\r\n"});
    s.Add({.request = "I\r", .reply = "I2.07\r\n"});
    s.Add({.request = "PC\r", .reply = "PC4410\r\n"});
    s.Add({.request = "A\r", .reply = "A1a;b;c;d;eA2f;g;h;i;j\r\n"});
    CRegKey key;
    ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
    RegWriteString(key, CPortNames::PortName(3), wxString::FromUTF8(crlf.Path().c_str()));
    device->SetComPort(3);
    std::atomic<int> result{-1};
    std::thread connecting([&] { result = Connect(); });
    const bool connected = TickUntil([&] { return result >= 0; }, &crlf);
    connecting.join();
    ASSERT_TRUE(connected);
    ASSERT_EQ(result, ConnectOk);
    ASSERT_TRUE(TickUntil([&] { return device->GetInfo().texts[TolvikInfo::Channel2 + 4] == U("j"); }, &crlf));
    const TolvikInfo info = device->GetInfo();
    const char* expected[] = {"12345", "2.07", "4410", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    for (int i = 0; i < TolvikInfo::Count; ++i) EXPECT_EQ(info.texts[i], U(expected[i])) << i;
}

// However the instrument's bytes come in, a reply is the same.
TEST(TolvikReplies, TheSameWhateverPiecesTheBytesComeIn) {
    const struct {
        const char* what;
        std::string bytes;
        const char* identity;  // of "SN\r"; null: no answer
    } cases[] = {
        {"a line", "SN12345\r", "12345"},
        {"a line and its LF", "SN12345\r\n", "12345"},
        {"a line and more", "SN12\rSN34\r", "12"},
        {"an empty text", "SN\r", nullptr},
        {"another command's", "XN12\r", nullptr},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {1u, 3u, 100u}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            size_t at = 0;
            const tolvik::ReadSome line = [&](uint8_t* buffer, int max, bool) {
                const size_t n = std::min({piece, c.bytes.size() - at, static_cast<size_t>(max)});
                std::copy_n(c.bytes.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
                at += n;
                return static_cast<int>(n);
            };
            uint8_t buffer[600];
            const int n = tolvik::ReadReply(line, buffer, sizeof buffer, 1, true);
            const auto identity =
                tolvik::IdentityOf("SN\r", std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n)));
            ASSERT_EQ(identity.has_value(), c.identity != nullptr);
            if (identity) {
                EXPECT_EQ(*identity, U(c.identity));
            }
        }
    }
}

TEST_F(TolvikTest, APortThatWillNotOpenTellsItsFileAndWhatToDo) {
    // The instrument's adapter is pulled out: its stored file is gone.
    const wxString gone = wxString::FromUTF8((logDir.Path() / "ttyUSB3").string());
    CRegKey key;
    ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
    RegWriteString(key, CPortNames::PortName(2), gone);
    EXPECT_EQ(Connect(), Tolvik::kConnectFailed);
    EXPECT_EQ(device->GetPortFailure(), "COM3 (" + gone + "): " + wxString::FromUTF8(strerror(ENOENT)) +
                                            U(". Такого файла нет: адаптер, вероятно, отключён. Подключите его и "
                                              "повторите подключение."));
    // Back in place, the port opens and the reason is forgotten.
    RegWriteString(key, CPortNames::PortName(2), wxString::FromUTF8(instrument.Path().c_str()));
    ConnectAndPoll();
    EXPECT_EQ(device->GetPortFailure(), "");
}

TEST_F(TolvikTest, StartingTheSecondChannelStartsBothAndTheBlockFeedsThem) {
    const struct {
        long length;
        std::string extra;
        bool lengthLine;
    } cases[] = {
        {144 + 36, "", false},
        {144 + 40, "abcd", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.length);
        SetBlock(Block(k.length, {{1, -1}, {2000, -2000}, {-3, 3}}, k.extra));
        const size_t first = instrument.Script().Requests().size();
        ConnectAndPoll();
        StartSecond();
        EXPECT_TRUE(Recording(0));
        EXPECT_TRUE(Recording(1));
        ASSERT_TRUE(Eventually([&] { return Points(Channel(1)).size() == 3; }));
        EXPECT_EQ(Points(Channel(0)), (std::vector<float>{1.0f, 2000.0f, -3.0f}));
        EXPECT_EQ(Points(Channel(1)), (std::vector<float>{-1.0f, -2000.0f, 3.0f}));
        const bool logged =
            log.Utf8Text().find("Толвик: длина блока данных не кратна размеру пакета данных") != std::string::npos;
        EXPECT_EQ(logged, k.lengthLine);
        // Five seconds later the state is polled again.
        const size_t asked = instrument.Script().Requests().size();
        const uint64_t read = host.now;
        ASSERT_TRUE(TickUntil([&] { return instrument.Script().Requests().size() > asked; }));
        EXPECT_GE(host.now - read, 5000u);
        EXPECT_EQ(instrument.Script().Requests().back(), "A\r");
        // One start asked for one analysis, though both channels started.
        const auto requests = instrument.Script().Requests();
        EXPECT_EQ(std::count(requests.begin() + static_cast<long>(first), requests.end(), "BS\r"), 1);
        EXPECT_EQ(Points(Channel(0)).size(), 3u);
        EXPECT_TRUE(device->IsConnected());
        DisconnectAll(manager);
        ExpectKept(0);
        ExpectKept(1);
    }
}

TEST_F(TolvikTest, AStateReplyWithoutTheSecondChannelStopsBothRunsAndDisconnects) {
    SetBlock(Block(144 + 12, {{5, 6}}));
    ConnectAndPoll();
    StartSecond();
    ASSERT_TRUE(Eventually([&] { return Points(Channel(0)).size() == 1; }));
    SetStateReply("A1a;b;c;d;e;more\r");
    ASSERT_TRUE(TickUntil([&] { return !device->IsConnected(); }));
    // The connected flag drops before the worker stops the runs.
    EXPECT_TRUE(Eventually([&] {
        host.Drain();
        return !Recording(0) && !Recording(1);
    }));
    ExpectKept(0);
    ExpectKept(1);
    EXPECT_FALSE(Channel(0).IsEnabled());
}

TEST_F(TolvikTest, DisconnectingNeverWaitsForASilentInstrument) {
    // Silent while the state is polled.
    SetStateReply("");
    ASSERT_EQ(Connect(), ConnectOk);
    ASSERT_TRUE(instrument.WaitForReceived("SN\rSN\rI\rPC\rA\r"));
    EXPECT_TRUE(DisconnectReturns());
    EXPECT_FALSE(device->IsConnected());

    // Silent after the start: the block is awaited without limit.
    SetStateReply("A1a;b;c;d;eA2f;g;h;i;j\r");
    SetBlock("");
    ConnectAndPoll();
    StartSecond();
    ASSERT_TRUE(instrument.WaitFor([&] { return instrument.Script().Requests().back() == "BS\r"; }));
    host.Advance(60000);
    EXPECT_TRUE(device->IsConnected());
    EXPECT_TRUE(DisconnectReturns());
    host.Drain();
    ExpectKept(0);
    ExpectKept(1);
    EXPECT_EQ(log.Utf8Text().find("Толвик: ошибка"), std::string::npos);
}

TEST_F(TolvikTest, TheWorkerTheSheetsCopiesAStartAndADisconnectMeetInALoop) {
    SetBlock(Block(144 + 12, {{5, 6}}));
    // The settings sheet's timer copies the texts while the worker stores them.
    std::atomic<bool> done{false};
    std::thread sheet;
    struct Join {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Join() {
            done = true;
            if (thread.joinable()) thread.join();
        }
    } join{done, sheet};
    sheet = std::thread([&] {
        while (!done) {
            const TolvikInfo info = device->GetInfo();
            EXPECT_TRUE(info.texts[TolvikInfo::SerialNumber].empty() || info.texts[TolvikInfo::SerialNumber] == "12345");
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const size_t first = instrument.Script().Requests().size();
        ASSERT_EQ(Connect(), ConnectOk);
        StartSecond();
        // Every other round the block comes and the state is polled again
        // first, after one analysis (a start asked for before the last
        // disconnect is forgotten); else the disconnect meets the worker
        // wherever it is.
        if (round % 2) {
            auto analyses = [&] {
                const auto requests = instrument.Script().Requests();
                return std::count(requests.begin() + static_cast<long>(first), requests.end(), "BS\r");
            };
            ASSERT_TRUE(TickUntil([&] { return analyses() > 0 && instrument.Script().Requests().back() == "A\r"; }));
            EXPECT_EQ(analyses(), 1);
            EXPECT_EQ(Points(Channel(1)).size(), 1u);
        }
        EXPECT_TRUE(DisconnectReturns());
        // The instrument answers what came before the port closed (into the
        // port's input, which the next probe purges) before the next round:
        // two passes of its thread, the first of which reads it.
        instrument.Send("");
        instrument.Send("");
        host.Drain();
        EXPECT_FALSE(device->IsConnected());
        EXPECT_FALSE(Recording(0));
        EXPECT_FALSE(Recording(1));
        ExpectKept(0);
        ExpectKept(1);
    }
    EXPECT_EQ(log.Utf8Text().find("Толвик: ошибка"), std::string::npos);
}

TEST_F(TolvikTest, APulledCableDuringTheAnalysisKeepsTheRunsAndDisconnects) {
    SetBlock("");
    ConnectAndPoll();
    StartSecond();
    ASSERT_TRUE(Eventually([&] { return device->GetProtocolState() == 6; }));  // the block awaited
    instrument.Hangup();
    ASSERT_TRUE(Eventually([&] { return !device->IsConnected(); }));
    host.Drain();
    ExpectKept(0);
    ExpectKept(1);
    EXPECT_NE(log.Utf8Text().find("Толвик: ошибка во время анализа"), std::string::npos);
}

TEST_F(TolvikTest, TheBlocksPointsAreSavedOnBothChannelsWithTheirJournalRows) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    WriteRateMethod("Первый", 0.01f, 100.0f);  // 60 points
    WriteRateMethod("Второй", 0.01f, 100.0f);
    std::vector<std::pair<int32_t, int32_t>> packets;
    for (int i = 0; i < 60; ++i) packets.emplace_back(i, -i);
    SetBlock(Block(144 + 12 * 60, packets));
    ConnectAndPoll();
    host.Gui([this] {
        Channel(1).SetMethod(U("Второй"), wxString(), 1, false);
        Channel(0).SetMethod(U("Первый"), wxString(), 1, false);
        Channel(0).StartImmediately();
    });
    ASSERT_TRUE(Eventually([&] { return !Recording(0) && !Recording(1); }));
    host.Drain();
    for (const auto& [name, sign] : {std::pair{"Первый", 1}, std::pair{"Второй", -1}}) {
        const wxString path = m_dir.File("open") + U("/") + U(name) + U(".stg");
        const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
sign = int(sys.argv[2])
print(len(values), sum(1 for i, v in enumerate(values) if v != sign * i))
)",
                                         {path.utf8_string(), std::to_string(sign)});
        EXPECT_EQ(check, "60 0\n") << name;
    }
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*) FROM Analyses"), "2\n");
}

}  // namespace
