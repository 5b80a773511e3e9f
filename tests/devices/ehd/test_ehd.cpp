// The electrochemical detector against a detector played on a pseudo-terminal
// on the test host's clock: the settings' codes and registry values, frame
// decoding, the states from connection to readiness, the register writes
// byte for byte with their pauses, runs and the start button.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <mutex>
#include <thread>

#include "base/CommandIds.h"
#include "base/SettingsStore.h"
#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/ehd/EHD.h"
#include "helpers/FakeInstrument.h"
#include "helpers/HostPeerClock.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

namespace {

constexpr int kPort = 4;
constexpr uint64_t kFramePeriodMs = 71;
constexpr uint64_t kEchoMs = 300;  // the detector takes a written register into its readbacks after this

// One frame as the detector sends it.
struct FrameFields {
    int page = 0;
    int mode = 0;
    int range = 0;
    bool button = false;
    bool detThermostat = false;
    bool colThermostat = false;
    uint32_t reading = 0x800000;
    bool detectorTemp = true;  // bytes 5-6 carry the detector's temperature, else the column's
    int temperature = 819;
    std::array<int, 4> readbacks{};  // bytes 7-10, 6 bits each
};

std::string MakeFrame(const FrameFields& f) {
    uint8_t b[11] = {};
    b[0] = static_cast<uint8_t>((f.range == 0 ? 0x40 : 0) | (f.button ? 0 : 0x20) | (f.mode << 3) | f.page);
    b[1] = static_cast<uint8_t>((f.detThermostat ? 0x40 : 0) | ((f.reading >> 16) & 0x3F));
    b[2] = static_cast<uint8_t>((f.colThermostat ? 0x40 : 0) | ((f.reading >> 8) & 0x3F));
    b[3] = static_cast<uint8_t>((f.detectorTemp ? 0x40 : 0) | (f.reading & 0x3F));
    b[4] = static_cast<uint8_t>(((f.reading >> 22) & 3) << 4 | ((f.reading >> 14) & 3) << 2 | ((f.reading >> 6) & 3));
    b[5] = static_cast<uint8_t>((f.temperature >> 6) & 0x3F);
    b[6] = static_cast<uint8_t>(f.temperature & 0x3F);
    for (int i = 0; i < 4; ++i) b[7 + i] = static_cast<uint8_t>(f.readbacks[i] & 0x3F);
    for (int i = 1; i < 11; ++i) b[i] |= 0x80;
    return std::string(reinterpret_cast<char*>(b), 11);
}

// The detector's side: registers written by the driver take effect after
// kEchoMs; the thermostats reach their setpoints at once, a thermostat that
// is off reads 25 deg C.
class CDetectorPlay {
public:
    explicit CDetectorPlay(IPeerClock& clock) : m_clock(clock) {}

    void Written(std::string_view request) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back({m_clock.NowMs() + kEchoMs, request[0] & 0x3F, request[1] & 0x3F});
    }
    std::string Frame(int n) {
        std::lock_guard<std::mutex> guard(m_lock);
        Apply();
        FrameFields f;
        f.page = n % 4;
        f.mode = m_mode;
        f.range = m_range;
        f.button = button;
        f.detThermostat = m_detOn;
        f.colThermostat = m_colOn;
        f.reading = reading;
        f.detectorTemp = n % 2 == 0;
        const bool on = f.detectorTemp ? m_detOn : m_colOn;
        f.temperature = on ? Word(f.detectorTemp ? 22 : 6) : 1023;
        auto split = [](int w) { return std::array<int, 2>{w >> 6, w & 0x3F}; };
        switch (f.page) {
            case 0: f.readbacks = {m_regs[8], m_regs[9], m_regs[10], 0}; break;
            case 1: {
                const auto a = split(Word(0)), b = split(Word(6));
                f.readbacks = {a[0], a[1], b[0], b[1]};
                break;
            }
            case 2: {
                const auto a = split(Word(2)), b = split(Word(4));
                f.readbacks = {a[0], a[1], b[0], b[1]};
                break;
            }
            default: {
                const auto b = split(Word(22));
                f.readbacks = {0, 0, b[0], b[1]};
            }
        }
        return MakeFrame(f);
    }
    // Registers whose writes the detector ignores from now on.
    void Ignore(int reg) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ignored[reg] = true;
    }

    std::atomic<bool> button{false};
    std::atomic<uint32_t> reading{0x800000};

