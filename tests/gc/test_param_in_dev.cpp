// What a set of a mirrored parameter sends to its module, for the plain
// parameter and its kinds: unchanged values, commands, failed parameters,
// NaN, bytes, read-only parameters, gas set points (cap, derivation by gas
// mode, stepping down), start/stop bits and on/off values; and binding.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "gc/ParamInDevGaseSet.h"
#include "gc/ParamInDevOnOff.h"
#include "gc/ParamInDevStartStop.h"
#include "gc/QueueRig.h"

namespace {

using ParamInDev = CQuarlenParts::ParamInDev;
using GaseSet = CQuarlenParts::ParamInDevGaseSet;
using OnOff = CQuarlenParts::ParamInDevOnOff;
using StartStop = CQuarlenParts::ParamInDevStartStop;
using Words = std::vector<uint32_t>;

uint32_t W(float x) { return CQueueRig::W(x); }

// The left list is taken by value, so the caller's own list stays as it was and the words keep the
// order in which they were sent.
Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Binds the parameter to the rig's queue (a gas module's channel number) and
// lets the exchange of the bind settle.
template <class P>
P& Bound(CQueueRig& rig, P& p, int mode = ParamInDev::ModeReadWrite) {
    // Binding in a read-write mode leaves a write pending. SendAll gets it out of the way and its
    // words are dropped, so a case lists only what its own sets cause. Returning p by its own type
    // lets a case chain calls of the derived kinds.
    p.Bind(&rig.queue, 64, 1, 10, mode, ParamInDev::DisplayFloat);
    rig.SendAll();
    return p;
}

// A scenario and the exact words it must put on the bus, in order. A missing word and an extra one
// both fail the case.
struct SetCase {
    const char* name;
    std::function<Words(CQueueRig&)> run;  // the words sent after the bind settled
    Words sent;
};

