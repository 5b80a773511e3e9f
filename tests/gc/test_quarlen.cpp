// The gas chromatograph driver object with the test host: packets fed to
// OnReceive stored into the model and the recording channels, the channels'
// names and rates, the texts, stream switching, the ignition time, the
// announcements, the keypad's method choice and the registry values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <thread>

#include "base/CommandIds.h"
#include "base/Cp1251.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/RecordingFixture.h"
#include "gc/GcPackets.h"
#include "method/blocks/DeviceKindId.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDriverRig.h"
#include "gc/QuarlenBoards.h"
#include "helpers/TestLog.h"
#include "helpers/gcsim/GcSimulator.h"
#include "helpers/Patience.h"
#include "devices/PortNames.h"
#include "devices/SerialPort.h"
#include "helpers/gcsim/AttachmentPeer.h"

namespace {

using ParamInDev = CQuarlenParts::ParamInDev;
// The address that stands for the board here: the first half of the key in the table of replies,
// and the low 7 bits of a frame's byte 2. Module addresses are type * 4 + index, so those used in
// these tests (4 to 81) stay below 124 and sort before it.
constexpr uint8_t kBoard = 124;

// Runs the driver without a real link. Incoming data is built as packets and pushed through Feed.
// Outgoing frames are pulled from the parameter queue by hand and answered, either by Settle from
// the table of values or by a loop that echoes the frame's own value. Nothing is sent until a test
// pulls it, so a test must drain the queue before it looks at what a later step sends.
class GcDriver : public RecordingTest {
protected:
    // The base fixture goes first, because the store and the host used below come from it. The
    // device must exist before Q() is called, hence the ASSERT on AddDevice: it ends SetUp before
    // the first cast of a null device.
    void SetUp() override {
        RecordingTest::SetUp();
        log.log.Start();
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        Q().SetMessageLog(&log.log);
        Q().GetBoard().SetLog(&log.log);
        for (int c = 0; c < CQuarlen::kChannels; ++c) Q().GetChannel(c)->SetEnabled(true);
        WriteRateMethod("Детектор", 0.1f, 20.0f);  // 120 points at the detector channels' rate
        // By the same reckoning as the line above, 0.1 min at 5 points a second is 30 points, so a
        // monitor recording is still running after the handful of packets a test feeds.
        WriteRateMethod("Монитор", 0.1f, 5.0f);
    }
    // The order matters. Recordings are stopped on the GUI side while the device still exists,
    // Drain lets the work they posted finish, and only then are the devices deleted. The base goes
    // last, since the manager still writes to the store while it saves.
    void TearDown() override {
        host.Gui([&] {
            for (int c = 0; c < CQuarlen::kChannels; ++c)
                if (Q().GetChannel(c)->IsRecording()) Q().GetChannel(c)->StopRecording(false);
        });
        host.Drain();
        manager.SaveAndDeleteDevices();
        RecordingTest::TearDown();
    }
    // Looks the device up on each call instead of keeping a reference, because some tests delete
    // the device and add a new one between cases; a reference held across that would dangle. The
    // cast is unchecked: device 0 must exist and be a CTestQuarlen.
    CTestQuarlen& Q() { return *static_cast<CTestQuarlen*>(manager.GetDevice(0)); }
    void Feed(const std::vector<uint8_t>& bytes) { Q().OnReceive(bytes.data(), static_cast<int>(bytes.size())); }
    // Answers the exchange until nothing is pending: reads by the values set.
    void Settle() { SettleExchange(Q(), values); }
    // The broadcast commands (number, value) the queue sends until idle.
    using Sent = std::vector<std::pair<int, uint32_t>>;
    // Pulls frames until the queue has none to give. The parameter number is 15 bits from bytes 3
    // and 4, the value is bytes 5 to 8 with the lowest first: 16368 (0x3FF0) arrives as F0 3F and
    // a mask 0xFFFE as FE FF 00 00. A broadcast has no reply and is completed as such; other
    // frames get their own value echoed so that the queue moves on. The guard keeps a parameter
    // that is requested again and again from hanging the test.
    Sent Broadcasts() {
        Sent sent;
        for (int guard = 0; guard < 200; ++guard) {
            CGcFrame f{};
            if (!Q().GetQueue().BuildNextFrame(0, f)) break;
            const uint16_t number = static_cast<uint16_t>(f[3] | ((f[4] & 0x7F) << 8));
            const uint32_t value = f[5] | (f[6] << 8) | (f[7] << 16) | (static_cast<uint32_t>(f[8]) << 24);
            if ((f[2] & 0x7F) == CQuarlenParts::ParamQueue::kBroadcastFirst) {
                sent.emplace_back(number, value);
                Q().GetQueue().CompleteWithoutReply();
            } else {
                Q().GetQueue().MatchReply(f[2] & 0x7F, number, value);
            }
        }
        return sent;
    }
    // The board bound and its identity read.
    void BindBoard(uint32_t modificator = 0, std::vector<int> roles = {}) {
        values[{kBoard, 16380}] = modificator;
        values[{kBoard, 16381}] = 0x1500;
        for (size_t i = 0; i < roles.size(); ++i) values[{kBoard, 320 + static_cast<int>(i)}] = static_cast<uint32_t>(roles[i]);
        Q().GetBoard().BindParams(&Q().GetQueue(), 0);
        Settle();
    }
    // The address is type * 4 + index, so 17 * 4 + 1 = 69 is type 17, index 1. Further parameters
    // of the module must be in the table before this call, because Settle reads them here. On
    // return the exchange is idle and the module's values are known.
    CQuarlenParts::ModulList::Ptr AddModule(uint8_t address, uint32_t modificator = 0) {
        values[{address, 16380}] = modificator;
        values[{address, 16381}] = 0x0900;
        auto m = Q().GetModules().CreateModule(&Q().GetQueue(), address);
        Settle();
        return m;
    }
    // A type 0 status packet with its 8 samples (detector channels 1 and 2).
    static std::vector<uint8_t> Status(int sequence, std::array<float, 8> samples = {}, uint8_t keypad = 0xFF) {
        CGcPacketBytes p(0, sequence);
        for (int i = 0; i < 8; ++i) p.F32(81 + 4 * i, samples[static_cast<size_t>(i)]);
        p.U16(78, 2200).U8(113, keypad);
        return p.Bytes();
    }
    // Method and start are set in one GUI step, so no other GUI work comes between them. The
    // ASSERT leaves this helper alone, not the test that called it, and it requires the function
    // to return void.
    void Record(int channel, const char* method) {
        host.Gui([&] {
            CADCChannel& c = *Q().GetChannel(channel);
            c.SetMethod(U(method), wxString(), 1, false);
            c.StartImmediately();
        });
        ASSERT_TRUE(Q().GetChannel(channel)->IsRecording());
    }

