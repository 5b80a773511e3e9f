// The HT200H autosampler against a sampler played on a pseudo-terminal,
// linked to a four-channel test instrument: the link start and polls, a
// start in series and one-vial loading with its commands byte for byte,
// injections counted from the status replies, the run's faults, a pulled
// cable, the registry values and the sample table.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/Prompt.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceKinds.h"
#include "samplers/SamplerTest.h"
#include "samplers/ht200/HT200Pages.h"

namespace {

using namespace sampler_test;

// The sampler's side: every request answered with its device status and flags;
// the status reply carries the injection counter and the vial under the needle.
struct CSamplerPlay {
    std::mutex lock;
    std::condition_variable released;
    bool holdPoll = false;  // the next status reply waits until Release
    bool held = false;      // a status reply is waiting
    int status = 13;
    int flags = 0;
    int counter = 5;
    int vialCode = 0;
    int syringeKind = 1;
    std::map<int, int> rejectOnce;  // command -> error byte 1 of its next reply
    std::set<int> dropOnce;         // commands whose next reply never comes
    bool silent = false;            // no reply at all

    std::string Answer(std::string_view request) {
        std::unique_lock<std::mutex> guard(lock);
        const int command = CommandOf(request);
        if (command == 1 && holdPoll) {
            held = true;
            released.wait(guard, [this] { return !holdPoll; });
            held = false;
        }
        if (dropOnce.erase(command) || silent) return {};
        int errors = 0;
        if (auto it = rejectOnce.find(command); it != rejectOnce.end()) {
            errors = it->second;
            rejectOnce.erase(it);
        }
        std::vector<int> data;
        if (command == 1) {
            data.assign(27, 0);
            data[0] = counter >> 8, data[1] = counter & 0xFF;
            data[12] = vialCode, data[14] = 80, data[15] = 90, data[24] = 1, data[25] = 2, data[26] = 3;
        }
        if (command == 3) data = {7, 2, 'V', '2', '.', '0', '5'};
        if (command == 17) data = {1, 0, syringeKind};
        return Frame(command, errors, status, data, false, flags);
    }
    template <class F>
    void With(F f) {
        std::lock_guard<std::mutex> guard(lock);
        f(*this);
    }
    void Release() {
        With([](CSamplerPlay& p) { p.holdPoll = false; });
        released.notify_all();
    }
};

wxString Name(int i) { return wxString::Format(U("Проба №%d"), i); }

class HT200Sampler : public SerialSamplerTest<CSamplerPlay> {
protected:
    // The sampler (device 0, on the fake's port, loading as given) and the
    // instrument (device 1) with its channels in use; channels 0 and 2 linked.
    HT200& Add(int loading = 1) {
        HT200& sampler = AddSampler<HT200>(DeviceHT200);
        HT200::HT200Params p = sampler.GetParams();
        p.DeviceIndex = 1;
        p.StartChannelBits = 5;
        p.Zagruzka = loading;
        sampler.SetParams(p);
        for (int i = 0; i < HT200::kSamples; ++i) sampler.SetSampleName(i, Name(i));
        return sampler;
    }
    // Connected and idle in mode 1 after a status poll.
    void Linked(HT200& sampler) {
        const size_t from = Mark();
        ASSERT_EQ(host.Gui([&] { return sampler.Connect(); }), ConnectOk);
        ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 1 && Count(1, from) >= 1; }));
    }
    void Waiting(HT200& sampler, std::initializer_list<int> positions) {
        for (const int i : positions) sampler.SetSampleStatus(i, HT200::kWaiting);
    }
    // The requests since a mark without the status polls, each repeat once: a
    // request whose reply the reader has not taken within its time goes out
    // again, which the test's fast clock can bring about on a loaded machine.
    std::vector<std::string> Commands(size_t from) {
        const auto requests = instrument.Script().Requests();
        std::vector<std::string> out;
        for (size_t i = from; i < requests.size(); ++i)
            if (CommandOf(requests[i]) != 1 && (out.empty() || out.back() != requests[i])) out.push_back(requests[i]);
        return out;
    }
    // One more injection counted by the sampler; waits until the driver has
    // handled it: the channels started, then the sample left behind.
    void Inject(HT200& sampler, size_t startsBefore) {
        const int current = sampler.GetCurrentSample();
        play.With([](CSamplerPlay& p) { ++p.counter; });
        ASSERT_TRUE(TickUntil([&] {
            return (Starts().size() >= startsBefore + 2 && sampler.GetCurrentSample() != current) ||
                   sampler.GetMode() == 1;
        }));
    }
};

