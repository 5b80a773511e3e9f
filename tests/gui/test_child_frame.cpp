// The chromatogram window in a real X display on the real main window with
// the demo device: a run shown live (title, recording background, a growing
// chart picture, the method's alarm) and finished (saved, exported, reported,
// printed, the table back under the chart); a chromatogram from a file;
// closing a window while it records; and the peak table under the chart,
// copied whole or by its selected rows.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/demo/Dummy.h"
#include "devices/ui/ProgramHost.h"
#include "gui/GuiPump.h"
#include "gui/ReportMainWindow.h"
#include "helpers/EnvScope.h"
#include "method/MethodSheet.h"
#include "reports/ChromatogramReportFixture.h"
#include "reports/web/ui/WebDoc.h"
#include "ui/GridCtrl.h"
#include "views/ui/AutoCtrl.h"
#include "views/ui/ChildFrame.h"
#include "views/ui/PeekView.h"
#include "views/ui/TalveroView.h"
#include "views/ui/WxDcCanvas.h"

namespace fs = std::filesystem;

namespace {

// The sounds the program plays, from whatever thread plays them.
class CSoundSink : public ISoundPlayer {
public:
    void Play(const wxString& file) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_played.push_back(file);
    }
    int Count(const wxString& file) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<int>(std::count(m_played.begin(), m_played.end(), file));
    }

private:
    mutable std::mutex m_lock;
    std::vector<wxString> m_played;
};

// Writes a method of that many minutes at ten points a second.
void WriteRunMethod(const char* name, float minutes, const std::function<void(CMethodSheet&)>& more = nullptr) {
    CMethodSheet m;
    m.m_capturePage.m_fAnalysisTime = minutes;
    m.m_capturePage.m_fSampleRate = 10.0f;
    if (more) more(m);
    ASSERT_TRUE(m.SaveTo(U(name))) << name;
}

class RunWindow : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        m_savedTemplate = o.GetFilenameTemplate();
        m_savedInts = {o.GetAutoSave(),         o.GetAutoClose(),   o.GetDisconect2(), o.GetProcessor(),
                       o.GetConfirmDisconnect(), o.GetCheckOpenPassport(), o.GetSaveFolderType()};
        o.SetFilenameTemplate("{method}");
        o.SetAutoSave(1);
        o.SetAutoClose(0);
        o.SetDisconect2(0);
        o.SetProcessor(ProgrammSetup::kMaxProcessor);  // a live refresh every 303 ms
        o.SetConfirmDisconnect(0);
        o.SetCheckOpenPassport(0);
        o.SetSaveFolderType(0);

        docs = new CTalveroDocManager;
        wxDocTemplate* chromatograms = docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        docs->AddTemplate(132, wxCLASSINFO(CWebDocChrm), wxCLASSINFO(CWebView));
        host = std::make_unique<CProgramAcquisitionHost>(chromatograms, m_dir.Str());
        auto sink = std::make_unique<CSoundSink>();
        sounds = sink.get();
        host->SetSoundPlayer(std::move(sink));
        SetAcquisitionHost(host.get());
        devices = std::make_unique<CADCManager>(&store);
        demo = dynamic_cast<CDummy*>(devices->AddDevice(DeviceDemo));
        ASSERT_NE(demo, nullptr);
        channel = demo->GetChannel(1);
        frame = new CMainFrame(docs, *devices, m_dir.Str());
        frame->SetSize(wxRect(40, 30, 900, 700));
        frame->Show();
        Pump();
    }
    void TearDown() override {
        if (demo) demo->Disconnect();
        Pump();
        if (frame) {
            docs->CloseDocuments(true);
            frame->Destroy();
        }
        Pump();
        delete docs;
        devices.reset();
        SetAcquisitionHost(nullptr);
        host.reset();
        ProgrammSetup& o = GetProgrammSetup();
        o.SetFilenameTemplate(m_savedTemplate);
        o.SetAutoSave(m_savedInts[0]);
        o.SetAutoClose(m_savedInts[1]);
        o.SetDisconect2(m_savedInts[2]);
        o.SetProcessor(m_savedInts[3]);
        o.SetConfirmDisconnect(m_savedInts[4]);
        o.SetCheckOpenPassport(m_savedInts[5]);
        o.SetSaveFolderType(m_savedInts[6]);
        ChromatogramTest::TearDown();
    }

    // Connects the demo device (a pass every `ms` milliseconds) and starts
    // channel 2 at once with the method.
    void StartRun(const char* method, int ms) {
        demo->SetSleeper([ms](int) { wxMilliSleep(ms); });
        channel->SetMethod(U(method), wxString(), 1, false);
        frame->RunCommand(40000);
        ASSERT_TRUE(demo->IsConnected());
        frame->RunCommand(40021);
        ASSERT_TRUE(channel->IsRecording());
    }
    // The chromatogram window of a document (the first one without).
    CChildFrame* Window(wxDocument* doc = nullptr) const {
        for (wxDocument* d : docs->GetDocumentsVector()) {
            if (doc && d != doc) continue;
            wxView* view = d->GetFirstView();
            if (auto* child = view ? dynamic_cast<CChildFrame*>(view->GetFrame()) : nullptr) return child;
        }
        return nullptr;
    }
    bool PumpUntilHandedOver() {
        return PumpUntil([&] { return !channel->IsRecording() && !channel->HasDocument(); });
    }
    // The chart's picture as its paint draws it, at its size.
    static wxImage Picture(CAutoCtrl& chart) {
        const wxSize size = chart.GetClientSize();
        wxBitmap bitmap(size.x, size.y);
        {
            wxMemoryDC dc(bitmap);
            WxDcCanvas canvas(dc);
            chart.Lock();
            chart.Draw(canvas, {0, 0, size.x, size.y});
            chart.Unlock();
        }
        return bitmap.ConvertToImage();
    }
    // The state of a command of the window as its menu would show it.
    static bool Enabled(CChildFrame& window, int id) {
        wxUpdateUIEvent event(cmd::ToWx(id));
        event.SetEventObject(&window);
        window.ProcessWindowEvent(event);
        return event.GetEnabled();
    }

    CSettingsStore store{m_dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<CProgramAcquisitionHost> host;
    CSoundSink* sounds = nullptr;
    std::unique_ptr<CADCManager> devices;
    CDummy* demo = nullptr;
    CADCChannel* channel = nullptr;
    CMainFrame* frame = nullptr;

private:
    wxString m_savedTemplate;
    std::vector<int> m_savedInts;
};