private:
    struct Pending {
        uint64_t due;
        int reg;
        int value;
    };
    int Word(int lowReg) const { return m_regs[lowReg + 1] * 64 + m_regs[lowReg]; }
    void Apply() {
        const uint64_t now = m_clock.NowMs();
        while (!m_queue.empty() && m_queue.front().due <= now) {
            const Pending p = m_queue.front();
            m_queue.erase(m_queue.begin());
            if (p.reg >= 30 || m_ignored[p.reg]) continue;
            m_regs[p.reg] = p.value;
            if (p.reg >= 11 && p.reg <= 13) {
                m_mode = p.reg - 11;
                m_range = 1;
            }
            if (p.reg == 16) m_range = 0;
            if (p.reg == 17 || p.reg == 18) m_detOn = p.reg == 17;
            if (p.reg == 20 || p.reg == 21) m_colOn = p.reg == 20;
        }
    }

    IPeerClock& m_clock;
    std::mutex m_lock;
    std::vector<Pending> m_queue;
    int m_regs[30] = {};
    bool m_ignored[30] = {};
    int m_mode = 0;
    int m_range = 0;
    bool m_detOn = false;
    bool m_colOn = false;
};

// A register write as the detector receives it.
std::string Reg(int reg, int value) {
    uint8_t b[2];
    CEHD::RegisterBytes(reg, value, b);
    return std::string(reinterpret_cast<char*>(b), 2);
}

class EHDDetector : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kPort), wxString::FromUTF8(instrument.Path().c_str()));
        instrument.Script().SetFraming(CPeerScript::Fixed(2));
        instrument.Script().Add({.when = [](std::string_view) { return true; },
                                 .answer = [this](std::string_view r) {
                                     play.Written(r);
                                     return std::string();
                                 }});
        instrument.Script().Every(kFramePeriodMs, [this](int n) { return play.Frame(n); });
        log.log.Start();
        manager.SetCommandSink([this](int id) {
            int expected = 0;
            firstCommand.compare_exchange_strong(expected, id);
            ++commands;
        });
        ehd = dynamic_cast<CEHD*>(manager.AddDevice(DeviceEHD));
        ASSERT_NE(ehd, nullptr);
        ehd->SetComPort(kPort);
        ehd->SetMessageLog(&log.log);
    }
    void TearDown() override {
        DisconnectAll(manager);
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }
    // Connects while the clock moves on (the probe waits for the first frame on it).
    void Connect() {
        std::atomic<int> result{-1};
        std::thread connecting([&] { result = host.Gui([&] { return ehd->Connect(); }); });
        const bool done = TickUntil([&] { return result >= 0; });
        connecting.join();
        ASSERT_TRUE(done);
        ASSERT_EQ(result.load(), ConnectOk);
    }
    // Moves the clock on 50 ms at a time until the condition holds.
    bool TickUntil(const std::function<bool()>& done) {
        return Eventually([&] {
            clock.Advance(50);
            return done();
        });
    }
    // Connected and ready with nothing left to write; the control thread rests.
    void Ready() {
        Connect();
        ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
        ASSERT_TRUE(TickUntil([&] { return ehd->GetPending() == 0 && Quiet(2000); }));
    }
    // Nothing was written during the last ms of the clock.
    bool Quiet(uint64_t ms) {
        const auto transfers = instrument.Log();
        for (auto it = transfers.rbegin(); it != transfers.rend(); ++it)
            if (it->direction == CScriptedPeer::Transfer::In) return it->atMs + ms <= clock.NowMs();
        return clock.NowMs() >= ms;
    }
    // The writes received since the clock's time, with their times.
    std::vector<CScriptedPeer::Transfer> WritesSince(uint64_t from) {
        std::vector<CScriptedPeer::Transfer> writes;
        for (const auto& t : instrument.Log())
            if (t.direction == CScriptedPeer::Transfer::In && t.atMs >= from) {
                // Split into register writes (a read may join several).
                for (size_t i = 0; i + 1 < t.bytes.size(); i += 2) writes.push_back({t.direction, t.atMs, t.bytes.substr(i, 2)});
            }
        return writes;
    }

    TempDir logDir;
    CTestLog log{logDir};
    CHostPeerClock clock{host};
    // The detector's play outlives the instrument whose thread answers through it.
    CDetectorPlay play{clock};
    CFakeInstrument instrument{&clock};
    CADCManager manager{&store};
    std::atomic<int> commands{0};
    std::atomic<int> firstCommand{0};
    CEHD* ehd = nullptr;
};

