// A run on the real main window with the demo device: connected by its
// command, started at once by the channel's command, recorded into a
// chromatogram window and handed over as a saved chromatogram.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/demo/Dummy.h"
#include "devices/ui/ProgramHost.h"
#include "gui/GuiPump.h"
#include "helpers/TempDir.h"
#include "method/MethodSheet.h"
#include "views/ui/ChildFrame.h"
#include "views/ui/TalveroView.h"

namespace {

// Drives the main window with a demo device, from the connect command to a chromatogram saved on
// disk. The fixture replaces the shared program options, saves a short method, then builds the
// document manager, acquisition host, devices and frame; TearDown takes them down and puts the
// options back. The tests send command numbers to the frame and pump the GUI while the run goes on
// beside the window thread. One test lets the run finish, the other closes its window part of the
// way through.
class CSilentPlayer : public ISoundPlayer {
public:
    void Play(const wxString&) override {}
};

class DemoOnTheMainWindow : public testing::Test {
protected:
    void SetUp() override {
        ProgrammSetup& o = GetProgrammSetup();
        // TearDown restores both lists by index, so a new option needs the same position here and
        // there. The options object is shared by the whole program, and a value left behind would
        // reach later tests.
        m_saved = {o.GetMethodPath(), o.GetOpenPath(), o.GetFilenameTemplate()};
        m_savedInts = {o.GetAutoSave(), o.GetSaveFolderType(), o.GetConfirmDisconnect(), o.GetCheckSaveDb(),
                       o.GetCheckOpenPassport(), o.GetDisconect2()};
        std::filesystem::create_directories(dir.Path() / "methods");
        o.SetMethodPath(dir.File("methods"));
        o.SetOpenPath(dir.File("open"));
        // The saved file takes the method's name from this template, which is why the first test
        // expects Быстрый.stg in the open folder.
        o.SetFilenameTemplate("{method}");
        o.SetAutoSave(1);
        o.SetSaveFolderType(0);
        o.SetConfirmDisconnect(0);
        o.SetCheckSaveDb(0);
        o.SetCheckOpenPassport(0);
        o.SetDisconect2(0);
        CMethodSheet method;
        // The count follows from 0.1 minute being 6 seconds: 60 steps at 10 a second, plus the
        // point at the start.
        method.m_capturePage.m_fAnalysisTime = 0.1f;  // 61 points at 10 a second
        method.m_capturePage.m_fSampleRate = 10.0f;
        ASSERT_TRUE(method.SaveTo(U("Быстрый")));

        docs = new CTalveroDocManager;
        wxDocTemplate* chromatograms = docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        host = std::make_unique<CProgramAcquisitionHost>(chromatograms, dir.Str());
        host->SetSoundPlayer(std::make_unique<CSilentPlayer>());
        // The host is reached through a global pointer that does not own it, so TearDown clears
        // the pointer before it frees the host.
        SetAcquisitionHost(host.get());
        devices = std::make_unique<CADCManager>(&store);
        demo = dynamic_cast<CDummy*>(devices->AddDevice(DeviceDemo));
        // A failure here leaves SetUp early, yet TearDown still runs; that is why it tests demo
        // and frame for null.
        ASSERT_NE(demo, nullptr);
        // Each wait takes 5 ms whatever length the device asks for, so the test does not sit
        // through the six seconds of the run.
        demo->SetSleeper([](int) { wxMilliSleep(5); });
        channel = demo->GetChannel(1);
        channel->SetMethod(U("Быстрый"), wxString(), 1, false);
        frame = new CMainFrame(docs, *devices, dir.Str());
        frame->Show();
        Pump();
    }
    void TearDown() override {
        if (demo) demo->Disconnect();
        Pump();
        // Destroy only queues a frame for deletion; the Pump after it lets that happen while the
        // document manager still exists.
        if (frame) frame->Destroy();
        Pump();
        delete docs;
        devices.reset();
        SetAcquisitionHost(nullptr);
        host.reset();
        ProgrammSetup& o = GetProgrammSetup();
        o.SetMethodPath(m_saved[0]);
        o.SetOpenPath(m_saved[1]);
        o.SetFilenameTemplate(m_saved[2]);
        o.SetAutoSave(m_savedInts[0]);
        o.SetSaveFolderType(m_savedInts[1]);
        o.SetConfirmDisconnect(m_savedInts[2]);
        o.SetCheckSaveDb(m_savedInts[3]);
        o.SetCheckOpenPassport(m_savedInts[4]);
        o.SetDisconect2(m_savedInts[5]);
    }

