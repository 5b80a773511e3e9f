// The crane blocks: the position word and its refused move, the programme
// text, availability by drive type, the drive texts and timings, error bits
// and faults of both block sizes, cranes following a real recording
// channel, the driver's synchronised moves, the registry, and moves from two
// threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/DeviceErrorList.h"
#include "devices/RecordingFixture.h"
#include "gc/ModulBus.h"
#include "helpers/FakeDevices.h"
#include "helpers/TestHost.h"

namespace {

using DevKran = CQuarlenParts::DevKran;
using KranChannel = CQuarlenParts::KranChannel;

// Drive-type parameter number of crane i.
int DriveTypeNumber(int i) { return KranChannel::GetBase(i) + KranChannel::ParDriveType; }

// A block whose cranes answer the drive types given and whose availability
// word has a bit for every crane with a drive type.
std::shared_ptr<DevKran> AddBlock(CModulBus& bus, uint8_t address, std::vector<int> types, uint32_t errors = 0,
                                  uint32_t modificator = 0) {
    // Bit i stands for crane i, so the types {30, 41} give the word 3.
    uint32_t availability = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        // The answers must be in place before Add, because the tests use the drive types and the
        // availability as soon as it returns.
        bus.values[{address, DriveTypeNumber(static_cast<int>(i))}] = static_cast<uint32_t>(types[i]);
        if (types[i] != 0) availability |= 1u << i;
    }
    bus.values[{address, 1}] = availability;
    bus.values[{address, 2}] = errors;
    return std::static_pointer_cast<DevKran>(bus.Add(address, modificator));
}

// The word keeps a main bit for crane i at bit i and a third-position bit at bit i + 8. Entering
// the third position flips the main bit, and from there a crane may go back only to the position
// it came from.
TEST(GcCranes, ThePositionWordAndTheRefusedMove) {
    CModulBus bus;
    auto block = AddBlock(bus, 76, {1, 1, 1, 1});
    ASSERT_TRUE(block->IsKranAvailable(1));
    // Every accepted move is a write of the whole word to parameter 4, followed by a read of
    // parameter 3.
    const auto write = [](uint32_t word) {
        return std::vector<CGcFrame>{BuildRequestFrame(76, 4, true, word), BuildRequestFrame(76, 3, false, 0)};
    };
    block->ChangePosition(1, 1);
    EXPECT_EQ(bus.Frames(), write(0x0002));
    EXPECT_EQ(block->GetPosition(1), 1);
    block->ChangePosition(1, 6);
    // Crane 1 leaves position 1 for the third one: its main bit 0x0002 is cleared and 0x0200 is
    // set.
    EXPECT_EQ(bus.Frames(), write(0x0200));
    EXPECT_EQ(block->GetPosition(1), DevKran::kThirdPosition);
    // The code is the main bit plus twice the third-position bit, here 0 + 2. GetPosition folds
    // both third-position codes into one value.
    EXPECT_EQ(block->GetPositionCode(1), 2);
    // The crane came from position 1, so 0 is refused: nothing is sent and the log says why,
    // counting cranes from 1.
    block->ChangePosition(1, 0);
    EXPECT_TRUE(bus.Frames().empty());
    EXPECT_NE(bus.rig.log.Utf8Text().find("? Невозможно изменить положение крана-2 из 3-го положения на:0"),
              std::string::npos);
    block->ChangePosition(1, 1);
    EXPECT_EQ(bus.Frames(), write(0x0002));
    EXPECT_NE(bus.rig.log.Utf8Text().find(". Попытка изменить положение крана-2. Новое положение крана:1  bits(0002)"),
              std::string::npos);
    // From the third position with the main bit set, 1 is refused and 0 allowed.
    block->GetKran(2)->SetPosition(6);  // the switching current is read again too
    // Crane 2 starts from 0, so its main bit becomes 1: 0x0400 + 0x0004, with 0x0002 still there
    // for crane 1.
    std::vector<CGcFrame> moved = write(0x0406);
    // The parameter bases do not follow the crane order: crane 2 is at 0x1000, while crane 1 is at
    // 0x2000. The current is read ahead of the position word.
    moved.insert(moved.begin(), BuildRequestFrame(76, 0x1000 + KranChannel::ParCurrent, false, 0));
    EXPECT_EQ(bus.Frames(), moved);
    EXPECT_EQ(block->GetPositionCode(2), 3);
    block->ChangePosition(2, 1);
    EXPECT_TRUE(bus.Frames().empty());
    block->ChangePosition(2, 0);
    // Returning to 0 clears both bits of crane 2 and leaves crane 1 as it was.
    EXPECT_EQ(bus.Frames(), write(0x0002));
    // Outside the block.
    EXPECT_EQ(block->GetPosition(4), DevKran::kNoCrane);
    EXPECT_EQ(block->GetPositionCode(-1), DevKran::kNoCrane);
    EXPECT_EQ(block->GetKranDriveType(4), 4);
    EXPECT_EQ(block->GetKran(4), nullptr);
    block->ChangePosition(4, 1);
    EXPECT_TRUE(bus.Frames().empty());
}