TEST(EHDParams, CodesClampAndTruncate) {
    CEHD d;
    struct Case {
        int param;
        double value;
        int code;
        double readBack;
    } const cases[] = {
        {CEHD::ParWorkingVoltage, 3.0, 4095, 2.5},
        {CEHD::ParWorkingVoltage, -3.0, 0, -2.5},
        {CEHD::ParCleaningVoltage, 0.0, 2047, 2047 * 5.0 / 4095 - 2.5},
        {CEHD::ParDetectorTemp, 20.0, 819, 819 * 100.0 / 4095},
        {CEHD::ParColumnTemp, 80.0, 2047, 2047 * 100.0 / 4095},
        {CEHD::ParColumnTemp, -5.0, 0, 0.0},
        {CEHD::ParCleaningTime, 50.0, 1, 40.0},
        {CEHD::ParDelayTime, 900.0, 20, 800.0},
        {CEHD::ParMode, 2.0, 2, 2.0},
        {CEHD::ParRange, 1.0, 1, 1.0},
        {3, 1.0, 0, 0.0},  // not a parameter
    };
    for (const Case& c : cases) {
        d.SetParam(c.param, c.value);
        EXPECT_EQ(d.GetCode(c.param), c.code) << c.param << " " << c.value;
        EXPECT_DOUBLE_EQ(d.GetParam(c.param), c.readBack) << c.param << " " << c.value;
    }
    // A new device: 0.9 / 1.3 / 1.0 V, 20 deg C on both, 40 / 40 / 80 ms.
    CEHD fresh;
    EXPECT_EQ(fresh.GetCode(CEHD::ParWorkingVoltage), 2784);
    EXPECT_EQ(fresh.GetCode(CEHD::ParCleaningVoltage), 3112);
    EXPECT_EQ(fresh.GetCode(CEHD::ParRestorationVoltage), 2866);
    EXPECT_EQ(fresh.GetCode(CEHD::ParDetectorTemp), 819);
    EXPECT_EQ(fresh.GetCode(CEHD::ParColumnTemp), 819);
    EXPECT_EQ(fresh.GetCode(CEHD::ParDelayTime), 2);
    EXPECT_FALSE(fresh.GetDetectorThermostat());
}

