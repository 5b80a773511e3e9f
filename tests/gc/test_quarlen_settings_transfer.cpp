// The gas chromatograph's settings pages to and from the driver connected to
// the simulator, and a method's instrument block applied by name and when a
// channel's method is chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/RemoteMessages.h"
#include "base/SettingsStore.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDriverRig.h"
#include "gc/QuarlenSettingsTransfer.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "helpers/gcsim/GcSimulator.h"
#include "method/MethodSheet.h"

namespace {

using gcsim::CGcSimulator;
using gcsim::FloatBits;
constexpr int kPort = 7;
constexpr uint8_t kBoard = gcsim::kBoardAddress;
// Module addresses are a number times four; this one is 64, which returns in the registry names
// below, such as GaseType_64_5.
constexpr uint8_t kGas = 16 * 4;
constexpr uint8_t kDtp = 2 * 4;
constexpr uint8_t kCranes = 18 * 4;
constexpr uint8_t kValves = 22 * 4;
// The simulator's zone names.
const std::array<int32_t, 8> kRoles = {16, 32, 48, 33, 49, 64, 5, 6};

wxString U8(const char* s) { return wxString::FromUTF8(s); }

// The driver talks to a simulated instrument with a control board and four modules. Most checks
// compare the simulator's parameter store, which shows what arrived at the instrument and not just
// what the driver believes.
class GcSettingsTransfer : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        log.log.Start();
        rig.SetUp();
        rig.LogTo(log.log);
        std::vector<gcsim::ModuleIdentity> modules;
        // Each module gets a serial number of its own, 0x100 plus its address, for example 0x140
        // for the gas module.
        for (const uint8_t address : {kGas, kDtp, kCranes, kValves})
            modules.push_back({.address = address, .serial = 0x100u + address});
        rig.AddModules(modules);
        // These values are set before any connection, so the driver meets them at its first read.
        // The mask 0x5 has bits 0 and 2 set, which stand for valves 1 and 3.
        sim.SetParam(kValves, 1, 0x5);               // valves 1 and 3 of the valve board
        sim.SetParamFloat(kDtp, 7, 12.5f);            // the bridge balance
        sim.SetParam(kBoard, 174, 1);                 // "Tкол < Tдет"
        sim.SetParamFloat(kCranes, 27, 300.0f);       // the crane zones' maxima
        // Adding 0x2000 to a parameter number addresses the same parameter of a module's second
        // channel.
        sim.SetParamFloat(kCranes, 0x2000 + 27, 300.0f);
    }
    void TearDown() override {
        // The rig works with the store and the host of the base fixture, so it is taken down
        // before them.
        rig.TearDown();
        RecordingTest::TearDown();
    }
    CQuarlen& Q() { return rig.Q(); }
    // Connected, the modules built and every value read from the instrument.
    void ConnectAndLoad() {
        ASSERT_EQ(rig.Connect(), ConnectOk);
        // The wait also ends when the link is lost, so that a broken connection fails at the
        // assertion below at once and does not use up the whole waiting time.
        ASSERT_TRUE(WaitUntil([&] {
            // Loaded settings alone are not enough: all four modules must be built and the queue
            // empty, or a late read could still overwrite what a test sets.
            return !Q().IsConnected() || (Q().AreSettingsLoaded() && Q().GetModules().GetCount() == 4 &&
                                          Q().GetQueue().IsIdle());
        }));
        ASSERT_TRUE(Q().IsConnected());
    }
    // A parameter the simulator does not have reads as 0xDEADBEEF, so it cannot pass for an
    // expected zero.
    uint32_t Store(uint8_t address, uint16_t number) const { return sim.Param(address, number).value_or(0xDEADBEEF); }
    float StoreFloat(uint8_t address, uint16_t number) const { return gcsim::BitsFloat(Store(address, number)); }
    // The instrument's store holds every value of the table.
    struct Expected {
        uint8_t address;
        uint16_t number;
        uint32_t word;
    };
    // Writes reach the instrument through the driver's queue some time after the call, so the
    // whole table is polled until all its values are there together.
    bool StoreHolds(const std::vector<Expected>& table) {
        return WaitUntil([&] {
            return std::all_of(table.begin(), table.end(),
                               [&](const Expected& e) { return Store(e.address, e.number) == e.word; });
        });
    }
    void ExpectStoreHolds(const std::vector<Expected>& table) {
        ASSERT_TRUE(StoreHolds(table));
        for (const Expected& e : table)
            EXPECT_EQ(Store(e.address, e.number), e.word) << int(e.address) << ":" << e.number;
    }
    // A block with the instrument's zone names and values of its own.
    static CQuarlenSettings MethodBlock() {
        CQuarlenSettings block;
        QuarlenCm& cm = block.GetCm();
        // The names must equal the instrument's: with differing zone names the temperatures and
        // gas values would be refused.
        cm.m_zoneRole = kRoles;
        // Zones 1 to 7 get 101 to 107, each its own number, so a value written to a neighbouring
        // zone is noticed. Zone 0 is left out here and in the table of expected values.
        for (size_t z = 1; z < 8; ++z) cm.m_zoneTemp[z] = 100.0f + static_cast<float>(z);
        cm.m_progTemp = {60, 120, 140, 0, 0};
        cm.m_progHold = {1, 2, 3, 0, 0};
        cm.m_progRate = {10, 5, 0, 0};
        // The second argument is the mode: 0 regulates the flow, 1 the outlet pressure. It decides
        // which parameter takes the set point, so the two channels cover both ways.
        cm.m_gas[0] = QuarlenSetGase(kGasHelium, 0);
        cm.m_gasSetpoint[0] = 25.0f;
        cm.m_gas[1] = QuarlenSetGase(kGasHydrogen, 1);
        cm.m_gasSetpoint[1] = 1.5f;
        block.GetDop().m_maxTemp.fill(300.0f);
        QuarlenKran& kran = block.GetKran();
        kran.m_craneTimes[0] = "0.5 2";
        kran.m_craneMode[0] = 1;
        kran.m_craneStart[0] = 1;
        kran.m_craneSync[0] = 2;
        // Index 1 is the crane block's second zone, which is expected under 0x2000 + 10.
        kran.m_zoneTemp[1] = 80.0f;
        QuarlenFlap& flap = block.GetFlap();
        flap.m_moduleStartMask = 0x4;
        // The 32 valves share one array: the first 16 entries belong to the control board and the
        // rest to the valve board. Entry 18 is therefore the valve board's third valve, the same
        // one that bit 2 of the start mask 0x4 means.
        flap.m_settings[16 + 2] = 3;
        flap.m_program[16 + 2] = "1 2.5";
        return block;
    }
    // The block's values in the instrument's store.
    std::vector<Expected> BlockInStore(const CQuarlenSettings& block) {
        const QuarlenCm& cm = block.GetCm();
        std::vector<Expected> table;
        // Zone set points lie at 32 plus the zone number: zone 3 is parameter 35 and holds the
        // bits of 103.0.
        for (uint16_t z = 1; z < 8; ++z) table.push_back({kBoard, static_cast<uint16_t>(32 + z), FloatBits(cm.m_zoneTemp[z])});
        for (uint16_t i = 0; i < 5; ++i) {
            table.push_back({kBoard, static_cast<uint16_t>(8 + i), FloatBits(cm.m_progTemp[i])});
            table.push_back({kBoard, static_cast<uint16_t>(16 + i), FloatBits(cm.m_progHold[i])});
        }
        // Five temperatures have four rates between them, so this loop is one shorter than the one
        // above.
        for (uint16_t i = 0; i < 4; ++i) table.push_back({kBoard, static_cast<uint16_t>(24 + i), FloatBits(cm.m_progRate[i])});
        table.push_back({kGas, 1, FloatBits(25.0f)});              // channel 1: flow set point
        // Gas and mode travel as floats, so the expected word is the bit pattern of the number and
        // not the integer itself.
        table.push_back({kGas, 5, FloatBits(kGasHelium)});
        table.push_back({kGas, 6, FloatBits(0.0f)});
        table.push_back({kGas, 0x2000 + 14, FloatBits(1.5f)});     // channel 2: outlet pressure set point
        table.push_back({kGas, 0x2000 + 5, FloatBits(kGasHydrogen)});
        table.push_back({kGas, 0x2000 + 6, FloatBits(1.0f)});      // a pressure mode
        table.push_back({kCranes, 0x2000 + 10, FloatBits(block.GetKran().m_zoneTemp[1])});
        // The masks and valve settings are plain integers, unlike the values above. The crane's
        // times and the valve programmes are not in this table; the tests compare them in the
        // driver's objects.
        table.push_back({kValves, 4, block.GetFlap().m_moduleStartMask});
        table.push_back({kValves, 51 + 2, static_cast<uint32_t>(block.GetFlap().m_settings[18])});
        return table;
    }
    // No service parameter was ever written: the zones' regulation and
    // power limits, the gas loops.
    bool NoServiceWrites() const {
        const auto requests = sim.Requests();
        return std::none_of(requests.begin(), requests.end(), [](const gcsim::ReceivedRequest& r) {
            // Reading service parameters is allowed and happens at the connection; only writes
            // count.
            if (!r.write) return false;
            if (r.address == kBoard)
                return (r.number >= 104 && r.number < 160) || (r.number >= 208 && r.number < 216) ||
                       (r.number >= 328 && r.number < 336) || (r.number >= 500 && r.number < 508);
            // The mask removes the channel bit, so 15 of the first channel and 0x200F of the
            // second are both recognised.
            return r.address == kGas && ((r.number & 0x1FFF) == 15 || (r.number & 0x1FFF) == 44);
        });
    }

    TempDir logDir;
    CTestLog log{logDir};
    CQuarlenOnSimulator rig{store, host, kPort};
    // The reference points into the rig, which therefore has to be declared before it.
    CGcSimulator& sim = rig.sim;
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
};

