// The gas chromatograph's settings without windows on a driver whose exchange
// the test answers: the checks before an apply, the apply as the
// instrument's state allows, the zone names' comparison, the split flows,
// the start sources and their list, the valves' list, the autosampler's
// volume and the reload hook raced by another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenAdjustment.h"
#include "gc/QuarlenDriverRig.h"
#include "gc/QuarlenPageModels.h"
#include "gc/QuarlenSettingsTransfer.h"
#include "gc/ZoneRole.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "method/MethodSheet.h"
#include "method/blocks/DeviceKindId.h"

namespace {

constexpr uint8_t kBoard = 124;
constexpr uint8_t kDtp = 2 * 4;
constexpr uint8_t kCranes = 18 * 4;
// A code is a kind times 16 plus a number: 33 is kind 2 number 1, and 2097 is kind 131 number 1.
const std::vector<int> kRoles = {16, 32, 2096, 33, 2097, 2064, 2064, 2064};

wxString U8(const char* s) { return wxString::FromUTF8(s); }
// Floats travel as their bit patterns, so expected words are built this way and not by conversion
// to an integer.
uint32_t W(float x) { return std::bit_cast<uint32_t>(x); }

// Here no simulator runs: the map of values plays the instrument's memory, and a test decides when
// the exchange happens by calling Settle. What the driver holds can therefore be checked before
// and after each step.
class GcSheetCore : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // The access level belongs to the whole process and tests change it, so it is remembered
        // here and put back in TearDown.
        m_level = GetProgrammSetup().GetAccessLevel();
        log.log.Start();
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        // Q() looks up device 0, so it may be used only after the device has been added.
        Q().SetMessageLog(&log.log);
        Q().GetBoard().SetLog(&log.log);
    }
    void TearDown() override {
        GetProgrammSetup().SetAccessLevel(m_level);
        // The driver is deleted while the log and the base fixture's store still exist.
        manager.SaveAndDeleteDevices();
        RecordingTest::TearDown();
    }
    // The cast is unchecked and relies on the manager creating a CTestQuarlen for this kind of
    // device.
    CTestQuarlen& Q() { return *static_cast<CTestQuarlen*>(manager.GetDevice(0)); }
    void Settle() { SettleExchange(Q(), values); }
    // The board with its zone names and service maxima 450, a conductivity
    // detector allowing 10 V on its bridge and a two-crane block whose zones
    // allow 300.
    void BuildInstrument(uint32_t version = 0x1500, uint32_t modificator = 0) {
        // The answers must be in the map before the parameters are bound and Settle runs, since
        // that is when the driver reads them. Version and modificator decide which features the
        // board offers.
        values[{kBoard, 16380}] = modificator;
        values[{kBoard, 16381}] = version;
        for (int z = 0; z < 8; ++z) {
            values[{kBoard, 320 + z}] = static_cast<uint32_t>(kRoles[static_cast<size_t>(z)]);
            values[{kBoard, 500 + z}] = W(450.0f);
        }
        values[{kBoard, 1001}] = 0x5;  // the board's valves 1 and 3
        Q().GetBoard().BindParams(&Q().GetQueue(), GetProgrammSetup().GetAccessLevel());
        Settle();
        AddModule(kDtp, {{9, W(10.0f)}});
        // Parameters from 0x2000 up belong to the block's second crane and zone, so both zones get
        // the same limit of 300.
        AddModule(kCranes, {{27, W(300.0f)}, {0x2000 + 27, W(300.0f)}, {1, 3}, {14, 1}, {0x2000 + 14, 1}});
    }
    void AddModule(uint8_t address, std::map<int, uint32_t> params) {
        values[{address, 16380}] = 0;
        values[{address, 16381}] = 0x0900;
        // The caller's parameters come after the two common ones and may replace them, as a test
        // below does to give a module its own version.
        for (const auto& [number, value] : params) values[{address, number}] = value;
        Q().GetModules().CreateModule(&Q().GetQueue(), address);
        Settle();
    }

    TempDir logDir;
    CTestLog log{logDir};
    CQuarlenManager manager{&store};
    std::map<std::pair<int, int>, uint32_t> values;
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    int m_level = 1;
};

// A fresh block: its zone names those of the instrument.
CQuarlenSettings FreshBlock() {
    // Takes the names from kRoles, the same table BuildInstrument gives the board, so the
    // comparison of names passes unless a test changes one.
    CQuarlenSettings block;
    for (size_t z = 0; z < 8; ++z) block.GetCm().m_zoneRole[z] = kRoles[z];
    return block;
}

struct ValidateCase {
    const char* name;
    std::function<void(CQuarlenSettings&)> change;
    // A null message means that the block must pass; an empty one means that the check fails
    // without a prompt.
    const char* message;  // the start of the warning; empty: no warning shown
    bool needsInstrument;  // without an instrument the block passes
    int accessLevel = 1;
};

