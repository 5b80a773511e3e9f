// Recording tests: chromatograms and methods in a temporary folder
// (ChromatogramTest), the test host, a device list in a temporary store, the
// options a run reads set to known values and restored afterwards, and the
// small steps of a run.
#pragma once
#include <vector>

#include "base/SettingsStore.h"
#include "chromatogram/ChromatogramFixture.h"
#include "devices/ADCManager.h"
#include "helpers/TestHost.h"

// The options a run reads, set to known values for a test and restored
// afterwards: file names from the method's name in the open folder, no
// automatic saving, no sounds, no passport window.
class CRunOptionsScope {
public:
    CRunOptionsScope() {
        ProgrammSetup& o = GetProgrammSetup();
        m_savedTemplate = o.GetFilenameTemplate();
        m_savedInts = {o.GetAutoSave(), o.GetUseSound(), o.GetCheckOpenPassport(), o.GetSaveFolderType(),
                       o.GetCheckSaveDb()};
        o.SetFilenameTemplate("{method}");
        o.SetAutoSave(0);
        o.UseSound = 0;
        o.SetCheckOpenPassport(0);
        o.SetSaveFolderType(0);
    }
    ~CRunOptionsScope() {
        ProgrammSetup& o = GetProgrammSetup();
        o.SetFilenameTemplate(m_savedTemplate);
        o.SetAutoSave(m_savedInts[0]);
        o.UseSound = m_savedInts[1];
        o.SetCheckOpenPassport(m_savedInts[2]);
        o.SetSaveFolderType(m_savedInts[3]);
        o.SetCheckSaveDb(m_savedInts[4]);
    }
    CRunOptionsScope(const CRunOptionsScope&) = delete;
    CRunOptionsScope& operator=(const CRunOptionsScope&) = delete;

private:
    wxString m_savedTemplate;
    std::vector<int> m_savedInts;
};

// Writes a method into the methods folder with its analysis time and start
// delay (minutes) and its sampling rate (points per second).
inline void WriteRateMethod(const char* name, float time, float rate, float delay = 0.0f) {
    CMethodSheet m;
    m.m_capturePage.m_fAnalysisTime = time;
    m.m_capturePage.m_fSampleRate = rate;
    m.m_capturePage.m_fDelay = delay;
    EXPECT_TRUE(m.SaveTo(U(name))) << name;
}

class RecordingTest : public ChromatogramTest {
protected:
    // Disconnects every device on the GUI thread (their runs end with their
    // points) and lets the ends be handed over: before the devices go.
    void DisconnectAll(CADCManager& devices) {
        host.Gui([&] {
            for (int d = 0; d < devices.GetDeviceCount(); ++d) devices.GetDevice(d)->Disconnect();
        });
        host.Drain();
    }
    // On the GUI thread: the channel takes the method and starts at once.
    void Start(CADCChannel& c, const char* method, int repeats = 1) {
        host.Gui([&] {
            c.SetMethod(U(method), wxString(), repeats, false);
            c.StartImmediately();
        });
    }
    // The points written so far, read as the chromatogram window reads them.
    std::vector<float> Points(CADCChannel& c) {
        return host.Gui([&] {
            auto lock = c.Lock();
            const float* data = c.GetData();
            return data ? std::vector<float>(data, data + c.GetPointCount()) : std::vector<float>();
        });
    }

    CRunOptionsScope options;
    CTestHost host;
    CSettingsStore store{m_dir.File("devices.conf"), true};
};