// Each syringe kind on a sampler of its own: the requests of one link are
// never mixed with what a link before it still had on its way.
class HT200LinkStart : public HT200Sampler, public ::testing::WithParamInterface<int> {};

TEST_P(HT200LinkStart, TheLinkStartsWithItsCommandsAndThenPolls) {
    const int kind = GetParam();
    play.syringeKind = kind;
    HT200& sampler = Add();
    const size_t from = Mark();
    Linked(sampler);
    ASSERT_TRUE(TickUntil([&] { return Count(1, from) >= 3; }));
    const auto requests = instrument.Script().Requests();
    EXPECT_EQ(requests[from], Request(3));
    std::vector<std::string> firsts;
    for (size_t i = from + 1; i < requests.size(); ++i)
        if (std::find(firsts.begin(), firsts.end(), requests[i]) == firsts.end()) firsts.push_back(requests[i]);
    EXPECT_EQ(firsts, (std::vector<std::string>{Request(2, {1}), Request(3), Request(10, {0}), Request(17),
                                                Request(1)}));
    const HT200::Status s = sampler.GetStatus();
    EXPECT_EQ(s.version, "V2.05");
    EXPECT_EQ(std::make_tuple(s.ident[0], s.ident[1], s.counter, s.ovenTemp, s.syringeTemp, s.hoursLeft,
                              s.minutesLeft, s.secondsLeft, s.deviceStatus),
              std::make_tuple(7, 2, 5, 80, 90, 1, 2, 3, 13));
    EXPECT_EQ(sampler.GetMaxDoseVolume(), kind == 1 ? 4.5 : 2.2);
}

INSTANTIATE_TEST_SUITE_P(SyringeKinds, HT200LinkStart, ::testing::Values(1, 2));

TEST_F(HT200Sampler, ASeriesRunSendsItsStepsAndStartsTheChannelsPerInjection) {
    HT200& sampler = Add();
    Linked(sampler);
    Waiting(sampler, {0, 1, 2, 3, 8, 9});
    const size_t from = Mark();
    EXPECT_TRUE(host.Gui([&] { return sampler.Start(); }));
    EXPECT_EQ(sampler.GetSampleStatusText(0), U("Анализ"));
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 6 && Count(8, from) >= 1; })) << Sequence(from);
    const std::vector<int> block = {9, 0, 1, 40, 40, 0, 1, 0, 0, 0, 0, 0, 0, 0,    0,    0,
                                    100, 0, 100, 0x41, 0, 1, 0, 0, 0x27, 0x10, 0x27, 0x10, 0, 0};
    EXPECT_EQ(Commands(from), (std::vector<std::string>{Request(7, {0, 0, 0, 0, 0, 0, 40, 40, 0, 0, 0}),
                                                         Request(10, {0}), Request(19, block),
                                                         Request(21, {0, 0, 3, 0x90}), Request(21, {1, 20, 21, 0x90}),
                                                         Request(8, {0, 1})}));

    // A counter that stays or falls starts nothing.
    play.With([](CSamplerPlay& p) { p.counter = 3; });
    size_t polls = Mark();
    ASSERT_TRUE(TickUntil([&] { return Count(1, polls) >= 4; }));
    EXPECT_TRUE(Starts().empty());
    EXPECT_EQ(sampler.GetCurrentSample(), 0);

    const int codes[] = {0, 1, 2, 3, 20, 21};
    const int order[] = {0, 1, 2, 3, 8, 9};
    for (int k = 0; k < 6; ++k) {
        Inject(sampler, Starts().size());
        const auto s = Starts();
        ASSERT_EQ(s.size(), 2u * (k + 1));
        EXPECT_EQ(s[2 * k], (Started{0, 1, codes[k], Name(order[k])}));
        EXPECT_EQ(s[2 * k + 1], (Started{2, 1, codes[k], Name(order[k])}));
        EXPECT_EQ(sampler.GetSampleStatusText(order[k]), U("Завершён"));
        if (k < 5) {
            EXPECT_EQ(sampler.GetSampleStatusText(order[k + 1]), U("Анализ"));
        }
    }
    EXPECT_EQ(sampler.GetMode(), 1);
}