// Each case spoils one thing in a block that otherwise passes, so a failure can be traced to a
// single check. The limits not set in a case are the block's defaults, such as 150 for the oven
// and 100 for an extra zone.
TEST_F(GcSheetCore, EachCheckFailsWithItsMessageAndAFreshBlockPasses) {
    BuildInstrument();
    // Shared by one case's change and by the field check installed below, and reset before every
    // case.
    bool generalBad = false;
    const std::vector<ValidateCase> cases = {
        {"zone maximum above the instrument's", [](auto& b) { b.GetDop().m_maxTemp[2] = 460; },
         "Температура защиты у зоны-2 (Детектор-1) больше чем максимально возможная (460.0>450.0).\nВо вкладке "
         "дополнительно уменьшите максимальную\nтемпературу хотя бы до 450.0 градусов.",
         true},
        {"extra zone protection", [](auto& b) { b.GetKran().m_zoneMaxTemp[1] = 310; },
         "Температура защиты у доп. зоны-1 (Зона 10) больше чем максимально возможная (310.0>300.0)", true},
        {"extra zone set above the instrument's", [](auto& b) {
             // The protection is raised to the instrument's 300 first; at its default of 100 the
             // value 305 would already break the comparison with the protection.
             b.GetKran().m_zoneMaxTemp[0] = 300;
             b.GetKran().m_zoneTemp[0] = 305;
         },
         "Заданная температура у доп. зоны-0 (Зона 9) больше чем максимально возможная (305.0>300.0)", true},
        {"extra zone set above protection", [](auto& b) { b.GetKran().m_zoneTemp[0] = 120; },
         "Заданная температура у доп. зоны-0 (Зона 9) больше чем температура защиты (120.0>100.0).\nВо вкладке "
         "Краны/Т.зоны уменьшите заданную температуру хотя бы до 100.0 градусов.",
         true},
        {"a General field no number", [&](auto&) { generalBad = true; }, "", false},
        {"flow tolerance", [](auto& b) { b.GetDop().m_flowTolerance = 0; }, "Допуск по расходу должен быть больше нуля.",
         false},
        {"pressure tolerance", [](auto& b) { b.GetDop().m_pressureTolerance = -1; },
         "Допуск давления должен быть больше нуля.", false},
        {"ignition attempts", [](auto& b) { b.GetDop().m_ignitionAttempts = 11; },
         "Попыток поджига может быть от 0 до 10.", false},
        {"readiness time", [](auto& b) { b.GetDop().m_readinessTime = -1; },
         "Время готовности не может быть меньше нуля.", false},
        {"zone tolerance", [](auto& b) { b.GetDop().m_tolerance[3] = 5.5f; }, "Допуск зоны-3 может быть от 0 до 5.",
         false},
        {"zone maximum negative", [](auto& b) { b.GetDop().m_maxTemp[4] = -1; },
         "Температура зоны-4 не может быть меньше нуля.", false},
        {"T1 at the oven's maximum", [](auto& b) { b.GetCm().m_progTemp[0] = 150; },
         "Температура колонок T1 больше максимальной в контроле перегрева.", false},
        {"T3 above the oven's maximum", [](auto& b) {
             // The second rate must be set for T3 to belong to the programme. The case above also
             // shows that T1 is refused when it equals the maximum of 150, not just above it.
             b.GetCm().m_progTemp = {50, 80, 151, 0, 0};
             b.GetCm().m_progRate = {10, 10, 0, 0};
         },
         "Температура колонок T3 больше максимальной в контроле перегрева.", false},
        {"a ramp that does not rise", [](auto& b) {
             // One rate makes T1 to T2 the only step, and 90 after 100 does not rise.
             b.GetCm().m_progTemp = {100, 90, 0, 0, 0};
             b.GetCm().m_progRate = {10, 0, 0, 0};
         },
         "Температура колонок T2 должна быть больше T1.", false},
        {"zone set above its maximum", [](auto& b) { b.GetCm().m_zoneTemp[1] = 151; },
         "Температура зоны-1 (", false},
        {"column above a detector (T5 unused counts)", [](auto& b) {
             // T5 is 120 although no rate leads to it, and zone 2, the detector, is at 100. The
             // comparison has to look at all five temperatures to find this.
             b.GetDop().m_columnBelowDetector = 1;
             b.GetCm().m_progTemp[4] = 120;
             b.GetCm().m_zoneTemp = {0, 130, 100, 130, 130, 130, 130, 130};
         },
         "Температура в программе колонок больше, чем температура детектора Детектор-1 при выбранной опции Tкол < Tдет.",
         false},
        {"bridge balance", [](auto& b) { b.GetDop().m_bridgeBalance[1] = 101; },
         "Баланс ДТП должен находиться в пределах от -100 до 100.", false},
        {"bridge voltage negative", [](auto& b) { b.GetDop().m_bridgeVoltage[0] = -1; },
         "Напряжение моста ДТП-1 отрицательно", true},
        {"bridge voltage above the amplifier's", [](auto& b) { b.GetDop().m_bridgeVoltage[0] = 12; },
         "Напряжение моста ДТП-1 не должно превышать 10.0В", true},
        {"zone without a name above level 3", [](auto& b) { b.GetCm().m_zoneRole[3] = 5; },
         "Вы забыли установить название температурной зоны 3", false, 4},
        {"zone without a name at level 3", [](auto& b) { b.GetCm().m_zoneRole[3] = 5; }, nullptr, false, 3},
    };
    // Every case runs with and without an instrument. Limits that come from the instrument cannot
    // be checked without one, so those blocks pass in the second round.
    for (const bool bound : {true, false}) {
        CQuarlenSettings fresh = FreshBlock();
        CQuarlenSheetCore freshCore(fresh);
        freshCore.BindDevice(bound ? &Q() : nullptr);
        EXPECT_TRUE(freshCore.Validate());
        for (const ValidateCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (bound ? " with" : " without") << " an instrument");
            // The same nameless zone is refused at level 4 and accepted at level 3, so the level
            // is set anew for each case.
            GetProgrammSetup().SetAccessLevel(c.accessLevel);
            prompts.Clear();
            generalBad = false;
            CQuarlenSettings block = FreshBlock();
            c.change(block);
            CQuarlenSheetCore core(block);
            core.BindDevice(bound ? &Q() : nullptr);
            core.SetGeneralFieldCheck([&] { return generalBad; });
            // Traced for a bridge voltage of 12: with the instrument it fails against its 10 V;
            // without it needsInstrument makes the block pass.
            const bool fails = c.message && (bound || !c.needsInstrument);
            EXPECT_EQ(core.Validate(), !fails);
            if (!fails || !*c.message) {
                EXPECT_TRUE(prompts.Prompts().empty());
                continue;
            }
            // Exactly one prompt: the checking ends with the first failure and does not pile up
            // warnings.
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_TRUE(prompts.Texts()[0].StartsWith(U8(c.message))) << prompts.Texts()[0].utf8_string();
            EXPECT_EQ(prompts.Prompts()[0].style, MB_OK | MB_ICONWARNING);
        }
    }
}

