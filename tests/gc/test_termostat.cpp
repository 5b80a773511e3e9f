// The heated zones: what they bind, their role codes and names, readiness,
// the frozen reading, stabilisation on the host's clock, the oven's
// programme maximum and fan hysteresis, and their registry values.
#include <gtest/gtest.h>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gc/ModulBus.h"
#include "gc/QuarlenTermostat.h"
#include "helpers/TestHost.h"

namespace {

using Termostat = CQuarlenParts::Termostat;
using TermostatSet = CQuarlenParts::TermostatSet;
using TermostatKran = CQuarlenParts::TermostatKran;
using ParamInDev = CQuarlenParts::ParamInDev;
constexpr uint8_t kBoard = 124;

// The board's zones bound on a scripted queue; the board answers the role
// reads with the codes given.
struct Board {
    // A role at index i is stored under number 320 + i before BindAll queues the reads and Settle
    // exchanges them, so it is there when its read is answered.
    explicit Board(std::vector<int> roles = {}, int level = 0) {
        for (size_t i = 0; i < roles.size(); ++i)
            bus.values[{kBoard, 320 + static_cast<int>(i)}] = static_cast<uint32_t>(roles[i]);
        zones.BindAll(&bus.rig.queue, kBoard, level);
        bus.Settle();
    }
    // The bus is declared first, so the zones are destroyed while the queue they were bound to
    // still exists.
    CModulBus bus;
    TermostatSet zones;
};

std::vector<std::pair<int, int>> Bound(const CQuarlenParts::ParamQueue& q) {
    std::vector<std::pair<int, int>> out;
    for (const ParamInDev* p : q.GetParams()) out.emplace_back(p->GetNumber(), p->GetMode());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(GcTermostat, WhatTheZonesBind) {
    CQueueRig rig;
    Termostat zone(5);
    zone.BindParams(&rig.queue, kBoard, 5, 0);
    using V = std::vector<std::pair<int, int>>;
    // Numbers are a base plus the zone's index: for zone 5, 32 + 5 = 37 is the set temperature and
    // 320 + 5 = 325 the role.
    EXPECT_EQ(Bound(rig.queue), (V{{37, 1}, {45, 1}, {325, 17}, {505, 2}, {8221, 1}, {8229, 1}}));
    // Binding the same zone again at level 4 keeps one entry per number: the six from before stay,
    // nine join them, and 505 changes its mode from 2 to 17.
    zone.BindParams(&rig.queue, kBoard, 5, 4);
    EXPECT_EQ(Bound(rig.queue), (V{{37, 1}, {45, 1}, {109, 17}, {117, 17}, {125, 17}, {133, 17}, {141, 17}, {157, 17},
                                  {202, 8}, {213, 17}, {325, 17}, {333, 17}, {505, 17}, {8221, 1}, {8229, 1}}));
    zone.DropUnsupportedParams(&rig.queue, 0x901, 0x14);
    EXPECT_EQ(Bound(rig.queue).size(), 12u);  // no service maximum, no constant power

    CQueueRig crane;
    TermostatKran kran(9);
    kran.BindParams(&crane.queue, 73, 8192, 0);
    // With base 8192 the numbers are 8192 plus 10, 11, 12, 18, 19 and 27. The readiness test binds
    // the same class at base 0 and scripts its reading at 11 and its role at 19.
    EXPECT_EQ(Bound(crane.queue), (V{{8202, 1}, {8203, 2}, {8204, 1}, {8210, 2}, {8211, 17}, {8219, 2}}));
    kran.DropUnsupportedParams(&crane.queue, 0x500);
    EXPECT_EQ(Bound(crane.queue).size(), 5u);

    CQueueRig oven;
    TermostatSet set;
    set.GetColumnOven()->BindParams(&oven.queue, kBoard, 0, 0);
    const auto b = Bound(oven.queue);
    EXPECT_EQ(b.front(), (std::pair<int, int>{8, 1}));  // T1; zone 0 has no set temperature of its own
    EXPECT_EQ(std::count_if(b.begin(), b.end(), [](auto p) { return p.first == 32; }), 0);
    EXPECT_EQ(b.size(), 1u + 4 + 5 + 4 + 2 + 5);
}

TEST(GcTermostat, RoleCodesNamesAndLookups) {
    // A role code is kind * 16 + index. 17 is kind 1, index 1, shown as number 2; 2200 is 137 * 16
    // + 8, an unknown kind shown with number 9. Code 5 has kind 0 and is shown as a plain zone
    // with number 6.
    const std::vector<int> roles = {16, 17, 33, 2064, 2096, 5, 2100, 2200};
    const char* const names[] = {"Колонки", "Колонка-2",   "Испаритель-2", "Выкл",
                                 "Детектор-1", "Зона 6",      "Детектор-5",   "Неизвестный(137)-9"};
    Board board(roles);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(board.zones.GetZone(i)->GetRoleText(), U(names[i])) << i;
        EXPECT_EQ(board.zones.GetZone(i)->GetRoleCode(), roles[static_cast<size_t>(i)]);
    }
    // GetZone takes an index or a role code: 2096 finds the zone at index 4, while 12 is neither
    // an index here nor a role in the list and gives null.
    EXPECT_EQ(board.zones.GetZone(2096), board.zones.GetZone(4));
    EXPECT_EQ(board.zones.GetZone(12), nullptr);
    EXPECT_EQ(board.zones.GetZone(-1), nullptr);
    EXPECT_EQ(board.zones.GetZone(4000), nullptr);
    // Detector lookups add their argument to 2096: 4 gives 2100, held by zone 6. Both kinds of
    // lookup meet at zone 4 for argument 0, and 1 gives null since no zone has 2097.
    EXPECT_EQ(board.zones.FindFlameDetectorZone(0), board.zones.GetZone(4));
    EXPECT_EQ(board.zones.FindFlameDetectorZone(4), board.zones.GetZone(6));
    EXPECT_EQ(board.zones.FindConductivityDetectorZone(0), board.zones.GetZone(4));
    EXPECT_EQ(board.zones.FindConductivityDetectorZone(1), nullptr);
    EXPECT_EQ(board.zones.GetChannelZoneName(0), U("Детектор-1"));
    EXPECT_EQ(board.zones.GetChannelZoneName(2), U("Канал 2"));
    EXPECT_TRUE(board.zones.AreRolesRead());

    // Before the exchange the zone is named by its number from 1; a role that failed
    // reads as the index, one the board lacks as the default of the index.
    TermostatSet fresh;
    CQueueRig rig;
    // Nothing exchanges this queue, so the reads stay unanswered and the roles count as unread
    // until the defaults are set.
    fresh.BindAll(&rig.queue, kBoard, 0);
    EXPECT_EQ(fresh.GetZone(3)->GetRoleText(), U("Зона 4"));
    EXPECT_FALSE(fresh.AreRolesRead());
    fresh.ResetUpperRolesToDefault();
    EXPECT_EQ(fresh.GetZone(6)->GetRoleCode(), 2064);
    EXPECT_EQ(fresh.GetZone(6)->GetRoleText(), U("Выкл"));
    fresh.ResetAllRolesToDefault();
    const int defaults[] = {16, 32, 2096, 33, 2097, 2064, 2064, 2064};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fresh.GetZone(i)->GetRoleCode(), defaults[i]);
    EXPECT_TRUE(fresh.AreRolesRead());
    // The defaults are never sent.
    for (const ParamInDev* p : rig.queue.GetParams())
        EXPECT_FALSE(p->GetNumber() >= 320 && p->GetNumber() < 328 && p->IsPendingSet());
}

