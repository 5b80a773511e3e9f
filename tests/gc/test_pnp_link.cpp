// Plug-and-play of the gas chromatograph's bus against the simulator on a
// pseudo-terminal in fast time, the driver connected over its link, with a
// scripted plug-and-play window on a thread of its own (the prompts go to
// the test host's GUI thread): an unchanged instrument, a new one addressed
// and then carrying a run, the modules that answer wrongly or not at all,
// the board that does not answer, Cancel at every stage and a hang-up; and
// the requests' time-outs on the state machine alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "devices/RecordingFixture.h"
#include "devices/SerialStorehouse.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDriverRig.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "helpers/gcsim/GcSimulator.h"

namespace {

using gcsim::CGcSimulator;
using gcsim::ModuleIdentity;
using gcsim::ReceivedRequest;
using PlugAndPlay = CQuarlenParts::PlugAndPlay;
constexpr int kPort = 7;
constexpr uint32_t kBoardSerial = 0x00abcd;

// What the scripted window was told and what the test does through it.
// onPump runs on the window's thread at every pump, with the procedure's state.
struct WindowScript {
    std::atomic<bool> next{false};
    std::atomic<bool> cancel{false};
    std::atomic<bool> nextEnabled{false};
    std::atomic<int> fullFills{0};
    std::atomic<int> closed{0};
    std::atomic<PlugAndPlay*> bound{nullptr};
    std::function<void(int state, WindowScript& window)> onPump;
};

class CScriptedPnpWindow : public IPlugAndPlayWindow {
public:
    explicit CScriptedPnpWindow(std::shared_ptr<WindowScript> s) : m_s(std::move(s)) {}
    ~CScriptedPnpWindow() override { ++m_s->closed; }
    void SetProgress(int percent) override { EXPECT_TRUE(percent >= 0 && percent <= 100) << percent; }
    void SetStatusText(const wxString&) override {}
    void SetPlugAndPlay(PlugAndPlay* pnp) override { m_s->bound = pnp; }
    void EnableNext(bool enable) override { m_s->nextEnabled = enable; }
    void FillList(bool shortForm) override {
        if (!shortForm) ++m_s->fullFills;
    }
    void PumpMessages() override {
        if (m_s->onPump) m_s->onPump(m_s->bound.load()->GetState(), *m_s);
    }
    bool IsCancelled() override { return m_s->cancel; }
    bool TakeNextRequest() override { return m_s->next.exchange(false); }

private:
    std::shared_ptr<WindowScript> m_s;
};

// A module that is new on the bus: at its factory address, not in the stack.
ModuleIdentity New(int type, uint32_t serial) {
    ModuleIdentity m{static_cast<uint8_t>(type * 4), static_cast<uint8_t>(type), serial, 0x1500, 0};
    m.inStack = false;
    return m;
}

class PnpLink : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        log.log.Start();
        rig.SetUp();
        rig.LogTo(log.log);
        rig.SetUpPacedBoard(kBoardSerial);
        WriteRateMethod("Детектор", 0.1f, 20.0f);
    }
    void TearDown() override {
        rig.TearDown();
        RecordingTest::TearDown();
    }
    CQuarlen& Q() { return rig.Q(); }
    void Connect() { rig.ConnectForFirstPass(); }
    // Runs the callers' sequence with the scripted window on a thread of its
    // own; its result.
    int RunPnp(std::function<void(int, WindowScript&)> onPump) {
        window = std::make_shared<WindowScript>();
        window->onPump = std::move(onPump);
        auto done = std::async(std::launch::async, [&] {
            return Q().RunPlugAndPlay(wxString::FromUTF8("# Начало поиска модулей (Прибор 1)"), [this] {
                return std::make_unique<CScriptedPnpWindow>(window);
            });
        });
        const bool ended =
            WaitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(ended) << "state " << Q().GetPlugAndPlay().GetState() << "\n"
                           << PnpLines() << Tail() << ::testing::PrintToString(Prompts());
        // A procedure that stopped at a failure waits for Cancel.
        if (!ended) window->cancel = true;
        const int result = done.get();
        EXPECT_EQ(window->closed, 1);
        EXPECT_FALSE(Q().GetPlugAndPlay().IsActive());
        host.Drain();
        return result;
    }
    // Next once the plan waits for it.
    static void NextAtThePlan(int state, WindowScript& w) {
        if (state == PlugAndPlay::kPlanReady && w.nextEnabled) w.next = true;
    }
    std::vector<ReceivedRequest> Requests(uint8_t address, uint16_t number) const { return rig.Requests(address, number); }
    // The stack entries written into the board: number and value, in order.
    std::vector<std::pair<int, uint32_t>> StackWrites() const {
        std::vector<std::pair<int, uint32_t>> out;
        for (const ReceivedRequest& r : sim.Requests())
            if (r.address == gcsim::kBoardAddress && r.write && r.number >= 176 && r.number <= 191) {
                EXPECT_TRUE(r.checksumOk);
                out.emplace_back(r.number, r.value);
            }
        return out;
    }
    static std::vector<std::pair<int, uint32_t>> Stack(const std::vector<uint32_t>& addresses) {
        std::vector<std::pair<int, uint32_t>> out;
        for (int i = 0; i < 16; ++i)
            out.emplace_back(176 + i, i < static_cast<int>(addresses.size()) ? addresses[static_cast<size_t>(i)] : 0u);
        return out;
    }
    std::string Log() const { return log.Utf8Text(); }
    // The driver's modules: address and serial ("?" while not read).
    std::string Modules() {
        std::string out;
        for (const auto& m : Q().GetModules().GetModules())
            out += std::to_string(m->GetAddress()) + ":" +
                   (m->GetSerialParam().IsPending() ? std::string("?")
                                                    : std::to_string(static_cast<uint32_t>(m->GetSerialParam().GetInt()))) +
                   " ";
        return out;
    }
    std::string Tail() const {
        std::string out;
        const auto all = sim.Requests();
        for (size_t i = all.size() > 12 ? all.size() - 12 : 0; i < all.size(); ++i)
            out += std::to_string(all[i].atMs) + " " + std::to_string(all[i].address) + "/" +
                   std::to_string(all[i].number) + "=" + std::to_string(all[i].value) + "\n";
        return out + "now " + std::to_string(sim.NowMs()) + "\n";
    }
    // The plug-and-play lines of the log, for the messages of failures.
    std::string PnpLines() const {
        std::string out;
        const std::string text = Log();
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            if (line.find(" # ") != std::string::npos) out += line + "\n";
            at = end + 1;
        }
        return out;
    }
    std::vector<wxString> Prompts() {
        return host.Gui([&] { return prompt.Texts(); });
    }

    TempDir logDir;
    CTestLog log{logDir};
    CQuarlenOnSimulator rig{store, host, kPort};
    CGcSimulator& sim = rig.sim;
    CScriptedPrompt prompt;
    CPromptScope promptScope{&prompt};
    std::shared_ptr<WindowScript> window;
};

