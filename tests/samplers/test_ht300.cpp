// The HT300 and HT310L autosamplers against a sampler played on a
// pseudo-terminal, linked to a four-channel test instrument: connecting,
// the link start, runs with their start commands and sample data, the
// device's complaints, Stop, power-on, disconnecting and a pulled cable;
// the HT310L's units and frames; the registry values and the sample list.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "base/Prompt.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceKinds.h"
#include "samplers/SamplerTest.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/ht/HtPages.h"

namespace {

using namespace sampler_test;

using CSamplerPlay = CHT300Play;

// Fixture shared by the tests below. Add must come before Linked, and a test that adds samplers in
// a loop calls Clear at the end of a pass, so that the next Add again has the sampler as device 0
// and the instrument as device 1. Tests run outside the window thread, and what belongs to that
// thread goes through host.Gui or host.PostToGui.
class HTSampler : public SerialSamplerTest<CSamplerPlay> {
protected:
    // The sampler (device 0, on the fake's port) and the instrument (device 1) with its channels in use.
    template <class Sampler = HT300>
    Sampler& Add(int kind = DeviceHT300) {
        Sampler& sampler = AddSampler<Sampler>(kind);
        HT300UserConfig& config = *sampler.GetUserConfig();
        // Device indexes count from 0, so 1 is the second device. The texts shown to the user
        // count from 1 and call the same device "Прибор 2".
        config.DeviceIndex = 1;
        // One bit mask per injector, with bit 0 for the first channel. Mask 1 makes the first
        // injector start channel index 0, and mask 2 makes the second start channel index 1. The
        // two differ so that a test can tell from the channel which injector was served.
        config.StartChannelBits[0] = 1;
        config.StartChannelBits[1] = 2;
        return sampler;
    }
    // The helpers return void because the ASSERT macros need it. A failure leaves the helper
    // alone, and the calling test goes on to its own checks.
    void Connect(HT300& sampler) { ASSERT_EQ(host.Gui([&] { return sampler.Connect(); }), ConnectOk); }
    // Connected, the link started (a status poll went out after it) and
    // the list at the tray's size.
    void Linked(HT300& sampler, int capacity = 10) {
        // Taken before Connect, so the counts below cover this connection. A test that links the
        // same sampler twice would otherwise be satisfied by requests of the first link.
        const size_t from = Mark();
        Connect(sampler);
        // Run state 1 is the idle state, which the sampler is also in between runs. The status
        // poll is command 5 for the HT300 and command 12 for the HT310L, hence the sum of the two.
        ASSERT_TRUE(TickUntil([&] {
            return sampler.GetRunState() == 1 && sampler.GetSampleCount() == capacity && Count(17, from) >= 1 &&
                   Count(5, from) + Count(12, from) >= 1;
        }));
    }
};

// A second fake that is given no answers sits on the next port number. The registry store maps
// that number to the fake's path, so the sampler opens it like a configured port.
TEST_F(HTSampler, ASilentSamplerFailsTheProbeAndLeavesThePortFree) {
    HT300& sampler = Add();
    CFakeInstrument silent;
    silent.Script().SetFraming(CPeerScript::Lines("\r\n"));
    CRegKey key;
    ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
    RegWriteString(key, CPortNames::PortName(kPort + 1), wxString::FromUTF8(silent.Path().c_str()));
    sampler.SetComPort(kPort + 1);
    // Written on the window thread and polled here, so it is atomic. The value -1 means that
    // Connect has not returned yet.
    std::atomic<int> result{-1};
    // Posted and not awaited, because this thread has to keep ticking while Connect waits for an
    // answer that does not come. A host.Gui call would hold this thread until Connect returned.
    host.PostToGui([&] { result = sampler.Connect(); });
    ASSERT_TRUE(TickUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, ConnectNoAnswer);
    ASSERT_TRUE(silent.WaitFor([&] { return !silent.Script().Requests().empty(); }));
    EXPECT_EQ(silent.Script().Requests()[0], Frame(3, 0, 0, {}, true));
    // Opening the same port again checks that the failed Connect let go of it.
    CSerialPort port;
    EXPECT_NO_THROW(port.Open(kPort + 1));
}

TEST_F(HTSampler, TheLinkStartsAndTheTrayAnswerSetsTheList) {
    struct Case {
        int tray, syringe;
        int capacity;
        double volume;
    };
    // The syringe answer is a code and not a volume: 3 gives 20.0, 7 gives 500.0 and 9 gives 10.0.
    // The tray byte cannot simply be read as decimal digits either: 0x40 gives 40 and 0x10 gives
    // 10, but 0x99 gives 110.
    for (const Case c : {Case{0x40, 3, 40, 20.0}, Case{0x99, 7, 110, 500.0}, Case{0x10, 9, 10, 10.0}}) {
        SCOPED_TRACE(c.tray);
        play.tray = c.tray;
        play.syringe = c.syringe;
        HT300& sampler = Add();
        // Set before the link, when the tray size is not known yet. The name and the mark have to
        // survive the resizing of the list that the tray answer causes.
        sampler.SetSampleName(3, U("Бензин"));
        sampler.SetSampleInWork(3, true);
        const size_t from = Mark();
        Linked(sampler, c.capacity);
        // A late poll of the previous case's sampler may be counted after the mark. Waiting for
        // two polls makes up for that one, so this sampler's own poll is in the record before it
        // is read.
        ASSERT_TRUE(TickUntil([&] { return Count(5, from) >= 2; }));
        // The probe's 3, then the link start: 2 with 1, 3 and 17 in code
        // order, each until answered; then status polls.
        const auto requests = instrument.Script().Requests();
        // The previous case's sampler said its stop (2 with 0) as it went,
        // perhaps after a last status poll; the instrument may read them
        // only after the mark.
        size_t first = from;
        while (first < requests.size() &&
               (requests[first] == Frame(2, 0, 0, {0}, true) || requests[first] == Frame(5, 0, 0, {}, true)))
            ++first;
        ASSERT_LT(first, requests.size());
        EXPECT_EQ(requests[first], Frame(3, 0, 0, {}, true));
        // Distinct requests in the order they first appeared. Requests repeated until answered and
        // the repeated polls collapse into one entry each, so the order can be compared however
        // many repeats there were. The search starts after the probe, which lets command 3 appear
        // again as part of the link start.
        std::vector<std::string> firsts;
        for (size_t i = first + 1; i < requests.size(); ++i)
            if (std::find(firsts.begin(), firsts.end(), requests[i]) == firsts.end()) firsts.push_back(requests[i]);
        // Guards the begin() + 4 below, which would run past the end of a shorter list.
        ASSERT_GE(firsts.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(firsts.begin(), firsts.begin() + 4),
                  (std::vector<std::string>{Frame(2, 0, 0, {1}, true), Frame(3, 0, 0, {}, true),
                                            Frame(17, 0, 0, {}, true), Frame(5, 0, 0, {}, true)}));
        const HT300::Status status = sampler.GetStatus();
        EXPECT_EQ(status.syringeVolume, c.volume);
        EXPECT_EQ(status.identText, U("HT300"));
        EXPECT_EQ(sampler.GetSampleName(3), U("Бензин"));
        EXPECT_TRUE(sampler.IsSampleInWork(3));
        // Entries past the first ten are the ones the larger tray added, and they must come up
        // blank and unmarked. With a capacity of 10 the loop does not run.
        for (int i = 10; i < c.capacity; ++i) {
            EXPECT_EQ(sampler.GetSampleName(i), wxString());
            EXPECT_FALSE(sampler.IsSampleInWork(i));
        }
        Clear();
    }
}

// The expected starts read as channel, injection number, sample index and name. In the first case
// two vials, two injectors and two repeats give 2 * 2 * 2 = 8 starts, with both injectors served
// before the repeat number goes up. In the second the list of 40 is split: vial 5 belongs to the
// first injector, and the second one's start carries sample 5 + 40 / 2 = 25, though only 5 is
// marked.
TEST_F(HTSampler, ARunStartsTheLinkedChannelsPerInjection) {
    struct Case {
        const char* what;
        int tray, injectors, repeat;
        std::vector<int> inWork;
        std::vector<Started> starts;
        std::vector<int> takes;  // the sample index of each command 6
        const char* vial;        // the live texts once the run has ended: the vial from 0
        const char* injection;
    };
    const auto name = [](int i) { return wxString::Format(U("Проба №%d"), i); };
    const Case cases[] = {
        {"both injectors, twice",
         0x10,
         2,
         2,
         {1, 4},
         {{0, 1, 1, name(1)}, {1, 1, 1, name(1)}, {0, 2, 1, name(1)}, {1, 2, 1, name(1)},
          {0, 1, 4, name(4)}, {1, 1, 4, name(4)}, {0, 2, 4, name(4)}, {1, 2, 4, name(4)}},
         {1, 1, 1, 1, 4, 4, 4, 4},
         "Виала 4, Проба №4",
         "1/2, ближний испаритель"},
        {"the list in halves", 0x40, 3, 1, {5}, {{0, 1, 5, name(5)}, {1, 1, 25, name(25)}}, {5, 5},
         "Виала 5, Проба №5", "1/1, ближний испаритель"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play.tray = c.tray;
        HT300& sampler = Add();
        HT300UserConfig& config = *sampler.GetUserConfig();
        config.Injectors = c.injectors;
        config.Repeat = c.repeat;
        Linked(sampler, c.tray == 0x40 ? 40 : 10);
        for (int i = 0; i < sampler.GetSampleCount(); ++i) sampler.SetSampleName(i, name(i));
        for (const int i : c.inWork) sampler.SetSampleInWork(i, true);
        // Taken after the link is up, so that the commands of the link start stay out of the
        // counts below.
        const size_t before = Mark();
        host.Gui([&] { sampler.Start(); });
        // State 1 also holds before the run has begun, so it proves the end of the run only
        // together with the expected number of starts.
        ASSERT_TRUE(TickUntil([&] { return Starts().size() >= c.starts.size() && sampler.GetRunState() == 1; }));
        EXPECT_EQ(Starts(), c.starts);
        std::vector<int> takes;
        const auto requests = instrument.Script().Requests();
        // Characters 17 and 18 of the framed text hold the sample index as two hexadecimal digits,
        // so "05" is read as 5. In the split list both takes carry 5, although the second start is
        // named after sample 25.
        for (size_t i = before; i < requests.size(); ++i)
            if (CommandOf(requests[i]) == 6) takes.push_back(std::stoi(requests[i].substr(17, 2), nullptr, 16));
        EXPECT_EQ(takes, c.takes);
        // One command 4 goes with each take, so the two counts have to agree.
        EXPECT_EQ(Count(4, before), static_cast<int>(c.takes.size()));
        const HTLiveTexts texts = HTLiveTexts::Of(sampler);
        EXPECT_EQ(texts.vial, U(c.vial));
        EXPECT_EQ(texts.injection, U(c.injection));
        Clear();
    }
}

TEST_F(HTSampler, TheRunsParametersAreAnsweredBeforeItsSampleIsTaken) {
    // A status reply still on its way when "Старт" is pressed: each
    // injection's take (6) comes only after its parameters (19) were answered.
    HT300& sampler = Add();
    sampler.GetUserConfig()->Repeat = 2;
    Linked(sampler);
    sampler.SetSampleInWork(3, true);
    // The exchange record keeps requests and answers in one sequence, as "q" or "a" followed by
    // the command number. The list of requests alone could not show whether an answer came before
    // the next request.
    const size_t from = play.Exchange().size();
    // The order matters: the poll's reply is held back first, Start is called while it is
    // outstanding, and then it is released. The sampler thus gets a reply that belongs to the time
    // before the run.
    play.HoldNextPoll();
    ASSERT_TRUE(TickUntil([&] { return play.Holding(); }));
    host.Gui([&] { sampler.Start(); });
    play.Release();
    ASSERT_TRUE(TickUntil([&] { return Starts().size() == 2 && sampler.GetRunState() == 1; }));
    const std::vector<std::string> exchange = play.Exchange();
    std::string order, last;
    bool answered = false;
    int takes = 0;
    // An answer to 19 sets the flag and each new take clears it, so the second injection needs an
    // answer of its own. The sequence a19, q6, a19, q6 passes, while a19, q6, q4, q6 would fail at
    // the second take.
    for (size_t i = from; i < exchange.size(); ++i) {
        const std::string& e = exchange[i];
        if (e == "a19") answered = true;
        // Answers and polls are skipped before last is updated. A repeat with a poll in between,
        // such as q6, q5, q6, therefore still counts as one take.
        if (e.front() != 'q' || e == "q5") continue;
        order += e + " ";
        // A take sent again (its reply came late) is the same take.
        if (e == "q6" && last != "q6") {
            ++takes;
            EXPECT_TRUE(answered) << "take " << takes << ": " << order;
            answered = false;
        }
        last = e;
    }
    EXPECT_EQ(takes, 2) << order;
}

TEST_F(HTSampler, TheSamplersComplaintIsLoggedOnceAndItsCommandDropped) {
    HT300& sampler = Add();
    Linked(sampler);
    sampler.SetSampleInWork(0, true);
    {
        // The play answers while this thread runs, so its table of rejections is changed under its
        // lock. The entry makes it refuse command 19 once, with code 4.
        std::lock_guard<std::mutex> guard(play.lock);
        play.rejectOnce[19] = 4;
    }
    host.Gui([&] { sampler.Start(); });
    // The polls that follow give the sampler time to repeat the refused command, so a count of one
    // for 19 means that it was dropped and not merely that it was not repeated yet.
    ASSERT_TRUE(TickUntil([&] { return Count(19) == 1 && Count(5) >= 8; }));
    const std::string text = log.Utf8Text();
    const std::string line = "! Прибор Дозатор HT300 Команду невозможно выполнить";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // The second search begins one character past the first hit, so finding nothing means that the
    // line was logged once.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
    EXPECT_EQ(Count(19), 1);
}

TEST_F(HTSampler, StopPowerOnAndAnEmptyStart) {
    HT300& sampler = Add();
    Linked(sampler);
    // Nothing in work: a message and no change.
    CScriptedPrompt prompts;
    // While the scope lives, messages to the user land in prompts, where their texts can be
    // compared and no window waits for an answer.
    CPromptScope scope(&prompts);
    host.Gui([&] { sampler.Start(); });
    EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U("Ни одна из проб не помечена как рабочая.")});
    EXPECT_EQ(sampler.GetRunState(), 1);

