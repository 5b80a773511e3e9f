// The recording channel with a test host (a GUI thread of its own) and a
// device whose readings come from a driver thread of the test: resampling,
// the end of a run, gap filling, start delays, series, sample information,
// the start window and what it shows, and the runs that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "chromatogram/RecoveryFile.h"
#include "devices/RecordingFixture.h"
#include "devices/StartWindowState.h"
#include "helpers/FakeDevices.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"

namespace {

// The kind passed to CreateDevice is ignored, so whatever AddDevice accepts becomes a CTestDevice.
// The static_casts in the fixture and in the tests rely on that.
class CTestDeviceManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int) override { return std::make_unique<CTestDevice>(); }
};

// Holds one connected test device at index 0 and the method "Короткий" on disk. Tests act on a
// channel through host.Gui for what the GUI thread does and through Deliver for what the driver
// does, then call host.Drain so that work posted between the two is carried out before they look
// at the result.
class RecordingChannel : public RecordingTest {
protected:
    // The base goes first because the method file and the manager's store come from it. The device
    // is connected here, since channels of a device that isn't connected are disabled.
    void SetUp() override {
        RecordingTest::SetUp();
        GetProgrammSetup().UseSound = 1;
        ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
        Device().Connect();
        // 0.1 min at 10 points per second would be 60 points, but 0.1f lies slightly above 0.1.
        // 0.1f x 600 = 60.0000009 is rounded up to 61, the number the tests below count on.
        WriteRateMethod("Короткий", 0.1f, 10.0f);  // 61 points
    }
    // Devices are disconnected before the base dismantles its part, so no run is still open when
    // the host goes.
    void TearDown() override {
        DisconnectAll(manager);
        RecordingTest::TearDown();
    }

    // Valid because CTestDeviceManager creates nothing but CTestDevice. Tests that add a second
    // device cast it themselves.
    CTestDevice& Device() { return *static_cast<CTestDevice*>(manager.GetDevice(0)); }
    CADCChannel& Channel(int i) { return *manager.GetDevice(0)->GetChannel(i); }
    // A driver thread delivers the readings.
    static void Deliver(CADCChannel& c, const std::vector<double>& readings) {
        std::thread driver([&] {
            for (double r : readings) c.AddPoint(r);
        });
        driver.join();
    }
    // A whole run of "Короткий" started at once and handed over.
    void RunToEnd(CADCChannel& c) {
        host.Gui([&] { c.StartImmediately(); });
        Deliver(c, std::vector<double>(61, 1.0));
        host.Drain();
    }
    // The texts are copied on the GUI thread, where the prompts are made, so the caller can look
    // at them from the test thread without racing it.
    std::vector<wxString> PromptTexts() {
        return host.Gui([this] {
            std::vector<wxString> texts;
            for (const auto& p : m_prompts.Prompts()) texts.push_back(p.text);
            return texts;
        });
    }

    // A member of the derived fixture, so it is destroyed before the members of the base.
    CTestDeviceManager manager{&store};
};

