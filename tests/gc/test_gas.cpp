// The gas regulators: the gas programme's values and maximum, its registry
// and method-file forms, the channel's modes, set points and texts, the
// supply check and readiness on the host's clock, the over-pressure fault,
// the periodic work against a driver, and the carrier-gas formulas checked
// against an independent computation.
#include <gtest/gtest.h>

#include <sstream>

#include "base/Archive.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/DeviceErrorList.h"
#include "gc/ModulBus.h"
#include "gc/QuarlenModulHost.h"
#include "gc/QuarlenTermostat.h"
#include "helpers/FakeDevices.h"
#include "helpers/RunProcess.h"
#include "helpers/TestHost.h"

namespace {

using DevGas2 = CQuarlenParts::DevGas2;
using GasChannel = CQuarlenParts::GasChannel;
using GasProgramm = CQuarlenParts::GasProgramm;
using W = CQueueRig;

// The copies take no bounds from the arrays, so a caller may pass at most seven set points, seven
// hold times and six rates. A shorter list leaves the rest of the programme at its defaults, which
// is how the cases below get a rate of 0 after the last ramp they name.
GasProgramm Programm(std::vector<float> p, std::vector<float> t, std::vector<float> v) {
    GasProgramm g;
    std::copy(p.begin(), p.end(), g.m_setpoint.begin());
    std::copy(t.begin(), t.end(), g.m_hold.begin());
    std::copy(v.begin(), v.end(), g.m_rate.begin());
    return g;
}

// A gas module whose channels answer the maximum pressure 5.1 kgf/cm2.
std::shared_ptr<DevGas2> AddGas(CModulBus& bus, uint8_t address, uint32_t modificator = 0, uint32_t version = 0x0805) {
    // The answers are scripted before the module is added, because the tests look at channel state
    // right after Add without another exchange. Both channels use the same parameter number, the
    // second one shifted by kChannel1Base.
    for (const int base : {0, DevGas2::kChannel1Base})
        bus.values[{address, base + GasChannel::ParMaxPressure}] = W::W(5.1f);
    return std::static_pointer_cast<DevGas2>(bus.Add(address, modificator, version));
}

// Each level is held for its time and then left on a ramp whose rate is a size without a sign, the
// direction coming from the next level. A rate of 0 ends the programme at the level reached, so
// later levels count neither in the value nor in the maximum.
TEST(GcGas, ProgrammeValuesAndMaximum) {
    struct Case {
        const char* name;
        GasProgramm p;
        std::vector<std::pair<double, float>> at;  // minutes, value
        float max;
    };
    // In the rising case P1 = 1 holds for 2 minutes, then 0.5 per minute needs 4 minutes to reach
    // 3, so 2.5 minutes give 1 + 0.5 * 0.5 = 1.25 and the ramp ends at 6. In the single-precision
    // case 0.1000001 lies about 9.85e-8 past 0.1f, which at a rate of 1e6 adds 0.0985; a boundary
    // at the double 0.1 would give 1.1.
    const Case cases[] = {
        {"rising, then P2 for ever",
         Programm({1, 3}, {2, 1}, {0.5f, 0}),
         {{0, 1}, {1.999, 1}, {2, 1}, {2.5, 1.25f}, {5.999, 2.9995f}, {6, 3}, {7, 3}, {1e4, 3}},
         3},
        {"falling from the start", Programm({5, 1}, {0}, {2}), {{0, 5}, {1, 3}, {1.999, 1.002f}, {2, 1}, {50, 1}}, 5},
        {"every rate 0 holds P1", Programm({4, 9, 20}, {1, 1}, {}), {{0, 4}, {1, 4}, {100, 4}}, 4},
        {"the ramp to P7 ends in P7, t7 unused",
         Programm({1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 50}, {1, 1, 1, 1, 1, 1}),
         {{0.5, 1}, {1.5, 1.5f}, {2.5, 2}, {11.5, 6.5f}, {12, 7}, {13, 7}, {100, 7}},
         7},
        // The boundary 0.1 is the single-precision 0.1f, just above the double 0.1.
        {"boundaries in single precision", Programm({1, 2}, {0.1f}, {1e6f}), {{0.1, 1}, {0.1000001, 1.0985f}}, 2},
        {"a non-positive P1 counts 0 in the maximum", Programm({-2, -1}, {1}, {1}), {{0, -2}, {1.5, -1.5f}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy is evaluated because the table is const while the programme remembers the value
        // it computed last.
        GasProgramm p = c.p;
        for (const auto& [t, v] : c.at) {
            EXPECT_NEAR(p.GetValueAt(t), v, 1e-4) << "t = " << t;
            // GetCurrentValue returns the result of the last GetValueAt. The line above has
            // already evaluated this same t, so the order in which the two arguments are computed
            // does not matter.
            EXPECT_EQ(p.GetCurrentValue(), p.GetValueAt(t));
        }
        EXPECT_FLOAT_EQ(p.GetMaxValue(), c.max);
    }
}

// The two stored forms differ in precision. The registry holds whole thousandths and so rounds,
// while the method block holds the floats themselves and gives them back exactly.
TEST(GcGas, ProgrammeInTheRegistryAndInTheMethodBlock) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    GasProgramm p = Programm({0.1234f, 2, 3, 4, 5, 6, 7.5f}, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 0.0015f});
    // The code is part of the registry value names, so it has to be set before saving, and the
    // reading programme needs the same code to find the values.
    p.m_code = 1064;
    p.SaveToRegistry(key);
    // Values are stored as thousandths rounded to the nearest: 0.1234 becomes 123 and loads as
    // 0.123, and the rate 0.0015 becomes 2 and loads as 0.002.
    EXPECT_EQ(RegReadDword(key, "GaseProgramm_1064_P1", 0), 123u);
    EXPECT_EQ(RegReadDword(key, "GaseProgramm_1064_V67", 0), 2u);
    GasProgramm back;
    back.m_code = 1064;
    back.LoadFromRegistry(key);
    EXPECT_FLOAT_EQ(back.m_setpoint[0], 0.123f);
    EXPECT_FLOAT_EQ(back.m_setpoint[6], 7.5f);
    EXPECT_FLOAT_EQ(back.m_hold[6], 7.0f);
    EXPECT_FLOAT_EQ(back.m_rate[5], 0.002f);

    // Nothing is saved under code 64, so this load shows the defaults. Set points and hold times
    // fall back to a few thousandths and not to 0; the rates do fall back to 0, which makes the
    // default programme stay at its first level.
    GasProgramm empty;
    empty.m_code = 64;
    empty.LoadFromRegistry(key);
    EXPECT_EQ(empty.m_setpoint, (std::array<float, 7>{0.001f, 0.002f, 0.003f, 0.003f, 0.003f, 0.003f, 0.003f}));
    EXPECT_EQ(empty.m_hold, (std::array<float, 7>{0.001f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f, 0.002f}));
    EXPECT_EQ(empty.m_rate, (std::array<float, 6>{}));

    // The method block: all twenty values and the code are stored; an older
    // schema reads the first seven (from 46) or nothing (45 and older).
    CArchive out;
    p.Serialize(out, 90);
    const std::vector<uint8_t> bytes = out.TakeBytes();
    // Twenty floats of 4 bytes and the 4-byte code make 84 bytes.
    ASSERT_EQ(bytes.size(), 84u);
    for (const int schema : {50, 45}) {
        SCOPED_TRACE(schema);
        // Filling the target with 9 beforehand makes a field that the reader left alone
        // distinguishable from one it read. The seven values of the shorter form are three set
        // points, two hold times and two rates, so index 3 of the set points and index 2 of the
        // others must still be 9.
        GasProgramm before = Programm({9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9});
        GasProgramm in = before;
        CArchive ar(bytes);
        in.Serialize(ar, schema);
        const bool read = schema > 45;
        EXPECT_EQ(in.m_setpoint[0], read ? p.m_setpoint[0] : 9.0f);
        EXPECT_EQ(in.m_setpoint[2], read ? 3.0f : 9.0f);
        EXPECT_EQ(in.m_hold[1], read ? 2.0f : 9.0f);
        EXPECT_EQ(in.m_rate[1], read ? 2.0f : 9.0f);
        EXPECT_EQ(in.m_setpoint[3], 9.0f);
        EXPECT_EQ(in.m_hold[2], 9.0f);
        EXPECT_EQ(in.m_rate[2], 9.0f);
        // The block was written with code 1064, yet under these schemas the code is not read and
        // the target keeps its own.
        EXPECT_EQ(in.m_code, GasProgramm::kDefaultCode);
    }
}

TEST(GcGas, WhatAModuleBindsAndItsStatusSlots) {
    CModulBus bus;
    auto carrier = AddGas(bus, 65);
    auto hydrogen = AddGas(bus, 70);
    // Status slots go two to a module, counted from address 64: address 65 gives (65 - 64) * 2 = 2
    // and 3, address 70 starts at 12.
    EXPECT_EQ(carrier->GetChannel(0).GetStatusSlot(), 2);
    EXPECT_EQ(carrier->GetChannel(1).GetStatusSlot(), 3);
    EXPECT_EQ(hydrogen->GetChannel(0).GetStatusSlot(), 12);
    // The programme code of a second channel is 1000 plus the module's address, which keeps its
    // registry names apart from those of other modules.
    EXPECT_EQ(hydrogen->GetChannel(1).GetProgramm().m_code, 1070);
    EXPECT_TRUE(carrier->GetChannel(1).IsCarrierGas());
    EXPECT_TRUE(hydrogen->GetChannel(0).IsHydrogenAir());
    std::vector<int> numbers;
    for (const auto* p : bus.rig.queue.GetParams())
        if (p->GetAddress() == 65 && p->GetNumber() < 16380) numbers.push_back(p->GetNumber());
    std::sort(numbers.begin(), numbers.end());
    // Channel 1 repeats the numbers of channel 0 with 8192 added, for example 8193 for 1 and 8235
    // for 43. Number 33 appears once, without a counterpart at 8225.
    EXPECT_EQ(numbers, (std::vector<int>{1, 5, 6, 10, 14, 33, 35, 40, 43, 8193, 8197, 8198, 8202, 8206, 8227, 8232, 8235}));
    // A set point's and the outlet pressure's changes do not restart the pass.
    GasChannel& c = carrier->GetChannel(0);
    // The pass is restarted here, before the changes, so that the frames compared below show what
    // the setters alone cause. SetMode(0) adds no frame, which leaves exactly the two writes.
    bus.rig.queue.Restart();
    c.SetMode(0);
    c.SetSetpoint(12.5f);
    c.SetOutletPressureSetpoint(1.25f);
    EXPECT_EQ(bus.Frames(), (std::vector<CGcFrame>{BuildRequestFrame(65, 1, true, W::W(12.5f)),
                                                  BuildRequestFrame(65, 14, true, W::W(1.25f))}));
    // Firmware below 0x1906 and 0x1801 has no forced valve voltage nor maximum pressure.
    carrier->DropUnsupportedParams(&bus.rig.queue);
    numbers.clear();
    for (const auto* p : bus.rig.queue.GetParams())
        if (p->GetAddress() == 65 && (p->GetNumber() & 0x1FFF) >= 35 && p->GetNumber() < 16380)
            numbers.push_back(p->GetNumber());
    EXPECT_EQ(numbers, (std::vector<int>{43, 8235}));
}

TEST(GcGas, ModesSetPointsAndTexts) {
    CModulBus bus;
    auto gas = AddGas(bus, 64);
    GasChannel& c = gas->GetChannel(0);
    bus.Frames();

    struct Case {
        int mode;
        float deviceMode;
        bool derivedOnly;
        const char* name;
        const char* units;
    };
    // Several modes share one regulation in the device: the pressure and velocity modes 1, 2 and 5
    // run as device mode 1, the flow modes as 0 and the inlet-pressure mode as 5. The difference
    // between modes of one group lies in how the host derives the set point and which units it
    // shows.
    const Case cases[] = {{0, 0, false, "Q", "см3/мин"},       {1, 1, false, "Pout", "кгс/см2"},
                          {2, 1, false, "V", "см/сек"},        {5, 1, false, "Vпрог", "см/сек"},
                          {6, 0, true, "Q*2", "см3/мин"},      {17, 0, true, "Q/2.3", "см3/мин"},
                          {18, 5, false, "Pin", "кгс/см2"},    {15, 0, false, "D", "см3/мин"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        c.SetMode(static_cast<float>(k.mode));
        EXPECT_EQ(c.GetMode(), k.mode);
        EXPECT_EQ(c.GetDeviceModeParam().GetFloat(), k.deviceMode);
        EXPECT_EQ(GetGasModeName(k.mode), U(k.name));
        EXPECT_EQ(GetGasUnitsName(k.mode), U(k.units));
        // A derived-only set point is not sent as asked; the others are.
        const float sent = c.GetSentSetpoint();
        c.GetSetpointParam().SetFloat(sent + 7.0f);
        EXPECT_EQ(c.GetSentSetpoint(), k.derivedOnly ? sent : sent + 7.0f);
    }
    EXPECT_EQ(GetGasModeName(19), U("НеизвестныйРежим-19"));

    // Texts of the measured value and the set point by mode.
    c.SetPoutMeasured(1.5f);
    c.SetFlowMeasured(30.0f);
    c.SetMode(1);
    c.SetSetpoint(1.25f);
    EXPECT_EQ(c.GetMeasuredText(), "1.500");
    EXPECT_EQ(c.GetSetpointText(), "1.250");
    // In mode 1 SetSetpoint lands in the outlet pressure set point, so both getters see the same
    // 1.25.
    EXPECT_FLOAT_EQ(c.GetOutletPressureSetpoint(), 1.25f);
    c.SetMode(0);
    EXPECT_EQ(c.GetMeasuredText(), "30.0");
    c.SetMode(3);  // the programmed modes take no set point
    c.SetSetpoint(99.0f);
    EXPECT_NE(c.GetSetpoint(), 99.0f);

    // Velocity: the outlet pressure is written for the velocity at the
    // column temperature; an unreachable velocity writes 0.
    c.SetGasType(1);
    c.SetColumnId(0.32f);
    c.SetColumnLen(30.0f);
    c.SetMode(2);
    c.SetSetpoint(30.0f);
    const double p = c.GetOutletPressureSetpoint();
    EXPECT_GT(p, 0.1);
    // The pressure is fed back through the forward formula and must give the 30 asked for. No
    // column temperature has been set on this channel, and the viscosity is taken at 20 degrees.
    EXPECT_NEAR(ComputeLinearVelocity(0.32, GetGasViscosity(1, 20.0), 30.0, p), 30.0, 1e-2);
    // The measured velocity is derived from the measured outlet pressure. Reporting the computed
    // pressure as measured therefore has to show about 30 again.
    c.SetPoutMeasured(static_cast<float>(p));
    EXPECT_NEAR(c.GetCurrentMeasured(), 30.0f, 1e-2);
    c.SetSetpoint(1e5f);
    EXPECT_EQ(c.GetOutletPressureSetpoint(), 0.0f);
}

TEST(GcGas, IndicatingChannelsAndTheEconomyCap) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));

    CModulBus bus;
    // The flag has to be scripted before the module is added, since the channel already counts as
    // off directly afterwards. From then on a requested mode is replaced by 13 and the device mode
    // stays 0, so the saved settings contain 13 as well.
    bus.values[{64, GasChannel::ParFlags}] = GasChannel::kFlagIndicator;
    auto gas = AddGas(bus, 64);
    GasChannel& c = gas->GetChannel(0);
    EXPECT_TRUE(c.IsOff());
    for (const float mode : {0.0f, 3.0f, 18.0f}) {
        c.SetMode(mode);
        EXPECT_EQ(c.GetMode(), 13.0f);
        EXPECT_EQ(c.GetDeviceModeParam().GetFloat(), 0.0f);
    }
    gas->SaveSettings(key);
    EXPECT_EQ(RegReadDword(key, "GaseRezhim_64_6", 0), 13u);

    // Leaving the economy mode clears the cap and sends the flow asked for.
    GasChannel& e = gas->GetChannel(1);
    e.SetMode(14);
    e.SetSetpoint(30.0f);
    e.GetSetpointParam().SetCap(true);
    // The set point 30 and the cap are both applied before the frames are collected, and a single
    // write with the capped 10 goes out. Collecting the frames also empties the record, so the
    // next comparison sees the write of 30 alone.
    EXPECT_EQ(bus.Frames(), (std::vector<CGcFrame>{BuildRequestFrame(64, 8193, true, W::W(10.0f))}));
    e.SetMode(0);
    EXPECT_EQ(bus.Frames(), (std::vector<CGcFrame>{BuildRequestFrame(64, 8193, true, W::W(30.0f))}));
    // 25 is above the capped flow of 10, so its being sent unchanged proves that the cap has
    // really gone and not just been lifted for one write.
    e.GetSetpointParam().SetFloat(25.0f);
    EXPECT_EQ(e.GetSentSetpoint(), 25.0f);

    // Flag value 1 lets the checks pass the channel over on firmware above 0x1000 only.
    for (const uint32_t version : {0x1000u, 0x1001u}) {
        SCOPED_TRACE(version);
        // The two firmware versions live on one bus, so each module gets an address of its own.
        const uint8_t a = version == 0x1000u ? 65 : 66;
        bus.values[{a, GasChannel::ParFlags}] = GasChannel::kFlagModuleFeature;
        const auto module = AddGas(bus, a, 0, version);
        GasChannel& f = module->GetChannel(0);
        const bool feature = version > 0x1000;
        // The same flag value is ignored on firmware 0x1000 and honoured on 0x1001. With it
        // honoured, an inlet pressure of 9 over a maximum of 5.1 neither blocks readiness nor adds
        // a fault.
        EXPECT_EQ(f.IsModuleFeature(), feature);
        f.SetSetpoint(20.0f);
        f.SetPinMeasured(9.0f);  // above the maximum pressure
        uint32_t bits = 0;
        EXPECT_EQ(f.IsReady(bits), feature);
        CDeviceErrorList errors;
        errors.SetLog(&bus.rig.log.log);
        module->CheckErrors(errors);
        EXPECT_EQ(errors.GetFaults().size(), feature ? 0u : 1u);
    }
}

