// The control board on a scripted exchange queue: the error-byte and mains
// faults, the discrete inputs, what the firmware drops, the flap closing.
#include <gtest/gtest.h>

#include <set>

#include "base/SettingsStore.h"
#include "devices/DeviceErrorList.h"
#include "devices/SerialADC.h"
#include "gc/ModulBus.h"
#include "gc/QuarlenDevBU.h"
#include "helpers/TestHost.h"

namespace {

using DevBU = CQuarlenParts::DevBU;
constexpr uint8_t kBoard = DevBU::kAddress;

// The constructor brings a board to the point where a test can start: version and variant go onto
// the bus first, then the parameters are bound, then Settle lets the exchange run on those values.
// A test that needs another firmware passes it here, since setting it later would miss that first
// exchange. Members are destroyed in reverse order, so the host outlives the bus and the board.
struct Board {
    explicit Board(uint32_t version = 0x1500, uint32_t modificator = 0) {
        bus.values[{kBoard, 16381}] = version;
        bus.values[{kBoard, 16380}] = modificator;
        board.SetLog(&bus.rig.log.log);
        board.BindParams(&bus.rig.queue, 0);
        bus.Settle();
    }
    // Returns the whole accumulated list, not just what this call added. A test calls
    // faults.Clear() first when it wants to see only new faults.
    std::vector<CErrorOne> Report() {
        board.ReportThermostatFaults(faults);
        return faults.GetFaults();
    }
    CTestHost host;
    CModulBus bus;
    DevBU board;
    CDeviceErrorList faults;
};

TEST(GcBoard, AnErrorByteReportsTheZoneOfItsMaskOnce) {
    Board b;
    b.board.OnErrorByte(0x01, &b.bus.rig.queue);
    EXPECT_TRUE(b.Report().empty());  // the masks are still to be read
    // 0x0004 has only bit 2 set, which is why the expected text takes its role from GetZone(2).
    // The value must be in place before Settle, when the mask is read.
    b.bus.values[{kBoard, 96}] = 0x0004;
    b.bus.Settle();
    const wxString role = b.board.GetZones().GetZone(2)->GetRoleText();
    const wxString temps = b.board.GetZones().GetTemperaturesText();
    std::vector<CErrorOne> got = b.Report();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].GetCode(), 50);
    EXPECT_EQ(got[0].GetText(), wxString::FromUTF8("Перегрев ") + role + " " + temps);
    // With the list emptied, a second report of the same error byte must add nothing.
    b.faults.Clear();
    EXPECT_TRUE(b.Report().empty());
    EXPECT_NE(b.bus.rig.log.Utf8Text().find("Ошибка в приборе ErrByte=01"), std::string::npos);
}

TEST(GcBoard, AnErrorByteWhoseMasksNeverComeGivesTheGeneralFaultAfter8s) {
    struct Case {
        uint8_t byte;
        int fault;
    };
    // Each bit of the error byte has its own general fault, so each case gets a fresh board and
    // clock.
    for (const Case c : {Case{0x01, 1}, Case{0x02, 17}, Case{0x04, 9}}) {
        Board b;
        b.board.OnErrorByte(c.byte, &b.bus.rig.queue);
        // Settle is not called here, so the masks stay unread. The limit is exclusive: at 8000 ms
        // the board still waits, at 8001 ms it reports.
        b.host.Advance(8000);
        EXPECT_TRUE(b.Report().empty());
        b.host.Advance(1);
        const std::vector<CErrorOne> got = b.Report();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].GetCode(), c.fault);
        // A read mask naming no zone: the general fault and 38.
        b.faults.Clear();
        // The byte goes back to 0 first, so the same byte then counts as a new error and not as
        // the one already reported.
        b.board.OnErrorByte(0, &b.bus.rig.queue);
        b.board.OnErrorByte(c.byte, &b.bus.rig.queue);
        b.bus.Settle();
        std::vector<int> codes;
        for (const CErrorOne& f : b.Report()) codes.push_back(f.GetCode());
        EXPECT_EQ(codes, (std::vector<int>{c.fault, 38}));
    }
}

