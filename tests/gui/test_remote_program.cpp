// The program itself on a private session bus, with a demo device: another
// program connects the device and starts its first channel, and sees the
// run's start and stop (tests/gui/remote_app.py); a run killed with the
// program, or after its run ended unsaved, comes back at the next start
// (tests/gui/recovery_app.py).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "method/MethodSheet.h"

namespace {

// A home with the given method (analysis time in minutes at 10 points a
// second) and a demo device whose first channel records with it; runs are
// named after their method and saved in "open" when autoSave is set.
void PrepareHome(const TempDir& home, const wxString& name, float minutes, bool autoSave) {
    std::filesystem::create_directories(home.Path() / "methods");
    std::filesystem::create_directories(home.Path() / "open");
    {
        ProgrammSetup& o = GetProgrammSetup();
        const wxString saved = o.GetMethodPath();
        o.SetMethodPath(home.File("methods"));
        CMethodSheet method;
        method.m_capturePage.m_fAnalysisTime = minutes;
        method.m_capturePage.m_fSampleRate = 10.0f;
        const bool written = method.SaveTo(name);
        o.SetMethodPath(saved);
        ASSERT_TRUE(written);
    }
    CSettingsStore user(home.File("user.conf"), true);
    CRegKey key;
    ASSERT_TRUE(key.Create(user, kTalveroKey));
    RegWriteString(key, "MethodPath", home.File("methods"));
    RegWriteString(key, "OpenPath", home.File("open"));
    RegWriteString(key, "FilenameTemplate", "{method}");
    RegWriteDword(key, "AutoSave", autoSave ? 1 : 0);
    RegWriteDword(key, "ConfirmDisconnect", 0);
    RegWriteDword(key, "ADCCount", 1);
    CRegKey device;
    ASSERT_TRUE(device.Create(user, CADCManager::FormatDeviceKey(0)));
    RegWriteDword(device, "ID", DeviceDemo);
    RegWriteString(device, "LastMethod0", name);
}

TEST(RemoteControlOfTheProgram, StartRequestRecordsARunThatOtherProgramsSeeStartAndStop) {
    TempDir home;
    PrepareHome(home, U("Быстрый"), 0.05f, true);  // 3 s
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, TALVERO_TEST_DATA_DIR "/../gui/remote_app.py", TALVERO_EXE, home.Path().string()}, &out),
              0)
        << out;
}

// The program killed once 4 s of a run of a minute are in its recovery file:
// the next start opens the run with every point the file held
// (tests/gui/recovery_app.py).
TEST(RemoteControlOfTheProgram, ARunKilledWhileRecordingOpensAtTheNextStart) {
    TempDir home;
    PrepareHome(home, U("Долгий"), 1.0f, false);
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, TALVERO_TEST_DATA_DIR "/../gui/recovery_app.py", TALVERO_EXE,
                          home.Path().string(), "4", "10"},
                         &out),
              0)
        << out;
}

// The program killed once a run of 3 s ended, not saved (automatic saving
// off), and the work log said its points are on disk: the next start opens
// the run with all its 31 points, and saving it removes its recovery file.
TEST(RemoteControlOfTheProgram, AFinishedRunNotYetSavedOpensWhole) {
    TempDir home;
    PrepareHome(home, U("Быстрый"), 0.05f, false);
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, TALVERO_TEST_DATA_DIR "/../gui/recovery_app.py", TALVERO_EXE,
                          home.Path().string(), "end", "10", "31"},
                         &out),
              0)
        << out;
}

}  // namespace