TEST(EHDParams, RegistryValuesAndTheirDefaults) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Dev"));
    {
        CEHD d;
        d.LoadSettings(key);  // nothing there
        EXPECT_EQ(d.GetCode(CEHD::ParWorkingVoltage), 2047);
        EXPECT_EQ(d.GetCode(CEHD::ParCleaningTime), 3);
        EXPECT_EQ(d.GetCode(CEHD::ParColumnTemp), 819);
        EXPECT_TRUE(d.GetDetectorThermostat());
        EXPECT_TRUE(d.GetColumnThermostat());
        EXPECT_FALSE(d.GetInvert());
    }
    CEHD d;
    d.SetParam(CEHD::ParWorkingVoltage, -1.0);
    d.SetParam(CEHD::ParMode, 1);
    d.SetParam(CEHD::ParDelayTime, 400);
    d.SetInvert(true);
    d.SaveSettings(key);
    EXPECT_EQ(RegReadDword(key, "Urel", 0), 1228u);
    EXPECT_EQ(RegReadDword(key, "DetRezhim", 0), 1u);
    EXPECT_EQ(RegReadDword(key, "Tzad", 0), 10u);
    EXPECT_EQ(RegReadDword(key, "InvertSignal", 0), 1u);
    EXPECT_EQ(RegReadDword(key, "TermostatDEnable", 9), 0u);
    RegWriteDword(key, "Diapazon", 2);
    CEHD back;
    back.LoadSettings(key);
    EXPECT_EQ(back.GetCode(CEHD::ParRange), 0);
    EXPECT_EQ(back.GetCode(CEHD::ParWorkingVoltage), 1228);
    EXPECT_EQ(back.GetCode(CEHD::ParDelayTime), 10);
    EXPECT_TRUE(back.GetInvert());
    RegWriteDword(key, "Diapazon", 1);
    back.LoadSettings(key);
    EXPECT_EQ(back.GetCode(CEHD::ParRange), 1);
}

TEST(EHDFrames, SignalByScaleAndJunkBytesDropped) {
    struct Case {
        int mode, range;
        uint32_t reading;
        double mv;
    } const cases[] = {
        {0, 0, 0, -10000},       {0, 0, 0xFFFFFF, 10000}, {0, 0, 0x800000, 10000.0 / 16777215},
        {1, 0, 0xFFFFFF, 10000}, {1, 1, 0xFFFFFF, 80000}, {1, 1, 0, -80000},
        {0, 1, 0xFFFFFF, 20000}, {2, 1, 0, -20000},        {0, 0, 0x123456, 2 * 10000.0 * 0x123456 / 16777215 - 10000},
    };
    for (const Case& c : cases) {
        CEHD d;
        d.SetParam(CEHD::ParMode, c.mode);
        d.SetParam(CEHD::ParRange, c.range);
        FrameFields f;
        f.reading = c.reading;
        // Bytes with bit 7 set before a frame start are dropped.
        const std::string bytes = std::string("\x81\x92", 2) + MakeFrame(f);
        d.OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        EXPECT_NEAR(d.GetLastSignal(), c.mv, 1e-6) << c.mode << " " << c.range << " " << c.reading;
        d.SetInvert(true);
        d.OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, 11);
        EXPECT_NEAR(d.GetLastSignal(), -c.mv, 1e-6);
    }
}

TEST(EHDFrames, ReadbacksByPageAndMeasuredTemperatures) {
    CEHD d;
    auto feed = [&](const FrameFields& f) {
        const std::string bytes = MakeFrame(f);
        d.OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), 11);
    };
    FrameFields f;
    f.range = 1;
    f.mode = 2;
    f.detThermostat = true;
    f.page = 0;
    f.readbacks = {3, 5, 20, 63};
    f.temperature = 1433;
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParCleaningTime), 3);
    EXPECT_EQ(d.GetReadback(CEHD::ParRestorationTime), 5);
    EXPECT_EQ(d.GetReadback(CEHD::ParDelayTime), 20);
    EXPECT_EQ(d.GetReadback(CEHD::ParRange), 1);
    EXPECT_EQ(d.GetReadback(CEHD::ParMode), 2);
    EXPECT_EQ(d.GetReadback(CEHD::ParDetectorThermostat), 1);
    EXPECT_EQ(d.GetReadback(CEHD::ParColumnThermostat), 0);
    EXPECT_EQ(d.GetReadback(CEHD::ParWorkingVoltage), -1);  // not reported yet
    EXPECT_NEAR(d.GetDetectorTemperature(), 35.0, 0.03);
    f.page = 1;
    f.readbacks = {51, 12, 19, 12};
    f.detectorTemp = false;
    f.temperature = 1228;
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParWorkingVoltage), 3276);
    EXPECT_EQ(d.GetReadback(CEHD::ParColumnTemp), 1228);
    EXPECT_NEAR(d.GetColumnTemperature(), 30.0, 0.03);
    EXPECT_NEAR(d.GetDetectorTemperature(), 35.0, 0.03);
    f.page = 2;
    f.readbacks = {1, 2, 3, 4};
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParCleaningVoltage), 66);
    EXPECT_EQ(d.GetReadback(CEHD::ParRestorationVoltage), 196);
    f.page = 3;
    f.readbacks = {9, 9, 12, 51};
    feed(f);
    EXPECT_EQ(d.GetReadback(CEHD::ParDetectorTemp), 819);
}

