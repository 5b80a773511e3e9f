// The gas chromatograph's module list: the factory by address byte, the
// identity reads it binds, names and classes by modificator and position,
// detector numbering and signals, lookups, broadcasts that stop early, the
// composition line, and membership changing under readers on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/StringTable.h"
#include "gc/ModulBus.h"
#include "gc/QuarlenBoards.h"

namespace {

using Modul = CQuarlenParts::Modul;
using ModulList = CQuarlenParts::ModulList;

// Addresses come in groups of four, and a module's number follows from its place in the group: 73
// is the second from 72, hence crane block 2. Gas modules count outlets in pairs from 64, so 65
// gives (65 - 64) * 2 + 1 = 3, "3,4", and 70 gives 13, "13,14". Detectors are numbered by creation
// instead: address 15 is the fourth of its group but still "1", being the first detector on its
// bus.
TEST(GcModulList, TheFactoryCreatesByTypeCodeAndBindsTheIdentityReads) {
    struct Case {
        uint8_t address;
        bool created;
        const char* description;
    };
    const Case cases[] = {
        {4, true, "Измеритель малых токов 1"},   {9, true, "Детектор по теплопроводности 1"},
        {15, true, "Модуль АЦП 1"},              {65, true, "Регулятор потока газов 3,4"},
        {70, true, "Регулятор водорода-воздуха 13,14"}, {73, true, "Блок двух кранов 2"},
        {79, true, "Блок четырёх кранов 4"},     {80, true, "Доп. плата поджига 1"},
        {85, true, "Плата захолаживания 2"},     {90, true, "Плата управления клапанами 3"},
        {95, true, "Программируемый испаритель 4"}, {0, false, ""}, {20, false, ""}, {60, false, ""},
        {96, false, ""},                         {124, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CModulBus bus;
        const ModulList::Ptr m = bus.list.CreateModule(&bus.rig.queue, c.address);
        // The check must stop the test on a mismatch, since the pointer is used below.
        ASSERT_EQ(m != nullptr, c.created);
        // A refused address must leave neither a module in the list nor a parameter in the queue.
        if (!c.created) {
            EXPECT_EQ(bus.list.GetCount(), 0);
            EXPECT_EQ(bus.rig.queue.GetCount(), 0);
            continue;
        }
        EXPECT_EQ(m->GetAddress(), c.address);
        EXPECT_EQ(m->GetDescription(), U(c.description));
        // Modificator, version and serial number are read first, in that order.
        std::vector<CGcFrame> sent;
        // Requests are answered until the queue has no more to send, as a module may read further
        // parameters of its own; just the first three are kept for comparison.
        while (const auto f = bus.rig.Next()) {
            if (sent.size() < 3) sent.push_back(*f);
            bus.rig.Answer(*f, 0);
        }
        const std::vector<CGcFrame> expected = {BuildRequestFrame(c.address, 16380, false, 0),
                                                BuildRequestFrame(c.address, 16381, false, 0),
                                                BuildRequestFrame(c.address, 16383, false, 0)};
        EXPECT_EQ(sent, expected);
    }
}

// The version is read as hexadecimal digits, 0x1101 giving "11.01", and the version tests mean
// "this or later", since 0x1101 also passes for 08.05. The serial word splits into its top byte,
// the address 5d, and the lower three bytes, the number 0a0b0c. A negative modificator, here -2,
// reads as 0.
TEST(GcModulList, IdentityTexts) {
    CModulBus bus;
    const auto m = bus.Add(84, static_cast<uint32_t>(-2), 0x1101, 0x5D0A0B0C);
    EXPECT_EQ(m->GetVersionText(), "11.01");
    EXPECT_TRUE(m->IsVersion1101());
    EXPECT_TRUE(m->IsVersion0805());
    EXPECT_EQ(m->GetModificator(), 0u);
    EXPECT_EQ(m->GetModificatorDecimalText(), "0");
    EXPECT_EQ(m->GetSerialNumberText(), "0a0b0c");
    EXPECT_EQ(m->GetSerialWordText(), "5d0a0b0c");
    EXPECT_EQ(m->GetSerialAddressText(), "5d");
    EXPECT_EQ(m->GetLongName(), U("Холод-1 (Модуль1)"));
    // 0x1100 lies one below the limit, which pins the comparison to its exact edge.
    const auto old = bus.Add(85, 7, 0x1100);
    EXPECT_FALSE(old->IsVersion1101());
    EXPECT_EQ(old->GetVersionText(), "11.00");
}

// A known modificator decides the class even against the position: 25012 makes a hydrogen-air
// regulator at 64 as well as at 68, and 111001 makes a carrier gas regulator at 68. With an
// unknown one such as 123 the position decides, 64 being carrier gas and 69 hydrogen-air. An
// indicator is neither of the two, though its description still uses the hydrogen-air wording.
TEST(GcModulList, GasModulesAreClassedByModificatorThenByPosition) {
    struct Case {
        uint8_t address;
        uint32_t modificator;
        bool carrier, hydrogenAir, indicator;
        const char* shortName;
        const char* longName;
        const char* description;
        const char* kind;
    };
    const Case cases[] = {
        {68, 25012, false, true, false, "ВВ-1.2", "ВВ-1.2 (Модуль1)", "Регулятор водорода-воздуха 9,10",
         "Водород-воздух унифицированный цифровой, расширенный диапазон"},
        {64, 25012, false, true, false, "ВВ-1.2", "ВВ-1.2 (Модуль1)", "Регулятор водорода-воздуха 1,2",
         "Водород-воздух унифицированный цифровой, расширенный диапазон"},
        {64, 123, true, false, false, "ГН-1.2", "ГН-1.2 (Модуль1)", "Регулятор потока газов 1,2",
         "Неизвестный "},
        {69, 123, false, true, false, "ВВ-3.4", "ВВ-3.4 (Модуль2)", "Регулятор водорода-воздуха 11,12",
         "Неизвестный "},
        {64, 1000, true, false, false, "ГН-1.2", "ГН-1.2 (Модуль1)", "Регулятор потока газов 1,2",
         "Газ носитель аналоговый"},
        {64, 31000, false, false, true, "Инд-1.2", "Инд-1.2 (Модуль1)", "Регулятор водорода-воздуха 1,2",
         "Индикатор газа"},
        {68, 111001, true, false, false, "ГН-1.2", "ГН-1.2 (Модуль1)", "Регулятор потока газов 9,10",
         "Газ носитель унифицированный цифровой, обычный диапазон"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modificator);
        CModulBus bus;
        const auto m = bus.Add(c.address, c.modificator);
        EXPECT_EQ(m->IsCarrierGasRegulator(), c.carrier);
        EXPECT_EQ(m->IsHydrogenAirRegulator(), c.hydrogenAir);
        EXPECT_EQ(m->IsGasIndicator(), c.indicator);
        // The ten-thousands digit marks a unified module: 111001 % 100000 = 11001 passes, while
        // 1000 and 123 do not.
        EXPECT_EQ(m->IsUnifiedGasModule(), c.modificator % 100000 >= 10000);
        EXPECT_EQ(m->GetShortName(), U(c.shortName));
        // The short and long names count within the group of four, so address 69 is "3.4" and
        // module 2, whereas its description counts on from 64 and says "11,12".
        EXPECT_EQ(m->GetLongName(), U(c.longName));
        EXPECT_EQ(m->GetDescription(), U(c.description));
        EXPECT_EQ(GetModuleKindText(m->GetType(), m->GetModificator()), U(c.kind));
    }
    // Other modules are of no gas class whatever their modificator.
    CModulBus bus;
    const auto imt = bus.Add(4, 25012);
    EXPECT_FALSE(imt->IsHydrogenAirRegulator() || imt->IsCarrierGasRegulator() || imt->IsUnifiedGasModule());
}

TEST(GcModulList, VariantTexts) {
    struct Case {
        int type;
        unsigned modificator;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, "Логарифмический ИМТ"},
        {1, 1000, "Линейный ИМТ"},
        {1, 1999, "Линейный ИМТ с делителем на 10"},
        {1, 2001, "ЭЗД с измерением 300В"},
        {1, 2000, "ЭЗД без измерения 300В"},
        {1, 500, "ИМТ"},
        {2, 0, "Постоянного напряжения"},
        {2, 15, "Импульсный ТХД микро ДТП коэффициент Um"},
        {17, 0, "Водород-воздух аналоговый"},
        {16, 10009, "Газ носитель унифицированный "},
        {19, 0, "1, ДРП:нет, 3-полож:нет, WT-350:нет"},
        {19, 19, "2, ДРП:есть, 3полож:есть, WT-350:есть"},
        {20, 1, "Плата отключения 300В"},
        {20, 2, "Дополнительная плата поджига"},
        {22, 1, "Плата клапанов (3 клапана по 50 переключений)"},
        {22, 0, "Плата клапанов (16 клапанов по 10 переключений)"},
        {21, 5, ""},
        {3, 5, ""},
    };
    // The texts are compared in full, including the trailing space left when a modificator has no
    // known ending, as with 10009. Types without variants, such as 21 and 3, give an empty text.
    // Type and modificator are printed on failure because the loop sets no trace.
    for (const Case& c : cases) EXPECT_EQ(GetModuleKindText(c.type, c.modificator), U(c.text)) << c.type << " " << c.modificator;
}

// An index without a detector gives a null pointer or a signal of 0, and setting its signal does
// nothing. The gas module added first takes no number, so the three detectors still get channels 0
// to 2.
TEST(GcModulList, DetectorsAreNumberedInCreationOrder) {
    CModulBus bus;
    EXPECT_EQ(bus.list.GetDetector(0), nullptr);
    EXPECT_EQ(bus.list.GetDetectorSignal(0), 0.0f);
    EXPECT_EQ(bus.list.CountDetectors(), 0);
    bus.list.SetDetectorSignal(0, 1.0f);  // nothing to set

    bus.Add(64);
    const auto imt = bus.Add(5);
    const auto dtp = bus.Add(8, 2);
    const auto adc = bus.Add(12);
    EXPECT_EQ(bus.list.CountDetectors(), 3);
    EXPECT_EQ(imt->GetChannel(), 0);
    EXPECT_EQ(dtp->GetChannel(), 1);
    EXPECT_EQ(adc->GetChannel(), 2);
    // The gas module also reports channel 0, the same as the first detector, so the channel alone
    // does not show whether a module is a detector.
    EXPECT_EQ(bus.list.GetModules()[0]->GetChannel(), 0);
    EXPECT_EQ(imt->GetShortName(), U("ИМТ-1"));
    // The two numbers are independent: the channel comes from creation order, the module number
    // from the address, 5 being the second of the group that starts at 4.
    EXPECT_EQ(imt->GetLongName(), U("ИМТ (Канал1, Модуль2)"));
    // Modificator 2 turns the name into ТХД; the same address with the default modificator appears
    // as ДТП in the composition line.
    EXPECT_EQ(dtp->GetShortName(), U("ТХД-2"));
    EXPECT_EQ(dtp->GetDescription(), U("Детектор термохимический 2"));
    EXPECT_EQ(adc->GetLongName(), U("АЦП (Канал3, Модуль1)"));
    EXPECT_EQ(bus.list.GetDetector(1), dtp);
    EXPECT_EQ(bus.list.GetImt(0), imt);
    // Lookups by kind count within that kind, so this is index 0 although the detector's channel
    // is 1.
    EXPECT_EQ(bus.list.GetDtp(0), dtp);
    EXPECT_EQ(bus.list.GetImt(1), nullptr);

    // Raw values scaled by each kind's factor.
    bus.list.SetDetectorSignal(0, 2e-12f);
    bus.list.SetDetectorSignal(1, -0.5f);
    // The factor is 1e13 for the first kind, 2e-12 giving 20, and 1000 for the second, -0.5 giving
    // -500.
    EXPECT_FLOAT_EQ(bus.list.GetDetectorSignal(0), 20.0f);
    EXPECT_FLOAT_EQ(bus.list.GetDetectorSignal(1), -500.0f);
    EXPECT_EQ(bus.list.GetDetectorSignal(3), 0.0f);

    // Removing a module leaves the others' channels as they were.
    bus.list.RemoveModule(5);
    // The second removal finds no module at address 5 and changes nothing, leaving three of the
    // four.
    bus.list.RemoveModule(5);
    EXPECT_EQ(bus.list.GetCount(), 3);
    // GetDetector goes by the current position among detectors, so after a removal its index and
    // the detector's own channel can differ, here 0 and 1.
    EXPECT_EQ(bus.list.GetDetector(0), dtp);
    EXPECT_EQ(dtp->GetChannel(), 1);
}

// Gas channels are numbered through the modules in list order, two to a module: index n is channel
// n % 2 of module n / 2. An index below zero or past the end gives null.
TEST(GcModulList, LookupsByKind) {
    CModulBus bus;
    EXPECT_EQ(bus.list.GetGasChannel(0), nullptr);
    // The cast is unchecked and relies on address 64 creating a DevGas2.
    const auto gas = std::static_pointer_cast<CQuarlenParts::DevGas2>(bus.Add(64));
    EXPECT_EQ(bus.list.GetGasChannel(0).get(), &gas->GetChannel(0));
    EXPECT_EQ(bus.list.GetGasChannel(1).get(), &gas->GetChannel(1));
    EXPECT_EQ(bus.list.GetGasChannel(2), nullptr);
    EXPECT_EQ(bus.list.GetGasChannel(-1), nullptr);
    const auto gas2 = std::static_pointer_cast<CQuarlenParts::DevGas2>(bus.Add(68));
    // Six more modules bring the total to eight, hence 16 channels, 0 to 15. The addresses repeat
    // (66, 67, 64, 65, 66, 67), which Add accepts.
    for (int i = 2; i < 8; ++i) bus.Add(static_cast<uint8_t>(64 + i % 4));
    EXPECT_EQ(bus.list.GetGasChannel(3).get(), &gas2->GetChannel(1));
    // The argument is a channel number and not a module number: 3 / 2 = 1 selects the second
    // module.
    EXPECT_EQ(bus.list.GetGasModule(3), gas2);
    EXPECT_NE(bus.list.GetGasChannel(15), nullptr);
    EXPECT_EQ(bus.list.GetGasChannel(16), nullptr);

    const auto podzhig = bus.Add(80, 2);
    const auto switchOff = bus.Add(81, 3);
    const auto kran = bus.Add(76);
    const auto flap = bus.Add(88);
    const auto frige = bus.Add(84);
    const auto isp = bus.Add(92);
    // The board is chosen by its modificator and not by its place, as the one with modificator 2
    // was added earlier.
    EXPECT_EQ(bus.list.GetSwitchOffBoard(), switchOff);
    EXPECT_EQ(bus.list.GetKran4(0), kran);
    EXPECT_EQ(bus.list.GetKran4(0)->GetCount(), 4);
    EXPECT_EQ(bus.list.GetFirstFlap(), flap);
    EXPECT_EQ(bus.list.GetFrige(0), frige);
    EXPECT_EQ(bus.list.GetProgIsp(0), isp);
    EXPECT_EQ(bus.list.GetProgIsp(1), nullptr);
    EXPECT_NE(podzhig, nullptr);
}

// A module whose readiness and flame the test decides, counting the asks.
class CFakeModul : public CQuarlenParts::Modul {
public:
    CFakeModul(bool ready, uint32_t bits) : m_ready(ready), m_bits(bits) {}
    void SaveSettings(const CRegKey&) override {}
    void LoadSettings(const CRegKey&) override {}
    // Bits are added to the caller's mask and not assigned, so the mask shows which modules were
    // reached and failed.
    bool IsReady(uint32_t& notReady) override {
        ++asked;
        if (!m_ready) notReady |= m_bits;
        return m_ready;
    }
    bool IsFlameOk() override {
        ++asked;
        return m_ready;
    }
    void OnEvent() override { ++events; }
    // Readiness and flame queries share this counter.
    int asked = 0;
    int events = 0;

private:
    bool m_ready;
    uint32_t m_bits;
};

TEST(GcModulList, BroadcastsStopAtTheFirstModuleThatFails) {
    ModulList list;
    const auto a = std::make_shared<CFakeModul>(true, 1);
    const auto b = std::make_shared<CFakeModul>(false, 2);
    const auto c = std::make_shared<CFakeModul>(false, 4);
    list.Append(a);
    list.Append(b);
    list.Append(c);
    uint32_t bits = 0;
    EXPECT_FALSE(list.AreAllReady(bits));
    // Just the bit of b is set; had the broadcast gone on to c, the mask would be 2 | 4 = 6.
    EXPECT_EQ(bits, 2u);
    EXPECT_EQ(c->asked, 0);
    EXPECT_FALSE(list.AreAllFlamesOk());
    EXPECT_EQ(c->asked, 0);
    // Module a was asked once by each of the two broadcasts, since it passes and both go on to b.
    EXPECT_EQ(a->asked, 2);
    list.NotifyModuleEvent(0);
    // Events do not stop early: each module at the given address gets one, even when several share
    // it.
    EXPECT_EQ(a->events + b->events + c->events, 3);  // all fakes sit at address 0
    list.NotifyModuleEvent(4);
    EXPECT_EQ(a->events, 1);

    ModulList ready;
    ready.Append(a);
    // The mask still holds 2 from the first list and has to be cleared, because modules only add
    // bits to it.
    bits = 0;
    EXPECT_TRUE(ready.AreAllReady(bits));
    EXPECT_TRUE(ready.AreAllFlamesOk());
    EXPECT_EQ(bits, 0u);
}

// Unlike the short names, this line numbers outlets through the whole group. Address 69 is
// "11.12", 73 is the second block of two cranes, "3.4", and 77 the second block of four, "5.8".
// The control unit is listed even when there are no modules.
TEST(GcModulList, TheCompositionLine) {
    CModulBus bus;
    EXPECT_EQ(bus.list.GetCompositionText(), U("БУ"));
    bus.Add(4);
    bus.Add(8);
    bus.Add(64);
    EXPECT_EQ(bus.list.GetCompositionText(), U("БУ, ИМТ-1, ДТП-2, ГН-1.2"));
    bus.Add(69);
    bus.Add(73);
    bus.Add(77);
    bus.Add(80);
    bus.Add(84);
    bus.Add(89);
    bus.Add(92);
    EXPECT_EQ(bus.list.GetCompositionText(),
              U("БУ, ИМТ-1, ДТП-2, ГН-1.2, ВВ-11.12, Крн-3.4, Крн-5.8, Подж-1, Холод-1, Клапан-3.4, ПрогИсп-1"));
    bus.list.DeleteAll();
    EXPECT_EQ(bus.list.GetCount(), 0);
    // Deleting the modules has also taken their parameters out of the queue.
    EXPECT_EQ(bus.rig.queue.GetCount(), 0);
}

// The receive thread rebuilds the list while two readers look modules up and
// read their values.
TEST(GcModulListThreads, RebuildingWhileOthersLookUp) {
    CModulBus bus;
    // The table holds three detectors (4, 8, 12) and two gas modules (64, 68) with four channels,
    // which sets the bounds of the value loops below.
    const uint8_t table[] = {4, 8, 12, 64, 68, 80, 84, 88, 92, 76, 72};
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    auto reader = [&] {
        while (!stop) {
            for (int n = 0; n < 3; ++n) {
                // The list may be empty or half built at this moment, so null is a normal result.
                // The pointer held by d keeps the module alive while it is read, even if the main
                // thread deletes it from the list.
                if (const auto d = bus.list.GetDetector(n)) {
                    if (!d->GetShortName().empty()) ++seen;
                    (void)d->GetSignal();
                }
                (void)bus.list.GetDetectorSignal(n);
            }
            if (const auto gas = bus.list.GetGasChannel(1)) (void)gas->GetMeasuredText();
            (void)bus.list.GetGasFlow(2);
            if (const auto crane = bus.list.GetKranChannel(3)) (void)crane->GetPositionName();
            (void)bus.list.GetCompositionText();
            (void)bus.list.CountDetectors();
        }
    };
    std::thread r1(reader), r2(reader);
    for (int round = 0; round < 200; ++round) {
        // The parameters leave the queue first, while the list can still tell the addresses.
        for (const ModulList::Ptr& m : bus.list.GetModules())
            bus.rig.queue.RemoveByAddress(static_cast<uint8_t>(m->GetAddress()));
        bus.list.DeleteAll();
        for (uint8_t a : table) bus.list.CreateModule(&bus.rig.queue, a);
        for (int n = 0; n < 3; ++n) bus.list.SetDetectorSignal(n, static_cast<float>(round));
        for (int n = 0; n < 4; ++n) bus.list.SetGasMeasurements(n, 1.0f * round, 2.0f, 3.0f, 4.0f);
        uint32_t bits = 0;
        // Freshly created modules count as ready although none of their identity reads has been
        // answered.
        EXPECT_TRUE(bus.list.AreAllReady(bits));
        // This happens in rounds 0, 50, 100 and 150. The last round, 199, leaves the list
        // complete, which the final counts depend on.
        if (round % 50 == 0) bus.list.RemoveModule(8);
    }
    // Both readers must have ended before the counts are checked and before the bus they use is
    // destroyed.
    stop = true;
    r1.join();
    r2.join();
    EXPECT_EQ(bus.list.GetCount(), static_cast<int>(std::size(table)));
    EXPECT_EQ(bus.list.CountDetectors(), 3);
}

}  // namespace
