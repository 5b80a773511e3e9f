// The chromatogram window's decisions with a fake channel and a fake window:
// alarms, titles, the number in the series, the splitter's arithmetic, the
// commands with their questions and the end of a run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Logger.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "chromatogram/Chromatogram.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"
#include "method/MtdCapture.h"
#include "views/ChildFrameController.h"

namespace {

wxString U8(const char* text) { return wxString::FromUTF8(text); }

// The indices count from zero: device 0 and channel 1 appear in the titles and questions as device
// 1 and channel 2. Tests fill the public fields before binding and move them during a run through
// a reference, because the controller owns the object once it is bound.
class FakeChannel : public IRunFrameChannel {
public:
    int GetIndex() const override { return 1; }
    int GetDeviceIndex() const override { return 0; }
    wxString GetKindName() const override { return U8("Демо"); }
    wxString GetMethodPath() const override { return method; }
    wxString GetUnitText() const override { return U8("мВ"); }
    wxString GetSample() const override { return sample; }
    int GetNumberInSeries() const override { return numberInSeries; }
    void SetNumberInSeries(int number) override { numberInSeries = number; }
    int GetRepeatCount() const override { return repeatCount; }
    int GetRepeatCounter() const override { return repeatCounter; }
    void SetRepeatCount(int count) override { repeatCount = count; }
    bool ReadMethodCapture(const wxString&, CMtdCapture& c) override {
        if (!methodReads) return false;
        c = capture;
        return true;
    }
    // Hands out a pointer into buffer, not a copy, so a resize of buffer can leave earlier results
    // dangling. Times are in minutes: 90 points give a lastTime of 89 / 60 = 1.48, while endTime
    // depends on the size of the buffer and not on what is recorded. The checks for zero points
    // keep the index from becoming -1.
    Samples GetSamples() const override {
        Samples s;
        s.data = buffer.data();
        s.count = points;
        s.lastTime = points > 0 ? (points - 1) / 60.0 : 0.0;  // one point a second
        s.endTime = (static_cast<int>(buffer.size()) - 1) / 60.0;
        s.lastValue = points > 0 ? buffer[points - 1] : 0.0f;
        return s;
    }
    double GetEndTime() const override { return GetSamples().endTime; }
    // The time of the sample that would come next, one second past the last one: 121 points give
    // 121 / 60, where GetSamples reports 120 / 60.
    double GetNextPointTime() const override { return points / 60.0; }
    void StopRecording(bool keep) override { stops.push_back(keep); }
    void ExtendTime() override {
        // The hook runs before the resize, so a test sees the controller's state while the old
        // storage still exists. The 1800 samples added are 30 minutes at one point a second.
        if (onExtend) onExtend();
        buffer.resize(buffer.size() + 1800);
    }
    CChromatogram* EndOfRun(bool keep) override {
        if (endsOut) endsOut->push_back(keep);
        // Called before the document is released, so a test can record what the window holds at
        // the moment of the hand-over.
        if (keep && onHandOver) onHandOver();
        // With keep, ownership passes to the caller as a raw pointer, which is null if handed was
        // emptied beforehand. Without keep, the document stays in handed and is deleted together
        // with the channel.
        return keep ? handed.release() : nullptr;
    }

