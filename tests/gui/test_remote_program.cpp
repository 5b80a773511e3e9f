// The program itself on a private session bus, with a demo device whose first
// channel has a short method: another program connects the device and starts
// the channel, and sees the run's start and stop (tests/gui/remote_app.py).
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

TEST(RemoteControlOfTheProgram, StartRequestRecordsARunThatOtherProgramsSeeStartAndStop) {
    TempDir home;
    std::filesystem::create_directories(home.Path() / "methods");
    std::filesystem::create_directories(home.Path() / "open");
    {
        ProgrammSetup& o = GetProgrammSetup();
        const wxString saved = o.GetMethodPath();
        o.SetMethodPath(home.File("methods"));
        CMethodSheet method;
        method.m_capturePage.m_fAnalysisTime = 0.05f;  // 3 s at 10 points a second
        method.m_capturePage.m_fSampleRate = 10.0f;
        const bool written = method.SaveTo(U("Быстрый"));
        o.SetMethodPath(saved);
        ASSERT_TRUE(written);
    }
    {
        CSettingsStore user(home.File("user.conf"), true);
        CRegKey key;
        ASSERT_TRUE(key.Create(user, kTalveroKey));
        RegWriteString(key, "MethodPath", home.File("methods"));
        RegWriteString(key, "OpenPath", home.File("open"));
        RegWriteString(key, "FilenameTemplate", "{method}");
        RegWriteDword(key, "AutoSave", 1);
        RegWriteDword(key, "ConfirmDisconnect", 0);
        RegWriteDword(key, "ADCCount", 1);
        CRegKey device;
        ASSERT_TRUE(device.Create(user, CADCManager::FormatDeviceKey(0)));
        RegWriteDword(device, "ID", DeviceDemo);
        RegWriteString(device, "LastMethod0", U("Быстрый"));
    }
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, TALVERO_TEST_DATA_DIR "/../gui/remote_app.py", TALVERO_EXE, home.Path().string()}, &out),
              0)
        << out;
}

}  // namespace
