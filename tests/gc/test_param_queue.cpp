// The exchange queue against a scripted module side: byte-exact frames,
// order and fairness, one exchange at a time, time-outs and giving up, the
// module's error codes, write confirmations, empty replies, the raw
// command, parameters leaving the list, the work-log line of an exchange,
// the questions and the statistics text; and all of it on three threads.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include "base/StringTable.h"
#include "gc/ParamInDevGaseSet.h"
#include "gc/ParamInDevStartStop.h"
#include "gc/QueueRig.h"

namespace {

using ParamInDev = CQuarlenParts::ParamInDev;
using ParamQueue = CQuarlenParts::ParamQueue;

CGcFrame Frame(std::initializer_list<uint8_t> bytes) {
    CGcFrame f {};
    std::copy(bytes.begin(), bytes.end(), f.begin());
    return f;
}

TEST(GcParamQueue, FramesAreByteExact) {
    CQueueRig rig;
    ParamInDev version, start, role;
    version.Bind(&rig.queue, 124, 16381, 200, ParamInDev::ModeRead, ParamInDev::DisplayHex);
    std::optional<CGcFrame> f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, Frame({0xDE, 0xDE, 0xFC, 0xFD, 0x3F, 0x00, 0x00, 0x00, 0x00, 0xF4}));
    EXPECT_TRUE(rig.Answer(*f, 0x207));
    EXPECT_EQ(version.GetInt(), 0x207);

    // The broadcast start of channel 0, which nobody answers.
    start.Bind(&rig.queue, 40, 16368, 200, ParamInDev::ModeCommand, ParamInDev::DisplayHex);
    start.SetInt(1);
    f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, Frame({0xDE, 0xDE, 0xA8, 0xF0, 0xBF, 0x01, 0x00, 0x00, 0x00, 0x14}));
    rig.queue.CompleteWithoutReply();
    EXPECT_FALSE(rig.queue.IsAwaitingReply());
    EXPECT_TRUE(start.IsDone());

    // Read-write loaded first: a read while the load is set, writes afterwards.
    role.Bind(&rig.queue, 124, 320, 80, ParamInDev::ModeReadWriteLoad, ParamInDev::DisplayInt);
    f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_FALSE(CQueueRig::IsWrite(*f));
    EXPECT_TRUE(rig.Answer(*f, 16));
    EXPECT_EQ(role.GetInt(), 16);
    EXPECT_FALSE(role.IsLoadSet());
    role.SetInt(2096);
    f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_TRUE(CQueueRig::IsWrite(*f));
    EXPECT_EQ(CQueueRig::Value(*f), 2096u);

    // The raw command is always a write.
    rig.Answer(*f);
    rig.queue.SetRawCommand(124, 16381, 0);
    CGcFrame raw {};
    ASSERT_TRUE(rig.queue.BuildRawFrame(raw));
    EXPECT_EQ(raw, Frame({0xDE, 0xDE, 0xFC, 0xFD, 0xBF, 0x00, 0x00, 0x00, 0x00, 0x74}));
    EXPECT_FALSE(rig.queue.BuildRawFrame(raw));
}

