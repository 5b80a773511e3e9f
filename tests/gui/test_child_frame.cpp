// The chromatogram window in a real X display on the real main window with
// the demo device: a run shown live (title, recording background, a growing
// chart picture, the method's alarm) and finished (saved, exported, reported,
// printed, the table back under the chart); a chromatogram from a file;
// closing a window while it records; and the peak table under the chart,
// copied whole or by its selected rows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibar.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/dcmemory.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <filesystem>
#include <functional>
#include <mutex>

#include "app/ui/DocTemplates.h"
#include "app/LogCommands.h"
#include "app/ui/MainFrame.h"
#include "base/ProgrammSetup.h"
#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/RecoveryFile.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/demo/Dummy.h"
#include "devices/ui/ProgramHost.h"
#include "gui/GuiPump.h"
#include "gui/Screenshot.h"
#include "gui/TextFit.h"
#include "gui/UiScript.h"
#include "gui/ReportMainWindow.h"
#include "helpers/EnvScope.h"
#include "method/MethodSheet.h"
#include "reports/ChromatogramReportFixture.h"
#include "reports/web/ui/WebDoc.h"
#include "ui/GridCtrl.h"
#include "ui/TextViewFrame.h"
#include "views/ChildFrameController.h"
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
        // Past pointLimit points the device holds until the limit rises or
        // the run ends: a window thread slowed by a loaded machine still
        // sees the run live. The sleeper is set once: the device's thread
        // may be in it.
        passMs = ms;
        if (!pacing) {
            pacing = true;
            CDummy* device = demo;
            CADCChannel* recording = channel;
            demo->SetSleeper([this, device, recording](int) {
                wxMilliSleep(passMs);
                auto points = [recording] {
                    auto lock = recording->Lock();
                    return recording->GetPointCount();
                };
                while (device->IsConnected() && recording->IsRecording() && points() >= pointLimit) wxMilliSleep(1);
            });
        }
        channel->SetMethod(U(method), wxString(), 1, false);
        if (!demo->IsConnected()) {
            frame->RunCommand(40000);
            ASSERT_TRUE(PumpUntil([this] { return !demo->IsConnecting(); }));
        }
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
    // The file is a chromatogram as olefile reads it: its four streams are there.
    static void ExpectChromatogramFile(const wxString& file) {
        const std::string streams = Python(R"(
import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
print(*sorted('/'.join(e) for e in ole.listdir()))
)",
                                           {file.utf8_string()});
        for (const char* stream : {"Raw_data", "Time", "Table", "Passport"})
            EXPECT_NE(streams.find(stream), std::string::npos) << stream << " in " << streams;
    }
    // Opens the sample chromatogram (two peaks, with that method or none) from its file; its window.
    CChildFrame* OpenSample(const wxString& method = wxString()) {
        CChromatogram c;
        FillSampleChromatogram(c);
        c.m_passport.m_strMethod = method;
        const wxString path = m_dir.File("sample.stg");
        EXPECT_TRUE(c.WriteStg(path));
        wxDocument* doc = docs->CreateDocument(path, wxDOC_SILENT);
        CChildFrame* window = doc ? Window(doc) : nullptr;
        Pump(20);
        return window;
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
    std::atomic<int> pointLimit{INT_MAX};  // see StartRun
    std::atomic<int> passMs{0};
    bool pacing = false;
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
    pointLimit = 6;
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
    pointLimit = before + 10;
    EXPECT_EQ(wxColour(first.GetRed(1, 1), first.GetGreen(1, 1), first.GetBlue(1, 1)).GetAsString(wxC2S_HTML_SYNTAX),
              wxColour(255, 220, 220).GetAsString(wxC2S_HTML_SYNTAX));
    ASSERT_TRUE(PumpUntil([&] { return chart.GetGraph(2).GetCount() >= before + 5 || !channel->IsRecording(); }));
    const wxImage second = Picture(chart);
    pointLimit = INT_MAX;
    EXPECT_GT(chart.GetGraph(2).GetCount(), before);
    // (A chart that the window's layout resized meanwhile has changed too;
    // only pictures of one size are compared byte for byte.)
    EXPECT_TRUE(first.GetSize() != second.GetSize() ||
                std::memcmp(first.GetData(), second.GetData(), first.GetWidth() * first.GetHeight() * 3) != 0);

    ASSERT_TRUE(PumpUntilHandedOver());
    Pump(40);
    EXPECT_EQ(sounds->Count(m_dir.Str() + "/Sound/alarm-1.wav"), 1);
    EXPECT_EQ(sounds->Count(m_dir.Str() + "/Sound/alarm-2.wav"), 0);

    // The chromatogram: saved, exported, in the journal.
    const wxString path = m_dir.File("open") + U("/Сигнал.stg");
    ASSERT_TRUE(wxFileExists(path));
    ExpectChromatogramFile(path);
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

// A chromatogram window split while it is small (as at a start, where the
// main window is still being laid out) gives its peak table its share of
// every height it gets, in whatever order, as GTK allocates it; once the
// user has dragged the sash, the chart takes the changes.
TEST_F(RunWindow, ThePeakTableKeepsItsShareOfEveryHeightUntilTheUserMovesTheSash) {
    frame->SetSize(wxSize(900, 160));
    Pump();
    CChildFrame* window = OpenSample();
    ASSERT_NE(window, nullptr);
    wxSplitterWindow* splitter = window->GetSplitter();
    GtkWidget* table = window->GetPeakTable()->GetGrid()->GetHandle();
    const auto allocated = [table] { return gtk_widget_get_allocated_height(table); };
    for (const int height : {760, 420, 900}) {
        SCOPED_TRACE(height);
        frame->SetSize(wxSize(900, height));
        const auto share = [&] {
            const int client = window->GetClientSize().y;
            return CChildFrameController::InitialTableHeight(client) - splitter->GetSashSize();
        };
        ASSERT_TRUE(PumpUntil([&] { return allocated() == share() && window->GetClientSize().y > height / 2; }))
            << allocated() << " of " << window->GetClientSize().y;
        EXPECT_GE(allocated() * 4, window->GetClientSize().y);
    }

    // The user drags the sash 80 pixels up (the splitter's own mouse
    // handling): the table keeps its new height.
    const int before = allocated();
    const wxPoint sash(splitter->GetClientSize().x / 2, splitter->GetSashPosition() + splitter->GetSashSize() / 2);
    const auto mouse = [splitter](wxEventType type, wxPoint at, bool down) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetLeftDown(down);
        event.SetEventObject(splitter);
        splitter->ProcessWindowEvent(event);
    };
    mouse(wxEVT_MOTION, sash, false);
    mouse(wxEVT_LEFT_DOWN, sash, true);
    mouse(wxEVT_MOTION, sash - wxPoint(0, 40), true);
    mouse(wxEVT_MOTION, sash - wxPoint(0, 80), true);
    mouse(wxEVT_LEFT_UP, sash - wxPoint(0, 80), false);
    ASSERT_TRUE(PumpUntil([&] { return allocated() >= before + 60; })) << allocated();
    const int dragged = allocated();
    const int clientBefore = window->GetClientSize().y;
    GtkWidget* chart = window->GetChromatogramView()->GetWindow()->GetHandle();
    frame->SetSize(wxSize(900, 700));
    // Laid out anew: the two panes and the sash fill the smaller window.
    ASSERT_TRUE(PumpUntil([&] {
        const int client = window->GetClientSize().y;
        return client < clientBefore - 100 &&
               gtk_widget_get_allocated_height(chart) + splitter->GetSashSize() + allocated() == client;
    }));
    EXPECT_EQ(allocated(), dragged) << "the chart takes the change";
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

// ---- The window's menu, keys and saving, as a user reaches them ----------------------

// The menu bar the user sees: the active document window's own, else the
// main window's (128, or 129 while a chromatogram window is active).
wxMenuBar* ShownMenuBar(CMainFrame& frame) {
    wxMDIChildFrame* child = frame.GetActiveChild();
    return child && child->GetMenuBar() ? child->GetMenuBar() : frame.GetMenuBar();
}

// Every command item of the menu and its submenus, each popup updated as
// when the user opens it; a command found twice counts in `twice`.
void WalkMenu(wxMenu* menu, std::map<int, wxMenuItem*>& items, std::vector<int>& twice) {
    menu->UpdateUI();
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (item->GetSubMenu()) {
            WalkMenu(item->GetSubMenu(), items, twice);
            continue;
        }
        const int id = cmd::FromWxCommand(item->GetId());
        if (items.count(id)) twice.push_back(id);
        items[id] = item;
    }
}
std::map<int, wxMenuItem*> WalkMenuBar(wxMenuBar* bar, std::vector<int>* twice = nullptr) {
    std::map<int, wxMenuItem*> items;
    std::vector<int> repeated;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) WalkMenu(bar->GetMenu(i), items, repeated);
    if (twice) *twice = repeated;
    return items;
}