TEST_F(HT200Sampler, SeventeenRunsRefuseASeriesButNotOneVialLoading) {
    for (const int loading : {1, 0}) {
        SCOPED_TRACE(loading);
        HT200& sampler = Add(loading);
        Linked(sampler);
        for (int i = 0; i < 17; ++i) sampler.SetSampleStatus(2 * i, HT200::kWaiting);
        CScriptedPrompt prompts;
        CPromptScope scope(&prompts);
        const size_t from = Mark();
        const bool started = host.Gui([&] { return sampler.Start(); });
        if (loading == 1) {
            EXPECT_FALSE(started);
            EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U("Количество рабочих виал слишком велико.\nУменьшите "
                                                               "количество виал или расставьте их по порядку без "
                                                               "промежутков.")});
            ASSERT_TRUE(TickUntil([&] { return Count(1, from) >= 3; }));
            EXPECT_EQ(Commands(from), std::vector<std::string>{});
            EXPECT_EQ(sampler.GetMode(), 1);
        } else {
            EXPECT_TRUE(started);
            ASSERT_TRUE(TickUntil([&] { return Count(9, from) >= 1 && sampler.GetMode() == 6; })) << Sequence(from);
            EXPECT_EQ(Commands(from).back(), Request(9, {9, 0, 0, 0, 0})) << Sequence(from);
            // The next vial (index 2, code 02) goes out with the next 9.
            Inject(sampler, 0);
            const std::string nextVial = Request(9, {9, 2, 0, 0, 0});
            ASSERT_TRUE(TickUntil([&] { return Commands(from).back() == nextVial && sampler.GetMode() == 6; }))
                << Sequence(from);
            std::vector<std::string> nines = Commands(from);
            const auto notNine = [](const std::string& r) { return CommandOf(r) != 9; };
            nines.erase(std::remove_if(nines.begin(), nines.end(), notNine), nines.end());
            EXPECT_EQ(nines, (std::vector<std::string>{Request(9, {9, 0, 0, 0, 0}), nextVial})) << Sequence(from);
            EXPECT_EQ(Starts().size(), 2u);
        }
        Clear();
    }
}

TEST_F(HT200Sampler, AReplyOnItsWayAtTheStartLeavesTheParametersFirst) {
    // A status reply still to come when one-vial loading starts: the
    // injection command follows the start's commands all the same.
    HT200& sampler = Add(0);
    Linked(sampler);
    Waiting(sampler, {4});
    play.With([](CSamplerPlay& p) { p.holdPoll = true; });
    host.Advance(1100);  // the next poll is due, and then the clock stands
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(play.lock);
        return play.held;
    }));
    const size_t from = Mark();
    ASSERT_TRUE(host.Gui([&] { return sampler.Start(); }));
    play.Release();
    ASSERT_TRUE(TickUntil([&] { return Count(9, from) >= 1; })) << Sequence(from);
    std::vector<int> order;
    for (const std::string& r : Commands(from)) order.push_back(CommandOf(r));
    EXPECT_EQ(order, (std::vector<int>{7, 10, 19, 9})) << Sequence(from);
    EXPECT_EQ(Commands(from).back(), Request(9, {9, 10, 0, 0, 0}));
}