TEST(GcGas, RegistryDefaultsAndRoundTrip) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    {
        CModulBus bus;
        auto hydrogen = AddGas(bus, 68);
        // Nothing has been saved yet, so these are the defaults, and they depend on the module's
        // address and channel: at 68 the channels start with gas types 3 and 4 and modes 6 and 0,
        // at 64 channel 0 starts with gas type 0 and mode 0.
        hydrogen->LoadSettings(key);
        EXPECT_EQ(hydrogen->GetChannel(0).GetGasType(), 3);
        EXPECT_EQ(hydrogen->GetChannel(0).GetMode(), 6.0f);
        EXPECT_EQ(hydrogen->GetChannel(1).GetGasType(), 4);
        EXPECT_EQ(hydrogen->GetChannel(1).GetMode(), 0.0f);
        EXPECT_FLOAT_EQ(hydrogen->GetChannel(1).GetFlowTolerance(), 1.0f);
        EXPECT_TRUE(hydrogen->GetChannel(1).IsCheckGas());
        auto carrier = AddGas(bus, 64);
        carrier->LoadSettings(key);
        EXPECT_EQ(carrier->GetChannel(0).GetGasType(), 0);
        EXPECT_EQ(carrier->GetChannel(0).GetMode(), 0.0f);
    }
    {
        CModulBus bus;
        auto gas = AddGas(bus, 65);
        GasChannel& c = gas->GetChannel(1);
        c.SetGasType(2);
        c.SetSetpoint(42.5f);
        c.SetFlowTolerance(0.5f);
        c.SetPressureTolerance(0.02f);
        c.SetOutletPressureSetpoint(1.5f);
        c.SetInletPressureSetpoint(2.5f);
        c.SetColumnId(0.53f);
        c.SetColumnLen(25.0f);
        c.SetTargetVelocity(35.0f);
        // The programme passed in carries the default code, but the channel keeps its own. It is
        // saved as 1065 and still reports 1065 after loading.
        c.SetProgramm(Programm({10, 20}, {1, 2}, {5}));
        c.SetRoleName(U("Носитель"));
        c.SetCoefficientOfDiv(20.0f);
        // The mode comes last because the programmed modes take no set point; with mode 3 set
        // earlier the 42.5 would be refused.
        c.SetMode(3);
        gas->SaveSettings(key);
    }
    EXPECT_EQ(RegReadDword(key, "GaseType_65_8197", 9), 2u);
    // Written after the save and before the load, so the loading channel meets a value that saving
    // did not produce.
    RegWriteDword(key, "IsCheckGas_65_8197", 7);  // anything but 1 switches the check off
    EXPECT_EQ(RegReadDword(key, "GaseProgramm_1065_P2", 0), 20000u);
    // A fresh bus and module, so what the getters return below can come from the registry alone.
    CModulBus bus;
    auto gas = AddGas(bus, 65);
    gas->LoadSettings(key);
    GasChannel& c = gas->GetChannel(1);
    EXPECT_EQ(c.GetGasType(), 2);
    EXPECT_FLOAT_EQ(c.GetSetpoint(), 42.5f);
    EXPECT_FLOAT_EQ(c.GetFlowTolerance(), 0.5f);
    EXPECT_FLOAT_EQ(c.GetPressureTolerance(), 0.02f);
    EXPECT_FLOAT_EQ(c.GetOutletPressureSetpoint(), 1.5f);
    EXPECT_FLOAT_EQ(c.GetInletPressureSetpoint(), 2.5f);
    EXPECT_FLOAT_EQ(c.GetColumnId(), 0.53f);
    EXPECT_FLOAT_EQ(c.GetColumnLen(), 25.0f);
    EXPECT_FLOAT_EQ(c.GetTargetVelocity(), 35.0f);
    EXPECT_EQ(c.GetRoleName(), U("Носитель"));
    EXPECT_FLOAT_EQ(c.GetCoefficientOfDiv(), 20.0f);
    EXPECT_EQ(c.GetMode(), 3.0f);
    EXPECT_FLOAT_EQ(c.GetProgramm().m_setpoint[1], 20.0f);
    EXPECT_EQ(c.GetProgramm().m_code, 1065);
    EXPECT_FALSE(c.IsCheckGas());
}