TEST_F(EHDDetector, ConnectsSetsUpHeatsAndBecomesReady) {
    ehd->SetDetectorThermostat(true);
    ehd->SetColumnThermostat(true);
    Connect();
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 1; }));
    const uint64_t setUpFrom = clock.NowMs();
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 4; }));
    EXPECT_GE(clock.NowMs() - setUpFrom, 1900u);
    EXPECT_EQ(ehd->GetStateText(), U("Установка температуры детектора"));
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
    EXPECT_TRUE(ehd->IsTemperatureReached(0));
    EXPECT_NEAR(ehd->GetDetectorTemperature(), 20.0, 0.05);
    EXPECT_EQ(ehd->GetStateText(), U("Прибор готов к записи"));
    // Every setting went out: the working voltage first, then the others.
    const auto writes = WritesSince(0);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, Reg(0, 2784 & 63));
    EXPECT_EQ(writes[1].bytes, Reg(1, 2784 >> 6));
    EXPECT_EQ(play.Frame(1).size(), 11u);
}

TEST_F(EHDDetector, WithoutThermostatsReadyAfterSettingUp) {
    Connect();
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 1; }));
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() != 1; }));
    EXPECT_EQ(ehd->GetState(), 5);
}

TEST_F(EHDDetector, ChangedSettingsAreWrittenInOrderWithTheirPauses) {
    Ready();
    const uint64_t from = clock.NowMs();
    ehd->SetParam(CEHD::ParWorkingVoltage, 1.5);      // 3276
    ehd->SetParam(CEHD::ParCleaningVoltage, -1.0);    // 1228
    ehd->SetParam(CEHD::ParRestorationVoltage, -3.0); // 0
    ehd->SetParam(CEHD::ParColumnTemp, 30.0);         // 1228
    ehd->SetParam(CEHD::ParDetectorTemp, 35.0);       // 1433
    ehd->SetParam(CEHD::ParCleaningTime, 120.0);      // 3
    ehd->SetParam(CEHD::ParRestorationTime, 200.0);   // 5
    ehd->SetParam(CEHD::ParDelayTime, 800.0);         // 20
    ehd->SetParam(CEHD::ParMode, 1);
    ehd->SetParam(CEHD::ParRange, 1);
    const std::vector<std::string> expected = {
        Reg(0, 12),  Reg(1, 51),  Reg(2, 12), Reg(3, 19), Reg(4, 0), Reg(5, 0),  Reg(6, 12), Reg(7, 19),
        Reg(22, 25), Reg(23, 22), Reg(8, 3),  Reg(9, 5),  Reg(10, 20), Reg(12, 0), Reg(12, 0),
    };
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= expected.size() && Quiet(3000); }));
    const auto writes = WritesSince(from);
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(writes[i].bytes, expected[i]) << i;
    // Pauses: 5 s after the working voltage, 1 s after each other setting, 2 s after a mode register.
    EXPECT_GE(writes[2].atMs - writes[1].atMs, 5000u);
    for (size_t i : {4u, 6u, 8u, 10u, 11u, 12u, 13u}) EXPECT_GE(writes[i].atMs - writes[i - 1].atMs, 1000u) << i;
    EXPECT_GE(writes[14].atMs - writes[13].atMs, 2000u);
    const std::string text = log.Utf8Text();
    EXPECT_NE(text.find("<>     Напряжение рабочего электрода изменилось зад/дет 3276/2784"), std::string::npos);
    EXPECT_NE(text.find("Отправка комманды Напряжение рабоч. электрода (мл. байт) (0)  значение=12/0x0c"),
              std::string::npos);
    // Back to a fine range: the range step selects it with register 16.
    const uint64_t fine = clock.NowMs();
    ehd->SetParam(CEHD::ParRange, 0);
    ASSERT_TRUE(TickUntil([&] { return WritesSince(fine).size() >= 1 && Quiet(5000); }));
    ASSERT_EQ(WritesSince(fine).size(), 1u);
    EXPECT_EQ(WritesSince(fine)[0].bytes, Reg(16, 0));
}