// Chooses a menu item the way a click does: GTK activates its widget.
void Activate(wxMenuItem* item) {
    ASSERT_NE(item, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(item->GetMenuItem()));
}

// Records the commands that reach a window, and lets none of them through.
class CCommandRecorder : public wxEvtHandler {
public:
    CCommandRecorder() {
        Bind(wxEVT_MENU, [this](wxCommandEvent& event) { ids.push_back(cmd::FromWxCommand(event.GetId())); });
    }
    std::vector<int> ids;
};

TEST_F(RunWindow, EveryCommandOfTheWindowIsInItsMenuToolbarKeysOrHeaderMenu) {
    // Without a document: menu 128, with none of the chromatogram's commands.
    ASSERT_EQ(frame->GetActiveChild(), nullptr);
    {
        const auto main = WalkMenuBar(ShownMenuBar(*frame));
        for (int id : {57601, 33160, 33132, 57606, 33146, 57665, 33135, 33107, 57602, 57667, 33161})
            EXPECT_TRUE(main.count(id)) << id;
        for (int id : {57603, 57604, 32841, 32810, 33232, 32877}) EXPECT_FALSE(main.count(id)) << id;
    }

    CChildFrame* window = OpenSample();
    ASSERT_NE(window, nullptr);
    wxDocument* doc = window->GetDocument();
    ASSERT_EQ(frame->GetActiveChild(), window);
    wxMenuBar* bar = ShownMenuBar(*frame);
    ASSERT_EQ(bar, frame->GetMenuBar());  // the main window's menu 129
    std::vector<int> twice;
    auto items = WalkMenuBar(bar, &twice);
    EXPECT_TRUE(twice.empty()) << "a command twice in the menu: " << (twice.empty() ? 0 : twice[0]);
    wxAuiToolBar* toolbar = frame->GetContextToolBar(cmd::IDR_CHROMATOGRAM);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(frame->GetShownToolBar(), cmd::IDR_CHROMATOGRAM);
    const std::unique_ptr<wxMenu> header = window->GetPeakTable()->MakeHeaderMenu();
    std::map<int, wxMenuItem*> headerItems;
    WalkMenu(header.get(), headerItems, twice);

    // The sample: two peaks, the first selected, no method, no analysis in
    // the journal, no channel, the whole chromatogram shown, unmodified.
    enum State { On, Off };
    struct Command {
        int id;
        const char* text;  // the menu item's label, the button's tooltip or the header menu's item
        State state;
    };
    const Command commands[] = {
        {57603, "&Сохранить\tCtrl+S", Off},
        {57604, "Сохранить к&ак...", On},
        {57602, "&Закрыть\tCtrl+W", On},
        {33104, "Сохранить в &БД\tCtrl+Alt+S", On},
        {33109, "&Найти в БД", Off},
        {33111, "Крит. значения", On},
        {32795, "&Паспорт...", On},
        {33191, "Э&кспорт хроматограммы", On},
        {33172, "&Удалить", On},
        {32877, "Отчёт по хроматограмме\tCtrl+P", On},
        {33154, "Напечатать отчёт", On},
        {57607, "&Печать...", On},
        {57608, "Печать &без диалога", On},
        {57609, "П&росмотр печати", Off},
        {57643, "&Отменить", Off},
        {33168, "&Копировать таблицу пиков", On},
        {33226, "Копировать &выделенные строки\tCtrl+Shift+C", On},
        {32872, "&Фильтрация...", On},
        {33145, "Компенсация дрейфа", On},
        {33188, "Вычесть нулевую хроматограмму", On},
        {33151, "Вырезать участок", On},
        {33169, "Скопировать концентрации", On},
        {33163, "Объемные -> Массовые", On},
        {33164, "Массовые -> Объемные", On},
        {32812, "&Автоматически ...", On},
        {33187, "Авторазметка области", On},
        {32841, "&Добавить пик\tIns", On},
        {32855, "Неразделённый слева", On},
        {32856, "Неразделённый справа", On},
        {33143, "Событийность", On},
        {33157, "Инвертировать пик", On},
        {32810, "&Удалить пик\tDel", On},
        {32813, "Удалить &все\tAlt+Del", On},
        {33173, "Удалить &нераспознанные\tAlt+Shift+Del", On},
        {32864, "&Идентификация", Off},
        {33186, "Идентификация области", On},
        {33185, "Изменение компонента", On},
        {33171, "Добавить внешний компонент", On},
        {32865, "Вычислить &концентрации", Off},
        {32805, "&Метод хроматограммы...", Off},
        {32863, "+ Ко&мпоненты", Off},
        {32861, "+ Точка &градуировки", Off},
        {33181, "+ Реперы", Off},
        {33138, "&Объединить...", On},
        {32779, "&Показать всё", Off},
        {32818, "Всё по в&ремени", Off},
        {32831, "Всё по &высоте", Off},
        {33174, "Отменить масштаб\tCtrl+Z", Off},
        {33153, "Показать/спрятать группы", On},
        {33150, "Скрыть нераспознанные пики", On},
        {33184, "Скрывать не реперы", On},
        {33232, "Добавить", On},
        {33235, "Удалить", On},
        {32871, "Остановить запись", Off},
        {33167, "Остановить серию", Off},
        {33148, "Продлить запись на 30 минут", Off},
        {33220, "Показывать группы", On},
        {33221, "Не показывать группы в градуировочной хроматограмме", On},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.id);
        const auto inMenu = items.find(c.id);
        const auto inHeader = headerItems.find(c.id);
        wxAuiToolBarItem* button = toolbar->FindTool(cmd::ToWx(c.id));
        ASSERT_TRUE(inMenu != items.end() || inHeader != headerItems.end() || button) << "reached nowhere";
        if (inMenu != items.end()) {
            EXPECT_EQ(inMenu->second->GetItemLabel(), U(c.text));
            EXPECT_EQ(inMenu->second->IsEnabled(), c.state == On);
        } else if (inHeader != headerItems.end()) {
            EXPECT_EQ(inHeader->second->GetItemLabel(), U(c.text));
        }
    }
    // The overlay commands sit in their own submenu of the view popup.
    const int overlay = bar->FindMenuItem(U("&Вид"), U("Наложение хроматограммы"));
    ASSERT_NE(overlay, wxNOT_FOUND);
    EXPECT_NE(bar->FindItem(overlay)->GetSubMenu()->FindItem(cmd::ToWx(33232)), nullptr);

    // The states follow the document: modified, the save command and its
    // button come on; an option's check mark follows the option.
    doc->Modify(true);
    GetProgrammSetup().SetHideRepers(1);
    items = WalkMenuBar(bar);
    EXPECT_TRUE(items[57603]->IsEnabled());
    EXPECT_TRUE(items[33184]->IsChecked());
    GetProgrammSetup().SetHideRepers(0);
    Pump(20);
    EXPECT_TRUE(toolbar->GetToolEnabled(cmd::ToWx(57603)));
    doc->Modify(false);

    // With a report window active, the report's menu (132); its parameters
    // are taken as they come.
    CUiScript script;
    script.Then([] { return FindShown<wxDialog>() && FindShown<wxDialog>()->IsModal(); },
                [] { FindShown<wxDialog>()->EndModal(wxID_OK); }, "the report's parameters");
    script.Run([&] { Activate(items[32877]); });
    Pump(40);
    ASSERT_NE(frame->GetActiveChild(), window);
    const auto report = WalkMenuBar(ShownMenuBar(*frame));
    EXPECT_TRUE(report.count(33123));
    EXPECT_FALSE(report.count(32841));
    EXPECT_EQ(frame->GetShownToolBar(), cmd::IDR_REPORT);
}