    wxString method = U8("Метод");
    wxString sample;
    // -1 stands for a passport without a number in the series; the controller then works one out
    // from the repeat count and counter.
    int numberInSeries = -1;
    int repeatCount = 1;
    int repeatCounter = 1;
    bool methodReads = true;
    CMtdCapture capture;
    // The first sample is at second 0, so 600 samples end at 599 s and the end time reads 9.98
    // minutes, not 10.
    std::vector<float> buffer = std::vector<float>(600, 0.5f);
    int points = 0;
    std::vector<bool> stops;
    std::vector<bool>* endsOut = nullptr;  // outlives the channel, which goes with the run
    std::unique_ptr<CChromatogram> handed = std::make_unique<CChromatogram>();
    std::function<void()> onHandOver;
    std::function<void()> onExtend;
};

// Records what the controller asks for and draws nothing. The chart lock is a depth, not a flag,
// so a test can check both that a step ran inside the lock (1) and that every lock was released
// afterwards (0).
class FakeWindow : public IRunFrameWindow {
public:
    void SetLiveMode(bool on) override { live = on; }
    // The interval doubles as the running flag: StopTimer sets it to 0, which is also what the
    // tests check to see that the refresh has ended.
    bool IsTimerRunning() const override { return timerMs > 0; }
    void StartTimer(int ms) override {
        timerMs = ms;
        ++timerStarts;
    }
    void StopTimer() override { timerMs = 0; }
    void PlaySound(const wxString& file) override { sounds.push_back(file); }
    void LockChart() override { ++lockDepth; }
    void UnlockChart() override { --lockDepth; }
    void SetAxisTitles(const wxString& x, const wxString& y) override {
        xTitle = x;
        yTitle = y;
    }
    void SetLiveData(double, double last, const float* d, int n) override {
        lastTime = last;
        // Just the pointer is kept. Tests compare it with the channel's buffer to prove that the
        // chart was given the current storage, or null once it had to let go.
        data = d;
        count = n;
        dataSetUnlocked += lockDepth == 0 && d == nullptr ? 1 : 0;
    }
    void SetXRange(double from, double to) override {
        xFrom = from;
        xTo = to;
    }
    void ShowAll() override { ++showAlls; }
    void RefreshChart() override {}
    void RefreshFrame() override {}
    void GetRowHeights(int& a, int& b, int& c, int& d) const override {
        // With the default 700 and 45, the end of a run has to arrive at the same 516 that
        // SplitterArithmetic expects from FinishedChartHeight.
        a = c0;
        b = 50;
        c = c1;
        d = 10;
    }
    void SetChartHeight(int ideal, int minimum) override {
        chartIdeal = ideal;
        chartMin = minimum;
    }
    void DestroyWindow() override { destroyed = true; }
    bool MakeReport(CChromatogram& c) override {
        // The mode is copied during the call because the controller has set the document's field
        // back to 0 by the time OnEndOfRun returns; a test reading it afterwards would see
        // nothing.
        reportModes.push_back(c.m_nPendingAutoReport);
        reportOpen = true;
        return true;
    }
    void CloseReport() override { reportOpen = false; }
    bool ExportToText(CChromatogram&) override { return ++exports, true; }

    bool live = false;
    int timerMs = 0, timerStarts = 0;
    std::vector<wxString> sounds;
    int lockDepth = 0;
    wxString xTitle, yTitle;
    double lastTime = 0.0;
    const float* data = nullptr;
    // No real count is -1, so this value shows that SetLiveData has not been called at all, as
    // opposed to being called with zero points.
    int count = -1;
    int dataSetUnlocked = 0;
    double xFrom = -1.0, xTo = -1.0;
    int showAlls = 0;
    int c0 = 700, c1 = 45;
    int chartIdeal = -1, chartMin = -1;
    bool destroyed = false;
    std::vector<int> reportModes;
    bool reportOpen = false;
    int exports = 0;
};

// The program options are one shared object, so the fixture saves the two it touches, switches
// both off for a known start and puts them back. A test that sets an option itself therefore
// doesn't affect the next one.
class ChildFrameController : public testing::Test {
protected:
    void SetUp() override {
        ProgrammSetup& o = GetProgrammSetup();
        // TearDown relies on this order: the first element is Disconect2, the second AutoClose.
        saved = {o.GetDisconect2(), o.GetAutoClose()};
        o.SetDisconect2(0);
        o.SetAutoClose(0);
    }
    void TearDown() override {
        GetProgrammSetup().SetDisconect2(saved[0]);
        GetProgrammSetup().SetAutoClose(saved[1]);
    }
    // Binds a channel made by setup.
    FakeChannel& Bind(const std::function<void(FakeChannel&)>& setup = nullptr) {
        auto owned = std::make_unique<FakeChannel>();
        FakeChannel& ch = *owned;
        // Setup has to run before SetChannel, since binding already reads the channel: the number
        // in the series, for one, is settled by the time Bind returns.
        if (setup) setup(ch);
        // Moving the pointer doesn't move the object, so ch remains usable, but just until the
        // controller lets the channel go. Don't use the returned reference after the end of a run.
        controller.SetChannel(std::move(owned));
        controller.EnableLiveUpdate(true, 250);
        return ch;
    }
    // Refreshes after the channel has recorded up to that second.
    void RecordTo(FakeChannel& ch, int second) {
        // Point 0 belongs to second 0, so reaching second 89 takes 90 points.
        ch.points = second + 1;
        controller.UpdateLive();
    }