// The gas check combines a low flow with a high valve voltage that lasts. The clock is advanced by
// hand, which allows the delay to be tested to the millisecond.
TEST(GcGas, SupplyCheckReadinessAndOverPressure) {
    CTestHost host;
    struct Case {
        uint32_t version;
        bool lacks;  // the valve voltage 8.5 V is above the limit
    };
    for (const Case& k : {Case{0x1000, true}, Case{0x1001, false}}) {
        SCOPED_TRACE(k.version);
        CModulBus bus;
        auto gas = AddGas(bus, 64, 0, k.version);
        GasChannel& c = gas->GetChannel(0);
        c.SetSetpoint(20.0f);
        c.SetFlowMeasured(1.5f);
        c.SetValveVoltage(8.5f);
        uint32_t bits = 0;
        // The first call meets the bad state and the delay runs from this moment. At exactly 30000
        // ms the supply still passes; one millisecond later it fails and sets the bit.
        EXPECT_TRUE(c.CheckSupply(bits));
        host.Advance(30000);
        EXPECT_TRUE(c.CheckSupply(bits));
        EXPECT_EQ(bits, 0u);
        host.Advance(1);
        EXPECT_EQ(c.CheckSupply(bits), !k.lacks);
        EXPECT_EQ(bits, k.lacks ? GasChannel::kNoGasBit : 0u);
        // The bits are only added to by the checks, so they are cleared before each new question.
        bits = 0;
        EXPECT_EQ(c.IsReady(bits), false);  // flow 1.5 is far from 20 anyway
        EXPECT_EQ(bits, k.lacks ? GasChannel::kNoGasBit : 0u);
        // The gas comes back: the latch clears and the delay starts again.
        c.SetFlowMeasured(19.95f);
        bits = 0;
        EXPECT_TRUE(c.IsReady(bits));
        c.SetFlowMeasured(1.5f);
        EXPECT_TRUE(c.CheckSupply(bits));
        EXPECT_EQ(bits, 0u);
        // Without the gas check the channel is always ready.
        c.SetCheckGas(false);
        EXPECT_TRUE(c.IsReady(bits));
        // Twice the delay passes with the flow still at 1.5, so with the check left on firmware
        // 0x1000 would fail here.
        host.Advance(60000);
        EXPECT_TRUE(bus.list.AreGasSuppliesOk(bits));
        EXPECT_EQ(bits, 0u);
    }

    // Inlet pressure above the maximum: the supply fails at once with no
    // bit, and the module reports fault 87.
    CModulBus bus;
    auto gas = AddGas(bus, 64);
    GasChannel& c = gas->GetChannel(1);
    c.SetSetpoint(10.0f);
    c.SetPinMeasured(5.5f);
    uint32_t bits = 0;
    // No time is advanced before this call: 5.5 over the maximum of 5.1 needs no delay. The bits
    // stay 0, so a caller must look at the returned value and not at the bits alone.
    EXPECT_FALSE(bus.list.AreGasSuppliesOk(bits));
    EXPECT_EQ(bits, 0u);
    CDeviceErrorList errors;
    errors.SetLog(&bus.rig.log.log);
    gas->CheckErrors(errors);
    ASSERT_EQ(errors.GetFaults().size(), 1u);
    EXPECT_EQ(errors.GetFaults()[0].GetCode(), 87);
    EXPECT_EQ(errors.GetFaults()[0].GetText(),
              U(" Газ \"Азот\" давление 5.500 кгс/см2, максимально допустимое 5.100 кгс/см2."));
    // A channel with a zero set point counts as ready in its module.
    c.SetSetpoint(0.0f);
    // Both channels are set to 0 because the question goes to the module as a whole. The inlet
    // pressure is still 5.5, which shows that a zero set point outweighs it for readiness.
    gas->GetChannel(0).SetSetpoint(0.0f);
    EXPECT_TRUE(gas->IsReady(bits));
}

