// The network autosampler's main page texts and the readings of its grid cells.
#include <gtest/gtest.h>

#include <climits>

#include "samplers/network/VxoTexts.h"

namespace {

// The two readings parse differently, so a text can give different numbers. "1e2" is 100.0 as a
// floating number but 1 as a whole one, whose digits end at the "e", and "3.9" is cut to 3, not
// rounded. Leading blanks are skipped and trailing text is dropped: " 4.25x" reads as 4.25 and 4.
TEST(VxoTexts, CellReadingsTakeTheLeadingNumberAndZeroWithoutOne) {
    const struct {
        const char* text;
        double number;
        int whole;
    } cases[] = {
        {"12.5", 12.5, 12}, {"7 мкл", 7.0, 7},   {"abc", 0.0, 0},   {"", 0.0, 0},
        {"3.9", 3.9, 3},    {" 4.25x", 4.25, 4}, {"-2", -2.0, -2},  {"1e2", 100.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The table holds UTF-8 bytes, so "7 мкл" needs the explicit conversion to come out the
        // same under any locale.
        EXPECT_DOUBLE_EQ(vxo::LeadingNumber(wxString::FromUTF8(c.text)), c.number);
        EXPECT_EQ(vxo::LeadingWholeNumber(wxString::FromUTF8(c.text)), c.whole);
    }
    // Twenty digits do not fit an int: the reading stops at INT_MAX instead of wrapping round.
    EXPECT_EQ(vxo::LeadingWholeNumber("99999999999999999999"), INT_MAX);
}

// Values inside the known range can be left out as well as those beyond it: ModeText is empty for
// 5, 14 and 15 between named modes, and for 0, 17 and -1 outside them.
TEST(VxoTexts, ModeStatusAndErrorTextsEmptyForTheValuesLeftOut) {
    const struct {
        // A function pointer in the row lets one loop run the three text functions, which share
        // this signature.
        wxString (*text)(int);
        int value;
        const char* expected;
    } cases[] = {
        {vxo::ModeText, 1, "Загрузка параметров"},
        {vxo::ModeText, 2, "Сохранение параметров"},
        {vxo::ModeText, 3, "Юстировка"},
        {vxo::ModeText, 4, "Смена виалы"},
        {vxo::ModeText, 6, "Ожидание готовности прибора"},
        {vxo::ModeText, 7, "Промывка перед дозированием"},
        {vxo::ModeText, 8, "Промывка пробой"},
        {vxo::ModeText, 9, "Промывка после дозированием"},
        {vxo::ModeText, 10, "Устранение пузырьков"},
        {vxo::ModeText, 11, "Взятие пробы из виалы"},
        {vxo::ModeText, 12, "Взятие внутреннего стандарта"},
        {vxo::ModeText, 13, "Дозирование"},
        {vxo::ModeText, 16, "Загрузка настроек из метода"},
        {vxo::ModeText, 0, ""},
        {vxo::ModeText, 5, ""},
        {vxo::ModeText, 14, ""},
        {vxo::ModeText, 15, ""},
        {vxo::ModeText, 17, ""},
        {vxo::ModeText, -1, ""},
        {vxo::StatusText, 1, "Юстировка"},
        {vxo::StatusText, 2, "Взятие пробы"},
        {vxo::StatusText, 3, "Промывка"},
        {vxo::StatusText, 4, "Дозирование"},
        {vxo::StatusText, 5, "Стоп"},
        {vxo::StatusText, 6, "Отключен"},
        {vxo::StatusText, 7, "Смена шприца"},
        {vxo::StatusText, 8, "Ошибка"},
        {vxo::StatusText, 0, ""},
        {vxo::StatusText, 9, ""},
        {vxo::StatusText, -3, ""},
        {vxo::ErrorText, 1, "Неисправен концевик карусели"},
        {vxo::ErrorText, 2, "Неисправен концевик шприца"},
        {vxo::ErrorText, 3, "Неисправен концевик рамы"},
        {vxo::ErrorText, 4, "Виала не найдена"},
        {vxo::ErrorText, 5, "Не найден испаритель"},
        {vxo::ErrorText, 6, "Неверная последовательность команд"},
        {vxo::ErrorText, 7, "Неверный номер виалы"},
        {vxo::ErrorText, 8, "Неверный объем пробы"},
        {vxo::ErrorText, 9, "Неверный номер испарителя"},
        {vxo::ErrorText, 10, "Перегрев драйвера двигателя"},
        {vxo::ErrorText, 0, ""},
        {vxo::ErrorText, 11, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.text(c.value).utf8_string(), c.expected);
    }
}

}  // namespace