TEST_F(RunWindow, ARunShownLiveAndFinishedWithReportPrintAndExport) {
    TempDir pdf;
    CEnvScope target{"TALVERO_PRINT_TO_PDF", pdf.Path().c_str()};
    CSharedJournal journal(m_dir.File("Talvero.db"));
    GetProgrammSetup().SetCheckSaveDb(1);
    WriteRunMethod("Сигнал", 0.1f, [](CMethodSheet& m) {
        m.m_capturePage.m_bAlarm1 = 1;
        m.m_capturePage.m_nAlarm1Sec = 3;
        m.m_capturePage.m_bAlarm2 = 0;
        m.m_capturePage.m_nAlarm2Sec = 4;
        m.m_reportPage.m_bAutoGenerate = 1;
        m.m_reportPage.m_bAutoPrint = 1;
        m.m_reportPage.m_bAutoExport = 1;
    });
    StartRun("Сигнал", 40);  // 61 points in about 2.5 s
    CChildFrame* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetChannel(), channel);
    EXPECT_TRUE(window->IsLiveTimerRunning());
    const wxString title = wxString::Format(LoadStr(124), 1, CADCManager::GetKindName(DeviceDemo), 2);
    EXPECT_TRUE(window->GetTitle().StartsWith(title + U("; метод: Сигнал"))) << window->GetTitle();

    // Live: the recording background, and a chart that grows.
    CAutoCtrl& chart = *window->GetChart();
    ASSERT_TRUE(PumpUntil([&] { return chart.GetGraph(2).GetCount() >= 4; }));
    const int before = chart.GetGraph(2).GetCount();
    const wxImage first = Picture(chart);
    EXPECT_EQ(wxColour(first.GetRed(1, 1), first.GetGreen(1, 1), first.GetBlue(1, 1)).GetAsString(wxC2S_HTML_SYNTAX),
              wxColour(255, 220, 220).GetAsString(wxC2S_HTML_SYNTAX));
    ASSERT_TRUE(PumpUntil([&] { return chart.GetGraph(2).GetCount() >= before + 5 || !channel->IsRecording(); }));
    const wxImage second = Picture(chart);
    EXPECT_GT(chart.GetGraph(2).GetCount(), before);
    EXPECT_NE(std::memcmp(first.GetData(), second.GetData(), first.GetWidth() * first.GetHeight() * 3), 0);

    ASSERT_TRUE(PumpUntilHandedOver());
    Pump(40);
    EXPECT_EQ(sounds->Count(m_dir.Str() + "/Sound/alarm-1.wav"), 1);
    EXPECT_EQ(sounds->Count(m_dir.Str() + "/Sound/alarm-2.wav"), 0);

    // The chromatogram: saved, exported, in the journal.
    const wxString path = m_dir.File("open") + U("/Сигнал.stg");
    ASSERT_TRUE(wxFileExists(path));
    const std::string streams = Python(R"(
import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
print(*sorted('/'.join(e) for e in ole.listdir()))
)",
                                       {path.utf8_string()});
    for (const char* stream : {"Raw_data", "Time", "Table", "Passport"})
        EXPECT_NE(streams.find(stream), std::string::npos) << stream << " in " << streams;
    EXPECT_TRUE(wxFileExists(m_dir.File("open") + U("/Сигнал_export.txt")));
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT FileName FROM Analyses"), path.utf8_string() + "\n");

    // The window stays with the finished chromatogram, no longer live.
    ASSERT_EQ(Window(), window);
    EXPECT_EQ(window->GetChannel(), nullptr);
    EXPECT_FALSE(window->IsLiveTimerRunning());
    EXPECT_FALSE(window->GetTitle().StartsWith(title)) << window->GetTitle();
    // The report window is open and was printed once.
    CWebDoc* report = window->GetLastReport();
    ASSERT_NE(report, nullptr);
    ASSERT_NE(report->GetFirstView(), nullptr);
    auto* reportFrame = dynamic_cast<wxFrame*>(report->GetFirstView()->GetFrame());
    ASSERT_NE(reportFrame, nullptr);
    EXPECT_TRUE(reportFrame->GetTitle().StartsWith(U("Отчёт по "))) << reportFrame->GetTitle();
    int pdfs = 0;
    for (const auto& entry : fs::directory_iterator(pdf.Path())) pdfs += entry.path().extension() == ".pdf";
    EXPECT_EQ(pdfs, 1);
    // The table shows again under a chart of about two thirds of the height.
    const int chartHeight = window->GetChart()->GetSize().y;
    const int total = window->GetSplitter()->GetClientSize().y;
    EXPECT_NEAR(static_cast<double>(chartHeight) / total, 0.69, 0.06) << chartHeight << " of " << total;
}