TEST_F(RunWindow, EachKeyOfTheWindowReachesOneCommandOnce) {
    CChildFrame* window = OpenSample();
    ASSERT_NE(window, nullptr);
    wxDocument* doc = window->GetDocument();
    // Keys of disabled commands do nothing: here every command of a key is on.
    doc->Modify(true);
    window->GetChart()->PushUndo();
    CCommandRecorder recorder;
    window->PushEventHandler(&recorder);
    const struct {
        int key;
        int modifiers;
        int id;
    } keys[] = {
        {'S', wxMOD_CONTROL, 57603},
        {'S', wxMOD_CONTROL | wxMOD_ALT, 33104},
        {WXK_INSERT, wxMOD_NONE, 32841},
        {'A', wxMOD_NONE, 32841},
        {WXK_DELETE, wxMOD_NONE, 32810},
        {'D', wxMOD_NONE, 32810},
        {WXK_DELETE, wxMOD_ALT, 32813},
        {WXK_DELETE, wxMOD_ALT | wxMOD_SHIFT, 33173},
        {'Z', wxMOD_CONTROL, 33174},
        {'C', wxMOD_CONTROL, 33168},
        {WXK_INSERT, wxMOD_CONTROL, 33168},
        {'C', wxMOD_CONTROL | wxMOD_SHIFT, 33226},
        {'P', wxMOD_CONTROL, 32877},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.id);
        recorder.ids.clear();
        window->GetChart()->SetFocus();
        Pump(5);
        wxUIActionSimulator sim;
        sim.Char(k.key, k.modifiers);
        Pump(20);
        EXPECT_EQ(recorder.ids, std::vector<int>{k.id});
    }
    window->PopEventHandler();
}

