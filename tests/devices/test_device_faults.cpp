// A device's fault list (what is kept, logged, announced and put into the
// alarm texts), the texts of the fault codes, reports from many threads at
// once, and what the alarm window decides at its ticks and on dismissal.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceErrorList.h"
#include "helpers/FakeDevices.h"
#include "helpers/TestHost.h"
#include "helpers/TestLog.h"

namespace {

// Restarts one byte after each match, so overlapping matches count too: "aa" is found twice in
// "aaa". Many expectations below search for a prefix that plain reports and their summaries share,
// so both kinds of line are counted.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The list keeps pointers to the log and the alarm texts, so it is declared after both and
// destroyed before them. For the same reason the directory comes before the log that is built from
// it.
class FaultList : public testing::Test {
protected:
    void SetUp() override {
        // The program setup outlives the fixture, so the edition a test sets would leak into later
        // tests if TearDown didn't put it back.
        m_savedEdition = GetProgrammSetup().GetSpecialVersion();
        log.log.Start();
        list.SetLog(&log.log);
        list.SetAlarmTexts(&alarm);
        list.SetNameSource([] { return U("Кристалл"); });
        // Indexes count from 0 and the written numbers from 1: device 0 appears in the log as
        // "Прибор 1".
        list.SetDeviceIndex(0);
    }
    void TearDown() override { GetProgrammSetup().SetSpecialVersion(m_savedEdition); }

    // The lines of the reports written so far.
    size_t ReportLines() const { return Count(log.Utf8Text(), "! Прибор 1 (Кристалл) "); }