    // The chromatogram window bound to the channel, or null.
    CChildFrame* RunWindow() const {
        for (wxDocument* doc : docs->GetDocumentsVector()) {
            wxView* view = doc->GetFirstView();
            auto* child = view ? dynamic_cast<CChildFrame*>(view->GetFrame()) : nullptr;
            if (child && child->GetChannel() == channel) return child;
        }
        return nullptr;
    }
    // Pumps the GUI until the channel has handed its run over.
    void PumpUntilHandedOver() {
        // Recording stops before the document is let go, so both are awaited. The assertion leaves
        // only this helper: after a timeout the calling test goes on.
        ASSERT_TRUE(PumpUntil([&] { return !channel->IsRecording() && !channel->HasDocument(); }));
    }
    // Null also when there are several documents or the single one is of another class.
    CTalveroDoc* OnlyDocument() const {
        const auto all = docs->GetDocumentsVector();
        return all.size() == 1 ? dynamic_cast<CTalveroDoc*>(all[0]) : nullptr;
    }

    // Declared first because the store below builds its path from it; being destroyed last, the
    // folder also outlives everything that uses its files.
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<CProgramAcquisitionHost> host;
    std::unique_ptr<CADCManager> devices;
    CDummy* demo = nullptr;
    CADCChannel* channel = nullptr;
    CMainFrame* frame = nullptr;

private:
    std::vector<wxString> m_saved;
    std::vector<int> m_savedInts;
};

TEST_F(DemoOnTheMainWindow, ConnectAndRecordEndInASavedChromatogram) {
    frame->RunCommand(40000);
    // The wait ends on a failed connection too, so the next line checks how it ended.
    ASSERT_TRUE(PumpUntil([&] { return !demo->IsConnecting(); }));  // connected away from the window thread
    ASSERT_TRUE(demo->IsConnected());
    frame->RunCommand(40021);
    ASSERT_TRUE(channel->IsRecording());
    ASSERT_NE(RunWindow(), nullptr);
    PumpUntilHandedOver();
    EXPECT_FALSE(channel->HasDocument());

    const wxString path = dir.File("open") + U("/Быстрый.stg");
    EXPECT_TRUE(wxFileExists(path));
    CTalveroDoc* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetFilename(), path);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->m_lattice.GetSize(), 61);
    EXPECT_FALSE(doc->m_bHeldByChannel);
    EXPECT_EQ(RunWindow(), nullptr);  // the window no longer belongs to the run
    // The device may go now.
    frame->RunCommand(40000);
    EXPECT_FALSE(demo->IsConnected());
    // Disconnecting asks nothing because SetUp turned the confirmation off.
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(DemoOnTheMainWindow, ClosingTheWindowOfARunStopsItAndKeepsTheWindowWithTheRecording) {
    // Once the run has three points the device holds until it is stopped,
    // so that a window thread slowed by a loaded machine cannot see the
    // whole run go by first.
    CDummy* device = demo;
    // The sleeper captures plain copies of the pointers, since the device keeps it after this
    // test's body has returned.
    CADCChannel* recording = channel;
    demo->SetSleeper([device, recording](int) {
        wxMilliSleep(20);
        // The lock lasts for one reading and is free again during the 1 ms sleep, so the window
        // thread can read the points meanwhile.
        auto points = [recording] {
            auto lock = recording->Lock();
            return recording->GetPointCount();
        };
        while (device->IsConnected() && recording->IsRecording() && points() >= 3) wxMilliSleep(1);
    });
    frame->RunCommand(40000);
    ASSERT_TRUE(PumpUntil([&] { return !demo->IsConnecting(); }));
    frame->RunCommand(40021);
    ASSERT_TRUE(channel->IsRecording());
    ASSERT_TRUE(PumpUntil([&] {
        auto lock = channel->Lock();
        return channel->GetPointCount() >= 3;
    }));
    CChildFrame* window = RunWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Close());  // refused: the run stops instead
    // Recording has stopped by the time Close returns, but the channel may still hold the
    // document, hence the wait that follows.
    EXPECT_FALSE(channel->IsRecording());
    PumpUntilHandedOver();
    CTalveroDoc* doc = OnlyDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_GT(doc->m_lattice.GetSize(), 0);
    // Fewer than the 61 points of a full run proves that closing cut it short.
    EXPECT_LT(doc->m_lattice.GetSize(), 61);
    EXPECT_TRUE(wxFileExists(doc->GetFilename()));
    // Now the window closes like any chromatogram window.
    EXPECT_TRUE(window->Close());
    Pump();
    EXPECT_TRUE(docs->GetDocumentsVector().empty());
}

}  // namespace
