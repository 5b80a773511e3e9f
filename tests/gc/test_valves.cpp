// The valve boards: programme texts, the write state machine as byte-exact
// frames (one clear for every waiting valve, one time per confirmed
// exchange, the restart from the clear), the switch texts on the host's
// clock, the built-in block's numbers and load, the registry, and texts set
// while another thread writes the programmes.
#include <gtest/gtest.h>

#include <thread>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gc/ModulBus.h"
#include "helpers/TestHost.h"

namespace {

using DevFlap = CQuarlenParts::DevFlap;
using DevFlapBU = CQuarlenParts::DevFlapBU;
using Frames = std::vector<CGcFrame>;

// The loop runs until the queue has nothing more to send, so frames let out by an answer are
// caught too. The result holds them in the order sent.
Frames Exchange(CQueueRig& rig) {
    Frames out;
    while (const auto f = rig.Next()) {
        out.push_back(*f);
        rig.Answer(*f);
    }
    return out;
}

// Programme texts are in minutes while the board takes seconds, so 0.5 is expected as 30.
CGcFrame Time(uint8_t address, int number, float seconds) {
    return BuildRequestFrame(address, static_cast<uint16_t>(number), true, CQueueRig::W(seconds));
}

CGcFrame Clear(uint8_t address, int number, uint32_t mask) {
    return BuildRequestFrame(address, static_cast<uint16_t>(number), true, mask);
}

TEST(GcValves, ProgrammeTexts) {
    DevFlap board;
    struct Case {
        const char* text;
        std::vector<double> times;
    };
    // Reading stops at the first token that is not a number: "abc 1" gives nothing, since the 1
    // behind it is not reached. The rows share valve 5, so each text must also replace the times
    // of the one before.
    const Case cases[] = {
        {"0.5; 3e0 / 2", {0.5, 2, 3}},
        {"0.5; 1,2 / 3", {0.5}},  // "1,2" is no number and swallows the rest
        {"", {}},
        {"1\r\n2\t3|4:5\\6", {1, 2, 3, 4, 5, 6}},
        {" ; 7 ", {7}},
        {"abc 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        board.SetProgramText(5, U(c.text));
        EXPECT_EQ(board.GetProgramTimes(5), c.times);
        EXPECT_EQ(board.GetProgramText(5), U(c.text));
        EXPECT_EQ(board.GetWriteState(5), DevFlap::WriteClearRequested);
    }
    EXPECT_EQ(board.GetValveStatusText(0), U("Стартовое положение"));
    EXPECT_TRUE(board.GetProgramText(16).empty());
}

TEST(GcValves, ProgrammesAreWrittenOneTimePerConfirmedExchange) {
    CModulBus bus;
    auto board = std::static_pointer_cast<DevFlap>(bus.Add(88));
    CQueueRig& rig = bus.rig;
    board->SetProgramText(0, "0.5 1");
    board->SetProgramText(3, "2");
    board->SetProgramText(7, "");
    // One step is one pass of the state machine and then the answers. An answer is noticed in the
    // next ProcessAt, which is why sending steps alternate with empty ones.
    const auto step = [&] {
        board->ProcessAt(0);
        return Exchange(rig);
    };
    // One clear command for the three valves waiting.
    EXPECT_EQ(step(), (Frames{Clear(88, 3, 0x89)}));
    EXPECT_TRUE(step().empty());  // the clear is confirmed
    // Times go to number 71 plus the valve: 0.5 and 2 minutes become 30 and 120 seconds at 71 and
    // 74. Valve 7 has an empty programme and sends none.
    EXPECT_EQ(step(), (Frames{Time(88, 71, 30.0f), Time(88, 74, 120.0f)}));
    EXPECT_TRUE(step().empty());  // the times are confirmed
    // Both times of valve 0 share number 71, so the second waits until the first is confirmed.
    EXPECT_EQ(step(), (Frames{Time(88, 71, 60.0f)}));
    EXPECT_TRUE(step().empty());
    EXPECT_TRUE(step().empty());
    for (const int v : {0, 3, 7}) EXPECT_EQ(board->GetWriteState(v), DevFlap::WriteIdle) << v;

    // A time that is not acknowledged sends the valve back to the clear;
    // its unsent time is dropped and the programme goes out again.
    board->SetProgramText(0, "0.25");
    EXPECT_EQ(step(), (Frames{Clear(88, 3, 0x1)}));
    step();
    board->ProcessAt(0);
    const auto sent = rig.Next();
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, Time(88, 71, 15.0f));
    rig.Silence(10);
    EXPECT_EQ(board->GetProgramParam(0).GetAttempts(), 1);
    // This pass turns the failed write into a clear request; the clear itself goes out in the next
    // step.
    board->ProcessAt(0);
    EXPECT_EQ(board->GetWriteState(0), DevFlap::WriteClearRequested);
    EXPECT_EQ(step(), (Frames{Clear(88, 3, 0x1)}));
    step();
    EXPECT_EQ(step(), (Frames{Time(88, 71, 15.0f)}));
    step();
    step();
    EXPECT_EQ(board->GetWriteState(0), DevFlap::WriteIdle);
}

TEST(GcValves, SwitchTextsFollowTheStartChannel) {
    CTestHost host;
    CModulBus bus;
    auto board = std::static_pointer_cast<DevFlap>(bus.Add(88));
    board->SetProgramText(0, "0.5 1");
    // Start channels count from 1 and OnRecordStart from 0, so a record on 0 starts valve 0 but
    // not valve 1, whose channel is 2.
    board->SetStartChannel(0, 1);
    board->SetProgramText(1, "0.5");
    board->SetStartChannel(1, 2);
    board->OnRecordStart(0);
    const auto status = [&](int v) {
        board->ProcessAt(host.MonotonicMs());
        return board->GetValveStatusText(v).utf8_string();
    };
    const std::string start = "Стартовое положение";
    EXPECT_EQ(status(0), start);
    // 0.5 minute is 30000 ms, and at exactly that moment the valve has not switched; one
    // millisecond more does it. The second switch is due at 60000 and is seen at 60001.
    host.Advance(30000);
    EXPECT_EQ(status(0), start);
    host.Advance(1);
    EXPECT_EQ(status(0), "Переключение 1 выполнено");
    host.Advance(30000);
    EXPECT_EQ(status(0), "Переключение 2 выполнено");
    EXPECT_EQ(status(1), start);
    board->OnRecordStop(0);
    EXPECT_EQ(status(0), start);
    host.Advance(100000);
    EXPECT_EQ(status(0), start);
}

TEST(GcValves, TheBuiltInBlockAndTheRegistry) {
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    {
        CModulBus bus;
        auto board = std::static_pointer_cast<DevFlap>(bus.Add(89, 1));
        board->SetProgramText(3, "1 2");
        board->SetStartChannel(3, 2);
        board->SetStartPositions(0x8);
        board->SaveSettings(key);
        std::vector<int> numbers;
        for (const auto* p : bus.rig.queue.GetParams())
            if (p->GetNumber() < 16380) numbers.push_back(p->GetNumber());
        // Five board parameters and four for each of 16 valves lie below 16380; the three that the
        // filter leaves out are added back when the whole queue is counted below.
        EXPECT_EQ(numbers.size(), 5u + 4 * 16);
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), 5), numbers.end());
        board->DropUnsupportedParams(&bus.rig.queue);  // modificator 1 keeps parameter 5
        EXPECT_EQ(bus.rig.queue.GetParams().size(), numbers.size() + 3);
    }
    EXPECT_EQ(RegReadDword(key, "PositionStartProgramm_89", 0), 8u);
    EXPECT_EQ(RegReadDword(key, "FlapChannel_89_3", 0), 2u);
    // These values sit beside those of board 89 in one key, so the board must load its own valve 3
    // and the block its valve 2.
    RegWriteString(key, "SetPrograms_BU_2", "0.5 1");
    RegWriteDword(key, "FlapChannel_BU_2", 1);
    RegWriteDword(key, "PositionStartProgramm_BU", 4);
    {
        CModulBus bus;
        auto board = std::static_pointer_cast<DevFlap>(bus.Add(89));
        board->LoadSettings(key);
        EXPECT_EQ(board->GetProgramTimes(3), (std::vector<double>{1, 2}));
        EXPECT_EQ(board->GetStartChannel(3), 2);
        EXPECT_EQ(board->GetStartPositions(), 8);
        EXPECT_NE(bus.rig.log.Utf8Text().find(" Плата клапанов (адрес 89): настройки загружены"), std::string::npos);
        board->DropUnsupportedParams(&bus.rig.queue);  // modificator 0: no parameter 5
        for (const auto* p : bus.rig.queue.GetParams()) EXPECT_NE(p->GetNumber(), 5);
    }

    // The control board's block: numbers 1000 higher, no parameter 5 and no
    // identity; its load keeps the texts and erases the board's programmes.
    CQueueRig rig;
    DevFlapBU block;
    block.BindParams(&rig.queue, 124);
    EXPECT_TRUE(block.IsPresent());
    EXPECT_EQ(block.GetAddress(), 124);
    std::vector<int> numbers;
    for (const auto* p : rig.queue.GetParams()) numbers.push_back(p->GetNumber());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers.size(), 4u + 4 * 16);
    EXPECT_EQ(numbers.front(), 1001);
    // The last valve's time number is 71 + 15 = 86, raised by 1000.
    EXPECT_EQ(numbers.back(), 1086);
    // What binding queued is exchanged first, so that the frames gathered below come from the
    // load.
    Exchange(rig);
    block.LoadSettings(key);
    EXPECT_EQ(block.GetProgramText(2), "0.5 1");
    EXPECT_TRUE(block.GetProgramTimes(2).empty());
    EXPECT_EQ(block.GetStartChannel(2), 1);
    EXPECT_EQ(rig.log.Utf8Text().find("Плата клапанов (адрес"), std::string::npos);
    Frames sent;
    // Four passes reach beyond the clear and its confirmation, to where times would be sent, so
    // their absence is tested too.
    for (int n = 0; n < 4; ++n) {
        block.ProcessAt(0);
        for (const CGcFrame& f : Exchange(rig)) sent.push_back(f);
    }
    // The stored start positions 4 go to 1004, valve 2's channel 1 to 1053, and 0xFFFF clears all
    // 16 valves.
    Frames expected{BuildRequestFrame(124, 1004, true, 4), BuildRequestFrame(124, 1053, true, 1),
                    Clear(124, 1003, 0xFFFF)};
    std::sort(sent.begin(), sent.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    block.DropUnsupportedParams(&rig.queue);
    EXPECT_FALSE(block.IsPresent());
    EXPECT_TRUE(rig.queue.GetParams().empty());
}