    // Members are built in the order declared and destroyed in reverse: the directory must come
    // before the log that writes into it, and the log must outlive the manager, whose device holds
    // a pointer to it.
    TempDir logDir;
    CTestLog log{logDir};
    CQuarlenManager manager{&store};
    // The replies of the simulated instrument, keyed by address and parameter number.
    std::map<std::pair<int, int>, uint32_t> values;
};

// Channels 0-3 are the detectors', 4-7 show monitored values, so selection 1 names channel 5. In
// the fast mode channel 0 runs at 80 points a second, four times its usual 20, because it then
// takes all 16 samples of a packet instead of 4; channel 1 keeps its 20.
TEST_F(GcDriver, ChannelsTheirNamesAndRates) {
    CTestQuarlen& q = Q();
    EXPECT_EQ(q.GetChannelCount(), 8);
    EXPECT_EQ(q.GetChannelName(2), wxString());
    EXPECT_EQ(q.GetChannelName(4), q.GetMonitorValueName(0));
    q.SetMonitorSelection(1, 87);
    EXPECT_EQ(q.GetChannelName(5), U("Напряжение 220В"));
    EXPECT_EQ(q.GetChannelRate(0), 20.0);
    EXPECT_EQ(q.GetChannelRate(3), 20.0);
    EXPECT_EQ(q.GetChannelRate(7), 5.0);
    q.SetFastMode(true);
    EXPECT_EQ(q.GetChannelRate(0), 80.0);
    EXPECT_EQ(q.GetChannelRate(1), 20.0);

    struct Name {
        int index;
        const char* name;
    };
    // The index picks a block of values and a gas within it: outlet pressures start at 54, so 67 =
    // 54 + 13 is gas 14. Indexes 38, in a gap between blocks, and 114, just past the last name,
    // must give the text for an unknown parameter instead of a neighbour's name.
    for (const Name& n : {Name{24, "Газ-1 Расход"}, Name{41, "Газ-2  Входное давление"},
                          Name{67, "Газ-14 Выходное давление"}, Name{89, "Доп параметр FX1"},
                          Name{102, "Прог.Исп.  Температура Дельта"}, Name{109, "Атмосферное давление"},
                          Name{113, "Сигнал детектора 4"}, Name{38, "Неизвестный параметр"},
                          Name{114, "Неизвестный параметр"}})
        EXPECT_EQ(q.GetMonitorValueName(n.index), U(n.name)) << n.index;
    // This name is put together from the roles of zones 0 and 6, so the expected text is built
    // from the same zones and does not depend on which roles they hold.
    EXPECT_EQ(q.GetMonitorValueName(106), wxString::Format(U("Дельта темп. %s и %s"),
                                                           q.GetBoard().GetZones().GetZone(0)->GetRoleText(),
                                                           q.GetBoard().GetZones().GetZone(6)->GetRoleText()));
}

TEST_F(GcDriver, SettingsAreReadOnlyWithLoadDevSettings) {
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    RegWriteDword(key, "DopCHOut1", 87);
    RegWriteDword(key, "GotovDelay", 25);
    RegWriteDword(key, "CloseDoorFlag", 1);
    RegWriteDword(key, "Rovel_NVvod", 3);
    // The setup object is shared by the whole process. Its flag is kept here and put back straight
    // after the second load, before the checks, so that other tests see it as it was.
    const int saved = GetProgrammSetup().GetLoadDevSettings();
    GetProgrammSetup().SetLoadDevSettings(0);
    Q().LoadSettings(key);
    EXPECT_EQ(Q().GetMonitorSelection(1), 1);
    EXPECT_EQ(Q().GetReadinessDelay(), 10);
    EXPECT_EQ(Q().GetBoard().GetCloseDoorFlag(), 0);
    EXPECT_EQ(Q().GetRovel().GetParam(CQuarlenParts::DopDevRovel::Injections), 1);

    GetProgrammSetup().SetLoadDevSettings(1);
    Q().LoadSettings(key);
    GetProgrammSetup().SetLoadDevSettings(saved);
    EXPECT_EQ(Q().GetMonitorSelection(1), 87);
    EXPECT_EQ(Q().GetChannelName(5), U("Напряжение 220В"));
    // The key holds no value for this selection, so it stays at its default, which is its own
    // number.
    EXPECT_EQ(Q().GetMonitorSelection(3), 3);
    EXPECT_EQ(Q().GetReadinessDelay(), 25);
    EXPECT_EQ(Q().GetBoard().GetCloseDoorFlag(), 1);
    EXPECT_EQ(Q().GetRovel().GetParam(CQuarlenParts::DopDevRovel::Injections), 3);
    EXPECT_FALSE(Q().ClearKeyOnSave());

    // Saving goes to a fresh key, so the values read back can only come from SaveSettings and not
    // from what was written for loading.
    CRegKey other;
    ASSERT_TRUE(other.Create(store, "Software\\Test\\ADC_1"));
    Q().SetMonitorSelection(2, 109);
    Q().SaveSettings(other);
    EXPECT_EQ(RegReadDword(other, "DopCHOut2", 0), 109u);
    EXPECT_EQ(RegReadDword(other, "GotovDelay", 0), 25u);
    EXPECT_EQ(RegReadDword(other, "Rovel_NVvod", 0), 3u);
    EXPECT_EQ(RegReadDword(other, "CloseDoorFlag", 0), 1u);
}

TEST_F(GcDriver, SwitchingTheStream) {
    struct Case {
        uint32_t modificator;
        float coldZone;  // measured temperature of the zone with role 336; NAN: none
        int stream;
        int result;
        int out64, out65;  // -1: not written
    };
    // A refusal has its own code and writes neither parameter. With modificator 1 the zone of role
    // 336 has to exist (-10 if not) and lie in a temperature window (-11 if not): -80 and -10 are
    // refused, -50 passes and writes parameter 64 alone. Modificator 4 needs no such zone and
    // writes 64 and 65 together.
    const Case cases[] = {
        {5, -50.0f, 2, -9, -1, -1},     {0, NAN, 0, -8, -1, -1},       {1, NAN, 1, -10, -1, -1},
        {1, -80.0f, 1, -11, -1, -1},    {1, -10.0f, 0, -11, -1, -1},   {1, -50.0f, 1, 1, 1, -1},
        {4, NAN, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a new device, and the table is emptied too. Otherwise the four roles of
        // the first case would still be read in the second, which must have no zone of role 336.
        manager.SaveAndDeleteDevices();
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        values.clear();
        BindBoard(c.modificator, std::isnan(c.coldZone) ? std::vector<int>{} : std::vector<int>{32, 33, 48, 336});
        if (!std::isnan(c.coldZone)) Q().GetBoard().GetZones().GetZone(3)->SetMeasuredTemp(c.coldZone);
        EXPECT_EQ(Q().SwitchStream(c.stream), c.result) << c.modificator << " " << c.stream;
        std::map<int, int> written;
        for (int guard = 0; guard < 100; ++guard) {
            CGcFrame f{};
            if (!Q().GetQueue().BuildNextFrame(0, f)) break;
            const uint16_t number = static_cast<uint16_t>(f[3] | ((f[4] & 0x7F) << 8));
            if (number == 64 || number == 65) written[number] = f[5];
            Q().GetQueue().MatchReply(f[2] & 0x7F, number, f[5] | (f[6] << 8) | (f[7] << 16) | (f[8] << 24));
        }
        // A parameter that never went out is reported as -1, which keeps "not written" apart from
        // "written as 0".
        EXPECT_EQ(written.count(64) ? written[64] : -1, c.out64) << c.modificator;
        EXPECT_EQ(written.count(65) ? written[65] : -1, c.out65) << c.modificator;
    }
}

TEST_F(GcDriver, StateTextsAndAnnouncements) {
    CTestQuarlen& q = Q();
    q.SetOperatingState(StateIgnition);
    q.GetBoard().SetIgnitionAttempt(2);  // two attempts failed
    EXPECT_EQ(q.GetStateText(), FormatStr(417, 3));
    q.SetOperatingState(9);
    EXPECT_EQ(q.GetStateText(), LoadStr(420));
    q.SetOperatingState(24);
    EXPECT_EQ(q.GetStateText(), wxString());

    AddModule(1 * 4 + 0);  // electrometer: detector 1
    q.GetModules().SetDetectorSignal(0, 2e-13f);
    q.GetBoard().SetAtmosphericPressure(1.02f);
    host.ClearMessages();
    // Channel 4 is past the four detector channels, so nothing is announced. Channel 3 below is a
    // detector channel without a module and does announce, with a signal of 0.
    q.SendSignal(4);
    EXPECT_TRUE(host.Messages().empty());
    q.SendSignal(0);
    q.SendSignal(3);
    q.SendAtmospherePressure();
    q.Prepare();
    EXPECT_EQ(q.GetState(), StatePreparing);
    const std::vector<CTestHost::Message> expected = {
        {TalveroSignalMessage, 0, std::bit_cast<int32_t>(q.GetModules().GetDetectorSignal(0))},
        {TalveroSignalMessage, 3, std::bit_cast<int32_t>(0.0f)},
        {TalveroAtmospherePressureMessage, 0, std::bit_cast<int32_t>(1.02f)},
        {TalveroReadyMessage, 0, 0}};
    EXPECT_EQ(host.Messages(), expected);
    // The stored signal is scaled for display: 2e-13 set on an electrometer reads back as 2.0, a
    // factor of 1e13.
    EXPECT_NEAR(q.GetModules().GetDetectorSignal(0), 2.0f, 1e-5);
}

TEST_F(GcDriver, TheReadinessDelayCountsDownToNoughtAndOnlyADelayBelowNoughtIsAFault) {
    // The delay's bit is the last packet's; its text is read later, when the
    // delay may have run out in between (a link that lags behind the clock).
    CTestQuarlen& q = Q();
    q.SetReadinessDelay(5);
    q.SetOperatingState(4);
    host.now = 2000;  // 2 s after the last break
    q.StepStateMachine();
    ASSERT_TRUE(q.GetNotReadyBits() & 0x20) << q.GetNotReadyBits();
    const struct {
        int delay;
        uint64_t nowMs;
        const char* text;
    } cases[] = {{5, 2000, "Задержка перед готовностью 3 сек.\r\n"},
                 {5, 4000, "Задержка перед готовностью 1 сек.\r\n"},
                 {5, 7500, "Задержка перед готовностью 0 сек.\r\n"},
                 {-1, 7500, "m_PredNoDopuskTime задан некорректно"}};
    // No further step of the state machine runs in this loop, so the not-ready bits stay those of
    // the step above while the clock moves on. With a delay of 5 s the text gives 5 - 2 = 3 and 5
    // - 4 = 1; at 7.5 s the difference is negative and is shown as 0. Only the delay of -1 itself
    // gives the fault text.
    for (const auto& c : cases) {
        q.SetReadinessDelay(c.delay);
        host.now = c.nowMs;
        EXPECT_EQ(q.GetReadinessText(), U(c.text)) << c.delay << " " << c.nowMs;
    }
}

TEST_F(GcDriver, IgnitionTimeFromTheMains) {
    BindBoard();
    AddModule(20 * 4 + 0, 0);  // ignition board
    AddModule(20 * 4 + 1, 1);  // the 300 V switch-off board
    struct Case {
        double mains;
        float seconds;
    };
    // The time has a floor: 150, 159 and 160 V give the same 0.4 s, while 220 V gives 0.6667 s.
    // Going back to 159 after 220 shows that the time also comes down again.
    for (const Case c : {Case{160.0, 0.4f}, Case{150.0, 0.4f}, Case{220.0, 0.6667f}, Case{159.0, 0.4f}}) {
        Q().GetBoard().SetMains(c.mains);
        EXPECT_NEAR(Q().UpdateIgnitionTime(), c.seconds, 1e-3) << c.mains;
        std::vector<std::pair<int, float>> sent;
        // Empties the queue in each case, so that the next one counts its own writes only. Every
        // frame is answered with the value it carries, which the queue takes as a confirmed write.
        for (int guard = 0; guard < 100; ++guard) {
            CGcFrame f{};
            if (!Q().GetQueue().BuildNextFrame(0, f)) break;
            const uint16_t number = static_cast<uint16_t>(f[3] | ((f[4] & 0x7F) << 8));
            const uint32_t v = f[5] | (f[6] << 8) | (f[7] << 16) | (static_cast<uint32_t>(f[8]) << 24);
            if (number == 8240) sent.emplace_back(f[2] & 0x7F, std::bit_cast<float>(v));
            Q().GetQueue().MatchReply(f[2] & 0x7F, number, v);
        }
        // The board and the ignition board, never the switch-off board.
        ASSERT_EQ(sent.size(), 2u) << c.mains;
        // The order in which the two boards are served is not part of the check. Sorting by
        // address puts the ignition board (20 * 4 = 80) before the main board (124).
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent[0].first, 80);
        EXPECT_EQ(sent[1].first, kBoard);
        EXPECT_NEAR(sent[0].second, c.seconds, 1e-3);
        EXPECT_NEAR(sent[1].second, c.seconds, 1e-3);
    }
}

TEST_F(GcDriver, ASequenceJumpFillsTheGapOnEveryRecordingDetectorChannel) {
    Record(0, "Детектор");
    Record(1, "Детектор");
    Feed(Status(250, {1, 1, 1, 1, 2, 2, 2, 2}));
    // The packet number is one byte and wraps after 255. After 250 the driver expects 251 and gets
    // 3, so 251 to 255 and 0 to 2 are missing: 8 packets of 4 samples, 32 points per channel. The
    // filled points are therefore at positions 4 to 35, between the four received before and the
    // four after.
    Feed(Status(3, {5, 6, 7, 8, 10, 10, 10, 10}));
    const std::vector<float> a = Points(*Q().GetChannel(0));
    const std::vector<float> b = Points(*Q().GetChannel(1));
    ASSERT_EQ(a.size(), 4u + 32u + 4u);
    ASSERT_EQ(b.size(), 4u + 32u + 4u);
    // The gap runs on the straight line up to the packet's first sample.
    EXPECT_GT(a[20], 1.0f);
    EXPECT_LT(a[35], 5.0f);
    EXPECT_EQ(std::vector<float>(a.end() - 4, a.end()), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(b.back(), 10.0f);
    EXPECT_NE(log.Utf8Text().find("Синхронизация текущей посылки [1]. Ожидалось 251, пришло 3, пропущено 8."),
              std::string::npos);
}

// The amplifier's factor turns samples of 0.001 * i into points of value i. The type 3 packet
// holds 16 samples from byte 68 on; in the fast mode they form one run on channel 0.
TEST_F(GcDriver, FastModeFeedsChannelZeroAndDetectorsScaleTheirSamples) {
    AddModule(2 * 4 + 0);  // thermal-conductivity amplifier: detector 1, factor 1000
    Q().SetFastMode(true);
    WriteRateMethod("Быстрый", 0.1f, 80.0f);
    Record(0, "Быстрый");
    CGcPacketBytes fast(3, 0);
    for (int i = 0; i < 16; ++i) fast.F32(68 + 4 * i, 0.001f * static_cast<float>(i));
    Feed(fast.Bytes());
    const std::vector<float> a = Points(*Q().GetChannel(0));
    ASSERT_EQ(a.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[static_cast<size_t>(i)], static_cast<float>(i), 1e-3) << i;

    // Out of the fast mode the four groups go to channels 0-3.
    Q().SetFastMode(false);
    Record(2, "Детектор");
    // Number 1 follows the 0 of the packet before, so no gap is filled in. Samples 8 to 11 are the
    // third group and land on channel 2. Channel 0 gets samples 0 to 3 on top of its 16 points,
    // hence 20.
    CGcPacketBytes groups(3, 1);
    for (int i = 0; i < 16; ++i) groups.F32(68 + 4 * i, static_cast<float>(i));
    Feed(groups.Bytes());
    EXPECT_EQ(Points(*Q().GetChannel(2)), (std::vector<float>{8, 9, 10, 11}));
    EXPECT_EQ(Points(*Q().GetChannel(0)).size(), 20u);  // read at the fast rate still
}

TEST_F(GcDriver, StatusPacketsFillZonesAndMonitoredChannels) {
    Q().SetMonitorSelection(0, 87);   // channel 4: mains
    Q().SetMonitorSelection(1, 5);    // channel 5: zone 5
    Q().SetMonitorSelection(2, 109);  // channel 6: atmospheric pressure
    for (int c = 4; c < 7; ++c) Record(c, "Монитор");
    // The numbers jump by 100, yet a monitored channel gets one point per packet and no filling:
    // three status packets and two slow ones make the 5 points checked below.
    for (int seq = 0; seq < 3; ++seq) Feed(Status(seq * 100));
    for (int z = 5; z < 8; ++z) {
        const float t = Q().GetBoard().GetZones().GetZone(z)->GetMeasuredTemp();
        EXPECT_GE(t, -40.0f);
        EXPECT_LE(t, -39.0f);
    }
    CGcPacketBytes slow(4, 0);
    // The raw values are scaled on receipt: mains 1800 / 10 = 180 V, flap 125 is 50 %, so 250
    // would be fully open, and pressure 10200 / 10000 = 1.02.
    slow.U16(99, 1800).U8(101, 125).U16(107, 10200).U8(102, 0xFF);
    Feed(slow.Bytes());
    Feed(slow.Bytes());  // the pressure of the first is stored after the channels' points
    EXPECT_NEAR(Q().GetBoard().GetFlapPosition(), 50.0f, 1e-4);
    EXPECT_NEAR(Q().GetBoard().GetAtmosphericPressure(), 1.02f, 1e-5);
    const std::vector<float> mains = Points(*Q().GetChannel(4));
    ASSERT_EQ(mains.size(), 5u);
    EXPECT_FLOAT_EQ(mains[0], 220.0f);
    EXPECT_FLOAT_EQ(mains[4], 180.0f);
    EXPECT_FLOAT_EQ(Points(*Q().GetChannel(6)).back(), 1.02f);
    EXPECT_EQ(Points(*Q().GetChannel(5)).size(), 5u);
    // The mains message of the step after the slow packet, once.
    EXPECT_EQ(host.Messages(TalveroErrorMessage), (std::vector<CTestHost::Message>{{TalveroErrorMessage, 0, 89}}));
}

// Writing the line by force starts the interval anew, so the count taken after it is the base. A
// packet one millisecond before the interval ends adds no line, and the packet at exactly the
// interval adds one. Packets trigger the check; time passing alone writes nothing here.
TEST_F(GcDriver, TheStatusLineIsThrottledByTheState) {
    struct Case {
        int state;
        uint64_t every;
    };
    for (const Case c : {Case{StateReady, CQuarlen::kStatusLineSlowMs}, Case{StatePreparing, CQuarlen::kStatusLineFastMs}}) {
        Q().SetOperatingState(c.state);
        Q().WriteStatusLine(true);
        const size_t before = CountOf(log.Utf8Text(), "Текущие значения: ТЕМПЕРАТУРЫ { ");
        Feed(Status(0));
        host.Advance(c.every - 1);
        Feed(Status(1));
        EXPECT_EQ(CountOf(log.Utf8Text(), "Текущие значения: "), before) << c.state;
        host.Advance(1);
        Feed(Status(2));
        EXPECT_EQ(CountOf(log.Utf8Text(), "Текущие значения: "), before + 1) << c.state;
    }
    EXPECT_NE(log.Utf8Text().find("АЦП1=0 АЦП2=0 АЦП3=0 АЦП4=0 220В=220 Заслонка=0.0%"), std::string::npos);
}

TEST_F(GcDriver, PassportTexts) {
    // Role 0 makes zone 0 the column oven, which is the zone whose programme is printed; the
    // others print a single set temperature.
    BindBoard(0, {0, 32, 48});
    CQuarlenParts::TermostatK& oven = *Q().GetBoard().GetZones().GetColumnOven();
    oven.GetT1().SetFloat(50.0f);
    oven.GetHold(0).SetFloat(2.0f);
    oven.GetRate(0).SetFloat(10.0f);
    oven.GetStepTemp(0).SetFloat(150.0f);
    oven.GetHold(1).SetFloat(5.0f);
    Q().GetBoard().GetZones().GetZone(1)->SetSetTemp(200.0f);
    Q().GetBoard().GetZones().GetZone(2)->SetSetTemp(250.0f);
    const wxString t = Q().GetTemperatureInfo();
    // The programme prints as temperature, hold in brackets, rate, then the next step: 50 for 2,
    // at 10 to 150, held for 5. The second rate was never set, so the text ends after the second
    // hold.
    EXPECT_TRUE(t.StartsWith(U("Колонки=50.0( 2.0)10.0; 150.0( 5.0)  "))) << t.utf8_string();
    EXPECT_NE(t.Find(Q().GetBoard().GetZones().GetZone(1)->GetRoleText() + "=200.0  "), wxNOT_FOUND);

    EXPECT_EQ(Q().GetPressureInfo(), wxString());
    Q().GetBoard().SetAtmosphericPressure(1.0f);
    // The pressure is kept in kgf/cm2 and printed in kPa: 1.0 * 98.0665 gives 98.07. Before a
    // pressure is known the text is empty, not a zero.
    EXPECT_EQ(Q().GetPressureInfo(), wxString("Pressure0:98.07 "));
    EXPECT_EQ(Q().GetGasInfo(), U("Атмосферное давление:98.07 "));
}

TEST_F(GcDriver, AKeypadChoiceAppliesTheMethodOrWarnsWhileRecording) {
    std::vector<int> commands;
    manager.SetCommandSink([&](int id) { commands.push_back(id); });
    Q().SetConnected(true);
    BindBoard();
    // The display is 15 words of 4 characters, lowest byte first, 60 characters in all. They are
    // cp1251, one byte per character, so padding is counted in letters: 7 for the method's name
    // and 53 spaces.
    auto display = [&] {
        std::string text;
        for (int i = 0; i < 15; ++i) {
            const uint32_t w = Q().GetBoard().GetDisplayParam(i).GetWord();
            for (int k = 0; k < 4; ++k) text += static_cast<char>((w >> (8 * k)) & 0xFF);
        }
        return cp1251::Decode(text).utf8_string();
    };
    // The first method file in name order is "Детектор", the second "Монитор".
    Feed(Status(0, {}, 1));
    EXPECT_EQ(display(), std::string("Монитор") + std::string(60 - 7, ' '));
    // Button 1 pressed (bit 0 changes) and the choice finished: channel 0 takes it.
    CGcPacketBytes pressed(0, 1);
    // Byte 5 holds the buttons; it was 0 in the packet before, so bit 0 counts as a change. The
    // keypad byte goes back to 0xFF in the same packet, which ends the choice, and the last index
    // seen, 1, is what channel 0 receives.
    pressed.U8(5, 1).U8(113, 0xFF).U16(78, 2200);
    Feed(pressed.Bytes());
    host.Drain();
    EXPECT_EQ(commands, (std::vector<int>{cmd::ID_CHANNEL_APPLY_METHOD + 0}));
    EXPECT_EQ(host.Gui([&] { return Q().GetChannel(0)->GetMethodPath(); }), U("Монитор"));
    EXPECT_EQ(Q().GetBoard().GetKeypadMethodParam().GetInt(), 1);

    // A choice beyond the method files: a blank display, nothing applied.
    Feed(Status(2, {}, 7));
    EXPECT_EQ(display(), std::string(60, ' '));

    // While a channel records: the warning, and the finished choice applies nothing.
    Record(1, "Детектор");
    Feed(Status(3, {}, 0));
    EXPECT_EQ(display().rfind(CQuarlenParts::DevBU::kRecordingWarning, 0), 0u) << display();
    CGcPacketBytes again(0, 4);
    again.U8(5, 0).U8(113, 0xFF).U16(78, 2200);
    Feed(again.Bytes());
    host.Drain();
    // Still the one command from the first choice: neither the index beyond the list nor the
    // choice made during a recording added another.
    EXPECT_EQ(commands.size(), 1u);
    Q().SetConnected(false);
}

}  // namespace

namespace {

// A run through the model: the simulator's stream, read from its line, is
// handed to OnReceive as the link's reader would.
TEST_F(GcDriver, ARunRecordsTheSimulatorsSamplesWithTheDriversPassport) {
    gcsim::CGcSimulator sim;
    sim.AddModule({.address = 2 * 4, .type = 2, .serial = 0x1234});
    sim.SetBaseline(0, 0.25);
    sim.SetAtmosphere(1.01);
    // The simulator moves the host's clock itself, so a recording of several seconds does not have
    // to take that long in real time.
    sim.SetFastTime([this](uint64_t ms) { host.Advance(ms); }, 2);
    AddModule(2 * 4);  // the amplifier of detector 1
    const double factor = Q().GetModules().GetDetector(0)->GetFactor();
    Q().GetBoard().GetZones().GetColumnOven()->GetT1().SetFloat(80.0f);
    Q().GetBoard().SetAtmosphericPressure(1.0f);
    Record(0, "Детектор");
    const CQuarlen& q = Q();
    // The texts are taken before any packet arrives. The passport must hold the state at the start
    // of the run, not what the simulator sends later: its pressure of 1.01 would print as 99.05,
    // while the expected text below has 98.07.
    const wxString temperatures = q.GetTemperatureInfo();
    const wxString gases = q.GetGasInfo();
    const wxString pressures = q.GetPressureInfo();

    // What the driver should record: the samples of detector channel 1 of
    // every status packet, times the module's factor.
    std::vector<float> expected;
    // A second assembler fed with the same bytes gives the expected points on its own path,
    // without the driver's storing code. It handles the two packet types that carry these samples
    // and applies the factor read from the module above.
    CGcPacketAssembler mirror(
        [&](const CGcPacket& p) {
            if (p.type == 0 || p.type == 1)
                for (int i = 0; i < 4; ++i) expected.push_back(static_cast<float>(p.samples[i] * factor));
        },
        [](const wxString&) {}, nullptr);
    CSerialPort line;
    line.Open(wxString::FromUTF8(sim.Path().c_str()), 19200);
    sim.Start();
    const auto deadline = std::chrono::steady_clock::now() + kStuckLimit;
    CADCChannel& channel = *Q().GetChannel(0);
    uint8_t chunk[CSerialADC::kReadChunk];
    // The deadline turns a stalled run into a failed check after the loop. The wait is short, so
    // the deadline is looked at again even when no data comes.
    while (channel.IsRecording() && std::chrono::steady_clock::now() < deadline) {
        if (!line.WaitForData(50)) continue;
        const uint32_t n = line.Read(chunk, std::min<uint32_t>(line.GetQueuedCount(), sizeof chunk));
        mirror.Feed(chunk, static_cast<int>(n));
        Q().OnReceive(chunk, static_cast<int>(n));
    }
    sim.Stop();
    ASSERT_FALSE(channel.IsRecording());
    host.Drain();
    const auto windows = host.RunWindows(channel);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_NE(windows[0]->document, nullptr);
    const CChromatogram& doc = *windows[0]->document;
    ASSERT_GT(doc.m_lattice.GetSize(), 100);
    // The mirror may hold more than the document, since a packet can carry samples past the
    // recording's last point. Only the points the document has are compared.
    ASSERT_GE(expected.size(), static_cast<size_t>(doc.m_lattice.GetSize()));
    for (int i = 0; i < doc.m_lattice.GetSize(); ++i)
        ASSERT_FLOAT_EQ(doc.m_lattice[i], expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(doc.GetPassport().m_strReagent, temperatures);
    EXPECT_TRUE(temperatures.StartsWith(U("Колонки=80.0( 0.0)")));
    EXPECT_EQ(doc.GetPassport().m_strEluent, gases);
    EXPECT_EQ(doc.GetPassport().m_strPressureInfo, pressures);
    EXPECT_EQ(pressures, wxString("Pressure0:98.07 "));
}

}  // namespace

namespace {

// Packets decoded on one thread while another reads what the GUI reads and
// the attachment's thread runs (clean under ThreadSanitizer).
TEST_F(GcDriver, ReadersRaceTheDecoderAndTheAttachment) {
    gcsim::CAttachmentPeer peer;
    GetPortNames().SetSettings(&store);
    // Port names are a process-wide object that now points to this test's store. The guard's
    // destructor clears the pointer on every way out, including a failed ASSERT, before the store
    // is gone.
    struct PortNamesBack {
        ~PortNamesBack() { GetPortNames().SetSettings(nullptr); }
    } portNamesBack;
    {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(4), wxString::FromUTF8(peer.Path().c_str()));
    }
    peer.Start();
    peer.SetAlive(true);
    Q().GetRovel().SetPort(4);
    Q().GetRovel().SetUse(true);
    ASSERT_TRUE(Q().GetRovel().IsRunning());
    AddModule(1 * 4);
    Record(0, "Детектор");
    Record(4, "Монитор");