TEST_F(GcSettingsTransfer, PagesComeFromTheInstrumentAndGoBackIntoIt) {
    ConnectAndLoad();
    CQuarlenSettings block;
    CQuarlenSheetCore core(block);
    core.BindDevice(&Q());
    host.Gui([&] { core.PagesFromDevice(); });
    const QuarlenCm& cm = block.GetCm();
    EXPECT_EQ(cm.m_zoneRole, kRoles);
    // Exact comparison is right here: the same 32-bit word is carried through without arithmetic.
    for (uint16_t z = 1; z < 8; ++z) EXPECT_EQ(cm.m_zoneTemp[z], StoreFloat(kBoard, 32 + z)) << z;
    EXPECT_EQ(cm.m_progTemp[0], StoreFloat(kBoard, 8));
    EXPECT_EQ(cm.m_progHold[2], StoreFloat(kBoard, 18));
    EXPECT_EQ(cm.m_gasSetpoint[0], StoreFloat(kGas, 1));
    for (uint16_t z = 0; z < 8; ++z) EXPECT_EQ(block.GetDop().m_maxTemp[z], StoreFloat(kBoard, 40 + z)) << z;
    // The 12.5 and the 1 were put into the simulator in SetUp, so defaults of the page could not
    // satisfy these two lines.
    EXPECT_EQ(block.GetDop().m_bridgeBalance[0], 12.5f);
    EXPECT_EQ(block.GetDop().m_columnBelowDetector, 1);
    EXPECT_EQ(block.GetKran().m_zoneMaxTemp[0], StoreFloat(kCranes, 12));
    EXPECT_EQ(block.GetFlap().m_moduleStartMask, Store(kValves, 4));

    // Changed and written back.
    CQuarlenSettings changed = MethodBlock();
    // Both values differ from those just read, 12.5 and 1, so finding them in the store proves
    // that they were written.
    changed.GetDop().m_bridgeBalance[0] = -20.0f;
    changed.GetDop().m_columnBelowDetector = 0;
    CQuarlenSheetCore writer(changed);
    writer.BindDevice(&Q());
    host.Gui([&] { writer.PagesToDevice(); });
    auto table = BlockInStore(changed);
    table.push_back({kDtp, 7, FloatBits(-20.0f)});
    table.push_back({kBoard, 174, 0});
    ExpectStoreHolds(table);
    // This is how the refusal over differing zone names begins; with equal names it must not be
    // shown.
    for (const wxString& text : prompts.Texts()) EXPECT_FALSE(text.StartsWith(U8("Не могу задать"))) << text.utf8_string();
}