// The apply as the instrument's state allows; each writes the block's zone 1
// temperature into the instrument or leaves it.
TEST_F(GcSheetCore, TheApplyWritesAsTheStateAllowsAndAsksDuringTheProgramme) {
    BuildInstrument();
    // The fields give the situation before the apply and what must follow: whether the value is
    // written, the state afterwards and the result reported.
    struct Case {
        bool connected;
        int state;
        int answer;  // 0: no question
        bool modified;
        bool writes;
        int stateAfter;
        CQuarlenSheetCore::ApplyResult result;
    };
    // States 6 and 14 bring the question. Yes writes and keeps the state, No writes and goes to
    // state 1, Cancel writes nothing. States 5 and 15 are not asked about and go to 1, and an
    // unmodified sheet leaves everything as it was.
    const std::vector<Case> cases = {
        {false, 0, 0, true, true, 0, CQuarlenSheetCore::ApplyDone},
        {true, 5, 0, true, true, 1, CQuarlenSheetCore::ApplyDone},
        {true, 15, 0, true, true, 1, CQuarlenSheetCore::ApplyDone},
        {true, 6, IDYES, true, true, 6, CQuarlenSheetCore::ApplyDone},
        {true, 14, IDNO, true, true, 1, CQuarlenSheetCore::ApplyDone},
        {true, 6, IDCANCEL, true, false, 6, CQuarlenSheetCore::ApplyCancelled},
        {true, 5, 0, false, false, 5, CQuarlenSheetCore::ApplyDone},
    };
    float temp = 40.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << " answer " << c.answer);
        Q().SetConnected(c.connected);
        Q().SetOperatingState(c.state);
        prompts.Clear();
        // The answer has to wait in the queue before the apply, which asks in the middle of its
        // work.
        if (c.answer) prompts.Queue(c.answer);
        // Each case writes a new temperature, 41, 42 and so on, so a value left by the case before
        // cannot be taken for a fresh write.
        temp += 1.0f;
        CQuarlenSettings block = FreshBlock();
        block.GetCm().m_zoneTemp[1] = temp;
        CQuarlenSheetCore core(block);
        core.BindDevice(&Q());
        core.SetModified(c.modified);
        const float before = Q().GetBoard().GetZones().GetZone(1)->GetSetTemp();
        EXPECT_EQ(host.Gui([&] { return core.ApplyToDevice(); }), c.result);
        EXPECT_EQ(Q().GetBoard().GetZones().GetZone(1)->GetSetTemp(), c.writes ? temp : before);
        EXPECT_EQ(Q().GetState(), c.stateAfter);
        // Writing clears the mark. After a cancelled question the sheet stays modified, so the
        // user can still apply the changes.
        EXPECT_EQ(core.IsModified(), c.modified && !c.writes);
        ASSERT_EQ(prompts.Prompts().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompts.Texts()[0], U8("Изменены параметры прибора.\r\nПродолжить выполнение температурной "
                                             "программы\r\nпосле применения новых установок прибора?"));
            EXPECT_EQ(prompts.Prompts()[0].style, MB_YESNOCANCEL | MB_ICONWARNING);
            EXPECT_EQ(prompts.Prompts()[0].caption, U8("Предупреждение"));
        }
    }
    // The fixture is left with an unconnected device for the teardown.
    Q().SetConnected(false);
}

TEST_F(GcSheetCore, DifferingZoneNamesKeepTheGeneralValuesAndWriteTheOthers) {
    // 0x5FF is 1535, the last version whose names are not compared; 0x1500 is 5376 and is
    // compared.
    for (const uint32_t version : {0x1500u, 0x5FFu}) {
        SCOPED_TRACE(version);
        // The same driver serves both rounds, so the old answers are removed before the instrument
        // is built again with the other version.
        values.clear();
        BuildInstrument(version);
        prompts.Clear();
        CQuarlenSettings block = FreshBlock();
        block.GetCm().m_zoneRole[3] = 49;  // "ПИД-2" in the method, the instrument's zone 3 is 33
        block.GetCm().m_zoneTemp[1] = 77;
        block.GetDop().m_maxTemp[1] = 222;
        CQuarlenSheetCore core(block);
        core.BindDevice(&Q());
        core.PagesToDevice();
        const bool checked = version > 1535;
        // The set temperature belongs to the refused general values and arrives only where the
        // names are not compared.
        EXPECT_EQ(Q().GetBoard().GetZones().GetZone(1)->GetSetTemp() == 77.0f, !checked);
        // The maximum belongs to the additional page, whose values are written in both rounds
        // despite the differing names.
        EXPECT_EQ(Q().GetBoard().GetZones().GetZone(1)->GetMaxTemp(), 222.0f);
        ASSERT_EQ(prompts.Prompts().size(), checked ? 1u : 0u);
        if (checked) {
            EXPECT_EQ(prompts.Texts()[0],
                      U8("Не могу задать параметры прибора.\nНаименования температурных зон в приборе и методе "
                         "различны.\nЗона 3 в приборе называется как \"") +
                          GetZoneRoleName(33) + U8("\", а в методе: \"") + GetZoneRoleName(49) + "\".");
        }
        // Resets the driver's value so that the next round cannot find this round's 77.
        Q().GetBoard().GetZones().GetZone(1)->SetSetTemp(0);
    }
}

// Each split channel follows the column channel just before it, which gives three pairs: an outlet
// pressure, a flow mode, and a pair with a zero coefficient.
TEST_F(GcSheetCore, ASplitChannelTakesTheColumnFlowOfAnOutletPressureChannelOnly) {
    QuarlenCm cm;
    cm.m_progTemp[0] = 60;
    const auto column = [&](int n, int mode) {
        QuarlenSetGase& g = cm.m_gas[static_cast<size_t>(n)];
        g.m_mode = mode;
        g.m_gasType = kGasHelium;
        g.m_columnDiameter = 0.32f;
        g.m_columnLength = 30;
        cm.m_gasSetpoint[static_cast<size_t>(n)] = 1.2f;
    };
    const auto split = [&](int n, float k) {
        cm.m_gas[static_cast<size_t>(n)].m_mode = 15;
        cm.m_gas[static_cast<size_t>(n)].m_splitCoefficient = k;
        // The old set point 99 must disappear from every split channel, also where the result is
        // zero.
        cm.m_gasSetpoint[static_cast<size_t>(n)] = 99;
    };
    column(0, 1);
    split(1, 20);
    column(2, 0);
    split(3, 20);
    column(4, 4);
    split(5, 0);
    RecomputeSplitFlows(cm);
    // The expected flow is computed from the column's own data at 60 degrees, the programme's
    // first temperature, which also fixes the viscosity of the gas.
    const double flow = ComputeColumnFlow(0.32, GetGasViscosity(kGasHelium, 60), 30, 1.2f, 60);
    // A flow near zero would let the comparison below hold for the wrong reason.
    ASSERT_GT(flow, 0.1);
    // The split flow is the column flow times the coefficient, rounded to hundredths: a flow of
    // 1.234 would give 24.68.
    EXPECT_FLOAT_EQ(cm.m_gasSetpoint[1], static_cast<float>(std::round(flow * 20 * 100) / 100));
    EXPECT_EQ(cm.m_gasSetpoint[3], 0.0f);
    EXPECT_EQ(cm.m_gasSetpoint[5], 0.0f);
    EXPECT_EQ(cm.m_gasSetpoint[0], 1.2f);
}

