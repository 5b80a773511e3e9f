// Work on a thread of its own: its owner sees how far it got, stops it, and
// is told when it has ended; the job's end never leaves its thread running.
#include <gtest/gtest.h>

#include <atomic>

#include "base/BackgroundJob.h"
#include "helpers/JobGate.h"
#include "helpers/Patience.h"

// The share done reaches the owner while the work runs; the end is told on
// the job's thread once the work has returned.
TEST(BackgroundJob, TellsHowFarItGotAndWhenItEnded) {
    std::atomic<int> endedSeen{0};
    std::atomic<bool> workReturned{false};
    CJobGate gate(2);
    CBackgroundJob* self = nullptr;
    CBackgroundJob job(
        [&](CBackgroundJob& j) {
            for (uint64_t done = 0; done <= 400; done += 100)
                if (!j.Step(done, 400)) return;
            workReturned = true;
        },
        [&] { endedSeen = self && self->HasEnded() && workReturned ? 1 : -1; });
    self = &job;
    ASSERT_TRUE(gate.WaitHeld());
    EXPECT_EQ(job.GetPermille(), 250) << "held at the second step";
    EXPECT_FALSE(job.HasEnded());
    gate.Open();
    job.Wait();
    EXPECT_TRUE(job.HasEnded());
    EXPECT_FALSE(job.IsCancelled());
    EXPECT_EQ(job.GetPermille(), 1000);
    EXPECT_EQ(endedSeen, 1) << "the end is told after the work returned";
}

// A cancel reaches the work at its next step, which ends it early; a job
// that goes while its work runs stops it and waits for its thread.
TEST(BackgroundJob, ACancelEndsTheWorkAtItsNextStep) {
    std::atomic<int> steps{0};
    std::atomic<bool> finished{false};
    {
        CJobGate gate(1);
        CBackgroundJob job([&](CBackgroundJob& j) {
            for (int i = 0; i < 1000000; ++i) {
                ++steps;
                if (!j.Step(static_cast<uint64_t>(i), 1000000)) return;
            }
            finished = true;
        });
        ASSERT_TRUE(gate.WaitHeld());
        job.Cancel();
        gate.Open();
        job.Wait();
        EXPECT_TRUE(job.IsCancelled());
        EXPECT_EQ(steps, 1);
        EXPECT_FALSE(finished);
    }
    steps = 0;
    {
        CBackgroundJob job([&](CBackgroundJob& j) {
            while (j.Step(0, 1)) ++steps;
        });
        ASSERT_TRUE(WaitUntil([&] { return steps > 0; }));
    }  // the job's end cancels it and waits for its thread
}