    std::vector<int> saved;
    // The declaration order matters: the prompts exist before the scope that points to them, and
    // the window before the controller that refers to it. Destruction runs the other way round, so
    // neither reference outlives its target.
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    FakeWindow window;
    CChildFrameController controller{window};
};

TEST_F(ChildFrameController, AlarmsSoundOnceAtTheFirstRefreshAfterTheirTime) {
    struct Case {
        int on1, sec1, on2, sec2;
        std::vector<const char*> expected;  // what sounds by second 9
    };
    const Case cases[] = {
        {1, 3, 1, 5, {"alarm-1.wav", "alarm-2.wav"}},
        {1, 0, 1, 5, {"alarm-2.wav"}},  // 0 s never sounds
        {0, 3, 1, 5, {"alarm-2.wav"}},  // switched off
        {1, 4, 0, 0, {"alarm-1.wav"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh window and controller, so sounds and alarms already given don't
        // carry over. Live updating isn't switched on here; the loop makes every refresh itself,
        // one per recorded second.
        FakeWindow w;
        CChildFrameController ctl(w);
        auto owned = std::make_unique<FakeChannel>();
        FakeChannel& ch = *owned;
        ch.capture.m_bAlarm1 = c.on1;
        ch.capture.m_nAlarm1Sec = c.sec1;
        ch.capture.m_bAlarm2 = c.on2;
        ch.capture.m_nAlarm2Sec = c.sec2;
        ctl.SetChannel(std::move(owned));
        std::vector<size_t> soundsAt;
        for (int second = 0; second <= 9; ++second) {
            ch.points = second + 1;
            ctl.UpdateLive();
            soundsAt.push_back(w.sounds.size());
        }
        // The exact count also proves that an alarm isn't repeated by the refreshes that follow it
        // up to second 9.
        ASSERT_EQ(w.sounds.size(), c.expected.size()) << c.sec1 << " " << c.sec2;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(w.sounds[i], c.expected[i]);
        // At the first refresh after the time, not at it.
        if (c.on1 && c.sec1 == 3) {
            // For an alarm at 3 s, the refresh with the last point at second 3 is still silent and
            // the one at second 4 plays it: the recorded time must be greater than the alarm time.
            EXPECT_EQ(soundsAt[3], 0u);
            EXPECT_EQ(soundsAt[4], 1u);
        }
    }
}

TEST_F(ChildFrameController, AnUnreadableMethodOrNoneSoundsNoAlarm) {
    for (int variant = 0; variant < 2; ++variant) {
        FakeWindow w;
        CChildFrameController ctl(w);
        auto owned = std::make_unique<FakeChannel>();
        owned->capture.m_bAlarm1 = 1;
        owned->capture.m_nAlarm1Sec = 1;
        // Variant 0 has a method path whose capture can't be read; variant 1 has no path. The
        // alarm stays switched on in the capture both times, so silence can't come from the
        // settings.
        if (variant == 0) owned->methodReads = false;
        else owned->method.clear();
        FakeChannel& ch = *owned;
        ctl.SetChannel(std::move(owned));
        // The last point is then at 59 s, far past the alarm time of 1 s.
        ch.points = 60;
        ctl.UpdateLive();
        EXPECT_TRUE(w.sounds.empty());
    }
}

TEST_F(ChildFrameController, LiveRefreshGivesTheChartTheRecordedPointsAndTitles) {
    FakeChannel& ch = Bind([](FakeChannel& c) { c.sample = U8("Бензин"); });
    EXPECT_TRUE(window.live);
    EXPECT_EQ(window.timerMs, 250);
    EXPECT_DOUBLE_EQ(window.xTo, ch.GetEndTime());

    ch.points = 1;  // fewer than two points: nothing yet
    controller.UpdateLive();
    EXPECT_EQ(window.count, -1);

    // Index 89 is the last sample after RecordTo(ch, 89), so this value is the one shown in the
    // title, with three decimals.
    ch.buffer[89] = 1.25f;
    RecordTo(ch, 89);
    EXPECT_EQ(window.data, ch.buffer.data());
    EXPECT_EQ(window.count, 90);
    EXPECT_DOUBLE_EQ(window.lastTime, 89 / 60.0);
    // 89 / 60 gives 1.48 and 599 / 60 gives 9.98: the recorded time and the end of the buffer,
    // both in minutes.
    EXPECT_EQ(window.xTitle, U8("Бензин                      1.48 мин / 9.98 мин,  1.250 мВ"));
    EXPECT_EQ(window.yTitle, U8("мВ"));
}

TEST_F(ChildFrameController, TitleNamesDeviceChannelMethodAndSample) {
    EXPECT_EQ(controller.FrameTitle(), wxString());  // the framework's
    struct Case {
        const char* method;
        const char* sample;
        const char* title;
    };
    // The sample is named just after a method: in the second case it is set, yet the title leaves
    // it out because the method is empty.
    const Case cases[] = {
        {"", "", "Прибор 1 (Демо), канал 2"},
        {"", "Проба", "Прибор 1 (Демо), канал 2"},
        {"М1", "", "Прибор 1 (Демо), канал 2; метод: М1"},
        {"М1", "Проба", "Прибор 1 (Демо), канал 2; метод: М1; проба: Проба"},
    };
    for (const Case& c : cases) {
        Bind([&](FakeChannel& ch) {
            ch.method = U8(c.method);
            ch.sample = U8(c.sample);
        });
        EXPECT_EQ(controller.FrameTitle(), U8(c.title));
    }
}

TEST_F(ChildFrameController, NumberInSeriesIsSetOnlyWhenThePassportHasNone) {
    struct Case {
        int number, count, counter, expected;
    };
    // The repeat counter runs down, so the number is count - counter + 1: 5 - 3 + 1 = 3 for the
    // third run of five. A number already present, 7, is kept whatever the counters say.
    const Case cases[] = {{-1, 5, 5, 1}, {-1, 5, 3, 3}, {-1, 1, 1, 1}, {7, 5, 3, 7}};
    for (const Case& c : cases) {
        FakeChannel& ch = Bind([&](FakeChannel& f) {
            f.numberInSeries = c.number;
            f.repeatCount = c.count;
            f.repeatCounter = c.counter;
        });
        EXPECT_EQ(ch.numberInSeries, c.expected);
    }
}

TEST_F(ChildFrameController, SplitterArithmetic) {
    // With a height of 600 the table gets 220, which leaves the 380 that the next checks use as
    // the chart's height.
    EXPECT_EQ(CChildFrameController::InitialTableHeight(600), 220);
    // The chart takes every change of height ...
    EXPECT_EQ(CChildFrameController::ResizedChartHeight(500, 380, 600), 280);
    // The new height is 380 plus the change from 600 to the first argument: 700 gives 380 + 100 =
    // 480, and 500 gives 280.
    EXPECT_EQ(CChildFrameController::ResizedChartHeight(700, 380, 600), 480);
    // ... and never drops below 51 pixels.
    EXPECT_EQ(CChildFrameController::ResizedChartHeight(100, 380, 600), 51);
    // These three lines surround the limit: 270 would give 50 and is raised to 51, 271 gives
    // exactly 51, and 272 is the first to exceed it with 52.
    EXPECT_EQ(CChildFrameController::ResizedChartHeight(270, 380, 600), 51);
    EXPECT_EQ(CChildFrameController::ResizedChartHeight(271, 380, 600), 51);
    EXPECT_EQ(CChildFrameController::ResizedChartHeight(272, 380, 600), 52);
    EXPECT_EQ(CChildFrameController::RecordingChartHeight(400, 200), 555);
    // 555 above is 45 less than 400 + 200. Here the sum of 30 is below 45, and the answer is -1
    // instead of a usable height.
    EXPECT_EQ(CChildFrameController::RecordingChartHeight(20, 10), -1);
    EXPECT_EQ(CChildFrameController::FinishedChartHeight(700, 45), 516);
}

TEST_F(ChildFrameController, QuestionsWithScriptedAnswers) {
    // This option makes the commands ask first. The fixture switches it off, so it has to be set
    // here.
    GetProgrammSetup().SetDisconect2(1);
    // No: the run goes on.
    FakeChannel& ch = Bind([](FakeChannel& c) {
        c.repeatCount = 3;
        c.repeatCounter = 3;
    });
    prompts.Queue(IDNO);
    controller.Stop();
    prompts.Queue(IDNO);
    controller.StopSeries();
    prompts.Queue(IDNO);
    // CanClose returns false after either answer while a run is being recorded. What tells them
    // apart is stops: empty after No, one more entry after Yes.
    EXPECT_FALSE(controller.CanClose());
    EXPECT_TRUE(ch.stops.empty());
    EXPECT_EQ(ch.repeatCount, 3);
    EXPECT_TRUE(window.live);
    EXPECT_EQ(prompts.Texts(), (std::vector<wxString>{
                                   U8("Остановить запись с канала 2 прибора 1 (Демо)?"),
                                   U8("Остановить серию анализов с канала 2 прибора 1 (Демо)?"),
                                   U8("Остановить запись с канала 2 прибора 1 (Демо) и закрыть хроматограмму?"),
                               }));
    for (const auto& p : prompts.Prompts()) EXPECT_EQ(p.style, MB_ICONQUESTION | MB_YESNO);

    // Yes: the series ends with this run, closing stops the run and keeps
    // the window, stopping stops and ends the live refresh.
    prompts.Clear();
    // Clear comes first so that the questions answered with No don't mix with the second round;
    // one answer is then queued before each command that asks.
    prompts.Queue(IDYES);
    controller.StopSeries();
    EXPECT_EQ(ch.repeatCount, 1);
    prompts.Queue(IDYES);
    EXPECT_FALSE(controller.CanClose());
    EXPECT_EQ(ch.stops, std::vector<bool>{true});
    prompts.Queue(IDYES);
    controller.Stop();
    // Both stops pass keep as true, so stopping by command or by closing doesn't discard what was
    // recorded. The channel is still bound after Stop, which is why ch can be read here.
    EXPECT_EQ(ch.stops, (std::vector<bool>{true, true}));
    EXPECT_FALSE(window.live);
    EXPECT_EQ(window.timerMs, 0);

    // Without the option nothing is asked.
    GetProgrammSetup().SetDisconect2(0);
    prompts.Clear();
    EXPECT_FALSE(controller.CanClose());
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_EQ(ch.stops.size(), 3u);
}

TEST_F(ChildFrameController, CommandsWithoutAChannelDoNothing) {
    EXPECT_FALSE(controller.CanStop());
    EXPECT_FALSE(controller.CanStopSeries());
    EXPECT_FALSE(controller.CanExtend());
    EXPECT_TRUE(controller.CanClose());
    controller.Stop();
    controller.StopSeries();
    controller.Extend();
    controller.UpdateLive();
    // Without a channel the end of a run returns 1 and shows no message, unlike a failed
    // hand-over, which returns -1.
    EXPECT_EQ(controller.OnEndOfRun(true), 1);
    EXPECT_FALSE(window.destroyed);
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(ChildFrameController, StopSeriesIsOfferedWhileRunsRemainAndTheLastRunChangesNothing) {
    struct Case {
        int count, counter;
        bool enabled;
    };
    // The cases fit two conditions: the count differs from 1 and the counter is above 0. A count
    // of -1 also qualifies, and so does the last run of three (3, 1).
    const Case cases[] = {{1, 1, false}, {3, 3, true}, {3, 1, true}, {3, 0, false}, {-1, 1, true}};
    for (const Case& c : cases) {
        Bind([&](FakeChannel& f) {
            f.repeatCount = c.count;
            f.repeatCounter = c.counter;
        });
        EXPECT_EQ(controller.CanStopSeries(), c.enabled) << c.count << "/" << c.counter;
    }
    // During the last run of three: the run ends as it would have.
    FakeChannel& last = Bind([](FakeChannel& f) {
        f.repeatCount = 3;
        f.repeatCounter = 1;
    });
    // Ending the series lowers the repeat count to 1 and leaves the current run alone. Nothing is
    // asked because the fixture has switched the questions off.
    controller.StopSeries();
    EXPECT_EQ(last.repeatCount, 1);
    EXPECT_TRUE(last.stops.empty());
    EXPECT_TRUE(controller.IsRecording());
}

TEST_F(ChildFrameController, ExtendMovesTheLiveGraphToTheNewBufferUnderTheChartLock) {
    FakeChannel& ch = Bind();
    RecordTo(ch, 100);
    const double oldEnd = window.xTo;
    int depthAtExtend = -1;
    ch.onExtend = [&] { depthAtExtend = window.lockDepth; };
    controller.Extend();
    // The buffer may move when it grows, so the chart must be locked before ExtendTime and be
    // given the new pointer before it is unlocked.
    EXPECT_EQ(depthAtExtend, 1);
    EXPECT_EQ(window.lockDepth, 0);
    EXPECT_EQ(window.data, ch.buffer.data());
    EXPECT_EQ(window.count, 101);
    // The end moves from 599 / 60 to 2399 / 60, 30 minutes later; the number of recorded points
    // stays at 101.
    EXPECT_GT(window.xTo, oldEnd + 29.0);
}

TEST_F(ChildFrameController, EndOfRunTakesTheChromatogramAfterTheChartLetGoOfTheBuffer) {
    FakeChannel& ch = Bind();
    RecordTo(ch, 120);
    int depthAtHandOver = -1;
    // Starts as a non-null pointer so that the check for null below can pass just when the hook
    // has run and found the chart's data cleared.
    const float* dataAtHandOver = ch.buffer.data();
    ch.onHandOver = [&] {
        depthAtHandOver = window.lockDepth;
        dataAtHandOver = window.data;
    };
    // Two owners point to one document until EndOfRun releases it from handed. This holds just for
    // a run ended with keep; otherwise both would delete it.
    std::unique_ptr<CChromatogram> doc(ch.handed.get());
    EXPECT_EQ(controller.OnEndOfRun(true), 1);  // the test owns it through doc
    EXPECT_EQ(depthAtHandOver, 1);
    EXPECT_EQ(dataAtHandOver, nullptr);
    EXPECT_EQ(window.lockDepth, 0);
    EXPECT_FALSE(controller.IsRecording());
    EXPECT_EQ(window.chartIdeal, 516);
    EXPECT_EQ(window.chartMin, 60);
    // The axis is cut from the full buffer to the time of the next point: 121 points end it at 121
    // / 60.
    EXPECT_DOUBLE_EQ(window.xTo, 121 / 60.0);
    EXPECT_EQ(window.showAlls, 1);
    EXPECT_EQ(prompts.Beeps(), 1);
    EXPECT_FALSE(window.live);
    EXPECT_EQ(window.timerMs, 0);
    EXPECT_FALSE(window.destroyed);
    EXPECT_TRUE(window.reportModes.empty());
    EXPECT_EQ(window.exports, 0);
}

TEST_F(ChildFrameController, EndOfRunWithoutKeepDiscardsAndCloses) {
    // The record lives in the test because the channel is gone once the run has ended. It must be
    // declared before Bind, whose setup stores its address.
    std::vector<bool> ends;
    FakeChannel& ch = Bind([&](FakeChannel& f) { f.endsOut = &ends; });
    RecordTo(ch, 10);
    EXPECT_EQ(controller.OnEndOfRun(false), 1);
    EXPECT_EQ(ends, std::vector<bool>{false});
    EXPECT_TRUE(window.destroyed);
}

TEST_F(ChildFrameController, AFailedHandOverSaysSoAndForgetsTheChannel) {
    FakeChannel& ch = Bind();
    // With handed empty, EndOfRun returns null even though keep is true, which is how the
    // hand-over fails here.
    ch.handed.reset();
    EXPECT_EQ(controller.OnEndOfRun(true), -1);
    EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U8("Не удалось создать пустой документ.")});
    EXPECT_FALSE(controller.IsRecording());
    EXPECT_FALSE(window.destroyed);
}

TEST_F(ChildFrameController, ReportModesAndExportAfterTheRun) {
    struct Case {
        int generate, print, exportText;
        int mode;       // the mode the report is made in, 0: none
        bool leftOpen;  // the report window stays
    };
    // The mode adds 1 for generating and 2 for printing, so both make 3. A report made just for
    // printing is closed again, while generating leaves it open; exporting doesn't depend on
    // either.
    const Case cases[] = {
        {0, 0, 0, 0, false}, {1, 0, 0, 1, true}, {0, 1, 0, 2, false}, {1, 1, 1, 3, true}, {0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        FakeWindow w;
        CChildFrameController ctl(w);
        auto owned = std::make_unique<FakeChannel>();
        FakeChannel& ch = *owned;
        CMtdReport& report = ch.handed->GetMethodSheet().m_reportPage;
        report.m_bAutoGenerate = c.generate;
        report.m_bAutoPrint = c.print;
        report.m_bAutoExport = c.exportText;
        std::unique_ptr<CChromatogram> doc(ch.handed.get());
        ctl.SetChannel(std::move(owned));
        EXPECT_EQ(ctl.OnEndOfRun(true), 1);
        EXPECT_EQ(w.reportModes, c.mode ? std::vector<int>{c.mode} : std::vector<int>{}) << c.mode;
        EXPECT_EQ(w.reportOpen, c.leftOpen) << c.mode;
        EXPECT_EQ(doc->m_nPendingAutoReport, 0);
        EXPECT_EQ(w.exports, c.exportText);
    }
}

TEST_F(ChildFrameController, AutoCloseKeepsAnUnsavedChromatogramOpenAndSaysWhy) {
    GetProgrammSetup().SetAutoClose(1);
    GetLogger().Start();
    for (bool modified : {false, true}) {
        FakeWindow w;
        CChildFrameController ctl(w);
        auto owned = std::make_unique<FakeChannel>();
        FakeChannel& ch = *owned;
        ch.handed->SetModifiedFlag(modified);
        // Automatic generation is on in both passes, so the missing report for the saved
        // chromatogram comes from the window being closed, not from the settings.
        ch.handed->GetMethodSheet().m_reportPage.m_bAutoGenerate = 1;
        std::unique_ptr<CChromatogram> doc(ch.handed.get());
        ctl.SetChannel(std::move(owned));
        EXPECT_EQ(ctl.OnEndOfRun(true), 1);
        EXPECT_EQ(w.destroyed, !modified);
        // The window that stays goes on as without the option.
        EXPECT_EQ(w.reportModes.size(), modified ? 1u : 0u);
    }
    // The log is stored in cp1251, so it is decoded before being searched for the Unicode text.
    const wxString log = cp1251::Decode(ReadText(GetLogger().GetPath()));
    GetLogger().Stop();
    EXPECT_NE(log.Find(U8("не закрыто: хроматограмма не сохранена")), wxNOT_FOUND) << log;
}

}  // namespace