TEST_F(HT200Sampler, FaultsEndOrRestartTheRun) {
    // A missing first vial in one-vial loading, and the vial or evaporator out of place.
    struct Case {
        int flags;
        int mode;
        const char* first;
    };
    for (const Case c : {Case{0x10, 7, "Нет виалы"}, Case{0x04, 8, "Анализ"}}) {
        SCOPED_TRACE(c.flags);
        HT200& sampler = Add(0);
        Linked(sampler);
        Waiting(sampler, {0, 5});
        ASSERT_TRUE(host.Gui([&] { return sampler.Start(); }));
        ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 6; }));
        const size_t from = Mark();
        play.With([&](CSamplerPlay& p) { p.flags = c.flags; });
        ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == c.mode && Count(10, from) >= 1; })) << Sequence(from);
        EXPECT_EQ(sampler.GetCurrentSample(), -1);
        if (c.mode == 7) {
            EXPECT_EQ(sampler.GetSampleStatusText(0), U(c.first));
            EXPECT_NE(log.Utf8Text().find("! HT200H - Нет Виалы 0"), std::string::npos);
        }
        EXPECT_EQ(sampler.GetSampleStatusText(5), U("Ожидание"));
        EXPECT_TRUE(Starts().empty());
        play.With([](CSamplerPlay& p) { p.flags = 0; });
        Clear();
    }

    HT200& sampler = Add();
    Linked(sampler);
    Waiting(sampler, {0});
    // The sampler cannot do 7: the rest of the start is dropped.
    play.With([](CSamplerPlay& p) { p.rejectOnce[7] = 4; });
    size_t from = Mark();
    ASSERT_TRUE(host.Gui([&] { return sampler.Start(); }));
    ASSERT_TRUE(TickUntil([&] { return Count(1, from) >= 4; }));
    EXPECT_EQ(Commands(from).front(), Request(7, {0, 0, 0, 0, 0, 0, 40, 40, 0, 0, 0}));
    EXPECT_EQ(Count(10, from) + Count(19, from), 0);
    EXPECT_NE(log.Utf8Text().find("! HT200H - Команду невозможно выполнить"), std::string::npos);

    // A lost reply is reported and its command goes out again, before any
    // poll, until answered. (The drop is set before the stop: the reader may
    // send the stop's 10 at once, a poll already due before it.)
    play.With([](CSamplerPlay& p) { p.dropOnce.insert(10); });
    from = Mark();
    host.Gui([&] { sampler.Stop(); });
    // The requests from the first 10 up to the first poll after it.
    const auto untilPoll = [&] {
        const std::vector<int> sent = Sent(from);
        const auto first = std::find(sent.begin(), sent.end(), 10);
        const auto poll = std::find(first, sent.end(), 1);
        return poll == sent.end() ? std::vector<int>() : std::vector<int>(first, poll);
    };
    ASSERT_TRUE(TickUntil([&] { return !untilPoll().empty(); })) << Sequence(from);
    const std::vector<int> tens = untilPoll();
    EXPECT_GE(tens.size(), 2u) << Sequence(from);
    EXPECT_EQ(std::count(tens.begin(), tens.end(), 10), static_cast<long>(tens.size())) << Sequence(from);
    EXPECT_NE(log.Utf8Text().find("! HT200H - Нет ответа от дозатора за 1000 мсек"), std::string::npos);

    // Power-on in a run: initialisation, then idle after the next reply.
    ASSERT_TRUE(host.Gui([&] { return sampler.Start(); }));
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 6; }));
    from = Mark();
    instrument.Send(std::string("\0\1\1\1\1\1\1\1\r", 9));
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 1 && Count(17, from) >= 1; }));
    EXPECT_NE(log.Utf8Text().find("! HT200H - Неожиданное сообщение от дозатора, о том, что он только что включен."),
              std::string::npos);
}

TEST_F(HT200Sampler, APulledCableDisconnectsAndTheLinkedRunGoesOn) {
    HT200& sampler = Add();
    Linked(sampler);
    Waiting(sampler, {0, 1});
    ASSERT_TRUE(host.Gui([&] { return sampler.Start(); }));
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 6; }));
    Start(*linked->GetChannel(1), "Короткий");
    ASSERT_TRUE(TickUntil([&] { return linked->GetChannel(1)->IsRecording(); }));
    instrument.Hangup();
    ASSERT_TRUE(TickUntil([&] { return !sampler.IsConnected(); }));
    EXPECT_TRUE(linked->IsConnected());
    EXPECT_TRUE(linked->GetChannel(1)->IsRecording());
}

