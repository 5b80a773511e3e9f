// The work-log names of the bus's parameters: every module type's table,
// family rows, fallbacks and the general text, the lamp words, the gas
// word, the choice by the module's modificator, the operation words; and
// the names and classes of the heated zones' roles.
#include <gtest/gtest.h>

#include "gc/QueueRig.h"
#include "gc/ZoneRole.h"

namespace {

using ParamInDev = CQuarlenParts::ParamInDev;

// Gives the rows a uint32_t for a float parameter, because TextCase::value holds floats, flag sets
// and plain integers in the one 32-bit form that TextOf stores.
uint32_t F(float x) { return CQueueRig::W(x); }

// One row of a naming table. The address and number choose the wording, the value word is
// formatted into it, and the text is the whole expected line, where runs of spaces count because
// the comparison is exact.
struct TextCase {
    uint8_t address;
    uint16_t number;
    uint32_t value;
    const char* text;
};

// A parameter of the module at the address with the value word.
wxString TextOf(CQueueRig& rig, const TextCase& c) {
    // The parameter lives only for this call. A destroyed parameter leaves its queue, so the rows
    // can share one rig without an earlier binding staying in the list.
    ParamInDev p;
    // Every row is bound as DisplayHex, yet number 8 at address 124 expects 120.00. A number with
    // its own table entry is therefore formatted by that entry, not by the display mode given
    // here.
    p.Bind(&rig.queue, c.address, c.number, 10, ParamInDev::ModeReadWrite, ParamInDev::DisplayHex);
    // The word goes in through SetInt for float rows too, so one path serves every kind of value.
    // The text is then read at once, with no exchange in between.
    p.SetInt(static_cast<int>(c.value));
    return p.GetDictionaryText();
}

// Numbers inside a family become an index in the text: 500 is zone 0 and 507 is zone 7. For the
// gas regulators the address and 0x2000 together give the channel: 69 with 0x2000 is 2 * (69 - 64)
// + 2 = 12, and 64 without it is 1.
TEST(GcParamDictionary, EveryTableWithItsFamiliesAndFallbacks) {
    // For the crane blocks the high bits choose the zone or crane, and not in rising order: at
    // address 76, 0x2000 + 10 is zone 2 but 0x1000 + 10 is zone 3. They decide the fallback too:
    // 22 at address 72 has its own text, while 0x2000 + 22 gets the plain parameter line with
    // 8214.
    const TextCase cases[] = {
        // Control board (type 31).
        {124, 8, F(120.0f), "БУ:        Термостат колонок Т1  120.00"},
        {124, 12, F(1.5f), "БУ:        Термостат колонок Т5  1.50"},
        {124, 26, F(2.0f), "БУ:        Скорость прогр. V34   2.00"},
        {124, 32, 0x1F, "БУ:        Параметр    32          1f"},
        {124, 80, 0x1103, "БУ:        Светодиоды            001103 Подготовка:миг Готов:миг"},
        {124, 80, 0x001C, "БУ:        Светодиоды            00001c Авария Анализ1 Анализ2"},
        {124, 174, 3, "БУ:        Tкол<Tдет                 3"},
        {124, 183, 0xAB, "БУ:        Стек  7   ab"},
        {124, 190, 1, "БУ:        Стек 14   1"},
        {124, 203, F(0.5f), "БУ:        Градуировка температуры (зона-6) 0.500000"},
        {124, 216, 55, "БУ:        Скорость обдувного вентилятора 55%"},
        {124, 302, 9, "БУ:        Буфер текста  2"},
        {124, 322, 2096, "БУ:        Название температурной зоны 2  0x0830 (Детектор-1)"},
        {124, 500, F(350.0f), "БУ:        Макс. температура для наладчика зоны 0 350.0"},
        {124, 507, F(1.0f), "БУ:        Макс. температура для наладчика зоны 7 1.0"},
        {124, 8224, 1, "БУ:        Флаг постоянной мощности нагрева     зоны 0      1"},
        {124, 16381, 0x207, "БУ:        Версия прошивки     0x0207"},
        // Electrometer (1), conductivity amplifier (2), ADC module (3).
        {5, 2, F(0.25f), "ИМТ2:      Фильтр - постоянная времени   0.25"},
        {4, 99, 0x10, "ИМТ1:      Параметр     99          10"},
        {8, 3, F(0.0125f), "ДТП1:      Ток моста измерено            0.0125"},
        {9, 16380, 0x12345678, "ДТП2:      Модификатор     0x12345678"},
        {10, 77, 2, "ДТП3:      Параметр     77          2"},
        {12, 10, F(2.0f), "АЦП1:      Постоянная времени         2.00"},
        {12, 7, 5, "АЦП1:      Параметр  7             5"},
        // All modules (10).
        {40, 16368, 1, "Всем:      Старт   анализа   0x1"},
        {41, 5, 3, "Параметр addr=41 nparam=5 value=3"},
        // Valve board (22).
        {89, 11, 2, "Клапан2:   Режим клапана  1 2"},
        {88, 46, 0xF, "Клапан1:   Задание импульсной команды  16 f"},
        {88, 75, F(1.25f), "Клапан1:   Программа для клапана  5 1.250"},
        {88, 5, 1, "Параметр addr=88 nparam=5 value=1"},
        // Crane blocks of two (18) and four (19) cranes.
        {72, 0x2000 + 10, F(100.0f), "Крн12:     ТЗона-2 Заданная   температура   100.00"},
        {76, 0x2000 + 10, F(100.0f), "Крн14:     ТЗона-2 Заданная   температура   100.00"},
        {76, 0x1000 + 10, F(100.0f), "Крн14:     ТЗона-3 Заданная   температура   100.00"},
        {77, 0x3000 + 13, F(0.5f), "Крн58:     Кран-4  Ток переключения 0.50"},
        {73, 14, 3, "Крн34:     Кран-1  Тип крана - #3"},
        {72, 0x2000 + 19, 16, "Крн12:     ТЗона-2 Название температурной зоны 0x0010 (Колонки)"},
        {72, 22, 0, "Крн12:     ДРП: Включить колебания стола"},
        {72, 0x2000 + 22, 0, "Крн12:     Параметр  8214 0"},
        {72, 16383, 0x42, "Крн12:     Серийный номер      0x0042"},
        // Cooling board (21).
        {84, 16381, 0x11, "Холод-1:   Версия прошивки     0x0011"},
        {84, 1, 1, "Параметр addr=84 nparam=1 value=1"},
        // Gas regulators: carrier gas (16) and hydrogen-air (17).
        {65, 0x2000 + 14, F(1.5f), "Газ- 4:    Давление выходное    1.50"},
        {69, 0x2000 + 14, F(1.5f), "Газ-12:    Давление выходное    1.50"},
        {64, 5, F(3.7f), "Газ- 1:    Тип газа ВОДОРОД"},
        {64, 5, F(9.0f), "Газ- 1:    Тип газа неизвестный"},
        {64, 6, F(1.0f), "Газ- 1:    Режим ДАВЛЕНИЕ НА ВЫХОДЕ"},
        {64, 6, F(5.0f), "Газ- 1:    Режим ДАВЛЕНИЕ НА ВХОДЕ"},
        {64, 6, F(2.0f), "Газ- 1:    Режим РАСХОДА"},
        {64, 30, F(150.0f), "Газ- 1:    Макс. расход в режиме пост. давления 150"},
        {65, 16380, 7, "Газ- 3. 4: Модификатор          0x00000007"},
        {68, 16381, 0x100, "Газ- 9.10:  Версия прошивки      0x0100"},
        {64, 0x2000 + 99, 5, "Газ- 2:    Параметр 8291          5"},
        // Programmable evaporator (23).
        {92, 105, F(80.5f), "ПрогИсп1:  Температура точки  5  (NParam=105)             80.50"},
        {92, 210, F(3.0f), "ПрогИсп1:  Время точки       10  (NParam=210)              3.00"},
        {92, 40, 1, "ПрогИсп1:  Параметр  40             1"},
        // A type without a table.
        {20, 3, 0xAB, "Параметр addr=20 nparam=3 value=ab"},
    };
    CQueueRig rig;
    // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which row
    // failed.
    for (const TextCase& c : cases) EXPECT_EQ(TextOf(rig, c), wxString::FromUTF8(c.text)) << c.text;
}

TEST(GcParamDictionary, TheIgnitionCommandIsNamedByTheModificatorsParity) {
    // 2 and 3 differ only in the lowest bit and get different names, while 0 and 2 share one, so
    // the higher bit has no say.
    for (const uint32_t modificator : {0u, 2u, 3u}) {
        SCOPED_TRACE(modificator);
        // A new rig for each value keeps the modificator of the last round from deciding this one.
        CQueueRig rig;
        ParamInDev word;
        // The name of one parameter depends on another of the same module, so this one has to stay
        // bound to the queue while TextOf runs.
        word.Bind(&rig.queue, 80, 16380, 250, ParamInDev::ModeRead, ParamInDev::DisplayHex);
        // Answers the pending read with the modificator. Before this exchange the queue has no
        // value from the module to choose by.
        rig.SendAll(modificator);
        const char* expected = modificator & 1 ? "Подж-1:    Команда отключения 300В. 1.50 сек."
                                               : "Подж-1:    Команда поджига. 1.50 сек.";
        EXPECT_EQ(TextOf(rig, {80, 8240, F(1.5f), ""}), wxString::FromUTF8(expected));
    }
}

// Takes one parameter through load pending, nothing pending and write pending. The steps build on
// each other, since the word follows the state of the exchange and not the mode alone.
TEST(GcParamDictionary, OperationWords) {
    CQueueRig rig;
    ParamInDev role;
    role.Bind(&rig.queue, 124, 320, 80, ParamInDev::ModeReadWriteLoad, ParamInDev::DisplayInt);
    EXPECT_EQ(role.GetOperationText(), wxString::FromUTF8("Загрузка: "));
    rig.SendAll(16);
    EXPECT_EQ(role.GetOperationText(), wxString());  // not pending
    // 32 differs from the loaded 16, which makes the parameter pending again; an unchanged value
    // would leave nothing to send.
    role.SetInt(32);
    EXPECT_EQ(role.GetOperationText(), wxString::FromUTF8("Запись:   "));
}

// A role code packs two things: the kind is code / 16 and the number is code % 16 + 1.
TEST(GcZoneRole, NamesAndClassesByKind) {
    struct Case {
        int code;
        const char* name;
    };
    // 2200 is 137 * 16 + 8, so a kind without a name prints as kind 137, number 9. 415 is 25 * 16
    // + 15 and gives 16, the highest number a kind can hold. Code 5 has kind 0 and shows the code
    // itself, not 6.
    const Case names[] = {
        {16, "Колонки"},         {17, "Колонка-2"},   {33, "Испаритель-2"}, {49, "ПИД-2"},
        {2064, "Выкл"},          {2096, "Детектор-1"}, {2100, "Детектор-5"}, {5, "Зона 5"},
        {224, "Дублёр ТК-1"},    {415, "Кран ДРП-16"}, {2200, "Неизвестный(137)-9"},
    };
    for (const Case& c : names) EXPECT_EQ(GetZoneRoleName(c.code), wxString::FromUTF8(c.name)) << c.code;

    struct Classes {
        int kind;
        bool detector, flame, electrometer, conductivity, ecd;
    };
    // The classes overlap: each flame kind here is an electrometer kind too, and so is the ECD
    // kind 5. Kind 131 is flame, electrometer and conductivity at once but not ECD, while 16 and
    // 17 are detectors of no narrower class.
    const Classes classes[] = {
        {1, false, false, false, false, false},  {2, false, false, false, false, false},
        {3, true, true, true, false, false},     {4, true, false, false, true, false},
        {5, true, false, true, false, true},     {6, true, false, true, false, false},
        {7, true, true, true, false, false},     {12, true, true, true, false, false},
        {15, true, false, false, true, false},   {16, true, false, false, false, false},
        {17, true, false, false, false, false},  {129, false, false, false, false, false},
        {131, true, true, true, true, false},
    };
    for (const Classes& c : classes) {
        SCOPED_TRACE(c.kind);
        // Adding 3 makes the number 4, so kind 131 becomes 2099 and must come apart again as 131
        // and 4. The classes are thus checked on a code other than the kind's first.
        const int code = c.kind * 16 + 3;
        EXPECT_EQ(IsDetectorZoneRole(code), c.detector);
        EXPECT_EQ(IsFlameDetectorZoneRole(code), c.flame);
        EXPECT_EQ(IsElectrometerZoneRole(code), c.electrometer);
        EXPECT_EQ(IsConductivityDetectorZoneRole(code), c.conductivity);
        EXPECT_EQ(IsEcdZoneRole(code), c.ecd);
        EXPECT_EQ(GetZoneRoleKind(code), c.kind);
        EXPECT_EQ(GetZoneRoleNumber(code), 4);
    }
}

}  // namespace