TEST(GcCranes, ProgrammeTexts) {
    DevKran block(2);
    KranChannel& k = *block.GetKran(0);
    // A new crane already has a programme before any text is set.
    EXPECT_EQ(k.GetProgramText(), "1 2");
    struct Case {
        const char* text;
        std::vector<double> times;
        const char* back;
    };
    // Spaces, tabs, semicolons and minus signs all separate numbers, so a negative time cannot be
    // entered. The times are sorted, equal ones are kept, and a word such as "abc" counts as 0.
    const Case cases[] = {
        {"3;1 2-0.5", {0.5, 1, 2, 3}, "0.5 1 2 3"},
        {"1-2", {1, 2}, "1 2"},
        {" \t;-", {}, ""},
        {"1.5e1 abc 2", {0, 2, 15}, "0 2 15"},
        {"4 4", {4, 4}, "4 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        k.SetProgramText(c.text);
        EXPECT_EQ(k.GetProgram(), c.times);
        EXPECT_EQ(k.GetProgramCount(), static_cast<int>(c.times.size()));
        // The text is rebuilt from the sorted list, so the order and separators typed in are lost.
        EXPECT_EQ(k.GetProgramText(), c.back);
    }
}

// Types 30 and 41 count as present but cannot be moved. AddBlock sets their availability bits, so
// it is the drive type that holds them back.
TEST(GcCranes, DriveTypesTextsAndTimings) {
    CModulBus bus;
    auto block = AddBlock(bus, 72, {30, 41});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(block->IsKranPresent(i));
        EXPECT_FALSE(block->IsKranAvailable(i));
        block->GetKran(i)->SetSoftRezhim(1);
        block->GetKran(i)->SetStartPosition(1);
        // The direct move and the programme's own path are both tried, and neither may change the
        // position word or queue a frame.
        block->ChangePosition(i, 1);
        block->ProcessAt(1, {0.0});
        EXPECT_EQ(block->GetPosition(i), 0);
    }
    EXPECT_TRUE(bus.Frames().empty());

    struct Case {
        int type;
        unsigned modificator;
        int version;
        const char* text;
    };
    const std::string no = "!!!нет поддержки в текущей прошивке крана!!!";
    // The support bits are 1 for type 26, 2 for 41, 16 for 31 and 4 for 42; modificator 15 has all
    // the bits below 16 and still fails for 31. Type 43 goes by version alone: 0x704 fails even
    // with 0xFF, while 0x705 passes with 0. The refusals for 42 and 43 keep the type number in
    // front, those for 26, 30 and 31 do not.
    const Case cases[] = {
        {0, 0, 0, "#0 (выключен)"},
        {26, 0, 0x900, "!!!нет поддержки в текущей прошивке крана!!!"},
        {26, 1, 0x900, "#26 (3,4-портовой Valco ZP-207 пластина 2A)"},
        {30, 1, 0x900, "!!!нет поддержки в текущей прошивке крана!!!"},
        {41, 2, 0x900, "#41 (устройство ДРП, двигатель WT-350)"},
        {31, 15, 0x900, "!!!нет поддержки в текущей прошивке крана!!!"},
        {31, 16, 0x900, "#31 (3,4-портовой Valco WT-350 пластина)"},
        {42, 3, 0x900, "#42 !!!нет поддержки в текущей прошивке крана!!!"},
        {42, 4, 0x900, "#42 (устройство Крио)"},
        {43, 0xFF, 0x704, "#43 !!!нет поддержки в текущей прошивке крана!!!"},
        {43, 0, 0x705, "#43 (12-портовой Valco WT-350 пластина)"},
        {44, 0xFF, 0x900, "#44 (неизвестный тип 44)"},
        {-3, 0, 0, "#-3 (неизвестный тип -3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetKranDriveTypeName(c.type, c.modificator, c.version), U(c.text)) << c.type;

    using T = std::array<double, 6>;
    // Each row starts at 0 and rises. Type 99 is not a known one and gets the same row as 41.
    const std::pair<int, T> timings[] = {
        {3, {0, 0.09, 0.11, 0.22, 0.25, 0.3}}, {7, {0, 0.15, 0.16, 0.3, 0.32, 0.4}},
        {17, {0, 0.15, 0.18, 0.6, 0.7, 0.8}},  {13, {0, 0.15, 0.18, 1.2, 1.3, 1.5}},
        {25, {0, 0.15, 0.18, 0.8, 0.9, 1.0}},  {29, {0, 0.15, 0.18, 1.7, 1.8, 2.0}},
        {43, {0, 0.05, 0.1, 0.8, 0.9, 1.0}},   {41, {0, 0.45, 0.48, 0.52, 0.55, 1.0}},
        {99, {0, 0.45, 0.48, 0.52, 0.55, 1.0}},
    };
    DevKran loose(2);  // unbound: the drive type can be written
    for (const auto& [type, t] : timings) {
        loose.SetKranDriveType(0, type);
        EXPECT_EQ(loose.GetKran(0)->GetDriveTimings(), t) << type;
    }
}

// The error word is divided by block size: a block of four gives each crane 8 bits, a block of two
// gives each crane 16, with the heating zone's bits in the upper half.
TEST(GcCranes, ErrorBitsAndFaultsOfBothBlockSizes) {
    CModulBus bus;
    auto four = AddBlock(bus, 77, {1, 1, 1, 1}, 0x04030201);
    auto two = AddBlock(bus, 72, {1, 1}, 0x07010002);
    EXPECT_EQ((std::vector<int>{four->GetErrorBits(0), four->GetErrorBits(1), four->GetErrorBits(2),
                                four->GetErrorBits(3)}),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(two->GetErrorBits(0), 0x0002);
    EXPECT_EQ(two->GetErrorBits(1), 0x0701);  // bits 24 to 26 of the word are the zone's
    EXPECT_EQ(two->GetErrorBits(5), 0);
    // The crane's own reading leaves the zone's bits out: 0x0701 becomes 0x01.
    EXPECT_EQ(two->GetKran(1)->GetErrorBits(), 0x01);

    CDeviceErrorList errors;
    errors.SetLog(&bus.rig.log.log);
    four->CheckErrors(errors);
    std::vector<std::pair<int, std::string>> got;
    for (const CErrorOne& f : errors.GetFaults()) got.emplace_back(f.GetCode(), f.GetText().utf8_string());
    // The code follows the error value, not the crane: 1 gives 40, 2 gives 41 and 4 gives 42. The
    // value 3 of crane 3 matches none of them and adds no fault.
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{40, " Не переключается кран 1 в блоке кранов 2"},
                                                            {41, " Не переключается кран 2 в блоке кранов 2"},
                                                            {42, " Не переключается кран 4 в блоке кранов 2"}}));
    CDeviceErrorList zoneErrors;
    zoneErrors.SetLog(&bus.rig.log.log);
    two->CheckErrors(zoneErrors);
    got.clear();
    for (const CErrorOne& f : zoneErrors.GetFaults()) got.emplace_back(f.GetCode(), f.GetText().utf8_string());
    const std::string zone = " Ошибка в дополнительной зоне нагрева " +
                             two->GetKran(1)->GetTermostat().GetRoleText().utf8_string() + " ,перегрев ";
    // Crane faults come first, then the zone's. All three zone bits are set, giving the codes 73,
    // 78 and 83, and each text carries on from the one before, so the order of the checks shows in
    // the texts.
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{41, " Не переключается кран 1 в блоке кранов 1"},
                                                            {40, " Не переключается кран 2 в блоке кранов 1"},
                                                            {73, zone},
                                                            {78, zone + ",обрыв ТСП "},
                                                            {83, zone + ",обрыв ТСП ,КЗ ТСП "}}));
    // A zero error word adds nothing.
    CDeviceErrorList none;
    bus.values[{72, 2}] = 0;
    // The new word reaches the block only by a re-read: OnEvent asks for it and Frames carries the
    // exchange out.
    two->OnEvent();
    bus.Frames();
    two->CheckErrors(none);
    EXPECT_TRUE(none.GetFaults().empty());
}

