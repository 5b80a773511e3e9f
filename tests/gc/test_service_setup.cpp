// What the service dialogs decide without their windows: the discrete-input
// word, the zone object types with the role codes they make, the extra
// zones' numbers and the valve board's mode.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "gc/QuarlenServiceSetup.h"
#include "gc/ZoneRole.h"

namespace {

TEST(QuarlenServiceSetup, TheDiscreteInputWordOpensAndSavesByTheInputsModes) {
    struct Case {
        int word;
        std::array<int, 4> shown;
        int saved;
    } const cases[] = {
        // A 3 of inputs 1-3 reads as "Кран"; input 4 keeps "Дверь".
        {0xFF, {0, 0, 0, 3}, 0xC0},
        {0x00, {0, 0, 0, 0}, 0x00},
        {0x1B6, {2, 1, 0, 2}, 0x86},  // input 3 reads 3; bits above 7 are dropped
        {0x66, {2, 1, 2, 1}, 0x66},
    };
    for (const Case& c : cases) {
        const CQuarlenDiscreteInputs inputs = CQuarlenDiscreteInputs::FromWord(c.word);
        EXPECT_EQ(inputs.modes, c.shown) << c.word;
        EXPECT_EQ(inputs.ToWord(), c.saved) << c.word;
    }
    CQuarlenDiscreteInputs chosen;
    chosen.modes = {1, 2, 0, 3};
    EXPECT_EQ(chosen.ToWord(), 1 + 2 * 4 + 0 * 16 + 3 * 64);
}

TEST(QuarlenServiceSetup, ZoneTypesMapRowsToCodesAndRoleCodesBack) {
    namespace Z = QuarlenZoneType;
    struct Case {
        int index;
        int code;
        const char* text;
    } const rows[] = {
        {0, 130, "Выберите тип объекта"}, {3, 3, "ПИД"}, {6, 12, "ПФД"}, {7, 6, "ФИД"}, {11, 9, "Метанатор"},
        {14, 11, "Другое"}, {18, 18, "Обогреваемый трубопровод"}, {26, 129, "Выкл"},
        {27, 11, "неизвестный объект"}, {-1, 11, "неизвестный объект"},
    };
    for (const Case& r : rows) {
        EXPECT_EQ(Z::CodeOf(r.index), r.code) << r.index;
        EXPECT_EQ(Z::TextOf(r.index), U(r.text)) << r.index;
    }
    // Every listed code leads back to its row; a code not listed to the first.
    for (int i = 0; i < Z::kCount; ++i) EXPECT_EQ(Z::IndexOf(Z::CodeOf(i)), i);
    EXPECT_EQ(Z::IndexOf(131), Z::kPlaceholderIndex);
    EXPECT_EQ(Z::IndexOf(0), Z::kPlaceholderIndex);

    struct Role {
        int role;
        int index;
        int number;
    } const roles[] = {
        {0x31, 3, 1},      // "ПИД", object 1
        {176, 14, 0},      // "Другое"
        {131 * 16 + 2, 0, 2},  // a kind not listed
        {-3, 0, -3},       // the remainder keeps the code's sign
    };
    for (const Role& r : roles) {
        const Z::Choice choice = Z::FromRole(r.role);
        EXPECT_EQ(choice.index, r.index) << r.role;
        EXPECT_EQ(choice.number, r.number) << r.role;
    }
    EXPECT_EQ(Z::RoleOf({3, 1}, 0), 0x31);
    EXPECT_EQ(Z::RoleOf({7, 15}, 0x31), 6 * 16 + 15);
    // The placeholder row keeps the role it stands for, such as the default 131.
    EXPECT_EQ(Z::RoleOf({Z::kPlaceholderIndex, 4}, 131), 131);
}

TEST(QuarlenServiceSetup, TheObjectListOfAnOtherZoneStartsWithItsOwnName) {
    const std::vector<int> other = QuarlenZoneType::ObjectRoles(QuarlenZoneType::kCodeOther);
    ASSERT_EQ(other.size(), 17u);
    EXPECT_EQ(other.front(), 176);
    EXPECT_EQ(other.back(), 191);
    const std::vector<int> pid = QuarlenZoneType::ObjectRoles(3);
    ASSERT_EQ(pid.size(), 16u);
    EXPECT_EQ(pid.front(), 48);
    EXPECT_EQ(GetZoneRoleName(pid[1]), GetZoneRoleName(0x31));
}

TEST(QuarlenServiceSetup, ExtraZonesAreNumberedByTheBlockAndCrane) {
    constexpr int kFirst = 18 * 4, kSecond = 18 * 4 + 1;
    EXPECT_EQ(GetKranExtraZoneNumber(kFirst, 0), 8);
    EXPECT_EQ(GetKranExtraZoneNumber(kFirst, 1), 9);
    EXPECT_EQ(GetKranExtraZoneNumber(kSecond, 0), 10);
    EXPECT_EQ(GetKranExtraZoneNumber(kSecond, 1), 11);
}

TEST(QuarlenServiceSetup, TheThreeValveModeLeavesOnlyValvesOneToThree) {
    EXPECT_EQ(ApplyFlapBoardMode(0xFFFF, kFlapMode3Valves), 0x7);
    EXPECT_EQ(ApplyFlapBoardMode(0xA5A5, kFlapMode3Valves), 0x5);
    EXPECT_EQ(ApplyFlapBoardMode(0xA5A5, kFlapMode16Valves), 0xA5A5);
}

}  // namespace