// Each case runs on channel 0 with its own device rate and compares the points while the run is
// still open.
TEST_F(RecordingChannel, ResamplesReadingsToTheMethodsRate) {
    struct Case {
        const char* name;
        float rate;         // points per second of the method
        double deviceRate;  // readings per second
        std::vector<double> readings;
        std::vector<float> points;
    };
    // Going up from 10 to 20, a reading yields two points, the previous reading and the midpoint
    // to the new one: 1 then 2 give 1 and 1.5, so the output trails by one reading. Going down
    // from 30 to 20, a point spans 1.5 readings: the third is (0.5 x 3 + 1 x 6) / 1.5 = 5 and the
    // fifth (0.5 x 12 + 1 x 15) / 1.5 = 14, while 9 falls on a point's time and is left out.
    const Case cases[] = {
        {"equal rates copy", 20.0f, 20.0, {1.5, 2.5, -3.0}, {1.5f, 2.5f, -3.0f}},
        {"a device rate of 0 counts as equal", 20.0f, 0.0, {4.0, 5.0}, {4.0f, 5.0f}},
        {"10 into 20: the midpoints", 20.0f, 10.0, {0, 1, 2, 3}, {0, 0, 0, 0.5f, 1, 1.5f, 2, 2.5f}},
        // The reading at a point's time is not added in that step; the one
        // before it counts for the whole interval.
        {"40 into 20", 20.0f, 40.0, {0, 1, 4, 9, 16, 25, 36, 49, 64}, {0, 1, 9, 25, 49}},
        // The reading before the crossing is split by the time before and after the point.
        {"30 into 20", 20.0f, 30.0, {0, 3, 6, 9, 12, 15, 18}, {0, 3, 5, 12, 14}},
    };
    // One minute at 20 per second has room for 1200 points, so no case fills the signal and ends
    // the run by itself.
    WriteRateMethod("R20", 1.0f, 20.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Set before the start, so the whole run is converted with one ratio.
        Device().rate = k.deviceRate;
        CADCChannel& c = Channel(0);
        Start(c, "R20");
        ASSERT_TRUE(c.IsRecording());
        Deliver(c, k.readings);
        // Read before the stop: once the run is handed over, the channel has no document to take
        // points from.
        const std::vector<float> points = Points(c);
        // An ASSERT, since the loop below indexes the expected points by the size of the actual
        // ones.
        ASSERT_EQ(points.size(), k.points.size());
        for (size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(points[i], k.points[i]) << i;
        // Stopping and draining inside the loop frees channel 0 for the next case.
        host.Gui([&] { c.StopRecording(true); });
        host.Drain();
        EXPECT_FALSE(c.HasDocument());
    }
}

// Times are in minutes: 30 min x 60 s x 3 points = 5400 points, 1/180 min apart. The last one has
// index 5399 and so lies at 5399.5 steps, just short of 30 min.
TEST_F(RecordingChannel, WithoutAMethodARunHasThirtyMinutesAtThreePointsPerSecond) {
    CADCChannel& c = Channel(1);
    // Waiting for a start works without a method, unlike StartImmediately, which refuses and
    // prompts in that situation.
    host.Gui([&] { c.StartWaiting(); });
    ASSERT_TRUE(c.IsWaitingForStart());
    const double step = 1.0 / 180.0;
    EXPECT_NEAR(c.GetNextPointTime(), 0.5 * step, 1e-12);  // point i lies at (i + 0.5) x step
    EXPECT_NEAR(c.GetEndTime(), 5399.5 * step, 1e-12);    // 5400 points
    EXPECT_DOUBLE_EQ(c.GetLastPointTime(), 0.0);
    // The settings are applied to the device as soon as the channel waits, before anyone confirms
    // the start.
    EXPECT_EQ(Device().applied, 1);
    // Cancelled: the device is told, the document goes, nothing was announced.
    host.Gui([&] { c.OnStartWindowClosed(false, false); });
    EXPECT_EQ(Device().deferred, 1);
    EXPECT_FALSE(c.HasDocument());
    EXPECT_EQ(host.liveDocuments, 0);
    EXPECT_TRUE(host.Messages(TalveroStartMessage).empty());
    EXPECT_TRUE(host.Sounds().empty());
}

// The readings equal their own index, so a lost, doubled or shifted one would show in the value at
// the end. 70 are sent for 61 places; the last nine must have no effect.
TEST_F(RecordingChannel, AFullSignalStopsTheRunOnTheReadingThatFilledIt) {
    CADCChannel& c = Channel(2);
    Start(c, "Короткий");
    ASSERT_TRUE(c.IsRecording());
    std::vector<double> readings;
    for (int i = 0; i < 70; ++i) readings.push_back(i);
    Deliver(c, readings);
    // Checked before the drain: the recording ends on the driver's thread with the reading that
    // fills the signal, while the document is handed over later on the GUI thread.
    EXPECT_FALSE(c.IsRecording());
    host.Drain();

    // One end, with keep; the document handed over holds the 61 readings.
    const auto windows = host.RunWindows(c);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
    ASSERT_NE(windows[0]->document, nullptr);
    const CChromatogram& doc = *windows[0]->document;
    ASSERT_EQ(doc.m_lattice.GetSize(), 61);
    EXPECT_FLOAT_EQ(doc.m_lattice[60], 60.0f);
    EXPECT_DOUBLE_EQ(doc.m_lattice.GetStep(), 1.0 / 600.0);
    // Half a step, because a point stands for the middle of its interval.
    EXPECT_DOUBLE_EQ(doc.m_lattice.GetOrigin(), 0.5 / 600.0);
    EXPECT_EQ(doc.GetPassport().m_strMethod, U("Короткий"));
    EXPECT_EQ(doc.GetPassport().m_timeAnalysis, 1709618822);
    // 61 points of 1/600 min make 0.1017 min, which the passport gives as 0.11 and not as the
    // nearest hundredth, 0.10.
    EXPECT_DOUBLE_EQ(doc.GetPassport().m_dDuration, 0.11);
    // After the hand-over the window owns the document, so the channel's mark must be gone.
    // Otherwise it would still count as held by a run.
    EXPECT_FALSE(doc.m_bHeldByChannel);
    EXPECT_FALSE(c.HasDocument());
    EXPECT_TRUE(c.IsStartAllowed());

    // Started and stopped once on the device, announced, with the sounds.
    EXPECT_EQ(Device().started, 1);
    EXPECT_EQ(Device().stopped, 1);
    EXPECT_EQ(Device().heard, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(host.Messages(TalveroStartMessage), (std::vector<CTestHost::Message>{{TalveroStartMessage, 0, 2}}));
    EXPECT_EQ(host.Messages(TalveroStopMessage), (std::vector<CTestHost::Message>{{TalveroStopMessage, 0, 2}}));
    // The sounds depend on UseSound, which SetUp turns on.
    EXPECT_EQ(host.Sounds(), (std::vector<wxString>{"start.wav", "stop.wav"}));
}

// The level is 5 and not 0 on purpose of the check: with zeros, an unused rest of the buffer would
// look like part of the flat line and the test could not tell the difference.
TEST_F(RecordingChannel, NoiseAndDriftOfAnEarlyStopCountOnlyWhatWasRecorded) {
    WriteRateMethod("Минута", 1.0f, 10.0f);
    CADCChannel& c = Channel(0);
    Start(c, "Минута");
    // 200 of the 600 points that one minute at 10 per second has room for. The document must be
    // cut to those 200.
    Deliver(c, std::vector<double>(200, 5.0));  // a flat line, a third of the run
    host.Gui([&] { c.StopRecording(true); });
    host.Drain();
    const auto windows = host.RunWindows(c);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_NE(windows[0]->document, nullptr);
    EXPECT_EQ(windows[0]->document->m_lattice.GetSize(), 200);
    // A flat line: no noise and no drift (the rest of the buffer would have
    // made a step down to 0).
    EXPECT_NEAR(windows[0]->document->GetPassport().m_dNoise, 0.0, 1e-9);
    EXPECT_NEAR(windows[0]->document->GetPassport().m_dDrift, 0.0, 1e-9);
}

// The new value given to FillGap is the reading after the gap. The line runs from the last point
// to it, and the value itself is not added.
TEST_F(RecordingChannel, FillGapDrawsTheLineFromTheLastPointAndLogsIt) {
    TempDir logDir;
    CTestLog log(logDir);
    log.log.Start();
    Device().SetMessageLog(&log.log);
    CADCChannel& c = Channel(0);
    Start(c, "Короткий");
    Deliver(c, {0, 1, 2});
    // Three points are recorded here, one short of what a fill needs; the fourth follows below.
    c.FillGap(2, 9.0);  // fewer than four points: nothing
    EXPECT_EQ(Points(c).size(), 3u);
    Deliver(c, {3});
    c.FillGap(0, 9.0);  // nothing to fill
    // From the last point 3 to the new value 7 there are three missing points and so four steps:
    // (7 - 3) / 4 = 1 gives 4, 5 and 6. The log shows that slope as k and the last point as b.
    c.FillGap(3, 7.0);
    EXPECT_EQ(Points(c), (std::vector<float>{0, 1, 2, 3, 4, 5, 6}));
    // The log file is written in code page 1251, so the expected text is encoded before the
    // search.
    EXPECT_NE(log.Text().find(cp1251::Encode(U("   Прибор 1: Дополнение 3 точек (3 ... 7). [ 4 5 6 ] k=1 b=3"))),
              std::string::npos)
        << log.Text();

    // A gap longer than the room left stops the run with the signal full.
    std::vector<double> readings(50, 1.0);
    // 7 points plus these 50 make 57, which leaves room for 4 of the 61. The fill of 10 that
    // follows runs into the end, and a run ended this way is kept just like one filled by
    // readings.
    Deliver(c, readings);
    c.FillGap(10, 1.0);
    EXPECT_FALSE(c.IsRecording());
    host.Drain();
    const CTestHost::RunWindow& window = *host.RunWindows(c)[0];
    EXPECT_EQ(host.Ends(window), std::vector<bool>{true});
    ASSERT_NE(window.document, nullptr);
    EXPECT_EQ(window.document->m_lattice.GetSize(), 61);
}

// The delay belongs to the method, 2 minutes here, and counts from the end of the run on the
// host's clock, which moves when the test advances it.
TEST_F(RecordingChannel, TheStartDelayKeepsTheChannelFromStartingForItsTime) {
    WriteRateMethod("Пауза", 0.1f, 10.0f, 2.0f);
    CADCChannel& c = Channel(0);
    host.Gui([&] { c.SetMethod(U("Пауза"), wxString(), 1, false); });
    RunToEnd(c);
    EXPECT_FALSE(c.HasDocument());
    EXPECT_FALSE(c.IsStartAllowed());
    EXPECT_DOUBLE_EQ(c.GetRemainingDelay(), 2.0);
    // A channel in its delay counts as not free although it neither records nor holds a document.
    EXPECT_FALSE(Device().AllChannelsFree());
    // 2 min are 120000 ms. One millisecond before that the channel is still barred, and at exactly
    // that time it is released.
    host.Advance(119999);
    EXPECT_FALSE(c.IsStartAllowed());
    host.Advance(1);
    EXPECT_TRUE(c.IsStartAllowed());
    EXPECT_DOUBLE_EQ(c.GetRemainingDelay(), 0.0);
    EXPECT_TRUE(Device().AllChannelsFree());
}

// Goes through the device states first with a channel that has no delay, then through a delay with
// the device ready, so each influence is seen by itself.
TEST_F(RecordingChannel, TheStartWindowFollowsTheDeviceStateAndTheStartDelay) {
    CADCChannel& c = Channel(1);
    struct Case {
        int state;
        bool readyDuringAnalysis;
        const char* readiness;
        int button;
        const char* text;
    };
    // The text is the state's line followed by the device's own readiness text, which informs but
    // does not bar: with the door open the start button stays. readyDuringAnalysis opens the start
    // for StateAnalysis alone; state 7 reads the same on screen and still asks for preparation.
    const Case cases[] = {
        {StateReady, false, "", kStartButton, "Прибор готов к записи\r\n"},
        {StateReady, false, "Дверь открыта", kStartButton, "Прибор готов к записи\r\nДверь открыта"},
        {StateAnalysis, false, "", kPrepareButton, "Анализ\r\n"},
        {StateAnalysis, true, "", kStartButton, "Анализ\r\n"},
        {7, true, "", kPrepareButton, "Анализ\r\n"},
        {StatePurging, false, "", kPrepareButton, "Продувка\r\n"},
        {StateGasEconomy, false, "", kLeaveEconomyButton, "Режим экономии газа\r\n"},
    };
    for (const Case& k : cases) {
        Device().state = k.state;
        Device().readyDuringAnalysis = k.readyDuringAnalysis;
        Device().readiness = U(k.readiness);
        const CStartWindowState s = host.Gui([&] { return ComputeStartWindowState(Device(), c); });
        EXPECT_EQ(s.shownButton, k.button) << k.state;
        // Ready, the start button and the ready icon go together; a state that showed one without
        // the others would fail here.
        EXPECT_EQ(s.ready, k.button == kStartButton) << k.state;
        EXPECT_EQ(s.icon, s.ready ? kReadyIcon : kNotReadyIcon) << k.state;
        EXPECT_EQ(s.text, U(k.text)) << k.state;
        EXPECT_TRUE(s.viewChannelEnabled);
    }
    Device().viewChannel = false;
    EXPECT_FALSE(ComputeStartWindowState(Device(), c).viewChannelEnabled);

    // A start delay of 1.5 minutes counts down in place of the texts.
    Device().state = StateReady;
    WriteRateMethod("Пауза", 0.1f, 10.0f, 1.5f);
    host.Gui([&] { c.SetMethod(U("Пауза"), wxString(), 1, false); });
    RunToEnd(c);
    // Computes the state anew on each call, so it follows the clock. The s below is a snapshot
    // taken at the full 1.5 minutes.
    auto text = [&] { return host.Gui([&] { return ComputeStartWindowState(Device(), c); }); };
    CStartWindowState s = text();
    EXPECT_FALSE(s.ready);
    EXPECT_EQ(s.shownButton, kPrepareButton);
    EXPECT_EQ(s.text, U("Задержка перед запуском канала 1.50 мин"));
    host.Advance(30000);
    EXPECT_EQ(text().text, U("Задержка перед запуском канала 1.00 мин"));
    // 30000 + 60000 ms make up the 1.5 minutes, and the channel is ready at once.
    host.Advance(60000);
    EXPECT_TRUE(text().ready);

    EXPECT_EQ(FormatStartWindowCaption(Device()), U("Запуск, прибор 1 (Демо АЦП)"));
    Device().kind = DeviceEHD;
    Device().SetName(U("Свой"));  // the caption names the kind, not the device
    EXPECT_EQ(FormatStartWindowCaption(Device()), U("Запуск, прибор 1 (ЭХД+КД)"));
    // Channel and device are counted from 1 in the texts, but the detector name from 0: the
    // channel with index 1 is "Канал 2" with P1.
    EXPECT_EQ(FormatStartWindowChannelLine(c), U("Канал 2   Детектор: P1   Метод: Пауза"));
}

// With a count of 3 the counter goes 3, 2, 1, 0 over the runs. It is in range strictly between the
// two ends, that is after the first and second run, but neither before the series nor after it.
TEST_F(RecordingChannel, ASeriesCountsDownOverItsKeptRuns) {
    CADCChannel& c = Channel(1);
    host.Gui([&] { c.SetMethod(U("Короткий"), U("Серия"), 3, false); });
    std::vector<bool> inRange = {c.IsCountInRange()};
    for (int run = 0; run < 3; ++run) {
        RunToEnd(c);
        inRange.push_back(c.IsCountInRange());
    }
    EXPECT_EQ(inRange, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(c.GetRepeatCounter(), 0);
    RunToEnd(c);  // a run past the series leaves the counter at 0
    EXPECT_EQ(c.GetRepeatCounter(), 0);

    // A count of -1 has no end: the range check holds before the first run and after each of the
    // two.
    host.Gui([&] { c.SetMethod(U("Короткий"), wxString(), -1, false); });
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(c.IsCountInRange());
        RunToEnd(c);
    }
    EXPECT_TRUE(c.IsCountInRange());
    // Three runs of the series, one past it and two of the endless one.
    EXPECT_EQ(host.RunWindows(c).size(), 6u);
}

// The same information is given twice, once for a start through the window and once for an
// immediate one. It lasts for a single run, so it has to be set again in between.
TEST_F(RecordingChannel, SampleInformationReachesThePassportOnlyOnAnImmediateStart) {
    CADCChannel& c = Channel(0);
    host.Gui([&] { c.SetMethod(U("Короткий"), wxString(), 1, false); });
    // Number in the series, vial and sample name, in the order the passport is checked below.
    const CSampleInfo sample{2, 7, U("Проба 7")};
    c.SetSampleInfo(sample);

    // Through the start window: the passport keeps its own sample; the stop
    // forgets the information.
    host.Gui([&] { c.StartWaiting(); });
    EXPECT_EQ(host.Gui([&] { return c.GetPassport()->m_strSample; }), wxString());
    // Called outside the GUI thread, as a device would. The OK is posted, so recording begins in
    // the drain.
    c.ConfirmStart();
    host.Drain();
    ASSERT_TRUE(c.IsRecording());
    // Fills the signal, and this end of the run clears the information even though the passport
    // never used it.
    Deliver(c, std::vector<double>(61, 0.0));
    host.Drain();
    CSampleInfo left;
    EXPECT_FALSE(c.GetSampleInfo(left));

    c.SetSampleInfo(sample);
    host.Gui([&] { c.StartImmediately(); });
    // Copied on the GUI thread, as the pointer is good only while the channel has its document.
    const CPassport passport = host.Gui([&] { return *c.GetPassport(); });
    EXPECT_EQ(passport.m_strSample, U("Проба 7"));
    EXPECT_EQ(passport.m_nVial, 7);
    EXPECT_EQ(passport.m_nNumberInSeries, 2);
    host.Gui([&] { c.StopRecording(true); });
    EXPECT_FALSE(c.GetSampleInfo(left));
}

// Two channels wait; the start of the first reaches the second through the device's mask of synced
// channels.
TEST_F(RecordingChannel, TheStartWindowGetsOneOkAndTheDeviceStartsItsSyncedChannels) {
    CADCChannel& first = Channel(1);
    CADCChannel& second = Channel(2);
    // Bit i stands for channel i, and the shifts bind before the |. Bit 2 is the second channel;
    // bit 7 has no channel behind it and must be passed over without harm.
    Device().syncMask = 1 << 2 | 1 << 7;  // channel 7 does not exist
    // Both wait before anything is confirmed. A synced channel that did not wait yet would have no
    // window to take the OK.
    host.Gui([&] {
        for (CADCChannel* c : {&first, &second}) {
            c->SetMethod(U("Короткий"), wxString(), 1, false);
            c->StartWaiting();
        }
    });
    ASSERT_TRUE(second.IsWaitingForStart());
    EXPECT_FALSE(first.IsStartAllowed());
    // The device confirms the start twice from its thread: one OK.
    std::thread driver([&] {
        first.ConfirmStart();
        first.ConfirmStart();
    });
    driver.join();
    // Two drains are needed, because the second OK is posted while the first one is being handled.
    host.Drain();  // the first starts
    host.Drain();  // the second, which the first confirmed
    // In the order in which they were opened, so index 0 is the first channel's window.
    const auto windows = host.StartWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->oks, 1);
    // The first began with the device commanded, which confirmed the second.
    EXPECT_TRUE(first.IsRecording());
    EXPECT_FALSE(first.IsWaitingForStart());
    EXPECT_EQ(windows[1]->oks, 1);
    EXPECT_TRUE(second.IsRecording());
    EXPECT_EQ(Device().started, 2);
}

// Whatever step fails, the channel must be left as before: no document, no recording, no start on
// the device and no message. The checks at the end cover the refusals together.
TEST_F(RecordingChannel, RunsThatCannotBePreparedAreRefusedWithNoDocumentLeft) {
    // No method: the message names channel and device twice.
    Device().SetName(U("Стенд"));
    host.Gui([&] { Channel(0).StartImmediately(); });
    ASSERT_EQ(PromptTexts().size(), 1u);
    EXPECT_EQ(PromptTexts()[0], U("Не могу запустить запись по каналу 1, прибор 1 (Стенд), поскольку на данном канале "
                                  "записи не выбран какой-либо метод.\nНажмите красный флажок с номером 1 у прибора 1 "
                                  "(Стенд), и выберите нужный метод.\nЗатем нажмите [ОК]"));

    // A method without a usable time or rate, or too long to hold.
    struct Case {
        float time, rate;
        const char* reason;
    };
    // A rate of 0 is reported with the same reason as a bad time. NaN compares false with
    // everything, so a plain test for time <= 0 would let it through. 1e9 min at 200 per second
    // would be 1.2e13 points, which is refused for memory before a run begins.
    const Case cases[] = {
        {0.0f, 10.0f, "недопустимое время анализа"},
        {-5.0f, 10.0f, "недопустимое время анализа"},
        {1.0f, 0.0f, "недопустимое время анализа"},
        {std::numeric_limits<float>::quiet_NaN(), 10.0f, "недопустимое время анализа"},
        {1e9f, 200.0f, "не хватает памяти"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        WriteRateMethod("Плохой", k.time, k.rate);
        // Cleared each time, so a size of 1 below means exactly one message for this case.
        host.Gui([this] { m_prompts.Clear(); });
        Start(Channel(1), "Плохой");
        ASSERT_EQ(PromptTexts().size(), 1u);
        EXPECT_TRUE(PromptTexts()[0].StartsWith(U("Не могу запустить запись по каналу 2, прибор 1 (Стенд): ")));
        EXPECT_NE(PromptTexts()[0].find(U(k.reason)), wxString::npos) << PromptTexts()[0];
        EXPECT_NE(PromptTexts()[0].find(U("«Плохой»")), wxString::npos);
        EXPECT_FALSE(Channel(1).HasDocument());
        EXPECT_FALSE(Channel(1).IsRecording());
    }

    // A method that cannot be read: silently nothing.
    host.Gui([this] { m_prompts.Clear(); });
    Start(Channel(1), "Нет такого");
    EXPECT_FALSE(Channel(1).HasDocument());

    // No document, and no chromatogram window: nothing records.
    host.failDocuments = true;
    Start(Channel(1), "Короткий");
    EXPECT_EQ(PromptTexts().back(), U("Не удалось создать пустой документ."));
    host.failDocuments = false;
    host.failRunWindows = true;
    Start(Channel(1), "Короткий");
    EXPECT_TRUE(PromptTexts().back().StartsWith(U("Не удалось открыть окно хроматограммы канала 2 прибора 1")));
    EXPECT_FALSE(Channel(1).IsRecording());
    // A document made for a refused run must not outlive it, wherever the preparation broke off.
    EXPECT_EQ(host.liveDocuments, 0);
    EXPECT_EQ(Device().started, 0);
    EXPECT_TRUE(host.Messages(TalveroStartMessage).empty());
}

// A listener gets two numbers: the channel, with the device index in the high byte (0x103 is
// device 1, channel 3), and the checksum of the method's name as a signed 32-bit value.
TEST_F(RecordingChannel, TheMethodIsAnnouncedByTheCrcOfItsName) {
    // A second device, because with index 0 the device part of the channel number would be zero
    // and prove nothing.
    ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
    host.Gui([this] { manager.GetDevice(1)->GetChannel(3)->SetMethod(U("Бензин"), U("С"), 4, true); });
    EXPECT_EQ(host.Messages(TalveroMethodMessage),
              (std::vector<CTestHost::Message>{{TalveroMethodMessage, 0x103, static_cast<int32_t>(0x4BE69CFCu)}}));
    const CADCChannel& c = *manager.GetDevice(1)->GetChannel(3);
    EXPECT_EQ(c.GetRepeatCount(), 4);
    // Setting a method starts the series afresh, with the counter at the full count.
    EXPECT_EQ(c.GetRepeatCounter(), 4);
    EXPECT_EQ(c.GetSeriesName(), U("С"));
    EXPECT_TRUE(c.GetLoadDevSettings());
}

// The operator's stop races the driver. The driver sends 700 readings for 600 places, so either
// the stop or the full signal may come first, and in both cases there must be one end with the run
// kept.
TEST_F(RecordingChannel, ARunStoppedByTheOperatorWhileTheDriverFillsItEndsOnce) {
    WriteRateMethod("Минута", 1.0f, 10.0f);
    for (int round = 0; round < 20; ++round) {
        // The rounds take the four channels in turn, five runs each; windows.back() is the window
        // of the latest run.
        CADCChannel& c = Channel(round % 4);
        Start(c, "Минута");
        // Holds the driver until the stop is about to be issued, which brings the two close
        // together.
        std::atomic<bool> go{false};
        std::thread driver([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 700; ++i) c.AddPoint(i);
        });
        go = true;
        host.Gui([&] { c.StopRecording(true); });
        // Joined before the drain, so no reading arrives while the result is checked.
        driver.join();
        host.Drain();
        const auto windows = host.RunWindows(c);
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(host.Ends(*windows.back()), std::vector<bool>{true});
        ASSERT_NE(windows.back()->document, nullptr);
        const int size = windows.back()->document->m_lattice.GetSize();
        EXPECT_LE(size, 600);
        // The values are consecutive, so whatever was recorded must be an unbroken start of the
        // sequence, with no reading lost or written after the end.
        for (int i = 0; i < size; ++i) ASSERT_FLOAT_EQ(windows.back()->document->m_lattice[i], static_cast<float>(i));
    }
}

// The recovery files in the folder, whether a program holds them or not.
std::vector<std::filesystem::path> RecoveryFiles() {
    std::vector<std::filesystem::path> files;
    // With an error code a missing folder gives an empty list instead of an exception, which is
    // what the tests want before the first run has created it.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(RecoveryFolder().utf8_string(), ec))
        files.push_back(e.path());
    return files;
}

// Follows one file through a run that is kept and one that is discarded, then records with the
// folder unusable. A pass expects exactly one file, so the one before it must have left the folder
// empty.
TEST_F(RecordingChannel, TheRunsPointsGoToItsRecoveryFileUntilTheRunIsSavedOrDiscarded) {
    GetLogger().Start();
    // The program's log is in code page 1251; it is decoded and read afresh at each call.
    const auto log = [] { return cp1251::Decode(ReadText(GetLogger().GetPath())).utf8_string(); };
    // The kept pass goes first, while this run's window is the channel's first.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "discarded");
        CADCChannel& c = Channel(1);
        Start(c, "Короткий");
        Deliver(c, std::vector<double>(25, 1.5));
        const auto files = RecoveryFiles();
        ASSERT_EQ(files.size(), 1u);
        // Held while the run is in hand: no start-up takes it.
        EXPECT_TRUE(TakeLeftOverRecoveryFiles(RecoveryFolder()).empty());
        // The writer flushes the points in the background.
        CRecoveredRun run;
        // Asks for the full 25 points and not just for a readable file, since a read may catch the
        // file with part of them written.
        ASSERT_TRUE(WaitUntil([&] { return ReadRecoveryFile(files[0].string(), run) && run.points.size() == 25; }));
        EXPECT_EQ(run.points, Points(c));
        EXPECT_EQ(run.method, U("Короткий"));
        EXPECT_EQ(run.passport.m_strMethod, U("Короткий"));
        EXPECT_DOUBLE_EQ(run.step, 1.0 / 600.0);
        Deliver(c, std::vector<double>(3, 2.5));
        host.Gui([&] { c.StopRecording(keep); });
        host.Drain();
        EXPECT_FALSE(c.HasDocument());
        if (!keep) {
            EXPECT_TRUE(RecoveryFiles().empty());
            continue;
        }
        // The finished run, not saved, keeps its file with every point,
        // held by its chromatogram; the work log says so once they are on
        // disk. Closing it unsaved gives the file up.
        ASSERT_EQ(RecoveryFiles(), files);
        // Read without waiting: after the end of the run the 25 + 3 points must already be in the
        // file.
        ASSERT_TRUE(ReadRecoveryFile(files[0].string(), run));
        EXPECT_EQ(run.points.size(), 28u);
        const std::string kept = ". Канал 2 прибора 1 (" + Device().GetDisplayName().utf8_string() +
                                 "): запись (28 точек) сохранена на диске в файле восстановления " + files[0].string();
        EXPECT_TRUE(WaitUntil([&] { return log().find(kept) != std::string::npos; })) << log();
        EXPECT_TRUE(TakeLeftOverRecoveryFiles(RecoveryFolder()).empty());
        const auto windows = host.RunWindows(c);
        ASSERT_EQ(windows.size(), 1u);
        host.Gui([&] {
            ASSERT_NE(windows[0]->document, nullptr);
            EXPECT_TRUE(windows[0]->document->IsModifiedFlag());
            EXPECT_EQ(windows[0]->document->GetRecoveryFile().utf8_string(), files[0].string());
            // The document is destroyed on the GUI thread, still modified, and its file has to go
            // with it.
            windows[0]->document.reset();
        });
        EXPECT_TRUE(RecoveryFiles().empty());
    }

    // Without a place for the file the run is recorded all the same.
    std::filesystem::create_directories(RecoveryFolder().utf8_string());
    std::filesystem::remove(RecoveryFolder().utf8_string());
    std::ofstream(RecoveryFolder().utf8_string()) << "in the way";
    CADCChannel& c = Channel(2);
    Start(c, "Короткий");
    Deliver(c, std::vector<double>(61, 1.0));
    host.Drain();
    // Taken before the logger stops, and used for the check below.
    const std::string text = log();
    GetLogger().Stop();
    const auto windows = host.RunWindows(c);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_NE(windows[0]->document, nullptr);
    EXPECT_EQ(windows[0]->document->m_lattice.GetSize(), 61);
    EXPECT_NE(text.find("файл восстановления не создан"), std::string::npos) << text;
    // Takes the plain file away again, so the path is free for a folder.
    std::filesystem::remove(RecoveryFolder().utf8_string());
}

