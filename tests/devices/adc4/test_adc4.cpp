// The ADC boxes against a box played on a pseudo-terminal, on the test
// host's clock: the probe at the box's rate, readings in millivolts with the
// range the box reports and the inversions, broken frames and noise, the start inputs
// with the program's device commands, the detector command of the combined
// box, the registry values, runs handed over as *.stg files, and the
// threads meeting a disconnect and a pulled cable.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>

#include "app/DeviceCommands.h"
#include "base/CommandIds.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceKind.h"
#include "devices/LinkTrouble.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/adc4/ADC4.h"
#include "devices/adc4/FakeBox.h"
#include "helpers/HostPeerClock.h"
#include "helpers/TestLog.h"

namespace {

using adcbox::Frame;

constexpr int kPort = 4;
constexpr uint32_t kZero = 0x7FFFFF;
constexpr uint32_t kTop = 0xFFFFFF;

// A reading in mV as the boxes scale it.
double Mv(uint32_t reading, double fullScale, double factor = 1.0) {
    return factor * ((static_cast<double>(reading) - 8388607.0) * fullScale / 8388607.0);
}
double Box(uint32_t reading, double factor = 1.0) { return Mv(reading, 10850.0, factor); }
double Kd(uint32_t reading) { return Mv(reading, 11000.0); }
constexpr double kMillivolt = 1.0f / 270.0f;

// A box of the kind as device 1 (a demo device is device 0), on a fake box;
// the main window's commands carried out by the program's device commands.
class AdcBox : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        manager.SetCommandSink([this](int id) {
            {
                std::lock_guard<std::mutex> lock(m_commandsLock);
                m_commands.push_back(id);
            }
            deviceCommands.Execute(id);
        });
        WriteRateMethod("Короткий", 0.1f, 10.0f);  // 61 points
        WriteRateMethod("Минута", 1.0f, 10.0f);
        log.log.Start();
    }
    void TearDown() override {
        DisconnectAll(manager);
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    template <class Device = CADC4>
    Device& Add(int kind, uint32_t baud = 9600) {
        fake = std::make_unique<adcbox::CFakeBox>(&clock, baud);
        CRegKey key;
        EXPECT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kPort), wxString::FromUTF8(fake->line.Path().c_str()));
        if (manager.GetDeviceCount() == 0) manager.AddDevice(DeviceDemo);
        auto* device = dynamic_cast<Device*>(manager.AddDevice(kind));
        EXPECT_NE(device, nullptr);
        device->SetComPort(kPort);
        device->SetMessageLog(&log.log);
        return *device;
    }
    // Connects on the GUI thread while the box's clock runs. Once connected,
    // a lone byte that is no frame goes out: when the reader has read it, it
    // has handled every frame sent while the device connected.
    int Connect(CSerialADC& device) {
        std::atomic<int> result{-1};
        host.PostToGui([&] { result = device.Connect(); });
        EXPECT_TRUE(Eventually([&] { return result >= 0 || !fake->Step(clock); }));
        if (result == ConnectOk) {
            fake->Queue(std::string(1, '\0'));
            EXPECT_TRUE(fake->Step(clock));
        }
        return result;
    }
    // The box sends the frames, one a period; true once the channel holds n points.
    bool Send(const std::vector<std::string>& frames, CADCChannel* channel = nullptr, size_t points = 0) {
        for (const std::string& f : frames) fake->Queue(f);
        for (size_t i = 0; i < frames.size(); ++i)
            if (!fake->Step(clock)) return false;
        return !channel || Eventually([&] { return Points(*channel).size() == points; });
    }
    // Periods of the steady frame.
    bool Idle(int periods) {
        for (int i = 0; i < periods; ++i)
            if (!fake->Step(clock)) return false;
        return true;
    }
    std::vector<int> Commands() {
        std::lock_guard<std::mutex> lock(m_commandsLock);
        return m_commands;
    }
    // True once the channel's run has stopped and its end, with n ends in all,
    // waits on the window thread: a drain then finds the run handed over. The
    // channel stops recording before its thread queues the end.
    bool Ended(const CADCChannel& channel, size_t n) {
        return Eventually([&] {
            size_t ends = 0;
            for (auto* w : host.RunWindows(channel)) ends += host.Ends(*w).size();
            return !channel.IsRecording() && ends == n;
        });
    }
    // The chromatograms the channel's runs handed over.
    std::vector<const CChromatogram*> Taken(const CADCChannel& channel) {
        return host.Gui([&] {
            std::vector<const CChromatogram*> out;
            for (auto* w : host.RunWindows(channel))
                if (w->document) out.push_back(w->document.get());
            return out;
        });
    }
    static void ExpectPoints(const std::vector<float>& got, const std::vector<double>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], static_cast<float>(expected[i])) << i;
    }

    TempDir logDir;
    CTestLog log{logDir};
    CHostPeerClock clock{host};
    std::unique_ptr<adcbox::CFakeBox> fake;
    CADCManager manager{&store};
    CDeviceCommands deviceCommands{manager};