// Nobody answers a broadcast: it is done once written. A new value set in
// the moment between its frame and that end still goes out; the start and
// stop bits already sent do not go out twice.
TEST(GcParamQueue, ABroadcastSetAgainWhileItIsWrittenIsNotLost) {
    struct Case {
        const char* name;
        bool startStop;
        uint32_t first;
        std::function<void(ParamInDev&)> meanwhile;
        std::vector<uint32_t> after;  // the words sent after the first
    };
    const auto bits = [](ParamInDev& p) -> CQuarlenParts::ParamInDevStartStop& {
        return static_cast<CQuarlenParts::ParamInDevStartStop&>(p);
    };
    const Case cases[] = {
        {"a command set to another value", false, 5, [](ParamInDev& p) { p.SetInt(7); }, {7}},
        {"a command set to the same value", false, 5, [](ParamInDev& p) { p.SetInt(5); }, {}},
        {"a command set to 0", false, 5, [](ParamInDev& p) { p.SetInt(0); }, {0}},
        {"a second channel's start", true, 1, [](ParamInDev& p) { p.SetInt(2); }, {2}},
        {"the same channel's start again", true, 1, [](ParamInDev& p) { p.SetInt(1); }, {}},
        {"a start withdrawn from the stop on its way", true, 0xFFFF, [&](ParamInDev& p) { bits(p).Withdraw(1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQueueRig rig;
        std::unique_ptr<ParamInDev> command =
            c.startStop ? std::make_unique<CQuarlenParts::ParamInDevStartStop>() : std::make_unique<ParamInDev>();
        command->Bind(&rig.queue, 40, 16368, 200, ParamInDev::ModeCommand, ParamInDev::DisplayHex);
        command->SetInt(static_cast<int>(c.first));
        const std::optional<CGcFrame> f = rig.Next();
        ASSERT_TRUE(f);
        EXPECT_EQ(CQueueRig::Value(*f), c.first);
        c.meanwhile(*command);
        rig.queue.CompleteWithoutReply();
        std::vector<uint32_t> after;
        for (std::optional<CGcFrame> g; (g = rig.Next()) && after.size() < 5;) {
            after.push_back(CQueueRig::Value(*g));
            rig.queue.CompleteWithoutReply();
        }
        EXPECT_EQ(after, c.after);
    }
}

TEST(GcParamQueue, HigherPriorityFirstAndEveryPendingParameterOncePerPass) {
    struct Case {
        bool restartOnChange;
        std::vector<uint16_t> order;  // numbers of the frames after the first
    };
    const Case cases[] = {{true, {1, 2, 3}}, {false, {2, 3, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restartOnChange);
        CQueueRig rig;
        ParamInDev low, middle, high;
        low.Bind(&rig.queue, 124, 3, 10, ParamInDev::ModeReadWrite, 0);
        high.Bind(&rig.queue, 124, 1, 200, ParamInDev::ModeReadWrite, 0);
        middle.Bind(&rig.queue, 124, 2, 100, ParamInDev::ModeReadWrite, 0);
        high.SetRestartOnChange(c.restartOnChange);
        std::optional<CGcFrame> f = rig.Next();
        ASSERT_TRUE(f);
        EXPECT_EQ(CQueueRig::Number(*f), 1);
        rig.Answer(*f);
        high.SetInt(7);  // a new value: the pass starts again unless the parameter says no
        std::vector<uint16_t> order;
        while ((f = rig.Next())) {
            order.push_back(CQueueRig::Number(*f));
            rig.Answer(*f);
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(GcParamQueue, OneExchangeAtATimeAndEmptyRepliesKeepTheWait) {
    CQueueRig rig;
    ParamInDev a, b;
    a.Bind(&rig.queue, 124, 200, 10, ParamInDev::ModeReadWrite, 0);
    b.Bind(&rig.queue, 124, 201, 10, ParamInDev::ModeReadWrite, 0);
    rig.SendAll();
    a.SetInt(1);
    const std::optional<CGcFrame> f = rig.Next();
    ASSERT_TRUE(f);
    b.SetInt(2);
    EXPECT_FALSE(rig.Next());  // a's reply is awaited
    rig.Silence(9);            // status packets without a reply
    EXPECT_TRUE(rig.queue.IsAwaitingReply());
    EXPECT_EQ(a.GetAttempts(), 0);
    EXPECT_FALSE(rig.Next());
    EXPECT_TRUE(rig.Answer(*f));
    EXPECT_TRUE(a.IsDone());
    const std::optional<CGcFrame> g = rig.Next();
    ASSERT_TRUE(g);
    EXPECT_EQ(CQueueRig::Number(*g), 201);
}

TEST(GcParamQueue, TimeOutsGiveUpAndTheStatisticsListTheFailures) {
    CQueueRig rig;
    ParamInDev version, method, electrometer;
    version.Bind(&rig.queue, 124, 16381, 200, ParamInDev::ModeRead, ParamInDev::DisplayHex);  // never answered
    method.Bind(&rig.queue, 124, 200, 100, ParamInDev::ModeReadWrite, ParamInDev::DisplayInt);
    electrometer.Bind(&rig.queue, 4, 1, 50, ParamInDev::ModeRead, ParamInDev::DisplayFloat);  // never answered

    int timeouts = 0;
    for (int guard = 0; guard < 100; ++guard) {
        const std::optional<CGcFrame> f = rig.Next();
        if (!f) break;
        if (CQueueRig::Number(*f) == 200) {
            rig.Answer(*f);
        } else {
            rig.Silence(10);
            ++timeouts;
        }
    }
    EXPECT_EQ(timeouts, 20);
    EXPECT_TRUE(version.IsFailed());
    EXPECT_TRUE(electrometer.IsFailed());
    EXPECT_FALSE(method.IsFailed());
    EXPECT_EQ(CountOf(rig.log.Utf8Text(), " Таймаут"), 20u);
    EXPECT_EQ(CountOf(rig.log.Utf8Text(), "Будем считать"), 0u);

    // The board still answers: its failed parameter is listed; the
    // electrometer answers nothing: counted only.
    EXPECT_EQ(rig.queue.IsModuleResponding(124), 1);
    EXPECT_EQ(rig.queue.IsModuleResponding(4), 0);
    EXPECT_EQ(rig.queue.IsModuleResponding(8), 1);  // no parameters
    EXPECT_EQ(rig.queue.GetStatisticsText(0),
              U("\r\n\r\nПараметры:3\r\n\r\nПараметры с ошибками:2\r\n") + version.GetDictionaryText());

    // Re-armed, they go out again; parameters not yet exchanged are listed.
    rig.queue.RearmAll();
    EXPECT_FALSE(version.IsFailed());
    const wxString text = rig.queue.GetStatisticsText(0);
    EXPECT_TRUE(text.StartsWith(U("\r\n\r\nПараметров:3 Пока ещё не зачитано/не записано:3, \r\n"))) << text;
    EXPECT_TRUE(rig.Next());
}

TEST(GcParamQueue, TheModulesErrorCodes) {
    struct Case {
        int32_t code;
        int attemptsBefore;
        int attempts;
        bool pending;
        const char* text;
    };
    const Case cases[] = {
        {-1, 0, 1, true, " Таймаут доп устройства"},
        {-1, 10, 10, false, " Таймаут доп устройства - Будем считать, что параметр не существует"},
        {-2, 0, 11, false, " Параметр не существует"},
        {-5, 3, 11, false, " Значение параметра неверно (вне диапазона)"},
        {-4, 0, 0, true, " Ошибка передачи параметра - сбой CRC при передаче данных на прибор"},
        {-7, 2, 2, true, " Неизвестная ошибка  fffffff9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CQueueRig rig;
        ParamInDev p;
        p.Bind(&rig.queue, 124, 16381, 200, ParamInDev::ModeRead, ParamInDev::DisplayHex);
        for (int i = 0; i < c.attemptsBefore; ++i) {
            ASSERT_TRUE(rig.Next());
            rig.Silence(10);
        }
        if (c.attemptsBefore < ParamInDev::kFailed) {
            ASSERT_TRUE(rig.Next());
        }
        EXPECT_FALSE(rig.queue.MatchReply(124, 0x4000 | 16381, static_cast<uint32_t>(c.code)));
        EXPECT_FALSE(rig.queue.IsAwaitingReply());
        EXPECT_EQ(p.GetAttempts(), c.attempts);
        EXPECT_EQ(p.IsPendingSet(), c.pending);
        const std::string line = (c.attemptsBefore < ParamInDev::kFailed ? "Версия прошивки     0x0000" : "Прибор 1:");
        EXPECT_NE(rig.log.Utf8Text().find(line + c.text), std::string::npos) << rig.log.Utf8Text();
    }

    // Unsupported parameters of a module that answers are listed from
    // access level 5 only.
    CQueueRig rig;
    ParamInDev p, method;
    p.Bind(&rig.queue, 124, 16381, 200, ParamInDev::ModeRead, ParamInDev::DisplayHex);
    method.Bind(&rig.queue, 124, 200, 100, ParamInDev::ModeReadWrite, ParamInDev::DisplayInt);
    rig.Error(*rig.Next(), -2);
    EXPECT_TRUE(p.IsUnsupported());
    EXPECT_EQ(rig.SendAll().size(), 1u);
    EXPECT_EQ(rig.queue.GetStatisticsText(4), U("\r\n\r\nПараметры:2"));
    EXPECT_EQ(rig.queue.GetStatisticsText(5),
              U("\r\n\r\nПараметры:2\r\n\r\nНеподдерживаемые параметры:1\r\n") + p.GetDictionaryText());
}

TEST(GcParamQueue, WriteConfirmationsAndStrangeReplies) {
    CQueueRig rig;
    ParamInDev p;
    p.Bind(&rig.queue, 124, 200, 10, ParamInDev::ModeReadWrite, ParamInDev::DisplayInt);
    rig.SendAll();

    // The value changed while its write was on the way: confirmed, and sent again.
    p.SetInt(1);
    std::optional<CGcFrame> f = rig.Next();
    ASSERT_TRUE(f);
    p.SetInt(2);
    EXPECT_TRUE(rig.Answer(*f));
    EXPECT_TRUE(p.IsPending());
    EXPECT_NE(rig.log.Utf8Text().find("Номер методики  1 Записан ОК, Во время записи значение изменилось."),
              std::string::npos);
    f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_EQ(CQueueRig::Value(*f), 2u);

    // A different value in the answer counts an attempt.
    EXPECT_FALSE(rig.queue.MatchReply(124, 200, 3));
    EXPECT_EQ(p.GetAttempts(), 1);
    EXPECT_NE(rig.log.Utf8Text().find(" Записан неверно. Задано:00000002h Ответ:00000003h"), std::string::npos);

    // An answer nobody waits for counts against the last parameter sent.
    f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_FALSE(rig.queue.MatchReply(0x84, 9, 0x55));
    EXPECT_EQ(p.GetAttempts(), 2);
    EXPECT_NE(rig.log.Utf8Text().find(
                  " Странный ответ. Addr:4 NParam:9 Value:0x00000055  Ожидалось Addr:124 NParam:200 Value:0x00000002"),
              std::string::npos);
    f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_TRUE(rig.Answer(*f));
    EXPECT_TRUE(p.IsDone());
    EXPECT_EQ(p.GetAttempts(), 0);
}

// A command whose reply is the module's answer (the electrometer's stand
// status): the answer is kept and completes the command, whatever word it
// carries; nothing is counted against it; a command set again while on its
// way still goes out; a forgotten answer is none until the next reply.
TEST(GcParamQueue, ACommandWhoseReplyIsTheModulesAnswer) {
    CQueueRig rig;
    ParamInDev status;
    status.SetAnswerKept(true);
    status.Bind(&rig.queue, 4, 17, 10, ParamInDev::ModeCommand, ParamInDev::DisplayHex);
    EXPECT_FALSE(status.GetAnswer());

    for (const uint32_t word : {0x10003u, 0x10003u, 0x20000u}) {
        status.SetDirty();
        const std::optional<CGcFrame> f = rig.Next();
        ASSERT_TRUE(f);
        EXPECT_TRUE(CQueueRig::IsWrite(*f));
        EXPECT_EQ(CQueueRig::Value(*f), 0u);
        EXPECT_TRUE(rig.queue.MatchReply(4, 17, word));
        EXPECT_EQ(status.GetAnswer(), word);
        EXPECT_TRUE(status.IsDone());
        EXPECT_EQ(status.GetAttempts(), 0);
        EXPECT_FALSE(rig.Next());
    }
    EXPECT_NE(rig.log.Utf8Text().find(" Ответ 0x00020000"), std::string::npos) << rig.log.Utf8Text();

    status.SetInt(1);
    std::optional<CGcFrame> f = rig.Next();
    ASSERT_TRUE(f);
    status.SetInt(2);
    EXPECT_TRUE(rig.queue.MatchReply(4, 17, 0x10005));
    EXPECT_EQ(status.GetAnswer(), 0x10005u);
    f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_EQ(CQueueRig::Value(*f), 2u);

    status.ForgetAnswer();
    EXPECT_FALSE(status.GetAnswer());
    EXPECT_TRUE(rig.queue.MatchReply(4, 17, 0x30007));
    EXPECT_EQ(status.GetAnswer(), 0x30007u);
}

TEST(GcParamQueue, TheRawCommand) {
    CQueueRig rig;
    ParamInDev p;
    p.Bind(&rig.queue, 124, 200, 10, ParamInDev::ModeReadWrite, 0);

    // An answer with the error flag is the raw result, except the checksum error.
    rig.queue.SetRawCommand(8, 300, 5);
    EXPECT_EQ(rig.queue.GetRawResult(), ParamQueue::kRawAwaiting);
    CGcFrame raw {};
    ASSERT_TRUE(rig.queue.BuildRawFrame(raw));
    rig.queue.MatchReply(8, 0x4000 | 300, static_cast<uint32_t>(-4));
    EXPECT_EQ(rig.queue.GetRawResult(), ParamQueue::kRawAwaiting);
    rig.queue.MatchReply(0x88, 0x4000 | 300, static_cast<uint32_t>(-5));
    EXPECT_EQ(rig.queue.GetRawResult(), static_cast<uint32_t>(-5));

    // Never sent before a parameter's reply timed out: dropped.
    rig.queue.SetRawCommand(8, 301, 5);
    ASSERT_TRUE(rig.Next());
    rig.Silence(10);
    EXPECT_EQ(rig.queue.GetRawResult(), ParamQueue::kRawDropped);
    EXPECT_FALSE(rig.queue.BuildRawFrame(raw));
}

TEST(GcParamQueue, ParametersLeavingTheListAreNeverReachedAgain) {
    CQueueRig rig;
    ParamInDev a, b, c;
    a.Bind(&rig.queue, 124, 1, 10, ParamInDev::ModeReadWrite, 0);
    b.Bind(&rig.queue, 124, 2, 10, ParamInDev::ModeReadWrite, 0);
    c.Bind(&rig.queue, 124, 3, 10, ParamInDev::ModeReadWrite, 0);
    rig.Answer(*rig.Next());
    rig.Answer(*rig.Next());
    // The cursor stands at c; the list shrinks under it: the next pass starts at a.
    a.SetDirty();
    c.Unbind();
    std::optional<CGcFrame> f = rig.Next();
    ASSERT_TRUE(f);
    EXPECT_EQ(CQueueRig::Number(*f), 1);
    rig.Answer(*f);

    // The parameter in flight is destroyed: its time-out touches nobody.
    {
        auto gone = std::make_unique<ParamInDev>();
        gone->Bind(&rig.queue, 64, 5, 250, ParamInDev::ModeReadWrite, 0);
        ASSERT_TRUE(rig.Next());
        EXPECT_FALSE(rig.queue.GetCurrentParamText().empty());
    }
    EXPECT_TRUE(rig.queue.GetCurrentParamText().empty());
    rig.Silence(10);
    EXPECT_EQ(a.GetAttempts() + b.GetAttempts(), 0);
    EXPECT_FALSE(rig.queue.IsAwaitingReply());

    // Removed by its module's address while in flight: the same.
    b.SetInt(9);
    ASSERT_TRUE(rig.Next());
    rig.queue.RemoveByAddress(124);
    rig.Silence(10);
    EXPECT_EQ(b.GetAttempts(), 0);
    EXPECT_EQ(b.GetQueue(), &rig.queue);
    EXPECT_EQ(rig.queue.GetCount(), 0);
}

TEST(GcParamQueue, EachExchangeIsOneLineWrittenWhenItEnds) {
    CQueueRig rig;
    ParamInDev version, method;
    version.Bind(&rig.queue, 124, 16381, 200, ParamInDev::ModeRead, ParamInDev::DisplayHex);
    method.Bind(&rig.queue, 124, 200, 100, ParamInDev::ModeReadWrite, ParamInDev::DisplayInt);
    method.SetInt(3);

    std::optional<CGcFrame> f = rig.Next(2);
    ASSERT_TRUE(f);
    EXPECT_EQ(rig.log.Utf8Text().find("Версия прошивки"), std::string::npos);  // not before its end
    EXPECT_EQ(rig.queue.GetCurrentParamText(), version.GetDictionaryText());
    rig.log.log.Printf("- другой поток");
    rig.Answer(*f, 0x207);
    f = rig.Next(2);
    ASSERT_TRUE(f);
    rig.Silence(10);
    const std::string text = rig.log.Utf8Text();
    EXPECT_NE(text.find("  Прибор 3: Чтение:   БУ:        Версия прошивки     0x0000 Зачитан ОК  0x00000207\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Прибор 3: Запись:   БУ:        Номер методики  3 Таймаут"), std::string::npos) << text;
    EXPECT_LT(text.find("другой поток"), text.find("Версия прошивки"));
}

TEST(GcParamQueue, QuestionsAboutTheExchange) {
    CQueueRig rig;
    ParamInDev modificator, version, serial, stack, oven, command, role;
    modificator.Bind(&rig.queue, 124, 16380, 250, ParamInDev::ModeRead, 0);
    version.Bind(&rig.queue, 124, 16381, 250, ParamInDev::ModeRead, 0);
    serial.Bind(&rig.queue, 124, 16383, 250, ParamInDev::ModeRead, 0);
    stack.Bind(&rig.queue, 124, 176, 200, ParamInDev::ModeRead, 0);
    oven.Bind(&rig.queue, 124, 8, 100, ParamInDev::ModeReadWrite, 4);
    command.Bind(&rig.queue, 124, 8200, 100, ParamInDev::ModeCommand, 2);
    role.Bind(&rig.queue, 124, 320, 80, ParamInDev::ModeReadWriteLoad, 2);

    struct Answers {
        int idle, reads, identity, service, serials, stack;
    };
    const auto ask = [&] {
        const ParamQueue& q = rig.queue;
        return Answers{q.IsIdle(),           q.CountPendingReads(),       q.CountPendingIdentity(),
                       q.CountPendingServiceParams(), q.AreSerialsRead(), q.CountPendingAddressStack()};
    };
    const auto same = [](const Answers& a, const Answers& b) {
        return a.idle == b.idle && a.reads == b.reads && a.identity == b.identity && a.service == b.service &&
               a.serials == b.serials && a.stack == b.stack;
    };
    EXPECT_TRUE(same(ask(), {0, 5, 2, 3, 0, 1}));
    EXPECT_EQ(rig.queue.GetModuleModificator(124), 0);
    rig.SendAll(0x5);
    EXPECT_TRUE(same(ask(), {1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(rig.queue.GetModuleModificator(124), 5);
    EXPECT_EQ(rig.queue.GetModuleModificator(4), 0);

    // Loading the settings from the instrument: every parameter that is read
    // pending again, the ones loaded first loaded again; not the commands.
    rig.queue.MarkAllForUpload();
    EXPECT_TRUE(same(ask(), {0, 5, 2, 3, 0, 1}));
    EXPECT_TRUE(role.IsLoadSet());
    EXPECT_TRUE(oven.IsPending());
    EXPECT_FALSE(command.IsPendingSet());

    // A stack entry that failed still counts as pending.
    for (int i = 0; i < 20 && !stack.IsFailed(); ++i) {
        const std::optional<CGcFrame> f = rig.Next();
        ASSERT_TRUE(f);
        if (CQueueRig::Number(*f) == 176)
            rig.Silence(10);
        else
            rig.Answer(*f, 5);
    }
    ASSERT_TRUE(stack.IsFailed());
    EXPECT_EQ(rig.queue.CountPendingAddressStack(), 1);
    rig.queue.ResetRetries();
    EXPECT_FALSE(stack.IsFailed());
}

// The GUI thread binds, sets, asks and unbinds; the send thread builds
// frames; the receive thread answers them and hands over empty status
// packets; parameters are destroyed while they may be in flight.
TEST(GcParamQueueThreads, BindingFramingAndMatchingOnThreeThreads) {
    CQueueRig rig;
    std::vector<std::unique_ptr<ParamInDev>> kept;
    for (uint16_t n = 0; n < 6; ++n) {
        kept.push_back(std::make_unique<ParamInDev>());
        kept.back()->Bind(&rig.queue, 124, static_cast<uint16_t>(200 + n), static_cast<uint8_t>(10 * n),
                          n % 2 ? ParamInDev::ModeReadWrite : ParamInDev::ModeRead, ParamInDev::DisplayInt);
    }
    CQuarlenParts::ParamInDevGaseSet gas;
    gas.Bind(&rig.queue, 64, 1, 100, ParamInDev::ModeReadWrite, ParamInDev::DisplayFloat);
    CQuarlenParts::ParamInDevStartStop start;
    start.Bind(&rig.queue, 40, 16368, 250, ParamInDev::ModeCommand, ParamInDev::DisplayHex);

    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::mutex lineLock;
    std::deque<CGcFrame> line;  // frames on their way to the modules

    std::thread sender([&] {
        while (!done) {
            CGcFrame f {};
            if (rig.queue.BuildRawFrame(f) || (!rig.queue.IsAwaitingReply() && rig.queue.BuildNextFrame(0, f))) {
                const uint8_t address = CQueueRig::Address(f);
                if (address >= ParamQueue::kBroadcastFirst && address <= ParamQueue::kBroadcastLast) {
                    rig.queue.CompleteWithoutReply();
                } else {
                    std::lock_guard<std::mutex> lock(lineLock);
                    line.push_back(f);
                }
            }
            std::this_thread::yield();
        }
    });
    std::thread receiver([&] {
        for (unsigned packet = 0; !done; ++packet) {
            std::optional<CGcFrame> f;
            {
                std::lock_guard<std::mutex> lock(lineLock);
                if (!line.empty() && packet % 3 != 0) {
                    f = line.front();
                    line.pop_front();
                }
            }
            if (f) {
                rig.Answer(*f, packet);
                ++answered;
            } else {
                rig.queue.MatchReply(0, 0, 0);
            }
            if (packet % 50 == 0) gas.SetDerivation(packet % 100 == 0, 1);
            std::this_thread::yield();
        }
    });

    // The GUI keeps going until the other two have exchanged a good many frames.
    for (int i = 0; i < 3000 || answered < 300; ++i) {
        auto p = std::make_unique<CQuarlenParts::ParamInDevGaseSet>();
        p->Bind(&rig.queue, 68, static_cast<uint16_t>(i % 40), static_cast<uint8_t>(i % 256),
                ParamInDev::ModeReadWrite, ParamInDev::DisplayFloat);
        p->SetFloat(static_cast<float>(i));
        kept[static_cast<size_t>(i) % kept.size()]->SetInt(i);
        gas.SetFloat(static_cast<float>(i % 7));
        if (i % 13 == 0) start.SetInt(1 << (i % 4));
        if (i % 17 == 0) rig.queue.SetRawCommand(124, 16381, 0);
        if (i % 29 == 0) rig.queue.RemoveByAddress(68);
        if (i % 31 == 0) rig.queue.MarkAllForUpload();
        (void)rig.queue.IsIdle();
        (void)rig.queue.CountPendingReads();
        (void)rig.queue.GetCurrentParamText();
        (void)rig.queue.GetStatisticsText(5);
        if (i % 2) p->Unbind();
    }
    done = true;
    sender.join();
    receiver.join();
    EXPECT_EQ(rig.queue.GetCount(), static_cast<int>(kept.size()) + 2);
}

}  // namespace