// The letter keys of the window ("A" adds a peak, "D" deletes the selected
// one) are commands only while no text field takes them: a unit typed into a
// cell of the peak table stays text and every peak stays.
TEST_F(RunWindow, LettersTypedIntoAPeakTableCellAreTextNotCommands) {
    CChromatogram c;
    FillSampleChromatogram(c);
    c.m_passport.m_bCalibration = 1;  // every row of a calibration is edited
    const wxString path = m_dir.File("calibration.stg");
    ASSERT_TRUE(c.WriteStg(path));
    ASSERT_NE(docs->CreateDocument(path, wxDOC_SILENT), nullptr);
    Pump(20);
    CChildFrame* window = Window();
    ASSERT_NE(window, nullptr);
    auto* doc = dynamic_cast<CTalveroDoc*>(window->GetDocument());
    ASSERT_NE(doc, nullptr);
    const int peaks = doc->m_peaks.GetCount();
    ASSERT_GT(peaks, 0);
    CGridCtrl* grid = window->GetPeakTable()->GetGrid();
    window->GetPeakTable()->SelectPeak(0);
    Pump(5);

    CGridCtrlEditCell* editor = grid->EditCell(0, PTC_UNIT);
    ASSERT_NE(editor, nullptr);
    // The keys go where the focus is: once the editor shows and has it.
    ASSERT_TRUE(PumpUntil([&] { return editor->IsShownOnScreen() && wxWindow::FindFocus() == editor; }));
    editor->SelectAll();
    wxUIActionSimulator sim;
    const wxString typed = "mg/dm3 a d";
    sim.Text(typed.c_str());
    EXPECT_TRUE(PumpUntil([&] { return grid->GetEditor() != editor || editor->GetValue().length() >= typed.length(); }));
    ASSERT_EQ(grid->GetEditor(), editor);
    EXPECT_EQ(editor->GetValue(), typed);
    EXPECT_EQ(doc->m_peaks.GetCount(), peaks);
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetEditor() == nullptr; }));
    EXPECT_EQ(doc->m_peaks.GetCount(), peaks);

    // With the focus on the chart the same letters are the window's commands.
    CCommandRecorder recorder;
    window->PushEventHandler(&recorder);
    window->GetChart()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == window->GetChart(); }));
    sim.Char('d');
    sim.Char('a');
    EXPECT_TRUE(PumpUntil([&] { return recorder.ids.size() >= 2; }));
    window->PopEventHandler();
    EXPECT_EQ(recorder.ids, (std::vector<int>{32810, 32841}));
}