    // Tells the reader thread to stop. It is atomic because both threads use it without a lock.
    // The sum gives the values read a use, and the check after the loop shows that the loop did
    // run.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        double sum = 0.0;
        while (!done) {
            sum += Q().GetState() + Q().GetPhase() + Q().GetFx(1) + Q().GetMessageBits();
            for (int i = 0; i < CQuarlen::kMonitoredValues; ++i) sum += Q().GetMonitorValue(i);
            sum += static_cast<double>(Q().GetStateText().size() + Q().GetTemperatureInfo().size() +
                                       Q().GetGasInfo().size() + Q().GetStatusLine(0).size());
            Q().GetRovel().StartSeries();
            sum += Q().GetRovel().TakeInjection();
        }
        EXPECT_GT(sum, 0.0);
    });
    for (int seq = 0; seq < 60; ++seq) {
        std::array<float, 8> samples{};
        samples.fill(static_cast<float>(seq));
        Feed(Status(seq, samples));
        CGcPacketBytes fast(3, seq);
        fast.F32(68, 1.0f).U16(132, static_cast<uint16_t>(seq)).F32(134, 2.0f);
        Feed(fast.Bytes());
        CGcPacketBytes slow(4, 0);
        slow.U16(99, 2200).U16(107, 10330).U8(102, 0xFF).U8(5, static_cast<uint8_t>(seq));
        Feed(slow.Bytes());
        if (seq % 20 == 0) peer.ReportInjection();
    }
    // EXPECT and not ASSERT: returning from here would destroy a thread that is still joinable,
    // and that ends the whole process. The reader is stopped and joined first; then the attachment
    // is shut down.
    EXPECT_TRUE(peer.WaitForReceived(2));
    done = true;
    reader.join();
    // The driver's disconnection wakes the attachment's thread and joins it.
    Q().SetConnected(true);
    host.Gui([&] { Q().Disconnect(); });
    // Disconnecting ends the attachment's thread but leaves the setting that it is to be used, so
    // a later connection can start it again.
    EXPECT_FALSE(Q().GetRovel().IsRunning());
    EXPECT_TRUE(Q().GetRovel().IsUsed());
}

}  // namespace