TEST(GcBoard, BadMainsGivesMessage89AtMostOnceAMinute) {
    Board b;
    b.faults.SetLog(&b.bus.rig.log.log);
    auto messages = [&] { return b.host.Messages(TalveroErrorMessage).size(); };
    b.board.SetMains(220.0);
    b.Report();
    EXPECT_EQ(messages(), 0u);
    b.board.SetMains(180.0);
    b.Report();
    EXPECT_EQ(messages(), 1u);
    EXPECT_EQ(CountOf(b.bus.rig.log.Utf8Text(), "U220=180.00"), 1u);
    // The mains are still at 180, yet exactly 60000 ms after the first message no second one is
    // due; one millisecond more allows it.
    b.host.Advance(60000);
    b.Report();
    EXPECT_EQ(messages(), 1u);
    b.host.Advance(1);
    b.board.SetMains(250.0);
    b.Report();
    EXPECT_EQ(messages(), 2u);
    EXPECT_EQ(b.host.Messages(TalveroErrorMessage).back().lParam, 89);
}

TEST(GcBoard, DiscreteInputsStartByTheirModes) {
    Board b;
    // Inputs 1-4 in modes crane, inverted crane, button, door.
    b.board.GetDiscreteModesParam().SetInt(0 | (1 << 2) | (2 << 4) | (3 << 6));
    struct Case {
        // Inputs 1-4 are bits 3-6 of the byte, hence 0x78, and input k + 1 raises event flag 3 +
        // k. Crane fires on the rise, inverted crane on the fall, button on both, door on neither.
        uint8_t from, to;
        std::vector<int> events;  // button event flags 3-6
    };
    const Case cases[] = {
        {0x00, 0x78, {1, 0, 1, 0}},  // every input rises
        {0x78, 0x00, {0, 1, 1, 0}},  // every input falls
        {0x78, 0x78, {0, 0, 0, 0}},  // nothing changes
    };
    for (const Case& c : cases) {
        // This call only sets the level to compare with. Events it raises itself are cleared, so
        // the flags read below come from the second call alone.
        b.board.OnInputs(c.from, true);
        b.board.ClearButtonEvents();
        b.board.OnInputs(c.to, true);
        std::vector<int> got;
        for (int k = 0; k < 4; ++k) got.push_back(b.board.GetButtonEvent(3 + k));
        EXPECT_EQ(got, c.events) << int(c.from) << " -> " << int(c.to);
    }
    // Status packets of types 0 and 1 take the two front buttons only.
    b.board.ClearButtonEvents();
    b.board.OnInputs(0x00, false);
    // All eight bits are set, but with false as the second argument only flags 0 and 1 may follow.
    b.board.OnInputs(0xFF, false);
    EXPECT_EQ(b.board.GetButtonEvent(0) + b.board.GetButtonEvent(1), 2);
    EXPECT_EQ(b.board.GetButtonEvent(2) + b.board.GetButtonEvent(7), 0);
}