TEST(GcGas, ReadinessByModeAndTheFlowLimit) {
    CModulBus bus;
    auto gas = AddGas(bus, 64);
    GasChannel& c = gas->GetChannel(0);
    struct Case {
        const char* name;
        int mode;
        float setpoint, flow, pout, pin;
        float flowLimit;
        bool ready;
        uint32_t bits;
    };
    // The tolerances are 0.1 for flow and 0.05 for pressure. 20.1f minus 20 is slightly more than
    // 0.1, so that row lies just outside. A flow limit of 0 means no limit, and a flow equal to
    // the limit already counts as reaching it.
    const Case cases[] = {
        {"flow within 0.1", 0, 20, 20.05f, 0, 0, 0, true, 0},
        {"flow off by 0.1", 0, 20, 20.1f, 0, 0, 0, false, 0},
        {"outlet pressure within 0.05", 1, 1.0f, 0, 1.04f, 0, 0, true, 0},
        {"outlet pressure off", 1, 1.0f, 0, 1.06f, 0, 0, false, 0},
        {"flow at the limit of a pressure mode", 1, 1.0f, 30, 1.0f, 0, 30, false, GasChannel::kFlowLimitBit},
        {"flow below the limit", 1, 1.0f, 29, 1.0f, 0, 30, true, 0},
        {"inlet pressure", 18, 2.0f, 0, 0, 2.01f, 30, true, 0},
        {"a zero target is ready", 18, 0, 0, 0, 1, 0, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // One channel serves all rows, so each row sets every input again. The mode goes first,
        // because SetSetpoint stores its value according to the current mode.
        c.SetMode(static_cast<float>(k.mode));
        c.SetSetpoint(k.setpoint);
        c.SetFlowMeasured(k.flow);
        c.SetPoutMeasured(k.pout);
        c.SetPinMeasured(k.pin);
        c.SetFlowLimit(k.flowLimit);
        uint32_t bits = 0;
        EXPECT_EQ(c.IsReady(bits), k.ready);
        EXPECT_EQ(bits, k.bits);
    }
}

// A driver with the host interface the modules read: its state, the start
// of the analysis, the zones and the module list.
class CGasDriver : public CTestDevice, public CQuarlenParts::ModulHost {
public:
    uint64_t GetAnalysisStartMs() const override { return start; }
    CQuarlenParts::TermostatSet* GetTermostatSet() override { return &zones; }
    CQuarlenParts::ModulList* GetModulList() override { return list; }

    // In milliseconds on the host's monotonic clock; the programme time is the distance from here
    // to now.
    uint64_t start = 0;
    CQuarlenParts::TermostatSet zones;
    // Not owned. It points at the list of the test's bus, which is declared before the driver and
    // so outlives it.
    CQuarlenParts::ModulList* list = nullptr;
};

TEST(GcGas, ProcessFollowsTheProgrammeAndTheSplitFlow) {
    CTestHost host;
    CModulBus bus;
    auto gas = AddGas(bus, 64);
    CGasDriver driver;
    driver.list = &bus.list;
    driver.zones.GetZone(0)->SetMeasuredTemp(150.0f);
    GasChannel& c = gas->GetChannel(0);
    c.SetProgramm(Programm({10, 30}, {1}, {10}));
    c.SetMode(3);
    // The device gets the highest value of the whole programme, 30, and not the 10 in force at the
    // start.
    EXPECT_EQ(c.GetMaxProgramFlowParam().GetFloat(), 30.0f);

    driver.start = host.MonotonicMs();
    // P1 = 10 holds for 1 minute and the ramp adds 10 per minute, so 1.5 minutes give 10 + 0.5 *
    // 10 = 15.
    host.Advance(90000);  // 1.5 minutes into the analysis
    struct Step {
        int state;
        float value;
    };
    // In states 6 and 14 the set point follows the analysis clock; in 15 and 5 it returns to P1
    // although the clock stands at the same 1.5 minutes. The column temperature is taken over from
    // zone 0 in all four.
    for (const Step& s : {Step{6, 15.0f}, Step{14, 15.0f}, Step{15, 10.0f}, Step{5, 10.0f}}) {
        SCOPED_TRACE(s.state);
        driver.state = s.state;
        gas->Process(driver);
        EXPECT_FLOAT_EQ(c.GetSetpoint(), s.value);
        EXPECT_FLOAT_EQ(c.GetCurrentSetpoint(), s.value);
        EXPECT_FLOAT_EQ(c.GetColumnTemperature(), 150.0f);
    }

    // Mode 15 on channel 1: split coefficient times the column flow of gas
    // channel 0 at the oven's set temperature.
    c.SetMode(1);
    c.SetOutletPressureSetpoint(1.2f);
    c.SetGasType(1);
    c.SetColumnId(0.32f);
    c.SetColumnLen(30.0f);
    driver.zones.GetColumnOven()->GetT1().TurnOn();
    // The oven's set 100 differs from the 150 measured in zone 0, so the expected flow shows which
    // of the two temperatures is used.
    driver.zones.GetColumnOven()->GetT1().SetFloat(100.0f);
    GasChannel& split = gas->GetChannel(1);
    split.SetMode(15);
    split.SetCoefficientOfDiv(20.0f);
    gas->Process(driver);
    const double flow = ComputeColumnFlow(0.32, GetGasViscosity(1, 100.0), 30.0, 1.2f, 100.0);
    EXPECT_NEAR(split.GetSetpoint(), 20.0 * flow, 1e-3);
    // The preceding channel in a flow mode gives no column flow.
    c.SetMode(0);
    gas->Process(driver);
    EXPECT_EQ(split.GetSetpoint(), 0.0f);
}

// The script writes the formulas out again in another language, so an error in the C++ code is not
// copied into the expected numbers. In it p counts above the outlet pressure in units of it, hence
// (p + 1) * Pa, and d / 20 turns a diameter in millimetres into a radius in centimetres.
TEST(GcGas, CarrierGasFormulasAgreeWithAnIndependentComputation) {
    const char* script =
        "import math\n"
        "Pa = 1013000.0\n"
        "visc = {0: (2.104571e-12, 3.551964e-07, 1.769092e-04), 3: (1.958458e-11, 1.809187e-07, 9.543821e-05)}\n"
        "for gas in (0, 3):\n"
        "  for T in (40.0, 250.0):\n"
        "    a, b, c = visc[gas]\n"
        "    eta = a * T * T + b * T + c\n"
        "    for d, length in ((0.25, 30.0), (0.53, 15.0)):\n"
        "      for p in (0.5, 2.0):\n"
        "        Pi = (p + 1.0) * Pa\n"
        "        r = d / 20.0\n"
        "        L = length * 100.0\n"
        "        u = 3 * r**2 * (Pi**2 - Pa**2)**2 / (32 * eta * L * (Pi**3 - Pa**3))\n"
        "        F = 60 * math.pi * r**4 / (16 * eta * L) * (Pi**2 - Pa**2) / Pa * 298.15 / (T + 273.15)\n"
        "        print(gas, T, d, length, p, repr(eta), repr(u), repr(F))\n";
    std::string output;
    // The script prints with repr, which keeps full double precision; without it the relative
    // tolerance of 1e-12 could not hold.
    ASSERT_EQ(RunProcess({TALVERO_PYTHON, "-c", script}, &output), 0) << output;
    std::istringstream lines(output);
    int gas = 0, count = 0;
    double T, d, length, p, eta, u, F;
    while (lines >> gas >> T >> d >> length >> p >> eta >> u >> F) {
        SCOPED_TRACE(count);
        ++count;
        EXPECT_NEAR(GetGasViscosity(gas, T), eta, eta * 1e-12);
        const double v = GetGasViscosity(gas, T);
        EXPECT_NEAR(ComputeLinearVelocity(d, v, length, p), u, u * 1e-9);
        EXPECT_NEAR(ComputeColumnFlow(d, v, length, p, T), F, F * 1e-9);
        // The pressure found for the velocity of a pressure is that pressure.
        EXPECT_NEAR(ComputePressureForVelocity(d, v, length, u), p, 1e-5);
    }
    // Two gases, two temperatures, two columns and two pressures make 16 lines. The loop ends
    // silently at the first line it cannot parse, so this count is what notices a short or broken
    // output.
    EXPECT_EQ(count, 16);
    // A velocity that cannot be reached gives pressure 0, and an unknown gas type gives viscosity
    // 1, so neither function needs an error path.
    EXPECT_EQ(ComputePressureForVelocity(0.25, GetGasViscosity(1, 20.0), 30.0, 1e4), 0.0);
    EXPECT_EQ(GetGasViscosity(9, 100.0), 1.0);
    EXPECT_FLOAT_EQ(GetGasViscosity(4, 100.0), 1.031 * GetGasViscosity(0, 100.0));
    EXPECT_EQ(GetGasName(4), U("Воздух"));
    EXPECT_EQ(GetGasName(6), "Unknown");
}

}  // namespace

