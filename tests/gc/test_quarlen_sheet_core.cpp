// The gas chromatograph's settings without windows on a driver whose exchange
// the test answers: the checks before an apply, the apply as the
// instrument's state allows, the zone names' comparison, the split flows,
// the start sources and their list, the valves' list, the autosampler's
// volume and the reload hook raced by another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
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
const std::vector<int> kRoles = {16, 32, 2096, 33, 2097, 2064, 2064, 2064};

wxString U8(const char* s) { return wxString::FromUTF8(s); }
uint32_t W(float x) { return std::bit_cast<uint32_t>(x); }

class GcSheetCore : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        m_level = GetProgrammSetup().GetAccessLevel();
        log.log.Start();
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        Q().SetMessageLog(&log.log);
        Q().GetBoard().SetLog(&log.log);
    }
    void TearDown() override {
        GetProgrammSetup().SetAccessLevel(m_level);
        manager.SaveAndDeleteDevices();
        RecordingTest::TearDown();
    }
    CTestQuarlen& Q() { return *static_cast<CTestQuarlen*>(manager.GetDevice(0)); }
    void Settle() { SettleExchange(Q(), values); }
    // The board with its zone names and service maxima 450, a conductivity
    // detector allowing 10 V on its bridge and a two-crane block whose zones
    // allow 300.
    void BuildInstrument(uint32_t version = 0x1500, uint32_t modificator = 0) {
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
        AddModule(kCranes, {{27, W(300.0f)}, {0x2000 + 27, W(300.0f)}, {1, 3}, {14, 1}, {0x2000 + 14, 1}});
    }
    void AddModule(uint8_t address, std::map<int, uint32_t> params) {
        values[{address, 16380}] = 0;
        values[{address, 16381}] = 0x0900;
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
    CQuarlenSettings block;
    for (size_t z = 0; z < 8; ++z) block.GetCm().m_zoneRole[z] = kRoles[z];
    return block;
}

struct ValidateCase {
    const char* name;
    std::function<void(CQuarlenSettings&)> change;
    const char* message;  // the start of the warning; empty: no warning shown
    bool needsInstrument;  // without an instrument the block passes
    int accessLevel = 1;
};