// The requests' time-outs, the state machine fed by hand: where each packet
// ended in the received stream against where the request's frame went out.
class PnpTimeOut : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        log.log.Start();
        pnp.SetLog(&log.log);
        pnp.Start();
    }
    void Packet(uint8_t address = 0, uint16_t word = 0, uint32_t value = 0) {
        at += 138;
        pnp.OnReply(address, word, value, at);
    }
    // The waiting request goes out while `unread` packets wait on the port.
    void Send(uint16_t number, int unread) {
        CGcFrame frame{};
        ASSERT_TRUE(pnp.BuildFrame(frame));
        EXPECT_EQ(frame[3] | ((frame[4] & 0x7F) << 8), number);
        pnp.OnFrameSent(at + static_cast<uint64_t>(unread) * 138);
    }

    TempDir logDir;
    CTestLog log{logDir};
    CScriptedPrompt prompt;
    CPromptScope promptScope{&prompt};
    PlugAndPlay pnp;
    uint64_t at = 0;
};

TEST_F(PnpTimeOut, OnlyPacketsAfterTheFrameCountTowardsItsTimeOut) {
    Packet();
    Send(16352, 0);
    for (int i = 0; i < 11; ++i) Packet();
    ASSERT_EQ(pnp.GetState(), 2);
    // The board's serial waits for the send thread, then goes out while a
    // reader held up still has ten packets of before to read: neither they
    // nor five after are a time-out, and the answer in the sixth is taken.
    for (int i = 0; i < 8; ++i) Packet();
    Send(16383, 10);
    for (int i = 0; i < 15; ++i) Packet();
    EXPECT_EQ(pnp.GetState(), 2);
    Packet(124, 16383, 0x7c00abcd);
    EXPECT_EQ(pnp.GetState(), 3);
    EXPECT_EQ(pnp.GetBoardSerial(), 0x7c00abcdu);
    // The first stack entry's read: the sixth packet after its frame without
    // an answer times it out.
    Send(176, 0);
    for (int i = 0; i < 5; ++i) Packet();
    EXPECT_EQ(pnp.GetState(), 3);
    Packet();
    EXPECT_EQ(pnp.GetState(), PlugAndPlay::kIdle);
    host.Drain();
    EXPECT_EQ(host.Gui([&] { return prompt.Texts(); }),
              std::vector<wxString>{wxString::FromUTF8("Таймаут. Ошибка чтения стека.")});
}

