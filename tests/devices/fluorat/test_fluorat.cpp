// The fluorimeter against a fake instrument on a pseudo-terminal: its
// readings decoded, starts confirmed by its data, runs ended by its silence,
// the control bytes it is sent, a pulled cable, and a run saved end to end.
#include <gtest/gtest.h>

#include <string>

#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/fluorat/Fluorat.h"
#include "helpers/FakeInstrument.h"
#include "helpers/KindScope.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

const std::string kSetUp(reinterpret_cast<const char*>(CFluorat::kSetUp), sizeof CFluorat::kSetUp);

// The fluorimeter, telling how many bytes its reader took and how often its
// silence time has passed.
class CWatchedFluorat : public CFluorat {
public:
    void OnReceive(const uint8_t* data, int count) override {
        CFluorat::OnReceive(data, count);
        received += static_cast<size_t>(count);
    }
    bool OnReadTimeout() override {
        const bool keep = CFluorat::OnReadTimeout();
        ++timeouts;
        return keep;
    }
    std::atomic<size_t> received{0};
    std::atomic<int> timeouts{0};
};

TEST(FluoratKind, IsRegisteredWithoutASettingsWindow) {
    EXPECT_NE(dynamic_cast<CFluorat*>(GetDeviceKinds().Create(DeviceFluorat).get()), nullptr);
    EXPECT_TRUE(GetDeviceKinds().Records(DeviceFluorat));
    EXPECT_FALSE(GetDeviceKinds().HasSettingsWindow(DeviceFluorat));
    EXPECT_EQ(GetDeviceKinds().GetName(DeviceFluorat), U("Флюорат"));
}

class Fluorat : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(2), wxString::FromUTF8(instrument.Path().c_str()));
        device = dynamic_cast<CWatchedFluorat*>(manager.AddDevice(DeviceFluorat));
        ASSERT_NE(device, nullptr);
        device->SetComPort(2);
        WriteRateMethod("Флюорат", 10.0f, 4.0f);
    }
    void TearDown() override {
        DisconnectAll(manager);
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    CADCChannel& Channel() { return *device->GetChannel(0); }
    void Connect() { ASSERT_EQ(host.Gui([this] { return device->Connect(); }), ConnectOk); }
    void OpenStartWindow() {
        host.Gui([this] {
            Channel().SetMethod(U("Флюорат"), wxString(), 1, false);
            Channel().StartWaiting();
        });
    }
    // Sends bytes and waits until the driver has taken them all (and so
    // its reader has restarted its silence time from the clock's now).
    void Send(const std::string& bytes) {
        m_nSent += bytes.size();
        instrument.Send(bytes);
        ASSERT_TRUE(Eventually([&] { return device->received == m_nSent; }));
    }
    // Sends frames and waits until the channel holds that many points.
    void Deliver(const std::string& bytes, size_t points) {
        Send(bytes);
        ASSERT_TRUE(Eventually([&] { return Points(Channel()).size() >= points; })) << Points(Channel()).size();
    }
    bool Recording() { return host.Gui([this] { return Channel().IsRecording(); }); }
    bool Waiting() { return host.Gui([this] { return Channel().IsWaitingForStart(); }); }

    // Lets five seconds of silence pass and waits until the reader saw them.
    void Silence() {
        const int before = device->timeouts;
        host.Advance(5000);
        ASSERT_TRUE(Eventually([&] { return device->timeouts > before; }));
        host.Drain();
    }

    CKindScope kind = CKindScope::Of<CWatchedFluorat>(DeviceFluorat, "Флюорат");
    CFakeInstrument instrument;
    CADCManager manager{&store};
    CWatchedFluorat* device = nullptr;
    size_t m_nSent = 0;
};