    // Stop while the injection is awaited: 10 goes out and a later injection starts nothing.
    play.injectedMode = -1;
    // With injectedMode at -1 the play does not report an injection by itself. The run then stays
    // in state 7, waiting for the injection, until the test sets the mode.
    sampler.SetSampleInWork(2, true);
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 7; }));
    // Counted before Stop and compared as a difference, because a run may already have sent 10 on
    // its way to this state.
    const int tens = Count(10);
    host.Gui([&] { sampler.Stop(); });
    ASSERT_TRUE(TickUntil([&] { return Count(10) == tens + 1; }));
    play.Set(18);
    // Three further polls let the sampler see the injected mode set above. Without them the check
    // for no starts could pass simply because the mode had not been read yet.
    const int polls = Count(5);
    ASSERT_TRUE(TickUntil([&] { return Count(5) >= polls + 3; }));
    EXPECT_TRUE(Starts().empty());
    EXPECT_EQ(sampler.GetRunState(), 1);

    // Power-on: back to the start; the next reply starts the link again.
    const int links = Count(17);
    // The length is given explicitly because the message begins with a zero byte. Built from the
    // literal alone, the string would end at that byte and be empty. The nine bytes are the zero,
    // seven ones and the closing carriage return.
    instrument.Send(std::string("\0\1\1\1\1\1\1\1\r", 9));
    ASSERT_TRUE(TickUntil([&] { return Count(17) == links + 1 && sampler.GetRunState() == 1; }));
    // At least two, one for each link start: the link made at the beginning and the one after
    // power-on.
    EXPECT_GE(Count(2), 2);
}