TEST_F(PnpLink, AnUnchangedInstrumentIsRecognisedAndItsStackWrittenAgain) {
    sim.AddModule({4, 1, 0x000101, 0x1500, 1000});
    sim.AddModule({64, 16, 0x000202, 0x1500, 0});
    sim.AddModule({80, 20, 0x000303, 0x1500, 0});
    Connect();
    EXPECT_EQ(RunPnp(NextAtThePlan), 1);
    const std::string text = Log();
    EXPECT_EQ(CountOf(text, "# Начало поиска модулей (Прибор 1)"), 1u);
    EXPECT_EQ(CountOf(text, "# P&P Это тот же самый прибор, без изменений"), 1u) << text;
    EXPECT_EQ(CountOf(text, "# P&P Загружен модификатор 1000 (0x000003e8) для модуля serial=00000101"), 1u);
    EXPECT_EQ(CountOf(text, "# Завершение поиска модулей"), 1u);
    // Polling checked each module once; no address was written after the plan.
    EXPECT_EQ(Requests(gcsim::kBroadcastAddress, 16355).size(), 3u);
    EXPECT_EQ(StackWrites(), Stack({4, 64, 80})) << Tail() << PnpLines();
    EXPECT_EQ(window->fullFills, 1);
    const auto elements = Q().GetPlugAndPlay().GetElements();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_TRUE(std::all_of(elements.begin(), elements.end(), [](const auto& e) { return e.m_known == 1; }));
    EXPECT_EQ(elements[0].m_before.utf8_string(), "Детектор 1");
    SerialStorehouse stored(&store);
    ASSERT_EQ(stored.GetRecordCount(), 1);
    EXPECT_EQ(stored.GetEntryText(0).utf8_string(), "7c00abcd040001014000020250000303");
}

TEST_F(PnpLink, ANewInstrumentIsAddressedAndThenCarriesARun) {
    for (const auto& m : {New(1, 0x111), New(1, 0x222), New(16, 0x333), New(20, 0x444)}) sim.AddModule(m);
    Connect();
    // Next pressed at every pump from the plan on: the writing runs once.
    EXPECT_EQ(RunPnp([](int state, WindowScript& w) {
                  if (state >= PlugAndPlay::kPlanReady && state < PlugAndPlay::kIdle) w.next = true;
              }),
              1);
    const std::string text = Log();
    EXPECT_EQ(CountOf(text, "# P&P Это совершенно новый прибор"), 1u) << text;
    EXPECT_EQ(CountOf(text, "# P&P Найдено 4 устройств: 04000111 04000222 40000333 50000444 "), 1u);
    EXPECT_EQ(CountOf(text, "# P&P Найдено 4 устройств: 05000111 04000222 40000333 50000444 "), 1u);
    // Both electrometers were found at index 0: the first goes to 1.
    const auto checks = Requests(gcsim::kBroadcastAddress, 16355);
    ASSERT_EQ(checks.size(), 5u);
    EXPECT_EQ(checks.back().value, 0x05000111u);
    EXPECT_EQ(StackWrites(), Stack({5, 4, 64, 80}));
    SerialStorehouse stored(&store);
    ASSERT_EQ(stored.GetRecordCount(), 1);
    EXPECT_EQ(stored.GetEntryText(0).utf8_string(), "7c00abcd05000111040002224000033350000444");

    // The driver rebuilds its modules from the new stack; they answer at
    // their new addresses.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {5, 0x05000111}, {4, 0x04000222}, {64, 0x40000333}, {80, 0x50000444}};
    ASSERT_TRUE(WaitUntil([&] {
        const auto modules = Q().GetModules().GetModules();
        if (modules.size() != expected.size()) return false;
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i]->GetAddress() != expected[i].first || modules[i]->GetSerialParam().IsPending() ||
                static_cast<uint32_t>(modules[i]->GetSerialParam().GetInt()) != expected[i].second)
                return false;
        return true;
    })) << Modules();

    // A 0.1-minute run on channel 0 through the real recording channel.
    ASSERT_TRUE(WaitUntil([&] { return Q().GetState() == StateReady || !Q().IsConnected(); }))
        << Q().GetState() << " " << Q().GetReadinessText().utf8_string();
    ASSERT_EQ(Q().GetState(), StateReady) << Q().GetReadinessText().utf8_string();
    Start(*Q().GetChannel(0), "Детектор");
    // The end of the run hands the chromatogram over on the GUI thread.
    ASSERT_TRUE(WaitUntil([&] {
        return host.Gui([&] {
            const auto windows = host.RunWindows(*Q().GetChannel(0));
            return windows.size() == 1 && windows[0]->document != nullptr;
        });
    }));
    EXPECT_GT(host.Gui([&] { return host.RunWindows(*Q().GetChannel(0))[0]->document->m_lattice.GetSize(); }), 100);
}