TEST_F(GcSheetCore, ProgrammeRowsGasLayoutAndCraneControls) {
    QuarlenCm cm;
    cm.m_progTemp = {50, 100, 200, 250, 300};
    cm.m_progHold = {1, 2, 3, 4, 5};
    // The second rate is zero, which ends the programme there; the rates and temperatures after it
    // are set on purpose and must not count.
    cm.m_progRate = {10, 0, 5, 5};
    const QuarlenProgramRows rows = GetProgramRows(cm);
    EXPECT_EQ(rows.stepUsed, (std::array<bool, 4>{true, false, false, false}));
    // The ramp time is the difference divided by the rate: (100 - 50) / 10 = 5 minutes. The total
    // is then 1 + 5 + 2 = 8.
    EXPECT_EQ(rows.rampText[0], U8("5.00"));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(rows.rampText[i], U("—"));
    EXPECT_EQ(rows.totalText, U8("8.00"));  // t1, the first ramp, t2

    QuarlenSetGase gas(kGasNitrogen, 4);
    gas.m_programm.m_setpoint[0] = 1.0f;
    gas.m_programm.m_setpoint[1] = 2.0f;
    // One rate joins two set points, so the programme has two rows; the ramp lasts (2 - 1) / 5 =
    // 0.20 minutes. Step 2 has no rate to divide by and shows a question mark.
    gas.m_programm.m_rate[0] = 5.0f;
    QuarlenGasLayout layout = GetGasLayout(gas, false);
    EXPECT_EQ(layout.programRows, 2);
    EXPECT_TRUE(layout.columnRows && layout.leakTestRow && layout.modeChoice);
    EXPECT_FALSE(layout.splitRow);
    EXPECT_EQ(GetGasRampText(gas.m_programm, 1), U8("0.20"));
    EXPECT_EQ(GetGasRampText(gas.m_programm, 2), U8("?"));
    gas.m_mode = 15;
    layout = GetGasLayout(gas, true);
    // The gas still holds its programme, but the split mode does not use it, so the number of rows
    // follows the mode and not the data alone.
    EXPECT_EQ(layout.programRows, 0);
    EXPECT_FALSE(layout.columnRows || layout.leakTestRow || layout.modeChoice);
    EXPECT_TRUE(layout.splitRow);
    gas.m_mode = 1;
    EXPECT_TRUE(GetGasLayout(gas, false).columnRows);
    gas.m_mode = 6;
    EXPECT_FALSE(GetGasLayout(gas, false).columnRows);

    // Mode 1 uses all the controls, mode 0 the synchronisation alone and mode 2 neither.
    for (const auto& [mode, start, sync] : std::vector<std::tuple<int, bool, bool>>{{0, false, true}, {1, true, true}, {2, false, false}}) {
        EXPECT_EQ(GetCraneControls(mode).startAndTimes, start) << mode;
        EXPECT_EQ(GetCraneControls(mode).sync, sync) << mode;
    }
}

TEST_F(GcSheetCore, StartSourcesTheirMasksAndTheStartList) {
    // Bit n of a mask stands for channel n + 1: 5 has bits 0 and 2 and reads as channels 1 and 3.
    // Values outside 0 to 255 name no set of channels and give an empty text.
    for (const auto& [mask, text] : std::vector<std::pair<int, const char*>>{
             {0, "Не использовать"}, {5, "Каналы [1, 3]"}, {255, "Каналы [1, 2, 3, 4, 5, 6, 7, 8]"}, {256, ""}, {-1, ""}})
        EXPECT_EQ(FormatChannelMask(mask), U8(text)) << mask;

    // The table by the board: the buttons' feature needs modificator bit 0x400 and firmware 0x1303.
    EXPECT_TRUE(UsesSecondStartTable(nullptr));
    BuildInstrument(0x1303, 0x400);
    EXPECT_TRUE(UsesSecondStartTable(&Q()));
    // Both instruments have the same version, so the modificator bit alone changes the answer.
    values.clear();
    BuildInstrument(0x1303, 0);
    EXPECT_FALSE(UsesSecondStartTable(&Q()));
    // One source number can have a different name in each table, so a number is meaningful only
    // together with the table in use.
    EXPECT_EQ(GetStartSourceName(0, false), U8("Анализ 1"));
    EXPECT_EQ(GetStartSourceName(0, true), U8("Анализ"));
    EXPECT_EQ(GetStartSourceName(7, true), U8("Кнопка 3"));
    EXPECT_TRUE(GetStartSourceName(2, false).empty());
    EXPECT_TRUE(GetStartSourceName(8, true).empty());

    QuarlenDop dop;
    // Sources 0, 2 and 3 have channels. Source 2 has no name in the first table, so that list
    // shows two rows and the second shows three.
    dop.m_startMask = {1, 0, 4, 8, 0, 0, 0, 0};
    CQuarlenStartList first(false);
    first.Fill(dop);  // source 2 has no name in the first table
    ASSERT_EQ(first.Rows().size(), 2u);
    CQuarlenStartList list(true);
    list.Fill(dop);
    ASSERT_EQ(list.Rows().size(), 3u);
    EXPECT_EQ(list.Rows()[1].name, U8("Кнопка 2"));
    EXPECT_EQ(list.Rows()[1].maskText, U8("Каналы [3]"));
    // A row packs its source and mask into one number, source times 1024 plus mask: 2 x 1024 + 4 =
    // 2052. Masks stay below 256, so the two parts do not overlap.
    EXPECT_EQ(list.Rows()[1].Data(), 2 * 1024 + 4);
    // The list and the block change together: adding a row must also store the mask under its
    // source.
    list.Add(dop, 7, 3);
    ASSERT_EQ(list.Rows().size(), 4u);
    EXPECT_EQ(list.Rows()[3].name, U8("Кнопка 3"));
    EXPECT_EQ(dop.m_startMask[7], 3);
    // The first argument after the block is the row, the next the new source. The old source's
    // mask has to be cleared, or the start would stay assigned to both.
    list.Edit(dop, 0, 1, 6);  // "Анализ" becomes "Кнопка 1" with channels 2 and 3
    EXPECT_EQ(dop.m_startMask[0], 0);
    EXPECT_EQ(dop.m_startMask[1], 6);
    EXPECT_EQ(list.Rows()[0].maskText, U8("Каналы [2, 3]"));
    // Row 1 is source 2 at this point, so rows and sources must not be mixed up. After the
    // deletion source 3 moves up into row 1.
    list.Delete(dop, 1);
    EXPECT_EQ(dop.m_startMask[2], 0);
    ASSERT_EQ(list.Rows().size(), 3u);
    EXPECT_EQ(list.Rows()[1].source, 3);
}