TEST_F(RunWindow, AChromatogramFromAFileHasNoTimerAndNoStopCommands) {
    WriteRunMethod("Быстрый", 0.1f);
    StartRun("Быстрый", 2);
    ASSERT_TRUE(PumpUntilHandedOver());
    const wxString path = m_dir.File("open") + U("/Быстрый.stg");
    ASSERT_TRUE(wxFileExists(path));
    docs->CloseDocuments(true);
    Pump();

    wxDocument* doc = docs->CreateDocument(path, wxDOC_SILENT);
    ASSERT_NE(doc, nullptr);
    CChildFrame* window = Window(doc);
    ASSERT_NE(window, nullptr);
    Pump();
    EXPECT_FALSE(window->IsLiveTimerRunning());
    EXPECT_EQ(window->GetChannel(), nullptr);
    EXPECT_EQ(window->GetTitle(), doc->GetUserReadableName());
    for (int id : {32871, 33167, 33148}) EXPECT_FALSE(Enabled(*window, id)) << id;
    EXPECT_TRUE(Enabled(*window, 32877));
    // The chart takes the height changes and keeps at least 51 pixels.
    window->GetParent()->SetSize(wxSize(900, 200));
    window->SetSize(wxSize(880, 90));
    Pump();
    EXPECT_GE(window->GetChart()->GetSize().y, 51);
}

