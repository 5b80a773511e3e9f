// The ignition, cooling and programmable evaporator boards: the timed
// command by board variant, the evaporator's programme texts in both forms
// (with the cut at ten points), its sync channel, readiness and registry.
#include <gtest/gtest.h>

#include "base/SettingsStore.h"
#include "gc/ModulBus.h"
#include "gc/QuarlenBoards.h"

namespace {

using DevPodzhig = CQuarlenParts::DevPodzhig;
using DevProgIsp = CQuarlenParts::DevProgIsp;
using Words = std::vector<uint32_t>;
// The time carried by the last point of a programme. The expected tables below finish with a point
// holding it, apart from texts too short to give an end.
constexpr float kEnd = DevProgIsp::kEndMark;

// Both board variants share the class and parameter 8240. The variant given to Add decides which
// command a board obeys: 0 takes the ignition time, 1 the switch-off.
TEST(GcBoards, IgnitionAndSwitchOffBoards) {
    CModulBus bus;
    auto ignition = std::static_pointer_cast<DevPodzhig>(bus.Add(80, 0));
    auto switchOff = std::static_pointer_cast<DevPodzhig>(bus.Add(81, 1));
    // Drains the queue and answers every frame, so that a later call returns only what was sent
    // after this one.
    auto frames = [&] {
        std::vector<CGcFrame> out;
        while (const auto f = bus.rig.Next()) {
            out.push_back(*f);
            bus.rig.Answer(*f);
        }
        return out;
    };
    // The command goes through the list to both boards, and the comparison of the full frame list
    // shows that board 81 gets nothing.
    bus.list.SetIgniterCommand(2.5f);
    EXPECT_EQ(frames(), (std::vector<CGcFrame>{BuildRequestFrame(80, 8240, true, CQueueRig::W(2.5f))}));
    // Each board is now given the other variant's command, and neither may queue a frame.
    switchOff->Ignite(3.0f);
    ignition->Switch300VOff();
    EXPECT_TRUE(frames().empty());
    // Switching off is the same timed command with the fixed value 9.
    bus.list.GetSwitchOffBoard()->Switch300VOff();
    EXPECT_EQ(frames(), (std::vector<CGcFrame>{BuildRequestFrame(81, 8240, true, CQueueRig::W(9.0f))}));

    ASSERT_TRUE(bus.list.CreateModule(&bus.rig.queue, 84));
    bus.list.GetFrige(0)->SetCoolantTemperature(-12.25f);
    bus.list.GetFrige(0)->SetPumpVoltage(5.5f);
    EXPECT_FLOAT_EQ(bus.list.GetFrige(0)->GetCoolantTemperature(), -12.25f);
    EXPECT_FLOAT_EQ(bus.list.GetFrige(0)->GetPumpVoltage(), 5.5f);
}

struct Point {
    float temp, time;
    bool operator==(const Point&) const = default;
};

// Reads the points back from the parameters. Point 0 has no time parameter, so its time is taken
// as 0, and the trailing zero points are trimmed so that a table lists just the points in use.
std::vector<Point> Points(DevProgIsp& isp) {
    std::vector<Point> out;
    for (int k = 0; k < DevProgIsp::kPoints; ++k)
        out.push_back({isp.GetPointTemp(k).GetFloat(), k ? isp.GetPointTime(k).GetFloat() : 0.0f});
    while (!out.empty() && out.back() == Point{0, 0}) out.pop_back();
    return out;
}

TEST(GcBoards, EvaporatorProgrammeTexts) {
    struct Case {
        const char* text;
        std::vector<Point> points;
    };
    // Without a slash the numbers go in threes: temperature, hold in minutes, rate per minute. For
    // "50 5 10 100 10 0" the hold ends at 300 s, the 50 degree rise at 10 a minute adds 300 s, and
    // the second hold ends at 1200 s. A zero hold adds no point, and a zero rate gives the next
    // temperature the time 0 while the running time goes on. With a slash, a start temperature is
    // followed by pairs of temperature and seconds.
    const Case cases[] = {
        {"50 5 10 100 10 0", {{50, 0}, {50, 300}, {100, 600}, {100, 1200}, {0, kEnd}}},
        {"100 0 10 200 5 0", {{100, 0}, {200, 600}, {200, 900}, {0, kEnd}}},
        {"50 5 0 100 10 0", {{50, 0}, {50, 300}, {100, 0}, {100, 900}, {0, kEnd}}},
        {"200 1 -50 100 1 0", {{200, 0}, {200, 60}, {100, 180}, {100, 240}, {0, kEnd}}},
        {"Temp 100", {{0, 0}, {0, kEnd}}},
        {"Temp 100 7", {{0, 0}, {0, 6000}, {0, kEnd}}},
        {"20", {{20, 0}, {20, kEnd}}},
        {"", {}},
        {"20/ 100 300 200 600", {{20, 0}, {100, 300}, {200, 600}, {200, kEnd}}},
        {"20/100", {{20, 0}, {100, kEnd}}},
        {"20/", {{20, 0}}},
        {"/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CModulBus bus;
        auto isp = std::static_pointer_cast<DevProgIsp>(bus.Add(92));
        isp->SetProgramText(wxString::FromUTF8(c.text));
        // The text comes back exactly as entered, even where its words were read as 0.
        EXPECT_EQ(isp->GetProgramText(), wxString::FromUTF8(c.text));
        EXPECT_EQ(Points(*isp), c.points);
    }
}

TEST(GcBoards, ATextNeedingMoreThanTenPointsIsCutAtTheTenth) {
    CModulBus bus;
    auto isp = std::static_pointer_cast<DevProgIsp>(bus.Add(92));
    // Sixteen numbers: five full groups and a temperature, twelve points.
    isp->SetProgramText("10 1 10 20 1 10 30 1 10 40 1 10 50 1 10 60");
    // The tenth point would be 50 at 540 s, the end of the fifth hold. The cut replaces its time
    // with the end mark, so the programme still finishes properly.
    const std::vector<Point> expected = {{10, 0},    {10, 60},   {20, 120}, {20, 180}, {30, 240},
                                         {30, 300},  {40, 360},  {40, 420}, {50, 480}, {50, kEnd}};
    EXPECT_EQ(Points(*isp), expected);
    EXPECT_NE(bus.rig.log.Utf8Text().find("обрезана после точки 10"), std::string::npos);
    // Nothing beyond point 10 went out: only points 101-110 and 202-210.
    for (const auto* p : bus.rig.queue.GetParams()) EXPECT_TRUE(p->GetNumber() <= 210 || p->GetNumber() >= 16380);

    // Pair form: a start and ten pairs.
    isp->SetProgramText("0/ 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8 9 9 10 10");
    // The start and ten pairs make eleven points. The pair "10 10" is dropped, and the tenth point
    // keeps its temperature 9 but gets the end mark as its time.
    const std::vector<Point> pairs = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                      {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, kEnd}};
    EXPECT_EQ(Points(*isp), pairs);
}

TEST(GcBoards, EvaporatorSyncReadinessAndRegistry) {
    CModulBus bus;
    auto isp = std::static_pointer_cast<DevProgIsp>(bus.Add(92));
    struct Sync {
        int mask, channel;
    };
    // The lowest set bit gives the channel: 6 is binary 110 and reads as 1. Bit 4, in mask 16,
    // names no channel and reads as 0, like an empty mask.
    for (const Sync s : {Sync{0, 0}, Sync{6, 1}, Sync{8, 3}, Sync{16, 0}}) {
        isp->GetSyncChannelsParam().SetInt(s.mask);
        EXPECT_EQ(isp->GetSyncChannel(), s.channel) << s.mask;
    }
    isp->SetSyncChannel(2);
    // Written the other way, channel 2 becomes the single bit 1 << 2 = 4.
    EXPECT_EQ(bus.Sent(27), Words{4});

    struct Ready {
        float set, measured;
        bool ready;
    };
    isp->SetTolerance(1.5);
    uint64_t now = 1000000;
    // The tolerance of 1.5 counts on both sides and includes its limit: 98.5 and 101.5 are ready,
    // 101.75 is not.
    for (const Ready r : {Ready{100.0f, 101.5f, true}, Ready{100.0f, 98.5f, true}, Ready{100.0f, 101.75f, false}}) {
        bus.values[{92, 24}] = CQueueRig::W(r.set);
        bus.values[{92, 25}] = CQueueRig::W(r.measured);
        // The clock must pass the re-read interval each time, or the block would go on using the
        // temperatures of the previous case.
        isp->ProcessAt(now += DevProgIsp::kRereadMs + 1);
        bus.Settle();
        uint32_t bits = 0;
        EXPECT_EQ(isp->IsReady(bits), r.ready) << r.measured;
        EXPECT_EQ(bits, r.ready ? 0u : DevProgIsp::kNotReadyBit);
    }

    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    // The key is still empty, so loading replaces the channel 2 and tolerance 1.5 set above with
    // the defaults.
    isp->LoadSettings(key);
    EXPECT_EQ(isp->GetProgramText(), "20");
    EXPECT_EQ(isp->GetTolerance(), 1.0);
    EXPECT_EQ(isp->GetSyncChannel(), 1);
    EXPECT_EQ(Points(*isp), (std::vector<Point>{{20, 0}, {20, kEnd}}));
    // These values differ from the defaults, so the second module can get them only from the
    // registry.
    isp->SetProgramText("20/100");
    isp->SetTolerance(2.5);
    isp->SetSyncChannel(3);
    isp->SaveSettings(key);
    EXPECT_EQ(RegReadDword(key, "ProgIsp_SyncChannel_92", 0), 3u);
    EXPECT_EQ(RegReadDouble(key, "ProgIsp_Dopusk_92", 0), 2.5);
    CModulBus other;
    auto back = std::static_pointer_cast<DevProgIsp>(other.Add(92));
    back->LoadSettings(key);
    EXPECT_EQ(back->GetProgramText(), "20/100");
    EXPECT_EQ(back->GetTolerance(), 2.5);
    EXPECT_EQ(back->GetSyncChannel(), 3);
    // Loading also turns the stored text into points, without a separate SetProgramText.
    EXPECT_EQ(Points(*back), (std::vector<Point>{{20, 0}, {100, kEnd}}));
}

}  // namespace
