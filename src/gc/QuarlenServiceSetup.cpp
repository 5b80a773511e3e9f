/*
 * Converts between the packed numbers of the board settings and the choices shown in dialogs. One
 * part splits a word into two-bit input modes and joins them again; the other maps list rows to
 * type codes and combines these with an object number into a role code. Nothing here keeps state.
 */
#include "gc/QuarlenServiceSetup.h"

#include "base/StringTable.h"

CQuarlenDiscreteInputs CQuarlenDiscreteInputs::FromWord(int word) {
    CQuarlenDiscreteInputs inputs;
    for (int k = 0; k < kInputs; ++k) {
        const int mode = (word >> (2 * k)) & 3;
        // Example: 0xC7 holds 3, 1, 0, 3 from input 1 upwards and reads as 0, 1, 0, 3, so ToWord
        // then gives 0xC4.
        inputs.modes[static_cast<size_t>(k)] = k < 3 && mode == 3 ? 0 : mode;
    }
    return inputs;
}

int CQuarlenDiscreteInputs::ToWord() const {
    int word = 0;
    for (int k = 0; k < kInputs; ++k) word |= (modes[static_cast<size_t>(k)] & 3) << (2 * k);
    return word;
}

namespace QuarlenZoneType {
namespace {

struct Row {
    int code;
    const char* text;
};
// A row's position is its list index, which differs from its code: index 6 has code 12. The
// placeholder has to stay first.
constexpr Row kRows[kCount] = {
    {130, "Выберите тип объекта"}, {1, "Колонки"}, {2, "Испаритель"}, {3, "ПИД"},
    {4, "ДТП"}, {5, "ЭЗД"}, {12, "ПФД"}, {6, "ФИД"},
    {7, "ТИД"}, {8, "ДРП"}, {10, "Кран"}, {9, "Метанатор"},
    {13, "Десорбер"}, {14, "Дублёр ТК"}, {11, "Другое"}, {15, "ТХД"},
    {16, "ГИД"}, {17, "ПРД"}, {18, "Обогреваемый трубопровод"}, {19, "Активатор"},
    {20, "Переход"}, {21, "Клапан"}, {22, "Колонка"}, {23, "Игла ДРП"},
    {24, "Флаконы"}, {25, "Кран ДРП"}, {129, "Выкл"},
};

bool Inside(int index) { return index >= 0 && index < kCount; }

}  // namespace

int CodeOf(int index) { return Inside(index) ? kRows[index].code : kCodeOther; }

wxString TextOf(int index) { return U(Inside(index) ? kRows[index].text : "неизвестный объект"); }

int IndexOf(int code) {
    for (int i = 0; i < kCount; ++i)
        if (kRows[i].code == code) return i;
    return kPlaceholderIndex;
}

// Role 35 gives code 2 and number 3; RoleOf turns them back into 2 x 16 + 3 = 35.
Choice FromRole(int role) { return Choice{IndexOf(role / 16), role % 16}; }

int RoleOf(const Choice& choice, int role) {
    // Without this, a role of an unlisted type would be overwritten with the placeholder's own
    // code.
    if (choice.index == kPlaceholderIndex) return role;
    return CodeOf(choice.index) * 16 + choice.number;
}

std::vector<int> ObjectRoles(int code) {
    std::vector<int> roles;
    // For this type the list has 17 entries with 176 at positions 0 and 1, so object n stands at
    // position n + 1 and not n.
    if (code == kCodeOther) roles.push_back(kCodeOther * 16);
    for (int n = 0; n < 16; ++n) roles.push_back(code * 16 + n);
    return roles;
}

}  // namespace QuarlenZoneType