TEST_F(HTSampler, DisconnectSendsTheStopAndAHangUpEndsTheLink) {
    HT300& sampler = Add();
    Linked(sampler);
    host.Gui([&] { sampler.Disconnect(); });
    EXPECT_FALSE(sampler.IsConnected());
    // The stop, command 2 with 0, written out as it goes over the line. This check therefore does
    // not depend on the Frame helper that the other tests compare with.
    ASSERT_TRUE(instrument.WaitForReceived("$020000000000120001\r\n"));

    // A pulled cable in the middle of a run.
    Linked(sampler);
    // Keeps the run waiting in state 7, so that the cable is pulled while an injection is pending
    // and not after the run has finished.
    play.injectedMode = -1;
    sampler.SetSampleInWork(0, true);
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 7; }));
    instrument.Hangup();
    ASSERT_TRUE(TickUntil([&] { return !sampler.IsConnected(); }));
    // The loss is raised as the device's fault, with its line, once the link is down.
    EXPECT_TRUE(Eventually([&] { return log.Utf8Text().find("не работает") != std::string::npos; }));
}

TEST_F(HTSampler, ASamplerFallingSilentMidSeriesEndsTheLinkOnceAndKeepsWhatWasDone) {
    // A series of three vials; the sampler stops answering after the second
    // injection. The HT300 starts the channels at its injection (and falls
    // silent as the third vial's parameters go out), the HT310L waits for
    // the instrument's own start (and falls silent once it was told to inject
    // the third vial).
    const std::vector<int> vials = {1, 4, 6};
    for (const int kind : {DeviceHT300, DeviceHT310L}) {
        const bool own = kind == DeviceHT310L;
        SCOPED_TRACE(own ? "HT310L" : "HT300");
        // The play outlives the pass and was left silent or changed by the previous one, so its
        // settings are all set again before a sampler is added.
        play.silent = false;
        play.silentAfterInjects = own ? 3 : 2;
        play.readyMode = own ? 1 : 15;
        play.injectedMode = own ? -1 : 18;
        HT300& sampler = own ? Add<HT310L>(kind) : Add();
        sampler.GetErrorList().SetAlarmTexts(&alarm);
        Linked(sampler);
        for (const int v : vials) {
            sampler.SetSampleName(v, wxString::Format(U("Проба %d"), v));
            sampler.SetSampleInWork(v, true);
        }
        // The channel that the first injector's mask selects. The HT310L pass records on it by
        // hand, in place of the start commands that the HT300 sends.
        CADCChannel& channel = *linked->GetChannel(0);
        const size_t mark = log.Utf8Text().size();
        // The peer served the other sampler before: its stops are not this one's.
        const std::string stop = Request(2, {0});
        const size_t stopsBefore = CountOf(instrument.Received(), stop);
        host.Gui([&] { sampler.Start(); });
        // Skipped for the HT300, which starts the channels itself. For the HT310L each round plays
        // the instrument: wait until the expected vial awaits its injection, start the recording,
        // see the sampler leave state 7, then stop the recording. Two rounds complete vials 1 and
        // 4 and leave vial 6 for the silence.
        for (int k = 0; own && k < 2; ++k) {
            ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 7 && sampler.GetCurrentIndex() == vials[k]; }));
            Start(channel, "Короткий");
            ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() != 7; }));
            host.Gui([&] { channel.StopRecording(true); });
            host.Drain();
        }
        ASSERT_TRUE(TickUntil([&] { return !sampler.IsConnected(); }));
        // Three requests without a reply (a second each on the clock), then
        // the stop said at disconnecting.
        ASSERT_TRUE(WaitUntil([&] { return CountOf(instrument.Received(), stop) > stopsBefore; }));
        // Three tries of the unanswered request plus the stop. The wait above is needed first,
        // since the sampler may already count as disconnected while the stop has not yet been read
        // by the peer.
        EXPECT_EQ(AskedInVain(instrument, "\r\n"), 3 + 1) << LogTail(instrument);

        // One line, the device's fault: the device, its port and file, the
        // time without an answer, where the series stood.
        const wxString full = LostLinkFault(sampler, mark);
        EXPECT_TRUE(full.Contains(U(" с. Серия остановлена на виале 6 «Проба 6», ввод 1 из 1; отметки виал не "
                                    "изменены. Прибор отключён. ")))
            << full;
        const std::string text = log.Utf8Text().substr(mark);
        // The log numbers devices from 1, so the sampler at index 0 is device 1. The count is
        // exactly one because the lost link must not be reported again for each missed reply.
        EXPECT_EQ(CountOf(text, "! Прибор 1 (" + sampler.GetDisplayName().utf8_string() + ") " + full.utf8_string()),
                  1u)
            << text;
        EXPECT_TRUE(alarm.GetDeviceText(0).Contains(Place())) << alarm.GetDeviceText(0);

        // The series stopped and the window says the sampler is not
        // connected; the two injections made, the marks as they were.
        EXPECT_EQ(sampler.GetRunState(), 1);
        EXPECT_EQ(HTLiveTexts::Of(sampler).runState, CSerialADC::NotConnectedText());
        for (const int v : vials) EXPECT_TRUE(sampler.IsSampleInWork(v)) << v;
        // The two kinds leave different traces of the same two injections: the HT300 its start
        // commands, and the HT310L the run windows of recordings started at the instrument.
        EXPECT_EQ(own ? host.RunWindows(channel).size() : Starts().size(), 2u);

        // The fault stays while time goes on, until the sampler connects again.
        for (int i = 0; i < 20; ++i) host.Advance(500);
        EXPECT_EQ(sampler.GetErrorList().GetFaults().size(), 1u);
        // The play must answer again before the sampler connects, or the new probe would fail like
        // the earlier requests.
        play.silent = false;
        play.silentAfterInjects = -1;
        // The fault and the alarm text go as soon as connecting begins, before any answer has
        // come. The checks therefore stand ahead of Linked.
        host.Gui([&] { sampler.BeginConnecting(); });
        EXPECT_TRUE(sampler.GetErrorList().GetFaults().empty());
        EXPECT_TRUE(alarm.GetDeviceText(0).empty());
        Linked(sampler);
        host.Gui([&] { sampler.EndConnecting(); });
        Clear();
    }
}