    CTestHost host;
    TempDir dir;
    CTestLog log{dir};
    CDeviceAlarmTexts alarm;
    CDeviceErrorList list;
    int m_savedEdition = 0;
};

TEST_F(FaultList, WhatIsKeptLoggedAnnouncedAndAlarmed) {
    struct Report {
        int code;
        const char* text;
        bool raise = false;  // raised as a fault whatever its code
    };
    // One row gives the reports and what each outlet must then hold. An edition of 2 leaves the
    // alarm text empty while the fault is still kept, logged and announced. A null report text
    // skips the comparison of GetReport.
    struct Case {
        const char* name;
        std::vector<Report> reports;
        int edition;
        std::vector<int> kept;
        // 0 stands for no stop reason. A kept fault of code 0 therefore looks the same as none,
        // and the last row's report has no paragraph about the stop.
        int stopReason;
        size_t lines;
        std::vector<int> announced;
        // Built from the first kept fault as a line break, the code's text, a full stop, a line
        // break and the report's own text. A leading ". " of the own text is dropped, so ". COM3
        // (/dev/x)" becomes "COM3 (/dev/x)", while the single space of " A" stays.
        const char* alarmText;
        const char* report;
    };
    const Case cases[] = {
        {"the same code twice",
         {{2, " A"}, {2, " B"}},
         0,
         {2},
         2,
         1,
         {2},
         "\r\nПерегрев колонок.\r\n A",
         "Останов прибора произошёл по причине: \r\nПерегрев колонок\r\n\r\nОшибки: \r\nПерегрев колонок A\r\n"},
        {"5 then 2",
         {{5, ""}, {2, ""}},
         0,
         {5, 2},
         5,
         2,
         {5, 2},
         "\r\nПерегрев испарителя 2.\r\n",
         "Останов прибора произошёл по причине: \r\nПерегрев испарителя 2\r\n\r\n"
         "Ошибки: \r\nПерегрев испарителя 2\r\nПерегрев колонок\r\n"},
        {"a message is never kept", {{89, ""}}, 0, {}, 0, 1, {89}, "", ""},
        {"a lost link is a message's code raised as a fault, once; its alarm line is its own text alone",
         {{93, ". COM3 (/dev/x): нет данных", true}, {93, ". снова", true}},
         0,
         {93},
         93,
         1,
         {93},
         "\r\nОшибка связи - данные не поступают.\r\nCOM3 (/dev/x): нет данных",
         "Останов прибора произошёл по причине: \r\nОшибка связи - данные не поступают\r\n\r\n"
         "Ошибки: \r\nОшибка связи - данные не поступают. COM3 (/dev/x): нет данных\r\n"},
        {"the edition without notifications", {{5, ""}}, 2, {5}, 5, 1, {5}, "", nullptr},
        {"codes without a text: faults below 88",
         {{0, "ы"}, {97, "ю"}},
         0,
         {0},
         0,
         2,
         {0, 97},
         "\r\nНеизвестная ошибка 0.\r\nы",
         "Ошибки: \r\nНеизвестная ошибка 0ы\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The list is emptied before the messages are cleared and the lines counted, so anything
        // that Clear itself writes or announces is not charged to this case.
        list.Clear();
        alarm.ClearDeviceText(0);
        host.ClearMessages();
        // One log serves all the cases, so a case is judged by the lines it adds and not by the
        // total.
        const size_t before = ReportLines();
        GetProgrammSetup().SetSpecialVersion(k.edition);
        // Add lets the code decide whether the report is kept: 89 and 97 are not. Raise keeps it
        // whatever the code, which is how 93 gets into the list.
        for (const Report& r : k.reports) r.raise ? list.Raise(r.code, U(r.text)) : list.Add(r.code, U(r.text));

        std::vector<int> kept;
        for (const CErrorOne& f : list.GetFaults()) kept.push_back(f.GetCode());
        EXPECT_EQ(kept, k.kept);
        EXPECT_EQ(list.GetStopReason().GetCode(), k.stopReason);
        EXPECT_EQ(ReportLines() - before, k.lines);
        std::vector<int> announced;
        for (const auto& m : host.Messages(TalveroErrorMessage)) {
            // The first parameter of the message is the device's index from 0, the second the
            // code.
            EXPECT_EQ(m.wParam, 0u);
            announced.push_back(m.lParam);
        }
        EXPECT_EQ(announced, k.announced);
        EXPECT_EQ(alarm.GetDeviceText(0), U(k.alarmText));
        if (k.report) {
            EXPECT_EQ(list.GetReport(), U(k.report));
        }
    }
    const std::string text = log.Utf8Text();
    EXPECT_NE(text.find("! Прибор 1 (Кристалл) Перегрев колонок A"), std::string::npos);
    // The second report of code 2 differs only in its own text. A fault is recognised by its code
    // alone, so " B" is not written anywhere.
    EXPECT_EQ(text.find("Перегрев колонок B"), std::string::npos);
    EXPECT_NE(text.find("! Прибор 1 (Кристалл) Плохая сеть 220В"), std::string::npos);
    EXPECT_NE(text.find("! Прибор 1 (Кристалл) Неизвестная ошибка 97ю"), std::string::npos);
}

TEST_F(FaultList, ClearingWritesItsLineOnlyWhenThereWereFaults) {
    list.AddCode(89);  // not kept: the list stays empty
    list.Clear();
    EXPECT_EQ(Count(log.Utf8Text(), "- Все ошибки сброшены"), 0u);

    list.Add(44, U(" горелка 1"));
    EXPECT_TRUE(alarm.AnyFaults());
    list.Clear();
    EXPECT_EQ(Count(log.Utf8Text(), "- Все ошибки сброшены"), 1u);
    EXPECT_FALSE(alarm.AnyFaults());
    // Clearing resets the stop reason along with the list. Otherwise the next report would name a
    // cause that is gone.
    EXPECT_EQ(list.GetStopReason().GetCode(), 0);
    EXPECT_EQ(list.GetReport(), wxString());
}

TEST_F(FaultList, TheAlarmTextOfADeviceIsItsFirstFaultAndOutOfRangeDevicesHaveNone) {
    list.AddCode(7);
    const wxString first = alarm.GetDeviceText(0);
    list.AddCode(44);
    // The second fault is kept in the list, but the device's slot is already taken.
    EXPECT_EQ(alarm.GetDeviceText(0), first);  // one list's first fault stays
    list.Clear();
    EXPECT_FALSE(alarm.AnyFaults());
    alarm.SetDeviceText(0, U("первая"));
    // The slot itself refuses a second text until it is cleared, whoever sets it, so the rule
    // doesn't rest on the list alone.
    alarm.SetDeviceText(0, U("вторая"));
    EXPECT_EQ(alarm.GetDeviceText(0), U("первая"));
    alarm.ClearDeviceText(0);

    // Index 12 has no slot among the alarm texts, so the fault must leave no alarm. It is still
    // announced, with 12 as its device. The indexes -1 and kSlots are the nearest ones outside the
    // range on either side.
    list.SetDeviceIndex(12);
    list.AddCode(7);
    alarm.SetDeviceText(-1, U("x"));
    alarm.SetDeviceText(CDeviceAlarmTexts::kSlots, U("x"));
    EXPECT_FALSE(alarm.AnyFaults());
    EXPECT_EQ(host.Messages(TalveroErrorMessage).back().wParam, 12u);
}

TEST(DeviceErrorText, CodesAndTheirTexts) {
    // The rows sit mostly at the ends of code ranges, where an offset off by one would show. Gases
    // count from 1 (25 is gas 1, 32 is gas 8), but zones from 0 (48 is zone 0, 55 is zone 7).
    // Codes with no text, negative ones included, yield their number.
    const std::pair<int, const char*> cases[] = {
        {1, "Перегрев"},
        {2, "Перегрев колонок"},
        {8, "Перегрев детектора 2"},
        {9, "Обрыв ТСП"},
        {13, "Обрыв ТСП испарителя 2"},
        {17, "Короткое замыкание ТСП"},
        {24, "Короткое замыкание ТСП детектора 2"},
        {25, "Невозможно подать газ 1"},
        {32, "Невозможно подать газ 8"},
        {33, "Невозможно подать водород"},
        {36, "Невозможно подать воздух2"},
        {38, "Невозможно идентифицировать термостатируемый объект с ошибкой"},
        {47, "Невозможно загрузить из прибора названия всех температурных зон."},
        {48, "Перегрев зоны 0"},
        {55, "Перегрев зоны 7"},
        {56, "Обрыв ТСП зоны 0"},
        {71, "Короткое замыкание ТСП зоны 7"},
        {72, "Перегрев доп.зоны 0"},
        {76, "Перегрев доп.зоны 4"},
        {81, "Обрыв ТСП доп.зоны 4"},
        {86, "Короткое замыкание ТСП доп.зоны 4"},
        {87, "Превышено максимальное давление газа"},
        {88, "Предупреждение-"},
        {91, "Сообщение-"},
        {96, "Ошибка связи - параметр не записан"},
        {0, "Неизвестная ошибка 0"},
        {97, "Неизвестная ошибка 97"},
        {-3, "Неизвестная ошибка -3"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(GetDeviceErrorText(CErrorOne(code)), U(text)) << code;
    CErrorOne message;
    // The own text is appended with no separator: the dash that ends the text of code 88 is what
    // parts the two.
    message.Set(88, U("давление на входе"));
    EXPECT_EQ(message.GetFullText(), U("Предупреждение-давление на входе"));
}

TEST_F(FaultList, ReportsFromEightThreadsAtOnceStayConsistent) {
    constexpr int kThreads = 8;
    constexpr int kCodes = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kCodes; ++i) {
                // 7 and 40 have no common factor, so i from 0 to 39 meets each remainder once and
                // every thread reports codes 1 to 40. Thread 0 begins 1, 8, 15 and thread 1 begins
                // 6, 13, 20.
                list.AddCode(1 + (i * 7 + t * 5) % kCodes);  // every code, in a different order per thread
                // Reads the list while other threads are adding to it.
                if (i % 10 == 0) list.GetReport();
            }
            // Eight reports of one message: the first is written, the other seven are counted as
            // repeats.
            list.AddCode(89);
        });
    }
    for (std::thread& t : threads) t.join();