private:
    std::mutex m_commandsLock;
    std::vector<int> m_commands;
};

TEST_F(AdcBox, BoxesAt2400And9600ConnectAndOneAt4800IsNotHeard) {
    struct Case {
        int kind;
        uint32_t baud;
        int result;
    };
    for (const Case c : {Case{DeviceBramol, 2400, ConnectOk}, Case{DeviceBramol, 9600, ConnectOk},
                         Case{DeviceKdAdc, 9600, ConnectOk}, Case{DeviceBramol, 4800, ConnectNoAnswer}}) {
        SCOPED_TRACE(c.baud);
        CSerialADC& device = Add(c.kind, c.baud);
        EXPECT_EQ(Connect(device), c.result);
        EXPECT_EQ(device.IsConnected(), c.result == ConnectOk);
        if (c.result == ConnectOk) {
            const CFakeInstrument::Line line = fake->line.LineSeen();
            EXPECT_EQ(line, (CFakeInstrument::Line{.baud = c.baud}));
            EXPECT_FALSE(fake->line.LineSettings().c_cflag & CRTSCTS);
            EXPECT_TRUE(device.GetChannel(0)->IsEnabled());
            EXPECT_TRUE(device.GetChannel(1)->IsEnabled());
        }
        host.Gui([&] { manager.RemoveDevice(1); });
    }
}

TEST_F(AdcBox, ReadingsFollowTheReportedRangeAndTheInversion) {
    CADC4& box = Add(DeviceBramol);
    ASSERT_EQ(Connect(box), ConnectOk);
    Start(*box.GetChannel(0), "Минута");
    Start(*box.GetChannel(1), "Минута");
    // The range report applies from the next frame and stays when later frames clear it.
    ASSERT_TRUE(Send({Frame(kZero, kZero), Frame(kTop, 0), Frame(kTop, kTop, false, false, 0x65, 0x02),
                      Frame(kTop, kTop), Frame(0, 0, false, false, 0x65, 0x00), Frame(kTop, kTop, false, false, 0x64, 0x03)},
                     box.GetChannel(1), 6));
    box.SetInvert(0, 1);
    ASSERT_TRUE(Send({Frame(kTop, 0)}, box.GetChannel(1), 7));
    const double mv = kMillivolt;
    ExpectPoints(Points(*box.GetChannel(0)), {0, Box(kTop), Box(kTop), Box(kTop), Box(0), Box(kTop), -Box(kTop)});
    ExpectPoints(Points(*box.GetChannel(1)),
                 {0, Box(0), Box(kTop), Box(kTop, mv), Box(0, mv), Box(kTop, mv), Box(0, mv)});
    EXPECT_DOUBLE_EQ(Box(kTop), 10850.0 * 8388608 / 8388607);
    EXPECT_DOUBLE_EQ(Box(0), -10850.0);
    EXPECT_EQ(box.GetRangeFactor(0), 1.0f);
    EXPECT_EQ(box.GetRangeFactor(1), 1.0f / 270.0f);
    EXPECT_EQ(box.GetRangeFactor(2), 10.0f);
    EXPECT_EQ(box.GetInvert(5), 0);
}