// A greyed calibration command says why in its tooltip and in the status
// line while its menu is open; the chart says how to zoom while the pointer
// is over it.
TEST_F(RunWindow, GreyedCalibrationCommandsAndTheChartTellTheUserWhatToDo) {
    // A chromatogram with its method, not a calibration: the calibration
    // commands alone are greyed.
    WriteRunMethod("Метод ГК", 1.0f);
    CChildFrame* window = OpenSample(U("Метод ГК"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Enabled(*window, 32864));
    ASSERT_FALSE(Enabled(*window, 32863));
    wxMenuItem* add = ShownMenuBar(*frame)->FindItem(cmd::ToWx(32863));
    ASSERT_NE(add, nullptr);
    wxMenu* calibration = add->GetMenu();
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, calibration);
    open.SetEventObject(frame);
    frame->ProcessWindowEvent(open);
    wxStatusBar* status = frame->GetStatusBar();
    for (int id : {32863, 32861}) {
        wxMenuItem* item = calibration->FindItem(cmd::ToWx(id));
        ASSERT_NE(item, nullptr) << id;
        EXPECT_NE(item->GetHelp().find(U("«Градуировочная» в паспорте")), wxString::npos) << id;
        gchar* tip = gtk_widget_get_tooltip_text(item->GetMenuItem());
        ASSERT_NE(tip, nullptr) << id;
        EXPECT_EQ(wxString::FromUTF8(tip), item->GetHelp());
        g_free(tip);
    }
    EXPECT_NE(status->GetStatusText(0).find(U("«Градуировочная» в паспорте")), wxString::npos)
        << status->GetStatusText(0);
    // The menu path the reason names, "(Хроматограмма → Паспорт...)", is one
    // the menu bar has.
    {
        const wxString reason = calibration->FindItem(cmd::ToWx(32863))->GetHelp();
        const int open = reason.Find('('), arrow = reason.Find(U(" → "));
        ASSERT_TRUE(open != wxNOT_FOUND && arrow > open && reason.EndsWith(")")) << reason;
        const wxString popup = reason.Mid(open + 1, arrow - open - 1);
        const wxString item = reason.Mid(arrow + 3).BeforeLast(')');
        wxMenuBar* bar = ShownMenuBar(*frame);
        const int index = bar->FindMenu(popup);
        ASSERT_NE(index, wxNOT_FOUND) << popup;
        bool found = false;
        for (wxMenuItem* entry : bar->GetMenu(static_cast<size_t>(index))->GetMenuItems())
            found = found || entry->GetItemLabelText() == item;
        EXPECT_TRUE(found) << popup << " has no " << item;
    }
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, calibration);
    close.SetEventObject(frame);
    frame->ProcessWindowEvent(close);

    CAutoCtrl* chart = window->GetChart();
    wxUIActionSimulator sim;
    sim.MouseMove(chart->ClientToScreen(wxPoint(chart->GetClientSize().x / 2, chart->GetClientSize().y / 2)));
    EXPECT_TRUE(PumpUntil([&] { return status->GetStatusText(0) == CTalveroView::ZoomHint(); }))
        << status->GetStatusText(0);
    for (const char* part : {"правой кнопкой", "Ctrl+колесо", "Shift+колесо", "Ctrl+Z"})
        EXPECT_NE(CTalveroView::ZoomHint().find(U(part)), wxString::npos) << part;
    // The whole hint is the chart's tooltip too, for a status line too short for it.
    EXPECT_EQ(chart->GetToolTipText(), CTalveroView::ZoomHint());
    sim.MouseMove(frame->GetStatusBar()->GetScreenPosition() + wxPoint(5, 5));
    EXPECT_TRUE(PumpUntil([&] { return status->GetStatusText(0) != CTalveroView::ZoomHint(); }));
}