// What the user set through the settings sheet stays with the device: at
// the link's end or at the program's exit every module's values go under the
// device's key, and after a new start the instrument, switched off meanwhile,
// gets them at the connection, never the modules' defaults.
TEST_F(GcSettingsTransfer, TheModulesSettingsComeBackAfterTheLinkEndsOrTheProgramStartsAgain) {
    struct Case {
        const char* name;
        bool disconnect;  // the link ends before the program does
        int32_t gas;
        float setpoint;   // kgf/cm2 at the column's outlet
        int32_t inversion;
        float bridge;
    };
    // The two cases differ in every value, so the second cannot pass on what the first left in the
    // registry.
    const Case cases[] = {
        {"disconnected, then the program ended", true, kGasHelium, 1.2f, 1, 5.0f},
        {"the program ended while connected", false, kGasArgon, 0.8f, 0, 6.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectAndLoad();
        CQuarlenSettings block;
        CQuarlenSheetCore core(block);
        core.BindDevice(&Q());
        host.Gui([&] { core.PagesFromDevice(); });
        // The mode must be 1 for the set point to go to parameter 14, which is what the table
        // below expects.
        block.GetCm().m_gas[0] = QuarlenSetGase(c.gas, 1);  // an outlet pressure
        block.GetCm().m_gasSetpoint[0] = c.setpoint;
        block.GetDop().m_inversion[0] = c.inversion;  // detector 1, the amplifier
        block.GetDop().m_bridgeVoltage[0] = c.bridge;
        // An apply on an unmodified sheet writes nothing, and changing the block directly does not
        // mark the sheet.
        core.SetModified();
        ASSERT_EQ(host.Gui([&] { return core.ApplyToDevice(); }), CQuarlenSheetCore::ApplyDone);
        const std::vector<Expected> users = {
            {kGas, 5, FloatBits(static_cast<float>(c.gas))}, {kGas, 6, FloatBits(1.0f)}, {kGas, 14, FloatBits(c.setpoint)}};
        ExpectStoreHolds(users);

        // In the other case the restart meets a live connection, and the values have to be saved
        // on the way out.
        if (c.disconnect) host.Gui([&] { Q().Disconnect(); });
        rig.Restart();
        {
            // The key lives in a block of its own, so it is closed before the new driver connects.
            CRegKey key;
            ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(0)));
            // The names consist of the value, the module's address and the parameter number. The
            // default 99 matches no expected value, so an absent entry fails.
            EXPECT_EQ(RegReadDword(key, "GaseType_64_5", 99), static_cast<uint32_t>(c.gas));
            EXPECT_EQ(RegReadDword(key, "GaseRezhim_64_6", 99), 1u);
            EXPECT_FLOAT_EQ(static_cast<float>(RegReadDouble(key, "GasePout_64_14", -1.0)), c.setpoint);
            EXPECT_EQ(RegReadDword(key, "DTPInvert_8", 99), static_cast<uint32_t>(c.inversion));
            // The bridge voltage is stored in hundredths of a volt, rounded: 6.5 x 100 + 0.5 is
            // cut to 650.
            EXPECT_EQ(RegReadDword(key, "DTPUmosta_8", 0), static_cast<uint32_t>(c.bridge * 100.0f + 0.5f));
        }
        // The instrument was switched off meanwhile: its own values again.
        for (const Expected& e : users) sim.SetParam(e.address, e.number, 0);
        // Remembers how many requests came before, so that the loop below looks at the new
        // connection alone.
        const size_t before = sim.Requests().size();
        ConnectAndLoad();
        ExpectStoreHolds(users);
        const auto requests = sim.Requests();
        // The final store is not enough: a default written first and corrected a moment later
        // would pass there, though the instrument had acted on it. So each single write to these
        // parameters must already carry the user's value.
        for (size_t i = before; i < requests.size(); ++i) {
            const gcsim::ReceivedRequest& r = requests[i];
            for (const Expected& e : users) {
                if (r.write && r.address == e.address && r.number == e.number) {
                    EXPECT_EQ(r.value, e.word) << "a default written into " << e.number;
                }
            }
        }
        EXPECT_EQ(Q().GetModules().GetDetector(0)->GetPolarity(), c.inversion);
        EXPECT_FLOAT_EQ(Q().GetModules().GetDtp(0)->GetBridgeVoltage(), c.bridge);
        // Ends the link so that the next case connects from the beginning.
        host.Gui([&] { Q().Disconnect(); });
    }
}