TEST(GcCranes, ReReadsOnTheHostsClockAndDroppedParameters) {
    CTestHost host;
    CModulBus bus;
    auto two = AddBlock(bus, 72, {1, 1});
    // Sorted, because these checks are about which parameters are read and not about their order
    // in the queue.
    const auto reads = [&] {
        std::vector<int> numbers;
        for (const CGcFrame& f : bus.Frames()) numbers.push_back(CQueueRig::Number(f));
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    const uint64_t t0 = host.MonotonicMs();
    const std::vector<int> zones{11, 18, 8203, 8210};  // the zones' temperature and heater power
    // Just over 10 s after the start the zones are read, and the position word is not.
    two->ProcessAt(t0 + 10001, {});
    EXPECT_EQ(reads(), zones);
    two->SetNotReadyReread(true);  // the headspace sampler's 2 s re-read
    two->ProcessAt(t0 + 12002, {});
    EXPECT_EQ(reads(), (std::vector<int>{3}));
    // Exactly 2000 ms after the last read is still too early: the interval has to be exceeded.
    two->ProcessAt(t0 + 14002, {});
    EXPECT_TRUE(reads().empty());
    // The 2 s read is long overdue, but the zones were read exactly 10000 ms ago and so have to
    // wait.
    two->ProcessAt(t0 + 20001, {});
    EXPECT_EQ(reads(), (std::vector<int>{3}));
    // Process takes its time from the host. At t0 + 30002 both intervals have run out, and one
    // pass reads everything.
    host.Advance(30002);
    CTestDevice device(0);
    two->Process(device);
    EXPECT_EQ(reads(), (std::vector<int>{3, 11, 18, 8203, 8210}));

    // Without modificator bit 2 the headspace parameters and the roll-back
    // delays go.
    std::vector<int> before;
    // Taken before the drop, so that a number missing afterwards is known to have been removed and
    // not simply never registered.
    for (const auto* p : bus.rig.queue.GetParams()) before.push_back(p->GetNumber());
    two->DropUnsupportedParams(&bus.rig.queue);
    std::vector<int> after;
    for (const auto* p : bus.rig.queue.GetParams()) after.push_back(p->GetNumber());
    // 30 and 8222 are the roll-back delays of cranes 0 and 1, the latter at 0x2000 + 30.
    for (const int n : {21, 22, 23, 24, 25, 30, 8222}) {
        EXPECT_NE(std::find(before.begin(), before.end(), n), before.end()) << n;
        EXPECT_EQ(std::find(after.begin(), after.end(), n), after.end()) << n;
    }
    // Modificator 2 has the bit, so here everything stays. Both blocks share the queue, hence the
    // test on the address in the count.
    auto kept = AddBlock(bus, 77, {1, 1, 1, 1}, 0, 2);
    kept->DropUnsupportedParams(&bus.rig.queue);
    int headspace = 0;
    for (const auto* p : bus.rig.queue.GetParams())
        if (p->GetAddress() == 77 && ((p->GetNumber() >= 21 && p->GetNumber() <= 25) || p->GetNumber() == 12318))
            ++headspace;
    EXPECT_EQ(headspace, 6);  // parameters 21-25 and crane 3's roll-back delay
}

TEST(GcCranes, ReadinessOfTheCraneZones) {
    CModulBus bus;
    auto two = AddBlock(bus, 72, {1, 1});
    auto four = AddBlock(bus, 76, {1, 1, 1, 1});
    // Only this zone has a set temperature. The untouched zones of the other block do not hold up
    // readiness.
    two->GetKran(1)->GetTermostat().SetSetTemp(120.0f);  // the measured temperature reads 0
    uint32_t bits = 0;
    EXPECT_TRUE(four->IsReady(bits));
    EXPECT_FALSE(two->IsReady(bits));
    EXPECT_EQ(bits, KranChannel::kZoneNotReadyBit);
    // A zone whose role is of kind 129 is not in use and always ready.
    two->GetKran(1)->GetTermostat().SetRoleCode(129 * 16);
    EXPECT_FALSE(two->IsKranZoneUsed(1));
    EXPECT_TRUE(two->IsReady(bits));
    EXPECT_EQ(bus.list.GetKranTermostat(0).get(), &two->GetKran(0)->GetTermostat());
    // Neither the zone just taken out of use nor those of the block of four are counted, so the
    // list ends after crane 0.
    EXPECT_EQ(bus.list.GetKranTermostat(1), nullptr);
    // Crane numbers run on through the blocks: after the two cranes of block 72, number 3 is crane
    // 1 of block 76, and 6 is one past the end.
    EXPECT_EQ(bus.list.GetKranChannel(3).get(), four->GetKran(1));
    EXPECT_EQ(bus.list.GetKranChannel(6), nullptr);
}

class GcCranesRecording : public RecordingTest {
protected:
    // The device is disconnected on the GUI thread and the host drained first, so that pending
    // work runs while the device and block still exist.
    void TearDown() override {
        host.Gui([&] { device.Disconnect(); });
        host.Drain();
        RecordingTest::TearDown();
    }
    // At the rate of 1.0 set by the test, one reading stands for one second of analysis.
    void Deliver(int readings) {
        for (int i = 0; i < readings; ++i) device.GetChannel(0)->AddPoint(1.0);
    }
    // Process has to run first: it is what turns the channel's analysis time into crane positions.
    std::vector<int> Positions() {
        block->Process(device);
        std::vector<int> out;
        for (int i = 0; i < block->GetCount(); ++i) out.push_back(block->GetPosition(i));
        return out;
    }

    CTestDevice device{1};
    CModulBus bus;
    // Declared after the bus because its initialiser uses it; members are built in the order of
    // declaration.
    std::shared_ptr<DevKran> block = AddBlock(bus, 76, {1, 1, 1, 1});
};

TEST_F(GcCranesRecording, CranesFollowTheirChannelsAnalysisTime) {
    device.rate = 1.0;
    device.Connect();
    WriteRateMethod("Краны", 5.0f, 1.0f);
    // Each time, in minutes, toggles the crane from its start position, and an empty programme
    // leaves it there.
    const char* programmes[] = {"1 2", "1 1", "", "1 2"};
    for (int i = 0; i < 4; ++i) {
        KranChannel& k = *block->GetKran(i);
        k.SetProgramText(programmes[i]);
        // Mode 1 makes the crane follow its programme; in the other modes it would not move here.
        k.SetSoftRezhim(1);
    }
    block->GetKran(2)->SetStartPosition(1);
    block->GetKran(3)->SetSyncChannel(1);  // no such channel: never runs
    // With no recording, the cranes stand at their start positions.
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 1, 0}));

    Start(*device.GetChannel(0), "Краны");
    ASSERT_TRUE(device.GetChannel(0)->IsRecording());
    ASSERT_TRUE(device.GetChannel(0)->IsCommandedStart());
    Deliver(60);  // the last point at 59 s
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 1, 0}));
    Deliver(2);  // past the first minute: two equal times toggle twice
    EXPECT_EQ(Positions(), (std::vector<int>{1, 0, 1, 0}));
    // The last point is now at 91 s, between the two times of crane 0, so nothing changes.
    Deliver(30);
    EXPECT_EQ(Positions(), (std::vector<int>{1, 0, 1, 0}));
    // The channel stops: back to the start positions.
    host.Gui([&] { device.GetChannel(0)->StopRecording(true); });
    host.Drain();
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 1, 0}));

    Start(*device.GetChannel(0), "Краны");
    // No Process call falls between the two times, yet crane 0 ends where it began. A crane that
    // missed the first toggle would stand at 1.
    Deliver(125);  // past the second minute
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 1, 0}));
    host.Gui([&] { device.GetChannel(0)->StopRecording(true); });
    host.Drain();

    // A run the device was not commanded to start runs no programme.
    CADCChannel& c = *device.GetChannel(0);
    host.Gui([&] {
        c.SetMethod(U("Краны"), wxString(), 1, false);
        c.StartWaiting();
        c.OnStartWindowClosed(true, false);
    });
    ASSERT_TRUE(c.IsRecording());
    EXPECT_FALSE(c.IsCommandedStart());
    // The last point is at 69 s, where crane 0 would stand at 1 if its programme were running.
    Deliver(70);
    EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 1, 0}));
    host.Gui([&] { c.StopRecording(true); });
    host.Drain();
}