TEST_F(RunWindow, AFinishedRunIsSavedWithCtrlSUnderAChosenNameAndAFailedSaveSaysWhy) {
    GetProgrammSetup().SetAutoSave(0);
    WriteRunMethod("Быстрый", 0.1f);
    StartRun("Быстрый", 2);
    ASSERT_TRUE(PumpUntilHandedOver());
    Pump(20);
    CChildFrame* window = Window();
    ASSERT_NE(window, nullptr);
    auto* doc = dynamic_cast<CTalveroDoc*>(window->GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsModified());
    const wxString offered = m_dir.File("open") + U("/Быстрый.stg");
    EXPECT_FALSE(wxFileExists(offered));

    // Ctrl+S: the file dialog offers the run's name in its folder; the user
    // types another name.
    fs::create_directories(m_dir.Path() / "chosen");
    const wxString chosen = m_dir.File("chosen/run 1.stg");
    wxString folder, name;
    CUiScript script;
    script.Then(
              [] {
                  GtkWidget* dialog = ShownFileChooser();
                  gchar* current = dialog ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog)) : nullptr;
                  g_free(current);
                  return current != nullptr;  // once the folder is shown
              },
                [&] {
                    GtkFileChooser* chooser = GTK_FILE_CHOOSER(ShownFileChooser());
                    gchar* current = gtk_file_chooser_get_current_folder(chooser);
                    folder = current ? wxString::FromUTF8(current) : wxString();
                    g_free(current);
                    gchar* typed = gtk_file_chooser_get_current_name(chooser);
                    name = typed ? wxString::FromUTF8(typed) : wxString();
                    g_free(typed);
                    gtk_file_chooser_set_current_folder(chooser, m_dir.File("chosen").utf8_str());
                    gtk_file_chooser_set_current_name(chooser, "run 1.stg");
                },
                "the save dialog")
        .Then([] {
            if (GtkWidget* dialog = ShownFileChooser()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        });
    script.Run([&] {
        window->GetChart()->SetFocus();
        Pump(5);
        wxUIActionSimulator sim;
        sim.Char('S', wxMOD_CONTROL);
        Pump(20);
    });
    EXPECT_EQ(folder, m_dir.File("open"));
    EXPECT_EQ(name, U("Быстрый.stg"));
    ASSERT_TRUE(PumpUntil([&] { return wxFileExists(chosen); }));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetFilename(), chosen);
    ExpectChromatogramFile(chosen);

    // The folder has become a plain file (root may write anywhere, so this is
    // how a save is made to fail): Ctrl+S says so with the path and the
    // reason, and the chromatogram stays modified.
    fs::remove_all(m_dir.Path() / "chosen");
    std::ofstream(m_dir.Path() / "chosen") << "a file, not a folder";
    doc->Modify(true);
    prompts.Clear();
    window->GetChart()->SetFocus();
    Pump(5);
    wxUIActionSimulator sim;
    sim.Char('S', wxMOD_CONTROL);
    Pump(20);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].caption, U("Ошибка записи хроматограммы"));
    EXPECT_EQ(prompts.Prompts()[0].text, U("Хроматограмма не может быть записана в следующее место:\r\n") + chosen +
                                             "\r\n" + wxString::FromUTF8(std::strerror(ENOTDIR)));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(Window(), window);
}