TEST_F(GcSheetCore, TheValvesListTheAvailableValvesAndTheShownValveGoesToItsBlock) {
    BuildInstrument();
    CQuarlenValveList valves;
    valves.ReadAvailability(Q());  // the board's valves 1 and 3, no valve board
    valves.Fill(true);
    // The board's mask 0x5 has bits 0 and 2, so the list holds valve indices 0 and 2; without a
    // valve board nothing from 16 up appears.
    ASSERT_EQ(valves.Valves(), (std::vector<int>{0, 2}));
    EXPECT_EQ(CQuarlenValveList::RowText(0), U8("Клапан БУ 1"));
    EXPECT_EQ(CQuarlenValveList::RowText(2), U8("Клапан БУ 3"));
    // Indices 0 to 15 are the control board's valves and 16 to 31 the valve board's: 19 - 16 + 1 =
    // 4.
    EXPECT_EQ(CQuarlenValveList::RowText(19), U8("Клапан 4"));
    // With the filter off all 32 valves are listed, whatever the instrument has.
    valves.Fill(false);
    EXPECT_EQ(valves.Valves().size(), 32u);

    QuarlenFlap flap;
    // Valve 19 is bit 3 of the valve board's mask. The board's own mask must stay zero, as it has
    // a bit 3 as well.
    CQuarlenValveList::Store(flap, 19, {1, 2, U8("1.5 3")});
    EXPECT_EQ(flap.m_moduleStartMask, 1u << 3);
    EXPECT_EQ(flap.m_boardStartMask, 0u);
    // Reading the valve back has to give what was stored, with the position rebuilt from the
    // mask's bit.
    const CQuarlenValveList::Shown shown = CQuarlenValveList::Load(flap, 19);
    EXPECT_EQ(shown.position, 1);
    EXPECT_EQ(shown.channel, 2);
    EXPECT_EQ(shown.text, U8("1.5 3"));
    // Position 0 takes the bit away again.
    CQuarlenValveList::Store(flap, 19, {0, 2, U8("1.5 3")});
    EXPECT_EQ(flap.m_moduleStartMask, 0u);
}

TEST_F(GcSheetCore, TheAdditionalPagesFlameRowsBridgeLinesAndModuleList) {
    // A flame row takes the first zone of a flame detector's kind with its
    // number: a conductivity zone of number 1 does not count, kind 131 does.
    QuarlenCm cm;
    cm.m_zoneRole = {16, 4 * 16, 7 * 16, 3 * 16 + 1, 3 * 16, 131 * 16 + 3, 5 * 16 + 2, 0};
    // Number 0 occurs in four zones. The lookup passes over 16 and 4 x 16 and stops at 7 x 16,
    // before it reaches 3 x 16, so the order of the zones matters.
    for (const auto& [n, code] : std::vector<std::pair<int, int>>{{0, 7 * 16}, {1, 3 * 16 + 1}, {3, 131 * 16 + 3}})
        EXPECT_EQ(FindFlameZoneName(cm, n), GetZoneRoleName(code)) << n;
    EXPECT_TRUE(FindFlameZoneName(cm, 2).empty());  // an electron-capture zone is no flame

    // Conductivity detectors 0 and 1: two current entries, the second
    // filament entry on a line of its own; every read asks for the current again.
    values[{kDtp, 3}] = W(0.12f);
    BuildInstrument();
    // The second detector gets its own current, type and version. A current of 0.0804 A shows as
    // 80 mA, the word 0x0900ABCD as 00abcd and version 0x0912 as 9.12.
    AddModule(kDtp + 1, {{3, W(0.0804f)}, {16380, 3}, {16383, 0x0900ABCDu}, {16381, 0x0912}});
    const auto first = Q().GetModules().GetDtp(0);
    const auto second = Q().GetModules().GetDtp(1);
    // Both detectors are used through their pointers from here on, so the test must end here if
    // either was not built.
    ASSERT_TRUE(first && second);
    const QuarlenBridgeLines lines = ReadBridgeLines(Q());
    EXPECT_TRUE(lines.any);
    EXPECT_EQ(lines.currents, first->GetShortName() + U8("-120мА ") + second->GetShortName() + U8("-80мА "));
    // The line break stands between the detectors' entries and not after the last one, while the
    // two spaces follow each entry.
    EXPECT_EQ(lines.filaments, first->GetShortName() + "-" + first->GetFilamentTypeText() + "  \n" +
                                   second->GetShortName() + "-" + second->GetFilamentTypeText() + "  ");
    EXPECT_FALSE(Q().GetQueue().IsIdle());  // the currents asked for again

    // The module list: the board first, then the modules in list order,
    // each column what its header names.
    const std::vector<QuarlenModuleRow> rows = GetModuleListRows(Q());
    // The board and three modules in the order they were created: detector, cranes, second
    // detector. The second detector is therefore row 3.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], U8("БУ"));
    EXPECT_EQ(rows[0][3], Q().GetBoard().GetVersionText());
    EXPECT_EQ(rows[1][0], first->GetLongName());
    const QuarlenModuleRow expected = {second->GetLongName(), "09", "00abcd", "9.12", "3", U8("Импульсный ТХД")};
    // The rows are compared as a whole, so a value in a neighbouring column is noticed as well.
    EXPECT_EQ(rows[3], expected);
    EXPECT_TRUE(rows[3][0].StartsWith(U8("ТХД (Канал")));

    // Without a conductivity detector there are no lines.
    Q().GetModules().DeleteAll();
    EXPECT_FALSE(ReadBridgeLines(Q()).any);
    EXPECT_TRUE(ReadBridgeLines(Q()).currents.empty());
}