TEST_F(HTSampler, ASeriesStartsOnlyWithItsInstrumentThereAndStopsWhenItGoes) {
    // Refused, with what is missing and where to choose it; nothing is sent.
    struct Refusal {
        const char* what;
        std::function<void(HT300&)> set;
        std::function<wxString()> text;
    };
    const wxString where = U("в списке «Прибор» на странице «Основные настройки»");
    // Each case breaks one condition after the link is up. The expected text is a function and not
    // a string, because it asks the manager for device names that belong to the pass being run. In
    // the third case index 0 points the sampler at itself, a device that has no channels. In the
    // fourth, channel index 1 is "Канал 2" in the message.
    const Refusal refusals[] = {
        {"none", [](HT300& s) { s.GetUserConfig()->DeviceIndex = -1; },
         [&] {
             return U("Не выбран прибор, в который дозатор вводит пробы. Выберите его ") + where +
                    U(" и нажмите «Применить».");
         }},
        {"not connected", [this](HT300&) { host.Gui([&] { linked->Disconnect(); }); },
         [&] {
             return U("Прибор 2 (") + manager.GetDeviceName(1) +
                    U("), в который дозатор вводит пробы, не подключён. Подключите его или выберите другой прибор ") +
                    where + ".";
         }},
        {"a device without channels", [](HT300& s) { s.GetUserConfig()->DeviceIndex = 0; },
         [&] {
             return U("Прибор 1 (") + manager.GetDeviceName(0) +
                    U(") не записывает хроматограммы по каналам, которые дозатор запускает при вводе пробы. "
                      "Выберите ") +
                    where + U(" прибор, который их записывает, и отметьте его каналы.");
         }},
        {"a channel not in use", [this](HT300&) { linked->GetChannel(1)->SetInUse(false); },
         [&] {
             return U("Канал 2 прибора 2 (") + manager.GetDeviceName(1) +
                    U("), который дозатор запускает при вводе пробы, не используется. Включите его в окне "
                      "подключения прибора или снимите отметку этого канала на странице «Основные настройки».");
         }},
    };
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        HT300& sampler = Add();
        sampler.GetUserConfig()->Injectors = 2;  // both injectors: channels 1 and 2
        Linked(sampler);
        sampler.SetSampleInWork(2, true);
        // Called after Linked, so that the sampler is ready in every other respect and the refusal
        // can come only from the condition broken here.
        r.set(sampler);
        const size_t from = Mark();
        // The prompts are shared by the passes, so the new message is found by the growth of the
        // list.
        const size_t asked = prompts.Texts().size();
        host.Gui([&] { sampler.Start(); });
        ASSERT_EQ(prompts.Texts().size(), asked + 1);
        EXPECT_EQ(prompts.Texts().back(), U("Серия не запущена.\n") + r.text());
        EXPECT_EQ(sampler.GetRunState(), 1);
        const int polls = Count(5);
        // Two more polls give a command queued by mistake the time to go out before the counts are
        // compared with zero.
        ASSERT_TRUE(TickUntil([&] { return Count(5) >= polls + 2; }));
        EXPECT_EQ(Count(10, from) + Count(7, from) + Count(19, from), 0) << Sequence(from);
        Clear();
    }

    // The instrument disconnected during the series: the series stops at the
    // next reply, the sampler is told to stop, one line and the fault say
    // so; the injection made and the marks stay. A new series clears it.
    HT300& sampler = Add();
    sampler.GetErrorList().SetAlarmTexts(&alarm);
    Linked(sampler);
    for (const int v : {3, 5}) {
        sampler.SetSampleName(v, wxString::Format(U("Проба %d"), v));
        sampler.SetSampleInWork(v, true);
    }
    host.Gui([&] { sampler.Start(); });
    // Vial 3 has been injected and vial 5 is the current one, so the series is interrupted with
    // one injection done and one still to come.
    ASSERT_TRUE(TickUntil([&] { return Starts().size() == 1 && sampler.GetCurrentIndex() == 5; }));
    const size_t mark = log.Utf8Text().size();
    const size_t from = Mark();
    host.Gui([&] { linked->Disconnect(); });
    ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 1 && Count(10, from) >= 1; })) << Sequence(from);
    ASSERT_TRUE(WaitUntil([&] { return !sampler.GetErrorList().GetFaults().empty(); }));
    const std::vector<CErrorOne> faults = sampler.GetErrorList().GetFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].GetCode(), CSerialADC::kFaultLink);
    EXPECT_EQ(faults[0].GetFullText(),
              U("Ошибка связи. Прибор 2 (") + manager.GetDeviceName(1) +
                  U("), в который дозатор вводит пробы, отключён. Серия остановлена на виале 5 «Проба 5», ввод 1 из "
                    "1; отметки виал не изменены. Подключите прибор (или выберите другой) и запустите серию снова."));
    const std::string text = log.Utf8Text().substr(mark);
    EXPECT_EQ(CountOf(text, "Ошибка связи"), 1u) << text;
    EXPECT_FALSE(alarm.GetDeviceText(0).empty());
    // The instrument went away and not the sampler, so the sampler's own link stays up and a new
    // series needs no reconnecting of it.
    EXPECT_TRUE(sampler.IsConnected());
    EXPECT_TRUE(sampler.IsSampleInWork(3));
    EXPECT_TRUE(sampler.IsSampleInWork(5));
    EXPECT_EQ(Starts().size(), 1u);
    ASSERT_EQ(host.Gui([&] { return linked->Connect(); }), ConnectOk);
    host.Gui([&] { sampler.Start(); });
    EXPECT_TRUE(sampler.GetErrorList().GetFaults().empty());
    EXPECT_TRUE(alarm.GetDeviceText(0).empty());
    // One start from the interrupted series and two from the new one, which begins again at vial 3
    // because both marks were kept: 1 + 2 = 3.
    ASSERT_TRUE(TickUntil([&] { return Starts().size() == 3 && sampler.GetRunState() == 1; }));
}