TEST_F(GcSettingsTransfer, AMethodByNameWritesItsBlockWithoutTheServicePage) {
    CMethodSheet method;
    const CQuarlenSettings block = MethodBlock();
    method.SetQuarlenSettings(block);
    ASSERT_TRUE(method.SaveTo(U8("С блоком")));
    // A sheet saved without SetQuarlenSettings gives a method that can be read but holds no
    // instrument block.
    ASSERT_TRUE(CMethodSheet().SaveTo(U8("Без блока")));
    ConnectAndLoad();
    // The hook stands for an open settings sheet that has to reload its pages; the count shows
    // that it is called once per applied method and not for a refused one.
    int reloads = 0;
    Q().SetReloadHook([&] { ++reloads; });

    // Nothing is written for a method that cannot be read, holds no block or
    // has a name that leaves the methods folder.
    for (const char* name : {"Нет такого", "Без блока", "../С блоком", "a/С блоком"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host.Gui([&] { return Q().ApplyMethodByName(U8(name)); }), 0);
    }
    // The names refused above include paths leading to a method that does exist, so an unchanged
    // zone 1 shows that none of them was applied.
    EXPECT_NE(Q().GetBoard().GetZones().GetZone(1)->GetSetTemp(), block.GetCm().m_zoneTemp[1]);
    EXPECT_TRUE(Q().GetModules().GetKranChannel(0)->GetProgramText() != U8("0.5 2"));
    EXPECT_EQ(reloads, 0);

    EXPECT_EQ(host.Gui([&] { return Q().ApplyMethodByName(U8("С блоком")); }), 1);
    EXPECT_EQ(reloads, 1);
    ExpectStoreHolds(BlockInStore(block));
    const auto crane = Q().GetModules().GetKranChannel(0);
    // The channel is checked before use, as the lines below go through the pointer.
    ASSERT_NE(crane, nullptr);
    EXPECT_EQ(crane->GetProgramText(), U8("0.5 2"));
    EXPECT_EQ(crane->GetSoftRezhim(), 1);
    EXPECT_EQ(crane->GetSyncChannel(), 2);
    EXPECT_EQ(Q().GetModules().GetFirstFlap()->GetProgramText(2), U8("1 2.5"));
    // Looks through all requests since the simulator started, so it covers the connection as well
    // as the apply.
    EXPECT_TRUE(NoServiceWrites());
    // The hook refers to a local counter and is removed before that goes out of scope.
    Q().SetReloadHook({});
}