namespace {

TEST_F(GcDriver, GasChannelsTakeTheirSlotsFromThePacketsThatCarryThem) {
    // A hydrogen-air module of index 1: its channels own slots 10 and 11;
    // channel 0's flags have bit 3 set, channel 1's not.
    values[{69, 10}] = 8;
    values[{69, 0x2000 + 10}] = 0;
    AddModule(17 * 4 + 1);
    const auto c0 = Q().GetModules().GetGasChannel(0);
    const auto c1 = Q().GetModules().GetGasChannel(1);
    ASSERT_TRUE(c0 && c1);
    ASSERT_EQ(c0->GetStatusSlot(), 10);
    ASSERT_TRUE(c0->AreFlagsRead() && c1->AreFlagsRead());

    CGcPacketBytes status(0, 0);
    // A status packet has room for six gas entries, slots 0 to 5. Slots 10 and 11 are not in it,
    // so the two channels must stay at 0 rather than take a neighbour's values.
    for (int e = 0; e < 6; ++e) status.U16(7 + 2 * e, 500).U8(19 + e, 50).U16(25 + 2 * e, 1000).U16(37 + 2 * e, 1000);
    Feed(status.Bytes());
    EXPECT_EQ(c0->GetFlowMeasured(), 0.0f);
    EXPECT_EQ(c0->GetPinMeasured(), 0.0f);
    EXPECT_EQ(c1->GetValveVoltage(), 0.0f);

    CGcPacketBytes fast(3, 1);
    // Here 16 slots fit, flows from byte 4 and inlet pressures from byte 36, two bytes each. Flow
    // 300 is 30.0. Bit 3 of a channel's flags makes the pressure scale ten times finer: the same
    // 12345 is 1.2345 on channel 0 and 12.345 on channel 1.
    fast.U16(4 + 2 * 10, 300).U16(4 + 2 * 11, 310).U16(36 + 2 * 10, 12345).U16(36 + 2 * 11, 12345);
    Feed(fast.Bytes());
    EXPECT_NEAR(c0->GetFlowMeasured(), 30.0f, 1e-4);
    EXPECT_NEAR(c1->GetFlowMeasured(), 31.0f, 1e-4);
    EXPECT_NEAR(c0->GetPinMeasured(), 1.2345f, 1e-6);
    EXPECT_NEAR(c1->GetPinMeasured(), 12.345f, 1e-5);

    CGcPacketBytes slow(4, 0);
    // Valve voltages are single bytes in tenths, 120 for 12.0. The outlet pressure follows the
    // same flag as the inlet: 2000 reads as 0.2 with bit 3 set and 2.0 without.
    slow.U8(7 + 10, 120).U8(7 + 11, 130).U16(23 + 2 * 10, 2000).U16(23 + 2 * 11, 2000).U16(99, 2200).U8(102, 0xFF);
    Feed(slow.Bytes());
    EXPECT_NEAR(c0->GetValveVoltage(), 12.0f, 1e-4);
    EXPECT_NEAR(c1->GetValveVoltage(), 13.0f, 1e-4);
    EXPECT_NEAR(c0->GetPoutMeasured(), 0.2f, 1e-6);
    EXPECT_NEAR(c1->GetPoutMeasured(), 2.0f, 1e-6);
    // The monitored values of gas channel 1 and 2.
    EXPECT_NEAR(Q().GetMonitorValue(24), 30.0, 1e-4);
    EXPECT_NEAR(Q().GetMonitorValue(41), 12.345, 1e-5);
    EXPECT_NEAR(Q().GetMonitorValue(55), 2.0, 1e-6);
    EXPECT_NEAR(Q().GetMonitorValue(73), 13.0, 1e-4);
    EXPECT_NEAR(Q().GetMonitorValue(25), 31.0, 1e-4);
    EXPECT_EQ(Q().GetMonitorValue(26), 0.0);  // gas channel 3 has no module
}

// The mode decides the form. A channel in flow mode prints one setpoint; a pressure programme
// prints setpoint, hold and rate for each step and ends where no rate is set, here after the
// second step. The third channel's inlet pressure appears as the first dose pressure: 0.5 *
// 98.0665 = 49.03.
TEST_F(GcDriver, GasPassportTextsByMode) {
    AddModule(16 * 4 + 0);  // carrier gas
    AddModule(17 * 4 + 0);  // hydrogen-air
    const auto flow = Q().GetModules().GetGasChannel(0);
    const auto programmed = Q().GetModules().GetGasChannel(1);
    flow->SetRoleName(U("Азот"));
    flow->SetMode(CQuarlenParts::GasChannel::ModeFlow);
    flow->SetSetpoint(30.0f);
    programmed->SetRoleName(U("Гелий"));
    programmed->SetMode(CQuarlenParts::GasChannel::ModePoutProgram);
    CQuarlenParts::GasProgramm g;
    g.m_setpoint = {1.0f, 1.5f};
    g.m_hold = {2.0f, 3.0f};
    g.m_rate = {0.1f};
    programmed->SetProgramm(g);
    Q().GetModules().GetGasChannel(2)->SetPinMeasured(0.5f);
    Q().GetBoard().SetAtmosphericPressure(1.0f);

    const std::string gas = Q().GetGasInfo().utf8_string();
    EXPECT_EQ(gas.substr(0, gas.find("; 3.") + 2),
              "1.Азот Q=30.000; 2.Гелий Pвых=1.000( 2.0)0.100; 1.500( 3.0); ");
    EXPECT_NE(gas.find("Атмосферное давление:98.07 Давление в дозе-1:49.03 Давление в дозе-2:0.00 "),
              std::string::npos)
        << gas;
    EXPECT_EQ(Q().GetPressureInfo(), wxString("Pressure0:98.07 Pressure1:49.03 Pressure2:0.00 "));
    EXPECT_NE(Q().GetStatusLine(0x20).utf8_string().find("2.Гелий { Режим=Pпрог "), std::string::npos);
    EXPECT_NE(Q().GetStatusLine(0x20).utf8_string().find(" БитыНеготовности=00000020"), std::string::npos);
}

TEST_F(GcDriver, TheFourthCranesPositionCode) {
    EXPECT_EQ(Q().GetKran4PositionCode(), 103);
    struct Case {
        uint32_t availability;
        uint32_t drive;
        uint32_t word;
        int code;
    };
    // The drive's position is not enough for the code: 30 gives 105 with availability 0x07 and
    // word 0, but 2 with 0x0F and 0x20. All three values go into the table before AddModule, which
    // reads them. With no module at all the code is 103.
    const Case cases[] = {{0x07, 30, 0, 105}, {0x0F, 12, 0x20, 108}, {0x0F, 41, 0x21, 104}, {0x0F, 30, 0x20, 2}};
    for (const Case& c : cases) {
        manager.SaveAndDeleteDevices();
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        values.clear();
        values[{76, 1}] = c.availability;
        values[{76, 0x3000 + 14}] = c.drive;
        values[{76, 0x3000 + 13}] = c.word;
        AddModule(19 * 4 + 0);
        EXPECT_EQ(Q().GetKran4PositionCode(), c.code) << c.drive;
        EXPECT_TRUE(Q().IsKranBlockOk(3));  // its error word read as 0
    }
    // Changing the table does not reach the model by itself. Marking the parameter dirty queues it
    // for another read, and Settle delivers the new error word.
    values[{76, 2}] = 0x01;
    Q().GetModules().GetKran4(0)->GetErrorParam().SetDirty();
    Settle();
    EXPECT_FALSE(Q().IsKranBlockOk(0));
}

}  // namespace

