// A held file: while this program holds it, no other program (the flock
// tool here) and no other holder in this one can take it; let go, it can be
// taken again; removed, it is gone for everyone; renamed, it stays held.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/HeldFile.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"

namespace {

// Whether another program can take the file's lock at once.
bool FreeForAnotherProgram(const wxString& path) {
    return RunProcess({"flock", "--nonblock", "--exclusive", path.utf8_string(), "true"}) == 0;
}

TEST(HeldFile, OneHolderAtATimeAcrossProgramsAndWithinOne) {
    TempDir dir;
    const wxString path = dir.File("run.rcv");
    CHeldFile first;
    ASSERT_TRUE(first.Create(path));
    EXPECT_FALSE(CHeldFile().Create(path));  // a file of that name is there
    EXPECT_FALSE(FreeForAnotherProgram(path));
    CHeldFile second;
    EXPECT_FALSE(second.Take(path));

    // Moved, it is still held, under its new name.
    CHeldFile moved = std::move(first);
    EXPECT_FALSE(first.IsHeld());
    const wxString renamed = dir.File("renamed.rcv");
    ASSERT_TRUE(moved.Rename(renamed));
    EXPECT_EQ(moved.GetPath(), renamed);
    EXPECT_FALSE(second.Take(renamed));
    EXPECT_FALSE(FreeForAnotherProgram(renamed));

    // Let go: the file stays and the next holder takes it.
    moved.Release();
    EXPECT_TRUE(std::filesystem::exists(renamed.utf8_string()));
    EXPECT_TRUE(FreeForAnotherProgram(renamed));
    ASSERT_TRUE(second.Take(renamed));
    EXPECT_FALSE(FreeForAnotherProgram(renamed));

    // Removed: gone, and nobody takes it.
    second.Remove();
    EXPECT_FALSE(second.IsHeld());
    EXPECT_FALSE(std::filesystem::exists(renamed.utf8_string()));
    EXPECT_FALSE(CHeldFile().Take(renamed));
}

}  // namespace
