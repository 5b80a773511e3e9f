// The headspace sampler's host access over the gas chromatograph driver's
// module model (a four-crane block, a two-crane block, a valve board): what
// each operation writes into which parameter, marked for the exchange.
#include <gtest/gtest.h>

#include "app/VapronQuarlenHost.h"
#include "devices/ADCManager.h"
#include "gc/Quarlen.h"
#include "base/SettingsStore.h"
#include "helpers/TempDir.h"
#include "helpers/TestHost.h"

namespace {

class CQuarlenManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        if (kind == DeviceQuarlen) return std::make_unique<CQuarlen>();
        auto sampler = std::make_unique<Vapron>();
        sampler->SetHost(MakeVapronQuarlenHost(*sampler));
        return sampler;
    }
};

TEST(VapronQuarlenHost, OperationsWriteTheHostsParameters) {
    CTestHost host;
    TempDir dir;
    CSettingsStore store{dir.File("devices.conf"), true};
    CQuarlenManager manager{&store};
    auto* gc = dynamic_cast<CQuarlen*>(manager.AddDevice(DeviceQuarlen));
    auto* sampler = dynamic_cast<Vapron*>(manager.AddDevice(DeviceVapron));
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(sampler, nullptr);
    CVapronHost& h = *sampler->GetHost();
    auto& modules = gc->GetModules();

    // Without modules the operations do nothing and the block counts as ready.
    EXPECT_TRUE(h.IsCraneBlockReady(0, 0));
    h.MoveVialToNeedle(0, 2);
    EXPECT_EQ(h.ReadStatusInputs(0, 0).kran4Code, 103);

    modules.CreateModule(&gc->GetQueue(), 77);  // four cranes: cranes 0-3
    modules.CreateModule(&gc->GetQueue(), 72);  // two cranes: cranes 4 and 5
    modules.CreateModule(&gc->GetQueue(), 88);  // valve board
    const auto four = modules.GetKran4(0);
    const auto dosing = modules.GetKranChannel(4);
    const auto flap = modules.GetFlap(0);
    ASSERT_TRUE(four && dosing && flap);

    h.MoveVialToNeedle(0, 2);
    EXPECT_EQ(four->GetVialForDosing().GetInt(), 3);
    EXPECT_TRUE(four->GetVialForDosing().IsPendingSet());
    h.MoveVialToArm(0, 5);
    EXPECT_EQ(four->GetVialForLoading().GetInt(), 6);
    EXPECT_TRUE(four->GetVialForLoading().IsPendingSet());
    h.SetNeedlePosition(0, 1);
    EXPECT_EQ(four->GetNeedlePosition().GetInt(), 1);
    EXPECT_TRUE(four->GetNeedlePosition().IsPendingSet());
    h.SetShaking(0, true);
    EXPECT_TRUE(four->GetShakeOn().IsPendingSet());
    EXPECT_FALSE(four->GetShakeOff().IsPendingSet());
    h.SetShaking(0, false);
    EXPECT_TRUE(four->GetShakeOff().IsPendingSet());

    h.SetDosingCraneDelay(0, 4, 15.0);
    EXPECT_FLOAT_EQ(dosing->GetRollBackParam().GetFloat(), 15.0f);
    EXPECT_TRUE(dosing->GetRollBackParam().IsPendingSet());
    EXPECT_FLOAT_EQ(four->GetKran(0)->GetRollBackParam().GetFloat(), 0.0f);

    flap->SetStartPositions(0b1010);
    h.SetValve1(0, true);
    EXPECT_EQ(flap->GetStartPositions(), 0b1011);
    h.SetValve1(0, false);
    EXPECT_EQ(flap->GetStartPositions(), 0b1010);

    // Crane index 4 counts on into the two-crane block, whose status is not read yet.
    EXPECT_EQ(dosing->GetBlock()->GetCount(), 2);
    EXPECT_FALSE(h.IsCraneBlockReady(0, 4));

    const CVapronHostInputs in = h.ReadStatusInputs(0, 4);
    EXPECT_TRUE(in.exists);
    EXPECT_FALSE(in.connected);
    EXPECT_EQ(in.kind, DeviceQuarlen);
    EXPECT_TRUE(in.craneExists);
    EXPECT_FALSE(in.craneAvailable);  // its drive type not read yet
    EXPECT_EQ(in.kran4Code, gc->GetKran4PositionCode());
    EXPECT_FALSE(h.ReadStatusInputs(0, 6).craneExists);
    EXPECT_FALSE(h.IsHostConnected(0));

    // A host of another kind is left alone; a missing one reads as no device.
    EXPECT_FALSE(h.ReadStatusInputs(1, 0).craneExists);
    EXPECT_FALSE(h.ReadStatusInputs(7, 0).exists);
    EXPECT_TRUE(h.IsHostQueueIdle(1));
    manager.SaveAndDeleteDevices();
}

}  // namespace