TEST(GcParamInDev, WhatASetSends) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<SetCase> cases = {
        {"an unchanged value of a live parameter is not resent",
         [](CQueueRig& rig) {
             ParamInDev p;
             Bound(rig, p).SetFloat(2.5f);
             // Two equal sets before the exchange go out as one word, and the third, after the
             // confirmation, adds none.
             p.SetFloat(2.5f);
             Words w = rig.SendAll();
             p.SetFloat(2.5f);
             return w + rig.SendAll();
         },
         {W(2.5f)}},
        {"a command goes out on every set, even unchanged",
         [](CQueueRig& rig) {
             ParamInDev p;
             Bound(rig, p, ParamInDev::ModeCommand).SetInt(5);
             Words w = rig.SendAll();
             p.SetInt(5);
             return w + rig.SendAll();
         },
         {5, 5}},
        {"a failed parameter is re-armed by its unchanged value",
         [&](CQueueRig& rig) {
             ParamInDev p;
             Bound(rig, p).SetInt(4);
             // Each round is one frame followed by ten empty packets, which make one time-out. Ten
             // time-outs fail the parameter, and the queue then stops offering it. These frames
             // are taken by Next, so they are not in the case's list.
             for (int i = 0; i < 10; ++i) {
                 EXPECT_TRUE(rig.Next());
                 rig.Silence(10);
             }
             EXPECT_TRUE(p.IsFailed());
             EXPECT_FALSE(rig.Next());
             // On a live parameter this equal value would be ignored. On a failed one it clears
             // the attempts and makes it pending again.
             p.SetInt(4);
             EXPECT_EQ(p.GetAttempts(), 0);
             return rig.SendAll();
         },
         {4}},
        {"NaN never equals the stored value",
         [nan](CQueueRig& rig) {
             ParamInDev p;
             Bound(rig, p).SetFloat(nan);
             Words w = rig.SendAll();
             // NaN compares unequal even to itself, so a repeated set counts as a change. The sent
             // words can still be compared, being integers.
             p.SetFloat(nan);
             return w + rig.SendAll();
         },
         {W(nan), W(nan)}},
        {"a set of one byte keeps the others",
         [](CQueueRig& rig) {
             ParamInDev p;
             Bound(rig, p).SetInt(0x11223344);
             Words w = rig.SendAll();
             // Byte 2 counts from the lowest byte, so 0x11223344 becomes 0x11AA3344. Repeating the
             // same byte adds no second word.
             p.SetByte(2, 0xAA);
             p.SetByte(2, 0xAA);
             return w + rig.SendAll();
         },
         {0x11223344u, 0x11AA3344u}},
        {"a read-only parameter ignores sets",
         [](CQueueRig& rig) {
             ParamInDev p;
             p.Bind(&rig.queue, 64, 1, 10, ParamInDev::ModeRead, ParamInDev::DisplayInt);
             // The reply gives the parameter a value of 7, so the check below can tell an ignored
             // set from one that was stored.
             rig.SendAll(7);
             p.SetInt(3);
             p.SetFloat(1.0f);
             EXPECT_EQ(p.GetInt(), 7);
             return rig.SendAll();
         },
         {}},
        {"under the cap a request of 5 sends 10.0 and a request of 0 sends 0",
         [](CQueueRig& rig) {
             GaseSet p;
             // With the cap on, 5 is raised to 10.0, but zero passes unchanged and so still works
             // as a request for no gas.
             Bound(rig, p).SetCap(true);
             p.SetFloat(5.0f);
             Words w = rig.SendAll();
             p.SetFloat(0.0f);
             return w + rig.SendAll();
         },
         {W(10.0f), W(0.0f)}},
        {"gas mode 6 derives 30 at step 2 to 65 and at no step to 0",
         [](CQueueRig& rig) {
             GaseSet p;
             Bound(rig, p).SetGasMode(6.0f);
             // While only derived values may go out, the request of 30 is stored but not sent, so
             // the first word on the bus is 65. Step -1 means no step and gives 0.
             p.SetDerivedOnly(true);
             p.SetFloat(30.0f);  // derived only: not sent
             Words w = rig.SendAll();
             p.SetDerivation(true, 2);
             w = w + rig.SendAll();
             p.SetDerivation(true, -1);
             return w + rig.SendAll();
         },
         {W(65.0f), W(0.0f)}},
        {"the derivation's end sends the request again",
         [](CQueueRig& rig) {
             GaseSet p;
             Bound(rig, p).SetGasMode(7.0f);
             p.SetFloat(10.0f);
             Words w = rig.SendAll();
             p.SetDerivation(true, 0);
             w = w + rig.SendAll();
             // The request of 10 is kept while the derived 30 is in force, so ending the
             // derivation can restore it without another SetFloat.
             p.SetDerivation(false, 0);
             return w + rig.SendAll();
         },
         {W(10.0f), W(30.0f), W(10.0f)}},
        {"gas mode 14 keeps its value through an ignition",
         [](CQueueRig& rig) {
             GaseSet p;
             Bound(rig, p).SetGasMode(14.0f);
             p.SetFloat(20.0f);
             Words w = rig.SendAll();
             // In this mode the call does not switch the derivation on, so no second word follows
             // the 20.
             p.SetDerivation(true, 3);
             EXPECT_FALSE(p.IsDerivationOn());
             return w + rig.SendAll();
         },
         {W(20.0f)}},
        {"a derived-only set point steps down by halves, then to the request",
         [](CQueueRig& rig) {
             GaseSet p;
             Bound(rig, p).SetFloat(100.0f);
             Words w = rig.SendAll();
             p.SetDerivedOnly(true);
             p.SetFloat(0.0f);
             // The steps from 100 are 50, 25, 12.5 and 6.25, and then straight to the requested 0
             // instead of 3.125. The sixth round finds the request reached and sends nothing.
             for (int i = 0; i < 6; ++i) {
                 p.StepTowardsRequested();
                 // If this second call were not held back, each round would halve twice and send
                 // 25 where 50 is expected.
                 p.StepTowardsRequested();  // waits for the last step's confirmation
                 w = w + rig.SendAll();
             }
             return w;
         },
         {W(100.0f), W(50.0f), W(25.0f), W(12.5f), W(6.25f), W(0.0f)}},
        {"start and stop bits set before sending go out as one value",
         [](CQueueRig& rig) {
             StartStop p;
             Bound(rig, p, ParamInDev::ModeCommand).SetInt(1);
             // Bits not yet sent are joined, 1 | 4 = 5. Once sent they are dropped, so the next
             // set goes out as 2 and not as 7.
             p.SetInt(4);
             Words w = rig.SendAll();
             p.SetInt(2);
             return w + rig.SendAll();
         },
         {5, 2}},
        {"a start withdrawn before sending keeps only the other bits, and none leaves nothing to send",
         [](CQueueRig& rig) {
             StartStop p;
             Bound(rig, p, ParamInDev::ModeCommand).SetInt(1);
             p.SetInt(4);
             p.Withdraw(1);
             Words w = rig.SendAll();
             // Withdrawing reaches only bits still waiting. Bit 4 has gone out, so this changes
             // nothing, while bit 2 below is taken back in time and leaves the command idle.
             p.Withdraw(4);  // already sent
             p.SetInt(2);
             p.Withdraw(2);
             EXPECT_FALSE(p.IsPendingSet());
             return w + rig.SendAll();
         },
         {4}},
        {"an on/off value set while off waits for the switch on",
         [](CQueueRig& rig) {
             OnOff p;
             Bound(rig, p).SetFloat(150.0f);
             // The getter returns the requested value even while the switch is off and the module
             // has not been sent it.
             EXPECT_EQ(p.GetFloat(), 150.0f);
             Words w = rig.SendAll();
             p.TurnOn();
             w = w + rig.SendAll();
             p.TurnOff();
             // Only the 0 of the switch-off goes out here; 200 is held until the next TurnOn.
             p.SetFloat(200.0f);
             w = w + rig.SendAll();
             p.TurnOn();
             w = w + rig.SendAll();
             // Reset also clears the request, and since the value was on, the module is sent a 0.
             p.Reset();
             EXPECT_EQ(p.GetFloat(), 0.0f);
             return w + rig.SendAll();
         },
         {W(150.0f), W(0.0f), W(200.0f), W(0.0f)}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own rig, so no parameter or pending exchange carries over.
        CQueueRig rig;
        EXPECT_EQ(c.run(rig), c.sent);
    }
}