// The signal is extended in mid-run and the device then disconnected. Points from before and after
// the extension must both be in the document.
TEST_F(RecordingChannel, DisconnectingEndsTheRunsWithTheirPointsAndExtendingGrowsTheSignal) {
    CADCChannel& c = Channel(3);
    Start(c, "Короткий");
    Deliver(c, std::vector<double>(20, 2.0));
    // Adds 30 min to the 0.1 of the method. The count is rounded up as at the start: 30.1f x 600 =
    // 18060.0002 gives 18061 points, the last at 18060.5 / 600 min.
    host.Gui([&] { c.ExtendTime(); });
    EXPECT_FLOAT_EQ(c.GetAnalysisTime(), 30.1f);
    EXPECT_NEAR(c.GetEndTime(), (std::ceil(30.1f * 600.0) - 0.5) / 600.0, 1e-9);
    Deliver(c, std::vector<double>(80, 2.0));  // beyond the first 61 points
    // Ends the open run as kept, with the 20 + 80 points it has, and disables the channel.
    host.Gui([&] { Device().Disconnect(); });
    host.Drain();
    EXPECT_FALSE(c.IsRecording());
    EXPECT_FALSE(c.IsEnabled());
    const auto windows = host.RunWindows(c);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
    ASSERT_NE(windows[0]->document, nullptr);
    EXPECT_EQ(windows[0]->document->m_lattice.GetSize(), 100);
}