TEST(GcTermostat, Readiness) {
    struct Case {
        const char* name;
        int role;
        float set, measured;
        bool ready;
    };
    // The two tolerance rows lie 0.5 and 1.1 degrees below the set temperature. The last three are
    // 180 degrees off yet ready, so there the role decides instead of the temperature.
    const Case cases[] = {
        {"set 0 whatever it measures", 32, 0.0f, 500.0f, true},
        {"within the tolerance", 32, 200.0f, 199.5f, true},
        {"outside the tolerance", 32, 200.0f, 198.9f, false},
        {"kind 17", 17 * 16, 200.0f, 20.0f, true},
        {"kind 14", 14 * 16, 200.0f, 20.0f, true},
        {"switched off", 2064, 200.0f, 20.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board({16, c.role});
        Termostat* zone = board.zones.GetZone(1);
        zone->SetSetTemp(c.set);
        zone->SetMeasuredTemp(c.measured);
        EXPECT_EQ(zone->IsReady(), c.ready);
        // 2064 / 16 is 129, so the switched-off case counts here along with kind 17, while kind 14
        // is ready although this call is false for it.
        EXPECT_EQ(zone->IsRoleKind17Or129(), c.role / 16 == 17 || c.role / 16 == 129);
    }

    // A crane's zone of kind 17 is tested by its temperatures.
    CModulBus bus;
    TermostatKran kran(9);
    bus.values[{73, 19}] = 17 * 16;
    // The bus holds 32-bit words, so the float goes in as its bit pattern; a plain conversion
    // would store the integer 20, which reads back as a tiny number.
    bus.values[{73, 11}] = std::bit_cast<uint32_t>(20.0f);
    kran.BindParams(&bus.rig.queue, 73, 0, 0);
    kran.SetSetTemp(200.0f);
    bus.Settle();
    EXPECT_EQ(kran.GetRoleKind(), 17);
    EXPECT_FLOAT_EQ(kran.GetMeasuredTemp(), 20.0f);
    EXPECT_FALSE(kran.IsReady());
    kran.SetRoleCode(14 * 16);
    EXPECT_TRUE(kran.IsRoleKind14());
    EXPECT_TRUE(kran.IsReady());

    // The oven with T1 = 0: ready without a cooling board, with one it must
    // reach the programme's set point.
    TermostatSet set;
    auto* oven = set.GetColumnOven();
    oven->SetSetTemp(0.0f);
    oven->SetMeasuredTemp(-20.0f);
    oven->SetProgramSetpoint(-40.0f);
    EXPECT_TRUE(oven->IsReady());
    // With cooling present the programme's -40 stands in for the zero T1: -20 is 20 degrees off,
    // -39.5 is within the band, and GetSetTemp reports -40 as well.
    oven->SetCoolingPresent(true);
    EXPECT_FALSE(oven->IsReady());
    oven->SetMeasuredTemp(-39.5f);
    EXPECT_TRUE(oven->IsReady());
    EXPECT_FLOAT_EQ(oven->GetSetTemp(), -40.0f);
}

TEST(GcTermostat, AFrozenReadingOnlyWithANameParameter) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named);
        TermostatSet set;
        Termostat* zone = set.GetZone(2);
        // After this reset the zone no longer takes part in the frozen check, so the same readings
        // must leave it unflagged.
        if (!named) zone->ResetRoleToDefault();
        zone->SetMeasuredTemp(25.0f);
        // One reading and 151 repeats stay below the limit; the 152nd repeat raises the flag.
        for (int i = 0; i < 151; ++i) zone->SetMeasuredTemp(25.0f);
        EXPECT_FALSE(set.AnyReadingFrozen());
        zone->SetMeasuredTemp(25.0f);
        EXPECT_EQ(set.AnyReadingFrozen(), named);
        set.ClearFrozenFlags();
        EXPECT_FALSE(set.AnyReadingFrozen());
        zone->SetMeasuredTemp(25.5f);  // a new reading starts the count again
        for (int i = 0; i < 151; ++i) zone->SetMeasuredTemp(25.5f);
        EXPECT_FALSE(set.AnyReadingFrozen());
    }
}