TEST_F(RunWindow, AnAutomaticSaveIntoAFolderThatCannotBeMadeSaysWhyAndKeepsTheRunModified) {
    std::ofstream(m_dir.Path() / "plain") << "a file, not a folder";
    const wxString folder = m_dir.File("plain/runs");
    WriteRunMethod("Свой", 0.1f, [&](CMethodSheet& m) {
        m.m_capturePage.m_bUseSaveFolder = 1;
        m.m_capturePage.m_strSaveFolder = folder;
    });
    StartRun("Свой", 2);
    ASSERT_TRUE(PumpUntilHandedOver());
    Pump(20);
    CChildFrame* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->GetDocument()->IsModified());
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Не могу создать папку ") + m_dir.File("plain") + ": " +
                                             wxString::FromUTF8(std::strerror(EEXIST)));
}

// A finished run that is not saved (automatic saving off) keeps its recovery
// file, with every point, held so that no other start of the program takes
// it, until it is saved; a run whose window is closed unsaved gives it up.
TEST_F(RunWindow, AFinishedRunKeepsItsRecoveryFileUntilSavedOrClosedUnsaved) {
    GetProgrammSetup().SetAutoSave(0);
    WriteRunMethod("Быстрый", 0.1f);
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "closed unsaved");
        StartRun("Быстрый", 2);
        ASSERT_TRUE(PumpUntilHandedOver());
        Pump(20);
        CChildFrame* window = Window();
        ASSERT_NE(window, nullptr);
        auto* doc = dynamic_cast<CTalveroDoc*>(window->GetDocument());
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->IsModified());
        const wxString file = doc->GetRecoveryFile();
        ASSERT_FALSE(file.empty());
        CRecoveredRun run;
        ASSERT_TRUE(ReadRecoveryFile(file, run));
        EXPECT_EQ(run.points.size(), static_cast<size_t>(doc->m_lattice.GetSize()));
        for (const CHeldFile& left : TakeLeftOverRecoveryFiles(RecoveryFolder())) EXPECT_NE(left.GetPath(), file);
        if (save) {
            ASSERT_TRUE(doc->OnSaveDocument(doc->GetFilename()));
            EXPECT_FALSE(wxFileExists(file));
            docs->CloseDocuments(true);
        } else {
            prompts.Queue(IDNO);
            window->Close();
            Pump(20);
            EXPECT_EQ(Window(), nullptr);
            EXPECT_FALSE(wxFileExists(file));
        }
        Pump();
    }
}

