// Plug-and-play's placement of the modules found, on element lists made by
// hand: the addresses decided for the whole list, the default order, the
// window's swaps with their refusals, the remembered instrument over a real
// settings file, and the texts of the list's columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "devices/SerialStorehouse.h"
#include "gc/QuarlenPlugAndPlay.h"
#include "helpers/TempDir.h"

namespace {

using PlugAndPlay = CQuarlenParts::PlugAndPlay;
using Elem = PlugAndPlay::PlugAndPlayElem;

// A found module: its address byte, serial and modificator; the old address
// is the one it was found at.
struct Found {
    int address;
    uint32_t serial;
    uint32_t modificator = 0;
};

std::vector<Elem> Elements(const std::vector<Found>& found) {
    std::vector<Elem> v;
    for (const Found& f : found) {
        Elem e;
        e.m_serial = (static_cast<uint32_t>(f.address) << 24) | (f.serial & 0xFFFFFF);
        e.m_modificator = f.modificator;
        e.m_oldAddress = f.address;
        v.push_back(e);
    }
    return v;
}

// "serial:address" of each element in list order.
std::vector<std::string> Plan(const PlugAndPlay& pnp) {
    std::vector<std::string> out;
    for (const Elem& e : pnp.GetElements()) {
        char text[32];
        snprintf(text, sizeof text, "%x:%d", e.GetSerial24(), e.GetAddress());
        out.push_back(text);
    }
    return out;
}

constexpr int A(int type, int index) { return type * 4 + index; }

struct PlanCase {
    const char* name;
    std::vector<Found> found;
    std::vector<std::string> decided;  // after CheckAndSetAdresses
};

TEST(PnpPlacement, CheckAndSetAdressesDecidesTheAddressesOfTheWholeList) {
    const std::vector<PlanCase> cases = {
        // The first in list order moves to the lowest free index, the second keeps 0.
        {"two of a type at index 0", {{A(18, 0), 0x20}, {A(18, 0), 0x10}}, {"10:72", "20:73"}},
        {"indexes 1 and 3 end at 0 and 1", {{A(20, 1), 0x1}, {A(20, 3), 0x2}}, {"2:80", "1:81"}},
        {"five of a type are left as found",
         {{A(18, 2), 0x5}, {A(18, 2), 0x4}, {A(18, 0), 0x3}, {A(18, 3), 0x2}, {A(18, 3), 0x1}},
         {"3:72", "4:74", "5:74", "1:75", "2:75"}},
        // The newer layout (an indicator) numbers the regulators: the older keeps 0, the newer gets 1.
        {"older and newer carrier gas both at number 0",
         {{A(16, 0), 0x2, 11000}, {A(16, 0), 0x1, 0}, {A(17, 2), 0x3, 31000}},
         {"1:64", "2:65", "3:66"}},
        // Without the newer layout a newer hydrogen-air regulator takes type 17.
        {"a newer hydrogen-air regulator at 64 moves to 68", {{A(16, 0), 0x7, 21000}}, {"7:68"}},
        // Detectors first in their order, the others by address and serial.
        {"detectors to the front",
         {{A(20, 0), 0x9}, {A(2, 0), 0x8}, {A(18, 0), 0x7}, {A(1, 0), 0x6}},
         {"8:8", "6:4", "7:72", "9:80"}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlugAndPlay pnp;
        pnp.SetElements(Elements(c.found));
        pnp.CheckAndSetAdresses();
        EXPECT_EQ(Plan(pnp), c.decided);
    }
}

TEST(PnpPlacement, TheDefaultOrderPutsCarrierGasBeforeHydrogenAirBeforeIndicators) {
    PlugAndPlay pnp;
    pnp.SetElements(Elements({{A(17, 0), 0x5, 31000},
                              {A(17, 1), 0x4},
                              {A(16, 1), 0x3},
                              {A(16, 0), 0x6},
                              {A(20, 0), 0x1},
                              {A(1, 0), 0x2}}));
    pnp.SortElements();
    EXPECT_EQ(Plan(pnp), (std::vector<std::string>{"2:4", "6:64", "3:65", "4:69", "5:68", "1:80"}));
}

struct SwapCase {
    const char* name;
    std::vector<Found> found;
    int a, b;
    int allowed;
    std::vector<std::string> after;  // after the applied swap
};

TEST(PnpPlacement, SwapElementsRefusesWhatWouldMixClassesAndSwapsTheRest) {
    const std::vector<SwapCase> cases = {
        {"detector and valve block", {{A(1, 0), 0x1}, {A(18, 0), 0x2}}, 0, 1, 0, {"1:4", "2:72"}},
        {"two detectors of different types only change places", {{A(1, 0), 0x1}, {A(2, 0), 0x2}}, 1, 0, 1,
         {"2:8", "1:4"}},
        {"two valve blocks of different types", {{A(18, 0), 0x1}, {A(19, 0), 0x2}}, 0, 1, 1, {"2:76", "1:72"}},
        {"same type exchanges indexes", {{A(20, 0), 0x1}, {A(20, 1), 0x2}}, 0, 1, 1, {"2:80", "1:81"}},
        {"the same position", {{A(20, 0), 0x1}}, 0, 0, 1, {"1:80"}},
        {"outside the list", {{A(20, 0), 0x1}}, 0, 1, 0, {"1:80"}},
        // The newer layout (an indicator present): numbers travel with the places.
        {"newer layout: carrier gas and hydrogen-air refused",
         {{A(16, 0), 0x1, 11000}, {A(16, 2), 0x2, 21000}, {A(17, 3), 0x3, 31000}}, 0, 1, 0,
         {"1:64", "2:66", "3:71"}},
        {"newer layout: older carrier gas with number 3 refused",
         {{A(16, 3), 0x1}, {A(16, 2), 0x2, 11000}, {A(17, 3), 0x3, 31000}}, 0, 1, 0, {"1:67", "2:66", "3:71"}},
        {"newer layout: older hydrogen-air with number 4 refused",
         {{A(17, 1), 0x1, 21000}, {A(17, 0), 0x2}, {A(17, 3), 0x3, 31000}}, 0, 1, 0, {"1:69", "2:68", "3:71"}},
        {"newer layout: two carrier gas regulators exchange numbers",
         {{A(16, 0), 0x1, 11000}, {A(16, 1), 0x2, 11000}, {A(17, 3), 0x3, 31000}}, 0, 1, 1,
         {"2:64", "1:65", "3:71"}},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlugAndPlay pnp;
        pnp.SetElements(Elements(c.found));
        const auto before = Plan(pnp);
        EXPECT_EQ(pnp.SwapElements(c.a, c.b, 0), c.allowed);
        EXPECT_EQ(Plan(pnp), before);  // asking changes nothing
        EXPECT_EQ(pnp.SwapElements(c.a, c.b, 1), c.allowed);
        EXPECT_EQ(Plan(pnp), c.after);
    }
}

TEST(PnpPlacement, MovingAndSwappingPositionsKeepTheRecords) {
    PlugAndPlay pnp;
    pnp.SetElements(Elements({{A(1, 0), 0x1}, {A(18, 0), 0x2}, {A(20, 0), 0x3}}));
    EXPECT_EQ(pnp.MoveElement(2, 0), 1);
    EXPECT_EQ(Plan(pnp), (std::vector<std::string>{"3:80", "1:4", "2:72"}));
    EXPECT_EQ(pnp.SwapPositions(0, 2), 1);
    EXPECT_EQ(Plan(pnp), (std::vector<std::string>{"2:72", "1:4", "3:80"}));
    EXPECT_EQ(pnp.MoveElement(1, 1), 1);
    EXPECT_EQ(pnp.MoveElement(0, 3), 0);
    EXPECT_EQ(pnp.SwapPositions(-1, 0), 0);
    EXPECT_EQ(Plan(pnp), (std::vector<std::string>{"2:72", "1:4", "3:80"}));
}

TEST(PnpPlacement, CompositionTextsDescribeTheInstrumentBeforeAndNow) {
    PlugAndPlay pnp;
    auto elements = Elements({{A(1, 0), 0x1},
                              {A(2, 0), 0x2},
                              {A(3, 0), 0x3},
                              {A(16, 1), 0x4},
                              {A(17, 0), 0x5},
                              {A(18, 1), 0x6},
                              {A(19, 1), 0x7},
                              {A(20, 0), 0x8},
                              {A(21, 0), 0x9},
                              {A(22, 2), 0xa},
                              {A(23, 0), 0xb}});
    // The evaporator was found at another index than it now has.
    elements.back().SetIndex(1);
    pnp.SetElements(elements);
    pnp.BuildCompositionText(1);
    pnp.BuildCompositionText(0);
    std::vector<std::string> before, now;
    for (const Elem& e : pnp.GetElements()) {
        before.push_back(e.m_before.utf8_string());
        now.push_back(e.m_now.utf8_string());
    }
    EXPECT_EQ(before, (std::vector<std::string>{"Детектор 1", "Детектор 2", "", "Газ носитель 3..4", "Водород-1 Воздух-1",
                                                "Краны 3..4", "Краны 5..8", "Плата поджига 1",
                                                "Система захолаживания 1", "Клапаны 5..6",
                                                "Программируемый испаритель 1"}));
    EXPECT_EQ(now.back(), "Программируемый испаритель 2");
    EXPECT_EQ(std::vector<std::string>(now.begin(), now.end() - 1),
              std::vector<std::string>(before.begin(), before.end() - 1));

    // Newer regulators: k is the index, or with the newer layout the low 3
    // bits of the address.
    PlugAndPlay newer;
    newer.SetElements(Elements({{A(17, 1), 0x1, 21000}, {A(17, 3), 0x2, 31000}}));
    newer.BuildCompositionText(0);
    EXPECT_EQ(newer.GetElements()[0].m_now.utf8_string(), "Водород-11 Воздух-12");
    EXPECT_EQ(newer.GetElements()[1].m_now.utf8_string(), "Индикатор газа 15..16");
    PlugAndPlay older;
    older.SetElements(Elements({{A(17, 1), 0x1, 11000}}));
    older.BuildCompositionText(0);
    EXPECT_EQ(older.GetElements()[0].m_now.utf8_string(), "Газ носитель 3..4");
}

TEST(PnpPlacement, TheColumnsNameTheModules) {
    const auto elements = Elements({{A(2, 1), 0x00abcd, 3}, {A(17, 2), 0x123456, 31000}, {A(16, 0), 0x1, 21000},
                                    {A(30, 0), 0x2}});
    EXPECT_EQ(elements[0].GetSerialText().utf8_string(), "abcd");
    EXPECT_EQ(elements[0].GetModificatorText().utf8_string(), "3");
    EXPECT_EQ(elements[0].GetTypeText().utf8_string(), "ДТП  (M2)");
    EXPECT_EQ(elements[0].GetOldAddressText().utf8_string(), "09");
    EXPECT_EQ(elements[1].GetSerialText().utf8_string(), "123456");
    EXPECT_EQ(elements[1].GetTypeText().utf8_string(), "ИНД  (M7)");
    EXPECT_EQ(elements[1].GetAddressText().utf8_string(), "46");
    EXPECT_EQ(elements[1].GetKindText().utf8_string(), "Индикатор газа");
    EXPECT_EQ(elements[2].GetTypeText().utf8_string(), "ВВ  (M1)");
    EXPECT_EQ(elements[3].GetTypeText().utf8_string(), "Неизвестный  (M1)");
}

TEST(PnpPlacement, AKnownInstrumentGetsItsRememberedAddressesBack) {
    TempDir dir;
    CSettingsStore hive{dir.File("user.conf"), true};
    {
        SerialStorehouse store(&hive);
        store.Add("7c00123450000003040000010c000002");
    }
    PlugAndPlay pnp;
    pnp.SetStore(&hive);
    // The same modules found at their factory addresses, in another order,
    // with a newcomer; the board's serial not read.
    pnp.SetElements(Elements({{A(3, 0), 0x2}, {A(20, 0), 0x9}, {A(1, 0), 0x1}, {A(20, 0), 0x3}}));
    pnp.SetAddressesFromSerialStorehouse();
    EXPECT_EQ(Plan(pnp), (std::vector<std::string>{"3:80", "1:4", "2:12", "9:80"}));
    const auto found = pnp.GetElements();
    EXPECT_EQ(found[0].m_known + found[1].m_known + found[2].m_known, 3);
    EXPECT_EQ(found[3].m_known, 0);
    // The decision then keeps the last of the two at index 0.
    pnp.CheckAndSetAdresses();
    EXPECT_EQ(Plan(pnp), (std::vector<std::string>{"1:4", "2:12", "9:80", "3:81"}));

    // Nothing similar: nothing changes.
    PlugAndPlay stranger;
    stranger.SetStore(&hive);
    stranger.SetElements(Elements({{A(20, 0), 0x77}}));
    stranger.SetAddressesFromSerialStorehouse();
    EXPECT_EQ(Plan(stranger), (std::vector<std::string>{"77:80"}));
}

}  // namespace