    const std::vector<CErrorOne> faults = list.GetFaults();
    std::vector<int> codes;
    for (const CErrorOne& f : faults) codes.push_back(f.GetCode());
    // Which thread's code comes first depends on scheduling, so only the set of codes can be
    // compared. The stop reason and the alarm text are checked against whichever fault ended up in
    // front.
    std::sort(codes.begin(), codes.end());
    std::vector<int> all(kCodes);
    for (int i = 0; i < kCodes; ++i) all[i] = i + 1;
    EXPECT_EQ(codes, all);
    EXPECT_EQ(list.GetStopReason().GetCode(), faults.front().GetCode());
    // The message every thread reported: once, its repeats counted.
    EXPECT_EQ(host.Messages(TalveroErrorMessage).size(), static_cast<size_t>(kCodes + 1));
    EXPECT_EQ(ReportLines(), static_cast<size_t>(kCodes + 1));
    EXPECT_EQ(alarm.GetDeviceText(0), "\r\n" + GetDeviceErrorText(faults.front()) + ".\r\n");
    // Clear writes the summary of the seven repeats. The host's clock has not moved, yet the line
    // says 1 s, the shortest time a summary gives.
    list.Clear();
    EXPECT_EQ(Count(log.Utf8Text(), "Плохая сеть 220В повторилась 7 раз за 1 с"), 1u);
}

