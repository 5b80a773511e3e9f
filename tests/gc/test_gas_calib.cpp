// What the gas regulator's calibration, the nozzle check and the
// electrometer's calibration stand compute without their windows: flow
// units, nominal flows and bands with their texts, the point of a flow,
// command 33, the matched set point, the wheels; the nozzle check's state
// machine on scripted voltages; the stand run on scripted status words over
// a module list on a scripted exchange queue.
#include <gtest/gtest.h>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "gc/ModulBus.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenGasCalib.h"
#include "gc/QuarlenValves.h"
#include "helpers/TestHost.h"

namespace {

// 20 degrees and 760 are the normal conditions, at which volumetric and mass flow are the same
// number. Tests that need the two to differ change the temperature or pressure afterwards.
GasCalibRules Rules(int gas, bool carrier = true, bool hydrogenAir = false) {
    GasCalibRules r;
    r.gas = gas;
    r.carrier = carrier;
    r.hydrogenAir = hydrogenAir;
    r.temperature = 20.0;
    r.pressure = 760.0;
    return r;
}

TEST(GcGasCalib, FlowUnitsAreEqualAtNormalConditionsAndConvertBothWays) {
    GasCalibRules r = Rules(kGasNitrogen);
    for (double flow : {0.0, 27.0, 123.45})
        EXPECT_NEAR(r.ToVolumetric(flow), flow, 1e-9) << flow;
    r.temperature = 35.0;
    r.pressure = 740.0;
    // The factor is (760 / 740) * (308.15 / 293.15), about 1.0796, so 100 becomes about 107.96:
    // warmer gas at lower pressure takes more room.
    EXPECT_NEAR(r.ToVolumetric(100.0), 100.0 * 760.0 * 308.15 / (293.15 * 740.0), 1e-9);
    EXPECT_NEAR(r.ToMass(r.ToVolumetric(57.5)), 57.5, 1e-9);
    // Ambient values the conversions cannot divide by.
    EXPECT_TRUE(IsAmbientValid(20.0, 762.0));
    // -273 degrees is still 0.15 above absolute zero and passes, while -273.15 would make the
    // absolute temperature 0. The pressure has to be strictly positive.
    EXPECT_TRUE(IsAmbientValid(-273.0, 0.001));
    EXPECT_FALSE(IsAmbientValid(20.0, 0.0));
    EXPECT_FALSE(IsAmbientValid(20.0, -1.0));
    EXPECT_FALSE(IsAmbientValid(-273.15, 762.0));
}

TEST(GcGasCalib, NominalFlowsByGasAndRegulator) {
    struct Case {
        const char* name;
        int gas;
        bool carrier;
        double points[5];
    };
    // Points 0 to 2 are the same for the gases listed except methane, whose point 1 is 35 and not
    // 27. The carrier flag matters for air, where the two highest points change from 150 and 190
    // to 200 and 585; nitrogen gives the same row with either value.
    const Case cases[] = {
        {"nitrogen on a carrier regulator", kGasNitrogen, true, {0, 27, 100, 150, 190}},
        {"nitrogen elsewhere", kGasNitrogen, false, {0, 27, 100, 150, 190}},
        {"argon", kGasArgon, false, {0, 27, 100, 150, 190}},
        {"air on a carrier regulator", kGasAir, true, {0, 27, 100, 150, 190}},
        {"air elsewhere", kGasAir, false, {0, 27, 100, 200, 585}},
        {"helium", kGasHelium, true, {0, 27, 100, 300, 950}},
        {"hydrogen", kGasHydrogen, false, {0, 27, 100, 300, 950}},
        {"methane", kGasMethane, true, {0, 35, 100, 200, 585}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GasCalibRules r = Rules(c.gas, c.carrier);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(r.NominalFlow(k), c.points[k]) << k;
        // An index outside the table gives a fixed flow and no error: 30 with a module, and 27
        // without one, as checked below.
        EXPECT_EQ(r.NominalFlow(-1), 30.0);
    }
    GasCalibRules none = Rules(kGasNitrogen);
    none.hasModule = false;
    EXPECT_EQ(none.NominalFlow(7), 27.0);
}

TEST(GcGasCalib, BandsTheirTextsAndTheInBandRule) {
    const GasCalibRules n = Rules(kGasNitrogen);
    // A band is the nominal flow plus and minus 10 percent: 150 gives 135 to 165, 27 gives 24.3 to
    // 29.7. The texts show a decimal only where there is one.
    EXPECT_EQ(GasCalibRules::LowerText(n.LowerBound(3)), "135<");
    EXPECT_EQ(GasCalibRules::UpperText(n.UpperBound(3)), "<165");
    EXPECT_EQ(GasCalibRules::LowerText(n.LowerBound(1)), "24.3<");
    EXPECT_EQ(GasCalibRules::UpperText(n.UpperBound(1)), "<29.7");
    // Strictly inside only.
    EXPECT_FALSE(GasCalibRules::InBand(n.LowerBound(3), n.UpperBound(3), 135.0));
    EXPECT_TRUE(GasCalibRules::InBand(n.LowerBound(3), n.UpperBound(3), 135.1));
    EXPECT_FALSE(GasCalibRules::InBand(n.LowerBound(3), n.UpperBound(3), 165.01));
    // Point 0 with no flow is in band.
    EXPECT_TRUE(GasCalibRules::InBand(n.LowerBound(0), n.UpperBound(0), 0.0));
    EXPECT_FALSE(GasCalibRules::InBand(n.LowerBound(0), n.UpperBound(0), 0.1));
    // Air of a hydrogen-air channel takes 600 for point 4; helium's 1045 is capped.
    const GasCalibRules air = Rules(kGasAir, false, true);
    // Ten percent above the nominal 585 would be 643.5, so the 600 is a separate limit for this
    // point, while point 3 keeps the usual 200 * 1.1 = 220.
    EXPECT_NEAR(air.UpperBound(4), 600.0, 1e-9);
    EXPECT_NEAR(air.UpperBound(3), 220.0, 1e-9);
    EXPECT_EQ(Rules(kGasHelium).UpperBound(4), 1000.0);
    // The bounds are volumetric.
    GasCalibRules warm = Rules(kGasNitrogen);
    warm.temperature = 40.0;
    // At 40 degrees the lower bound of point 2 is 90 * 313.15 / 293.15, about 96.1, so a displayed
    // volumetric flow can be compared with it directly.
    EXPECT_NEAR(warm.LowerBound(2), warm.ToVolumetric(90.0), 1e-9);
}

TEST(GcGasCalib, PointsCommand33MatchingAndWheels) {
    const GasCalibRules n = Rules(kGasNitrogen);
    // A flow is assigned to the nearest nominal point, so a nominal flow has to find its own
    // point. No flow, or one far beyond the range, gives -1, which callers must test before using
    // the result as an index.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(n.PointIndexFor(n.NominalFlow(k)), k) << k;
    EXPECT_EQ(n.PointIndexFor(0.0), -1);
    EXPECT_EQ(n.PointIndexFor(63.0), 1);   // below the midpoint 63.5 of 27 and 100
    EXPECT_EQ(n.PointIndexFor(64.0), 2);
    EXPECT_EQ(n.PointIndexFor(5000.0), 4);
    EXPECT_EQ(n.PointIndexFor(20000.0), -1);

    // The bound is strict, so 165 itself does not need the command. It also depends on the gas:
    // helium does without it at 300.
    EXPECT_TRUE(n.NeedsCommand33(166.0));
    EXPECT_FALSE(n.NeedsCommand33(165.0));
    EXPECT_FALSE(Rules(kGasHelium).NeedsCommand33(300.0));

    // The result is scaled by the measured flow, 100 * 100 / 80 = 125. With a measured flow of 0
    // there is nothing to divide by, and the empty optional says so.
    EXPECT_FALSE(GasCalibRules::MatchedSetpoint(30.0, 100.0, 0.0).has_value());
    EXPECT_NEAR(*GasCalibRules::MatchedSetpoint(100.0, 100.0, 80.0), 125.0, 1e-9);

    struct Wheel {
        double from;
        int notches;
        double to;
    };
    // One notch moves 0.2 and the result is held between 0.1 and 10: 0.2 with five notches down
    // would be -0.8 and becomes 0.1, and even no movement lifts 0 to 0.1.
    const Wheel valve[] = {{5.0, 1, 5.2}, {5.0, -3, 4.4}, {0.2, -5, 0.1}, {9.9, 4, 10.0}, {0.0, 0, 0.1}};
    for (const Wheel& w : valve) EXPECT_NEAR(n.WheelValveVoltage(w.from, w.notches), w.to, 1e-9) << w.from;
    GasCalibRules warm = n;
    warm.temperature = 60.0;
    // The wheel moves and limits the volumetric value, although it takes and returns the mass one:
    // 9.95 plus 0.2 is held at 10 after converting back.
    EXPECT_NEAR(warm.ToVolumetric(warm.WheelValveVoltage(warm.ToMass(9.95), 1)), 10.0, 1e-9);
    // One notch is 0.1 here and the range is 0 to 5. A negative start counts as 0, so -1 with one
    // notch up gives 0.1 and not -0.9.
    const Wheel converter[] = {{-1.0, 1, 0.1}, {-1.0, -2, 0.0}, {4.95, 2, 5.0}, {2.0, 3, 2.3}};
    for (const Wheel& w : converter) EXPECT_NEAR(GasCalibRules::WheelConverter(w.from, w.notches), w.to, 1e-9);
}

// Ticks the machine with the voltages; the steps it gave.
std::vector<CSoploMachine::Step> Feed(CSoploMachine& m, std::initializer_list<float> voltages) {
    std::vector<CSoploMachine::Step> steps;
    for (float v : voltages) steps.push_back(m.Tick(v));
    return steps;
}

TEST(GcGasCalib, TheNozzleCheckTakesAVoltageAfterFourEqualReadingsAndReArms) {
    CSoploMachine m;
    // The first reading asks for flow 0 whatever its voltage is, and nothing more happens until a
    // reading of 0 shows the valve closed.
    m.Reset(0x0805, false);
    EXPECT_EQ(m.GetLower(), 4.0f);
    EXPECT_EQ(m.GetUpper(), 5.0f);
    auto s = Feed(m, {3.0f});
    EXPECT_EQ(*s[0].setpoint, 0.0f);
    EXPECT_EQ(*s[0].progress, 20);
    // The valve closes: the first flow.
    s = Feed(m, {1.0f, 0.0f});
    EXPECT_FALSE(s[0].setpoint.has_value());
    EXPECT_EQ(*s[1].setpoint, 27.0f);
    EXPECT_EQ(*s[1].progress, 40);
    // A change restarts the count; the reading after four equal ones is taken.
    s = Feed(m, {4.2f, 4.3f, 4.3f, 4.3f, 4.3f});
    EXPECT_EQ(m.GetState(), 2);
    for (const auto& step : s) EXPECT_FALSE(step.progress.has_value());
    s = Feed(m, {4.3f});
    EXPECT_EQ(m.GetState(), 3);
    EXPECT_EQ(*s[0].setpoint, 0.0f);
    EXPECT_EQ(*s[0].progress, 60);
    EXPECT_TRUE(s[0].rangeCheck);
    EXPECT_EQ(m.GetFirstVoltage(), 4.3f);
    EXPECT_TRUE(m.IsRangeOk());
    // Second flow once closed, then four equal readings again.
    s = Feed(m, {2.0f, 0.0f, 4.8f, 4.8f, 4.8f, 4.8f, 4.8f});
    EXPECT_EQ(*s[1].setpoint, 100.0f);
    EXPECT_EQ(m.GetState(), 5);
    EXPECT_TRUE(s.back().showResults);
    EXPECT_EQ(*s.back().setpoint, 27.0f);
    EXPECT_EQ(*s.back().progress, 100);
    EXPECT_FALSE(s[2].shownVoltage.has_value());
    EXPECT_NEAR(m.GetDelta(), 0.5f, 1e-6);
    EXPECT_FALSE(m.IsDeltaOk());  // above 0.40001
    // Re-armed above 1.6 x the upper limit, restarted once below it.
    s = Feed(m, {8.0f, 8.1f});
    EXPECT_EQ(m.GetState(), 6);
    EXPECT_TRUE(s[1].hideResults);
    EXPECT_EQ(*s[1].progress, 0);
    Feed(m, {7.9f});
    EXPECT_EQ(m.GetState(), 0);
}

TEST(GcGasCalib, TheNozzleLimitsFollowTheFirmwareAndTheHydrogenAirAirChannel) {
    CSoploMachine m;
    m.Reset(0x1000, true);
    EXPECT_EQ(m.GetLower(), 4.5f);
    EXPECT_EQ(m.GetUpper(), 5.5f);
    EXPECT_EQ(m.GetFirstFlow(), 100.0f);
    EXPECT_EQ(m.GetSecondFlow(), 500.0f);
    // 4.4 is taken although it lies below the lower limit of 4.5. A failed range check is reported
    // by IsRangeOk and does not stop the machine, which goes on to the second flow.
    Feed(m, {0.0f, 0.0f, 4.4f, 4.4f, 4.4f, 4.4f, 4.4f});
    EXPECT_EQ(m.GetState(), 3);
    EXPECT_FALSE(m.IsRangeOk());  // below 4.5 on this firmware
    Feed(m, {0.0f, 5.9f, 5.9f, 5.9f, 5.9f, 5.9f});
    EXPECT_EQ(m.GetState(), 5);
    EXPECT_TRUE(m.IsDeltaOk());  // 1.5 is within 1.50001
    // Above 0xFFF only; the re-arm threshold follows: 8.8 does not re-arm.
    m.Reset(0xFFF, false);
    EXPECT_EQ(m.GetUpper(), 5.0f);
    EXPECT_EQ(m.GetFirstFlow(), 27.0f);
}

class GcImtStand : public ::testing::Test {
protected:
    // The access level is set before the modules are added and put back in TearDown, since it is
    // shared by the whole process. The valve mask must be scripted before the board is added,
    // while the step count 5 is fetched later, by the run itself.
    void SetUp() override {
        m_level = GetProgrammSetup().GetAccessLevel();
        GetProgrammSetup().SetAccessLevel(4);
        imt = std::static_pointer_cast<CQuarlenParts::DevImt>(bus.Add(4, 3000));
        bus.values[{kFlap, 1}] = 0xFFFF;
        bus.values[{4, 18}] = 5;
        flap = std::static_pointer_cast<CQuarlenParts::DevFlap>(bus.Add(kFlap));
    }
    void TearDown() override { GetProgrammSetup().SetAccessLevel(m_level); }
    static constexpr uint8_t kFlap = 22 * 4;

    CTestHost host;
    CModulBus bus;
    std::shared_ptr<CQuarlenParts::DevImt> imt;
    std::shared_ptr<CQuarlenParts::DevFlap> flap;

private:
    int m_level = 1;
};

TEST_F(GcImtStand, MissingValvesOrBoardStartNothing) {
    struct Case {
        const char* name;
        uint32_t mask;
        bool withBoard;
        const char* message;
    };
    // A cleared bit in the mask is a missing valve, counted from 1: 0xFFFE lacks bit 0 and names
    // valve 1, 0x7FFD lacks bits 1 and 15 and names valves 2 and 16.
    const Case cases[] = {
        {"valve 1", 0xFFFE, true, "Следующие клапана не доступны: 1 "},
        {"valves 2 and 16", 0x7FFD, true, "Следующие клапана не доступны: 2 16 "},
        {"no board", 0xFFFF, false, "В приборе нет платы клапанов."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.values[{kFlap, 1}] = c.mask;
        // The board is removed and added again so that its valve mask is read anew; the old object
        // would keep the mask it was added with.
        bus.list.RemoveModule(kFlap);
        flap = std::static_pointer_cast<CQuarlenParts::DevFlap>(bus.Add(kFlap));
        {
            CImtStandRun run(*imt, c.withBoard ? flap.get() : nullptr);
            wxString error;
            EXPECT_FALSE(run.Start(error));
            EXPECT_EQ(error, U(c.message));
        }
        // Asked after the run has gone out of scope, so ending a run that never started must not
        // send anything either.
        EXPECT_TRUE(bus.Sent(16).empty());
        EXPECT_TRUE(bus.Sent(11).empty());
    }
}

TEST_F(GcImtStand, StatusWordsDriveTheValvesOnceEachAndTheRunStopsAtTheEnd) {
    struct Case {
        const char* name;
        uint32_t last;
        bool error;
        const char* message;
    };
    // The upper half of a status word tells its kind: 1 is a step, 2 a successful end, 3 an end
    // with an error whose code is in the lower half, here 7.
    const Case cases[] = {
        {"success", 0x20000, false, "Калибровка ИМТ завершена успешно."},
        {"error", 0x30007, true, "Калибровка ИМТ завершена с ошибкой. Код ошибки 7."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> positions;
        {
            CImtStandRun run(*imt, flap.get());
            wxString error;
            ASSERT_TRUE(run.Start(error));
            // The valves' programmes cleared, the run started, the count read.
            int pumps = 0;
            // The callback does the work of the exchange while the run waits, and returning true
            // lets the wait go on. Without Settle the answer 5 would not arrive.
            EXPECT_EQ(run.WaitForSteps([&] {
                ++pumps;
                bus.Settle();
                return true;
            }),
                      CImtStandRun::Wait::Ready);
            EXPECT_EQ(run.GetSteps(), 5);
            EXPECT_EQ(imt->GetStandFlagParam().GetInt(), 1);
            for (int v = 0; v < 16; ++v) EXPECT_EQ(flap->GetValveModeParam(v).GetInt(), 0) << v;

            int advances = 0;
            // The lower half holds the valve positions: 3 opens valves 1 and 2, 0x000C valves 3
            // and 4. A device repeats its word until the step changes, so the second copy must not
            // write the positions again, and four words give two advances.
            for (uint32_t word : {0x10003u, 0x10003u, 0x1000Cu, 0x1000Cu}) {
                const auto r = run.Take(word);
                EXPECT_FALSE(r.finished);
                if (r.advance) {
                    ++advances;
                    positions.push_back(static_cast<uint32_t>(flap->GetPositionsParam().GetInt()));
                    const auto written = bus.Sent(2);
                    ASSERT_EQ(written.size(), 1u);
                    EXPECT_EQ(written[0], word & 0xFFFF);
                }
            }
            EXPECT_EQ(advances, 2);
            const auto end = run.Take(c.last);
            EXPECT_TRUE(end.finished);
            EXPECT_EQ(end.error, c.error);
            EXPECT_EQ(end.message, U(c.message));
        }
        EXPECT_EQ(positions, (std::vector<uint32_t>{3, 12}));
        // The run must leave the command at 0 after success and after an error alike. The earlier
        // 1 has already gone out while waiting, so the closing 0 is the one write left to see.
        EXPECT_EQ(imt->GetStandFlagParam().GetInt(), 0);
        EXPECT_EQ(bus.Sent(16), (std::vector<uint32_t>{0}));
    }
}

TEST_F(GcImtStand, TheWaitForTheStepCountCanBeCancelledAndGivesUp) {
    {
        CImtStandRun run(*imt, flap.get());
        wxString error;
        ASSERT_TRUE(run.Start(error));
        int pumps = 0;
        // The callback returns false on its third call, which ends the wait at once. It never
        // settles the bus, so the step count cannot arrive first.
        EXPECT_EQ(run.WaitForSteps([&] { return ++pumps < 3; }), CImtStandRun::Wait::Cancelled);
    }
    // Cancelled: the run command is back at 0.
    EXPECT_EQ(imt->GetStandFlagParam().GetInt(), 0);
    {
        CImtStandRun run(*imt, flap.get());
        wxString error;
        ASSERT_TRUE(run.Start(error));
        const uint64_t from = host.MonotonicMs();
        // The wait measures its limit on the host's clock, so the callback has to advance it, here
        // by 50 ms a call. The upper bound below allows a few such calls past the limit.
        EXPECT_EQ(run.WaitForSteps([&] {
            host.Advance(50);
            return true;
        }),
                  CImtStandRun::Wait::TimedOut);
        EXPECT_GE(host.MonotonicMs() - from, CImtStandRun::kStepsTimeoutMs);
        EXPECT_LT(host.MonotonicMs() - from, CImtStandRun::kStepsTimeoutMs + 200);
    }
    EXPECT_EQ(imt->GetStandFlagParam().GetInt(), 0);
}

}  // namespace