// Ten chromatograms with their analyses open in their windows while another
// program holds the journal: the window thread waits for the journal no more
// than a moment for each (the waits the connection counts), and no message
// box stops it; the keys are checked before results are stored under them.
TEST_F(RunWindow, ChromatogramsWithKeysOpenWithoutWaitingForAJournalAnotherProgramHolds) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    std::vector<wxString> paths;
    for (int i = 0; i < 10; ++i) {
        CChromatogram c;
        FillSampleChromatogram(c);
        c.m_passport.m_timeAnalysis = 1700000000 + 60 * i;
        c.m_bStoreResults = 1;
        paths.push_back(m_dir.File("keyed " + std::to_string(i) + ".stg"));
        ASSERT_TRUE(c.WriteStg(paths.back()));
        ASSERT_GT(c.GetPassport().m_nAnalysisKey, 0);
    }
    CDaoDatabase other;
    other.Open(m_dir.File("Talvero.db"));
    other.Execute("BEGIN EXCLUSIVE");
    CDaoDatabase& db = GetSharedDatabase();
    for (const wxString& path : paths) {
        const int64_t before = db.GetLockWaitMs();
        auto* doc = dynamic_cast<CTalveroDoc*>(docs->CreateDocument(path, wxDOC_SILENT));
        ASSERT_NE(doc, nullptr) << path;
        ASSERT_NE(Window(doc), nullptr);
        Pump(5);
        EXPECT_LE(db.GetLockWaitMs() - before, 2 * CDbQuickScope::kQuickMs) << path;
        EXPECT_GT(doc->GetPassport().m_nAnalysisKey, 0);
        EXPECT_TRUE(doc->GetPassport().IsAnalysisKeyUnchecked());
    }
    EXPECT_TRUE(prompts.Prompts().empty());
    other.Execute("COMMIT");
    docs->CloseDocuments(true);
    Pump();
}

TEST_F(RunWindow, WithoutATextViewerTheWorkLogOpensInTheProgramsOwnWindow) {
    TempDir empty;
    const CEnvScope path("PATH", empty.Str().utf8_str());
    const CEnvScope dataHome("XDG_DATA_HOME", empty.Str().utf8_str());
    const CEnvScope dataDirs("XDG_DATA_DIRS", empty.Str().utf8_str());
    const wxString log = WorkLogPath(GetProgrammSetup().GetLogFolder());
    const bool hadLog = wxFileExists(log);
    if (!hadLog) std::ofstream(log.fn_str()) << "\xcf\xf3\xf1\xea \xef\xf0\xee\xe3\xf0\xe0\xec\xec\xfb\n";  // CP1251

    const auto items = WalkMenuBar(ShownMenuBar(*frame));
    ASSERT_TRUE(items.count(cmd::ID_LOG_VIEW));
    EXPECT_EQ(items.at(cmd::ID_LOG_VIEW)->GetItemLabel(), U("Посмотреть"));
    Activate(items.at(cmd::ID_LOG_VIEW));
    Pump(20);
    CTextViewFrame* shown = frame->GetLogWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsShown());
    EXPECT_EQ(shown->GetPath(), log);
    EXPECT_FALSE(shown->GetText()->IsEditable());
    if (!hadLog) { EXPECT_EQ(shown->GetText()->GetValue(), U("Пуск программы\n")); }
    EXPECT_TRUE(prompts.Prompts().empty());
    shown->Destroy();
    if (!hadLog) wxRemoveFile(log);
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
    // Every header and cell of the table shows its whole text.
    EXPECT_EQ(CutTexts(frame), std::vector<std::string>{});
    EXPECT_FALSE(SaveScreenshot(frame, "chromatogram_window").empty());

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