TEST_F(AdcBox, TheDetectorBoxReadsChannelOneTenfoldAndInvertsBoth) {
    auto& box = Add<CADC4_1>(DeviceKdAdc);
    ASSERT_EQ(Connect(box), ConnectOk);
    Start(*box.GetChannel(0), "Минута");
    Start(*box.GetChannel(1), "Минута");
    // Bytes 10 to 16 are not read: no range.
    ASSERT_TRUE(Send({Frame(kTop, kTop), Frame(0, 0, false, false, 0x65, 0x03), Frame(0x800000, 0x800000)},
                     box.GetChannel(1), 3));
    box.SetInvertAll(1);
    ASSERT_TRUE(Send({Frame(kTop, 0)}, box.GetChannel(1), 4));
    ExpectPoints(Points(*box.GetChannel(0)), {10 * Kd(kTop), 10 * Kd(0), 10 * Kd(0x800000), -10 * Kd(kTop)});
    ExpectPoints(Points(*box.GetChannel(1)), {Kd(kTop), Kd(0), Kd(0x800000), -Kd(0)});
    EXPECT_DOUBLE_EQ(Kd(0), -11000.0);
}

TEST_F(AdcBox, BrokenFramesAreDroppedWithTheirFaultAnnouncedButNotKept) {
    struct Case {
        const char* what;
        int kind;
        std::string bytes;
        int code;
    };
    const std::string good = Frame(kTop, kZero);
    auto damaged = [&](int at) {
        std::string f = good;
        f[static_cast<size_t>(at)] ^= 1;
        return f;
    };
    const Case cases[] = {
        {"second sync byte", DeviceBramol, std::string("\x37\x36", 2) + std::string(16, '\0'), 95},
        {"check of channel 1", DeviceBramol, damaged(5), 94},
        {"check of channel 2", DeviceBramol, damaged(9), 94},
        {"check of the range bytes", DeviceBramol, damaged(13), 94},
        {"check of the unused bytes", DeviceBramol, damaged(17), 94},
        {"range check on the detector box", DeviceKdAdc, damaged(13), 94},
        {"a reading byte", DeviceKdAdc, damaged(3), 94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSerialADC& device = Add(c.kind);
        ASSERT_EQ(Connect(device), ConnectOk);
        Start(*device.GetChannel(1), "Минута");
        host.ClearMessages();
        ASSERT_TRUE(Send({good, c.bytes, good}, device.GetChannel(1), 2));
        EXPECT_EQ(host.Messages(TalveroErrorMessage),
                  (std::vector<CTestHost::Message>{{TalveroErrorMessage, 1, c.code}}));
        EXPECT_TRUE(device.GetErrorList().GetFaults().empty());
        const std::string text = log.Utf8Text();
        EXPECT_NE(text.find(c.code == 95 ? "Поиск синхробайт" : "Ошибка связи - ошибка CRC"), std::string::npos);
        host.Gui([&] { device.Disconnect(); });
        host.Drain();
        host.Gui([&] { manager.RemoveDevice(1); });
    }
}

// 256 KiB of noise on the line break about a thousand frames: the log and
// the announcements carry each fault when it begins and once more, summed
// up, when the box has been heard clean for a while; the good frames on
// either side are all recorded.
TEST_F(AdcBox, NoiseIsLoggedAndAnnouncedAFewTimesAndTheGoodPointsStay) {
    CADC4& box = Add(DeviceBramol);
    ASSERT_EQ(Connect(box), ConnectOk);
    CADCChannel& channel = *box.GetChannel(0);
    Start(channel, "Минута");
    host.ClearMessages();
    std::vector<std::string> before, after;
    std::vector<double> expected;
    for (uint32_t i = 0; i < 80; ++i) {
        (i < 20 ? before : after).push_back(Frame(kZero + 1000 * i, kZero));
        expected.push_back(Box(kZero + 1000 * i));
    }
    ASSERT_TRUE(Send(before, &channel, 20));
    std::mt19937 random(81);
    std::string noise(256 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    noise += std::string(17, '\0');  // ends any frame the noise began: zeros never check
    ASSERT_TRUE(Send({noise}));
    // The box heard clean for longer than the gap that ends a run of repeats.
    ASSERT_GT(after.size() * adcbox::kPeriodMs, CDeviceErrorList::kRepeatGapMs);
    ASSERT_TRUE(Send(after, &channel, 80));

    const std::string crc = "! Прибор 2 (" + box.GetDisplayName().utf8_string() + ") Ошибка связи - ошибка CRC";
    const std::string sync = "! Прибор 2 (" + box.GetDisplayName().utf8_string() + ") Поиск синхробайт";
    ASSERT_TRUE(Eventually([&] {
        const std::string text = log.Utf8Text();
        return CountOf(text, crc + " повторилась ") == 1 && CountOf(text, sync + " повторилась ") == 1;
    }));
    const std::string text = log.Utf8Text();
    EXPECT_EQ(CountOf(text, crc), 2u);
    EXPECT_EQ(CountOf(text, sync), 2u);
    std::map<int, int> announced;
    for (const auto& m : host.Messages(TalveroErrorMessage)) ++announced[m.lParam];
    EXPECT_EQ(announced, (std::map<int, int>{{94, 2}, {95, 2}}));
    ExpectPoints(Points(channel), expected);
}

TEST_F(AdcBox, StartInputsStartConfirmAndStopRuns) {
    CADC4& box = Add(DeviceBramol);
    host.Gui([&] {
        for (int c = 0; c < 2; ++c) {
            box.GetChannel(c)->SetInUse(true);
            box.GetChannel(c)->SetMethod(U("Минута"), wxString(), 1, false);
        }
    });
    ASSERT_EQ(Connect(box), ConnectOk);
    CADCChannel& first = *box.GetChannel(0);
    const std::string open = Frame(kZero, kZero), press1 = Frame(kZero, kZero, true), press2 = Frame(kZero, kZero, false, true);

    // Held closed for ten frames: one start of channel 1 of device 2.
    ASSERT_TRUE(Send(std::vector<std::string>(10, press1)));
    ASSERT_TRUE(Send({open}));
    ASSERT_TRUE(Eventually([&] { return first.IsRecording(); }));
    EXPECT_EQ(Commands(), std::vector<int>{40028});

    // Within the first 0.1 min of the run a press does nothing; later it stops the run.
    ASSERT_TRUE(Send({press1, open}));
    EXPECT_LT(first.GetLastPointTime(), 0.1);
    EXPECT_EQ(Commands().size(), 1u);
    ASSERT_TRUE(Idle(58));
    ASSERT_TRUE(Send({press1}));
    ASSERT_TRUE(Ended(first, 1));
    EXPECT_EQ(Commands(), (std::vector<int>{40028, 40188}));
    host.Drain();
    EXPECT_EQ(Taken(first).size(), 1u);

    // Within 5 s of that stop a press starts nothing; after them it does.
    ASSERT_TRUE(Send({open, press1, open}));
    ASSERT_TRUE(Idle(45));
    ASSERT_TRUE(Send({press1, open}));
    EXPECT_EQ(Commands().size(), 2u);
    ASSERT_TRUE(Idle(5));
    ASSERT_TRUE(Send({press1, open}));
    EXPECT_TRUE(Eventually([&] { return first.IsRecording(); }));
    EXPECT_EQ(Commands(), (std::vector<int>{40028, 40188, 40028}));

    // Input 2 confirms the start window of channel 2; set to channel 1, it acts there.
    CADCChannel& second = *box.GetChannel(1);
    host.Gui([&] { second.StartWaiting(); });
    ASSERT_TRUE(second.IsWaitingForStart());
    ASSERT_TRUE(Send({press2, open}));
    ASSERT_TRUE(Eventually([&] { return second.IsRecording(); }));
    int confirmed = 0;
    for (auto* window : host.StartWindows()) confirmed += &window->channel == &second ? window->oks.load() : 0;
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(Commands().size(), 3u);
    box.SetButtonAction(1, 0);
    ASSERT_TRUE(Idle(60));
    ASSERT_TRUE(Send({press2, open}));
    ASSERT_TRUE(Eventually([&] { return !first.IsRecording(); }));
    EXPECT_EQ(Commands(), (std::vector<int>{40028, 40188, 40028, 40188}));
    EXPECT_TRUE(second.IsRecording());
}

TEST_F(AdcBox, TheDetectorGetsItsCommandAfterConnectingAndAfterAChange) {
    auto& box = Add<CADC4_1>(DeviceKdAdc);
    box.SetOffset(0x0203);
    box.SetTemperature(45);
    box.BuildCommand();
    const uint64_t from = clock.NowMs();
    ASSERT_EQ(Connect(box), ConnectOk);
    const std::string first("\x3A\x3A\x03\x02\x2D\x32", 6);
    ASSERT_TRUE(fake->line.WaitForReceived(first));
    const auto atOf = [&](const std::string& bytes) {
        std::string in;
        for (const auto& t : fake->line.Log()) {
            if (t.direction != CScriptedPeer::Transfer::In) continue;
            in += t.bytes;
            if (in.find(bytes) != std::string::npos) return t.atMs;
        }
        return uint64_t{0};
    };
    const uint64_t connected = clock.NowMs();
    EXPECT_LE(atOf(first), connected + 1500);
    EXPECT_GE(atOf(first), from);

    // The values the dialog applies: the command goes out again, once.
    const uint64_t applied = clock.NowMs();
    box.SetOffset(1022);
    box.SetTemperature(100);
    box.BuildCommand();
    const std::string second("\x3A\x3A\xFE\x03\x64\x65", 6);
    ASSERT_TRUE(fake->line.WaitForReceived(second));
    EXPECT_LE(atOf(second), applied + 1500);
    ASSERT_TRUE(Idle(30));
    EXPECT_EQ(fake->line.Received(), first + second);
}

TEST_F(AdcBox, RegistryValuesAndTheirDefaults) {
    CADC4& box = Add(DeviceBramol);
    box.SetInvert(1, 1);
    box.SetButtonAction(0, 1);
    box.SetButtonAction(1, 0);
    auto& kd = Add<CADC4_1>(DeviceKdAdc);
    kd.SetOffset(700);
    kd.SetTemperature(60);
    kd.SetInvertAll(1);
    host.Gui([&] { manager.SaveAndDeleteDevices(); });
    host.Gui([&] { manager.Load(); });
    ASSERT_EQ(manager.GetDeviceCount(), 3);
    auto* box2 = dynamic_cast<CADC4*>(manager.GetDevice(1));
    auto* kd2 = dynamic_cast<CADC4_1*>(manager.GetDevice(2));
    ASSERT_TRUE(box2 && kd2);
    EXPECT_EQ(box2->GetInvert(0), 0);
    EXPECT_EQ(box2->GetInvert(1), 1);
    EXPECT_EQ(box2->GetButtonAction(0), 1);
    EXPECT_EQ(box2->GetButtonAction(1), 0);
    EXPECT_EQ(box2->GetComPort(), kPort);
    EXPECT_EQ(kd2->GetOffset(), 700);
    EXPECT_EQ(kd2->GetTemperature(), 60);
    EXPECT_EQ(kd2->GetInvertAll(), 1);
    EXPECT_EQ(kd2->GetCommand(), (adc4::Command{0x3A, 0x3A, 0xBC, 0x02, 0x3C, 0xFA}));

    // Values missing from a key: no inversion, inputs on their own channels, the detector's zeros.
    CRegKey empty;
    ASSERT_TRUE(empty.Create(store, "Empty"));
    CADC4 fresh;
    fresh.SetButtonAction(0, 1);
    fresh.SetInvert(0, 1);
    fresh.LoadSettings(empty);
    EXPECT_EQ(fresh.GetButtonAction(0), 0);
    EXPECT_EQ(fresh.GetButtonAction(1), 1);
    EXPECT_EQ(fresh.GetInvert(0), 0);
    CADC4_1 freshKd;
    freshKd.LoadSettings(empty);
    EXPECT_EQ(freshKd.GetOffset(), 0);
    EXPECT_EQ(freshKd.GetTemperature(), 0);
    EXPECT_EQ(freshKd.GetCommand(), (adc4::Command{0x3A, 0x3A, 0, 0, 0, 0}));
    EXPECT_EQ(CADC4().GetChannelRate(1), 10.0);
}

TEST_F(AdcBox, AShortRunOnEachKindIsSavedWithItsReadingsAndJournalRow) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetAutoSave(1);
    GetProgrammSetup().SetCheckSaveDb(1);
    struct Case {
        int kind;
        const char* method;
        double scale;  // mV of channel 2 per count from zero
    };
    for (const Case c : {Case{DeviceBramol, "Брамол", 10850.0}, Case{DeviceKdAdc, "КД", 11000.0}}) {
        SCOPED_TRACE(c.method);
        WriteRateMethod(c.method, 0.1f, 10.0f);
        CSerialADC& device = Add(c.kind);
        ASSERT_EQ(Connect(device), ConnectOk);
        CADCChannel& channel = *device.GetChannel(1);
        Start(channel, c.method);
        std::vector<std::string> frames;
        for (uint32_t i = 0; i < 61; ++i) frames.push_back(Frame(kZero, kZero + 1000 * i));
        ASSERT_TRUE(Send(frames));
        ASSERT_TRUE(Ended(channel, 1));
        host.Drain();
        ASSERT_EQ(Taken(channel).size(), 1u);
        const wxString path = m_dir.File("open") + "/" + U(c.method) + ".stg";
        const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
f = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
scale = float(sys.argv[2])
expected = [f(1000 * i * scale / 8388607) for i in range(61)]
print(len(values), sum(1 for v, e in zip(values, expected) if abs(v - e) > abs(e) * 1e-6))
)",
                                         {path.utf8_string(), std::to_string(c.scale)});
        EXPECT_EQ(check, "61 0\n");
        host.Gui([&] { device.Disconnect(); });
        host.Drain();
    }
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT Method FROM Analyses ORDER BY Method"), "Брамол\nКД\n");
}