// A mode decides what happens right after Bind: plain read-write starts with a write, the load
// mode with a read, and a command waits for its first set.
TEST(GcParamInDev, BindingSetsTheExchangeStateByMode) {
    struct Case {
        int mode;
        bool pending;
        bool load;
        bool write;  // the first frame
        const char* operation;
    };
    const Case cases[] = {
        {ParamInDev::ModeReadWrite, true, false, true, "Запись:   "},
        {ParamInDev::ModeReadWriteLoad, true, true, false, "Загрузка: "},
        {ParamInDev::ModeRead, true, false, false, "Чтение:   "},
        {ParamInDev::ModeWrite, true, false, true, "Запись:   "},
        {ParamInDev::ModeCommand, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CQueueRig rig;
        ParamInDev p;
        p.Bind(&rig.queue, 124, 200, 10, c.mode, ParamInDev::DisplayInt);
        EXPECT_EQ(p.IsPending(), c.pending);
        EXPECT_EQ(p.IsLoadSet(), c.load);
        EXPECT_EQ(p.GetOperationText(), wxString::FromUTF8(c.operation));
        // The type comes from the address alone: 124 is a control board, type 31, in every mode.
        EXPECT_EQ(p.GetTypeCode(), 31);
        // A command has no frame to offer until it is set. This must follow the checks above,
        // which describe the state straight after Bind.
        if (!c.pending) p.SetInt(1);
        const std::optional<CGcFrame> f = rig.Next();
        ASSERT_TRUE(f);
        EXPECT_EQ(CQueueRig::IsWrite(*f), c.write);
    }
}

TEST(GcParamInDev, BindingAgainMovesAndDestroyingUnbinds) {
    CQueueRig rig;
    ParamInDev kept;
    kept.Bind(&rig.queue, 124, 200, 10, ParamInDev::ModeReadWrite, 0);
    {
        ParamInDev p;
        p.Bind(&rig.queue, 64, 1, 5, ParamInDev::ModeReadWrite, 0);
        // Binding again replaces the old entry, so the count is 2 and not 3. The new priority 50
        // also puts it ahead of the other's 10, where the former 5 would have left it behind.
        p.Bind(&rig.queue, 68, 1, 50, ParamInDev::ModeReadWrite, 0);  // readdressed
        ASSERT_EQ(rig.queue.GetCount(), 2);
        EXPECT_EQ(rig.queue.GetParams().front(), &p);
    }
    EXPECT_EQ(rig.queue.GetCount(), 1);
    // Only the remaining parameter's first write goes out; nothing is sent for the destroyed one.
    EXPECT_EQ(rig.SendAll().size(), 1u);

    // A queue that goes first leaves its parameters unbound.
    auto queue = std::make_unique<CQuarlenParts::ParamQueue>(&rig.log.log);
    ParamInDev orphan;
    orphan.Bind(queue.get(), 4, 1, 10, ParamInDev::ModeReadWrite, 0);
    queue.reset();
    EXPECT_EQ(orphan.GetQueue(), nullptr);
    // Without a queue a set still stores its value; there is just nothing to send it through.
    orphan.SetInt(3);
    EXPECT_EQ(orphan.GetInt(), 3);
}

}  // namespace