TEST_F(GcSheetCore, TheAutosamplerKeepsTenthsOfAMicrolitre) {
    QuarlenRovel rovel;
    // The device keeps whole tenths: 2.56 becomes 26, and the page reads 2.6 back. What the user
    // typed beyond the tenth is lost.
    rovel.m_sampleVolume = 2.56f;
    rovel.m_firstVial = 3;
    rovel.m_lastVial = 9;
    rovel.m_comPort = 4;
    rovel.m_channel = 1;
    PageToDevice(rovel, Q());
    EXPECT_EQ(Q().GetRovel().GetParam(CQuarlenParts::DopDevRovel::SampleVolume), 26);
    // Passing the page on sets values only; the exchange with the autosampler has not begun.
    EXPECT_EQ(Q().GetRovel().GetLinkState(), CQuarlenParts::DopDevRovel::LinkSilent);
    QuarlenRovel back;
    PageFromDevice(back, Q());
    EXPECT_FLOAT_EQ(back.m_sampleVolume, 2.6f);
    // The volume is the one field changed by the rounding. With it put back, comparing the whole
    // structure covers all the others.
    back.m_sampleVolume = rovel.m_sampleVolume;
    EXPECT_EQ(back, rovel);
}

// A sheet removes its hook while another thread applies methods: once the
// removal has returned the hook is never called again.
TEST_F(GcSheetCore, TheReloadHookIsNeverCalledAfterItsRemoval) {
    CMethodSheet method;
    method.SetQuarlenSettings(FreshBlock());
    ASSERT_TRUE(method.SaveTo(U8("Блок")));
    // The counters and flags are shared between this thread and the applying one, hence atomic.
    std::atomic<int> calls{0};
    std::atomic<int> applied{0};
    std::atomic<bool> removed{false};
    std::atomic<bool> lateCall{false};
    std::atomic<bool> stop{false};
    Q().SetReloadHook([&] {
        // The flag is raised only after the removal has returned, so a call that sees it has come
        // too late.
        if (removed) lateCall = true;
        ++calls;
    });
    // Applies the method without pause, so that the removal below is likely to meet a call in
    // progress.
    std::thread applier([&] {
        while (!stop) {
            EXPECT_EQ(Q().ApplyMethodByName(U8("Блок")), 1);
            ++applied;
        }
    });
    // Waits until the hook is really being called; removing it earlier would test nothing.
    ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }));
    Q().SetReloadHook({});
    removed = true;
    // Read after the removal has returned, when the count may no longer change.
    const int atRemoval = calls;
    const int appliedAtRemoval = applied;
    // The thread has to go on applying for three more rounds; if it had stopped, the absence of
    // late calls would prove nothing.
    const bool appliedAfter = WaitUntil([&] { return applied >= appliedAtRemoval + 3; });
    stop = true;
    // The thread uses the locals above by reference, so it is joined before the results are judged
    // and the locals go away.
    applier.join();
    EXPECT_TRUE(appliedAfter);
    EXPECT_FALSE(lateCall);
    EXPECT_EQ(calls, atRemoval);
}

// ---- The service page "Наладка" ----

// The regulator's values and the board's options: parameter numbers of the
// control board the page transfers.
bool IsRegulatorNumber(int number) {
    // The ranges are the seven columns of eight zones each. The range from 152 ends at 160 because
    // the programme's value follows the last column directly. The rest are the single options 170
    // to 172 and 218.
    return (number >= 104 && number < 144) || (number >= 152 && number < 161) || (number >= 208 && number < 216) ||
           (number >= 170 && number <= 172) || number == 218;
}

// Column c of zone z as the instrument holds it.
uint32_t RegulatorNumber(int z, int c) {
    // The columns do not lie in order: column 5 begins at 208 and column 6 at 152. Zone 3 of
    // column 5 is therefore parameter 211.
    static constexpr int kBase[] = {104, 112, 120, 128, 136, 208, 152};
    return static_cast<uint32_t>(kBase[c] + z);
}