TEST_F(GcSheetCore, EachCheckFailsWithItsMessageAndAFreshBlockPasses) {
    BuildInstrument();
    bool generalBad = false;
    const std::vector<ValidateCase> cases = {
        {"zone maximum above the instrument's", [](auto& b) { b.GetDop().m_maxTemp[2] = 460; },
         "Температура защиты у зоны-2 (Детектор-1) больше чем максимально возможная (460.0>450.0).\nВо вкладке "
         "дополнительно уменьшите максимальную\nтемпературу хотя бы до 450.0 градусов.",
         true},
        {"extra zone protection", [](auto& b) { b.GetKran().m_zoneMaxTemp[1] = 310; },
         "Температура защиты у доп. зоны-1 (Зона 0) больше чем максимально возможная (310.0>300.0)", true},
        {"extra zone set above the instrument's", [](auto& b) {
             b.GetKran().m_zoneMaxTemp[0] = 300;
             b.GetKran().m_zoneTemp[0] = 305;
         },
         "Заданная температура у доп. зоны-0 (Зона 0) больше чем максимально возможная (305.0>300.0)", true},
        {"extra zone set above protection", [](auto& b) { b.GetKran().m_zoneTemp[0] = 120; },
         "Заданная температура у доп. зоны-0 (Зона 0) больше чем температура защиты (120.0>100.0).\nВо вкладке "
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
             b.GetCm().m_progTemp = {50, 80, 151, 0, 0};
             b.GetCm().m_progRate = {10, 10, 0, 0};
         },
         "Температура колонок T3 больше максимальной в контроле перегрева.", false},
        {"a ramp that does not rise", [](auto& b) {
             b.GetCm().m_progTemp = {100, 90, 0, 0, 0};
             b.GetCm().m_progRate = {10, 0, 0, 0};
         },
         "Температура колонок T2 должна быть больше T1.", false},
        {"zone set above its maximum", [](auto& b) { b.GetCm().m_zoneTemp[1] = 151; },
         "Температура зоны-1 (", false},
        {"column above a detector (T5 unused counts)", [](auto& b) {
             b.GetDop().m_columnBelowDetector = 1;
             b.GetCm().m_progTemp[4] = 120;
             b.GetCm().m_zoneTemp = {0, 130, 100, 130, 130, 130, 130, 130};
         },
         "Температура в програме колонок больше, чем температура детектора Детектор-1 при выбранной опции Tкол < Tдет.",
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
    for (const bool bound : {true, false}) {
        CQuarlenSettings fresh = FreshBlock();
        CQuarlenSheetCore freshCore(fresh);
        freshCore.BindDevice(bound ? &Q() : nullptr);
        EXPECT_TRUE(freshCore.Validate());
        for (const ValidateCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (bound ? " with" : " without") << " an instrument");
            GetProgrammSetup().SetAccessLevel(c.accessLevel);
            prompts.Clear();
            generalBad = false;
            CQuarlenSettings block = FreshBlock();
            c.change(block);
            CQuarlenSheetCore core(block);
            core.BindDevice(bound ? &Q() : nullptr);
            core.SetGeneralFieldCheck([&] { return generalBad; });
            const bool fails = c.message && (bound || !c.needsInstrument);
            EXPECT_EQ(core.Validate(), !fails);
            if (!fails || !*c.message) {
                EXPECT_TRUE(prompts.Prompts().empty());
                continue;
            }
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
    struct Case {
        bool connected;
        int state;
        int answer;  // 0: no question
        bool modified;
        bool writes;
        int stateAfter;
        CQuarlenSheetCore::ApplyResult result;
    };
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
        if (c.answer) prompts.Queue(c.answer);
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
        EXPECT_EQ(core.IsModified(), c.modified && !c.writes);
        ASSERT_EQ(prompts.Prompts().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompts.Texts()[0], U8("Изменены параметры прибора.\r\nПродолжить выполнение температурной "
                                             "программы\r\nпосле применения новых установок прибора?"));
            EXPECT_EQ(prompts.Prompts()[0].style, MB_YESNOCANCEL | MB_ICONWARNING);
            EXPECT_EQ(prompts.Prompts()[0].caption, U8("Предупреждение"));
        }
    }
    Q().SetConnected(false);
}

TEST_F(GcSheetCore, DifferingZoneNamesKeepTheGeneralValuesAndWriteTheOthers) {
    for (const uint32_t version : {0x1500u, 0x5FFu}) {
        SCOPED_TRACE(version);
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
        EXPECT_EQ(Q().GetBoard().GetZones().GetZone(1)->GetSetTemp() == 77.0f, !checked);
        EXPECT_EQ(Q().GetBoard().GetZones().GetZone(1)->GetMaxTemp(), 222.0f);
        ASSERT_EQ(prompts.Prompts().size(), checked ? 1u : 0u);
        if (checked) {
            EXPECT_EQ(prompts.Texts()[0],
                      U8("Не могу задать параметры прибора.\nНаименования температурных зон в приборе и методе "
                         "различны.\nЗона 3 в приборе называется как \"") +
                          GetZoneRoleName(33) + U8("\", а в методе: \"") + GetZoneRoleName(49) + "\".");
        }
        Q().GetBoard().GetZones().GetZone(1)->SetSetTemp(0);
    }
}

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
        cm.m_gasSetpoint[static_cast<size_t>(n)] = 99;
    };
    column(0, 1);
    split(1, 20);
    column(2, 0);
    split(3, 20);
    column(4, 4);
    split(5, 0);
    RecomputeSplitFlows(cm);
    const double flow = ComputeColumnFlow(0.32, GetGasViscosity(kGasHelium, 60), 30, 1.2f, 60);
    ASSERT_GT(flow, 0.1);
    EXPECT_FLOAT_EQ(cm.m_gasSetpoint[1], static_cast<float>(std::round(flow * 20 * 100) / 100));
    EXPECT_EQ(cm.m_gasSetpoint[3], 0.0f);
    EXPECT_EQ(cm.m_gasSetpoint[5], 0.0f);
    EXPECT_EQ(cm.m_gasSetpoint[0], 1.2f);
}

