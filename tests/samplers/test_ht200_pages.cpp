// What the HT200H settings pages compute apart from their windows: the tray's
// geometry and hit test, the vials' colours, the setup page's conversion to
// the parameter record, the reading of its edits and its range checks.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "samplers/ht200/HT200Pages.h"
#include "samplers/ht200/VialTray.h"

namespace {

using Point = CVialTray::Point;

TEST(HT200Tray, ASquareTrayPlacesTheVialsByTheirSectorAndPosition) {
    const CVialTray tray = CVialTray::ForClient(202, 202);
    EXPECT_EQ(tray.Width(), 200);
    EXPECT_EQ(tray.Height(), 200);
    EXPECT_EQ(tray.CentreX(), 101);
    EXPECT_EQ(tray.CentreY(), 101);
    EXPECT_EQ(tray.VialRadius(), 9.0);
    // x = 101 + 100 r cos(a), y = 101 - 100 r sin(a), truncated.
    const struct {
        int vial;
        Point centre;
    } cases[] = {
        {0, {189, 109}},   // r 0.89 at -5.4 degrees
        {1, {171, 93}},    // r 0.706 at 5.9
        {6, {131, 51}},    // sector 1, r 0.583 at 36 + 22
        {39, {182, 135}},  // sector 9, r 0.89 at 324 + 13
    };
    for (const auto& c : cases) EXPECT_EQ(tray.VialCentre(c.vial), c.centre) << c.vial;
    EXPECT_EQ(tray.VialBox(0), (CVialTray::Box{180, 100, 198, 118}));
    EXPECT_EQ(tray.Ellipse(1.0), (CVialTray::Box{1, 1, 201, 201}));
}

TEST(HT200Tray, AClickHitsAVialUpToItsRadiusAndNothingElse) {
    const CVialTray square = CVialTray::ForClient(202, 202);
    const struct {
        int x, y, vial;
    } square_cases[] = {
        {189, 109, 0},       // the centre
        {189 + 9, 109, 0},   // exactly on the rim
        {189, 109 - 9, 0},
        {189 + 10, 109, -1}, // just outside, nothing beside it
        {182, 135 + 9, 39},
        {101, 101, -1},      // the middle of the tray
        {160, 101, -1},      // between vials 0, 1 and 2
    };
    for (const auto& c : square_cases) EXPECT_EQ(square.HitTest(c.x, c.y), c.vial) << c.x << "," << c.y;

    // Before the first paint nothing is hit, not even where the centres would lie.
    const CVialTray unpainted;
    for (const Point p : {Point{0, 0}, Point{1, 1}, Point{189, 109}}) EXPECT_EQ(unpainted.HitTest(p.x, p.y), -1);

    // A wide control: an elliptical tray whose vials keep the radius of the width.
    const CVialTray wide = CVialTray::ForClient(302, 202);
    EXPECT_EQ(wide.VialRadius(), 300 * 0.09 / 2);
    EXPECT_EQ(wide.VialCentre(0), (Point{283, 109}));
    EXPECT_EQ(wide.HitTest(283 + 13, 109), 0);
    EXPECT_EQ(wide.HitTest(283, 109 + 13), 0);
    EXPECT_EQ(wide.HitTest(283 + 14, 109), -1);
    EXPECT_EQ(wide.Ellipse(1.0), (CVialTray::Box{1, 1, 301, 201}));
}

TEST(HT200Tray, AnUnknownStatusTakesTheColourOfTheVialBefore) {
    using Colour = CVialTray::Colour;
    const Colour fills[] = {{255, 250, 225}, {255, 247, 108}, {205, 108, 255}, {108, 255, 122}, {255, 131, 131}};
    const Colour before{1, 2, 3};
    for (int status = 0; status < 5; ++status)
        EXPECT_EQ(CVialTray::VialFill(status, &before), fills[status]) << status;
    for (const int status : {5, 17, -1}) {
        EXPECT_EQ(CVialTray::VialFill(status, &before), before) << status;
        // The first vial has none before it: it is drawn as unused.
        EXPECT_EQ(CVialTray::VialFill(status, nullptr), fills[0]) << status;
    }
}

// Values that pass every check with a 2.5 ml syringe and two devices.
HT200SetupValues Valid() {
    HT200SetupValues v;
    v.dose = 1;
    v.aspSpeed = 10;
    v.injSpeed = 10;
    v.ovenTemp = 80;
    v.syringeTemp = 90;
    return v;
}

TEST(HT200SetupChecks, EachRangeIsCheckedInItsOrderWithItsControl) {
    const HT200SetupLimits small{2.2, 2};
    const struct {
        const char* what;
        void (*change)(HT200SetupValues&);
        int control;  // 0: passes
        const char* text;
    } cases[] = {
        {"nothing", [](HT200SetupValues&) {}, 0, ""},
        {"dose above the syringe", [](HT200SetupValues& v) { v.dose = 3; }, IDC_HT200_DOSE,
         "Объём дозы (3.00 мкл) больше, чем возможно отобрать шприцем (2.20)\nУменьшите объём дозы."},
        {"dose at the maximum", [](HT200SetupValues& v) { v.dose = 2.2; }, 0, ""},
        {"negative dose", [](HT200SetupValues& v) { v.dose = -0.5; }, IDC_HT200_DOSE,
         "Объём дозы (-0.50 мкл) меньше нуля.\nУстановите правильный объём дозы."},
        {"slowest speeds", [](HT200SetupValues& v) { v.aspSpeed = v.injSpeed = 0.1; }, 0, ""},
        {"fastest speeds", [](HT200SetupValues& v) { v.aspSpeed = v.injSpeed = 100; }, 0, ""},
        {"aspiration too slow", [](HT200SetupValues& v) { v.aspSpeed = 0.09; }, IDC_HT200_ASP_SPEED,
         "Скорость набора пробы (0.09 мкл/сек) очень маленькая\nСкорость набора пробы должна быль не менее 0.1 мл/сек."},
        {"injection too fast", [](HT200SetupValues& v) { v.injSpeed = 100.5; }, IDC_HT200_INJ_SPEED,
         "Скорость дозирования (100.50 мкл/сек) очень большая\nСкорость дозирования должна быль не более 100 мкл/сек."},
        {"time before", [](HT200SetupValues& v) { v.preTime = 99.5; }, IDC_HT200_PRE_TIME,
         "Время перед дозированием (99.50 сек) должно находиться в пределах от 0 до 99 сек."},
        {"time after", [](HT200SetupValues& v) { v.postTime = -1; }, IDC_HT200_POST_TIME,
         "Время внутри испарителя (-1.00 сек) должно находиться в пределах от 0 до 99 сек."},
        {"prefill above the dose", [](HT200SetupValues& v) { v.prefill = true, v.prefillVolume = 1.5; },
         IDC_HT200_PREFILL_VOLUME,
         "Объём предварительного заполнения (1.50 мкл) больше, чем объём дозы (1.00)\nУменьшите объём предварительного "
         "заполнения."},
        {"prefill above the dose, unchecked", [](HT200SetupValues& v) { v.prefillVolume = 1.5; }, 0, ""},
        {"holding time", [](HT200SetupValues& v) { v.holdMinutes = 1440; }, IDC_HT200_HOLD_TIME,
         "Время выдержки (1440 сек) должно находиться в пределах от 0 до 1439 сек."},
        {"temperatures off", [](HT200SetupValues& v) { v.ovenTemp = v.syringeTemp = 0; }, 0, ""},
        {"lowest temperatures", [](HT200SetupValues& v) { v.ovenTemp = v.syringeTemp = 40; }, 0, ""},
        {"highest temperatures", [](HT200SetupValues& v) { v.ovenTemp = v.syringeTemp = 150; }, 0, ""},
        {"oven at 39", [](HT200SetupValues& v) { v.ovenTemp = 39; }, IDC_HT200_OVEN_TEMP,
         "Температура печки (39 сек) должна находиться в пределах от 40 до 150 сек. или равняться 0."},
        {"oven at 151", [](HT200SetupValues& v) { v.ovenTemp = 151; }, IDC_HT200_OVEN_TEMP, nullptr},
        {"syringe at 39", [](HT200SetupValues& v) { v.syringeTemp = 39; }, IDC_HT200_SYRINGE_TEMP,
         "Температура шприца (39 сек) должна находиться в пределах от 40 до 150 сек. или равняться 0."},
        {"syringe at 151", [](HT200SetupValues& v) { v.syringeTemp = 151; }, IDC_HT200_SYRINGE_TEMP, nullptr},
        {"purge", [](HT200SetupValues& v) { v.purgeMinutes = 100; }, IDC_HT200_PURGE_TIME,
         "Время продувки шприца (100 мин) должно находиться в пределах от 0 до 99 мин."},
        {"cycle of 1439 minutes", [](HT200SetupValues& v) { v.cycleMinutes = 1439; }, 0, ""},
        {"cycle of 1440 minutes", [](HT200SetupValues& v) { v.cycleMinutes = 1440; }, IDC_HT200_CYCLE_TIME,
         "Время цикла анализов (1440 сек) должно находиться в пределах от 0 до 1439 сек."},
        {"second device", [](HT200SetupValues& v) { v.device = 1; }, 0, ""},
        {"third device of two", [](HT200SetupValues& v) { v.device = 2; }, IDC_HT200_DEVICE,
         "Выбор прибора для запуска анализа не верен\nПопробуйте выбрать другой прибор для записи."},
        {"no instrument linked", [](HT200SetupValues& v) { v.device = -1; }, 0, ""},
        {"an index below none", [](HT200SetupValues& v) { v.device = -2; }, IDC_HT200_DEVICE, nullptr},
        // The first failure wins: the dose before the speed, the oven before the syringe.
        {"dose and speed", [](HT200SetupValues& v) { v.dose = 3, v.aspSpeed = 0; }, IDC_HT200_DOSE, nullptr},
        {"oven and syringe", [](HT200SetupValues& v) { v.ovenTemp = 1, v.syringeTemp = 1; }, IDC_HT200_OVEN_TEMP,
         nullptr},
        {"cycle and device", [](HT200SetupValues& v) { v.cycleMinutes = -1, v.device = 9; }, IDC_HT200_CYCLE_TIME,
         nullptr},
    };
    for (const auto& c : cases) {
        HT200SetupValues v = Valid();
        c.change(v);
        const auto refusal = ValidateHT200Setup(v, &small);
        ASSERT_EQ(refusal ? refusal->control : 0, c.control) << c.what;
        if (refusal) {
            if (c.text) {
                EXPECT_EQ(refusal->text, U(c.text)) << c.what;
            }
            // Only the time after the injection puts the focus before its message.
            EXPECT_EQ(refusal->focusFirst, c.control == IDC_HT200_POST_TIME) << c.what;
        }
        // Without a driver everything passes.
        EXPECT_FALSE(ValidateHT200Setup(v, nullptr)) << c.what;
    }

    // A 5 ml syringe takes 4.5 ml; an empty device list takes no device at all.
    HT200SetupValues v = Valid();
    v.dose = 4.5;
    const HT200SetupLimits big{4.5, 1};
    EXPECT_FALSE(ValidateHT200Setup(v, &big));
    for (const int device : {0, 1}) {
        v.device = device;
        const HT200SetupLimits none{4.5, 0};
        const auto refusal = ValidateHT200Setup(v, &none);
        ASSERT_TRUE(refusal) << device;
        EXPECT_EQ(refusal->control, IDC_HT200_DEVICE);
    }
}

TEST(HT200SetupValues, ThePageWritesTheRecordInTheSamplersUnits) {
    HT200::HT200Params p;
    p.StartChannelBits = 0xA1;  // the upper bits are not the page's
    p.NumofInj = 3;
    HT200SetupValues v = Valid();
    v.device = 1;
    v.dose = 1.25;        // to tenths: 1.3
    v.aspSpeed = 12.345;  // x 100, truncated
    v.injSpeed = 0.1;
    v.preTime = 7.9;
    v.postTime = 12;
    v.cycleMinutes = 1439;
    v.holdMinutes = 61;
    v.strokes = 15;
    v.purgeMinutes = 5;
    v.injector = 1;
    v.loading = 0;
    v.shaking = true;
    v.prefill = true;
    v.prefillVolume = 0.5;
    v.channels[1] = v.channels[3] = true;
    v.ToParams(p);
    EXPECT_EQ(p.DeviceIndex, 1);
    EXPECT_EQ(p.VOLSAMP, 130);
    EXPECT_EQ(p.AspSpeed, 1234);
    EXPECT_EQ(p.ViInjSpd, 10);
    EXPECT_EQ(p.PRETIME, 7);
    EXPECT_EQ(p.POSTIME, 12);
    EXPECT_EQ(p.AnaHour, 23);
    EXPECT_EQ(p.AnaMin, 59);
    EXPECT_EQ(p.IncubTmH, 1);
    EXPECT_EQ(p.IncubTmM, 1);
    EXPECT_EQ(p.StrokNu, 15);
    EXPECT_EQ(p.NumofInj, 3);
    EXPECT_EQ(p.FlshTime, 5);
    EXPECT_EQ(p.FurnCnTp, 80);
    EXPECT_EQ(p.SyriCnTp, 90);
    EXPECT_EQ(p.Injectors, 1);
    EXPECT_EQ(p.Zagruzka, 0);
    EXPECT_EQ(p.StirOnTm, 99);
    EXPECT_EQ(p.StirOfTm, 0);
    EXPECT_TRUE(p.PREFIFLAG);
    EXPECT_EQ(p.VOLFILL, 50);
    EXPECT_EQ(p.VOLFILL2, 50);
    EXPECT_EQ(p.StartChannelBits, 0xAA);

    // Read back as the page shows it.
    const HT200SetupValues back = HT200SetupValues::FromParams(p);
    EXPECT_DOUBLE_EQ(back.dose, 1.3);
    EXPECT_DOUBLE_EQ(back.aspSpeed, 12.34);
    EXPECT_EQ(back.cycleMinutes, 1439);
    EXPECT_EQ(back.holdMinutes, 61);
    EXPECT_TRUE(back.shaking);
    EXPECT_TRUE(back.channels[1] && back.channels[3] && !back.channels[0] && !back.channels[2]);

    // No shaking and no prefill: the shaker's time 0, no prefill volume in the block.
    v.shaking = false;
    v.prefill = false;
    v.ToParams(p);
    EXPECT_EQ(p.StirOnTm, 0);
    EXPECT_FALSE(p.PREFIFLAG);
    EXPECT_EQ(p.VOLFILL, 50);
    EXPECT_EQ(p.VOLFILL2, 0);
    EXPECT_FALSE(HT200SetupValues::FromParams(p).shaking);
}

TEST(HT200SetupValues, AnEditThatIsNoNumberIsRefusedAndChangesNothing) {
    const struct {
        int control;
        const char* text;
        const char* refusal;  // null: taken
    } cases[] = {
        {IDC_HT200_DOSE, "1.5", nullptr},        {IDC_HT200_DOSE, " 2,5 ", nullptr},
        {IDC_HT200_DOSE, "", "Введите число."},  {IDC_HT200_DOSE, "1.5 мл", "Введите число."},
        {IDC_HT200_HOLD_TIME, "90", nullptr},   {IDC_HT200_HOLD_TIME, "1.5", "Введите целое число."},
        {IDC_HT200_OVEN_TEMP, "abc", "Введите целое число."},
        {IDC_HT200_OVEN_TEMP, "1e12", "Введите целое число."},
    };
    for (const auto& c : cases) {
        HT200SetupValues v = Valid();
        const HT200SetupValues before = v;
        const auto refusal = ReadHT200SetupEdit(v, c.control, U(c.text));
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << c.text;
            continue;
        }
        ASSERT_TRUE(refusal) << c.text;
        EXPECT_EQ(refusal->text, U(c.refusal));
        EXPECT_EQ(refusal->control, c.control);
        EXPECT_EQ(v.dose, before.dose);
        EXPECT_EQ(v.holdMinutes, before.holdMinutes);
        EXPECT_EQ(v.ovenTemp, before.ovenTemp);
    }
    HT200SetupValues v;
    ASSERT_FALSE(ReadHT200SetupEdit(v, IDC_HT200_DOSE, " 2,5 "));
    EXPECT_EQ(v.dose, 2.5);
    EXPECT_EQ(HT200SetupEditText(v, IDC_HT200_DOSE), "2.5");
    ASSERT_FALSE(ReadHT200SetupEdit(v, IDC_HT200_HOLD_TIME, "90"));
    EXPECT_EQ(HT200SetupEditText(v, IDC_HT200_HOLD_TIME), "90");
    EXPECT_EQ(HT200VolumeLimitText(2.2), U("мл (0-2.2)"));
}