// Each round reads the page from the instrument, changes everything and writes it back in two
// ways: without the service page, which must touch none of these parameters, and with it.
TEST_F(GcSheetCore, TheAdjustmentGoesWithTheBoardsZoneCountAboveLevelThreeOnly) {
    struct Case {
        uint32_t version;
        int level;  // the level while the sheet runs (the parameters bound at 4)
        int zones;  // 0: nothing transferred
    };
    // The level counts when the parameters are bound in BuildInstrument and again when the sheet
    // runs, so it is raised first and set for each case later.
    GetProgrammSetup().SetAccessLevel(4);
    for (int z = 0; z < 8; ++z)
        for (int col = 0; col < 7; ++col)
            values[{kBoard, static_cast<int>(RegulatorNumber(z, col))}] = W(static_cast<float>(100 * col + z + 1));
    values[{kBoard, 160}] = W(7.5f);
    values[{kBoard, 170}] = 2;
    // The options share one word with other bits. Here bit 8 is set and bit 0 clear, which the
    // page shows as the flap motor on and the fan off.
    values[{kBoard, 218}] = 0x1F0;
    values[{kBoard, 171}] = W(0.7f);
    values[{kBoard, 172}] = W(2.5f);
    BuildInstrument();
    // Version 0x700 has five zones and 0x701 eight; at level 3 nothing is transferred, whatever
    // the version.
    for (const Case& c : {Case{0x700, 4, 5}, Case{0x701, 5, 8}, Case{0x1500, 3, 0}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << "version 0x" << c.version << " level " << c.level);
        // The instrument's values again, the board reporting the version.
        values[{kBoard, 16381}] = c.version;
        // Has the driver read everything again, so that the -3 values written in the round before
        // do not remain in it.
        Q().GetQueue().MarkAllForUpload();
        Settle();
        ASSERT_EQ(Q().GetBoard().GetVersion(), static_cast<int>(c.version));
        GetProgrammSetup().SetAccessLevel(c.level);
        CQuarlenSettings block = FreshBlock();
        CQuarlenSheetCore core(block);
        core.BindDevice(&Q());
        core.PagesFromDevice();
        QuarlenRegulator& page = core.GetRegulator();
        for (int z = 0; z < 8; ++z)
            for (int col = 0; col < 7; ++col)
                EXPECT_EQ(page.m_zone[size_t(z)][size_t(col)], z < c.zones ? static_cast<float>(100 * col + z + 1) : 0.0f)
                    << "zone " << z << " column " << col;
        // Where nothing is transferred the page keeps its own defaults, 0.5 and 1.0 for the door
        // and zero for the rest.
        const bool any = c.zones > 0;
        EXPECT_EQ(page.m_programTerm, any ? 7.5f : 0.0f);
        EXPECT_EQ(page.m_instrumentType, any ? 2 : 0);
        EXPECT_EQ(page.m_blowOutFan, 0);
        EXPECT_EQ(page.m_flapMotor, any ? 1 : 0);
        EXPECT_EQ(page.m_doorPulse, any ? 0.7f : 0.5f);
        EXPECT_EQ(page.m_doorDelay, any ? 2.5f : 1.0f);

        // No value read from the instrument is negative, so a -3 among the writes can come only
        // from the page.
        for (auto& zone : page.m_zone) zone.fill(-3.0f);
        page.m_programTerm = 8.5f;
        page.m_instrumentType = 5;
        page.m_blowOutFan = 1;
        page.m_flapMotor = 0;
        page.m_doorPulse = 0.9f;
        page.m_doorDelay = 3.0f;
        std::vector<SentWrite> writes;
        // Called first and settled separately, so that its writes cannot be hidden among those of
        // the full transfer.
        core.PagesToDeviceNoService();
        SettleExchange(Q(), values, &writes);
        for (const SentWrite& w : writes)
            EXPECT_FALSE(w.address == kBoard && IsRegulatorNumber(w.number)) << "parameter " << w.number;
        writes.clear();
        core.PagesToDevice();
        // The option word must be waiting to be sent exactly when the page is transferred.
        EXPECT_EQ(Q().GetBoard().GetModificatorParam().IsPendingSet(), any);
        SettleExchange(Q(), values, &writes);
        std::map<int, uint32_t> written;
        for (const SentWrite& w : writes)
            if (w.address == kBoard && IsRegulatorNumber(w.number)) written[w.number] = w.value;
        std::map<int, uint32_t> expected;
        // The word 0x1F0 becomes 0x0F1: the motor's bit 8 is cleared, the fan's bit 0 is set, and
        // the bits 0xF0 that the page does not show are kept.
        if (any) expected = {{160, W(8.5f)}, {170, 5}, {171, W(0.9f)}, {172, W(3.0f)}, {218, 0x0F1}};
        // For five zones this expects 35 values besides the five options. As whole maps are
        // compared, a write to zone 5 or above would fail too.
        for (int z = 0; z < c.zones; ++z)
            for (int col = 0; col < 7; ++col) expected[static_cast<int>(RegulatorNumber(z, col))] = W(-3.0f);
        EXPECT_EQ(written, expected);
    }
    // While the board's version is still to be read, eight zones.
    Q().GetBoard().GetVersionParam().SetDirty();
    EXPECT_EQ(GetRegulatorZoneCount(Q()), 8);
}