TEST_F(RunWindow, ClosingARecordingWindowAsksStopsAndKeepsTheChromatogram) {
    GetProgrammSetup().SetDisconect2(1);
    WriteRunMethod("Долгий", 1.0f);
    StartRun("Долгий", 20);
    CChildFrame* window = Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return window->GetChart()->GetGraph(2).GetCount() >= 2; }));
    EXPECT_TRUE(Enabled(*window, 32871));

    prompts.Queue(IDNO);
    EXPECT_FALSE(window->Close());
    Pump();
    EXPECT_TRUE(channel->IsRecording());

    prompts.Queue(IDYES);
    EXPECT_FALSE(window->Close());
    ASSERT_TRUE(PumpUntilHandedOver());
    Pump(20);
    const wxString question = wxString::Format(LoadStr(191), 2, 1, CADCManager::GetKindName(DeviceDemo));
    EXPECT_EQ(prompts.Texts(), (std::vector<wxString>{question, question}));
    // The window stays, with the processed and saved chromatogram.
    ASSERT_EQ(Window(), window);
    EXPECT_EQ(window->GetChannel(), nullptr);
    auto* doc = dynamic_cast<CTalveroDoc*>(window->GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetFilename(), m_dir.File("open") + U("/Долгий.stg"));
    EXPECT_FALSE(doc->m_bHeldByChannel);
    EXPECT_GT(doc->m_lattice.GetSize(), 1);
    EXPECT_LT(doc->m_lattice.GetSize(), 601);
}

// A chromatogram of four peaks opened from its file.
class PeakTableWindow : public ChromatogramReportTest {
protected:
    void SetUp() override {
        ChromatogramReportTest::SetUp();
        window.docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        window.Open(m_dir.Str());
    }
    void TearDown() override {
        window.Close();
        ChromatogramReportTest::TearDown();
    }
    static wxString ClipboardText() {
        wxClipboardLocker locker;
        if (!locker) return "(no clipboard)";
        wxTextDataObject data;
        return wxTheClipboard->GetData(data) ? data.GetText() : wxString("(no text)");
    }

    CSettingsStore store{m_dir.File("user.conf"), true};
    CReportMainWindow window{store};
};

TEST_F(PeakTableWindow, TheTableUnderTheChartFollowsItAndCtrlCCopiesAllRowsCtrlShiftCTheSelected) {
    const wxString path = m_dir.File("Проба 5.stg");
    ASSERT_TRUE(m_chrom.WriteStg(path));
    wxDocument* doc = window.docs->CreateDocument(path, wxDOC_SILENT);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CTalveroView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<CChildFrame*>(view->GetFrame());
    ASSERT_NE(frame, nullptr);
    frame->SetSize(900, 700);
    Pump(40);

    // The view's pane above, the document's peak table below.
    CPeekView* table = frame->GetPeakTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetDocument(), doc);
    EXPECT_EQ(table->GetChromatogramView(), view);
    ASSERT_TRUE(frame->GetSplitter()->IsSplit());
    EXPECT_EQ(frame->GetSplitter()->GetWindow1(), view->GetWindow());
    EXPECT_EQ(frame->GetSplitter()->GetWindow2(), table->GetGrid());
    EXPECT_EQ(frame->GetChart(), view->GetChart());
    // A row chosen in the table selects its peak in the chart, and back.
    table->SelectPeak(2);
    EXPECT_EQ(view->GetSelectedPeak(), 2);
    view->SelectPeakInTable(1);
    EXPECT_EQ(view->GetSelectedPeak(), 1);

    const wxString all = table->GetTableText(false), selected = table->GetTableText(true);
    ASSERT_FALSE(selected.empty());
    ASSERT_NE(all, selected);
    frame->Raise();
    table->GetGrid()->SetFocus();
    Pump(20);
    wxUIActionSimulator sim;
    sim.Char('c', wxMOD_CONTROL);
    Pump(20);
    EXPECT_EQ(ClipboardText(), all);
    sim.Char('c', wxMOD_CONTROL | wxMOD_SHIFT);
    Pump(20);
    EXPECT_EQ(ClipboardText(), selected);

    // Closing the window takes both views and the document along.
    frame->Close();
    Pump(20);
    EXPECT_TRUE(window.docs->GetDocumentsVector().empty());
}

}  // namespace
