// What the headspace sampler's pages show, apart from their windows: the
// incubation times, the vial pictures in their priority, the hint, fault and
// progress texts, the setup values and the dosing time check; and the copy
// of the driver's state they are computed from.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "samplers/VapronRig.h"
#include "samplers/headspace/VapronPages.h"

namespace {

// Formats single times first, then fills a view with six vials and reads the page texts computed
// from it. A time text exists only for a vial in work that is neither being analysed nor done.
TEST(VapronPages, IncubationTimesShowHoursFromOneWholeHourAndOnlyForEligibleVials) {
    // Fractions of a second are cut off, not rounded: 3599.9 s stays 59:59 and does not become an
    // hour. The hours field appears from exactly 3600 s; 3725 s is 1 h, 2 min and 5 s.
    const struct {
        double seconds;
        const char* text;
    } times[] = {{3725, "01:02:05"}, {125, "02:05"}, {3599.9, "59:59"}, {3600, "01:00:00"}, {0, "00:00"},
                 {36000 + 61, "10:01:01"}};
    for (const auto& t : times) EXPECT_EQ(VapronIncubationText(t.seconds), t.text) << t.seconds;

    Vapron::View view;
    view.connected = true;
    // Only vials 0 and 5 carry kWorking alone. The four between them each miss it or add a flag
    // that takes the time away.
    const int flags[Vapron::kVials] = {Vapron::kWorking,
                                       0,
                                       Vapron::kWorking | Vapron::kAnalysing,
                                       Vapron::kWorking | Vapron::kDone,
                                       Vapron::kDone,
                                       Vapron::kWorking};
    for (int i = 0; i < Vapron::kVials; ++i) {
        view.vials[static_cast<size_t>(i)].flags = flags[i];
        // Every vial gets its own time, so a text taken from the wrong vial would show: vial 5 has
        // 125 + 5 * 3600 = 18125 s, which is 05:02:05.
        view.vials[static_cast<size_t>(i)].time = 125.0 + 3600.0 * i;
    }
    const VapronMainTexts t = VapronMainTexts::Of(view);
    EXPECT_EQ(t.times[0], wxString("02:05"));
    EXPECT_EQ(t.times[5], wxString("05:02:05"));
    // The text must be absent altogether; a "00:00" would not pass.
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(t.times[static_cast<size_t>(i)].has_value()) << i;
}

// An accepted time gives an empty optional, a refused one the message for the operator. Both
// limits, 0 and 180, are themselves accepted.
TEST(VapronPages, TheDosingTimeIsCheckedFromZeroTo180Seconds) {
    EXPECT_EQ(kVapronMaxDozeTime, 180.0);
    for (const double ok : {0.0, 15.0, 180.0}) EXPECT_FALSE(VapronDozeTimeRefusal(ok).has_value()) << ok;
    EXPECT_EQ(VapronDozeTimeRefusal(180.01),
              U("Время дозирования (180.01 сек.) слишком большое, больше 180 сек.\nУменьшите время дозирования."));
    EXPECT_EQ(VapronDozeTimeRefusal(-0.01),
              U("Время дозирования (-0.01 сек.) меньше нуля.\nУстановите правильное время дозирования от 0 до 180 "
                "сек."));
}

// Each row gives one state and the single picture expected for vial 2. Rows where several pictures
// could apply fix the priority: a done vial that is also the dosing one shows as done, and a
// dosing vial shows as such only during a VapronWork run.
TEST(VapronPages, TheVialPictureIsTheFirstThatApplies) {
    struct Case {
        const char* what;
        // The first three are vial indices, -1 where no vial has that role. The status is the
        // stored one and fresh the one just asked from the host; the load vial shows as ready only
        // when both are 3 and the motion has settled.
        int load, blow, dosing, status, fresh, runKind;
        bool settled;
        int flags;
        int picture;
    };
    // The vial looked at is vial 2.
    const Case cases[] = {
        {"load vial travelling", 2, -1, -1, 9, 9, VapronLoading, true, 0, VapronPicMoving},
        {"blow vial at status 91", -1, 2, -1, 91, 91, VapronBlowing, true, 0, VapronPicMoving},
        {"load vial, needle pierced (4)", 2, -1, -1, 4, 4, VapronLoading, true, 0, VapronPicMoving},
        {"blow vial pierced (4)", -1, 2, -1, 4, 4, VapronBlowing, true, 0, VapronPicBlow},
        {"blow vial pierced, motion fresh", -1, 2, -1, 4, 4, VapronBlowing, false, Vapron::kWorking,
         VapronPicWorking},
        {"blow vial at the needle (2)... moving wins", -1, 2, -1, 2, 2, VapronBlowing, true, 0, VapronPicMoving},
        {"load vial at the arm (3)", 2, -1, -1, 3, 3, VapronLoading, true, Vapron::kDone, VapronPicLoadReady},
        {"load vial at the arm, motion fresh", 2, -1, -1, 3, 3, VapronLoading, false, Vapron::kDone, VapronPicDone},
        {"load vial, the fresh status not yet 3", 2, -1, -1, 3, 15, VapronLoading, true, 0, VapronPicNotInWork},
        {"blow vial at status 3 is still travelling", -1, 2, -1, 3, 3, VapronBlowing, true, 0, VapronPicMoving},
        {"done before dosing", -1, -1, 2, 15, 15, VapronWork, true, Vapron::kWorking | Vapron::kDone,
         VapronPicDone},
        {"dosing vial of a series", -1, -1, 2, 15, 15, VapronWork, true, Vapron::kWorking, VapronPicDosing},
        {"dosing vial outside work", -1, -1, 2, 15, 15, VapronLoading, true, Vapron::kWorking, VapronPicWorking},
        {"another vial doses", -1, -1, 1, 15, 15, VapronWork, true, Vapron::kWorking, VapronPicWorking},
        {"not in work", -1, -1, -1, 15, 15, VapronWork, true, 0, VapronPicNotInWork},
        {"another vial travels", 1, -1, -1, 9, 9, VapronLoading, true, 0, VapronPicNotInWork},
    };
    for (const Case& c : cases) {
        // A new view for each row, so that no flag or index carries over from the row before.
        Vapron::View view;
        view.connected = true;
        view.mode = VapronDM_Standby;
        view.loadVial = c.load;
        view.blowVial = c.blow;
        view.dosingVial = c.dosing;
        view.hostStatus = c.status;
        view.freshStatus = c.fresh;
        view.runKind = c.runKind;
        view.motionSettled = c.settled;
        view.vials[2].flags = c.flags;
        EXPECT_EQ(VapronVialPicture(view, 2), c.picture) << c.what;
    }
}

// One view is changed step by step, so the order of the checks matters: the later ones build on
// the mode and status left by the earlier ones.
TEST(VapronPages, ButtonsHintFaultAndProgressFollowModeAndStatus) {
    Vapron::View view;
    view.progress = U("Производится накачка. Осталось 5 сек.");
    view.config.craneIndex = 2;
    view.config.showInfo = 1;
    view.operatorNeeded = true;
    view.runKind = VapronWork;
    view.hostStatus = 15;
    // Buttons: only connected and outside 1, 2 and 3.
    EXPECT_FALSE(VapronVialButtonsEnabled(view));
    view.connected = true;
    for (int mode = 0; mode <= 18; ++mode) {
        view.mode = mode;
        EXPECT_EQ(VapronVialButtonsEnabled(view), mode < 1 || mode > 3) << mode;
        const VapronMainTexts t = VapronMainTexts::Of(view);
        // The progress text is set in the view throughout, but reaches the page only in these five
        // modes.
        const bool counts = mode == 5 || mode == 13 || mode == 8 || mode == 12 || mode == 10;
        EXPECT_EQ(t.progress, counts ? view.progress : wxString()) << mode;
        EXPECT_EQ(t.mode, Vapron::GetModeName(mode));
    }
    // The loop has left the mode at 18, which hides the progress text but not the hint.
    VapronMainTexts t = VapronMainTexts::Of(view);
    EXPECT_TRUE(t.showHint);
    EXPECT_FALSE(t.showFault);
    EXPECT_EQ(t.status, U("Готов"));
    // The hint wants the info switch, the operator needed and run kind 1.
    for (auto change : {+[](Vapron::View& v) { v.config.showInfo = 0; },
                        +[](Vapron::View& v) { v.operatorNeeded = false; },
                        +[](Vapron::View& v) { v.runKind = VapronBlowing; }}) {
        // Each change is made to its own copy, so that one missing condition alone must hide the
        // hint.
        Vapron::View other = view;
        change(other);
        EXPECT_FALSE(VapronMainTexts::Of(other).showHint);
    }
    // A fault shows its long text instead of the hint.
    view.hostStatus = 106;
    t = VapronMainTexts::Of(view);
    EXPECT_TRUE(t.showFault);
    EXPECT_FALSE(t.showHint);
    EXPECT_EQ(t.fault, U("Настройка дозирующего крана не верна. В настройках дозатора выберите другой кран для "
                         "дозирования (не кран-3)"));
    EXPECT_EQ(t.status, U("Настройка дозирующего крана не верна"));
    view.connected = false;
    // The stored status is still 106 here: a lost connection takes precedence over the fault in
    // the status line.
    EXPECT_EQ(VapronMainTexts::Of(view).status, U("Дозатор не подключён: подключите его вручную"));
}

TEST(VapronPages, SetupValuesGoBackWithTheChannelBitsAboveThreeKept) {
    Vapron::Config c;
    c.hostIndex = 2;
    c.craneIndex = 3;
    // Channels 0 and 2 are on, and bit 5 lies beyond the channels edited below.
    c.startChannelBits = 0b100101;
    c.dosesPerVial = 3;
    c.showInfo = 1;
    c.onlyOnePumping = 0;
    c.purgeSec = 7.5;
    VapronSetupValues v = VapronSetupValues::FromConfig(c);
    EXPECT_TRUE(v.channels[0]);
    EXPECT_FALSE(v.channels[1]);
    EXPECT_TRUE(v.channels[2]);
    EXPECT_FALSE(v.channels[3]);
    v.channels[0] = false;
    v.channels[1] = true;
    v.channels[3] = true;
    v.dosingSec = 20.0;
    // The target starts as a copy of the old configuration, so bit 5 and the fields left alone
    // have values to be compared with.
    Vapron::Config out = c;
    v.ToConfig(out);
    // Channel 0 went off, 1 and 3 came on and 2 stayed, so the low four bits turn from 0101 to
    // 1110, with bit 5 still set.
    EXPECT_EQ(out.startChannelBits, 0b101110);
    Vapron::Config expected = c;
    expected.startChannelBits = 0b101110;
    expected.dosingSec = 20.0;
    // Comparing whole configurations also catches a change to a field that was not edited.
    EXPECT_EQ(out, expected);
}

// ---- The copy of the driver's state ----

class VapronViewTest : public RecordingTest {
protected:
    // The devices go while the base fixture's store and host are still set up.
    void TearDown() override {
        manager.SaveAndDeleteDevices();
        RecordingTest::TearDown();
    }
    CVapronManager manager{&store, host};
};

TEST_F(VapronViewTest, TheViewAsksTheHostAfreshAndTellsWhetherTheLastMotionSettled) {
    auto* gc = static_cast<CVapronHostDevice*>(manager.AddDevice(DeviceQuarlen));
    auto* sampler = static_cast<Vapron*>(manager.AddDevice(DeviceVapron));
    // The cast is unchecked: it relies on the rig's manager giving the sampler this kind of host.
    auto* fake = static_cast<CFakeVapronHost*>(sampler->GetHost());
    // The host not connected yet: the fresh status says so, the stored one is still 0.
    Vapron::View view = sampler->GetView();
    EXPECT_FALSE(view.connected);
    EXPECT_EQ(view.freshStatus, VapronHS_NotConnected);
    EXPECT_EQ(view.hostStatus, 0);
    EXPECT_EQ(view.mode, VapronDM_Init);

    gc->MarkConnected();
    sampler->ToggleVialWorking(4);
    sampler->SetVialName(4, U("Образец"));
    sampler->InitState();
    host.Advance(1000);
    sampler->Step();  // the first motion goes out: the mechanism travels
    view = sampler->GetView();
    // The step stored 15 before its motion took effect; the view asks the host again and already
    // sees 9.
    EXPECT_EQ(view.hostStatus, 15);
    EXPECT_EQ(view.freshStatus, 9);
    EXPECT_FALSE(view.motionSettled);
    EXPECT_EQ(view.vials[4].flags, Vapron::kWorking);
    EXPECT_EQ(view.vials[4].name, U("Образец"));
    fake->SetCode(3);
    // No step runs in between: the passing of the gap on the clock is enough for the motion to
    // count as settled, and the new code is seen by the view's own question to the host.
    host.Advance(Vapron::kMotionGapMs);
    view = sampler->GetView();
    EXPECT_EQ(view.freshStatus, 3);
    EXPECT_TRUE(view.motionSettled);
    EXPECT_EQ(view.config, sampler->GetConfig());
}

}  // namespace