TEST_F(GcSheetCore, TheCalibrationListItsUnitsAndEachEntrysCommands) {
    GetProgrammSetup().SetAccessLevel(5);
    BuildInstrument();
    std::vector<wxString> entries = GetCalibrationEntries(Q());
    // Two general entries, eight zones, the mains voltage and the test make twelve. Zone z is
    // entry z + 2, so entry 4 is zone 2.
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0], U8("Комнатная температура"));
    EXPECT_EQ(entries[1], U8("Все газы отключены"));
    EXPECT_EQ(entries[2], U8("Зона 0 (") + Q().GetBoard().GetZones().GetZone(0)->GetRoleText() + ")");
    EXPECT_EQ(entries[4], U8("Зона 2 (Детектор-1)"));
    EXPECT_EQ(entries[10], U8("220 В"));
    EXPECT_EQ(entries[11], U8("Тест ОС РПГ"));
    constexpr uint8_t kGas = 16 * 4;
    AddModule(kGas, {});
    entries = GetCalibrationEntries(Q());
    // The gas module has two channels with three quantities each, which adds six entries. Entry 16
    // is 12 + 3 + 1: second channel, second quantity, the inlet pressure.
    ASSERT_EQ(entries.size(), 18u);
    EXPECT_EQ(entries[12], U8("Газ-1 Расход"));
    EXPECT_EQ(entries[16], U8("Газ-2 Входное давление"));
    EXPECT_EQ(entries[17], U8("Газ-2 Выходное давление"));
    const std::vector<std::pair<int, const char*>> units = {{0, "°C"},      {9, "°C"},      {10, "В"},
                                                            {11, "1/0"},    {12, "см3/мин"}, {13, "кгс/см2"},
                                                            {14, "кгс/см2"}, {15, "см3/мин"}};
    for (const auto& [entry, unit] : units) EXPECT_EQ(GetCalibrationUnit(entry), U8(unit)) << "entry " << entry;
    // This entry is a command without a number, so the page has no value to ask for.
    EXPECT_FALSE(HasCalibrationValue(kCalibrationAllGasesOff));
    EXPECT_TRUE(HasCalibrationValue(0));

    constexpr int kCh1 = 0x2000;
    struct Case {
        int entry;
        float value;
        std::vector<SentWrite> writes;  // in any order
    };
    const auto board = [](int number, float v) { return SentWrite{kBoard, number, W(v)}; };
    const auto gas = [](int number, uint32_t v) { return SentWrite{kGas, number, v}; };
    // The eight zone parameters are not consecutive: zones 0 to 4 use 192 to 196 and zones 5 to 7
    // use 202 to 204, because 197 belongs to the mains voltage. Entry 7 is zone 5 and so goes to
    // 202. The room temperature writes all eight, the test turns any value but 0 into 1, switching
    // the gases off ignores the 7.0, and entries outside the list write nothing.
    const std::vector<Case> cases = {
        {0, 3.5f, {board(192, 3.5f), board(193, 3.5f), board(194, 3.5f), board(195, 3.5f), board(196, 3.5f),
                   board(202, 3.5f), board(203, 3.5f), board(204, 3.5f)}},
        {2, 4.0f, {board(192, 4.0f)}},
        {7, 4.0f, {board(202, 4.0f)}},
        {9, 4.5f, {board(204, 4.5f)}},
        {10, 221.0f, {board(197, 221.0f)}},
        {11, 2.0f, {gas(17, 1), gas(kCh1 + 17, 1)}},
        {11, 0.0f, {gas(17, 0), gas(kCh1 + 17, 0)}},
        {12, 1.25f, {gas(11, W(1.25f))}},
        {13, 1.5f, {gas(12, W(1.5f))}},
        {14, 1.75f, {gas(13, W(1.75f))}},
        {15, 2.25f, {gas(kCh1 + 11, W(2.25f))}},
        {17, 2.75f, {gas(kCh1 + 13, W(2.75f))}},
        {kCalibrationAllGasesOff, 7.0f,
         {gas(11, 0), gas(12, 0), gas(13, 0), gas(kCh1 + 11, 0), gas(kCh1 + 12, 0), gas(kCh1 + 13, 0)}},
        {18, 1.0f, {}},
        {-1, 1.0f, {}},
    };
    // Sorting both sides makes the comparison independent of the order of sending, while a
    // repeated write would still be noticed.
    const auto order = [](const SentWrite& a, const SentWrite& b) {
        return std::tie(a.address, a.number, a.value) < std::tie(b.address, b.number, b.value);
    };
    for (Case c : cases) {
        SCOPED_TRACE(::testing::Message() << "entry " << c.entry << " value " << c.value);
        // Finishes what the case before has left in the queue, so that the writes collected below
        // belong to this command alone.
        Settle();
        std::vector<SentWrite> writes;
        RunCalibration(Q(), c.entry, c.value);
        SettleExchange(Q(), values, &writes);
        std::sort(writes.begin(), writes.end(), order);
        std::sort(c.writes.begin(), c.writes.end(), order);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(GcSheetCore, EachPressOfTheLampTestWritesTheNextWord) {
    BuildInstrument();
    // The lamps already show the first word: the test sends it all the same.
    Q().GetBoard().WriteLamps(0x1F);
    Settle();
    // The step is kept in this object and not read from the board, so a new test begins with the
    // first word whatever the lamps show.
    CQuarlenLampTest test;
    std::vector<uint32_t> lamps;
    for (int press = 0; press < 4; ++press) {
        test.Press(Q());
        std::vector<SentWrite> writes;
        SettleExchange(Q(), values, &writes);
        // Other parameters may be written in the same exchange; parameter 80 holds the lamps.
        for (const SentWrite& w : writes)
            if (w.address == kBoard && w.number == 80) lamps.push_back(w.value);
    }
    // Three words follow in a circle: both groups of 0x1F, then all off, then the first again.
    // After four presses the step is therefore 1.
    EXPECT_EQ(lamps, (std::vector<uint32_t>{0x1F, 0x1F1F, 0, 0x1F}));
    EXPECT_EQ(test.GetStep(), 1);
}

TEST(GcRawExchange, OnlyWholeNumbersInRangeMakeACommandAndTheAnswerIsShownAsAsked) {
    struct Case {
        const char* address;
        const char* number;
        const char* value;
        bool asFloat;
        std::optional<std::tuple<int, int, uint32_t>> command;
    };
    // The limits are tried on both sides: addresses up to 127, numbers up to 16383, integers up to
    // 4294967295. A negative integer is sent as its two's complement, so -1 becomes 0xFFFFFFFF.
    // Spaces around a number and a decimal comma are accepted. Hexadecimal, trailing letters, nan,
    // inf and 1e39, which is too large for a float, are refused.
    const std::vector<Case> cases = {
        {"124", "80", "31", false, std::tuple{124, 80, 31u}},
        {" 0 ", "16383", "-1", false, std::tuple{0, 16383, 0xFFFFFFFFu}},
        {"127", "0", "4294967295", false, std::tuple{127, 0, 0xFFFFFFFFu}},
        {"8", "9", "2.5", true, std::tuple{8, 9, W(2.5f)}},
        {"8", "9", "-1,5", true, std::tuple{8, 9, W(-1.5f)}},
        {"8", "9", "1e3", true, std::tuple{8, 9, W(1000.0f)}},
        {"abc", "80", "1", false, std::nullopt},
        {"", "80", "1", false, std::nullopt},
        {"128", "80", "1", false, std::nullopt},
        {"-1", "80", "1", false, std::nullopt},
        {"12x", "80", "1", false, std::nullopt},
        {"124", "16384", "1", false, std::nullopt},
        {"124", "0x50", "1", false, std::nullopt},
        {"124", "80", "2.5", false, std::nullopt},
        {"124", "80", "4294967296", false, std::nullopt},
        {"124", "80", "-2147483649", false, std::nullopt},
        {"124", "80", "", true, std::nullopt},
        {"124", "80", "nan", true, std::nullopt},
        {"124", "80", "inf", true, std::nullopt},
        {"124", "80", "1e39", true, std::nullopt},
        {"124", "80", "0x10", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.address << " / " << c.number << " / " << c.value);
        const auto command = ParseRawCommand(U8(c.address), U8(c.number), U8(c.value), c.asFloat);
        ASSERT_EQ(command.has_value(), c.command.has_value());
        // For a refused input there is no command to look into; the line above has already
        // compared the refusal itself.
        if (!command) continue;
        EXPECT_EQ(std::tuple(int(command->address), int(command->number), command->value), *c.command);
    }
    EXPECT_EQ(GetRawCommandError(), U8("Неверный адрес, номер параметра или значение."));
    // Two particular words stand for a timeout and are recognised before any formatting, one shown
    // here for each format. Other words are printed as signed integers, so 0xFFFFFFFE is -2, or as
    // floats with six decimals.
    EXPECT_EQ(FormatRawResult(0xFED01235u, false), "Timeout");
    EXPECT_EQ(FormatRawResult(0xFED01234u, true), "Timeout");
    EXPECT_EQ(FormatRawResult(0xFFFFFFFEu, false), "-2");
    EXPECT_EQ(FormatRawResult(W(2.5f), true), "2.500000");
}

}  // namespace