TEST(GcCranes, SynchronisedMovesAndTheRegistry) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    {
        CModulBus bus;
        auto block = AddBlock(bus, 73, {1, 1});
        KranChannel& a = *block->GetKran(0);
        KranChannel& b = *block->GetKran(1);
        b.SetSyncChannel(2);
        // The arguments are the position and the channel. Crane 0 keeps the default channel 0,
        // while crane 1 now listens to channel 2.
        bus.list.MoveSyncedCranes(1, 0);
        EXPECT_EQ(a.GetPosition(), 1);
        EXPECT_EQ(b.GetPosition(), 0);
        EXPECT_EQ(a.GetPositionName(), U("Анализ"));
        bus.list.MoveSyncedCranes(1, 2);
        EXPECT_EQ(b.GetPosition(), 1);
        b.SetSoftRezhim(1);  // following the programme: not moved by the driver
        // Switching to mode 1 takes the crane back to its start position at once.
        EXPECT_EQ(b.GetPosition(), 0);
        EXPECT_EQ(b.GetPositionName(), U("Пол.1"));
        bus.list.MoveSyncedCranes(1, 2);
        EXPECT_EQ(b.GetPosition(), 0);
        bus.list.MoveSyncedCranes(0, 0);
        EXPECT_EQ(a.GetPosition(), 0);

        b.SetStartPosition(1);
        b.SetProgramText("4 0.5 2");
        b.GetTermostat().SetSetTemp(95.0f);
        a.SetProgramText("");
        a.SetSoftRezhim(2);
        block->SaveSettings(key);
    }
    EXPECT_EQ(RegReadDword(key, "AvailabilityKran_73", 0), 3u);
    // The name holds the index of the time, the module and the crane, the times counting from 0.
    // The text "4 0.5 2" was sorted before saving, so index 1 is 2.
    EXPECT_EQ(RegReadDouble(key, "Time1_73_1", 0), 2.0);
    EXPECT_EQ(RegReadDouble(key, "Zone11_SetTemp", 0), 95.0);  // crane 1 + 2 x module 1 + 8
    RegWriteDouble(key, "Time3_73_1", 1.0);  // stored times are not sorted again

    CModulBus bus;
    auto block = AddBlock(bus, 73, {1, 1});
    // Moved off 0 before loading, to show that loading in mode 2 does not touch the position.
    block->GetKran(0)->SetPosition(1);
    block->LoadSettings(key);
    KranChannel& a = *block->GetKran(0);
    KranChannel& b = *block->GetKran(1);
    EXPECT_EQ(a.GetSoftRezhim(), 2);
    EXPECT_EQ(a.GetProgramCount(), 0);
    EXPECT_EQ(a.GetPosition(), 1);  // mode 2 is left where it is
    EXPECT_EQ(b.GetSoftRezhim(), 1);
    EXPECT_EQ(b.GetStartPosition(), 1);
    EXPECT_EQ(b.GetPosition(), 1);  // moved to its start position
    EXPECT_EQ(b.GetSyncChannel(), 2);
    // Three times were saved, and the fourth entry written by hand is picked up too, at the end
    // and out of order.
    EXPECT_EQ(b.GetProgram(), (std::vector<double>{0.5, 2, 4, 1}));
    EXPECT_FLOAT_EQ(b.GetTermostat().GetSetTemp(), 95.0f);

    // Before the block answers nothing is available and nothing moves.
    CQueueRig rig;
    DevKran silent(2);
    silent.BindParams(&rig.queue, 72);
    // The stored settings name crane 1 as available with start position 1, but until the block
    // itself answers, the position word must stay 0.
    silent.LoadSettings(key);
    EXPECT_FALSE(silent.IsKranAvailable(0));
    EXPECT_EQ(silent.GetPositionsParam().GetInt(), 0);
}

// Both cranes live in one position word, so every move reads, changes and writes it as a whole.
// Without a lock around the three steps, one thread could put back an old value of the other's
// bit.
TEST(GcCranes, MovesFromTwoThreadsNeverLoseABit) {
    CModulBus bus;
    auto block = AddBlock(bus, 76, {1, 1, 1, 1});
    constexpr int kMoves = 2000;
    const auto mover = [&](int crane) {
        for (int n = 0; n < kMoves; ++n) block->GetKran(crane)->SetPosition(n % 2 == 0 ? 1 : 0);
        // The loop ends on 0, as its last n is odd, so this move leaves the crane at 1.
        block->GetKran(crane)->SetPosition(1);
    };
    std::thread a(mover, 0), b(mover, 3);
    std::thread reader([&] {
        // The results are not checked; the reader only adds concurrent access during the moves,
        // going through all four cranes.
        for (int n = 0; n < kMoves; ++n) (void)block->GetPosition(n % 4);
    });
    a.join();
    b.join();
    reader.join();
    // Bit 0 for crane 0 and bit 3 for crane 3: 1 + 8 = 9.
    EXPECT_EQ(block->GetPositionsParam().GetInt(), 0x0009);
}

}  // namespace