// The channels are left waiting and then cancelled: the passport is filled before the start, so no
// recording is needed to look at it.
TEST_F(RecordingChannel, ThePassportTakesTheInstrumentsConditionsAndParameterNames) {
    ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
    auto& gc = *static_cast<CTestDevice*>(manager.GetDevice(1));
    // Done before connecting, so the eight channels exist when the device comes up.
    gc.SetChannelCount(8);
    gc.Connect();
    gc.kind = DeviceQuarlen;
    gc.temperature = U("Колонка 80 °C");
    gc.gas = U("Азот 20 мл/мин");
    gc.pressure = U("101 кПа");
    // One index from each half. Channels 0 to 3 get the conditions, with the temperature in the
    // reagent field and the gas in the eluent field; from 4 on a channel carries a parameter, and
    // its name, P5 for index 5, stands in the sample field.
    for (int index : {0, 5}) {
        CADCChannel& c = *gc.GetChannel(index);
        host.Gui([&] {
            c.SetMethod(U("Короткий"), wxString(), 1, false);
            c.StartWaiting();
        });
        const CPassport p = host.Gui([&] { return *c.GetPassport(); });
        EXPECT_EQ(p.m_strReagent, index < 4 ? gc.temperature : wxString()) << index;
        EXPECT_EQ(p.m_strEluent, index < 4 ? gc.gas : wxString());
        EXPECT_EQ(p.m_strPressureInfo, index < 4 ? gc.pressure : wxString());
        EXPECT_EQ(p.m_strSample, index < 4 ? wxString() : wxString("P5"));
        EXPECT_TRUE(p.IsGas());  // the method's passport kind
        host.Gui([&] { c.OnStartWindowClosed(false, false); });
    }
}

}  // namespace
