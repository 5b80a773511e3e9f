// What the page "Контроль" shows, without its window: the pressure chosen
// (the board's atmospheric pressure or the inlet pressure of a hydrogen-air
// channel) and its line in three units, the shutters, the modernisation,
// the test values, the cooling line and the rows of the gas channels.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "gc/ModulBus.h"
#include "gc/QuarlenDevBU.h"
#include "gc/QuarlenMonitor.h"
#include "helpers/TestHost.h"

namespace {

using DevGas2 = CQuarlenParts::DevGas2;
using GasChannel = CQuarlenParts::GasChannel;

// Texts are compared character by character, so the number of decimals and the spaces between
// parts are fixed along with the values.
TEST(GcMonitorPage, TextsOfTheValues) {
    // The input is in kgf/cm2 and the other two units follow from it: 0.25 x 98.0665 gives 24.52
    // kPa and 0.25 x 735.56 gives 183.89 mm Hg.
    EXPECT_EQ(FormatMonitorPressure(1.0f), U("98.07 кПа; 735.56 мм рт.ст.; 1.0000 кгс/см2"));
    EXPECT_EQ(FormatMonitorPressure(0.25f), U("24.52 кПа; 183.89 мм рт.ст.; 0.2500 кгс/см2"));
    struct Shutter {
        float position;
        const char* text;
    };
    // Three exact values have words: 0, 100 and 102. The 101.6 case lies between two of them and
    // must still come out as a percentage, so a position may not be rounded before it is compared.
    for (const Shutter& s : {Shutter{0.0f, "Закрыты"}, Shutter{100.0f, "Открыты"}, Shutter{102.0f, "Закрытие"},
                             Shutter{50.0f, "50.0%"}, Shutter{37.6f, "37.6%"}, Shutter{101.6f, "101.6%"}})
        EXPECT_EQ(GetShutterText(s.position), U(s.text)) << s.position;
    EXPECT_EQ(GetModernisationText(0), wxString());
    EXPECT_EQ(GetModernisationText(1), U("Модернизация с ТСП"));
    EXPECT_EQ(GetModernisationText(2), U("Модернизация с ТРП"));
    EXPECT_EQ(GetModernisationText(3), wxString());
    // The values print in the shortest form, so 1e-7f becomes 1e-07. Two spaces follow FX0 and FX1
    // but one follows FX2 and FX3, and the test holds the text to that.
    EXPECT_EQ(GetTestValuesText({1.5f, -2.0f, 0.0f, 1e-7f}), "FX0=1.5  FX1=-2  FX2=0 FX3=1e-07 ");
    EXPECT_EQ(GetCoolingText(-12.5f, 3.25f), U("Хладагент: -12.50 Uнасоса:  3.25"));
}

// Choice 4 is the board's atmospheric pressure; choices 0-3 count the
// channels of the hydrogen-air modules only, in bus order, so a carrier-gas
// module before them changes nothing.
TEST(GcMonitorPage, ThePressureOfEachChoice) {
    CTestHost host;
    CModulBus bus;
    CQuarlenParts::DevBU board;
    // The board's 1.0 differs from every channel pressure below, so a choice that takes the wrong
    // source shows up as a wrong number.
    board.SetAtmosphericPressure(1.0f);
    const auto carrier = std::static_pointer_cast<DevGas2>(bus.Add(64));
    const auto first = std::static_pointer_cast<DevGas2>(bus.Add(68));
    const auto second = std::static_pointer_cast<DevGas2>(bus.Add(69));
    ASSERT_TRUE(carrier->IsCarrierGasRegulator());
    ASSERT_TRUE(first->IsHydrogenAirRegulator() && second->IsHydrogenAirRegulator());
    // The 9.0 appears in no expected case: if carrier-gas channels were counted, choice 0 would
    // return it.
    carrier->GetChannel(0).SetPinMeasured(9.0f);
    first->GetChannel(0).SetPinMeasured(1.5f);
    first->GetChannel(1).SetPinMeasured(2.5f);
    second->GetChannel(0).SetPinMeasured(3.5f);
    second->GetChannel(1).SetPinMeasured(4.5f);
    struct Case {
        int choice;
        float pressure;
    };
    // Each hydrogen-air module takes two choices: the first has 0 and 1, so choice 2 is channel 0
    // of the second, 3.5. Choices 5 and -1 lie outside the range and give 0.
    for (const Case& c : {Case{0, 1.5f}, Case{1, 2.5f}, Case{2, 3.5f}, Case{3, 4.5f}, Case{4, 1.0f}, Case{5, 0.0f},
                          Case{-1, 0.0f}}) {
        SCOPED_TRACE(c.choice);
        EXPECT_EQ(GetMonitorPressure(board, bus.list, c.choice), c.pressure);
    }
    // The addresses are compared, so the list must hand out the module's own channel; a copy with
    // equal values would not pass.
    EXPECT_EQ(bus.list.GetHydrogenAirChannel(2).get(), &second->GetChannel(0));
    // Without hydrogen-air modules only the atmosphere has a pressure.
    CModulBus carrierOnly;
    // The board still holds 1.0 here, so the zeros also show that a choice without a channel does
    // not fall back to the atmospheric pressure.
    carrierOnly.Add(64);
    for (int choice = 0; choice < 4; ++choice) EXPECT_EQ(GetMonitorPressure(board, carrierOnly.list, choice), 0.0f);
    EXPECT_EQ(carrierOnly.list.GetHydrogenAirChannel(0), nullptr);
}

TEST(GcMonitorPage, WhatARowOfAGasChannelShows) {
    CModulBus bus;
    // The flags are in place before the modules are added below. For addresses 64 and 68 the flag
    // is set on the second channel alone, which leaves the first as the switched-on counterpart.
    bus.values[{64, DevGas2::kChannel1Base + GasChannel::ParFlags}] = GasChannel::kFlagIndicator;
    bus.values[{65, GasChannel::ParFlags}] = GasChannel::kFlagModuleFeature;
    bus.values[{66, GasChannel::ParFlags}] = GasChannel::kFlagModuleFeature;
    bus.values[{68, DevGas2::kChannel1Base + GasChannel::ParFlags}] = GasChannel::kFlagIndicator;
    const auto carrier = std::static_pointer_cast<DevGas2>(bus.Add(64));
    // The two versions are one step apart and carry the same flag: at 0x1000 the flag is ignored
    // and the row is shown whole, at 0x1001 it hides the row.
    const auto oldFirmware = std::static_pointer_cast<DevGas2>(bus.Add(65, 0, 0x1000));
    const auto feature = std::static_pointer_cast<DevGas2>(bus.Add(66, 0, 0x1001));
    const auto hydrogenAir = std::static_pointer_cast<DevGas2>(bus.Add(68));
    struct Case {
        const char* what;
        const GasChannel* channel;
        QuarlenMonitorRow row;
    };
    // A null channel and a channel taken by the module's feature hide the row completely, while a
    // switched-off channel keeps its title and flow.
    const Case cases[] = {
        {"absent", nullptr, {false, false, false, false}},
        {"carrier gas", &carrier->GetChannel(0), {true, true, true, true}},
        {"switched off", &carrier->GetChannel(1), {true, false, false, false}},
        {"the feature flag on old firmware", &oldFirmware->GetChannel(0), {true, true, true, true}},
        {"the module's feature", &feature->GetChannel(0), {false, false, false, false}},
        {"hydrogen-air", &hydrogenAir->GetChannel(0), {true, true, false, true}},
        {"hydrogen-air switched off", &hydrogenAir->GetChannel(1), {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QuarlenMonitorRow row = GetMonitorRow(c.channel);
        // The parts are compared one by one so that a failure names the part that is wrong.
        EXPECT_EQ(row.titleAndFlow, c.row.titleAndFlow);
        EXPECT_EQ(row.inlet, c.row.inlet);
        EXPECT_EQ(row.outlet, c.row.outlet);
        EXPECT_EQ(row.valve, c.row.valve);
    }
}

}  // namespace