TEST(GcTermostat, StabilisationOnTheHostsClock) {
    CTestHost host;
    for (const int role : {2096, 12 * 16}) {
        SCOPED_TRACE(role);
        Board board({16, 32, role});
        Termostat* zone = board.zones.GetZone(2);
        zone->SetSetTemp(150.0f);
        zone->SetMeasuredTemp(140.0f);
        const int period = role / 16 == 12 ? 600 : 60;
        EXPECT_EQ(zone->GetStabilisationSecondsLeft(), period);
        // 30.5 seconds pass, but 30 are taken off: the remaining time is given in whole seconds,
        // rounded up.
        host.Advance(30500);
        zone->SetMeasuredTemp(149.5f);  // within the band: the count goes on
        EXPECT_EQ(zone->GetStabilisationSecondsLeft(), period - 30);
        EXPECT_FALSE(zone->IsStabilised());
        host.Advance(static_cast<uint64_t>(period) * 1000);
        EXPECT_TRUE(zone->IsStabilised());
        zone->SetMeasuredTemp(148.0f);  // below again
        EXPECT_EQ(zone->GetStabilisationSecondsLeft(), period);
    }
}

TEST(GcTermostat, TheOvensProgrammeMaximumAndFans) {
    Board board;
    auto* oven = board.zones.GetColumnOven();
    oven->SetSetTemp(50.0f);
    oven->GetRate(0).SetFloat(10.0f);
    oven->GetStepTemp(0).SetFloat(200.0f);
    // Step 1 has a temperature but no rate yet, so the maximum stops at 200 until the rate is set
    // below.
    oven->GetStepTemp(1).SetFloat(300.0f);
    oven->SetMeasuredTemp(120.0f);
    EXPECT_FLOAT_EQ(oven->GetProgramMaxTemp(), 200.0f);
    EXPECT_FALSE(oven->IsIsothermal());
    oven->SetMeasuredTemp(230.0f);
    EXPECT_FLOAT_EQ(oven->GetProgramMaxTemp(), 230.0f);
    // The rate also lets fanAt move the maximum through step 1's temperature; without it the top
    // passed in would have no effect.
    oven->GetRate(1).SetFloat(5.0f);
    EXPECT_FLOAT_EQ(oven->GetProgramMaxTemp(), 300.0f);
    // Sends the pending writes first, so that fanAt starts from an empty queue.
    board.bus.Settle();

    // Blowing fan words sent as the programme's top moves (silent mode on).
    auto fanAt = [&](float top) {
        oven->GetStepTemp(1).SetFloat(top);
        oven->UpdateFanMode();
        std::vector<CGcFrame> sent;
        while (const auto f = board.bus.rig.Next()) {
            if (CQueueRig::Number(*f) == 216) sent.push_back(*f);
            board.bus.rig.Answer(*f);
        }
        return sent;
    };
    using Frames = std::vector<CGcFrame>;
    const auto fan = [](float v) { return Frames{BuildRequestFrame(kBoard, 216, true, CQueueRig::W(v))}; };
    EXPECT_EQ(fanAt(252.0f), fan(50.0f));
    EXPECT_EQ(fanAt(254.9f), Frames{});
    // Going up, 255 switches to 100; going down, 252 and 250 keep it and 249 returns to 50.
    // Between 250 and 255 the last speed holds, which stops it from flipping around a single
    // threshold.
    EXPECT_EQ(fanAt(255.0f), fan(100.0f));
    EXPECT_EQ(fanAt(252.0f), Frames{});
    EXPECT_EQ(fanAt(250.0f), Frames{});
    EXPECT_EQ(fanAt(249.0f), fan(50.0f));
    oven->SetSilentFan(0);
    EXPECT_EQ(fanAt(100.0f), fan(100.0f));
}