TEST(GcBoard, WhatTheFirmwareAndVariantDrop) {
    struct Case {
        uint32_t version, modificator;
        bool inputModes, broadcastCommands, stream64, stream65, valves;
    };
    const Case cases[] = {
        {0x0900, 0, false, true, false, false, false},
        {0x0820, 1, false, false, true, true, false},
        {0x1450, 4, true, true, true, false, true},
        {0x1500, 5, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        Board b(c.version, c.modificator);
        // 0xFF puts mode 3, two bits each, into all four inputs. It is set before the drop so that
        // a reading of 0 afterwards can only come from the dropped parameter.
        b.board.GetDiscreteModesParam().SetInt(0xFF);
        b.board.DropUnsupportedParams(&b.bus.rig.queue);
        std::set<int> bound;
        for (const CQuarlenParts::ParamInDev* p : b.bus.rig.queue.GetParams()) bound.insert(p->GetNumber());
        // The version is printed in decimal on failure: 0x0900 shows as 2304, 0x1500 as 5376.
        EXPECT_EQ(bound.count(DevBU::ParamDiscreteModes), c.inputModes ? 1u : 0u) << c.version;
        EXPECT_EQ(bound.count(DevBU::ParamStartCommand), c.broadcastCommands ? 1u : 0u) << c.version;
        EXPECT_EQ(bound.count(DevBU::ParamStream), c.stream64 ? 1u : 0u) << c.version;
        EXPECT_EQ(bound.count(DevBU::ParamStream2), c.stream65 ? 1u : 0u) << c.version;
        EXPECT_EQ(b.board.GetValveBlock().IsPresent(), c.valves) << c.version;
        // A dropped mode parameter reads 0 for every input.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(b.board.GetInputMode(k), c.inputModes ? 3 : 0);
    }
}

TEST(GcBoard, TheFlapIsHeldClosedDuringAnAnalysis) {
    Board b;
    b.board.SetCloseDoorFlag(1);
    b.board.SetFlapPosition(50.0f);
    const std::vector<CGcFrame> expected = {BuildRequestFrame(kBoard, DevBU::ParamFlapPosition, true, 3800),
                                            BuildRequestFrame(kBoard, DevBU::ParamFlapFixed, true, 1),
                                            BuildRequestFrame(kBoard, DevBU::ParamFlapPosition, true, 3795),
                                            BuildRequestFrame(kBoard, DevBU::ParamFlapPosition, true, 3790),
                                            BuildRequestFrame(kBoard, DevBU::ParamFlapFixed, true, 0)};
    std::vector<CGcFrame> sent;
    auto step = [&](int state) {
        b.board.StepFlap(state);
        // Answers each frame before fetching the next, until nothing is left, so no request of one
        // step is pending in the next.
        while (const auto f = b.bus.rig.Next()) {
            sent.push_back(*f);
            b.bus.rig.Answer(*f);
        }
    };
    step(StateAnalysis);
    step(StateAnalysis);
    step(StateAnalysis + 1);
    b.board.SetCloseDoorFlag(0);
    step(StateAnalysis);
    // The frames of all four steps are compared as one list: this fixes their order and number,
    // but not which step sent which.
    EXPECT_EQ(sent, expected);
}

TEST(GcBoard, RegistryValuesRoundTrip) {
    TempDir dir;
    CSettingsStore store(wxString::FromUTF8((dir.Path() / "s.conf").string()), true);
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    Board a;
    EXPECT_EQ(a.board.GetButtonMask(5), 1 << 5);  // before any load
    a.board.LoadSettings(key);
    // The key is still empty, so 8 is the default that loading applies; it replaces the 1 << 5 =
    // 32 held since construction.
    EXPECT_EQ(a.board.GetButtonMask(5), 8);
    EXPECT_EQ(a.board.GetIgnitionAttempts(), 5);
    a.board.SetButtonMask(2, 0x0C);
    a.board.SetStackAddress(3, 0x41);
    a.board.SetCloseDoorFlag(1);
    a.board.GetValveBlock().SetStartPositions(0x5);
    a.board.SaveSettings(key);
    // A second board has none of the values set above, so what it returns after loading must have
    // come through the key.
    Board b;
    b.board.LoadSettings(key);
    EXPECT_EQ(b.board.GetButtonMask(2), 0x0C);
    EXPECT_EQ(b.board.GetStackAddress(3), 0x41);
    EXPECT_EQ(b.board.GetCloseDoorFlag(), 1);
    EXPECT_EQ(b.board.GetValveBlock().GetStartPositions(), 0x5);
    // Reads the stored value by its literal name: renaming it would still pass the round trip but
    // lose settings already saved. A missing value gives the default 0 and fails.
    EXPECT_EQ(RegReadDword(key, "PositionStartProgramm_BU", 0), 0x5u);
    EXPECT_TRUE(b.board.IsButtonInMask(2, 3));
    // The second argument is a number, not a mask: taken as a mask, 8 would match bit 3 of 0x0C.
    EXPECT_FALSE(b.board.IsButtonInMask(2, 8));
}

}  // namespace
