// The detector modules: flame test, bridge voltage (remembered while off,
// scaled for the Um variant, kept in the registry), filament limit, the
// status latch and the protection fault, filament texts, what firmware and
// variant drop, and the factor's sign.
#include <gtest/gtest.h>

#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/DeviceErrorList.h"
#include "gc/ModulBus.h"
#include "helpers/TestLog.h"

namespace {

using DevImt = CQuarlenParts::DevImt;
using DevDtp = CQuarlenParts::DevDtp;
using DevADC = CQuarlenParts::DevADC;
using Words = std::vector<uint32_t>;

// The program's access level for the scope.
struct AccessLevel {
    // The old level is read in the initialiser list, before the body overwrites it.
    explicit AccessLevel(int level) : old(GetProgrammSetup().GetAccessLevel()) { GetProgrammSetup().SetAccessLevel(level); }
    // The setup object is shared by the whole program, so a level left behind would change which
    // parameters later tests see.
    ~AccessLevel() { GetProgrammSetup().SetAccessLevel(old); }
    int old;
};

// The numbers are sorted so that the order of registration does not matter, and those from 16380
// up are left out.
std::vector<int> Numbers(const CQuarlenParts::ParamQueue& q) {
    std::vector<int> out;
    for (const auto* p : q.GetParams())
        if (p->GetNumber() < 16380) out.push_back(p->GetNumber());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(GcDetector, TheFlameTest) {
    struct Case {
        const char* name;
        int on, control;
        float thresholdOverSignal;  // the threshold less the signal
        bool ok;
    };
    // The flame can fail only with the detector on and its control on. A signal equal to the
    // threshold still passes.
    const Case cases[] = {
        {"off", 0, 1, 1.0f, true},
        {"flame control 0", 1, 0, 1.0f, true},
        {"at the threshold", 1, 1, 0.0f, true},
        {"below", 1, 1, 0.001f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModulBus bus;
        auto imt = std::static_pointer_cast<DevImt>(bus.Add(4));
        EXPECT_EQ(imt->GetFlameControl(), 1);
        imt->SetOn(c.on);
        imt->SetFlameControl(c.control);
        imt->SetSignal(5e-15f);
        // Built on GetSignal and not on the raw 5e-15, because the threshold is compared with the
        // scaled signal.
        imt->SetFlameThreshold(imt->GetSignal() + c.thresholdOverSignal);
        EXPECT_EQ(imt->IsFlameOk(), c.ok);
        EXPECT_EQ(bus.list.AreAllFlamesOk(), c.ok);
    }
}

TEST(GcDetector, BridgeVoltageRememberedWhileOffAndKeptInTheRegistry) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    {
        CModulBus bus;
        auto dtp = std::static_pointer_cast<DevDtp>(bus.Add(9));
        EXPECT_TRUE(dtp->IsBridgeOff());
        dtp->SetBridgeVoltage(12.5f);
        EXPECT_EQ(bus.Sent(1), Words{});  // only remembered while off
        dtp->SetPolarity(1);
        dtp->SaveSettings(key);
        // The voltage is stored as a whole number of hundredths: 12.5 becomes 1250.
        EXPECT_EQ(RegReadDword(key, "DTPUmosta_9", 0), 1250u);
        EXPECT_EQ(RegReadDword(key, "DTPInvert_9", 0), 1u);
    }
    CModulBus bus;
    auto dtp = std::static_pointer_cast<DevDtp>(bus.Add(9));
    // Loading only remembers the voltage. Nothing goes to the bridge until the detector is
    // switched on.
    dtp->LoadSettings(key);
    EXPECT_FLOAT_EQ(dtp->GetBridgeVoltage(), 12.5f);
    EXPECT_EQ(dtp->GetPolarity(), 1);
    EXPECT_EQ(bus.Sent(1), Words{});
    dtp->SwitchBridgeOn();  // the detector is not on: nothing
    EXPECT_EQ(bus.Sent(1), Words{});
    dtp->SetOn(1);
    EXPECT_EQ(bus.Sent(1), Words{CQueueRig::W(12.5f)});
    // Switching off sends 0 but keeps the 12.5, so the next switch-on could restore it.
    dtp->SetOn(0);
    EXPECT_EQ(bus.Sent(1), Words{0});
    EXPECT_FLOAT_EQ(dtp->GetBridgeVoltage(), 12.5f);
    dtp->ResetBridge();
    dtp->SetOn(1);
    EXPECT_EQ(bus.Sent(1), Words{});  // the voltage was forgotten: 0 again
    EXPECT_FLOAT_EQ(dtp->GetBridgeVoltage(), 0.0f);

    // The Um variant sends 0.92 of the voltage and reads it back whole.
    auto um = std::static_pointer_cast<DevDtp>(bus.Add(10, 8));
    um->SetOn(1);
    // Discards what the switch-on sent, leaving only the new voltage for the check below.
    bus.Sent(1);
    um->SetBridgeVoltage(10.0f);
    // 10 V goes out as 9.2, and the getter divides the factor out again.
    EXPECT_EQ(bus.Sent(1), Words{CQueueRig::W(10.0f * 0.92f)});
    EXPECT_FLOAT_EQ(um->GetBridgeVoltage(), 10.0f);

    // The electrometer's threshold and polarity.
    auto imt = std::static_pointer_cast<DevImt>(bus.Add(4));
    // The key holds nothing for this module yet, so the threshold is the default.
    imt->LoadSettings(key);
    EXPECT_FLOAT_EQ(imt->GetFlameThreshold(), 0.05f);
    imt->SetFlameThreshold(0.25f);
    imt->SetPolarity(1);
    imt->SaveSettings(key);
    wxString text;
    RegReadString(text, key, "FlameValuePorog_4");
    EXPECT_EQ(text, "0.250000");
    EXPECT_EQ(RegReadDword(key, "IMTInvert_4", 0), 1u);
    // The values of module 5 are written by hand, which checks loading apart from saving and shows
    // that the names go by address.
    auto again = std::static_pointer_cast<DevImt>(bus.Add(5));
    RegWriteString(key, "FlameValuePorog_5", "0.125000");
    RegWriteDword(key, "IMTInvert_5", 1);
    again->LoadSettings(key);
    EXPECT_FLOAT_EQ(again->GetFlameThreshold(), 0.125f);
    EXPECT_EQ(again->GetPolarity(), 1);
}

TEST(GcDetector, FilamentLimitStatusLatchAndTheProtectionFault) {
    struct Limit {
        int type;
        float asked, sent;
    };
    // Filament type 4 is sent a higher limit than asked, and not by a fixed step: 350 goes out as
    // 400, 300 as 380. Type 0 gets the limit unchanged.
    for (const Limit c : {Limit{4, 350.0f, 400.0f}, Limit{0, 350.0f, 350.0f}, Limit{4, 300.0f, 380.0f}}) {
        CModulBus bus;
        bus.values[{9, 6}] = static_cast<uint32_t>(c.type);
        auto dtp = std::static_pointer_cast<DevDtp>(bus.Add(9));
        dtp->SetMaxFilamentTemp(c.asked);
        EXPECT_EQ(bus.Sent(4), Words{CQueueRig::W(c.sent)}) << c.type << " " << c.asked;
    }

    CModulBus bus;
    auto dtp = std::static_pointer_cast<DevDtp>(bus.Add(9));
    EXPECT_EQ(dtp->GetFilamentTypeText(), U("32 Ом AGC Rhenium-Tungsten"));
    // Marking the parameter dirty makes it count as unread, and the text must then say so instead
    // of naming a filament.
    dtp->GetFilamentTypeParam().SetDirty();
    EXPECT_EQ(dtp->GetFilamentTypeText(), U("Тип спирали не прочитан"));
    EXPECT_EQ(GetFilamentTypeName(12), U("Неизвестная спираль"));
    EXPECT_EQ(GetFilamentTypeName(8), U("5.7 Ом ТХД"));

    dtp->SetOn(1);
    uint32_t bits = 0;
    // Each pair is the status the module sends and the one GetStatus returns. After a 1, the
    // status 2 is still reported as 1, until a 0 clears the latch; the last 2 therefore reads as 2
    // again.
    const std::vector<std::pair<int, int>> reads = {{0, 0}, {2, 2}, {1, 1}, {2, 1}, {2, 1}, {0, 0}, {2, 2}};
    for (const auto& [status, read] : reads) {
        bus.values[{9, 5}] = static_cast<uint32_t>(status);
        dtp->OnEvent();
        bus.Settle();
        EXPECT_EQ(dtp->GetStatus(), read) << status;
        EXPECT_EQ(dtp->IsReady(bits), read == 0);
    }
    // A status other than 0 makes the module not ready, but it sets no reason bit.
    EXPECT_EQ(bits, 0u);

    TempDir dir;
    CTestLog log{dir};
    CDeviceErrorList errors;
    errors.SetLog(&log.log);
    dtp->CheckErrors(errors);
    // The last status was 2, which prevents readiness without being a fault. Only the status 1
    // delivered next raises code 37.
    EXPECT_TRUE(errors.GetFaults().empty());
    bus.values[{9, 5}] = 1;
    dtp->OnEvent();
    bus.Settle();
    dtp->GetStatus();
    dtp->CheckErrors(errors);
    ASSERT_EQ(errors.GetFaults().size(), 1u);
    EXPECT_EQ(errors.GetFaults()[0].GetCode(), 37);
}

TEST(GcDetector, WhatFirmwareAndVariantDrop) {
    // The level is set before the modules are added, since it affects which parameters they
    // register.
    AccessLevel level(4);
    struct Case {
        uint8_t address;
        uint32_t modificator, version;
        std::vector<int> numbers;
    };
    // For address 4 the modificator picks the extra parameters, and 9 and 15 also need version
    // 0x302. For address 8 the version alone matters: 0x1101 has 9 and 16, which 0x804 lacks, and
    // 0x1106 also has 17 and 18. Address 12 has 19 at 0x1108 but not at 0x1107.
    const Case cases[] = {
        {4, 2001, 0x302, {3, 5, 6, 9, 15}},
        {4, 2001, 0x301, {3, 5, 6}},
        {4, 1010, 0x302, {3, 5, 6, 21}},
        {4, 3000, 0x302, {3, 5, 6, 16, 17, 18}},
        {8, 0, 0x804, {1, 3, 4, 5, 6, 7, 10, 14, 15}},
        {8, 0, 0x1101, {1, 3, 4, 5, 6, 7, 9, 10, 14, 15, 16}},
        {8, 0, 0x1106, {1, 3, 4, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18}},
        {12, 0, 0x1107, {10}},
        {12, 0, 0x1108, {10, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modificator);
        SCOPED_TRACE(c.version);
        CModulBus bus;
        auto m = bus.Add(c.address, c.modificator, c.version);
        m->DropUnsupportedParams(&bus.rig.queue);
        EXPECT_EQ(Numbers(bus.rig.queue), c.numbers);
    }
    // At level 0 the module registers none of these parameters; DropUnsupportedParams is not
    // called here. The two guards are destroyed in reverse order, so the level from before the
    // test comes back last.
    AccessLevel user(0);
    CModulBus bus;
    bus.Add(12);
    EXPECT_EQ(Numbers(bus.rig.queue), std::vector<int>{});
}

TEST(GcDetector, FactorsAndSignals) {
    CModulBus bus;
    auto imt = std::static_pointer_cast<DevImt>(bus.Add(4));
    auto dtp = std::static_pointer_cast<DevDtp>(bus.Add(8));
    auto adc = std::static_pointer_cast<DevADC>(bus.Add(12));
    EXPECT_EQ(imt->GetFactor(), 1e13);
    EXPECT_EQ(adc->GetFactor(), 1000.0);
    // Polarity 1 changes only the sign of the factor.
    dtp->SetPolarity(1);
    EXPECT_EQ(dtp->GetFactor(), -1000.0);
    dtp->SetSignal(0.5f);
    EXPECT_FLOAT_EQ(dtp->GetSignal(), 500.0f);  // the raw sign; the samples take the factor's
}

}  // namespace
