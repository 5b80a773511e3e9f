// The walk over the work-log lines that every test's log gets at its end
// (helpers/LatinLog.h): our own Latin words and units are found, and so are
// words that mix Latin and Cyrillic letters; what an instrument sent, the
// system's error texts, hex words, commands to type, symbols with a
// Cyrillic index and the makers' labels of buttons are not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/LatinLog.h"

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    for (const std::string& found : latinwords::LatinWordsOfLog("\r\n05/03/2024 14:07:09 " + line))
        words.push_back(found.substr(0, found.find(' ')));
    return words;
}

TEST(WorkLogWords, OurOwnLatinWordsAreFoundAndAnInstrumentsBytesAreNot) {
    using W = std::vector<std::string>;
    const struct Case {
        const char* line;
        W words;
    } cases[] = {
        {R"(  Прибор 1: Send: {"jsonrpc":"2.0","result":{"a":1},"id":5} end)", W{"Send", "end"}},
        {R"(! Прибор 1: ДАЖ-Ривол - Незавершённый ответ отброшен: {"jsonrpc":"2.0","result":"ab)", W{}},
        {"t Прибор 1: Текущие значения: АЦП1=0 220V=220 Заслонка=0.0%", W{"V"}},
        {"t Прибор 1: Tекущие значения: ИMT-1 (Канал1) Cтандарт хромaтограмм", W{"Tекущие", "ИMT", "Cтандарт", "хромaтограмм"}},
        {"1.Азот { Q=30.0 Vкл=1.0 Pвх=0.350 Pвых=0.100 } Tкол<Tдет", W{}},
        {"# Plug-and-Play не выполнен; кнопка «Plug & Play», окно Plug and Play", W{"Plug", "and", "Play"}},
        {"! Прибор 1 (Кристалл) Warning-давление", W{"Warning"}},
        {"! Прибор 1 (ЭХД+КД): COM5 не работает (Input/output error), прибор отключен", W{}},
        {"  Прибор 1: Запись:   БУ:   Параметр 1001   ffff Записан неверно. Задано:2ffh Ответ:0x1f", W{}},
        {"  Прибор 1: HT3100A - Получено: $060000280000100D", W{}},
        {"Краны-дозаторы: COM5 Слишком длинный ответ 'abc XYZ'", W{}},
        {"Хладагент:  12.00 Uнасоса:  3.00", W{}},
        {"Краны-дозаторы: COM5 Ошибка записи в порт <CE-0>", W{"CE"}},
        {"Краны-дозаторы: COM5 Ошибка чтения из порта: Аппаратная ошибка чётности. (флаги ошибок линии 4)", W{}},
        {"Формат листа 6 x 8 см", W{}},
        {"! Нет прав на порт: группа «dialout» (sudo adduser root dialout)", W{}},
        {". Программа запущена - версия 1.0.0 от Dec 17 2026", W{"Dec"}},
        {". Программа запущена - версия 1.0.0 от 17 декабря 2026", W{}},
    };
    for (const Case& c : cases) EXPECT_EQ(Words(c.line), c.words) << c.line;
}

}  // namespace
