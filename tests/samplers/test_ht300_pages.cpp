// The values and checks of the HT300/HT310L setup pages without windows:
// the checks' order, texts and controls, and the way the values go into the
// configuration and come back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "helpers/TempDir.h"
#include "samplers/ht/HtPages.h"
#include "samplers/ht/HtRun.h"
#include "samplers/ht300/HT300Config.h"
#include "samplers/ht3100a/HT3100A.h"

namespace {

// Values that pass every check with a 10 ul syringe and two devices.
HT300Setup1Values GoodSetup1() {
    // The dose of 5 leaves room under the 10 ul syringe, so a case that changes one field meets
    // only the fault it brings in itself.
    HT300Setup1Values v;
    // The index counts from 0, so with two devices 1 is the last one accepted; the table below
    // shows 2 refused and -1 accepted as no link.
    v.device = 1;
    v.dose = 5;
    v.injectors = 0;
    v.repeat = 1;
    v.aspSpeed = v.injSpeed = 10;
    v.preTime = v.postTime = 5;
    return v;
}

TEST(HT300Pages, TheFirstPageRefusesInItsOrderWithTheTextAndControl) {
    // The change is a plain function pointer, so the lambdas in the table must capture nothing. A
    // null text means that only the refused control is compared, not the wording.
    struct Case {
        const char* what;
        void (*change)(HT300Setup1Values&);
        int control;  // 0: passes
        const char* text;
    };
    // The limits themselves pass and the nearest hundredth beyond them is refused: a dose of 10
    // fits the syringe and 10.01 does not, a draw speed of 1 or 100 is taken and 0.99 or 100.01 is
    // not. The rows with two faults fix the order: the dose is told before the draw speed, and the
    // injection speed before the device.
    const Case cases[] = {
        {"dose at the syringe", [](HT300Setup1Values& v) { v.dose = 10; }, 0, ""},
        {"dose above it", [](HT300Setup1Values& v) { v.dose = 10.01; }, IDC_HT300_DOSE,
         "Объём дозы (10.01 мкл) больше, чем объём шприца (10.00)\nУменьшите объём дозы."},
        {"draw speed 1", [](HT300Setup1Values& v) { v.aspSpeed = 1; }, 0, ""},
        {"draw speed 100", [](HT300Setup1Values& v) { v.aspSpeed = 100; }, 0, ""},
        {"draw speed 0.99", [](HT300Setup1Values& v) { v.aspSpeed = 0.99; }, IDC_HT300_ASP_SPEED,
         "Скорость набора пробы (0.99 мкл/сек) очень маленькая\nСкорость набора пробы должна быль не менее 1 мкл/сек."},
        {"draw speed 100.01", [](HT300Setup1Values& v) { v.aspSpeed = 100.01; }, IDC_HT300_ASP_SPEED,
         "Скорость набора пробы (100.01 мкл/сек) очень большая\nСкорость набора пробы должна быль не более 100 "
         "мкл/сек."},
        {"injection speed 0.99", [](HT300Setup1Values& v) { v.injSpeed = 0.99; }, IDC_HT300_INJ_SPEED,
         "Скорость дозирования (0.99 мкл/сек) очень маленькая\nСкорость дозирования должна быль не менее 1 мкл/сек."},
        {"injection speed 100.01", [](HT300Setup1Values& v) { v.injSpeed = 100.01; }, IDC_HT300_INJ_SPEED,
         "Скорость дозирования (100.01 мкл/сек) очень большая\nСкорость дозирования должна быль не более 100 мкл/сек."},
        {"time before -0.01", [](HT300Setup1Values& v) { v.preTime = -0.01; }, IDC_HT300_PRE_TIME,
         "Время перед дозированием (-0.01 сек) должно находиться в пределах от 0 до 99 сек."},
        {"time before 99", [](HT300Setup1Values& v) { v.preTime = 99; }, 0, ""},
        {"time after 99.01", [](HT300Setup1Values& v) { v.postTime = 99.01; }, IDC_HT300_POST_TIME,
         "Время внутри испарителя (99.01 сек) должно находиться в пределах от 0 до 99 сек."},
        {"time after -0.01", [](HT300Setup1Values& v) { v.postTime = -0.01; }, IDC_HT300_POST_TIME, nullptr},
        {"device past the list", [](HT300Setup1Values& v) { v.device = 2; }, IDC_HT300_DEVICE,
         "Выбор прибора для запуска анализа не верен\nПопробуйте выбрать другой прибор для записи."},
        {"no instrument linked", [](HT300Setup1Values& v) { v.device = -1; }, 0, ""},
        {"an index below none", [](HT300Setup1Values& v) { v.device = -2; }, IDC_HT300_DEVICE, nullptr},
        // Two faults: the one checked first is told.
        {"dose and speed", [](HT300Setup1Values& v) { v.dose = 11, v.aspSpeed = 0; }, IDC_HT300_DOSE, nullptr},
        {"speed and device", [](HT300Setup1Values& v) { v.injSpeed = 0, v.device = 5; }, IDC_HT300_INJ_SPEED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh values for each case, so that a fault set by one row cannot show up in the next.
        HT300Setup1Values v = GoodSetup1();
        c.change(v);
        // The syringe volume and the device count are handed in by the caller. They must stay 10
        // and 2, as the texts and the device cases above are written for them.
        const auto refusal = ValidateHT300Setup1(v, 10.0, 2);
        if (c.control == 0) {
            EXPECT_FALSE(refusal.has_value());
            continue;
        }
        // ASSERT leaves the test here, since the lines below read through the optional and need it
        // to hold a refusal.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->control, c.control);
        if (c.text) EXPECT_EQ(refusal->text, U(c.text));
    }
}

// The table compares only the refused control; the wording of two refusals is checked after the
// loop. The dose comes in as an argument because the standard shares the syringe with it.
TEST(HT300Pages, TheSecondPageChecksVolumesAndTheStandardOnlyWhereItsCallerSays) {
    struct Case {
        const char* what;
        void (*change)(HT300Setup2Values&);
        bool standardAlways;
        int control;  // 0: passes
    };
    // With the dose of 6 passed below, a standard of 5 makes 11 and is over the 10 ul syringe,
    // while 4 makes exactly 10 and fits. An unused standard of 5 is refused only when
    // standardAlways is set; once useIS is true it is refused without the flag too.
    const Case cases[] = {
        {"all at the syringe", [](HT300Setup2Values& v) { v.preVolume = v.rinseVolume = v.postVolume = v.handWashVolume = 10; }, true, 0},
        {"pre-wash", [](HT300Setup2Values& v) { v.preVolume = 10.5; }, true, IDC_HT300_PRE_VOLUME},
        {"rinse", [](HT300Setup2Values& v) { v.rinseVolume = 10.5; }, true, IDC_HT300_RINSE_VOLUME},
        {"post-wash", [](HT300Setup2Values& v) { v.postVolume = 10.5; }, true, IDC_HT300_POST_VOLUME},
        {"manual wash", [](HT300Setup2Values& v) { v.handWashVolume = 10.5; }, true, IDC_HT300_HAND_VOLUME},
        {"pre before post", [](HT300Setup2Values& v) { v.postVolume = v.preVolume = 11; }, true, IDC_HT300_PRE_VOLUME},
        // Internal standard 5 with the dose 6: over the syringe.
        {"standard unused, always checked", [](HT300Setup2Values& v) { v.isVolume = 5; }, true, IDC_HT300_IS_VOLUME},
        {"standard unused, checked in use", [](HT300Setup2Values& v) { v.isVolume = 5; }, false, 0},
        {"standard used", [](HT300Setup2Values& v) { v.isVolume = 5, v.useIS = true; }, false, IDC_HT300_IS_VOLUME},
        {"standard that fits", [](HT300Setup2Values& v) { v.isVolume = 4, v.useIS = true; }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults have to pass with a dose of 6 and a syringe of 10, otherwise the rows that
        // expect 0 would fail.
        HT300Setup2Values v;
        c.change(v);
        const auto refusal = ValidateHT300Setup2(v, 6.0, 10.0, c.standardAlways);
        // No refusal is turned into 0, so one comparison serves both the passing and the refused
        // cases.
        EXPECT_EQ(refusal ? refusal->control : 0, c.control);
    }
    HT300Setup2Values v;
    v.preVolume = 12.5;
    EXPECT_EQ(ValidateHT300Setup2(v, 1, 10, true)->text,
              U("Объём промывки перед дозированием (12.50 мкл) больше, чем объём шприца (10.00 мкл)\n"
                "Уменьшите объём промывки перед дозированием."));
    // Starts from the defaults again: the pre-wash of 12.5 is still over the syringe and would be
    // a second fault, while only one refusal comes back.
    v = HT300Setup2Values();
    v.isVolume = 5;
    EXPECT_EQ(ValidateHT300Setup2(v, 6, 10, true)->text,
              U("Объём внутреннего стандарта (5.00 мкл) вместе с объёмом пробы (6.00 мкл) составляет (11.00 мкл), что "
                "больше, чем объёма шприца (10.00 мкл)\nУменьшите объём внутреннего стандарта или объём пробы."));
}

// A sampler's settings as it is made, and as loaded from a key without its
// values, pass the checks of both pages against the syringe a sampler not
// yet connected is taken to have, with the sampler alone in the list.
TEST(HT300Pages, DefaultsPassTheChecksBeforeTheSamplerIsConnected) {
    // Declared before the store so that it is destroyed after it: the directory must outlast the
    // store that keeps its file there.
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey empty;
    // The key is created and nothing is written to it, so Load finds no values and has to fall
    // back on its defaults.
    ASSERT_TRUE(empty.Create(store, "Software\\Test\\Empty"));
    const double syringe = CHtRun::Status{}.syringeVolume;
    struct Case {
        const char* what;
        // Makes a new configuration on each call, so the loaded pass does not start from the
        // object used by the pass before it.
        std::function<std::unique_ptr<HT300UserConfig>()> make;
        bool standardAlways;
    };
    const Case cases[] = {
        {"HT300", [] { return std::make_unique<HT300UserConfig>(); }, true},
        {"HT310L", [] { return std::make_unique<HT310LUserConfig>(); }, true},
        {"HT3100A", [] { return std::make_unique<HT3100A::HT3100AConfig>(); }, false},
    };
    for (const Case& c : cases) {
        for (const bool loaded : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (loaded ? ", loaded" : ", made"));
            std::unique_ptr<HT300UserConfig> config = c.make();
            if (loaded) config->Load(empty);
            const HT300Setup1Values first = HT300Setup1Values::FromConfig(*config);
            // With a count of 1 the only device values that pass are 0 and -1, so a default index
            // of 1 would be caught here.
            const auto refusal = ValidateHT300Setup1(first, syringe, 1);
            // The streamed text is evaluated only when the expectation fails, that is, when there
            // is a refusal to read it from.
            EXPECT_FALSE(refusal) << refusal->text;
            const auto second =
                ValidateHT300Setup2(HT300Setup2Values::FromConfig(*config), first.dose, syringe, c.standardAlways);
            EXPECT_FALSE(second) << second->text;
        }
    }
}

// The inputs carry more digits than the configuration keeps, so the expected numbers show where a
// value is cut and where it is rounded.
TEST(HT300Pages, ValuesGoIntoTheConfigurationInItsUnitsAndComeBack) {
    HT300Setup1Values one = GoodSetup1();
    one.dose = 2.34;
    one.aspSpeed = 12.349;
    one.injSpeed = 99.999;
    one.preTime = 7.9;
    one.postTime = 98.5;
    one.injectors = 3;
    // The second index is the bit number within the device's start mask: channel 2 gives 1 << 2,
    // which is 0b100. The cleared channel of the other row must give a mask of 0.
    one.channels[0][2] = true;
    one.channels[1][0] = false;
    HT300Setup2Values two;
    // The page has one count for the washes before and after, and it fills both halves of the
    // byte: 5 becomes 0x55. The mode goes the same way, 1 becoming 0x11.
    two.washCount = 5;
    two.washMode = 1;
    // Strokes and delay share one byte, strokes in the high half: 3 and 12 give 0x3C.
    two.bubbleStrokes = 3;
    two.bubbleDelay = 12;
    two.preSolvent = 2;
    two.preVolume = 1.26;
    two.isVial = 4;
    two.useIS = true;

    HT310LUserConfig tenths;
    HT300UserConfig hundredths;
    // The cast gives both entries the same pointer type, without which the type of the braced list
    // could not be deduced.
    for (HT300UserConfig* config : {static_cast<HT300UserConfig*>(&tenths), &hundredths}) {
        one.ToConfig(*config);
        two.ToConfig(*config);
        // Speeds are kept in hundredths and cut, not rounded: 12.349 becomes 1234 and 99.999
        // becomes 9999. This holds for both configurations; the tenths of the HT310L show only in
        // the volumes below.
        EXPECT_EQ(config->AspSpeed, 1234);
        EXPECT_EQ(config->EjeSpeed, 9999);
        // Times are kept in whole seconds with the fraction dropped: 7.9 becomes 7 and 98.5
        // becomes 98.
        EXPECT_EQ(config->PRETIME, 7);
        EXPECT_EQ(config->POSTIME, 98);
        EXPECT_EQ(config->StartChannelBits[0], 0b100);
        EXPECT_EQ(config->StartChannelBits[1], 0);
        EXPECT_EQ(config->CLNCOUNT, 0x55);
        EXPECT_EQ(config->CLNMODE, 0x11);
        EXPECT_EQ(config->BUBBLE, 0x3C);
        EXPECT_EQ(config->ISOENAB, 1);
        // Choices never loaded keep the configuration's.
        EXPECT_EQ(config->PostSolvent, 0);
        EXPECT_EQ(config->HandWashCount, 0);
    }
    // The HT310L keeps tenths of a microlitre.
    EXPECT_DOUBLE_EQ(HT300Setup1Values::FromConfig(tenths).dose, 2.3);
    // Volumes are rounded where speeds are cut: 1.26 becomes 13 tenths and reads back as 1.3.
    EXPECT_DOUBLE_EQ(HT300Setup2Values::FromConfig(tenths).preVolume, 1.3);
    const HT300Setup1Values back = HT300Setup1Values::FromConfig(hundredths);
    // The digit lost on the way in does not return: 12.349 was stored as 1234.
    EXPECT_DOUBLE_EQ(back.aspSpeed, 12.34);
    EXPECT_EQ(back.injectors, 3);
    EXPECT_EQ(back.preTime, 7);
    const HT300Setup2Values back2 = HT300Setup2Values::FromConfig(hundredths);
    EXPECT_EQ(back2.washCount, 5);
    // Shows that the shared byte is split again on reading: the low half of 0x3C is 12.
    EXPECT_EQ(back2.bubbleDelay, 12);
    EXPECT_EQ(back2.isVial, 4);
}

TEST(HT300Pages, EditsTakeNumbersAndRefuseTheRest) {
    const auto& edits = HT300Setup1Edits();
    // These are copies taken by position, and the cases point at them, so they must live as long
    // as the table. The two ASSERTs below stop the test if the order of the edits changes.
    const auto dose = edits[0], repeat = edits[1];
    ASSERT_EQ(dose.control, IDC_HT300_DOSE);
    ASSERT_EQ(repeat.control, IDC_HT300_REPEAT);
    struct Case {
        const HTPageEdit<HT300Setup1Values>* edit;
        const char* text;
        const char* refusal;  // null: taken
    };
    // A decimal comma and blanks around the number are accepted, and an empty field is refused
    // like a word. The repeat takes whole numbers only and has its own text for 2.5.
    const Case cases[] = {{&dose, "2,5", nullptr},         {&dose, " 3.25 ", nullptr},
                          {&dose, "abc", "Введите число."}, {&dose, "", "Введите число."},
                          {&repeat, "4", nullptr},         {&repeat, "2.5", "Введите целое число."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HT300Setup1Values v = GoodSetup1();
        // Kept to show that a refused text leaves the values as they were, both the edited field
        // and the other one.
        const HT300Setup1Values before = v;
        const auto refusal = ReadHTEdit(v, *c.edit, U(c.text));
        if (c.refusal) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->text, U(c.refusal));
            EXPECT_EQ(refusal->control, c.edit->control);
            EXPECT_EQ(v.dose, before.dose);
            EXPECT_EQ(v.repeat, before.repeat);
        } else {
            EXPECT_FALSE(refusal.has_value());
        }
    }
    // Vials are numbered from 0, and one without a name keeps its number with the comma and the
    // blank after it.
    EXPECT_EQ(HTVialChoiceTexts({U("Бензин"), ""}), (std::vector<wxString>{U("Виала 0, Бензин"), U("Виала 1, ")}));
}

}  // namespace