TEST_F(AdcBox, ApplyAndDisconnectMeetTheReaderAndTheCommandThread) {
    auto& box = Add<CADC4_1>(DeviceKdAdc);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(Connect(box), ConnectOk);
        Start(*box.GetChannel(round % 2), "Минута");
        for (int i = 0; i < 5; ++i) {
            host.Gui([&] {
                box.SetOffset(100 + i);
                box.SetInvertAll(i % 2);
                box.BuildCommand();
            });
            ASSERT_TRUE(Send({Frame(kTop, 0)}));
        }
        host.Gui([&] { box.Disconnect(); });
        EXPECT_FALSE(box.IsConnected());
    }
    host.Drain();
}

TEST_F(AdcBox, APulledCableWhileAStartCommandWaitsEndsTheLinkCleanly) {
    CADC4& box = Add(DeviceBramol);
    host.Gui([&] { box.GetChannel(0)->SetMethod(U("Минута"), wxString(), 1, false); });
    ASSERT_EQ(Connect(box), ConnectOk);
    // The main window is busy when the start comes; the cable goes meanwhile.
    std::atomic<bool> busy{true};
    host.PostToGui([&] {
        while (busy) std::this_thread::yield();
    });
    ASSERT_TRUE(Eventually([&] { return host.PendingTasks() == 0; }));
    fake->Queue(Frame(kZero, kZero, true));
    ASSERT_TRUE(fake->Step(clock));
    ASSERT_TRUE(Eventually([&] { return host.PendingTasks() != 0; }));  // the start command waits
    fake->line.Hangup();
    busy = false;
    ASSERT_TRUE(Eventually([&] { return !box.IsConnected(); }));
    host.Drain();
    EXPECT_EQ(Commands(), std::vector<int>{40028});
    EXPECT_FALSE(box.GetChannel(0)->IsRecording());
    // The loss is raised as the device's fault, with its line, once the link is down.
    EXPECT_TRUE(Eventually([&] { return log.Utf8Text().find("не работает") != std::string::npos; }));
}