TEST_F(EHDDetector, AVoltageTheDetectorKeepsIsWrittenAgainAfterEachPause) {
    Ready();
    play.Ignore(0);
    play.Ignore(1);
    const uint64_t from = clock.NowMs();
    ehd->SetParam(CEHD::ParWorkingVoltage, -2.0);  // 409
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= 6; }));
    const auto writes = WritesSince(from);
    for (size_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(writes[i].bytes, Reg(0, 409 & 63)) << i;
        EXPECT_EQ(writes[i + 1].bytes, Reg(1, 409 >> 6)) << i;
        if (i > 0) {
            EXPECT_GE(writes[i].atMs - writes[i - 1].atMs, 5000u);
        }
    }
    EXPECT_GE(CountOf(log.Utf8Text(), "<>     Напряжение рабочего электрода изменилось"), 3u);
}

TEST_F(EHDDetector, RunSendsStartAndStopAndTheNextMethodReachesReadiness) {
    ehd->SetDetectorThermostat(true);
    Ready();
    CADCChannel* channel = ehd->GetChannel(0);
    uint64_t from = clock.NowMs();
    host.Gui([&] { ehd->StartChannel(channel); });
    EXPECT_EQ(ehd->GetState(), 6);
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= 1 && Quiet(2000); }));
    EXPECT_EQ(WritesSince(from).size(), 1u);
    EXPECT_EQ(WritesSince(from)[0].bytes, Reg(14, 0));
    EXPECT_EQ(ehd->GetState(), 6);
    from = clock.NowMs();
    host.Gui([&] { ehd->StopChannel(channel); });
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 0; }));
    ASSERT_TRUE(TickUntil([&] { return WritesSince(from).size() >= 1 && Quiet(2000); }));
    EXPECT_EQ(WritesSince(from)[0].bytes, Reg(15, 0));
    EXPECT_EQ(ehd->GetPending(), 0);
    host.Gui([&] { ehd->ApplyMethod(channel); });
    EXPECT_EQ(ehd->GetState(), 1);
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
}

TEST_F(EHDDetector, StartButtonStartsOnlyAfterFiveSecondsOfReadiness) {
    Ready();
    // Readiness was entered a while ago: the button now starts a run at once.
    play.button = true;
    ASSERT_TRUE(TickUntil([&] { return commands > 0; }));
    play.button = false;
    EXPECT_EQ(firstCommand.load(), cmd::ID_CHANNEL_RECORD + 8 * ehd->GetDeviceIndex());
    EXPECT_NE(log.Utf8Text().find("=b= Кнопка нажата"), std::string::npos);
    // Ready again, held within the first 5 s: nothing.
    commands = 0;
    host.Gui([&] { ehd->ApplyMethod(ehd->GetChannel(0)); });
    ASSERT_TRUE(TickUntil([&] { return ehd->GetState() == 5; }));
    const uint64_t readyAt = clock.NowMs();
    play.button = true;
    ASSERT_TRUE(TickUntil([&] { return clock.NowMs() >= readyAt + 4000; }));
    EXPECT_EQ(commands.load(), 0);
    ASSERT_TRUE(TickUntil([&] { return commands > 0; }));
    EXPECT_GE(clock.NowMs() + 100, readyAt + 5000);
}

}  // namespace