TEST_F(HTSampler, DisconnectReleasesAStartCommandInFlight) {
    HT300& sampler = Add();
    Linked(sampler);
    sampler.SetSampleInWork(0, true);
    // The main window is busy when the start command comes and disconnects the sampler instead.
    play.injectedMode = -1;
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 7; }));
    std::atomic<bool> disconnected{false};
    // Posted before the mode is set, so the window thread is already occupied when the start
    // command arrives. The task waits until that command is queued behind it and then disconnects,
    // which fixes an order that would otherwise depend on timing.
    host.PostToGui([&] {
        while (host.PendingTasks() == 0) std::this_thread::yield();
        sampler.Disconnect();
        disconnected = true;
    });
    play.Set(18);
    ASSERT_TRUE(Eventually([&] { return disconnected.load(); }));
    // Lets the queued start command run its course, so that the check below covers it too.
    host.Drain();
    EXPECT_TRUE(Starts().empty());
    EXPECT_FALSE(sampler.IsConnected());
}

// The link is the one thing asserted here. The test is about three threads touching the sampler
// together: the window thread starts, stops and changes settings, the reader handles replies, and
// this thread reads the status and the sample name.
TEST_F(HTSampler, WindowThreadAndReaderMeetWithoutARace) {
    HT300& sampler = Add();
    for (int round = 0; round < 5; ++round) {
        Linked(sampler);
        sampler.SetSampleInWork(round % 3, true);
        for (int i = 0; i < 10; ++i) {
            // Even rounds start and odd rounds stop, and both then change the settings in the same
            // task.
            host.Gui([&] {
                if (i % 2)
                    sampler.Stop();
                else
                    sampler.Start();
                // A settings page applied while the run goes on.
                sampler.WithConfig([&](HT300UserConfig& config) {
                    // Over four rounds the bit goes on for injector 0, on for injector 1, off for
                    // 0 and off for 1, so a run can meet the masks in different combinations.
                    config.SetChannelBit(i % 2, 2, i % 4 < 2);
                    config.Repeat = 1 + i % 2;
                    config.IntStandartVial = i;
                    config.SetSampleVolume(1.0 + i);
                    config.HandWashCount = i;
                });
                sampler.QueueCommand(11);
            });
            host.Advance(300);
            (void)sampler.GetCurrentSampleName();
            (void)sampler.GetStatus();
        }
        host.Gui([&] { sampler.Disconnect(); });
    }
}