TEST_F(AdcBox, ABoxThatFallsSilentOrHangsUpDuringARunIsToldOnceAndRaisedAsTheDevicesFault) {
    struct Case {
        const char* what;
        bool hangup;
        int code;
        const char* lost;  // the fault's own text after the place
    };
    const Case cases[] = {
        {"silent", false, CSerialADC::kFaultNoData,
         "Ошибка связи - данные не поступают. %s: от прибора нет данных дольше 5 с."},
        {"hung up", true, CSerialADC::kFaultLink,
         "Ошибка связи. %s: порт не работает: линия оборвана (прибор закрыл её, или кабель либо адаптер отсоединён)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CADC4& box = Add(DeviceBramol);  // device 2
        CDeviceAlarmTexts alarm;
        box.GetErrorList().SetAlarmTexts(&alarm);
        ASSERT_EQ(Connect(box), ConnectOk);
        CADCChannel& channel = *box.GetChannel(0);
        Start(channel, "Минута");
        ASSERT_TRUE(Send({Frame(kTop, kZero), Frame(kTop, kZero), Frame(kTop, kZero)}, &channel, 3));
        const size_t mark = log.Utf8Text().size();
        if (c.hangup) {
            fake->line.Hangup();
        } else {
            // The box says nothing more while its periods pass on the host's clock.
            fake->SetSilent(true);
            for (int i = 0; i < 60 && box.IsConnected(); ++i) ASSERT_TRUE(fake->Step(clock));
        }
        ASSERT_TRUE(Ended(channel, 1));
        ASSERT_TRUE(Eventually([&] { return !box.GetErrorList().GetFaults().empty(); }));
        host.Drain();

        // The run was handed over with its points.
        const auto taken = Taken(channel);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(host.Gui([&] { return taken[0]->m_lattice.GetSize(); }), 3);
        // The fault in the device's list, the one line of the loss in the log
        // naming the device, the port, its file and what happened.
        const wxString place = "COM5 (" + wxString::FromUTF8(fake->line.Path()) + ")";
        const std::vector<CErrorOne> faults = box.GetErrorList().GetFaults();
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].GetCode(), c.code);
        const wxString full = wxString::Format(U(c.lost), place) +
                              U(" Запись остановлена, полученные точки сохранены. Прибор отключён. ") +
                              LinkAdvice(LinkKind::Serial);
        EXPECT_EQ(faults[0].GetFullText(), full);
        const std::string text = log.Utf8Text().substr(mark);
        EXPECT_EQ(CountOf(text, "! Прибор 2 (Талверо Брамол) " + full.utf8_string()), 1u) << text;
        EXPECT_EQ(CountOf(text, "Ошибка связи"), 1u) << text;
        // The alarm window shows it.
        EXPECT_TRUE(alarm.GetDeviceText(1).Contains(place)) << alarm.GetDeviceText(1).utf8_string();

        // Connecting anew clears it.
        host.Gui([&] { box.BeginConnecting(); });
        EXPECT_TRUE(box.GetErrorList().GetFaults().empty());
        EXPECT_TRUE(alarm.GetDeviceText(1).empty());
        host.Gui([&] { box.EndConnecting(); });
        host.Gui([&] { manager.RemoveDevice(1); });
    }
}