TEST_F(HT200Sampler, ASamplerFallingSilentMidSeriesEndsTheLinkOnceAndKeepsTheDoneVials) {
    HT200& sampler = Add();
    sampler.GetErrorList().SetAlarmTexts(&alarm);
    Linked(sampler);
    Waiting(sampler, {0, 1, 2});
    ASSERT_TRUE(host.Gui([&] { return sampler.Start(); }));
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 6; }));
    Inject(sampler, 0);
    ASSERT_EQ(sampler.GetSampleStatus(0), HT200::kDone);
    const size_t mark = log.Utf8Text().size();
    play.With([](CSamplerPlay& p) { p.silent = true; });
    ASSERT_TRUE(TickUntil([&] { return !sampler.IsConnected(); }));
    // Three requests without a reply, a second each on the clock (in mode 6
    // each goes again at once).
    EXPECT_EQ(AskedInVain(instrument, "\r\n"), 3);
    const wxString full = LostLinkFault(sampler, mark);
    EXPECT_TRUE(full.Contains(U(" с. Серия остановлена: завершено виал: 1, ожидают анализа: 2. Прибор отключён. ")))
        << full;
    const std::string text = log.Utf8Text().substr(mark);
    EXPECT_EQ(CountOf(text, "! HT200H - Нет ответа от дозатора за 1000 мсек"), 3u) << text;
    EXPECT_TRUE(alarm.GetDeviceText(0).Contains(Place()));
    // The vial injected stays done, the one in analysis waits again.
    EXPECT_EQ(sampler.GetSampleStatus(0), HT200::kDone);
    EXPECT_EQ(sampler.GetSampleStatus(1), HT200::kWaiting);
    EXPECT_EQ(sampler.GetSampleStatus(2), HT200::kWaiting);
    EXPECT_EQ(sampler.GetMode(), 1);
    EXPECT_EQ(HT200LiveTexts::Of(sampler).mode, CSerialADC::NotConnectedText());
    EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(HT200Sampler, ASeriesStartsOnlyWithItsInstrumentConnectedAndStopsWhenItGoes) {
    HT200& sampler = Add();
    Linked(sampler);
    Waiting(sampler, {0, 1});
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    host.Gui([&] { linked->Disconnect(); });
    EXPECT_FALSE(host.Gui([&] { return sampler.Start(); }));
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_EQ(prompts.Texts()[0], U("Серия не запущена.\nПрибор 2 (") + manager.GetDeviceName(1) +
                                      U("), в который дозатор вводит пробы, не подключён. Подключите его или выберите "
                                        "другой прибор в списке «Прибор» на странице «Основные настройки»."));
    EXPECT_EQ(sampler.GetMode(), 1);
    EXPECT_EQ(sampler.GetSampleStatus(0), HT200::kWaiting);

    // Gone during the series: stopped at the next reply, the sampler told to stop.
    ASSERT_EQ(host.Gui([&] { return linked->Connect(); }), ConnectOk);
    ASSERT_TRUE(host.Gui([&] { return sampler.Start(); }));
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 6; }));
    Inject(sampler, 0);
    const size_t mark = log.Utf8Text().size();
    const size_t from = Mark();
    host.Gui([&] { linked->Disconnect(); });
    ASSERT_TRUE(TickUntil([&] { return sampler.GetMode() == 1 && Count(10, from) >= 1; })) << Sequence(from);
    ASSERT_TRUE(WaitUntil([&] { return !sampler.GetErrorList().GetFaults().empty(); }));
    const std::vector<CErrorOne> faults = sampler.GetErrorList().GetFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].GetFullText(),
              U("Ошибка связи. Прибор 2 (") + manager.GetDeviceName(1) +
                  U("), в который дозатор вводит пробы, отключён. Серия остановлена: завершено виал: 1, ожидают "
                    "анализа: 1. Подключите прибор (или выберите другой) и запустите серию снова."));
    EXPECT_EQ(CountOf(log.Utf8Text().substr(mark), "Ошибка связи"), 1u);
    EXPECT_EQ(sampler.GetSampleStatus(0), HT200::kDone);
    EXPECT_EQ(sampler.GetSampleStatus(1), HT200::kWaiting);
    EXPECT_TRUE(sampler.IsConnected());
}

TEST_F(HT200Sampler, WindowThreadReaderAndDisconnectMeetWithoutARace) {
    HT200& sampler = Add();
    for (int round = 0; round < 5; ++round) {
        Linked(sampler);
        Waiting(sampler, {round % 3, 7});
        std::thread window([&] {
            for (int i = 0; i < 10; ++i) {
                if (i % 2)
                    sampler.Stop();
                else
                    sampler.Start();
                (void)sampler.GetStatus();
                (void)sampler.GetSampleStatusText(7);
            }
        });
        for (int i = 0; i < 10; ++i) host.Advance(300);
        window.join();
        host.Gui([&] { sampler.Disconnect(); });
    }
}