TEST_F(HTSampler, TheHT310LWaitsForTheInstrumentsOwnStart) {
    HT310L& sampler = Add<HT310L>(DeviceHT310L);
    play.readyMode = 1;
    play.injectedMode = -1;
    HT300UserConfig& config = *sampler.GetUserConfig();
    config.SetSampleVolume(2.34);
    config.ISOENAB = 1;
    config.CLNCOUNT = 0x52;  // 2 before, 5 after
    Linked(sampler);
    // The HT310L holds volumes in tenths, so 2.34 becomes 23 and the second decimal is dropped.
    // The same 23 appears in the parameter block below.
    EXPECT_EQ(config.VOLSAMP, 23);
    sampler.SetSampleInWork(0, true);
    host.Gui([&] { sampler.Start(); });
    ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 7; }));
    // The HT310L polls with 12 and does not use 5, the command that the HT300 tests count.
    EXPECT_GT(Count(12), 0);
    EXPECT_EQ(Count(5), 0);
    // Command 19 as a whole: the block with 10.0 ul of syringe held as 100.
    const std::vector<int> expected = {9,   0x40, 0x25, 0, 0, 0,  0,  0, 0x55, 0x11, 0, 100, 0, 100, 0,
                                       23,  0,    0,    0, 100, 23, 59, 0, 0,    9,    0, 0,   0, 100};
    std::string params;
    // Later matches overwrite earlier ones, so the last command 19 sent is the one compared. If
    // none was sent, the string stays empty and the comparison fails.
    for (const std::string& r : instrument.Script().Requests())
        if (CommandOf(r) == 19) params = r;
    EXPECT_EQ(params, Frame(19, 0, 0, expected, true));
    // The instrument starts its channel itself; no start command ever.
    Start(*linked->GetChannel(0), "Короткий");
    // The start of the recording tells the sampler that the injection was made. With one vial and
    // one injection the run is then over.
    ASSERT_TRUE(TickUntil([&] { return sampler.GetRunState() == 1; }));
    EXPECT_TRUE(Starts().empty());
}