// A channel's method chosen with the device-settings switch off writes
// nothing; with it on the block goes in, the work log tells both and the
// name is kept, through the device list's registry too.
TEST_F(GcSettingsTransfer, AChannelsMethodIsAppliedOnlyWithTheDeviceSettingsSwitch) {
    CMethodSheet method;
    CQuarlenSettings block = MethodBlock();
    method.SetQuarlenSettings(block);
    ASSERT_TRUE(method.SaveTo(U8("С блоком")));
    ConnectAndLoad();
    CADCChannel& channel = *Q().GetChannel(1);
    // The switch is off in the first pass. The order matters, because the log and the remembered
    // name carry over from one pass to the next.
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load);
        // The second pass uses 111 in place of 101, a value that the first pass could not have
        // left in the driver.
        if (load) block.GetCm().m_zoneTemp[1] = 111.0f;
        method.SetQuarlenSettings(block);
        ASSERT_TRUE(method.SaveTo(U8("С блоком")));
        host.Gui([&] {
            Q().SetState(5);
            // Messages from setting the state are dropped, so the one found below was sent by
            // ApplyMethod.
            host.ClearMessages();
            channel.SetMethod(U8("С блоком"), wxString(), 1, load);
            Q().ApplyMethod(&channel);
        });
        const auto modes = host.Messages(TalveroDeviceModeMessage);
        // The device goes into state 1 in both passes: preparing does not depend on the block
        // being loaded.
        EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [](const auto& m) { return m.lParam == 1; }));
        EXPECT_EQ(Q().GetBoard().GetZones().GetZone(1)->GetSetTemp() == block.GetCm().m_zoneTemp[1], load);
        const std::string text = log.Utf8Text();
        // The log is not cleared between passes, so the start lines add up to 2 while the loading
        // line appears once, in the second pass.
        EXPECT_EQ(CountOf(text, "Запущен метод С блоком на приборе"), load ? 2u : 1u) << text;
        EXPECT_EQ(CountOf(text, "Загружены новые параметры в прибор"), load ? 1u : 0u) << text;
        EXPECT_EQ(Q().GetLastLoadMethod(), load ? U8("С блоком") : wxString());
    }
    ExpectStoreHolds(BlockInStore(block));
    // A method that cannot be read: nothing loaded, still preparing.
    host.Gui([&] {
        Q().SetState(5);
        host.ClearMessages();
        channel.SetMethod(U8("Нет такого"), wxString(), 1, true);
        Q().ApplyMethod(&channel);
    });
    const auto modes = host.Messages(TalveroDeviceModeMessage);
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [](const auto& m) { return m.lParam == 1; }));
    // Still one from the pass before: the unreadable method has added no loading line.
    EXPECT_EQ(CountOf(log.Utf8Text(), "Загружены новые параметры в прибор"), 1u);
    // Applies the readable method again, so that the name to be kept is set by a successful load.
    host.Gui([&] {
        channel.SetMethod(U8("С блоком"), wxString(), 1, true);
        Q().ApplyMethod(&channel);
    });
    // The program setup is shared by the whole process, so the switch is remembered here and put
    // back once the second driver has loaded.
    const bool loadDevSettings = GetProgrammSetup().GetLoadDevSettings();
    GetProgrammSetup().SetLoadDevSettings(1);
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Kept"));
    Q().SaveSettings(key);
    // A driver that has not applied a method itself can have the name only from the key.
    CQuarlen fresh;
    fresh.LoadSettings(key);
    GetProgrammSetup().SetLoadDevSettings(loadDevSettings);
    EXPECT_EQ(fresh.GetLastLoadMethod(), U8("С блоком"));
}

}  // namespace