TEST_F(HT200Sampler, RegistryValuesAndSamplesRoundTrip) {
    HT200& sampler = Add();
    HT200::HT200Params p = sampler.GetParams();
    p.AnaHour = 2, p.AnaMin = 3, p.FurnCnTp = 70, p.SyriCnTp = 80, p.IncubTmH = 1, p.IncubTmM = 15;
    p.StirOnTm = 99, p.PREFIFLAG = true, p.VOLFILL2 = 150, p.VOLSAMP = HT200::HT200Params::VolumeUnits(1.26);
    p.VOLFILL = 250, p.NumofInj = 3, p.StrokNu = 5, p.PRETIME = 4, p.POSTIME = 6;
    p.AspSpeed = HT200::HT200Params::SpeedUnits(12.349), p.ViInjSpd = 700, p.FlshTime = 2;
    p.DeviceIndex = 1, p.StartChannelBits = 6, p.Injectors = 1, p.Zagruzka = 0;
    sampler.SetParams(p);
    EXPECT_EQ(p.VOLSAMP, 130);
    EXPECT_EQ(p.AspSpeed, 1234);
    for (int i = 0; i < HT200::kSamples; ++i) {
        sampler.SetSampleName(i, wxString::Format(U("Образец-%d"), i));
        sampler.SetSampleStatus(i, i % 5);
    }
    ASSERT_TRUE(manager.SaveDevices());
    {
        // Missing names read as "Проба n"; missing temperatures as 0.
        ASSERT_TRUE(store.DeleteValue(CADCManager::FormatDeviceKey(0), "SampleName_39"));
        ASSERT_TRUE(store.DeleteValue(CADCManager::FormatDeviceKey(0), "FurnCnTp"));
    }
    CSamplerManager again(&store);
    again.Load();
    auto* loaded = dynamic_cast<HT200*>(again.GetDevice(0));
    ASSERT_NE(loaded, nullptr);
    p.FurnCnTp = 0;
    EXPECT_EQ(loaded->GetParams(), p);
    for (int i = 0; i < HT200::kSamples; ++i) {
        EXPECT_EQ(loaded->GetSampleName(i), i == 39 ? U("Проба 40") : wxString::Format(U("Образец-%d"), i)) << i;
        EXPECT_EQ(loaded->GetSampleStatus(i), i % 5 == 2 ? 1 : i % 5) << i;
    }
    uint8_t block[HT200::kBlockSize];
    p.GetBlock(block);
    EXPECT_EQ(std::vector<int>(block, block + HT200::kBlockSize),
              (std::vector<int>{9, 2, 3, 0, 80, 1, 15, 0, 0, 0, 0, 99, 0, 0x80, 150, 0, 130, 0, 250, 0x53,
                                0, 1, 4, 6, 0x04, 0xD2, 0x02, 0xBC, 0, 2}));
    again.SaveAndDeleteDevices();
}

TEST(HT200Table, CodesVolumesModesAndKind) {
    for (const auto& [index, code, text] : {std::tuple{0, 0, "00"}, {9, 21, "21"}, {39, 93, "93"}, {4, 10, "10"}}) {
        EXPECT_EQ(HT200::VialCode(index), code);
        EXPECT_EQ(HT200::VialIndex(code), index);
        EXPECT_EQ(HT200::VialCodeText(index), text);
    }
    for (const auto& [ml, units] : {std::pair{0.04, 0}, {2.26, 230}, {99.94, 9990}, {100.4, 10000}, {150.6, 15100}})
        EXPECT_EQ(HT200::HT200Params::VolumeUnits(ml), units) << ml;
    EXPECT_EQ(HT200::GetModeName(6), U("Ожидание дозирования"));
    EXPECT_EQ(HT200::GetModeName(9), U("Неизвестный режим"));
    EXPECT_EQ(HT200::StatusText(4), U("Нет виалы"));
    EXPECT_EQ(HT200::StatusText(5), U("???"));
    CDeviceKinds kinds;
    RegisterHT200(kinds);
    EXPECT_EQ(kinds.GetName(DeviceHT200), U("Дозатор HT200H"));
    EXPECT_FALSE(kinds.Records(DeviceHT200));
    EXPECT_EQ(kinds.Create(DeviceHT200)->GetKind(), DeviceHT200);
}

}  // namespace
