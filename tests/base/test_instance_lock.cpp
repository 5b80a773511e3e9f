// The lock that keeps one program per user: taken by one holder at a time,
// let go with the holder's process however it ends, and never kept by the
// programs the holder started.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "base/InstanceLock.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"

namespace {

TEST(InstanceLock, OneHolderAtATimeAndAFolderThatCannotHoldItIsSaid) {
    TempDir dir;
    const wxString path = dir.File("Talvero.lock");
    CInstanceLock first, second;
    EXPECT_EQ(first.Acquire(path), CInstanceLock::Result::Taken);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(second.Acquire(path), CInstanceLock::Result::HeldByAnother);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_EQ(second.Acquire(path), CInstanceLock::Result::Taken);

    wxString error;
    CInstanceLock nowhere;
    EXPECT_EQ(nowhere.Acquire(dir.File("no such folder/Talvero.lock"), &error), CInstanceLock::Result::Unusable);
    EXPECT_FALSE(error.empty());
}

TEST(InstanceLock, ALockIsLetGoWhenItsProcessIsKilled) {
    TempDir dir;
    const wxString path = dir.File("Talvero.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CInstanceLock lock;
        const char taken = lock.Acquire(path) == CInstanceLock::Result::Taken ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) _exit(2);
        for (;;) pause();
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    EXPECT_EQ(taken, 'y');
    CInstanceLock mine;
    EXPECT_EQ(mine.Acquire(path), CInstanceLock::Result::HeldByAnother);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(mine.Acquire(path), CInstanceLock::Result::Taken);
}

TEST(InstanceLock, AProgramTheHolderStartedDoesNotKeepIt) {
    TempDir dir;
    const wxString path = dir.File("Talvero.lock");
    CInstanceLock holder;
    ASSERT_EQ(holder.Acquire(path), CInstanceLock::Result::Taken);
    // A viewer the program starts runs on after the program has ended.
    int out = -1;
    const pid_t viewer = StartProcess({"sleep", "600"}, &out);
    ASSERT_GT(viewer, 0);
    holder.Release();
    CInstanceLock next;
    EXPECT_EQ(next.Acquire(path), CInstanceLock::Result::Taken);
    kill(viewer, SIGKILL);
    waitpid(viewer, nullptr, 0);
    close(out);
}

}  // namespace