// A driver taken as connected, without a port: its texts as the page shows them.
class ConnectedHT200 : public HT200 {
public:
    ConnectedHT200() { m_bConnected = true; }
};

TEST(HT200SetupValues, ThePageStartsWithTheDriversRecordOrItsOwnValues) {
    // Without a driver: everything 0 but one series loading and four strokes.
    const HT200SetupValues own;
    EXPECT_EQ(own.loading, 1);
    EXPECT_EQ(own.strokes, 4);
    EXPECT_EQ(own.dose, 0);
    EXPECT_EQ(own.device, 0);

    // A new driver's record: 1 ml, speeds of 100, one minute each, 40 degrees, channel 1.
    HT200 driver;
    const HT200SetupValues v = HT200SetupValues::FromParams(driver.GetParams());
    EXPECT_EQ(v.dose, 1.0);
    EXPECT_EQ(v.aspSpeed, 100.0);
    EXPECT_EQ(v.cycleMinutes, 1);
    EXPECT_EQ(v.holdMinutes, 1);
    EXPECT_EQ(v.ovenTemp, 40);
    EXPECT_EQ(v.strokes, 4);
    EXPECT_EQ(v.loading, 1);
    EXPECT_TRUE(v.channels[0] && !v.channels[1]);

    // The live texts of a sampler that is not connected: it says so and
    // shows no temperatures it cannot know.
    const HT200LiveTexts off = HT200LiveTexts::Of(driver);
    EXPECT_EQ(off.mode, CSerialADC::NotConnectedText());
    EXPECT_EQ(off.vial, "-");
    EXPECT_EQ(off.syringe, "-");
    EXPECT_EQ(off.oven, "-");
    EXPECT_FALSE(off.showTimeLeft);
    EXPECT_FALSE(HT200CanStart(driver));

    // The live texts of a connected sampler that has said nothing yet.
    ConnectedHT200 connected;
    const HT200LiveTexts t = HT200LiveTexts::Of(connected);
    EXPECT_EQ(t.mode, U("Инициализация"));
    EXPECT_EQ(t.vial, "-");
    EXPECT_EQ(t.syringe, "40/0");
    EXPECT_EQ(t.oven, "40/0");
    EXPECT_FALSE(t.showTimeLeft);
    EXPECT_FALSE(HT200CanStart(connected));
}

}  // namespace