TEST_F(PnpLink, ADuplicateSerialIsDroppedAndAssignedLikeTheFirst) {
    sim.AddModule(New(20, 0x555));
    sim.AddModule(New(20, 0x555));
    Connect();
    EXPECT_EQ(RunPnp(NextAtThePlan), 1);
    EXPECT_EQ(CountOf(Log(), " Такой серийный номер (50000555) уже был! Отбросим."), 1u) << Log();
    EXPECT_EQ(Requests(gcsim::kBroadcastAddress, 16354).size(), 2u);
    for (const auto& r : Requests(gcsim::kBroadcastAddress, 16354)) EXPECT_EQ(r.value, 0x555u);
    EXPECT_EQ(Q().GetPlugAndPlay().GetElementCount(), 1);
    EXPECT_EQ(StackWrites(), Stack({80}));
}

TEST_F(PnpLink, AVirtualModuleAndAFaultyStackEntryAreLeftOut) {
    auto ghost = New(20, 0x666);
    ghost.answersCheck = false;
    sim.AddModule(ghost);
    sim.AddModule({64, 16, 0x000777, 0x1500, 0});
    sim.SetParamError(gcsim::kBoardAddress, 176, gcsim::kOutOfRange);
    Connect();
    // The entry fails its read only: once the polling runs, the board takes
    // the stack written at the end.
    EXPECT_EQ(RunPnp([this](int state, WindowScript& w) {
                  if (state >= 4) sim.SetParamError(gcsim::kBoardAddress, 176, 0);
                  NextAtThePlan(state, w);
              }),
              1);
    EXPECT_EQ(CountOf(Log(), "# P&P Найдено виртуальное устройство - отбросим serial=50000666"), 1u) << Log();
    EXPECT_EQ(Q().GetPlugAndPlay().GetStackEntry(0), 0);
    const auto elements = Q().GetPlugAndPlay().GetElements();
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].m_serial, 0x40000777u);
}

TEST_F(PnpLink, WithNoModulePollsZeroToFortyGoOut) {
    Connect();
    EXPECT_EQ(RunPnp(NextAtThePlan), 1);
    std::vector<uint32_t> polls;
    for (const auto& r : Requests(gcsim::kBroadcastAddress, 16353)) polls.push_back(r.value);
    std::vector<uint32_t> expected(41);
    for (uint32_t i = 0; i < 41; ++i) expected[i] = i;
    EXPECT_EQ(polls, expected);
    EXPECT_EQ(StackWrites(), Stack({}));
}

TEST_F(PnpLink, AModuleThatKeepsItsAddressIsDroppedAndTheStackWrittenWithoutIt) {
    auto stubborn = New(1, 0x111);
    stubborn.takesNewAddress = false;
    for (const auto& m : {stubborn, New(1, 0x222), New(16, 0x333)}) sim.AddModule(m);
    Connect();
    EXPECT_EQ(RunPnp(NextAtThePlan), 1);
    EXPECT_EQ(CountOf(Log(), "# P&P Устройство serial=05000111 не отвечает, отбросим"), 1u) << Log();
    EXPECT_EQ(StackWrites(), Stack({4, 64}));
    EXPECT_EQ(Q().GetPlugAndPlay().GetElementCount(), 2);
}

TEST_F(PnpLink, NoBoardSerialShowsItsMessageAndEndsAtCancel) {
    sim.AddModule({64, 16, 0x000777, 0x1500, 0});
    sim.SetParamError(gcsim::kBoardAddress, 16383, gcsim::kNoAnswer);
    Connect();
    EXPECT_EQ(RunPnp([](int state, WindowScript& w) {
                  if (state == PlugAndPlay::kIdle) w.cancel = true;
              }),
              0);
    EXPECT_EQ(Prompts(), std::vector<wxString>{wxString::FromUTF8("Таймаут. Ошибка чтения серийного номера CPU.")});
    EXPECT_EQ(CountOf(Log(), "# Пользователь прервал поиск модулей"), 1u);
    EXPECT_TRUE(Requests(gcsim::kBroadcastAddress, 16353).empty());
    EXPECT_TRUE(StackWrites().empty());
}

