// What the service level's module and zone dialogs decide without their
// windows: the control board's discrete-input word, the zone object types
// with the role codes they make, the numbers of a two-crane block's extra
// zones and the valve board's mode.
#pragma once
#include <array>
#include <vector>

#include <wx/string.h>

// The modes of the board's four discrete inputs, two bits each in one word
// (input 1 in bits 0-1 ... input 4 in bits 6-7). Inputs 1-3 know the modes
// 0-2 (a 3 reads as 0), input 4 also the door (3).
struct CQuarlenDiscreteInputs {
    static constexpr int kInputs = 4;
    std::array<int, kInputs> modes{-1, -1, -1, -1};

    static CQuarlenDiscreteInputs FromWord(int word);
    // The word of the modes; the bits above 7 of the word read are dropped.
    int ToWord() const;
};

// The object types of a heated zone as the zone dialog lists them: list
// index, type code (the role code / 16) and text.
namespace QuarlenZoneType {
constexpr int kCount = 27;
// The first row, which names no type.
constexpr int kPlaceholderIndex = 0;
constexpr int kCodeOther = 11;
constexpr int kCodeHeatedPipeline = 18;

// The type code of a row; 11 outside the list.
int CodeOf(int index);
// "неизвестный объект" outside the list.
wxString TextOf(int index);
// The row of a type code; the placeholder row for codes not listed.
int IndexOf(int code);

struct Choice {
    int index = 0;
    int number = 0;
};
// The row and object number of a role code (signed division and remainder).
Choice FromRole(int role);
// The role code chosen: type code x 16 + number; the placeholder row keeps
// the zone's role, since it also stands for every type not listed.
int RoleOf(const Choice& choice, int role);
// The role codes the object list offers for a type code: "Другое" first
// lists its own 176, then the sixteen of the type.
std::vector<int> ObjectRoles(int code);
}  // namespace QuarlenZoneType

// The zone number of crane c's zone of a two-crane block: 8, 9 for the
// block of index 0 (its address & 3), 10, 11 for index 1, ...
inline int GetKranExtraZoneNumber(int blockAddress, int crane) { return 8 + 2 * (blockAddress & 3) + crane; }

// The valve board's modes; in the three-valve mode only valves 1-3 can be
// available.
enum : int { kFlapMode16Valves = 0, kFlapMode3Valves = 1 };
inline int ApplyFlapBoardMode(int mask, int mode) { return mode == kFlapMode3Valves ? mask & 7 : mask; }
