// The dictionary of the bus's parameters: for every module type the
// parameter numbers the program knows, with the Russian name the work log
// and the exchange statistics show and the format of the value. All texts
// begin with the module's label padded to eleven characters, so that the
// names line up in the log.
//
// Each type is looked up in stages (the number masked as the stage says,
// the first row whose range holds it wins), then its fallback row, then the
// general text. A row may stand for a family of numbers: its member (the
// number less the row's first plus a base, or a name of a list) takes the
// place of the digit in the text.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "base/NumberFormat.h"
#include "gc/ParamInDev.h"
#include "gc/ParamQueue.h"
#include "gc/ZoneRole.h"

namespace {

// What fills a conversion of a text, in order.
enum class Arg : uint8_t {
    // Zero, so that the slots a row or label leaves out of its argument list read as End.
    End = 0,
    // Whether the word is read as a float or an integer is decided by the conversion letter in the
    // text, so the letter must suit the parameter.
    Value,       // the value word: a float for %f-like conversions, else the integer
    Index1,      // module index + 1
    // Board number 10 lies in the row 8-12 with base 1 and gives 10 - 8 + 1 = 3.
    Member,      // number - first + base
    MemberName,  // names[number - first]
    Number,      // the parameter number
    Address,     // the address byte
    Role,        // the role name of the value (heated zones)
    GasWord,     // the gas of the value taken as a whole number
    Crane,       // the crane a crane block's number addresses, from 1
    CraneFirst,  // first and last crane of the block
    CraneLast,
    GasFirst,    // first and second channel of a gas module
    GasSecond,
    GasChannel,  // the gas channel the number addresses
};

// GasMode and Ignition swap the row's text before it is formatted, in RowText; Lamps adds words
// after it, in Line.
enum class Special : uint8_t {
    None,
    Lamps,     // the lamp words of the value's bits follow
    GasMode,   // the text follows the value: 1.0 and 5.0 have texts of their own
    Ignition,  // an odd modificator of the module makes the switch-off text
};

// Both ends of the range belong to it. The trailing fields have defaults, so a plain row needs
// only its range, text and arguments.
struct Row {
    uint16_t first;
    uint16_t last;
    const char* text;
    // Must follow the order of the conversions in the text; a conversion without an argument
    // prints 0 or an empty string.
    Arg args[4] = {};
    int base = 0;
    // Indexed without a bounds check, so the list needs an entry for every number from first to
    // last.
    const char* const* names = nullptr;
    Special special = Special::None;
};

// The part of the line before the row's text. It goes through the same formatting and can use the
// same arguments.
struct Label {
    const char* text;
    Arg args[2] = {};
};

// One search step. A stage without rows marks the end of a type's list.
struct Stage {
    const Row* rows = nullptr;
    size_t count = 0;
    // ANDed with the parameter number before the comparison, to strip bits that select a channel
    // or crane. The default leaves the number whole.
    uint16_t mask = 0xFFFF;
    const Label* label = nullptr;
};

struct TypeDict {
    // First and last type code, both included. An entry for one type repeats its code; the two
    // crane modules share an entry as a real range.
    int types[2];
    Stage stages[3];
    const Row* fallback = nullptr;  // under the label of the last stage; none: the general text
};

// Takes the row count from the array type, so a table can grow without a separate count. The stage
// keeps pointers to the table and the label, which must therefore have static lifetime.
template <size_t N>
constexpr Stage StageOf(const Row (&rows)[N], const Label& label, uint16_t mask = 0xFFFF) {
    return Stage{rows, N, mask, &label};
}

constexpr Arg V = Arg::Value;

// ---- Labels --------------------------------------------------------------------------------

const Label kBoardLabel{"БУ:        "};
// The module index is at most 3, so the digit is 1 to 4 and the label keeps its width.
const Label kImtLabel{"ИМТ%d:      ", {Arg::Index1}};
const Label kDtpLabel{"ДТП%d:      ", {Arg::Index1}};
const Label kAdcLabel{"АЦП%d:      ", {Arg::Index1}};
const Label kAllLabel{"Всем:      "};
const Label kValveLabel{"Клапан%d:   ", {Arg::Index1}};
// Prints the first and last crane side by side: the second two-crane module shows 34, the first
// four-crane module 14.
const Label kCraneLabel{"Крн%d%d:     ", {Arg::CraneFirst, Arg::CraneLast}};
const Label kIgnitionLabel{"Подж-%d:    ", {Arg::Index1}};
const Label kCoolerLabel{"Холод-%d:   ", {Arg::Index1}};
const Label kEvaporatorLabel{"ПрогИсп%d:  ", {Arg::Index1}};
// Only ten characters wide: the texts of the gas tables open with a blank, which supplies the
// eleventh.
const Label kCarrierModuleLabel{"Газ-%2d.%2d:", {Arg::GasFirst, Arg::GasSecond}};
const Label kHydrogenAirModuleLabel{"Газ-%2d.%2d: ", {Arg::GasFirst, Arg::GasSecond}};
// Used for numbers that belong to one channel, so it names that channel and not the module's pair.
const Label kGasChannelLabel{"Газ-%2d:   ", {Arg::GasChannel}};

// ---- Tables --------------------------------------------------------------------------------

// The words every module answers.
const Row kIdentity[] = {
    {16380, 16380, "Модификатор     0x%08x", {V}},
    {16381, 16381, "Версия прошивки     0x%04x", {V}},
    {16383, 16383, "Серийный номер      0x%04x", {V}},
};

// In the order of board numbers 24 to 27, so 24 prints V12 and 27 prints V45.
const char* const kRateNames[] = {"V12", "V23", "V34", "V45"};

// The base turns a number into the zone or step printed: 33 gives zone 1, while 40 gives zone 0.
// The temperature calibration is split over two rows because 197-201 have other meanings: 192-196
// give zones 0-4, and 202-204 with base 5 give zones 5-7. The rows 300-314 print just the buffer's
// index, not the value.
const Row kBoard[] = {
    {8, 12, "Термостат колонок Т%d  %.2f", {Arg::Member, V}, 1},
    {16, 20, "Время изотермы Т%d     %.2f", {Arg::Member, V}, 1},
    {24, 27, "Скорость прогр. %s   %.2f", {Arg::MemberName, V}, 0, kRateNames},
    {33, 39, "Температура зоны-%d    %.2f", {Arg::Member, V}, 1},
    {40, 47, "Макс. температура зоны-%d  %.2f", {Arg::Member, V}},
    {64, 64, "Дискретные каналы     %0.6x", {V}},
    {80, 80, "Светодиоды            %0.6x", {V}, 0, nullptr, Special::Lamps},
    {96, 96, "Ошибки перегрева          %0.6x", {V}},
    {97, 97, "Ошибки КЗ ТСП             %0.6x", {V}},
    {98, 98, "Ошибки обрыва ТСП         %0.6x", {V}},
    {104, 111, "ПИД Зона-%d       (П)      %0.2f", {Arg::Member, V}},
    {112, 119, "ПИД Зона-%d       (И)      %0.2f", {Arg::Member, V}},
    {120, 127, "ПИД Зона-%d       (Д)      %0.2f", {Arg::Member, V}},
    {128, 135, "ПИД Зона-%d       (Те)     %0.2f", {Arg::Member, V}},
    {136, 143, "ПИД Зона-%d       (Тп)     %0.2f", {Arg::Member, V}},
    {152, 159, "ПИД Зона-%d       (i-пер)  %0.2f", {Arg::Member, V}},
    {160, 160, "ПИД Зона-0     (i-прогр)  %0.2f", {V}},
    {168, 168, "Контроль автономного включения   %d", {V}},
    {169, 169, "Реле защиты               %d", {V}},
    {170, 170, "Тип прибора               %d", {V}},
    {171, 171, "Импульс открывания двери  %0.2f", {V}},
    {172, 172, "Задержка открывания двери %0.2f", {V}},
    {173, 173, "Время работы              %x", {V}},
    {174, 174, "Tкол<Tдет                 %x", {V}},
    {176, 191, "Стек %2d   %x", {Arg::Member, V}},
    {192, 196, "Градуировка температуры (зона-%d) %f", {Arg::Member, V}},
    {197, 197, "Градуировка 220В %f", {V}},
    {198, 198, "Принудительный запуск насоса.   %d", {V}},
    {199, 199, "Принудительный запуск агрегата. %d", {V}},
    {200, 200, "Номер методики  %d", {V}},
    {201, 201, "Всего методик   %d", {V}},
    {202, 204, "Градуировка температуры (зона-%d) %f", {Arg::Member, V}, 5},
    {208, 215, "ПИД Зона-%d       (k220)   %0.2f", {Arg::Member, V}},
    {216, 216, "Скорость обдувного вентилятора %d%%", {V}},
    {217, 217, "Скорость выдувного вентилятора %d%%", {V}},
    {218, 218, "Конфигурация БУ (железо) 0x%08x", {V}},
    {300, 314, "Буфер текста %2d", {Arg::Member}},
    {316, 316, "Регистратор1 смещение     %0.2f", {V}},
    {317, 317, "Регистратор1 коэффиц.     %0.2f", {V}},
    {318, 318, "Регистратор2 смещение     %0.2f", {V}},
    {319, 319, "Регистратор2 коэффиц.     %0.2f", {V}},
    {320, 327, "Название температурной зоны %d  0x%04x (%s)", {Arg::Member, V, Arg::Role}},
    {328, 335, "Макс. мощность нагрева зоны %d  %.1f", {Arg::Member, V}},
    {340, 340, "Тип дискретных входов %01x", {V}},
    {500, 507, "Макс. температура для наладчика зоны %d %.1f", {Arg::Member, V}},
    {8200, 8200, "Команда начала/завершения анализа. %d", {V}},
    {8216, 8223, "Значение постоянной мощности нагрева зоны %d  %5.1f", {Arg::Member, V}},
    {8224, 8231, "Флаг постоянной мощности нагрева     зоны %d  %5d", {Arg::Member, V}},
    {8232, 8232, "Значение постоянного положения форточки %d", {V}},
    {8233, 8233, "Флаг включения постоянного положения форточки %d", {V}},
    {8240, 8240, "Команда поджига. %0.2f сек.", {V}},
    {8241, 8241, "Счётчик переключений на внутренний кварц 200В %d", {V}},
};
// The zero range of a fallback row is not consulted: Lookup uses the row directly, without
// FindRow.
const Row kBoardFallback{0, 0, "Параметр %5d          %x", {Arg::Number, V}};

// Numbers in the gaps, such as 8 or 10, go on to the identity table and then to the fallback row.
const Row kElectrometer[] = {
    {1, 1, "Температура модуля          %.2f", {V}},
    {2, 2, "Фильтр - постоянная времени   %.2f", {V}},
    {3, 3, "Флаг включения отрицательной полярности %.2f", {V}},
    {4, 4, "Градуировка  %f", {V}},
    {5, 5, "Постоянная времени      %f", {V}},
    {6, 6, "Коэффициент деления     %f", {V}},
    {7, 7, "Название детектора            %4x", {V}},
    {9, 9, "Напряжение питания 300В       %f", {V}},
    {15, 15, "Команда калибровки 300В      %f", {V}},
    {16, 16, "Флаг включения стенда калибровки  %d", {V}},
    {17, 17, "Команда для стенда калибровки     %d", {V}},
    {18, 18, "Счётчик команд стенда калибровки  %d", {V}},
    {21, 21, "Флаг переключения на 80Гц    %d", {V}},
};
// Shared by the electrometer and conductivity types; the label in front tells them apart.
const Row kDetectorFallback{0, 0, "Параметр  %5d          %x", {Arg::Number, V}};

const Row kConductivity[] = {
    {1, 1, "Напряжение моста задано       %.2f", {V}},
    {2, 2, "Температура спирали измерено  %.2f", {V}},
    {3, 3, "Ток моста измерено            %.4f", {V}},
    {4, 4, "Температура спирали максимальная %.2f", {V}},
    {5, 5, "Регистр статуса  %4x", {V}},
    {6, 6, "Тип спирали  %4x", {V}},
    {7, 7, "Баланс %f", {V}},
    {9, 9, "Максимальное разрешённое напряжения моста %f", {V}},
    {10, 10, "Постоянная времени %f", {V}},
    {12, 12, "R1 %f", {V}},
    {13, 13, "R2 %f", {V}},
    {14, 14, "Флаг аппаратного отключения баланса %4x", {V}},
    {15, 15, "Команда сшивки диапазонов %2x", {V}},
    {16, 16, "Коэффициент деления %f", {V}},
    {17, 17, "Температура спирали 1 %f", {V}},
    {18, 18, "Температура спирали 2 %f", {V}},
};

const Row kAdc[] = {
    {10, 10, "Постоянная времени         %.2f", {V}},
    {19, 19, "Команда калибровки         %.2f", {V}},
};
// Of the ADC module and the programmable evaporator.
const Row kWideFallback{0, 0, "Параметр  %d             %x", {Arg::Number, V}};

// This type has neither an identity stage nor a fallback, so any other number gets the general
// text.
const Row kAll[] = {
    {16368, 16368, "Старт   анализа   0x%x", {V}},
    {16369, 16369, "Останов анализа   0x%x", {V}},
};

// The four families each cover sixteen valves: 11 and 26 print valves 1 and 16, as do 71 and 86.
// With no fallback row for this type, a number found in no stage loses the module's label as well.
const Row kValveBoard[] = {
    {1, 1, "Доступность клапанов 0x%x", {V}},
    {2, 2, "Положение клапанов   0x%x", {V}},
    {3, 3, "Очистка программы    0x%x", {V}},
    {4, 4, "Стартовое положение для режима программирования 0x%x", {V}},
    {11, 26, "Режим клапана %2d %x", {Arg::Member, V}, 1},
    {31, 46, "Задание импульсной команды  %2d %x", {Arg::Member, V}, 1},
    {51, 66, "Стартовый канал для клапана %2d %x", {Arg::Member, V}, 1},
    {71, 86, "Программа для клапана %2d %.3f", {Arg::Member, V}, 1},
};

// Crane blocks: numbers of one crane or its zone (bits 12 and 13 name the crane).
const Row kCraneZones[] = {
    {1, 1, "Доступность кранов            %02xh", {V}},
    {2, 2, "Ошибки кранов                 %02xh", {V}},
    {3, 3, "Биты неготовности             %02xh", {V}},
    {4, 4, "Положение кранов              %04xh", {V}},
    {5, 5, "Использовать термостат крана  %02xh", {V}},
    {6, 6, "Ошибки перегрева кранов       %02xh", {V}},
    {10, 10, "ТЗона-%1d Заданная   температура   %.2f", {Arg::Crane, V}},
    {11, 11, "ТЗона-%1d Измеренная температура   %.2f", {Arg::Crane, V}},
    {12, 12, "ТЗона-%1d Максимальная температура %.2f", {Arg::Crane, V}},
    {13, 13, "Кран-%1d  Ток переключения %.2f", {Arg::Crane, V}},
    {14, 14, "Кран-%1d  Тип крана - #%d", {Arg::Crane, V}},
    {15, 15, "ТЗона-%1d Температурный ПИД-регулятор (П) %.2f", {Arg::Crane, V}},
    {16, 16, "ТЗона-%1d Температурный ПИД-регулятор (И) %.2f", {Arg::Crane, V}},
    {17, 17, "ТЗона-%1d Температурный ПИД-регулятор (Д) %.2f", {Arg::Crane, V}},
    {18, 18, "ТЗона-%1d Мощность нагрева %d", {Arg::Crane, V}},
    {19, 19, "ТЗона-%1d Название температурной зоны 0x%04x (%s)", {Arg::Crane, V, Arg::Role}},
    {20, 20, "ТЗона-%1d Команда градуировки %.2f", {Arg::Crane, V}},
    {26, 26, "ТЗона-%1d Макс. мощность нагрева %.1f", {Arg::Crane, V}},
    {27, 27, "ТЗона-%1d Макс. температура для наладчика %.1f", {Arg::Crane, V}},
    {30, 30, "Кран-%1d  Задержка отката %f", {Arg::Crane, V}},
};
// The headspace sampler's numbers, compared unmasked.
const Row kCraneSampler[] = {
    {21, 21, "ДРП: Положение иглы %d", {V}},
    {22, 22, "ДРП: Включить колебания стола"},
    {23, 23, "ДРП: Остановить колебания стола"},
    {24, 24, "ДРП: Виала для загрузки %d", {V}},
    {25, 25, "ДРП: Виала для дозирования %d", {V}},
};
// Prints the number with its crane bits still in it, since the Number argument comes from the
// parameter itself.
const Row kCraneFallback{0, 0, "Параметр  %d %x", {Arg::Number, V}};

// RowText may replace this text, so the replacement has to take the same single float conversion.
const Row kIgnition[] = {
    {8240, 8240, "Команда поджига. %0.2f сек.", {V}, 0, nullptr, Special::Ignition},
};

// Searched before the channel table. A module number must come with bit 13 clear or as part of the
// number itself: 36 matches, but 36 with bit 13 set is 8228 and does not.
const Row kGasModule[] = {
    {16380, 16380, " Модификатор          0x%08x", {V}},
    {36, 36, " Команда включения возможности калибровки 0x%01x", {V}},
    {38, 38, " Регистр статуса CRC калибровки   0x%02x", {V}},
    {42, 42, " Флаги статуса калибровки         0x%01x", {V}},
    {16381, 16381, " Версия прошивки      0x%04x", {V}},
    {16383, 16383, " Серийный номер       0x%04x", {V}},
};
// Compared with bit 13 removed, so 1 and 8193 both find the flow row; the label then shows which
// channel is meant.
const Row kGasChannel[] = {
    {1, 1, " Расход               %.2f", {V}},
    {5, 5, " Тип газа %s", {Arg::GasWord}},
    {6, 6, " Режим РАСХОДА", {}, 0, nullptr, Special::GasMode},
    {10, 10, " Флаг конфигурации    %x", {V}},
    {11, 11, " Градуировка расхода  %.2f", {V}},
    {12, 12, " Входного  давления   %.2f", {V}},
    {13, 13, " Выходного давления   %.2f", {V}},
    {14, 14, " Давление выходное    %.2f", {V}},
    {15, 15, " ПИД-регулятор по выходу (П) %.2f", {V}},
    {16, 16, " ПИД-регулятор по выходу (И) %.2f", {V}},
    {17, 17, " Тест ОС РПГ          %x", {V}},
    {19, 19, " ПИД-регулятор расхода   (И) %.2f", {V}},
    {28, 28, " ПИД-регулятор по выходу (Д) %.2f", {V}},
    {30, 30, " Макс. расход в режиме пост. давления %.0f", {V}},
    {34, 34, " Макс. расход в режиме прогр. расхода %.0f", {V}},
    {35, 35, " Максимальное давление %.2f", {V}},
    {40, 40, " Напряжение на клапане (принудительно) %.2f", {V}},
    {41, 41, " код АЦП 0x%08x", {V}},
    {43, 43, " Давление входное     %.2f", {V}},
    {44, 44, " ПИД-регулятор по входу  (П) %.2f", {V}},
    {45, 45, " ПИД-регулятор по входу  (И) %.2f", {V}},
    {46, 46, " ПИД-регулятор по входу  (Д) %.2f", {V}},
};
// Shows the unmasked number: 8228 prints as 8228, not as 36, under the label of the second
// channel.
const Row kGasChannelFallback{0, 0, " Параметр %d          %x", {Arg::Number, V}};

// Points count from 1 for temperatures but from 2 for times, hence the bases: 101 is point 1, 202
// is point 2, and 110 and 210 are both point 10.
const Row kEvaporator[] = {
    {20, 20, "Коэффициент регулирования (П)        %.2f", {V}},
    {21, 21, "Коэффициент регулирования (И)        %.2f", {V}},
    {22, 22, "Коэффициент регулирования (Д)        %.2f", {V}},
    {23, 23, "Команда калибровки температуры       %.2f", {V}},
    {24, 24, "Заданная температура в данный момент  %.2f", {V}},
    {25, 25, "Текущая температура                  %.2f", {V}},
    {26, 26, "Нагрев                               %.2f", {V}},
    {27, 27, "Запуск синхронизирован с каналами    0x%02x", {V}},
    {31, 31, "Отображать на индикаторе в режиме    %d", {V}},
    {101, 110, "Температура точки %2d  (NParam=%d)            %6.2f", {Arg::Member, Arg::Number, V}, 1},
    {202, 210, "Время точки       %2d  (NParam=%d)            %6.2f", {Arg::Member, Arg::Number, V}, 2},
};

// Used without a label, so address and number stand in the text itself to identify the parameter.
const Row kGeneral{0, 0, "Параметр addr=%d nparam=%d value=%x", {Arg::Address, Arg::Number, V}};

// Type codes of the modules.
enum : int {
    // A type code is the address divided by 4, so each code covers four addresses: code 1 stands
    // for 4-7, code 16 for 64-67.
    TypeElectrometer = 1,
    TypeConductivity = 2,
    TypeAdc = 3,
    TypeAll = 10,
    TypeCarrierGas = 16,
    TypeHydrogenAirGas = 17,
    TypeTwoCranes = 18,
    TypeFourCranes = 19,
    TypeIgnition = 20,
    TypeCooler = 21,
    TypeValveBoard = 22,
    TypeEvaporator = 23,
    // Covers the addresses 124 to 127.
    TypeBoard = 31,
};

// Clears bits 12 and 13, the crane selector. CraneIndex reads them from the original number
// instead.
constexpr uint16_t kCraneMask = 0xCFFF;
// Keeps bit 13, because 16380, 16381 and 16383 have it set as part of their value; the narrower
// channel mask would turn 16380 into 8188.
constexpr uint16_t kGasModuleMask = 0x3FFF;
constexpr uint16_t kGasChannelMask = 0x1FFF;

// The order of stages matters twice: the first match ends the search, and the last stage's label
// goes with the fallback row. Crane modules need the identity table as a stage of its own with the
// full mask, since the crane mask would reduce 16380 to 4092.
const TypeDict kTypes[] = {
    {{TypeBoard, TypeBoard}, {StageOf(kBoard, kBoardLabel), StageOf(kIdentity, kBoardLabel)}, &kBoardFallback},
    {{TypeElectrometer, TypeElectrometer},
     {StageOf(kElectrometer, kImtLabel), StageOf(kIdentity, kImtLabel)},
     &kDetectorFallback},
    {{TypeConductivity, TypeConductivity},
     {StageOf(kConductivity, kDtpLabel), StageOf(kIdentity, kDtpLabel)},
     &kDetectorFallback},
    {{TypeAdc, TypeAdc}, {StageOf(kAdc, kAdcLabel), StageOf(kIdentity, kAdcLabel)}, &kWideFallback},
    {{TypeAll, TypeAll}, {StageOf(kAll, kAllLabel)}},
    {{TypeValveBoard, TypeValveBoard}, {StageOf(kValveBoard, kValveLabel), StageOf(kIdentity, kValveLabel)}},
    {{TypeTwoCranes, TypeFourCranes},
     {StageOf(kCraneZones, kCraneLabel, kCraneMask), StageOf(kCraneSampler, kCraneLabel),
      StageOf(kIdentity, kCraneLabel)},
     &kCraneFallback},
    {{TypeIgnition, TypeIgnition}, {StageOf(kIgnition, kIgnitionLabel), StageOf(kIdentity, kIgnitionLabel)}},
    {{TypeCooler, TypeCooler}, {StageOf(kIdentity, kCoolerLabel)}},
    {{TypeEvaporator, TypeEvaporator},
     {StageOf(kEvaporator, kEvaporatorLabel), StageOf(kIdentity, kEvaporatorLabel)},
     &kWideFallback},
    // Gas modules: the module's own numbers under the module's label, then
    // the numbers of one channel (bit 13 names it) under the channel's.
    {{TypeCarrierGas, TypeCarrierGas},
     {StageOf(kGasModule, kCarrierModuleLabel, kGasModuleMask), StageOf(kGasChannel, kGasChannelLabel, kGasChannelMask)},
     &kGasChannelFallback},
    {{TypeHydrogenAirGas, TypeHydrogenAirGas},
     {StageOf(kGasModule, kHydrogenAirModuleLabel, kGasModuleMask),
      StageOf(kGasChannel, kGasChannelLabel, kGasChannelMask)},
     &kGasChannelFallback},
};

// The position is the gas code: 0 for the first word, 5 for the last.
const char* const kGasWords[] = {"АЗОТ", "ГЕЛИЙ", "АРГОН", "ВОДОРОД", "ВОЗДУХ", "МЕТАН"};

// The lamp words of the board's lamp parameter: a lamp's bit, then its blinking bit 8 above.
const char* const kLampWords[] = {" Подготовка", " Готов", " Авария", " Анализ1", " Анализ2"};

// ---- Formatting ----------------------------------------------------------------------------

struct Context {
    // A reference, so a Context must not outlive the parameter being looked up.
    const CQuarlenParts::ParamInDev& param;
    int type;
    int index;
    // Stays the full number until a stage matches, and so also for fallback and general rows.
    uint16_t number;  // as the stage masked it
    uint32_t value;
    // Null until Line sets it. Fill dereferences it for Member and MemberName, so formatting has
    // to go through Line.
    const Row* row;
};

float AsFloat(uint32_t word) { return std::bit_cast<float>(word); }

wxString GasWord(uint32_t word) {
    const float f = AsFloat(word);
    // The range test comes before the cast because converting NaN or a float too large for an int
    // is undefined. The fraction is dropped: 1.0 gives code 1, and 2.9 gives code 2.
    const int n = std::isfinite(f) && std::fabs(f) < 1e9f ? static_cast<int>(f) : -1;
    return n >= 0 && n < static_cast<int>(std::size(kGasWords)) ? wxString::FromUTF8(kGasWords[n]) : wxString::FromUTF8("неизвестный");
}

// Index within the module's own block, not counted across modules. With four cranes bit 13 is the
// low bit and bit 12 the high one: number 4106 (0x100A) has only bit 12 set, giving index 2, so it
// prints as crane 3 with row 10. With two cranes bit 12 is ignored.
int CraneIndex(const Context& c) {
    const int bit13 = (c.param.GetNumber() >> 13) & 1;
    const int bit12 = (c.param.GetNumber() >> 12) & 1;
    return c.type == TypeTwoCranes ? bit13 : bit13 + 2 * bit12;
}

int GasChannel(const Context& c) {
    // Carrier modules take channels 1-8 in pairs and hydrogen-air modules go on from 9: index 3
    // gives 7 for the first kind and 15 for the second.
    const int first = c.type == TypeCarrierGas ? 2 * c.index + 1 : 2 * c.index + 9;
    return (c.param.GetNumber() & 0x2000) ? first + 1 : first;
}

// Text and integer of an argument that is not the value.
struct Filled {
    bool isText = false;
    std::string text;
    long long number = 0;
};

// Resolves every argument except the value, as either text or a number; Convert picks the one its
// conversion letter needs.
Filled Fill(Arg arg, const Context& c) {
    Filled f;
    const auto text = [&f](const wxString& s) {
        f.isText = true;
        f.text = s.utf8_string();
    };
    const int gasFirst = c.type == TypeCarrierGas ? 2 * c.index + 1 : 2 * c.index + 9;
    switch (arg) {
    case Arg::Index1:
        f.number = c.index + 1;
        break;
    case Arg::Member:
        // The masked number is needed here, as the row's range was matched against it; selector
        // bits would otherwise inflate the result.
        f.number = c.number - c.row->first + c.row->base;
        break;
    case Arg::MemberName:
        f.isText = true;
        f.text = c.row->names[c.number - c.row->first];
        break;
    case Arg::Number:
        f.number = c.param.GetNumber();
        break;
    case Arg::Address:
        f.number = c.param.GetAddress();
        break;
    case Arg::Role:
        text(GetZoneRoleName(static_cast<int>(c.value)));
        break;
    case Arg::GasWord:
        text(GasWord(c.value));
        break;
    case Arg::Crane:
        f.number = CraneIndex(c) + 1;
        break;
    case Arg::CraneFirst:
        // Module index 1 starts at crane 3 when blocks hold two cranes and at crane 5 when they
        // hold four.
        f.number = c.type == TypeTwoCranes ? 2 * c.index + 1 : 4 * c.index + 1;
        break;
    case Arg::CraneLast:
        f.number = c.type == TypeTwoCranes ? 2 * c.index + 2 : 4 * c.index + 4;
        break;
    case Arg::GasFirst:
        f.number = gasFirst;
        break;
    case Arg::GasSecond:
        f.number = gasFirst + 1;
        break;
    case Arg::GasChannel:
        f.number = GasChannel(c);
        break;
    // Value is handled in Convert before Fill is called, and End leaves the zero default for
    // conversions with no argument.
    case Arg::Value:
    case Arg::End:
        break;
    }
    return f;
}

// One conversion of a text with its argument.
std::string Convert(const std::string& format, char conversion, Arg arg, const Context& c) {
    if (arg == Arg::Value) {
        // The word's bits are reinterpreted, then widened to double, the type a printf float
        // conversion expects.
        if (std::strchr("fFeEgG", conversion)) return FormatCStd(format.c_str(), static_cast<double>(AsFloat(c.value)));
        // Signed conversions see the word as a signed int, so 0xFFFFFFFF prints as -1; the
        // hexadecimal ones below get it unsigned.
        if (conversion == 'd' || conversion == 'i') return FormatCStd(format.c_str(), static_cast<int>(c.value));
        return FormatCStd(format.c_str(), c.value);
    }
    const Filled f = Fill(arg, c);
    if (conversion == 's') return FormatCStd(format.c_str(), f.isText ? f.text.c_str() : "");
    // Narrowed to int because the texts use plain conversions without a length modifier.
    return FormatCStd(format.c_str(), static_cast<int>(f.number));
}

// The text with its conversions filled from the arguments in order.
std::string Format(const char* text, const Arg* args, size_t argCount, const Context& c) {
    std::string out;
    size_t next = 0;
    for (const char* s = text; *s;) {
        if (*s != '%') {
            out += *s++;
            continue;
        }
        // A doubled percent sign prints one and uses up no argument, as in the fan speed texts.
        if (s[1] == '%') {
            out += '%';
            s += 2;
            continue;
        }
        // Collects the whole specification, flags and width included, up to its conversion letter,
        // so that "%0.2f" reaches the formatter in one piece.
        const char* end = s + 1;
        while (*end && !std::strchr("diouxXfFeEgGsc", *end)) ++end;
        // A percent sign with no conversion letter after it ends the text there.
        if (!*end) break;
        const Arg arg = next < argCount ? args[next++] : Arg::End;
        out += Convert(std::string(s, static_cast<size_t>(end - s + 1)), *end, arg, c);
        s = end + 1;
    }
    return out;
}

// Tests bits 0-4 for the words and bits 8-12 for blinking: 0x0101 gives the first word followed by
// its blinking mark.
std::string LampWords(uint32_t value) {
    std::string words;
    for (size_t lamp = 0; lamp < std::size(kLampWords); ++lamp) {
        if (value & (1u << lamp)) words += kLampWords[lamp];
        if (value & (1u << (lamp + 8))) words += ":миг";
    }
    return words;
}

const char* RowText(const Row& row, const Context& c) {
    switch (row.special) {
    case Special::GasMode:
        // Exact comparison works because 1.0 and 5.0 have exact float forms; any other value keeps
        // the row's own text.
        if (AsFloat(c.value) == 1.0f) return " Режим ДАВЛЕНИЕ НА ВЫХОДЕ";
        if (AsFloat(c.value) == 5.0f) return " Режим ДАВЛЕНИЕ НА ВХОДЕ";
        return row.text;
    case Special::Ignition: {
        const CQuarlenParts::ParamQueue* queue = c.param.GetQueue();
        // A parameter not bound to a queue counts as modificator 0 and so keeps the ignition text.
        const int modificator = queue ? queue->GetModuleModificator(c.param.GetAddress()) : 0;
        return (modificator & 1) ? "Команда отключения 300В. %0.2f сек." : row.text;
    }
    default:
        return row.text;
    }
}

// The context is a copy, so setting the row does not reach the caller. The row is set before the
// label is formatted, so both parts work from the same context.
std::string Line(const Label* label, const Row& row, Context c) {
    c.row = &row;
    std::string line;
    if (label) line = Format(label->text, label->args, std::size(label->args), c);
    line += Format(RowText(row, c), row.args, std::size(row.args), c);
    if (row.special == Special::Lamps) line += LampWords(c.value);
    return line;
}

// Returns the first row that fits, so of two overlapping ranges the earlier one would win. Null
// sends Lookup to the next stage.
const Row* FindRow(const Stage& stage, uint16_t number) {
    for (size_t r = 0; r < stage.count; ++r) {
        const Row& row = stage.rows[r];
        if (row.text && number >= row.first && number <= row.last) return &row;
    }
    return nullptr;
}

// Example: address 65 is type 16, index 1, and let the number be 8193. The module stage finds
// nothing; the channel stage masks it to 1 and finds the flow row. The index gives first channel
// 3, bit 13 makes it 4, and the line opens with the label of gas channel 4.
std::string Lookup(const CQuarlenParts::ParamInDev& p) {
    const uint8_t address = p.GetAddress();
    Context c{p, address / 4, address % 4, p.GetNumber(), p.GetWord(), nullptr};
    for (const TypeDict& t : kTypes) {
        if (c.type < t.types[0] || c.type > t.types[1]) continue;
        const Label* label = nullptr;
        for (const Stage& stage : t.stages) {
            if (!stage.rows) break;
            // Remembered even when the stage finds nothing, because the fallback row needs it.
            label = stage.label;
            const uint16_t number = p.GetNumber() & stage.mask;
            if (const Row* row = FindRow(stage, number)) {
                c.number = number;
                return Line(label, *row, c);
            }
        }
        if (t.fallback) return Line(label, *t.fallback, c);
        // The type was found but has no fallback, so the search ends and the general text is used,
        // as for an unknown type.
        break;
    }
    return Line(nullptr, kGeneral, c);
}

}  // namespace

// The tables and the formatting work in UTF-8; the finished line is converted once, here.
wxString CQuarlenParts::ParamInDev::GetDictionaryText() const { return wxString::FromUTF8(Lookup(*this)); }