namespace {

TEST_F(GcDriver, StartsSyncChannelsAndTheSmallerDeviceOperations) {
    CTestQuarlen& q = Q();
    // Buttons share channels by their masks.
    EXPECT_EQ(q.GetSyncChannels(0), 0);
    // A mask lists the channels a button starts. Button 0 has channels 0 and 1, button 2 has 1 and
    // 2. Channel 1 is thus tied to 0 and 2 (0x05), the other two to channel 1 (0x02). A channel's
    // own bit is left out of its result.
    q.GetBoard().SetButtonMask(0, 0x03);
    q.GetBoard().SetButtonMask(2, 0x06);
    EXPECT_EQ(q.GetSyncChannels(0), 0x02);
    EXPECT_EQ(q.GetSyncChannels(1), 0x05);
    EXPECT_EQ(q.GetSyncChannels(2), 0x02);

    // With the attachment in use the device takes the start over.
    EXPECT_TRUE(q.BeforeStart());
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    RegWriteDword(key, "Rovel_Use", 1);
    q.GetRovel().LoadSettings(key);
    EXPECT_FALSE(q.BeforeStart());
    EXPECT_EQ(q.GetState(), StateWaitingForInjection);
    EXPECT_TRUE(q.GetRovel().IsSeriesActive());
    EXPECT_EQ(q.GetRovel().GetCommand(), CQuarlenParts::DopDevRovel::CommandStart);

    // Detector modules follow their channels' use.
    const auto dtp = AddModule(2 * 4);
    auto* detector = static_cast<CQuarlenParts::DevDetector*>(dtp.get());
    q.OnChannelsChanged();
    EXPECT_EQ(detector->IsOn(), 1);
    q.GetChannel(0)->SetInUse(false);
    q.OnChannelsChanged();
    EXPECT_EQ(detector->IsOn(), 0);

    // Ready during an analysis while the oven works isothermally.
    EXPECT_TRUE(q.IsReadyDuringAnalysis());
    // A rate other than zero turns the oven's work into a temperature programme, so the device no
    // longer counts as ready while an analysis runs.
    q.GetBoard().GetZones().GetColumnOven()->GetRate(0).SetFloat(5.0f);
    EXPECT_FALSE(q.IsReadyDuringAnalysis());
    EXPECT_FALSE(q.CanViewChannel());
    q.SetSettingsLoaded(true);
    EXPECT_TRUE(q.CanViewChannel());
    EXPECT_EQ(q.GetInQueueSize(), 138);
    EXPECT_EQ(q.GetOutQueueSize(), 10);
    EXPECT_FALSE(q.OnReadTimeout());
    EXPECT_NE(log.Utf8Text().find("! Прибор 1: Ошибка чтения из COM-порта  (данные не поступают в течение 6000 мсек)"),
              std::string::npos);

    EXPECT_FLOAT_EQ(q.GetZoneServiceMaxTemp(1), 450.0f);
    EXPECT_EQ(q.GetZoneServiceMaxTemp(9), 0.0f);
    EXPECT_FALSE(q.IsKranBlockOk(0));
    // A detector setting without its module reads the default.
    q.SetDetectorSetting(0, 0.2f);
    EXPECT_FLOAT_EQ(q.GetDetectorSetting(3), 0.05f);
    // A checksum error after a good packet announces 94; an error byte's
    // fault shows in the device's text.
    host.ClearMessages();
    Feed(Status(0));
    std::vector<uint8_t> bad = Status(1);
    // Spoils the last byte of a packet that is otherwise right, so its checksum fails. A good
    // packet has come before it, which the announcement requires.
    bad.back() ^= 0x55;
    Feed(bad);
    EXPECT_EQ(host.Messages(TalveroErrorMessage), (std::vector<CTestHost::Message>{{TalveroErrorMessage, 0, 94}}));
    CGcPacketBytes error(0, 2);
    error.U8(6, 0x01).U16(78, 2200).U8(113, 0xFF);
    Feed(error.Bytes());
    host.Advance(8001);  // the zone masks never come
    CGcPacketBytes still(0, 3);
    still.U8(6, 0x01).U16(78, 2200).U8(113, 0xFF);
    Feed(still.Bytes());
    const wxString text = q.GetDeviceText();
    EXPECT_NE(text.Find(U("Останов прибора произошёл по причине")), wxNOT_FOUND) << text.utf8_string();
    EXPECT_NE(text.Find(U("Ошибки:")), wxNOT_FOUND);
}

}  // namespace

