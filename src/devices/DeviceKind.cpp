/*
 * Maps a device kind id to its display name through a table indexed by that id, so the order of
 * the names must follow the ids.
 */
#include "devices/DeviceKind.h"

#include <iterator>

wxString GetDeviceKindName(int kind) {
    static const char* const names[] = {
        "Талверо Сельвит",
        "Талверо ГХ-Кварлен",
        "Талверо Брамол",
        "Талверо КД+АЦП",
        "Дозатор HT300",
        "Дозатор HT200H",
        "Дозатор HT3100A",
        "Демо АЦП",
        "ЭХД+КД",
        "ДРП-Вапрон Талверо",
        "Кран Валко",
        "Толвик",
        "Флюорат",
        "Зелто",
        "Дозатор HT310L",
        "Талверо ДАЖ-Ривол",
    };
    // Stops the build when a kind is added without its name, which keeps the index below within
    // the table.
    static_assert(std::size(names) == DeviceKindCount);
    if (kind < 0 || kind >= DeviceKindCount) return wxString::FromUTF8("???");
    return wxString::FromUTF8(names[kind]);
}