TEST(GcTermostat, RegistryDefaultsAndRoundTrip) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
        TermostatSet set;
        set.LoadAll(key);
        auto* oven = set.GetColumnOven();
        EXPECT_FLOAT_EQ(oven->GetTolerance(), 1.0f);
        EXPECT_FLOAT_EQ(oven->GetMaxTemp(), 150.0f);
        EXPECT_FLOAT_EQ(oven->GetT1().GetFloat(), 40.0f);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(oven->GetHold(i).GetFloat(), 1.0f);
        EXPECT_EQ(oven->GetSilentFan(), 1);
        EXPECT_EQ(set.GetZone(3)->GetRoleParam().GetInt(), 3);

        oven->GetT1().SetFloat(60.0f);
        oven->GetRate(3).SetFloat(7.5f);
        oven->GetExhaustFan().SetFloat(30.0f);
        oven->SetSilentFan(0);
        set.GetZone(3)->SetSetTemp(180.5f);
        set.GetZone(3)->SetTolerance(2.5f);
        set.GetZone(3)->SetMaxTemp(350.0f);
        set.GetZone(3)->SetRoleCode(2097);
        set.SaveAll(key);
    }
    CRegKey key;
    ASSERT_TRUE(key.Open(store, "Software\\Test\\ADC_0"));
    // 180.5 and 7.5 are exact in binary, so they survive storage as float and can be compared
    // exactly.
    EXPECT_EQ(RegReadDouble(key, "Zone3_SetTemp", 0), 180.5);
    EXPECT_EQ(RegReadDouble(key, "Zone0_SetTemp", -1), -1);  // the oven's set temperature is T1
    EXPECT_EQ(RegReadDword(key, "Zone3_NameIndex", 0), 2097u);
    EXPECT_EQ(RegReadDouble(key, "Velocity45", 0), 7.5);
    TermostatSet back;
    back.LoadAll(key);
    EXPECT_FLOAT_EQ(back.GetColumnOven()->GetT1().GetFloat(), 60.0f);
    EXPECT_FLOAT_EQ(back.GetColumnOven()->GetRate(3).GetFloat(), 7.5f);
    EXPECT_FLOAT_EQ(back.GetColumnOven()->GetExhaustFan().GetFloat(), 30.0f);
    EXPECT_EQ(back.GetColumnOven()->GetSilentFan(), 0);
    EXPECT_FLOAT_EQ(back.GetZone(3)->GetSetTemp(), 180.5f);
    EXPECT_FLOAT_EQ(back.GetZone(3)->GetTolerance(), 2.5f);
    EXPECT_FLOAT_EQ(back.GetZone(3)->GetMaxTemp(), 350.0f);
    EXPECT_EQ(back.GetZone(3)->GetRoleCode(), 2097);
}

}  // namespace