namespace {

// A run stopped before its start command went out: the instrument gets the
// stop and never that start; another channel's start still goes out.
TEST_F(GcDriver, AStopTakesBackItsChannelsStartNotYetSent) {
    BindBoard();
    host.Gui([&] {
        Q().StartChannel(Q().GetChannel(0));
        Q().StartChannel(Q().GetChannel(1));
        Q().StopChannel(Q().GetChannel(0));
    });
    Sent first = Broadcasts();
    std::sort(first.begin(), first.end());
    // A channel is one bit of a mask: 16368 carries starts and 16369 stops. The two starts gather
    // as 1 | 2 = 3 in one command, the stop of channel 0 takes its bit back out and leaves 2, and
    // its own bit goes into the stop mask as 1.
    EXPECT_EQ(first, (Sent{{16368, 2}, {16369, 1}}));
    // A start already sent is not taken back: the stop follows it.
    host.Gui([&] { Q().StopChannel(Q().GetChannel(1)); });
    EXPECT_EQ(Broadcasts(), (Sent{{16369, 2}}));
    // Only its own channel's start: a lone start withdrawn leaves nothing.
    host.Gui([&] {
        Q().StartChannel(Q().GetChannel(2));
        Q().StopChannel(Q().GetChannel(2));
    });
    // With its one bit removed the start mask is empty, and an empty start is not sent at all; the
    // stop for channel 2 (bit 2, value 4) goes out alone.
    EXPECT_EQ(Broadcasts(), (Sent{{16369, 4}}));
}

// The start of the exchange stops every channel, but its stop waits behind
// the parameters of higher priority. A run the instrument's button began
// meanwhile keeps going: that channel's bit leaves the stop. A stop of the
// channel's own run since then still goes out.
TEST_F(GcDriver, TheExchangesStopNotYetSentSparesARunBegunMeanwhile) {
    BindBoard();
    host.Gui([&] {
        Q().StartExchange();
        Q().StartChannel(Q().GetChannel(0));
    });
    Sent sent = Broadcasts();
    std::sort(sent.begin(), sent.end());
    // The exchange's stop covers 16 bits, 0xFFFF. Starting channel 0 clears bit 0 in it, which
    // leaves 0xFFFE beside the start mask 1.
    EXPECT_EQ(sent, (Sent{{16368, 1}, {16369, 0xFFFE}}));
    host.Gui([&] {
        Q().StopChannel(Q().GetChannel(0));
        Q().StartExchange();
        Q().StartChannel(Q().GetChannel(1));
        Q().StopChannel(Q().GetChannel(1));
        Q().StartChannel(Q().GetChannel(1));
    });
    sent = Broadcasts();
    std::sort(sent.begin(), sent.end());
    // Starting channel 1 first clears its bit in the stop, but stopping it sets the bit again as a
    // stop of its own. The second start does not clear that one, so the full 0xFFFF goes out
    // together with start mask 2.
    EXPECT_EQ(sent, (Sent{{16368, 2}, {16369, 0xFFFF}}));
}

TEST_F(GcDriver, RestartingTheExchangeRearmsTheBoardAndClearsTheStartUpFlags) {
    BindBoard();
    Q().SetFirstPassDone(true);
    Q().SetSettingsLoaded(true);
    Q().GetBoard().GetIgnitionParam().SetFloat(0.5f);
    // Sends the ignition write now. Were it still queued at the restart, 8240 would turn up among
    // the numbers below and look as if the restart had sent it again.
    Settle();
    Q().RestartExchange();
    EXPECT_FALSE(Q().IsFirstPassDone());
    EXPECT_FALSE(Q().CanViewChannel());
    // A set, so it tells whether a number was sent after the restart, not how often.
    std::set<int> sent;
    for (int guard = 0; guard < 200; ++guard) {
        CGcFrame f{};
        if (!Q().GetQueue().BuildNextFrame(0, f)) break;
        const uint16_t number = static_cast<uint16_t>(f[3] | ((f[4] & 0x7F) << 8));
        sent.insert(number);
        if ((f[2] & 0x7F) == CQuarlenParts::ParamQueue::kBroadcastFirst)
            Q().GetQueue().CompleteWithoutReply();
        else
            Q().GetQueue().MatchReply(f[2] & 0x7F, number, f[5] | (f[6] << 8) | (f[7] << 16) | (f[8] << 24));
    }
    // Read-only, written and loaded-first parameters again; commands not.
    for (int number : {16381, 80, 174, 176, 340}) EXPECT_EQ(sent.count(number), 1u) << number;
    for (int number : {8240, 169, 16368}) EXPECT_EQ(sent.count(number), 0u) << number;
    // The zones' parameters keep their state.
    EXPECT_EQ(sent.count(320), 0u);
}

}  // namespace
