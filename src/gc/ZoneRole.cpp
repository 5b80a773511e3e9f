/*
 * Turns a zone's role code into the name shown for it and tests the code against fixed sets of
 * kinds. Both jobs start from the kind and number that the header's inline functions take out of
 * the code, and neither keeps any state.
 */
#include "gc/ZoneRole.h"

#include <algorithm>
#include <initializer_list>

#include "base/NumberFormat.h"
#include "base/StringTable.h"

namespace {

// Role names of kinds 2 to 25, each followed by the number.
const char* const kNumberedKinds[] = {
    "Испаритель-%d", "ПИД-%d",       "ДТП-%d",     "ЭЗД-%d",     "ФИД-%d",        "ТИД-%d",
    "ДРП-%d",        "Метанатор-%d", "Кран-%d",    "Другое-%d",  "ПФД-%d",        "Десорбер-%d",
    "Дублёр ТК-%d",  "ТХД-%d",       "ГИД-%d",     "ПРД-%d",     "О.труб-%d",     "Активатор-%d",
    "Переход-%d",    "Клапан-%d",    "Колонка-%d", "Игла ДРП-%d", "Флаконы-%d",   "Кран ДРП-%d",
};
// Entry 0 of the table belongs to this kind, so the table's order is the numbering: a name put in
// the middle would rename the kinds after it.
constexpr int kFirstNumberedKind = 2;

bool KindIn(int code, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), GetZoneRoleKind(code)) != kinds.end();
}

}  // namespace

wxString GetZoneRoleName(int code) {
    const int kind = GetZoneRoleKind(code);
    const int number = GetZoneRoleNumber(code);
    const int lastNumbered = kFirstNumberedKind + static_cast<int>(std::size(kNumberedKinds)) - 1;
    if (kind == 0) return FormatC("Зона %d", code);
    if (kind == 1) return number == 1 ? U("Колонки") : FormatC("Колонка-%d", number);
    // Code 49 has kind 3 and number 2: entry 3 - 2 = 1 gives "ПИД-2".
    if (kind >= kFirstNumberedKind && kind <= lastNumbered)
        return wxString::FromUTF8(FormatCStd(kNumberedKinds[kind - kFirstNumberedKind], number));
    if (kind == 129) return U("Выкл");
    if (kind == 131) return FormatC("Детектор-%d", number);
    return FormatC("Неизвестный(%d)-%d", kind, number);
}

wxString GetZoneName(int zone, int code) {
    return GetZoneRoleKind(code) == 0 ? FormatC("Зона %d", zone + 1) : GetZoneRoleName(code);
}

bool IsDetectorZoneRole(int code) { return KindIn(code, {3, 4, 5, 6, 7, 12, 15, 16, 17, 131}); }
bool IsFlameDetectorZoneRole(int code) { return KindIn(code, {3, 7, 12, 131}); }
bool IsElectrometerZoneRole(int code) { return KindIn(code, {3, 5, 6, 7, 12, 131}); }
bool IsConductivityDetectorZoneRole(int code) { return KindIn(code, {4, 15, 131}); }
// Kind 131, a detector of no stated type, counts in the four sets above but not here.
bool IsEcdZoneRole(int code) { return KindIn(code, {5}); }