TEST_F(GcSheetCore, ProgrammeRowsGasLayoutAndCraneControls) {
    QuarlenCm cm;
    cm.m_progTemp = {50, 100, 200, 250, 300};
    cm.m_progHold = {1, 2, 3, 4, 5};
    cm.m_progRate = {10, 0, 5, 5};
    const QuarlenProgramRows rows = GetProgramRows(cm);
    EXPECT_EQ(rows.stepUsed, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(rows.rampText[0], U8("5.00"));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(rows.rampText[i], U8("???"));
    EXPECT_EQ(rows.totalText, U8("8.00"));  // t1, the first ramp, t2

    QuarlenSetGase gas(kGasNitrogen, 4);
    gas.m_programm.m_setpoint[0] = 1.0f;
    gas.m_programm.m_setpoint[1] = 2.0f;
    gas.m_programm.m_rate[0] = 5.0f;
    QuarlenGasLayout layout = GetGasLayout(gas, false);
    EXPECT_EQ(layout.programRows, 2);
    EXPECT_TRUE(layout.columnRows && layout.leakTestRow && layout.modeChoice);
    EXPECT_FALSE(layout.splitRow);
    EXPECT_EQ(GetGasRampText(gas.m_programm, 1), U8("0.20"));
    EXPECT_EQ(GetGasRampText(gas.m_programm, 2), U8("?"));
    gas.m_mode = 15;
    layout = GetGasLayout(gas, true);
    EXPECT_EQ(layout.programRows, 0);
    EXPECT_FALSE(layout.columnRows || layout.leakTestRow || layout.modeChoice);
    EXPECT_TRUE(layout.splitRow);
    gas.m_mode = 1;
    EXPECT_TRUE(GetGasLayout(gas, false).columnRows);
    gas.m_mode = 6;
    EXPECT_FALSE(GetGasLayout(gas, false).columnRows);

    for (const auto& [mode, start, sync] : std::vector<std::tuple<int, bool, bool>>{{0, false, true}, {1, true, true}, {2, false, false}}) {
        EXPECT_EQ(GetCraneControls(mode).startAndTimes, start) << mode;
        EXPECT_EQ(GetCraneControls(mode).sync, sync) << mode;
    }
}

TEST_F(GcSheetCore, StartSourcesTheirMasksAndTheStartList) {
    for (const auto& [mask, text] : std::vector<std::pair<int, const char*>>{
             {0, "Не использовать"}, {5, "Каналы [1, 3]"}, {255, "Каналы [1, 2, 3, 4, 5, 6, 7, 8]"}, {256, ""}, {-1, ""}})
        EXPECT_EQ(FormatChannelMask(mask), U8(text)) << mask;

    // The table by the board: the buttons' feature needs modificator bit 0x400 and firmware 0x1303.
    EXPECT_TRUE(UsesSecondStartTable(nullptr));
    BuildInstrument(0x1303, 0x400);
    EXPECT_TRUE(UsesSecondStartTable(&Q()));
    values.clear();
    BuildInstrument(0x1303, 0);
    EXPECT_FALSE(UsesSecondStartTable(&Q()));
    EXPECT_EQ(GetStartSourceName(0, false), U8("Анализ 1"));
    EXPECT_EQ(GetStartSourceName(0, true), U8("Анализ"));
    EXPECT_EQ(GetStartSourceName(7, true), U8("Кнопка 3"));
    EXPECT_TRUE(GetStartSourceName(2, false).empty());
    EXPECT_TRUE(GetStartSourceName(8, true).empty());

    QuarlenDop dop;
    dop.m_startMask = {1, 0, 4, 8, 0, 0, 0, 0};
    CQuarlenStartList first(false);
    first.Fill(dop);  // source 2 has no name in the first table
    ASSERT_EQ(first.Rows().size(), 2u);
    CQuarlenStartList list(true);
    list.Fill(dop);
    ASSERT_EQ(list.Rows().size(), 3u);
    EXPECT_EQ(list.Rows()[1].name, U8("Кнопка 2"));
    EXPECT_EQ(list.Rows()[1].maskText, U8("Каналы [3]"));
    EXPECT_EQ(list.Rows()[1].Data(), 2 * 1024 + 4);
    list.Add(dop, 7, 3);
    ASSERT_EQ(list.Rows().size(), 4u);
    EXPECT_EQ(list.Rows()[3].name, U8("Кнопка 3"));
    EXPECT_EQ(dop.m_startMask[7], 3);
    list.Edit(dop, 0, 1, 6);  // "Анализ" becomes "Кнопка 1" with channels 2 and 3
    EXPECT_EQ(dop.m_startMask[0], 0);
    EXPECT_EQ(dop.m_startMask[1], 6);
    EXPECT_EQ(list.Rows()[0].maskText, U8("Каналы [2, 3]"));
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
    ASSERT_EQ(valves.Valves(), (std::vector<int>{0, 2}));
    EXPECT_EQ(CQuarlenValveList::RowText(0), U8("Клапан БУ 1"));
    EXPECT_EQ(CQuarlenValveList::RowText(2), U8("Клапан БУ 3"));
    EXPECT_EQ(CQuarlenValveList::RowText(19), U8("Клапан 4"));
    valves.Fill(false);
    EXPECT_EQ(valves.Valves().size(), 32u);

    QuarlenFlap flap;
    CQuarlenValveList::Store(flap, 19, {1, 2, U8("1.5 3")});
    EXPECT_EQ(flap.m_moduleStartMask, 1u << 3);
    EXPECT_EQ(flap.m_boardStartMask, 0u);
    const CQuarlenValveList::Shown shown = CQuarlenValveList::Load(flap, 19);
    EXPECT_EQ(shown.position, 1);
    EXPECT_EQ(shown.channel, 2);
    EXPECT_EQ(shown.text, U8("1.5 3"));
    CQuarlenValveList::Store(flap, 19, {0, 2, U8("1.5 3")});
    EXPECT_EQ(flap.m_moduleStartMask, 0u);
}

TEST_F(GcSheetCore, TheAdditionalPagesFlameRowsBridgeLinesAndModuleList) {
    // A flame row takes the first zone of a flame detector's kind with its
    // number: a conductivity zone of number 1 does not count, kind 131 does.
    QuarlenCm cm;
    cm.m_zoneRole = {16, 4 * 16, 7 * 16, 3 * 16 + 1, 3 * 16, 131 * 16 + 3, 5 * 16 + 2, 0};
    for (const auto& [n, code] : std::vector<std::pair<int, int>>{{0, 7 * 16}, {1, 3 * 16 + 1}, {3, 131 * 16 + 3}})
        EXPECT_EQ(FindFlameZoneName(cm, n), GetZoneRoleName(code)) << n;
    EXPECT_TRUE(FindFlameZoneName(cm, 2).empty());  // an electron-capture zone is no flame

    // Conductivity detectors 0 and 1: two current entries, the second
    // filament entry on a line of its own; every read asks for the current again.
    values[{kDtp, 3}] = W(0.12f);
    BuildInstrument();
    AddModule(kDtp + 1, {{3, W(0.0804f)}, {16380, 3}, {16383, 0x0900ABCDu}, {16381, 0x0912}});
    const auto first = Q().GetModules().GetDtp(0);
    const auto second = Q().GetModules().GetDtp(1);
    ASSERT_TRUE(first && second);
    const QuarlenBridgeLines lines = ReadBridgeLines(Q());
    EXPECT_TRUE(lines.any);
    EXPECT_EQ(lines.currents, first->GetShortName() + U8("-120мА ") + second->GetShortName() + U8("-80мА "));
    EXPECT_EQ(lines.filaments, first->GetShortName() + "-" + first->GetFilamentTypeText() + "  \n" +
                                   second->GetShortName() + "-" + second->GetFilamentTypeText() + "  ");
    EXPECT_FALSE(Q().GetQueue().IsIdle());  // the currents asked for again

    // The module list: the board first, then the modules in list order,
    // each column what its header names.
    const std::vector<QuarlenModuleRow> rows = GetModuleListRows(Q());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], U8("БУ"));
    EXPECT_EQ(rows[0][3], Q().GetBoard().GetVersionText());
    EXPECT_EQ(rows[1][0], first->GetLongName());
    const QuarlenModuleRow expected = {second->GetLongName(), "09", "00abcd", "9.12", "3", U8("Импульсный ТХД")};
    EXPECT_EQ(rows[3], expected);
    EXPECT_TRUE(rows[3][0].StartsWith(U8("ТХД (Канал")));

    // Without a conductivity detector there are no lines.
    Q().GetModules().DeleteAll();
    EXPECT_FALSE(ReadBridgeLines(Q()).any);
    EXPECT_TRUE(ReadBridgeLines(Q()).currents.empty());
}