TEST_F(Fluorat, ReadingsAreDecodedBitReversedAndScaledToAThousand) {
    const struct {
        std::string frame;
        double value;
    } cases[] = {
        {Bytes({0x84, 0x00, 0x00, 0x00}), 2097152 * 1000.0 / 4194303},  // bit 21 alone: about 500
        {Bytes({0x80, 0x00, 0x00, 0x40}), 1000.0 / 4194303},           // byte 3 bit 6: value bit 0
        {Bytes({0x80, 0x00, 0x00, 0x01}), 64 * 1000.0 / 4194303},      // byte 3 bit 0: value bit 6
        {Bytes({0x80, 0x00, 0x40, 0x00}), 128 * 1000.0 / 4194303},     // byte 2 bit 6: value bit 7
        {Bytes({0x80, 0x01, 0x00, 0x00}), (1 << 20) * 1000.0 / 4194303},
        {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 1000.0},  // bits of byte 0 but 2 and 7 unread
        {Bytes({0x80, 0x80, 0x80, 0x80}), 0.0},     // bit 7 of bytes 1 to 3 unread
    };
    Connect();
    EXPECT_EQ(instrument.LineSeen().baud, 9600u);
    host.Gui([this] {
        Channel().SetMethod(U("Флюорат"), wxString(), 1, false);
        Channel().StartImmediately();
    });
    ASSERT_TRUE(Recording());
    // Bytes without the frame's mark before a frame are dropped one by one;
    // the frames come cut anywhere.
    std::string stream = Bytes({0x00, 0x7F, 0x05});
    for (const auto& c : cases) stream += c.frame;
    instrument.Script().SetChunks({});
    for (size_t at = 0; at < stream.size(); at += 3) Send(stream.substr(at, 3));
    ASSERT_TRUE(Eventually([&] { return Points(Channel()).size() >= std::size(cases); }));
    const std::vector<float> points = Points(Channel());
    ASSERT_EQ(points.size(), std::size(cases));
    for (size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(points[i], static_cast<float>(cases[i].value)) << i;
    EXPECT_NEAR(points[0], 500.0001, 1e-4);
}

TEST_F(Fluorat, DataConfirmTheStartWindowAndSilenceEndsTheRunButNotTheLink) {
    const std::string frame = Bytes({0x84, 0x00, 0x00, 0x00});
    Connect();
    // Data with no start window open start nothing.
    Send(frame);
    host.Drain();
    EXPECT_FALSE(Recording());

    // The first data in the start window confirm it.
    OpenStartWindow();
    ASSERT_TRUE(Waiting());
    Send(frame);
    ASSERT_TRUE(Eventually([&] { return Recording(); }));
    Deliver(frame, 1);
    EXPECT_TRUE(instrument.WaitForReceived(kSetUp + "\x0D"));

    // The user stops the run; a second start window while the instrument
    // keeps sending is not confirmed.
    host.Gui([this] { Channel().StopRecording(true); });
    host.Drain();
    OpenStartWindow();
    Send(frame);
    ASSERT_TRUE(instrument.WaitForReceived(kSetUp + "\x0D\x1B" + kSetUp));
    host.Drain();
    EXPECT_TRUE(Waiting());
    EXPECT_FALSE(Recording());

    // Five seconds of silence clear the flag; the fluorimeter stays
    // connected and its next data confirm the window.
    Silence();
    EXPECT_TRUE(device->IsConnected());
    EXPECT_TRUE(Waiting());
    Send(frame);
    ASSERT_TRUE(Eventually([&] { return Recording(); }));
    Deliver(frame, 1);

    // Silence during the run ends it with its points; the link stays.
    Silence();
    EXPECT_FALSE(Recording());
    EXPECT_TRUE(device->IsConnected());
    const auto windows = host.RunWindows(Channel());
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(host.Ends(*windows[1]), std::vector<bool>{true});
    EXPECT_TRUE(instrument.WaitForReceived(kSetUp + "\x0D\x1B" + kSetUp + "\x0D\x1B"));
    // Silence with nothing running changes nothing.
    Silence();
    EXPECT_TRUE(device->IsConnected());
    EXPECT_EQ(instrument.Drops(), 0);
}

TEST_F(Fluorat, NothingIsSentWhileDisconnected) {
    host.Gui([this] {
        device->ApplyMethod(&Channel());
        device->StartChannel(&Channel());
        device->StopChannel(&Channel());
    });
    Connect();
    host.Gui([this] {
        device->ApplyMethod(&Channel());
        device->StartChannel(&Channel());
        device->StopChannel(&Channel());
    });
    ASSERT_TRUE(instrument.WaitForReceived(kSetUp + "\x0D\x1B"));
    host.Gui([this] { device->Disconnect(); });
    host.Gui([this] { device->StartChannel(&Channel()); });
    EXPECT_EQ(instrument.Received(), kSetUp + "\x0D\x1B");
}

TEST_F(Fluorat, APulledCableKeepsTheRunAndDisconnects) {
    Connect();
    host.Gui([this] {
        Channel().SetMethod(U("Флюорат"), wxString(), 1, false);
        Channel().StartImmediately();
    });
    Deliver(Bytes({0x84, 0x00, 0x00, 0x00}), 1);
    instrument.Hangup();
    ASSERT_TRUE(Eventually([&] { return !device->IsConnected(); }));
    host.Drain();
    EXPECT_FALSE(Recording());
    const auto windows = host.RunWindows(Channel());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
}

TEST_F(Fluorat, ARunIsSavedAsAChromatogramWithItsJournalRow) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    WriteRateMethod("Короткий", 0.0625f, 4.0f);  // 15 points
    Connect();
    host.Gui([this] {
        Channel().SetMethod(U("Короткий"), wxString(), 1, false);
        Channel().StartWaiting();
    });
    // Its first byte confirms the start (a stray one, dropped by the parser);
    // the next fifteen readings are recorded.
    Send(Bytes({0x00}));
    ASSERT_TRUE(Eventually([&] { return Recording(); }));
    std::string frames;
    for (int i = 0; i < 20; ++i) frames += Bytes({0x80, 0x00, 0x00, i});  // value: i with its 7 bits reversed
    Send(frames);
    ASSERT_TRUE(Eventually([&] { return !Recording(); }));
    host.Drain();
    const wxString path = m_dir.File("open") + U("/Короткий.stg");
    const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
rev = lambda i: int('{:07b}'.format(i)[::-1], 2)
expected = [struct.unpack('<f', struct.pack('<f', rev(i) * 1000.0 / 4194303))[0] for i in range(len(values))]
print(len(values), sum(1 for v, e in zip(values, expected) if v != e))
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "15 0\n");  // the run ends by its time
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*), Method, FileName FROM Analyses"),
              "1|Короткий|" + path.utf8_string() + "\n");
}

}  // namespace
