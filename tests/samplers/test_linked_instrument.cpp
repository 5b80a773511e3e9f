// The links of the samplers, the headspace sampler and the valves to their
// instrument as the device list changes (the device manager's removing and
// moving, which the device list dialog carries out): each link follows its
// instrument, and the instrument's removal clears it with a line of the
// sampler.
#include <gtest/gtest.h>

#include <functional>

#include "devices/DeviceListChange.h"
#include "helpers/TempDir.h"
#include "helpers/TestHost.h"
#include "helpers/TestLog.h"
#include "samplers/SamplerTest.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/headspace/Vapron.h"
#include "samplers/valves/KranValco.h"

namespace {

using namespace sampler_test;

// How a test reads and sets the link of a driver (the valves: both of two,
// valve 2 read).
struct Link {
    const char* what;
    int kind;
    std::function<int(CSerialADC&)> get;
    std::function<void(CSerialADC&, int)> set;
};

template <class Driver>
Driver& As(CSerialADC& d) {
    return dynamic_cast<Driver&>(d);
}

const Link kLinks[] = {
    {"HT300", DeviceHT300, [](CSerialADC& d) { return As<HT300>(d).GetUserConfig()->DeviceIndex; },
     [](CSerialADC& d, int i) { As<HT300>(d).WithConfig([i](HT300UserConfig& c) { c.DeviceIndex = i; }); }},
    {"HT310L", DeviceHT310L, [](CSerialADC& d) { return As<HT310L>(d).GetUserConfig()->DeviceIndex; },
     [](CSerialADC& d, int i) { As<HT310L>(d).WithConfig([i](HT300UserConfig& c) { c.DeviceIndex = i; }); }},
    {"HT3100A", DeviceHT3100A, [](CSerialADC& d) { return As<HT3100A>(d).GetUserConfig()->DeviceIndex; },
     [](CSerialADC& d, int i) { As<HT3100A>(d).WithConfig([i](HT3100A::HT3100AConfig& c) { c.DeviceIndex = i; }); }},
    {"HT200H", DeviceHT200, [](CSerialADC& d) { return As<HT200>(d).GetParams().DeviceIndex; },
     [](CSerialADC& d, int i) {
         HT200::HT200Params p = As<HT200>(d).GetParams();
         p.DeviceIndex = i;
         As<HT200>(d).SetParams(p);
     }},
    {"ДАЖ-Ривол", DeviceVxoSampler, [](CSerialADC& d) { return As<VxoSampler>(d).GetConfig().DeviceIndex; },
     [](CSerialADC& d, int i) { As<VxoSampler>(d).EditConfig([i](VxoSamplerConfig& c) { c.DeviceIndex = i; }); }},
    {"ДРП-Вапрон", DeviceVapron, [](CSerialADC& d) { return As<Vapron>(d).GetConfig().hostIndex; },
     [](CSerialADC& d, int i) {
         Vapron::Config c = As<Vapron>(d).GetConfig();
         c.hostIndex = i;
         As<Vapron>(d).SetConfig(c);
     }},
    {"Кран Валко", DeviceKranValco,
     [](CSerialADC& d) {
         int index = 0;
         As<KranValco>(d).WithConfig([&](bool&, std::vector<KranValco::KranValcoConfig>& v) { index = v.at(1).DeviceIndex; });
         return index;
     },
     [](CSerialADC& d, int i) {
         As<KranValco>(d).SetDopParam("2");
         As<KranValco>(d).WithConfig([i](bool&, std::vector<KranValco::KranValcoConfig>& v) {
             for (KranValco::KranValcoConfig& valve : v) valve.DeviceIndex = i;
         });
     }},
};

// The samplers' manager that also makes the headspace sampler and the valves.
class CLinkManager : public CSamplerManager {
public:
    explicit CLinkManager(CSettingsStore* store) : CSamplerManager(store) {
        makeOther = [](int kind) -> std::unique_ptr<CSerialADC> {
            if (kind == DeviceVapron) return std::make_unique<Vapron>();
            if (kind == DeviceKranValco) return std::make_unique<KranValco>();
            return std::make_unique<CTestDevice>(4);
        };
    }
};

TEST(LinkedInstrument, EveryLinkFollowsItsInstrumentThroughTheDeviceList) {
    CTestHost host;
    TempDir dir;
    CSettingsStore store{dir.File("devices.conf"), true};
    TempDir logDir;
    CTestLog log{logDir};
    log.log.Start();
    for (const Link& link : kLinks) {
        SCOPED_TRACE(link.what);
        CLinkManager manager{&store};
        // An instrument A, the sampler, another instrument B linked to it.
        ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
        CSerialADC* sampler = manager.AddDevice(link.kind);
        ASSERT_NE(sampler, nullptr);
        sampler->SetMessageLog(&log.log);
        CSerialADC* b = manager.AddDevice(DeviceDemo);
        b->SetName(U("Хроматограф Б"));
        link.set(*sampler, 2);
        const size_t mark = log.Utf8Text().size();

        // A goes: [sampler, B]. B moves up: [B, sampler]. Down again, and up.
        ASSERT_TRUE(manager.RemoveDevice(0));
        EXPECT_EQ(link.get(*sampler), 1);
        ASSERT_TRUE(manager.MoveDeviceUp(1));
        EXPECT_EQ(manager.GetDevice(0), b);
        EXPECT_EQ(link.get(*sampler), 0);
        ASSERT_TRUE(manager.MoveDeviceDown(0));
        EXPECT_EQ(link.get(*sampler), 1);
        // A device added behind changes nothing; its removal neither.
        ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
        ASSERT_TRUE(manager.RemoveDevice(2));
        EXPECT_EQ(link.get(*sampler), 1);
        EXPECT_EQ(log.Utf8Text().size(), mark) << log.Utf8Text().substr(mark);

        // B goes: the link is cleared, and said once.
        ASSERT_TRUE(manager.RemoveDevice(1));
        EXPECT_EQ(link.get(*sampler), -1);
        const std::string lines = log.Utf8Text().substr(mark);
        const std::vector<std::string> who =
            link.kind == DeviceKranValco ? std::vector<std::string>{"кран 1: ", "кран 2: "} : std::vector<std::string>{""};
        for (const std::string& w : who)
            EXPECT_EQ(CountOf(lines, "* Прибор 1: " + w +
                                         "связанный прибор 2 (Хроматограф Б) удалён из списка приборов, связь с ним снята"),
                      1u)
                << lines;
        EXPECT_EQ(CountOf(lines, "связанный прибор"), who.size()) << lines;
        manager.SaveAndDeleteDevices();
    }
}

// A sampler or valve the user adds links to the first device that records,
// whatever stands before it; to none while no device records.
TEST(LinkedInstrument, ANewSamplerLinksToTheFirstDeviceThatRecordsOrToNone) {
    CTestHost host;
    TempDir dir;
    CSettingsStore store{dir.File("devices.conf"), true};
    for (const Link& link : kLinks) {
        SCOPED_TRACE(link.what);
        for (const bool recorder : {true, false}) {
            CLinkManager manager{&store};
            // Another sampler first, then (or not) an instrument.
            ASSERT_NE(manager.AddDevice(DeviceHT300), nullptr);
            if (recorder) ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
            CSerialADC* sampler = manager.AddNewDevice(link.kind);
            ASSERT_NE(sampler, nullptr);
            // The valves come with the count of the device dialog's text.
            if (link.kind == DeviceKranValco) sampler->SetDopParam("2");
            EXPECT_EQ(link.get(*sampler), recorder ? 1 : -1);
            manager.SaveAndDeleteDevices();
        }
    }
}

TEST(LinkedInstrument, AChangeNamesEachDevicesNewPlace) {
    const CDeviceListChange change({1, -1, 0}, {U("А"), U("Б"), U("В")});
    EXPECT_EQ(change.NewIndex(0), 1);
    EXPECT_EQ(change.NewIndex(1), -1);
    EXPECT_EQ(change.NewIndex(2), 0);
    // No device before, none now.
    EXPECT_EQ(change.NewIndex(-1), -1);
    EXPECT_EQ(change.NewIndex(7), 7);
    EXPECT_EQ(change.OldName(1), U("Б"));
}

}  // namespace