TEST_F(GcSheetCore, TheAutosamplerKeepsTenthsOfAMicrolitre) {
    QuarlenRovel rovel;
    rovel.m_sampleVolume = 2.56f;
    rovel.m_firstVial = 3;
    rovel.m_lastVial = 9;
    rovel.m_comPort = 4;
    rovel.m_channel = 1;
    PageToDevice(rovel, Q());
    EXPECT_EQ(Q().GetRovel().GetParam(CQuarlenParts::DopDevRovel::SampleVolume), 26);
    EXPECT_EQ(Q().GetRovel().GetLinkState(), CQuarlenParts::DopDevRovel::LinkSilent);
    QuarlenRovel back;
    PageFromDevice(back, Q());
    EXPECT_FLOAT_EQ(back.m_sampleVolume, 2.6f);
    back.m_sampleVolume = rovel.m_sampleVolume;
    EXPECT_EQ(back, rovel);
}

// A sheet removes its hook while another thread applies methods: once the
// removal has returned the hook is never called again.
TEST_F(GcSheetCore, TheReloadHookIsNeverCalledAfterItsRemoval) {
    CMethodSheet method;
    method.SetQuarlenSettings(FreshBlock());
    ASSERT_TRUE(method.SaveTo(U8("Блок")));
    std::atomic<int> calls{0};
    std::atomic<int> applied{0};
    std::atomic<bool> removed{false};
    std::atomic<bool> lateCall{false};
    std::atomic<bool> stop{false};
    Q().SetReloadHook([&] {
        if (removed) lateCall = true;
        ++calls;
    });
    std::thread applier([&] {
        while (!stop) {
            EXPECT_EQ(Q().ApplyMethodByName(U8("Блок")), 1);
            ++applied;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }));
    Q().SetReloadHook({});
    removed = true;
    const int atRemoval = calls;
    const int appliedAtRemoval = applied;
    const bool appliedAfter = WaitUntil([&] { return applied >= appliedAtRemoval + 3; });
    stop = true;
    applier.join();
    EXPECT_TRUE(appliedAfter);
    EXPECT_FALSE(lateCall);
    EXPECT_EQ(calls, atRemoval);
}

}  // namespace
