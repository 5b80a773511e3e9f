// The spectrophotometric detector against a fake instrument on a
// pseudo-terminal: its frames, events, setpoints and commands, the reader
// meeting the settings window's values, a pulled cable, and a run saved end
// to end.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/zelto/Zelto.h"
#include "helpers/FakeInstrument.h"
#include "helpers/KindScope.h"
#include "helpers/ZeltoFrame.h"

namespace {

const std::string kStart = ZeltoBytes(CZelto::MakeCommand(CZelto::CodeStart));
const std::string kStop = ZeltoBytes(CZelto::MakeCommand(CZelto::CodeStop));

// The detector, counting the frames it took.
class CWatchedZelto : public CZelto {
public:
    std::atomic<int> frames{0};

protected:
    void OnFrame(const uint8_t* frame) override {
        CZelto::OnFrame(frame);
        ++frames;
    }
};

class Zelto : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(2), wxString::FromUTF8(instrument.Path().c_str()));
        device = dynamic_cast<CWatchedZelto*>(manager.AddDevice(DeviceZelto));
        ASSERT_NE(device, nullptr);
        device->SetComPort(2);
        WriteRateMethod("Зелто", 10.0f, 10.0f);
    }
    void TearDown() override {
        DisconnectAll(manager);
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    CADCChannel& Channel() { return *device->GetChannel(0); }
    // The detector streams: it answers the probe's purge with a frame.
    void Connect() {
        instrument.OnInputFlush([this](int) { instrument.Send(std::string(5, '\x01')); });
        ASSERT_EQ(host.Gui([this] { return device->Connect(); }), ConnectOk);
        instrument.OnInputFlush({});
    }
    // Sends frames and waits until the driver took them all.
    void Feed(const std::string& bytes, int frames) {
        const int before = device->frames;
        instrument.Send(bytes);
        ASSERT_TRUE(Eventually([&] { return device->frames >= before + frames; }));
        ASSERT_EQ(device->frames, before + frames);
        host.Drain();
    }
    void Feed(int32_t signal, int event, int32_t wavelength = 400, int32_t coefficient = 64) {
        Feed(ZeltoFrame(signal, event, wavelength, coefficient), 1);
    }
    bool Recording() { return host.Gui([this] { return Channel().IsRecording(); }); }
    bool Waiting() { return host.Gui([this] { return Channel().IsWaitingForStart(); }); }
    void OpenStartWindow(const char* method = "Зелто") {
        host.Gui([this, method] {
            Channel().SetMethod(U(method), wxString(), 1, false);
            Channel().StartWaiting();
        });
    }
    // The points of the channel's run kept by its window.
    std::vector<float> Taken(size_t run) {
        return host.Gui([&] {
            std::vector<float> out;
            const auto windows = host.RunWindows(Channel());
            if (run < windows.size() && windows[run]->document) {
                const CLattice& signal = windows[run]->document->m_lattice;
                for (int i = 0; i < signal.GetSize(); ++i) out.push_back(signal[i]);
            }
            return out;
        });
    }
    // The detector receives exactly these bytes after those already
    // checked (it reads them on its own thread: waits for them).
    ::testing::AssertionResult Commands(const std::string& expected) {
        std::string fresh;
        const bool came = instrument.WaitFor([&] {
            fresh = instrument.Received().substr(m_seen);
            return fresh.size() >= expected.size();
        });
        m_seen += fresh.size();
        if (came && fresh == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "received " << ::testing::PrintToString(fresh);
    }

    CKindScope kind = CKindScope::Of<CWatchedZelto>(DeviceZelto, "Зелто");
    CFakeInstrument instrument;
    CADCManager manager{&store};
    CWatchedZelto* device = nullptr;
    size_t m_seen = 0;
};

TEST(ZeltoCommands, CarryTheirSum) {
    using C = CZelto::Command;
    EXPECT_EQ(CZelto::MakeCommand(CZelto::CodeStart), (C{0xAB, 0xAB, 0x03, 0x00, 0x00, 0x00, 0x59}));
    EXPECT_EQ(CZelto::MakeCommand(CZelto::CodeStop), (C{0xAB, 0xAB, 0x07, 0x00, 0x00, 0x00, 0x5D}));
    EXPECT_EQ(CZelto::MakeCommand(CZelto::CodeSetValue, CZelto::ParamWavelength, 650),
              (C{0xAB, 0xAB, 0x00, 0x01, 0x8A, 0x02, 0xE3}));
}

TEST_F(Zelto, FramesWithRightHeadersAndSumsCarryTheSignalInThousandths) {
    Connect();
    EXPECT_EQ(instrument.LineSeen().baud, 9600u);
    host.Gui([this] {
        Channel().SetMethod(U("Зелто"), wxString(), 1, false);
        Channel().StartImmediately();
    });
    ASSERT_TRUE(Recording());
    std::string badHead = ZeltoFrame(111, 0, 400, 64);
    badHead[2] = 0x01;
    std::string badFirstSum = ZeltoFrame(222, 0, 400, 64);
    badFirstSum[9] ^= 1;
    std::string badSecondSum = ZeltoFrame(333, 0, 400, 64);
    badSecondSum[38] ^= 1;
    std::string stream = std::string("\xAB\x00", 2) + ZeltoFrame(1500, 0, 400, 64) + badHead + badFirstSum + badSecondSum +
                         ZeltoFrame(-2500, 0, 400, 64) + ZeltoFrame(0x7FFFFFFF, 0, 400, 64);
    for (size_t at = 0; at < stream.size(); at += 7) instrument.Send(stream.substr(at, 7));
    ASSERT_TRUE(Eventually([&] { return device->frames >= 3; }));
    host.Drain();
    const std::vector<float> points = Points(Channel());
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FLOAT_EQ(points[0], 1.5f);
    EXPECT_FLOAT_EQ(points[1], -2.5f);
    EXPECT_FLOAT_EQ(points[2], static_cast<float>(2147483647 / 1000.0));
    EXPECT_EQ(device->GetWavelengthReadback(), 400);
    EXPECT_EQ(device->GetCoefficientReadback(), 64);
}

TEST_F(Zelto, SetpointsAreAdoptedThenResentOnEverySecondFrameUntilReported) {
    Connect();
    Feed(0, 0, 400, 64);  // the wavelength adopted
    Feed(0, 0, 400, 64);  // the coefficient adopted
    EXPECT_EQ(device->GetWavelength(), 400);
    EXPECT_EQ(device->GetCoefficient(), 64);
    for (int i = 0; i < 4; ++i) Feed(0, 0, 400, 64);
    EXPECT_TRUE(Commands(""));  // nothing while they agree

    const std::string set650s("\xAB\xAB\x00\x01\x8A\x02\xE3", 7);
    device->SetSetpoints(650, 64);
    for (int i = 0; i < 4; ++i) Feed(0, 0, 400, 64);
    EXPECT_TRUE(Commands(set650s + set650s));
    // Reported: the coefficient is next.
    device->SetSetpoints(650, 10);
    for (int i = 0; i < 4; ++i) Feed(0, 0, 650, 64);
    const std::string set10 = ZeltoBytes(CZelto::MakeCommand(CZelto::CodeSetValue, CZelto::ParamCoefficient, 10));
    EXPECT_TRUE(Commands(set10 + set10));
    for (int i = 0; i < 4; ++i) Feed(0, 0, 650, 10);
    EXPECT_TRUE(Commands(""));
}

TEST_F(Zelto, ADetectorReportingNoWavelengthIsNeverSentASetpoint) {
    Connect();
    device->SetSetpoints(650, 10);
    for (int i = 0; i < 6; ++i) Feed(0, 0, 0, 64);
    for (int i = 0; i < 6; ++i) Feed(0, 0, 400, 0);
    EXPECT_TRUE(Commands(""));
    EXPECT_EQ(device->GetWavelength(), 650);
}

TEST_F(Zelto, EventsConfirmStartsAndStopRunsOnlyFiveSecondsAfterTheStart) {
    device->SetSetpoints(400, 64);
    Connect();
    Feed(0, 7);  // the first frame: remembered only
    OpenStartWindow();
    Feed(0, 7);  // unchanged: no event
    EXPECT_TRUE(Waiting());
    Feed(0, 9);  // an event confirms the start, which commands the detector
    EXPECT_TRUE(Recording());
    EXPECT_TRUE(Commands(kStart));

    // Two changes cancel: six seconds later an unchanged byte stops nothing.
    Feed(1000, 10);
    Feed(2000, 9);
    host.Advance(6000);
    Feed(3000, 9);
    EXPECT_TRUE(Recording());
    // A change stops the run with its points.
    Feed(4000, 8);
    EXPECT_FALSE(Recording());
    EXPECT_TRUE(Commands(kStop));
    EXPECT_EQ(Taken(0), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));

    // An event pending when a start window opens is forgotten (the method
    // applied with it clears it).
    Feed(0, 11);
    OpenStartWindow();
    Feed(0, 11);
    EXPECT_TRUE(Waiting());
    Feed(0, 12);
    EXPECT_TRUE(Recording());
    EXPECT_TRUE(Commands(kStart));
    // An event within five seconds of the start stays pending, and stops the
    // run once they have passed.
    Feed(1000, 13);
    host.Advance(5000);
    Feed(2000, 13);
    EXPECT_TRUE(Recording());
    host.Advance(1);
    Feed(3000, 13);
    EXPECT_FALSE(Recording());
    EXPECT_EQ(Taken(1), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    for (const auto* w : host.RunWindows(Channel())) EXPECT_EQ(host.Ends(*w), std::vector<bool>{true});
}

TEST_F(Zelto, TheReaderMeetsTheWindowsSetpointsAndStartsInALoop) {
    Connect();
    Feed(0, 0);
    Feed(0, 0);  // both adopted: 400 nm, 64
    // The settings window applies values and the user starts runs while
    // the reader takes frames and sends what differs.
    std::atomic<bool> done{false};
    std::thread window([&] {
        for (int i = 0; !done; ++i) {
            device->SetSetpoints(200 + i % 500, 1 + i % 127);
            host.Gui([this] { device->StartChannel(&Channel()); });
        }
    });
    std::string frames;
    for (int i = 0; i < 100; ++i) frames += ZeltoFrame(i, i % 3, 300 + i, 1 + i % 50);
    Feed(frames, 100);
    done = true;
    window.join();
    // The last values applied are sent and, once reported, nothing more.
    device->SetSetpoints(650, 10);
    const std::string set650 = ZeltoBytes(CZelto::MakeCommand(CZelto::CodeSetValue, CZelto::ParamWavelength, 650));
    const std::string set10 = ZeltoBytes(CZelto::MakeCommand(CZelto::CodeSetValue, CZelto::ParamCoefficient, 10));
    for (int i = 0; i < 2; ++i) Feed(0, 0, 400, 64);
    EXPECT_TRUE(instrument.WaitFor([&] { return instrument.Received().ends_with(set650); }));
    for (int i = 0; i < 2; ++i) Feed(0, 0, 650, 64);
    EXPECT_TRUE(instrument.WaitFor([&] { return instrument.Received().ends_with(set10); }));
    m_seen = instrument.Received().size();
    for (int i = 0; i < 4; ++i) Feed(0, 0, 650, 10);
    EXPECT_TRUE(Commands(""));
}

TEST_F(Zelto, NothingIsSentWhileDisconnectedAndAPulledCableKeepsTheRun) {
    host.Gui([this] {
        device->StartChannel(&Channel());
        device->StopChannel(&Channel());
    });
    Connect();
    host.Gui([this] {
        Channel().SetMethod(U("Зелто"), wxString(), 1, false);
        Channel().StartImmediately();
    });
    Feed(1000, 0);
    EXPECT_TRUE(Commands(kStart));
    instrument.Hangup();
    ASSERT_TRUE(Eventually([&] { return !device->IsConnected(); }));
    host.Drain();
    EXPECT_FALSE(Recording());
    const auto windows = host.RunWindows(Channel());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
    EXPECT_EQ(Taken(0), std::vector<float>{1.0f});
}

TEST_F(Zelto, ARunIsSavedAsAChromatogramWithItsJournalRow) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    WriteRateMethod("Короткий", 0.0625f, 10.0f);  // 38 points (37.5 rounded up)
    device->SetSetpoints(400, 64);
    Connect();
    Feed(0, 0);
    OpenStartWindow("Короткий");
    Feed(0, 1);
    ASSERT_TRUE(Recording());
    std::string frames;
    for (int i = 1; i <= 40; ++i) frames += ZeltoFrame(i * 250, 1, 400, 64);
    Feed(frames, 40);
    ASSERT_TRUE(Eventually([&] { return !Recording(); }));
    host.Drain();
    const wxString path = m_dir.File("open") + U("/Короткий.stg");
    const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
print(len(values), sum(1 for i, v in enumerate(values) if v != (i + 1) * 0.25))
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "38 0\n");
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT count(*), Method FROM Analyses"), "1|Короткий\n");
}

}  // namespace