// The probe's pattern over byte streams: where it is first complete, or -1.
TEST(AdcBoxProbe, ThePatternIsTwoFramesSyncBytesApart) {
    const std::string sync("\x37\x37", 2), body(16, '\x01');
    struct Case {
        const char* what;
        std::string bytes;
        int completeAt;
    };
    const Case cases[] = {
        {"a frame and the next sync bytes", sync + body + sync, 19},
        {"noise before", std::string("\x00\x37\x05", 3) + sync + body + sync, 22},
        {"any bytes in the middle, sync bytes too", sync + std::string(16, '\x37') + sync, 19},
        {"a broken end starts over and is not tried as a start", sync + body + std::string("\x37\x02\x37", 3) + body + sync, -1},
        {"a frame short by one", sync + std::string(15, '\x01') + sync + std::string(1, '\x01'), -1},
    };
    for (const Case& c : cases) {
        adc4::CProbePattern pattern;
        int at = -1;
        for (size_t i = 0; i < c.bytes.size() && at < 0; ++i)
            if (pattern.Feed(static_cast<uint8_t>(c.bytes[i]))) at = static_cast<int>(i);
        EXPECT_EQ(at, c.completeAt) << c.what;
    }
    EXPECT_EQ(adc4::BuildCommand(1, 0), (adc4::Command{0x3A, 0x3A, 1, 0, 0, 1}));
    EXPECT_EQ(adc4::BuildCommand(0x3FF, 0xFF), (adc4::Command{0x3A, 0x3A, 0xFF, 0x03, 0xFF, 0x01}));
}

}  // namespace