// The board does not take its stack: the run ends as a failure, its message
// out and its closing line and result telling so; the configuration is not
// filed as this instrument's.
TEST_F(PnpLink, AStackTheBoardDoesNotTakeEndsTheRunAsAFailure) {
    sim.AddModule(New(16, 0x333));
    sim.SetParamReadOnly(gcsim::kBoardAddress, 176, true);
    Connect();
    EXPECT_EQ(RunPnp(NextAtThePlan), 0);
    EXPECT_EQ(Prompts(), std::vector<wxString>{wxString::FromUTF8("Таймаут. Ошибка записи стека.")});
    EXPECT_TRUE(Q().GetPlugAndPlay().HasFailed());
    const std::string text = Log();
    EXPECT_GE(CountOf(text, "# P&P неправильный ответ при записи стека. Пытаюсь записать: addr=124 nparam=176 "
                            "value=0x00000040."),
              1u)
        << PnpLines();
    EXPECT_EQ(CountOf(text, "# Поиск модулей не выполнен: Таймаут. Ошибка записи стека."), 1u) << PnpLines();
    EXPECT_EQ(CountOf(text, "# Завершение поиска модулей"), 0u);
    EXPECT_EQ(CountOf(text, "# Пользователь прервал поиск модулей"), 0u);
    EXPECT_EQ(SerialStorehouse(&store).GetRecordCount(), 0);
    // A run after it, the board taking its stack again, completes.
    sim.SetParamReadOnly(gcsim::kBoardAddress, 176, false);
    EXPECT_EQ(RunPnp(NextAtThePlan), 1) << PnpLines();
    EXPECT_FALSE(Q().GetPlugAndPlay().HasFailed());
    EXPECT_EQ(CountOf(Log(), "# Завершение поиска модулей"), 1u);
}

// Cancel while polling, at the plan and while writing, on one connection,
// then a run to its end: the window's thread, the receive and the send
// thread meet again and again.
TEST_F(PnpLink, CancelAtAnyStageAbortsAndTheNextRunCompletes) {
    for (const auto& m : {New(1, 0x111), New(1, 0x222), New(20, 0x444)}) sim.AddModule(m);
    Connect();
    struct Stage {
        const char* name;
        std::function<void(int, WindowScript&)> onPump;
    };
    const std::vector<Stage> stages = {
        {"polling", [](int state, WindowScript& w) { w.cancel = state >= 1 && state <= 6; }},
        {"plan", [](int state, WindowScript& w) { w.cancel = state == PlugAndPlay::kPlanReady; }},
        {"writing",
         [](int state, WindowScript& w) {
             NextAtThePlan(state, w);
             w.cancel = state >= PlugAndPlay::kWriting;
         }},
    };
    size_t lines = 0;
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        const size_t writes = StackWrites().size();
        EXPECT_EQ(RunPnp(stage.onPump), 0) << PnpLines();
        EXPECT_EQ(CountOf(Log(), "# Пользователь прервал поиск модулей"), ++lines) << PnpLines();
        if (stage.name != std::string("writing")) {
            EXPECT_EQ(StackWrites().size(), writes);
        }
    }
    EXPECT_EQ(CountOf(Log(), "# Завершение поиска модулей"), 0u);
    EXPECT_EQ(RunPnp(NextAtThePlan), 1) << PnpLines();
    EXPECT_EQ(CountOf(Log(), "# Завершение поиска модулей"), 1u);
    // The electrometers' order depends on how far the cancelled writing got.
    const auto writes = StackWrites();
    ASSERT_GE(writes.size(), 16u);
    std::vector<std::pair<int, uint32_t>> last(writes.end() - 16, writes.end());
    EXPECT_TRUE(last == Stack({5, 4, 80}) || last == Stack({4, 5, 80})) << ::testing::PrintToString(last);
}

TEST_F(PnpLink, AHangUpDuringPlugAndPlayEndsItWithTheLink) {
    for (const auto& m : {New(1, 0x111), New(20, 0x444)}) sim.AddModule(m);
    Connect();
    EXPECT_EQ(RunPnp([this](int state, WindowScript&) {
                  if (state == 4 && !sim.HungUp()) sim.Hangup();
              }),
              0);
    EXPECT_TRUE(WaitUntil([&] { return !Q().IsConnected(); }));
    EXPECT_TRUE(StackWrites().empty());
}

}  // namespace