// Noise breaks frame after frame: the message is written and announced when
// it begins, summed up once a minute while it lasts and once when it ends.
TEST_F(FaultList, AMessageRepeatedIsSummedUpEachMinuteAndAtItsEnd) {
    // Summaries begin with the same words, so counting this text counts the first line and each
    // summary.
    const std::string crc = "! Прибор 1 (Кристалл) Ошибка связи - ошибка CRC";
    auto announced = [&] { return host.Messages(TalveroErrorMessage).size(); };
    list.AddCode(94);
    // The repeat numbered 6000 falls at 60 s and brings the minute's summary. The 999 left span
    // 9.99 s and are written as 10 s when the message ends.
    for (int i = 0; i < 6999; ++i) {  // 70 s of repeats, one each 10 ms
        host.Advance(10);
        list.AddCode(94);
    }
    std::string text = log.Utf8Text();
    EXPECT_EQ(Count(text, crc), 2u);
    EXPECT_EQ(Count(text, crc + " повторилась 6000 раз за 60 с"), 1u);
    EXPECT_EQ(announced(), 2u);

    // One millisecond short of the gap the message still counts as going on. At exactly the gap
    // the next poll ends it.
    host.Advance(CDeviceErrorList::kRepeatGapMs - 1);
    list.Poll();  // it may still go on
    EXPECT_EQ(Count(log.Utf8Text(), crc), 2u);
    host.Advance(1);
    list.Poll();
    text = log.Utf8Text();
    EXPECT_EQ(Count(text, crc + " повторилась 999 раз за 10 с"), 1u);
    EXPECT_EQ(announced(), 3u);
    // An ended message is no longer followed, so a further poll must not sum it up twice.
    list.Poll();
    EXPECT_EQ(Count(log.Utf8Text(), crc), 3u);

    // Begun again after the end: written again; a single report has no summary.
    list.AddCode(94);
    host.Advance(CDeviceErrorList::kRepeatGapMs);
    list.Poll();
    EXPECT_EQ(Count(log.Utf8Text(), crc), 4u);
    for (const auto& m : host.Messages(TalveroErrorMessage)) EXPECT_EQ(m.lParam, 94);
    EXPECT_EQ(announced(), 4u);
    EXPECT_TRUE(list.GetFaults().empty());
}

TEST_F(FaultList, RepeatsAreCountedPerMessageAndClearingSumsThemUp) {
    for (int i = 0; i < 3; ++i) {
        // Messages are told apart by code and own text together: the two reports of code 88 are
        // followed separately. Each is reported at 0, 1 and 2 s, which makes two repeats in 2 s;
        // the silence afterwards is not part of the time.
        list.AddCode(95);
        list.Add(88, U("давление"));
        list.Add(88, U("расход"));
        list.AddCode(44);  // a fault is kept once and never summed up
        host.Advance(1000);
    }
    std::string text = log.Utf8Text();
    EXPECT_EQ(ReportLines(), 4u);
    EXPECT_EQ(Count(text, "повторилась"), 0u);
    // Another report finds a message ended, without a poll.
    host.Advance(CDeviceErrorList::kRepeatGapMs);
    list.AddCode(89);
    text = log.Utf8Text();
    EXPECT_EQ(Count(text, "! Прибор 1 (Кристалл) Поиск синхробайт повторилась 2 раз за 2 с"), 1u);
    EXPECT_EQ(Count(text, "! Прибор 1 (Кристалл) Предупреждение-давление повторилась 2 раз за 2 с"), 1u);
    EXPECT_EQ(Count(text, "! Прибор 1 (Кристалл) Предупреждение-расход повторилась 2 раз за 2 с"), 1u);

    list.AddCode(89);
    list.AddCode(89);
    // Cleared here so that the comparison below sees only the announcement made by Clear, the
    // summary of 89. The fault 44 that is dropped with it is not announced.
    host.ClearMessages();
    list.Clear();  // a disconnect: what was repeated is summed up at once
    EXPECT_EQ(Count(log.Utf8Text(), "! Прибор 1 (Кристалл) Плохая сеть 220В повторилась 2 раз за 1 с"), 1u);
    EXPECT_EQ(host.Messages(TalveroErrorMessage), (std::vector<CTestHost::Message>{{TalveroErrorMessage, 0, 89}}));
    // Clear has also forgotten the message, so this report is written as new. The three lines are
    // the first report, the summary and this one.
    list.AddCode(89);
    EXPECT_EQ(Count(log.Utf8Text(), "! Прибор 1 (Кристалл) Плохая сеть 220В"), 3u);

    // Only so many messages are followed at once: the one repeated longest
    // ago is summed up to make room.
    list.Add(88, U("0"));
    list.Add(88, U("0"));
    // As many other messages as can be followed at once, so "0" is certain to be pushed out. They
    // are reported once each and leave no summary. None of their lines contains "-0", so the count
    // below holds only the lines of "0".
    for (int k = 1; k <= static_cast<int>(CDeviceErrorList::kMaxRepeated); ++k) list.Add(88, FormatC("%d", k));
    list.Add(88, U("0"));
    text = log.Utf8Text();
    EXPECT_EQ(Count(text, "! Прибор 1 (Кристалл) Предупреждение-0 повторилась 1 раз за 1 с"), 1u);
    EXPECT_EQ(Count(text, "! Прибор 1 (Кристалл) Предупреждение-0"), 3u);
}