// The HT310L holds tenths and the HT300 hundredths, and both drop digits on the way in. For the
// HT310L 2.34 is held as 23, but 150.4 as 1500 and not 1504, so the larger volume loses its
// tenths.
TEST(HT310LConfig, UnitsAndTheManualWash) {
    HT310LUserConfig c;
    const struct {
        double in;
        int held;
        double shown;
    } volumes[] = {{2.34, 23, 2.3}, {150.4, 1500, 150.0}, {100.0, 1000, 100.0}};
    for (const auto& v : volumes) {
        c.SetSampleVolume(v.in);
        EXPECT_EQ(c.VOLSAMP, v.held) << v.in;
        EXPECT_DOUBLE_EQ(c.GetSampleVolume(), v.shown) << v.in;
    }
    c.SetHandWashVolume(12.7);
    c.HandWashSolvent = 2;
    c.HandWashCount = 3;
    // The volume of 12.7 is cut to 12 and sent in tenths as 120, which is 0x0078 with the high
    // byte first. The solvent goes ahead of it and the count behind it.
    EXPECT_EQ(HT310LHandWash(c), (std::vector<uint8_t>{2, 0x00, 0x78, 3, 0}));
    HT300UserConfig h;
    h.SetSampleVolume(2.34);
    // The value is cut to one decimal before scaling: 2.34 becomes 2.3 and then 230, not 234.
    EXPECT_EQ(h.VOLSAMP, 230);
    h.SetSampleVolume(150.4);
    EXPECT_EQ(h.VOLSAMP, 15000);
}