namespace {

// The options' access level for a test, restored afterwards.
class CAccessLevelScope {
public:
    // The old level is saved in the initialiser list, which runs before the body changes it. The
    // destructor puts it back even when a failed ASSERT leaves the test early.
    explicit CAccessLevelScope(int level) : m_saved(GetProgrammSetup().GetAccessLevel()) {
        GetProgrammSetup().SetAccessLevel(level);
    }
    ~CAccessLevelScope() { GetProgrammSetup().SetAccessLevel(m_saved); }
    CAccessLevelScope(const CAccessLevelScope&) = delete;
    CAccessLevelScope& operator=(const CAccessLevelScope&) = delete;

private:
    int m_saved;
};

TEST(GcGas, TheModuleListsGasWrappers) {
    CModulBus bus;
    // On a list without gas modules the getters answer with fixed values and the setters do
    // nothing, so callers need no check of their own.
    EXPECT_EQ(bus.list.GetGasFactor(0), 1.0f);
    EXPECT_EQ(bus.list.GetGasPressureLimit(), 0.05f);
    EXPECT_EQ(bus.list.GetGasFlow(0), 0.0f);
    EXPECT_EQ(bus.list.GetGasSetpoint(0), 0.0f);
    EXPECT_TRUE(bus.list.GetGasChannelTitle(0).empty());
    bus.list.SetGasMeasurements(0, 1, 2, 3, 4);  // nothing to store into
    bus.list.SetGasSetpoint(0, 5);

    // The level is raised before the modules are added, because the parameters they bind depend on
    // it.
    CAccessLevelScope level(5);
    auto gas = AddGas(bus, 64, 0, 0x3000);
    auto indicator = AddGas(bus, 69, 31000);
    bus.list.SetGasFactor(0.3f);
    bus.list.SetGasPressureLimit(0.02f);
    // Gas channels are numbered through the modules in the order of the list, two to each: 0 and 1
    // belong to address 64, 2 and 3 to the indicator module at 69. Index 3 here and index 2 below
    // therefore reach the second module.
    EXPECT_FLOAT_EQ(bus.list.GetGasFactor(3), 0.3f);
    EXPECT_FLOAT_EQ(indicator->GetChannel(1).GetPressureTolerance(), 0.02f);
    bus.list.SetGasMeasurements(2, 11.5f, 6.5f, 2.25f, 1.75f);
    EXPECT_EQ((std::vector<float>{bus.list.GetGasFlow(2), bus.list.GetGasValveVoltage(2), bus.list.GetGasPin(2),
                                  bus.list.GetGasPout(2)}),
              (std::vector<float>{11.5f, 6.5f, 2.25f, 1.75f}));
    gas->GetChannel(1).SetMode(1);
    bus.list.SetGasSetpoint(1, 1.5f);
    EXPECT_FLOAT_EQ(gas->GetChannel(1).GetOutletPressureSetpoint(), 1.5f);
    EXPECT_FLOAT_EQ(bus.list.GetGasSetpoint(1), 1.5f);
    gas->GetChannel(1).SetRoleName(U("Носитель"));
    EXPECT_EQ(bus.list.GetGasChannelTitle(1), U("2. Носитель"));
    // Indicator channels have a numbering of their own, so index 1 is the second channel of the
    // module at 69 and index 2 is already past the end.
    EXPECT_EQ(bus.list.GetIndicatorChannel(1).get(), &indicator->GetChannel(1));
    EXPECT_EQ(bus.list.GetIndicatorChannel(2), nullptr);
    // Drops the frames caused by the settings above, so that the comparison further down sees the
    // commands alone.
    bus.Frames();

    // At access level 5 the service parameters, the calibration commands and
    // the module's command 36 are exchanged.
    std::vector<int> numbers;
    for (const auto* p : bus.rig.queue.GetParams())
        if (p->GetAddress() == 64 && p->GetNumber() < 0x2000) numbers.push_back(p->GetNumber());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{1, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 28, 30, 33, 34, 35, 36, 40, 43, 44,
                                         45, 46, 50}));
    gas->DropUnsupportedParams(&bus.rig.queue);  // firmware 0x3000 has them all
    numbers.clear();
    for (const auto* p : bus.rig.queue.GetParams())
        if (p->GetAddress() == 64 && p->GetNumber() < 0x2000) numbers.push_back(p->GetNumber());
    EXPECT_EQ(numbers.size(), 23u);

    bus.list.ResetGasCommands();
    bus.list.EnableGasChannels(2.0f);
    // Two modules with two channels each give 12 float zeros for numbers 11 to 13 and 4 integer
    // ones for number 17, 16 frames in all.
    std::vector<CGcFrame> expected;
    for (const uint8_t a : {64, 69})
        for (const int base : {0, DevGas2::kChannel1Base})
            for (const int n : {11, 12, 13})
                expected.push_back(BuildRequestFrame(a, static_cast<uint16_t>(base + n), true, W::W(0.0f)));
    for (const uint8_t a : {64, 69})
        for (const int base : {0, DevGas2::kChannel1Base})
            expected.push_back(BuildRequestFrame(a, static_cast<uint16_t>(base + 17), true, 1));
    std::vector<CGcFrame> sent = bus.Frames();
    // Both lists are sorted because the order in which the commands go out is not part of what is
    // checked.
    std::sort(sent.begin(), sent.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);

    auto older = AddGas(bus, 66, 0, 0x1805);  // below 0x1806: no command 36
    older->DropUnsupportedParams(&bus.rig.queue);
    for (const auto* p : bus.rig.queue.GetParams()) EXPECT_FALSE(p->GetAddress() == 66 && p->GetNumber() == 36);
}

}  // namespace