// The alarm window's decisions, with two listed devices and a clock the test moves.
class AlarmDecisions : public testing::Test {
protected:
    // The initializer reads the setting before the body switches the sounds on, and the destructor
    // puts it back.
    AlarmDecisions() : m_savedUseSound(GetProgrammSetup().GetUseSound()) {
        devices.AddDevice(DeviceDemo)->SetName(U("Левый"));
        devices.AddDevice(DeviceDemo)->SetName(U("Правый"));
        log.log.Start();
        GetProgrammSetup().UseSound = 1;
    }
    ~AlarmDecisions() override { GetProgrammSetup().UseSound = m_savedUseSound; }

    int m_savedUseSound;

    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CFakeManager devices{&store};
    CTestLog log{dir};
    CDeviceAlarmTexts texts;
    uint64_t now = 5000;
    // The alarm asks this function for the time, so a test passes the quiet time by adding to now,
    // without waiting.
    CErrorAlarm alarm{texts, [this] { return now; }, &log.log};
};

TEST_F(AlarmDecisions, ShownWithSoundWhileFaultsRemainQuietForTwentySecondsAfterDismissal) {
    CErrorAlarm::Action a = alarm.OnTimer(false, devices);
    EXPECT_FALSE(a.show || a.startSound || a.hide || a.stopSound);

    // Set in reverse to show that the window's text follows the order of the devices, not of the
    // faults. The text in slot 7 belongs to no listed device and is left out.
    texts.SetDeviceText(1, U("\r\nПропало пламя.\r\n"));
    texts.SetDeviceText(0, U("\r\nПерегрев.\r\n"));
    texts.SetDeviceText(7, U("прибора нет в списке"));
    a = alarm.OnTimer(false, devices);
    EXPECT_TRUE(a.show && a.startSound && a.setText);
    EXPECT_EQ(a.text, U("Прибор 1 (Левый): \r\nПерегрев.\r\n\r\nПрибор 2 (Правый): \r\nПропало пламя.\r\n\r\n"));
    EXPECT_TRUE(alarm.IsPlaying());
    // The first argument tells whether the window is already shown. If it is, neither the window
    // nor the sound is started again.
    a = alarm.OnTimer(true, devices);  // shown: only the text is renewed
    EXPECT_FALSE(a.show || a.startSound || a.hide || a.stopSound);
    EXPECT_TRUE(a.setText);

    a = alarm.OnDismiss(true);
    EXPECT_TRUE(a.hide && a.stopSound);
    EXPECT_FALSE(alarm.IsPlaying());
    EXPECT_EQ(Count(log.Utf8Text(), "~ Все ошибки временно пропущены оператором"), 1u);
    // The quiet time includes its last millisecond: at exactly kQuietMs after the dismissal the
    // window stays away, and one later it returns although no new fault has come.
    now += CErrorAlarm::kQuietMs;
    EXPECT_FALSE(alarm.OnTimer(false, devices).show);
    now += 1;
    a = alarm.OnTimer(false, devices);
    EXPECT_TRUE(a.show && a.startSound);

    texts.ClearDeviceText(0);
    texts.ClearDeviceText(1);
    texts.ClearDeviceText(7);
    a = alarm.OnTimer(true, devices);
    EXPECT_TRUE(a.hide && a.stopSound);
    EXPECT_FALSE(a.show || a.setText);
    // The sound was stopped on the tick before, so neither this tick nor the destruction of the
    // window asks to stop it again.
    a = alarm.OnTimer(false, devices);
    EXPECT_FALSE(a.hide || a.stopSound);
    EXPECT_FALSE(alarm.OnDestroy().stopSound);
}

TEST_F(AlarmDecisions, WithTheProgramsSoundsOffTheWindowIsShownSilently) {
    GetProgrammSetup().UseSound = 0;
    texts.SetDeviceText(0, U("\r\nПерегрев.\r\n"));
    CErrorAlarm::Action a = alarm.OnTimer(false, devices);
    EXPECT_TRUE(a.show);
    EXPECT_FALSE(a.startSound);
    EXPECT_FALSE(alarm.IsPlaying());
    // A stop is asked for only if a sound was started, so a silent window is dismissed without
    // one.
    EXPECT_FALSE(alarm.OnDismiss(true).stopSound);
    texts.ClearDeviceText(0);
    EXPECT_FALSE(alarm.OnTimer(true, devices).stopSound);
}

}  // namespace