TEST(GcValves, TextsSetWhileAnotherThreadWritesTheProgrammes) {
    CTestHost host;
    CModulBus bus;
    auto board = std::static_pointer_cast<DevFlap>(bus.Add(88));
    board->SetStartChannel(4, 1);
    constexpr int kRounds = 300;
    // This thread alone exchanges frames during the run; the main thread sets texts and the
    // recorder starts and stops records on the same board.
    std::thread writer([&] {
        for (int n = 0; n < kRounds; ++n) {
            board->ProcessAt(host.MonotonicMs());
            Exchange(bus.rig);
        }
    });
    std::thread recorder([&] {
        for (int n = 0; n < kRounds; ++n) {
            board->OnRecordStart(0);
            board->OnRecordStop(0);
        }
    });
    for (int n = 0; n < kRounds; ++n) {
        board->SetProgramText(n % 16, wxString::Format("%d %d", n % 5, n % 7));
        (void)board->GetValveStatusText(n % 16);
    }
    writer.join();
    recorder.join();
    // Every valve's last programme reaches the board.
    for (int n = 0; n < 12; ++n) {
        // Each programme here has two times and needs seven passes to become idle: clear, confirm,
        // time, confirm, time, confirm, finish. Twelve leave room for that.
        board->ProcessAt(host.MonotonicMs());
        Exchange(bus.rig);
    }
    for (int v = 0; v < 16; ++v) EXPECT_EQ(board->GetWriteState(v), DevFlap::WriteIdle) << v;
}

}  // namespace