TEST_F(HTSampler, RegistryValuesAndFortyNamesSurviveLoadLinkAndSave) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the text that setlocale returns may be overwritten by the next call,
    // and it is needed again at the end.
    const std::string old = saved ? saved : "C";
    // This locale writes a decimal comma. The volume must still be stored with a point, or a file
    // written under one locale could not be read under another.
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    HT300& sampler = Add();
    HT300UserConfig& c = *sampler.GetUserConfig();
    c.IntStandartVial = 7, c.PredSolvent = 1, c.PostSolvent = 2, c.HandWashSolvent = 3, c.HandWashCount = 4;
    c.SetHandWashVolume(12.7);
    // Masks for a four-channel instrument: 5 is bits 0 and 2, the first and third channels, and 10
    // is bits 1 and 3, the second and fourth.
    c.DeviceIndex = 1, c.StartChannelBits[0] = 5, c.StartChannelBits[1] = 10, c.Repeat = 2;
    c.AspSpeed = 250, c.BUBBLE = 0x34, c.CLNCOUNT = 0x56, c.CLNMODE = 0x21, c.CLNSAMP = 1, c.EjeSpeed = 300;
    c.ISAir = 11, c.ISMode = 1, c.ISOENAB = 1, c.ISSolv = 120, c.POSTIME = 4, c.PRETIME = 6, c.PREVOL = 700;
    c.VOLAIR = 12, c.VOLFILL = 800, c.VOLSAMP = 900;
    play.tray = 0x40;
    Linked(sampler, 40);
    for (int i = 0; i < 40; ++i) {
        sampler.SetSampleName(i, wxString::Format(U("Проба-%d"), i));
        sampler.SetSampleInWork(i, i % 3 == 0);
    }
    c.Injectors = 3;
    DisconnectAll(manager);
    ASSERT_TRUE(manager.SaveDevices());
    {
        CRegKey key;
        ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(0)));
        wxString text;
        RegReadString(text, key, "HandWashVolume");
        EXPECT_EQ(text, "12.700000");
    }
    // Loaded, linked to a tray of 10 (the rest hidden), saved, loaded again.
    play.tray = 0x10;
    // The first pass loads what was saved with 40 entries, links to the smaller tray and saves.
    // The second loads that result, which shows whether the 30 hidden entries were written back.
    for (int pass = 0; pass < 2; ++pass) {
        CSamplerManager again(&store);
        again.Load();
        auto* loaded = dynamic_cast<HT300*>(again.GetDevice(0));
        ASSERT_NE(loaded, nullptr);
        const HT300UserConfig& l = *loaded->GetUserConfig();
        EXPECT_EQ(std::make_tuple(l.IntStandartVial, l.PredSolvent, l.PostSolvent, l.HandWashSolvent, l.HandWashCount,
                                  l.DeviceIndex, l.StartChannelBits[0], l.StartChannelBits[1], l.Injectors, l.Repeat),
                  std::make_tuple(7, 1, 2, 3, 4, 1, 5, 10, 3, 2));
        // Hundredths here, so 12.7 is 1270. The fraction has survived being stored as text under
        // the decimal comma.
        EXPECT_EQ(l.HandWashUnits(), 1270);
        EXPECT_EQ(std::make_tuple(l.AspSpeed, l.BUBBLE, l.CLNCOUNT, l.CLNMODE, l.CLNSAMP, l.EjeSpeed, l.ISAir, l.ISMode,
                                  l.ISOENAB, l.ISSolv, l.POSTIME, l.PRETIME, l.PREVOL, l.VOLAIR, l.VOLFILL, l.VOLSAMP),
                  std::make_tuple(250, 0x34, 0x56, 0x21, 1, 300, 11, 1, 1, 120, 4, 6, 700, 12, 800, 900));
        if (pass == 0) {
            loaded->SetMessageLog(&log.log);
            const size_t from = Mark();
            ASSERT_EQ(host.Gui([&] { return loaded->Connect(); }), ConnectOk);
            ASSERT_TRUE(TickUntil([&] { return Count(17, from) >= 1 && Count(5, from) >= 1; }));
            EXPECT_EQ(loaded->GetSampleCount(), 10);
            host.Gui([&] { loaded->Disconnect(); });
            ASSERT_TRUE(again.SaveDevices());
        } else {
            loaded->GetUserConfig()->Injectors = 0;
            EXPECT_EQ(loaded->GetSampleCount(), 10);
            for (int i = 0; i < 10; ++i) EXPECT_EQ(loaded->GetSampleName(i), wxString::Format(U("Проба-%d"), i));
            CRegKey key;
            ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(0)));
            // Read straight from the registry, because the loaded sampler shows ten entries and
            // cannot vouch for the rest.
            for (int i = 0; i < 40; ++i) {
                wxString text;
                RegReadString(text, key, wxString::Format("SampleName_%d", i));
                EXPECT_EQ(text, wxString::Format(U("Проба-%d"), i));
                // The default of 9 is neither 0 nor 1, so a value missing from the registry fails
                // the comparison and does not pass for an unmarked sample.
                EXPECT_EQ(RegReadDword(key, wxString::Format("SampleUse_%d", i), 9), i % 3 == 0 ? 1u : 0u);
            }
        }
        again.SaveAndDeleteDevices();
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST_F(HTSampler, TheRunStartsItsOwnInstrumentWhereverTheDeviceListPutsIt) {
    // The list the device list dialog changes: a device ahead of the
    // sampler (0), the sampler (1) and its instrument (2).
    CSerialADC* ahead = manager.AddDevice(DeviceDemo);
    ASSERT_NE(ahead, nullptr);
    HT300& sampler = Add();
    sampler.GetUserConfig()->DeviceIndex = 2;
    std::vector<int> ids;
    // Receives the raw command ids, which carry the device and the channel. The ids are kept under
    // the lock because the waiting thread reads them while the run goes on.
    manager.SetCommandSink([&](int id) {
        std::lock_guard<std::mutex> guard(startedLock);
        ids.push_back(id);
    });
    const auto runOnce = [&] {
        sampler.SetSampleInWork(4, true);
        // Taken before Start, so that a start of an earlier run does not satisfy the wait.
        const size_t before = ids.size();
        host.Gui([&] { sampler.Start(); });
        return TickUntil([&] {
            std::lock_guard<std::mutex> guard(startedLock);
            return ids.size() > before && sampler.GetRunState() == 1;
        });
    };
    const auto last = [&] {
        std::lock_guard<std::mutex> guard(startedLock);
        return ids.empty() ? 0 : ids.back();
    };
    // Removing the device ahead moves the sampler to 0 and its instrument to 1. The stored link
    // has to follow from 2 to 1, and the id below shows that it did.
    ASSERT_TRUE(host.Gui([&] { return manager.RemoveDevice(0); }));
    Linked(sampler);
    ASSERT_TRUE(runOnce());
    // A record command is the base plus eight per device plus the channel, so device 1 and channel
    // 0 give the base plus 8.
    EXPECT_EQ(last(), cmd::ID_CHANNEL_RECORD + 1 * 8 + 0);
    // The instrument moves ahead of the sampler.
    ASSERT_TRUE(host.Gui([&] { return manager.MoveDeviceUp(1); }));
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(last(), cmd::ID_CHANNEL_RECORD + 0 * 8 + 0);
    // The instrument goes: the link is cleared, and a run without an
    // instrument is refused.
    const size_t mark = log.Utf8Text().size();
    ASSERT_TRUE(host.Gui([&] { return manager.RemoveDevice(0); }));
    EXPECT_EQ(sampler.GetUserConfig()->DeviceIndex, -1);
    // Both numbers are 1 for different reasons. The sampler is named by its place after the
    // removal, and the instrument by the place it had before.
    EXPECT_EQ(CountOf(log.Utf8Text().substr(mark),
                      "* Прибор 1: связанный прибор 1 (Демо АЦП) удалён из списка приборов, связь с ним снята"),
              1u)
        << log.Utf8Text().substr(mark);
    const size_t before = ids.size();
    sampler.SetSampleInWork(4, true);
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    host.Gui([&] { sampler.Start(); });
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_TRUE(prompts.Texts()[0].Contains(U("Не выбран прибор, в который дозатор вводит пробы.")))
        << prompts.Texts()[0];
    // Further polls show that the link still works after the refusal, and they leave time for a
    // start that should not come.
    const int polls = Count(5);
    ASSERT_TRUE(TickUntil([&] { return Count(5) >= polls + 3; }));
    EXPECT_EQ(sampler.GetRunState(), 1);
    EXPECT_EQ(ids.size(), before);
}

// A device without a name of its own is listed under the name of its kind, and a named one under
// its name. Both are preceded by their number counted from 1.
TEST_F(HTSampler, DeviceChoicesNameEveryDevice) {
    Add();
    linked->SetName(U("ГХ-2"));
    EXPECT_EQ(samplers::DeviceChoiceTexts(manager),
              (std::vector<wxString>{U("Прибор 1 (Дозатор HT300)"), U("Прибор 2 (ГХ-2)")}));
}

TEST(HTSamplers, Kinds) {
    CDeviceKinds kinds;
    RegisterHTSamplers(kinds);
    EXPECT_EQ(kinds.GetKinds(), (std::vector<int>{DeviceHT300, DeviceHT310L}));
    EXPECT_EQ(kinds.GetName(DeviceHT300), U("Дозатор HT300"));
    // The samplers do not record chromatograms themselves, which is why a run needs a linked
    // instrument.
    EXPECT_FALSE(kinds.Records(DeviceHT310L));
    EXPECT_EQ(kinds.Create(DeviceHT310L)->GetKind(), DeviceHT310L);
}

}  // namespace
