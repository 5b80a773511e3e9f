// The main window in a real X display, with two fake devices (under a window
// manager, what the screen shows while the window is drawn again).
#include <gtest/gtest.h>

#include <set>

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <filesystem>
#include <thread>

#include <wx/aui/auibar.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "base/CommandIds.h"
#include "base/Cp1251.h"
#include "base/Crc32Static.h"
#include "base/HelpService.h"
#include "base/Logger.h"
#include "base/MainMenuIds.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Process.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "app/CalcLibInfo.h"
#include "base/Version.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/DocTemplates.h"
#include "ui/DocFrames.h"
#include "ui/ToolBitmaps.h"
#include "app/ui/MainFrame.h"
#include "app/ui/ProgrammSetupSheet.h"
#include "app/ui/TalveroStatusBar.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "devices/ui/ErrorDialog.h"
#include "gui/GuiPump.h"
#include "gui/HelpPages.h"
#include "gui/Screenshot.h"
#include "gui/UiScript.h"
#include "helpers/EnvScope.h"
#include "ui/FileDialogFolder.h"
#include "ui/TextViewFrame.h"
#include "gui/JournalWindows.h"
#include "gui/ScreenSampler.h"
#include "method/ui/BatchProcessingDlg.h"
#include "method/ui/MtdSelect.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodSheetDlg.h"
#include "method/ui/UnitTable2.h"
#include "method/ui/VolumeProc.h"
#include "helpers/FakeDevices.h"
#include "helpers/PluginFolder.h"
#include "helpers/TempDir.h"
#include "reports/richtext/ui/ReportDoc.h"
#include "reports/statistics/ui/StatisticsDlg.h"
#include "reports/verification/ui/PoverkaDlg.h"
#include "reports/web/ui/WebDoc.h"
#include "views/ui/TalveroView.h"

namespace {


// A document that saves by writing a small file, for the plug-in test.
class CTestDoc : public wxDocument {
public:
    // The counter and the cleared modified mark let the plug-in test see that the document was
    // saved, and how often, before the program received its path.
    bool OnSaveDocument(const wxString& file) override {
        std::ofstream(std::string(file.fn_str())) << "saved";
        ++saves;
        Modify(false);
        return true;
    }
    // The contents are not read; the document just takes the name, and the second argument tells
    // its views of the change.
    bool OnOpenDocument(const wxString& file) override {
        SetFilename(file, true);
        return true;
    }
    int saves = 0;
    wxDECLARE_DYNAMIC_CLASS(CTestDoc);
};
// A document template creates its document and view from their class information, so both classes
// need these macros; wxCLASSINFO() would not work on them otherwise.
wxIMPLEMENT_DYNAMIC_CLASS(CTestDoc, wxDocument);

class CTestView : public CFrameView<CPlainFrame> {
    wxDECLARE_DYNAMIC_CLASS(CTestView);
};
// wxView is named as the base in the class information, not the template class that stands between
// them.
wxIMPLEMENT_DYNAMIC_CLASS(CTestView, wxView);

// The window is not opened in SetUp(): a test first changes the devices, templates or folders it
// needs and then calls Open(). The first device has a name given here and the second keeps its
// default one, so the tests can tell which device a text is about.
class MainFrameTest : public testing::Test {
protected:
    // The program's options are shared by the whole process. The confirmation option is set here
    // and again in TearDown(), because several tests switch it off.
    void SetUp() override {
        GetProgrammSetup().SetConfirmDisconnect(1);
        docs = new CTalveroDocManager;
        devices = std::make_unique<CFakeManager>(&store);
        devices->AddDevice(DeviceDemo)->SetName(U("Демо у окна"));
        devices->AddDevice(DeviceDemo);
    }
    void TearDown() override {
        // A test that closes or deletes the window leaves frame pointing to nothing usable, and
        // destroyed records that. In the other case Destroy() just schedules the deletion, which
        // Pump() carries out before the document manager is deleted.
        if (frame && !destroyed) frame->Destroy();
        Pump();
        delete docs;
        GetProgrammSetup().SetConfirmDisconnect(1);
    }

    CMainFrame* Open() {
        frame = new CMainFrame(docs, *devices, dir.Str());
        // Destroy events of child windows travel up to the frame as well, so the sender is
        // compared with the frame itself; without that, the first toolbar to go would count as the
        // end of the window. Skip() lets other handlers see the event.
        frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == frame) destroyed = true;
            e.Skip();
        });
        frame->Show();
        Pump();
        return frame;
    }
    void Command(int id) { frame->RunCommand(id); }
    // Asks the frame's handlers at once for the enabled and checked state of a command, without
    // waiting for the toolbars' idle update.
    CCommandState UiState(int id) {
        wxUpdateUIEvent event(cmd::ToWx(id));
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        return {event.GetEnabled(), event.GetChecked()};
    }
    CFakeDevice* Device(int i) { return devices->Device(i); }
    // The document templates as the program registers them.
    void AddProgramTemplates() {
        // Several templates share a document class or a number: two make a CTalveroDoc, two a
        // CWebView and three carry 132. The test of the new document list relies on this when it
        // expects fewer items than templates.
        docs->AddTemplate(236, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CPlainView), false);
        docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        docs->AddTemplate(132, wxCLASSINFO(CReportDoc), wxCLASSINFO(CPreview));
        docs->AddTemplate(132, wxCLASSINFO(CWebDoc), wxCLASSINFO(CWebView));
        docs->AddTemplate(132, wxCLASSINFO(CWebDocChrm), wxCLASSINFO(CWebView));
    }
    // A key pressed in the active document window (in the main window without one).
    void PressKey(int key, int modifiers = wxMOD_NONE) {
        wxWindow* target = frame->GetActiveChild() ? static_cast<wxWindow*>(frame->GetActiveChild()) : frame;
        // The simulated key goes to the X server, which delivers it to the window with the focus,
        // so the focus must have arrived before the key is sent. The longer Pump() afterwards
        // leaves time for the key to come back as an event.
        target->SetFocus();
        Pump();
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        Pump(40);
    }
    // The title and the close button in the tab of a document window.
    struct Tab {
        wxString title;
        GtkWidget* closeButton = nullptr;
    };
    // Returns an empty title and no button when the tab has no container as its label. The button
    // belongs to the tab and may be replaced with it, so a test asks again after changing the
    // title. g_list_free() frees the list and not the widgets in it.
    Tab TabOf(wxDocument* doc) {
        GtkNotebook* notebook = GTK_NOTEBOOK(frame->GetClientWindow()->GetHandle());
        GtkWidget* label = gtk_notebook_get_tab_label(notebook, doc->GetFirstView()->GetFrame()->GetHandle());
        Tab tab;
        if (!label || !GTK_IS_CONTAINER(label)) return tab;
        GList* parts = gtk_container_get_children(GTK_CONTAINER(label));
        for (GList* p = parts; p; p = p->next) {
            if (GTK_IS_LABEL(p->data)) tab.title = wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(p->data)));
            if (GTK_IS_BUTTON(p->data)) tab.closeButton = GTK_WIDGET(p->data);
        }
        g_list_free(parts);
        return tab;
    }
    std::vector<wxString> PromptTexts() const {
        std::vector<wxString> texts;
        for (const auto& p : prompts.Prompts()) texts.push_back(p.text);
        return texts;
    }

    // store uses a file in dir, scope points to prompts and devices points to store, so each must
    // be declared after what it uses; they are destroyed in the opposite order.
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<CFakeManager> devices;
    CMainFrame* frame = nullptr;
    bool destroyed = false;
};

TEST_F(MainFrameTest, TwoDevicesGiveTwoDeviceToolbarsAndFiveStatusPanes) {
    Open();
    ASSERT_EQ(frame->GetDeviceToolBars().size(), 2u);
    for (wxAuiToolBar* bar : frame->GetDeviceToolBars()) EXPECT_TRUE(frame->GetAuiManager().GetPane(bar).IsShown());
    wxAuiToolBar* first = frame->GetDeviceToolBars()[0];
    // Connect, settings and one run button per channel in use.
    EXPECT_NE(first->FindTool(cmd::ToWx(40000)), nullptr);
    // The numbers are built from the device and the channel: 40000 and 40010 plus the device, and
    // 40100 plus 8 for each device before it plus the channel. 40108 is therefore the first
    // channel of the second device.
    EXPECT_NE(first->FindTool(cmd::ToWx(40010)), nullptr);
    for (int c = 0; c < 4; ++c) EXPECT_NE(first->FindTool(cmd::ToWx(40100 + c)), nullptr);
    EXPECT_NE(frame->GetDeviceToolBars()[1]->FindTool(cmd::ToWx(40108)), nullptr);

    CTalveroStatusBar* bar = frame->GetTalveroStatusBar();
    ASSERT_EQ(bar->GetFieldsCount(), 5);
    // Panes are known by an id besides their position: 0 is the message, 385 and up are the
    // devices in order, 384 and 395 hold the two pairs of values. The ids stay the same while
    // positions shift with the number of devices.
    const int ids[] = {0, 385, 386, 384, 395};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bar->GetPaneId(i), ids[i]);
    EXPECT_EQ(bar->GetStatusText(1), U("Демо у окна"));
    EXPECT_EQ(bar->GetStatusText(2), U("Демо АЦП"));
    // The values are rounded for display: 12.34 is shown with one decimal as 12.3, and 5.678 with
    // two as 5.68.
    bar->SetValuePane(12.34, 5.678);
    EXPECT_EQ(bar->GetStatusText(3), U("12.3 мВ; 5.68 мин"));
    bar->SetSecondValuePane(1.5, 2);
    EXPECT_EQ(bar->GetStatusText(4), U("[1.50000 мВ 2.00 мин]"));

    // Of the context toolbars only that of the main window shows.
    for (int id : {128, 129, 132, 133, 183}) {
        ASSERT_NE(frame->GetContextToolBar(id), nullptr) << id;
        EXPECT_EQ(frame->GetAuiManager().GetPane(frame->GetContextToolBar(id)).IsShown(), id == 128) << id;
    }

    wxMenuBar* menus = frame->GetMenuBar();
    ASSERT_EQ(menus->GetMenuCount(), 7u);
    EXPECT_EQ(menus->GetMenuLabelText(2), U("Приборы"));
    wxMenu* deviceMenu = menus->GetMenu(2);
    // Two items come before the devices, so the first device is at position 2 and is numbered from
    // 1.
    ASSERT_EQ(deviceMenu->GetMenuItemCount(), 4u);
    EXPECT_EQ(deviceMenu->FindItemByPosition(2)->GetItemLabelText(), U("1. Демо у окна"));
    EXPECT_EQ(deviceMenu->FindItemByPosition(3)->GetItemLabelText(), U("2. Демо АЦП"));
}

// With ten devices every device toolbar lies inside the window, in as many
// rows as its width needs, each button where the toolbar shows it; the
// context toolbar of an active chromatogram stays when the devices change,
// and the rows follow the window's width.
TEST_F(MainFrameTest, TenDeviceToolbarsAllStayReachableAndTheChromatogramToolbarStays) {
    // SetUp() has already made two devices, so the loop starts at 2 to end with exactly
    // kMaxDevices.
    for (int i = 2; i < CADCManager::kMaxDevices; ++i) devices->AddDevice(DeviceDemo);
    Open();
    // The window takes a size, and the toolbars their rows, in the toolkit's own time.
    auto resize = [&](const wxSize& size) {
        frame->SetSize(size);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetSize() == size; }));
        Pump();
    };
    resize(wxSize(1024, 768));
    // The rows the device toolbars take.
    auto checkReachable = [&]() -> size_t {
        // The toolbars' rectangles are relative to the frame's client area, so the area they must
        // lie in is built from its origin and size in the same coordinates.
        const wxRect client(frame->GetClientAreaOrigin(), frame->GetClientSize());
        EXPECT_EQ(frame->GetDeviceToolBars().size(), static_cast<size_t>(CADCManager::kMaxDevices));
        std::set<int> rows;
        for (wxAuiToolBar* bar : frame->GetDeviceToolBars()) {
            EXPECT_TRUE(bar->IsShownOnScreen());
            const wxRect r = bar->GetRect();
            EXPECT_TRUE(client.Contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height << " needs "
                                            << bar->GetBestSize().x << " of " << client.width;
            // Toolbars in one row share their top edge, so the number of different y values is the
            // number of rows.
            rows.insert(r.y);
            for (size_t i = 0; i < bar->GetToolCount(); ++i) {
                const wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i));
                // Separators and labels are passed over; what matters is that the buttons a user
                // can press fit into the bar and are not cut off at its end.
                if (item->GetKind() == wxITEM_NORMAL || item->GetKind() == wxITEM_CHECK)
                    EXPECT_TRUE(bar->GetToolFitsByIndex(static_cast<int>(i))) << cmd::FromWxCommand(item->GetId());
            }
        }
        return rows.size();
    };
    const size_t wideRows = checkReachable();
    EXPECT_GT(wideRows, 1u);

    // A narrower window puts the toolbars into more rows.
    resize(wxSize(640, 768));
    EXPECT_GT(checkReachable(), wideRows);

    // Devices change while a chromatogram window is active: its toolbar stays.
    frame->ShowContextToolBar(cmd::IDR_CHROMATOGRAM);
    // Index 9 is the last of the ten devices. Building the device toolbars again must not bring
    // back the main window's own context toolbar in place of the chromatogram's, and must keep
    // that one below the device rows.
    devices->RemoveDevice(9);
    frame->CreateDeviceToolBars();
    Pump();
    EXPECT_EQ(frame->GetShownToolBar(), cmd::IDR_CHROMATOGRAM);
    wxAuiToolBar* chromatogram = frame->GetContextToolBar(cmd::IDR_CHROMATOGRAM);
    EXPECT_TRUE(frame->GetAuiManager().GetPane(chromatogram).IsShown());
    EXPECT_TRUE(chromatogram->IsShownOnScreen());
    const wxRect client(frame->GetClientAreaOrigin(), frame->GetClientSize());
    EXPECT_TRUE(client.Contains(chromatogram->GetRect()));
    for (wxAuiToolBar* bar : frame->GetDeviceToolBars())
        EXPECT_LT(bar->GetRect().GetBottom(), chromatogram->GetRect().GetTop());
}

// The file dialogs start in the data folder, never in the process's current
// folder, and then in the folder last used for their kind of file: the work
// log's archive through the main window's command, and a report kept
// through the helper every save dialog of a report goes through.
TEST_F(MainFrameTest, SaveDialogsStartInTheDataFolderAndThenWhereTheKindWasLastSaved) {
    TempDir data, elsewhere;
    // The variable must be set before the data folder is asked for, since the folder is found
    // through it; the test then does not touch the user's own data.
    CEnvScope dataHome("XDG_DATA_HOME", data.Path().c_str());
    const wxString dataFolder = GetUserDataFolder();
    // A kind of file saved before in a folder that has gone since starts in the data folder too.
    RememberFileDialogFolder("HtmlReport", (elsewhere.Path() / "gone" / "report.html").string());
    Open();
    // No file is chosen here, so this dialog leaves no folder behind for the last check of the
    // test.
    EXPECT_EQ(FileChooserFolder([&] { Command(cmd::ID_LOG_SAVE); }), dataFolder);
    for (const char* kind : {"HtmlReport", "RtfReport", "UnitTable"}) {
        const wxString chosen = wxString::FromUTF8((elsewhere.Path() / kind).string() + ".x");
        // The first call for a kind opens in the data folder and accepts a file elsewhere; the
        // second, for the same kind, must open where that file was. HtmlReport starts in the data
        // folder too, as the folder remembered for it does not exist.
        EXPECT_EQ(FileChooserFolder([&] { AskSavePath(frame, kind, U("Сохранить как"), "a.x", "*"); }, chosen), dataFolder)
            << kind;
        EXPECT_EQ(FileChooserFolder([&] { AskSavePath(frame, kind, U("Сохранить как"), "a.x", "*"); }),
                  wxString::FromUTF8(elsewhere.Path().string()))
            << kind;
    }
    // The folders are kept by kind: the three kinds that moved elsewhere do not move this one.
    EXPECT_EQ(FileChooserFolder([&] { AskOpenPath(frame, "WorkLog", U("Открыть"), wxString(), "*"); }), dataFolder);
}

// An eleventh device is refused before the device dialog opens, and the
// user hears of the limit of ten.
TEST_F(MainFrameTest, AnEleventhDeviceIsRefusedNamingTheLimitOfTen) {
    for (int i = 2; i < CADCManager::kMaxDevices; ++i) devices->AddDevice(DeviceDemo);
    Open();
    // The answer is the same as for a cancelled dialog, and the device count stays as it was. The
    // single prompt shows that the refusal is told once.
    EXPECT_EQ(devices->AddDeviceByDialog(frame), IDCANCEL);
    EXPECT_EQ(devices->GetDeviceCount(), CADCManager::kMaxDevices);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    const wxString told = prompts.Prompts()[0].text;
    EXPECT_NE(told.find(U("не более чем с 10 приборами")), wxString::npos) << told;
}

// Every button of every toolbar of the main window (the device bars and the
// five context bars) has a tooltip and shows a picture, from the desktop's theme or from the
// program's own drawings; within one toolbar no two look alike. The drawings
// stay sharp when scaled: a bundle renders them at the size asked.
TEST_F(MainFrameTest, EveryToolbarButtonHasAPictureOfItsOwnAndATooltip) {
    Open();
    std::vector<wxAuiToolBar*> bars;
    for (wxWindow* child : frame->GetChildren())
        if (auto* bar = dynamic_cast<wxAuiToolBar*>(child)) bars.push_back(bar);
    // Two device bars and five context bars. A wrong count would mean that the loop below misses
    // some of the buttons.
    ASSERT_EQ(bars.size(), 2u + 5u);
    int buttons = 0;
    for (wxAuiToolBar* bar : bars) {
        // The map is made anew for each toolbar, so the same picture may serve on two bars, but
        // not twice on one.
        std::map<std::vector<unsigned char>, int> looks;  // pixels -> the command that has them
        for (size_t i = 0; i < bar->GetToolCount(); ++i) {
            const wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i));
            if (item->GetKind() != wxITEM_NORMAL && item->GetKind() != wxITEM_CHECK) continue;
            const int id = cmd::FromWxCommand(item->GetId());
            ++buttons;
            const wxString source = ToolPictureSource(id);
            EXPECT_TRUE(source.StartsWith("theme:") || source.StartsWith("svg:")) << id;
            ASSERT_TRUE(item->GetBitmapBundle().IsOk()) << id;
            // Both the theme's pictures and the program's own are drawn at 16 by 16, so their
            // bytes can be compared: 768 bytes of colour, followed by the alpha of the pixels that
            // show.
            const wxImage image = item->GetBitmapBundle().GetBitmap(wxSize(16, 16)).ConvertToImage();
            ASSERT_EQ(image.GetSize(), wxSize(16, 16)) << id;
            std::vector<unsigned char> pixels(image.GetData(), image.GetData() + 16 * 16 * 3);
            int drawn = 0;
            for (int p = 0; p < 16 * 16; ++p)
                if (!image.HasAlpha() || image.GetAlpha()[p] > 64) {
                    ++drawn;
                    // Drawings in one colour can have the same colour bytes and differ in shape
                    // alone. The alpha values added here keep such pictures apart in the map.
                    if (image.HasAlpha()) pixels.push_back(image.GetAlpha()[p]);
                }
            EXPECT_GT(drawn, 16) << id << " " << source << " shows almost nothing";
            EXPECT_FALSE(item->GetShortHelp().empty()) << id << " has no tooltip";
            // emplace() does not replace an entry with the same pixels: fresh is then false and
            // seen leads to the command that came first, which the message names.
            const auto [seen, fresh] = looks.emplace(pixels, id);
            EXPECT_TRUE(fresh) << id << " " << source << " looks like " << seen->second;
            if (source.StartsWith("svg:")) {
                EXPECT_EQ(item->GetBitmapBundle().GetBitmap(wxSize(48, 48)).GetSize(), wxSize(48, 48)) << id;
            }
        }
    }
    // Guards the loop itself: if most buttons were skipped, the checks above would pass without
    // having looked at them.
    EXPECT_GT(buttons, 60);
    frame->ShowDeviceToolBar(cmd::IDR_CHROMATOGRAM);
    EXPECT_FALSE(SaveScreenshot(frame, "chromatogram_toolbar").empty());
}

TEST_F(MainFrameTest, TheAlarmWindowIsMadeHiddenWithTheMainWindow) {
    Open();
    CErrorDialog* alarm = frame->GetErrorDialog();
    ASSERT_NE(alarm, nullptr);
    // The parent ties the dialog's life to the main window, so it is destroyed with it and the
    // test need not do so.
    EXPECT_EQ(alarm->GetParent(), frame);
    EXPECT_FALSE(alarm->IsShown());
}

// The device panes give way to the hints: names that fit in half of what the
// value panes leave show whole; ten long names share that half, shortened,
// and the message pane keeps the other half as the window narrows.
TEST_F(MainFrameTest, TheMessagePaneKeepsHalfTheStatusBarBesideTheDevicePanes) {
    Open();
    frame->SetSize(wxSize(1024, 768));
    CTalveroStatusBar* bar = frame->GetTalveroStatusBar();
    // Looks a pane up by its id, since its position depends on the number of devices. Without a
    // rectangle the result is -1, which fails the comparisons that ask for a minimum width.
    auto width = [bar](int paneId) {
        wxRect rect;
        return bar->GetFieldRect(bar->GetPaneIndex(paneId), rect) ? rect.width : -1;
    };
    auto textWidth = [bar](int paneId) { return bar->GetTextExtent(bar->GetStatusText(bar->GetPaneIndex(paneId))).x; };
    ASSERT_TRUE(PumpUntil([&] { return bar->GetSize().x >= 1000; }));
    for (int id : {385, 386}) EXPECT_GE(width(id), textWidth(id)) << id;

    // Eight long names join the two short ones. UpdateDeviceIndicators() must follow, as the test
    // has changed the devices without going through a command of the window.
    for (int i = 2; i < CADCManager::kMaxDevices; ++i)
        devices->AddDevice(DeviceDemo)->SetName(FormatC("Хроматограф газовый лабораторный, линия %d", i + 1));
    frame->UpdateDeviceIndicators();
    bar->SetValuePane(1000.8, 100.9);
    bar->SetSecondValuePane(1000.8, 100.9);
    auto checkShares = [&] {
        // The message and device panes share what the value panes leave.
        wxRect first, last;
        ASSERT_TRUE(bar->GetFieldRect(0, first) && bar->GetFieldRect(bar->GetFieldsCount() - 1, last));
        // What is left for messages and devices is the span from the first pane to the last, less
        // the two value panes. Half of it belongs to the messages, with 8 pixels allowed for
        // borders and rounding: of 700 free pixels the message pane must have at least 342.
        const int free = last.GetRight() - first.x - width(384) - width(395);
        EXPECT_GE(width(CTalveroStatusBar::kMessagePane), free / 2 - 8) << bar->GetSize().x;
        for (int d = 0; d < CADCManager::kMaxDevices; ++d) EXPECT_GE(width(385 + d), 16) << d;
        // 394 is 385 + 9, the tenth device. Its name is too long for its share, so a pane narrower
        // than its text proves that the name was shortened; the value panes must still show whole.
        EXPECT_LT(width(394), textWidth(394));
        for (int id : {384, 395}) EXPECT_GE(width(id), textWidth(id)) << id;
    };
    checkShares();

    // A narrower window: the device panes give up their room, not the hints.
    frame->SetSize(wxSize(900, 768));
    ASSERT_TRUE(PumpUntil([&] { return bar->GetSize().x < 920; }));
    checkShares();
}

// The work log window wraps a long line at its edge: the end of a line that
// names the reason of a failure is in sight with the line's start.
TEST_F(MainFrameTest, TheWorkLogWindowWrapsALongLineSoItsEndShows) {
    Open();
    const wxString log = dir.File("Talvero.log");
    const std::string line = "\r\n05/03/2024 14:07:09 ! " + std::string(40, 'x') +
                             cp1251::Encode(U(" Ошибка подключения прибора 1 (Хроматограф) на COM3: ")) +
                             std::string(300, 'y') + cp1251::Encode(U(" причина в конце"));
    // Binary mode keeps the line ends as written. The stream is a temporary that closes at the end
    // of the statement, so the file is complete before the window is made.
    std::ofstream(log.fn_str(), std::ios::binary) << line << "\r\n05/03/2024 14:07:10 . Короткая строка";
    auto* window = new CTextViewFrame(frame, U("Журнал работы"), log);
    window->SetSize(wxSize(640, 480));
    window->Show();
    GtkTextView* view = nullptr;
    {
        // For a control of several lines wxGTK returns the scrolled window around the text; the
        // text view is its child.
        GtkWidget* scrolled = window->GetText()->GetHandle();
        ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scrolled));
        view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(scrolled)));
    }
    // Where the long line's first and last characters are, against what shows.
    auto charRect = [view](int offset) {
        // The location is in the coordinates of the text buffer, as is the visible rectangle it is
        // compared with, so no scroll offset needs to be added.
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_line_offset(gtk_text_view_get_buffer(view), &iter, 1, offset);
        GdkRectangle rect;
        gtk_text_view_get_iter_location(view, &iter, &rect);
        return rect;
    };
    const int last = static_cast<int>(window->GetText()->GetLineLength(1)) - 1;
    GdkRectangle shown{};
    // GTK works out the lines' places in idle time. Until then a character may have no height and
    // the view no proper width, and the comparison would be made with numbers that do not count
    // yet.
    ASSERT_TRUE(PumpUntil([&] {
        gtk_text_view_get_visible_rect(view, &shown);
        return window->GetSize() == wxSize(640, 480) && shown.width > 300 && charRect(last).height > 0;
    }));
    Pump();
    gtk_text_view_get_visible_rect(view, &shown);
    // Only the horizontal place is compared. If neither the first character nor the last lies past
    // the side edges, the line was wrapped; lines further down may still need vertical scrolling.
    for (int offset : {0, last}) {
        const GdkRectangle rect = charRect(offset);
        EXPECT_GE(rect.x, shown.x) << offset;
        EXPECT_LE(rect.x + rect.width, shown.x + shown.width) << offset << ": " << rect.x << " of " << shown.width;
    }
    EXPECT_NE(window->GetText()->GetLineText(1).find(U("причина в конце")), wxString::npos);
    window->Destroy();
}

TEST_F(MainFrameTest, NoDevicesMeansMessageAndValuePanesOnly) {
    // The devices go before the window is opened, so it is built with no device at all: the three
    // panes are the message and the two value panes.
    devices->SaveAndDeleteDevices();
    Open();
    EXPECT_TRUE(frame->GetDeviceToolBars().empty());
    EXPECT_EQ(frame->GetTalveroStatusBar()->GetFieldsCount(), 3);
    // A device added to a window already open shows after the toolbars and the indicators have
    // each been brought up to date. The new pane comes in at position 1, before the value panes.
    devices->AddDevice(DeviceDemo);
    Command(cmd::ID_CREATE_DEVICE_TOOLBARS);
    frame->UpdateDeviceIndicators();
    EXPECT_EQ(frame->GetDeviceToolBars().size(), 1u);
    EXPECT_EQ(frame->GetTalveroStatusBar()->GetPaneId(1), 385);
    EXPECT_EQ(frame->GetTalveroStatusBar()->GetFieldsCount(), 4);
}

TEST_F(MainFrameTest, ToolTipsAndPromptsOfDeviceCommands) {
    Open();
    wxAuiToolBarItem* run = frame->GetDeviceToolBars()[0]->FindTool(cmd::ToWx(40101));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetShortHelp(), U("Запустить метод на канале 2 прибора 1 (Демо у окна)"));
    EXPECT_EQ(frame->GetMessageString(40000), U("Подключить/отключить прибор 1 (Демо у окна)"));
    EXPECT_EQ(frame->GetMessageString(40011), U("Режим работы прибор 2 (Демо АЦП)"));
    EXPECT_EQ(frame->GetMessageString(40029), U("Включить запись на канале 2 прибора 2 (Демо АЦП)"));
    EXPECT_EQ(frame->GetMessageString(40183), U("Стоп, канал 4 прибора 1 (Демо у окна)"));
    EXPECT_EQ(frame->GetMessageString(40262), U("Окно записи канала 3 прибора 1 (Демо у окна)"));
    EXPECT_EQ(frame->GetMessageString(40031), U("Включить запись на канале 4 прибора 2 (Демо АЦП)"));
    EXPECT_EQ(frame->GetMessageString(40105), U("Запустить метод на канале 6 прибора 1 (Демо у окна)"));
    EXPECT_EQ(frame->GetMessageString(40121), U("Запустить метод на канале 6 прибора 3 (") + "???" + ")");
    EXPECT_TRUE(frame->GetMessageString(40341).empty());

    // A prompt longer than 79 characters gives no tooltip.
    Device(1)->SetName(wxString('x', 60));
    EXPECT_FALSE(frame->GetMessageString(40108).empty());
    EXPECT_TRUE(frame->GetDeviceCommands().GetToolTip(40108).empty());
    EXPECT_TRUE(frame->GetDeviceCommands().GetToolTip(40340).empty());
}

TEST_F(MainFrameTest, ButtonStatesFollowTheDevicesAndChannels) {
    Open();
    EXPECT_TRUE(UiState(40000).enabled);
    EXPECT_FALSE(UiState(40000).checked);
    EXPECT_FALSE(UiState(40020).enabled);  // not connected: channels disabled
    EXPECT_FALSE(UiState(40180).enabled);
    Device(0)->MarkConnected();
    EXPECT_TRUE(UiState(40000).checked);
    EXPECT_TRUE(UiState(40020).enabled);
    EXPECT_TRUE(UiState(40101).enabled);
    // A waiting channel cannot be run again. A recording one can, and its button is pressed too,
    // because the command then brings the recording window forward.
    Device(0)->Channel(1)->SetWaiting(true);
    EXPECT_FALSE(UiState(40101).enabled);
    Device(0)->Channel(1)->SetWaiting(false);
    Device(0)->Channel(1)->SetRecording(true);
    EXPECT_EQ(UiState(40101), (CCommandState{true, true}));
    EXPECT_EQ(UiState(40021), (CCommandState{true, true}));
    EXPECT_TRUE(UiState(40181).enabled);
    EXPECT_TRUE(UiState(40261).enabled);
    // The stop command looks at its own channel: channel 1 is recording and can be stopped,
    // channel 0 of the same device cannot.
    EXPECT_FALSE(UiState(40180).enabled);
    EXPECT_EQ(UiState(40000), (CCommandState{false, true}));  // no disconnecting while recording
    EXPECT_FALSE(UiState(40005).enabled);                     // no such device
    // The toolbar shows the same state after its idle update.
    frame->GetDeviceToolBars()[0]->UpdateWindowUI();
    Pump();
    EXPECT_EQ(frame->GetDeviceToolBars()[0]->GetToolToggled(cmd::ToWx(40101)), true);
    EXPECT_EQ(frame->GetDeviceToolBars()[0]->GetToolToggled(cmd::ToWx(40000)), true);
    // Commands nobody handles yet are greyed; those of the window are not.
    EXPECT_FALSE(UiState(cmd::ID_DB_ANALYSES).enabled);
    EXPECT_TRUE(UiState(cmd::ID_DB_REPAIR).enabled);
    EXPECT_TRUE(UiState(cmd::ID_APP_ABOUT).enabled);
}

TEST_F(MainFrameTest, JournalCommandsAreEnabledOnlyWhileTheJournalIsOpen) {
    Open();
    const int journalCommands[] = {cmd::ID_DB_ANALYSES, cmd::ID_DB_PLACES, cmd::ID_DB_COMPONENTS,
                                   cmd::ID_DB_NEW_ANALYSIS};
    for (int id : journalCommands) EXPECT_FALSE(UiState(id).enabled) << id;
    TempDir folder;
    // The shared database takes the file from a folder of its own and is closed before the test
    // ends, so the folder can be removed and later tests start without a journal.
    OpenJournal(GetSharedDatabase(), folder.File("Talvero.db"));
    for (int id : journalCommands) EXPECT_TRUE(UiState(id).enabled) << id;
    GetSharedDatabase().Close();
    for (int id : journalCommands) EXPECT_FALSE(UiState(id).enabled) << id;
}

TEST_F(MainFrameTest, ClosingIsRefusedWhileAChannelRecordsOrWaits) {
    Open();
    Device(1)->MarkConnected();
    // The question about connected devices is switched off, so the prompt seen below can come from
    // nothing but the busy channel.
    GetProgrammSetup().SetConfirmDisconnect(0);
    for (int round = 0; round < 2; ++round) {
        prompts.Clear();
        CFakeChannel* channel = Device(1)->Channel(2);
        // Round 0 has the channel recording and round 1 has it waiting; setting both flags in each
        // round clears the one from the round before. After the loop just the waiting flag is left
        // to clear.
        channel->SetRecording(round == 0);
        channel->SetWaiting(round == 1);
        EXPECT_FALSE(frame->Close());
        Pump();
        EXPECT_FALSE(destroyed);
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].text, LoadStr(224));
        EXPECT_EQ(prompts.Prompts()[0].style & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
    }
    Device(1)->Channel(2)->SetWaiting(false);
    // The device is still connected here, but with the option off that alone neither asks nor
    // prevents the closing.
    EXPECT_TRUE(frame->Close());
    Pump();
    EXPECT_TRUE(destroyed);
}

TEST_F(MainFrameTest, ClosingAsksWhileDevicesAreConnectedWhenTheOptionIsOn) {
    Open();
    Device(0)->MarkConnected();
    // The answer must be queued before Close(), because the prompt takes it at once and Close()
    // returns false for the refusal.
    prompts.Queue(IDCANCEL);
    EXPECT_FALSE(frame->Close());
    Pump();
    EXPECT_FALSE(destroyed);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Не все приборы отключены.\nВы действительно хотите завершить работу?"));
    EXPECT_EQ(prompts.Prompts()[0].caption, U("Предупреждение"));
    EXPECT_EQ(prompts.Prompts()[0].style & MB_TYPEMASK, static_cast<unsigned>(MB_OKCANCEL));

    prompts.Clear();
    prompts.Queue(IDOK);
    EXPECT_TRUE(frame->Close());
    Pump();
    EXPECT_TRUE(destroyed);
    // The toolbar layout went to the settings at the end.
    CRegKey key;
    // The key is opened after the window is gone, since the layout is written at its end. The
    // layout names the context bars by their number, here the chromatogram's.
    ASSERT_TRUE(key.Open(CSettingsStore::User(), wxString(kTalveroKey) + "\\ToolBars"));
    wxString layout;
    RegReadString(layout, key, "Layout");
    EXPECT_TRUE(layout.Contains("context129"));
}

TEST_F(MainFrameTest, RefusedClosingKeepsTheDocumentsOpen) {
    docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
    Open();
    ASSERT_NE(docs->CreateNewDocument(), nullptr);
    Pump();
    EXPECT_EQ(frame->GetShownToolBar(), 129);  // the chromatogram window is active
    EXPECT_TRUE(frame->GetAuiManager().GetPane(frame->GetContextToolBar(129)).IsShown());
    Device(0)->MarkConnected();
    Device(0)->Channel(0)->SetRecording(true);
    // The refusal must come before the documents are asked to close. If it came later, the window
    // would stay open with its document gone.
    EXPECT_FALSE(frame->Close());
    Pump();
    EXPECT_EQ(docs->GetDocumentsVector().size(), 1u);
    EXPECT_EQ(docs->GetTemplatesVector().size(), 1u);
}

TEST_F(MainFrameTest, NewDocumentListHoldsEachUserKindOnceAndShowsEveryItem) {
    AddProgramTemplates();
    Open();
    std::vector<wxString> items;
    int perPage = -1, ticks = 0;
    wxTimer timer;
    // The command does not return while its dialog is open, so the test reads the dialog from a
    // timer, which also fires inside the dialog's event loop.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CNewDocumentDlg*>(window);
            if (!dialog || !dialog->IsShown()) continue;
            // The rows get their height once drawn.
            perPage = dialog->GetList()->GetCountPerPage();
            // Waits until the list reports room for its items, but for no more than 100 ticks of
            // 20 ms, about two seconds. Then the dialog is closed all the same, and a list still
            // too small fails the check on perPage instead of hanging the test.
            if (perPage < static_cast<int>(dialog->GetList()->GetCount()) && ++ticks < 100) return;
            for (const wxString& item : dialog->GetList()->GetStrings()) items.push_back(item);
            dialog->EndModal(wxID_CANCEL);
        }
    });
    timer.Start(20);
    Command(cmd::ID_FILE_NEW);
    timer.Stop();
    // Five templates give two items: CTalveroDoc is offered once, and the template registered
    // first for it, like those of the web documents, adds none.
    EXPECT_EQ(items, (std::vector<wxString>{U("Хроматограмма"), U("Отчёт")}));
    EXPECT_GE(perPage, 2);
    EXPECT_TRUE(docs->GetDocumentsVector().empty());
}

TEST_F(MainFrameTest, CtrlWClosesTheActiveChromatogramWindowAskingFirstWhenModified) {
    docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
    Open();
    EXPECT_FALSE(UiState(cmd::ID_FILE_CLOSE).enabled);  // no window to close
    // Tabbed windows cannot be cascaded, tiled or arranged.
    for (int id : {cmd::ID_WINDOW_CASCADE, cmd::ID_WINDOW_TILE_HORZ, cmd::ID_WINDOW_TILE_VERT, cmd::ID_WINDOW_ARRANGE})
        EXPECT_FALSE(UiState(id).enabled) << id;

    wxDocument* doc = docs->CreateNewDocument();
    ASSERT_NE(doc, nullptr);
    Pump();
    EXPECT_TRUE(UiState(cmd::ID_FILE_CLOSE).enabled);
    doc->Modify(true);
    prompts.Queue(IDCANCEL);
    // Both closing keys are tried on the same changed document: Ctrl+W answered with Cancel keeps
    // it, Ctrl+F4 answered with No closes it without saving.
    PressKey('W', wxMOD_CONTROL);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Сохранить изменения в «") + doc->GetUserReadableName() + U("»?"));
    EXPECT_EQ(prompts.Prompts()[0].style & MB_TYPEMASK, static_cast<unsigned>(MB_YESNOCANCEL));
    EXPECT_EQ(docs->GetDocumentsVector().size(), 1u);  // Cancel keeps it

    prompts.Queue(IDNO);
    PressKey(WXK_F4, wxMOD_CONTROL);
    // The list of prompts was not cleared in between, so the second question makes two.
    EXPECT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_TRUE(docs->GetDocumentsVector().empty());
}

TEST_F(MainFrameTest, TheTabOfADocumentWindowHasItsTitleAndACloseButton) {
    docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
    Open();
    wxDocument* first = docs->CreateNewDocument();
    // With two documents the second is the active one. Closing by the first one's button must then
    // close the window that the tab belongs to and not the active window.
    wxDocument* second = docs->CreateNewDocument();
    ASSERT_TRUE(first && second);
    Pump();
    Tab tab = TabOf(first);
    EXPECT_EQ(tab.title, first->GetUserReadableName());
    ASSERT_NE(tab.closeButton, nullptr);

    // A new title keeps the button.
    first->SetTitle(U("Проба 7"));
    // SetTitle() changes just the document. It is the view's OnChangeFilename() that carries the
    // new name to the window, and with it to the tab.
    first->GetFirstView()->OnChangeFilename();
    tab = TabOf(first);
    EXPECT_EQ(tab.title, U("Проба 7"));
    ASSERT_NE(tab.closeButton, nullptr);

    gtk_button_clicked(GTK_BUTTON(tab.closeButton));
    Pump();
    ASSERT_EQ(docs->GetDocumentsVector().size(), 1u);
    EXPECT_EQ(docs->GetDocumentsVector()[0], second);
    EXPECT_TRUE(prompts.Prompts().empty());  // unmodified: closed without a question
}

TEST_F(MainFrameTest, F1OnTheWindowAndOnAMenuItemOpenTheirPagesFromAnyCurrentFolder) {
    Open();
    CHelpPages help;
    // The pages shipped with the program, found wherever the program runs.
    const auto cwd = std::filesystem::current_path();
    // The help folder is looked up while the process is in the temporary folder, which has no help
    // pages. The old folder is set again before any check can end the test.
    std::filesystem::current_path(dir.Path());
    GetHelpService().SetFolder(CHelpService::FindFolder());
    std::filesystem::current_path(cwd);
    PressKey(WXK_F1);
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_EQ(help.opened, std::vector<wxString>{"Prgwindow.html"});

    // The menu "Хроматограмма" opened with a click as a user opens it, its
    // first item ("Открыть...") chosen with the arrow key, then F1.
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    // The menu is opened with the mouse at its place on the screen: the origin of the title's GDK
    // window, plus the title's place in it, plus half its size. After that each arrow key moves
    // down by one item, so downs is the item's number counted from 1.
    const auto openMenuAndPressF1 = [&](int downs) {
        frame->Raise();
        Pump();
        GtkAllocation at;
        gtk_widget_get_allocation(file->m_owner, &at);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(file->m_owner), &x, &y);
        wxUIActionSimulator sim;
        sim.MouseMove(x + at.x + at.width / 2, y + at.y + at.height / 2);
        Pump();
        sim.MouseClick();
        EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(file->m_menu); }));
        for (int i = 0; i < downs; ++i) sim.Char(WXK_DOWN);
        Pump();
        sim.Char(WXK_F1);
        // The key closes the menu.
        EXPECT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(file->m_menu); }));
        Pump();
    };
    help.opened.clear();
    // The list of opened pages is cleared before each try, so that an item without a page can be
    // told from one that left the earlier page in the list.
    openMenuAndPressF1(1);
    EXPECT_EQ(help.opened, std::vector<wxString>{"Menu.html"});
    // "Открыть отчет..." has no page: F1 on it opens nothing.
    help.opened.clear();
    openMenuAndPressF1(2);
    EXPECT_TRUE(help.opened.empty());
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(MainFrameTest, DisconnectAsksWhenTheOptionIsOn) {
    Open();
    // The logger must run before the first command, as the test counts the lines it writes about
    // disconnecting.
    GetLogger().Start();
    Device(0)->MarkConnected();
    prompts.Queue(IDCANCEL);
    Command(40000);
    EXPECT_TRUE(Device(0)->IsConnected());
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Вы действительно хотите отключить прибор?"));
    EXPECT_EQ(prompts.Prompts()[0].caption, U("Предупреждение"));
    prompts.Queue(IDOK);
    Command(40000);
    EXPECT_FALSE(Device(0)->IsConnected());
    EXPECT_FALSE(Device(0)->GetChannel(0)->IsEnabled());

    // With the option off the third disconnection goes through without a prompt, and so needs no
    // queued answer.
    GetProgrammSetup().SetConfirmDisconnect(0);
    Device(0)->MarkConnected();
    prompts.Clear();
    Command(40000);
    EXPECT_FALSE(Device(0)->IsConnected());
    EXPECT_TRUE(prompts.Prompts().empty());
    const wxString log = cp1251::Decode(ReadText(GetLogger().GetPath()));
    GetLogger().Stop();
    EXPECT_EQ(log.Freq('\n') > 0, true);
    // The line is written also when the operator cancels.
    size_t lines = 0;
    // Each search starts one character after the last match and so ends after counting them. The
    // three attempts, one cancelled, one confirmed and one without a question, give three lines.
    for (size_t at = log.find(U(". Отключение прибора вручную 1 (Демо у окна) от COM2")); at != wxString::npos;
         at = log.find(U(". Отключение прибора вручную 1 (Демо у окна) от COM2"), at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);
}

TEST_F(MainFrameTest, ChannelCommandsOnARecordingChannelOnlyBringItsWindowForward) {
    Open();
    Device(1)->MarkConnected();
    CFakeChannel* channel = Device(1)->Channel(3);
    channel->SetMethodName(U("Бензин"));
    // Device 1 and channel 3, both counted from 0, make offset 11 in each group of eight-channel
    // commands.
    const int g = 8 + 3;
    channel->SetRecording(true);
    Command(40340 + g);
    Command(40020 + g);
    Command(40100 + g);
    // The three commands before this each brought the window forward and started nothing. The
    // command for the window itself makes it four.
    EXPECT_EQ(channel->activated, 3);
    EXPECT_EQ(Device(1)->applied, 0);
    EXPECT_EQ(channel->startedNow, 0);
    Command(40260 + g);
    EXPECT_EQ(channel->activated, 4);
    Command(40180 + g);
    EXPECT_EQ(channel->stopped, 1);

    channel->SetRecording(false);
    // The same commands on an idle channel do their work: the method is applied, then recording
    // starts. activated stays at 4 to the end of the test.
    Command(40340 + g);
    EXPECT_EQ(Device(1)->applied, 1);
    Command(40020 + g);
    EXPECT_EQ(channel->startedNow, 1);
    channel->SetMethodName(wxString());
    Command(40340 + g);
    EXPECT_EQ(Device(1)->applied, 1);  // no method: nothing
    // Offset 40 is channel 0 of device index 5, while there are two devices.
    Command(40340 + 8 * 5);            // no such device: ignored
    EXPECT_EQ(channel->activated, 4);
}

TEST_F(MainFrameTest, ADeviceThreadWaitsUntilItsCommandIsHandled) {
    Open();
    Device(0)->MarkConnected();
    std::atomic<bool> returned{false};
    // SendCommand() keeps the calling thread waiting until the window's thread has handled the
    // command. This thread must therefore go on processing events before join(); joining at once
    // would leave the two threads waiting for each other.
    std::thread driver([&] {
        devices->SendCommand(40020 + 2);
        returned = true;
    });
    PumpUntil([&] { return returned.load(); });
    driver.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(Device(0)->Channel(2)->startedNow, 1);
}

TEST_F(MainFrameTest, ADeviceThreadStopsWaitingWhenTheMainWindowIsGone) {
    Open();
    Device(0)->MarkConnected();
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        devices->SendCommand(40020 + 2);  // queued for the GUI thread, which does not run it yet
        returned = true;
    });
    // No events are processed during this pause, so the command stays in the queue and the driver
    // thread is still waiting when the window goes.
    wxMilliSleep(150);
    EXPECT_FALSE(returned);
    // Deleted directly, because Destroy() would need events to be processed first, and that would
    // also run the queued command. destroyed is set by hand to keep TearDown() from using the
    // pointer.
    delete frame;  // the window goes away before it handled the command
    destroyed = true;
    driver.join();  // no pumping: the thread must give up by itself
    EXPECT_TRUE(returned);
    // The command is still in the queue after its sender has given up. Handling it now must find
    // that the window is gone and start nothing.
    Pump();  // the queued command now finds no window
    EXPECT_EQ(Device(0)->Channel(2)->startedNow, 0);
}

TEST_F(MainFrameTest, AFileOfUnknownKindIsNotOpened) {
    Open();
    EXPECT_EQ(frame->OpenFile(dir.File("notes.xyz")), nullptr);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_TRUE(prompts.Prompts()[0].text.StartsWith(U("Неизвестный тип файла")));
}

TEST_F(MainFrameTest, RunMethodTakesTheChoiceAndOpensTheStartWindow) {
    Open();
    Device(0)->MarkConnected();
    CFakeChannel* channel = Device(0)->Channel(1);
    // The chooser is replaced by a function, so no dialog opens. Returning true stands for OK, and
    // what is put into choice must reach the channel before it starts waiting.
    frame->GetDeviceCommands().SetMethodChooser([](CADCChannel&, CRunChoice& choice) {
        choice.method = U("Метан");
        choice.series = U("Серия 1");
        choice.repeatCount = 3;
        return true;
    });
    Command(40101);
    EXPECT_EQ(channel->startedWaiting, 1);
    EXPECT_EQ(channel->GetMethodPath(), U("Метан"));
    EXPECT_EQ(channel->GetSeriesName(), U("Серия 1"));
    EXPECT_EQ(channel->GetRepeatCount(), 3);
}

TEST_F(MainFrameTest, TheRunCommandAsksTheMethodChooserWithItsSeriesFields) {
    // The method folder is an option of the whole process, so the old one is kept and set again at
    // the end. It has to be changed before SaveTo(), which is given just the method's name.
    const wxString savedPath = GetProgrammSetup().GetMethodPath();
    std::filesystem::create_directories(dir.Path() / "methods");
    GetProgrammSetup().SetMethodPath(dir.File("methods"));
    for (const char* name : {"Метан", "Этан"}) {
        CMethodSheet sheet;
        ASSERT_TRUE(sheet.SaveTo(U(name)));
    }
    Open();
    Device(0)->MarkConnected();
    CFakeChannel* channel = Device(0)->Channel(1);
    channel->SetMethodName(U("Этан"));
    {
        // The script is set up before the command, which returns when the dialog has closed.
        // Runs() shows that the dialog really opened; without it the checks inside the script
        // could be skipped unnoticed.
        CWhenModal<CMtdSelect> choose([](CMtdSelect& chooser) {
            EXPECT_EQ(chooser.GetNameField()->GetValue(), U("Этан"));  // the channel's method
            EXPECT_TRUE(chooser.FindWindow(CMtdSelect::ID_SERIES)->IsShown());
            static_cast<wxTextCtrl*>(chooser.FindWindow(CMtdSelect::ID_SERIES))->ChangeValue(U("Серия 2"));
            static_cast<wxTextCtrl*>(chooser.FindWindow(CMtdSelect::ID_REPEAT))->ChangeValue("4");
            static_cast<wxCheckBox*>(chooser.FindWindow(CMtdSelect::ID_USE_DEVICE_SETTINGS))->SetValue(false);
            chooser.OnOK();
        });
        Command(40101);
        EXPECT_EQ(choose.Runs(), 1);
    }
    EXPECT_EQ(channel->startedWaiting, 1);
    EXPECT_EQ(channel->GetMethodPath(), U("Этан"));
    EXPECT_EQ(channel->GetSeriesName(), U("Серия 2"));
    EXPECT_EQ(channel->GetRepeatCount(), 4);
    EXPECT_FALSE(channel->GetLoadDevSettings());

    // Cancelled: the channel is left as it was.
    CFakeChannel* other = Device(0)->Channel(2);
    {
        // The watcher of the first dialog ended with its block, so this one alone answers the
        // second dialog, with Cancel.
        CWhenModal<CMtdSelect> cancel([](CMtdSelect& chooser) { chooser.EndModal(wxID_CANCEL); });
        Command(40102);
        EXPECT_EQ(cancel.Runs(), 1);
    }
    EXPECT_EQ(other->startedWaiting, 0);
    EXPECT_EQ(other->GetMethodPath(), wxString());
    GetProgrammSetup().SetMethodPath(savedPath);
}

TEST_F(MainFrameTest, ClickOnADevicePaneOpensItsModeWindow) {
    Open();
    CTalveroStatusBar* bar = frame->GetTalveroStatusBar();
    wxRect rect;
    // Field 0 is the message and field 1 the first device, so field 2 must open the second
    // device's window. The message field belongs to no device and gives -1.
    ASSERT_TRUE(bar->GetFieldRect(2, rect));
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    click.SetEventObject(bar);
    bar->ProcessWindowEvent(click);
    Pump();
    EXPECT_EQ(Device(1)->settingsShown, 1);
    EXPECT_EQ(Device(0)->settingsShown, 0);
    ASSERT_TRUE(bar->GetFieldRect(0, rect));
    EXPECT_EQ(bar->HitDevicePane(rect.GetPosition() + wxPoint(2, 2)), -1);
}

TEST_F(MainFrameTest, AboutBoxShowsVersionDateAndTheLibrarysChecksum) {
    Open();
    {
        // The block closes the key before the dialog is made. Just the web address is set, so the
        // dialog shows that line and hides the one for mail.
        CRegKey key;
        ASSERT_TRUE(key.Create(CSettingsStore::User(), kTalveroKey));
        RegWriteString(key, "MakerWeb", "https://example.org/talvero");
    }
    auto* about = new CAboutDlg(frame);
    auto text = [&](int id) { return wxStaticCast(about->FindWindow(id), wxStaticText)->GetLabel(); };
    EXPECT_EQ(text(CAboutDlg::IDC_PROGRAM_VERSION), GetProgramVersionText());
    EXPECT_EQ(text(CAboutDlg::IDC_BUILD_DATE), FormatBuildDateRu(GetBuildDateText()));
    EXPECT_EQ(text(CAboutDlg::IDC_REVISION), FormatRevisionText(GetSourceRevision()));
    EXPECT_EQ(text(CAboutDlg::IDC_LIBRARY_NAME), U("Имя модуля: libmensor.so"));
    uint32_t crc = 0;
    // The checksum is worked out here from the library file itself and shown as hexadecimal digits
    // without leading zeros, as "%x" writes them.
    CCrc32Static::FileCrc32(GetCalcLibPath(), crc);
    EXPECT_EQ(text(CAboutDlg::IDC_CHECKSUM), U("Контрольная сумма: ") + FormatC("%x", crc));
    EXPECT_EQ(text(CAboutDlg::IDC_WEB), "https://example.org/talvero");
    EXPECT_TRUE(about->FindWindow(CAboutDlg::IDC_WEB)->IsShown());
    EXPECT_FALSE(about->FindWindow(CAboutDlg::IDC_MAIL)->IsShown());
    about->Destroy();
    // The value is in the user's settings, which the other tests share, so it is removed again.
    CSettingsStore::User().DeleteValue(kTalveroKey, "MakerWeb");

    // A text that cannot be used as an address gives an empty string: for the web, one that begins
    // with file: or contains a space; for mail, one that begins with a dash or has no @.
    EXPECT_EQ(CAboutDlg::WebTarget("https://a.org"), "https://a.org");
    EXPECT_TRUE(CAboutDlg::WebTarget("file:///etc/passwd").empty());
    EXPECT_TRUE(CAboutDlg::WebTarget("https://a.org --x").empty());
    EXPECT_EQ(CAboutDlg::MailTarget("lab@a.org"), "mailto:lab@a.org");
    EXPECT_TRUE(CAboutDlg::MailTarget("-x@a").empty());
    EXPECT_TRUE(CAboutDlg::MailTarget("nobody").empty());
}

TEST_F(MainFrameTest, OptionsCommandOpensTheOptionsSheetOverTheProgramsOptions) {
    Open();
    EXPECT_TRUE(UiState(cmd::ID_OPTIONS).enabled);
    wxString caption;
    // Queued before the command, because the sheet is modal: the call finds it from inside its
    // event loop, reads the caption and closes it.
    frame->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* sheet = dynamic_cast<CProgrammSetupSheet*>(w); sheet && sheet->IsModal()) {
                caption = sheet->GetTitle();
                sheet->EndModal(wxID_CANCEL);
            }
    });
    Command(cmd::ID_OPTIONS);
    EXPECT_EQ(caption, U("Опции"));
}

TEST_F(MainFrameTest, PluginsAppearInTheDataMenuAndGetTheSavedChromatogram) {
    // The programs and their descriptions are in place before Open(), since the menu is then
    // filled from them. Of each version the first two numbers are shown: 1, 2, 3, 4 becomes 1.2.
    CPluginFolder ext(dir);
    const auto out = dir.Path() / "args.out";
    ext.AddProgram("a-save", out);
    ext.Describe("a-save", "FileDescription=Tool\nFileVersion=1, 2, 3, 4\nComments=SAVE_SINGLE\n");
    ext.AddProgram("b-other", dir.Path() / "other.out");
    ext.Describe("b-other", "FileDescription=Other\nFileVersion=4, 5, 6, 7\n");
    // The new template registers itself with the document manager, which also deletes it, so no
    // pointer is kept here.
    new wxDocTemplate(docs, "Test", "*.tst", wxString(), "tst", "TestDoc", "TestView", wxCLASSINFO(CTestDoc),
                      wxCLASSINFO(CTestView));
    Open();

    wxMenu* data = frame->GetMenuBar()->GetMenu(3);
    ASSERT_NE(data->FindItem(cmd::ToWx(50000)), nullptr);
    EXPECT_EQ(data->FindItem(cmd::ToWx(50000))->GetItemLabelText(), "Tool 1.2");
    EXPECT_EQ(data->FindItem(cmd::ToWx(50001))->GetItemLabelText(), "Other 4.5");
    // Once there are plug-ins, the menu no longer has the item that holds their place.
    EXPECT_EQ(data->FindItem(cmd::ToWx(cmd::ID_PLUGINS)), nullptr);
    EXPECT_TRUE(UiState(50001).enabled);

    // The name has spaces, quotes, a dollar sign and brackets, which a shell would change or
    // split. The program must still receive the path unchanged, as a single argument.
    const std::filesystem::path file = dir.Path() / "проба \"12\" 'x' $(y).tst";
    std::ofstream(file) << "x";
    const wxString path = wxString::FromUTF8(file.string());
    auto* doc = wxDynamicCast(docs->CreateDocument(path, wxDOC_SILENT), CTestDoc);
    ASSERT_NE(doc, nullptr);
    Pump();
    Command(50000);
    // The first program's description asks for SAVE_SINGLE, so the document is saved once before
    // the program starts.
    EXPECT_EQ(doc->saves, 1);
    EXPECT_EQ(CPluginFolder::WaitForFile(out), "1\n" + file.string() + "\n");
}

TEST_F(MainFrameTest, BatchMergeAndDensityCommandsOpenTheirWindows) {
    Open();
    for (int id : {cmd::ID_BATCH_PROCESSING, cmd::ID_MERGE_TABLES, cmd::ID_DENSITIES}) EXPECT_TRUE(UiState(id).enabled) << id;

    // The command is given twice, and the second must find the window of the first: the count
    // below adds 1 for each top-level window of that class.
    Command(cmd::ID_BATCH_PROCESSING);
    Command(cmd::ID_BATCH_PROCESSING);
    Pump(5);
    int batch = 0;
    for (wxWindow* w : wxTopLevelWindows) batch += dynamic_cast<CBatchProcessingDlg*>(w) != nullptr;
    EXPECT_EQ(batch, 1);
    ASSERT_NE(CBatchProcessingDlg::GetInstance(), nullptr);
    CBatchProcessingDlg::GetInstance()->Destroy();
    Pump(5);

    // The two modal dialogs, each closed by the test once it is up.
    for (int id : {cmd::ID_MERGE_TABLES, cmd::ID_DENSITIES}) {
        bool seen = false;
        frame->CallAfter([&seen] {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dlg = dynamic_cast<wxDialog*>(w);
                // The cast picks out the two dialogs expected here, so another modal dialog would
                // not be closed by mistake and counted as seen.
                if (dlg && dlg->IsModal() && (dynamic_cast<UnitTable2*>(dlg) || dynamic_cast<CVolumeProc*>(dlg))) {
                    seen = true;
                    dlg->EndModal(wxID_CANCEL);
                }
            }
        });
        Command(id);
        EXPECT_TRUE(seen) << id;
    }
}

TEST_F(MainFrameTest, StatisticsCommandKeepsOneWindow) {
    Open();
    EXPECT_TRUE(UiState(cmd::ID_STATISTICS).enabled);
    Command(cmd::ID_STATISTICS);
    ASSERT_NE(g_pStatisticsDlg, nullptr);
    // A minimised window comes back.
    g_pStatisticsDlg->Iconize(true);
    Command(cmd::ID_STATISTICS);
    Pump(5);
    int windows = 0;
    for (wxWindow* w : wxTopLevelWindows) windows += dynamic_cast<CStatisticsDlg*>(w) != nullptr;
    EXPECT_EQ(windows, 1);
    ASSERT_NE(g_pStatisticsDlg, nullptr);
    EXPECT_TRUE(g_pStatisticsDlg->IsShown());
    EXPECT_FALSE(g_pStatisticsDlg->IsIconized());
    EXPECT_EQ(g_pStatisticsDlg->GetParent(), frame);
    g_pStatisticsDlg->Destroy();
    Pump(5);
    // Destroying the window also clears the global pointer, so a later command makes a new window
    // and does not use the old one.
    EXPECT_EQ(g_pStatisticsDlg, nullptr);
}

TEST_F(MainFrameTest, VerificationCommandKeepsOneWindow) {
    Open();
    EXPECT_TRUE(UiState(cmd::ID_VERIFICATION).enabled);
    Command(cmd::ID_VERIFICATION);
    Command(cmd::ID_VERIFICATION);
    Pump(5);
    int windows = 0;
    for (wxWindow* w : wxTopLevelWindows) windows += dynamic_cast<CPoverkaDlg*>(w) != nullptr;
    EXPECT_EQ(windows, 1);
    ASSERT_NE(g_pPoverkaDlg, nullptr);
    EXPECT_TRUE(g_pPoverkaDlg->IsShown());
    EXPECT_EQ(g_pPoverkaDlg->GetParent(), frame);
    g_pPoverkaDlg->Destroy();
    Pump(5);
    // As with the statistics window, the pointer must be empty once the window has been deleted in
    // Pump().
    EXPECT_EQ(g_pPoverkaDlg, nullptr);
}

}  // namespace

TEST_F(MainFrameTest, NewMethodCommandOpensTheEditorOnAFreshMethod) {
    Open();
    EXPECT_TRUE(UiState(cmd::ID_METHOD_NEW).enabled);
    wxString caption;
    size_t pages = 0;
    // The editor is modal too, so the queued call reads its caption and page count from inside and
    // then cancels it, which lets Command() return.
    frame->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* editor = dynamic_cast<CMethodSheetDlg*>(w); editor && editor->IsModal()) {
                caption = editor->GetTitle();
                pages = editor->GetPageCount();
                editor->OnCancel();
            }
    });
    Command(cmd::ID_METHOD_NEW);
    EXPECT_EQ(caption, U("Метод"));
    EXPECT_EQ(pages, 8u);
}

TEST_F(MainFrameTest, OpenMethodCommandChoosesAMethodAndOpensItInTheEditor) {
    const wxString savedPath = GetProgrammSetup().GetMethodPath();
    std::filesystem::create_directories(dir.Path() / "methods");
    GetProgrammSetup().SetMethodPath(dir.File("methods"));
    // The method is written before the window opens, with a description that can be recognised
    // later. Finding it in the editor proves that the file was loaded and not just its name shown.
    CMethodSheet written;
    written.m_infoPage.m_strDescription = U("метан в воздухе");
    ASSERT_TRUE(written.SaveTo(U("Метан")));
    Open();
    EXPECT_TRUE(UiState(cmd::ID_METHOD_OPEN).enabled);
    wxString caption, description;
    {
        CWhenModal<CMtdSelect> choose([](CMtdSelect& chooser) {
            EXPECT_FALSE(chooser.FindWindow(CMtdSelect::ID_SERIES)->IsShown());
            chooser.GetNameField()->ChangeValue(U("Метан"));
            chooser.OnOK();
        });
        // Both watchers are set up before the single command, because it opens the chooser and
        // then the editor before it returns.
        CWhenModal<CMethodSheetDlg> edit([&](CMethodSheetDlg& editor) {
            caption = editor.GetTitle();
            description = editor.GetSheet().m_infoPage.m_strDescription;
            editor.OnCancel();
        });
        Command(cmd::ID_METHOD_OPEN);
        EXPECT_EQ(choose.Runs(), 1);
        EXPECT_EQ(edit.Runs(), 1);
    }
    EXPECT_EQ(caption, U("Метод Метан"));
    EXPECT_EQ(description, U("метан в воздухе"));
    // Cancelled, or no name chosen: no editor.
    CWhenModal<CMethodSheetDlg> edit([](CMethodSheetDlg& editor) { editor.OnCancel(); });
    {
        CWhenModal<CMtdSelect> cancel([](CMtdSelect& chooser) { chooser.EndModal(wxID_CANCEL); });
        Command(cmd::ID_METHOD_OPEN);
        EXPECT_EQ(cancel.Runs(), 1);
    }
    {
        CWhenModal<CMtdSelect> empty([](CMtdSelect& chooser) {
            // OK with an empty name must end the command as Cancel does, without an editor.
            chooser.GetNameField()->ChangeValue(wxString());
            chooser.OnOK();
        });
        Command(cmd::ID_METHOD_OPEN);
        EXPECT_EQ(empty.Runs(), 1);
    }
    // The watcher lived through both commands, so zero runs mean that no editor opened in either
    // case.
    EXPECT_EQ(edit.Runs(), 0);
    GetProgrammSetup().SetMethodPath(savedPath);
}

namespace {

// The main window under a window manager.
class MainFrameWithWm : public MainFrameTest {};

// Holds the window thread in the first paint of any window once armed, until
// the screen has been sampled three times: what the screen shows while the
// window waits for its drawing.
class CFirstPaintHold : public wxEventFilter {
public:
    // The filter sees the events of the whole program and must be taken out before this object
    // ends. The sampler is held by reference, so it has to be declared before the hold and is
    // destroyed after it.
    explicit CFirstPaintHold(CScreenSampler& sampler) : m_sampler(sampler) { wxEvtHandler::AddFilter(this); }
    ~CFirstPaintHold() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (armed && event.GetEventType() == wxEVT_PAINT) {
            // Disarmed before the wait, so that one paint is held and later ones pass. held keeps
            // whether the three samples came; Event_Skip then lets the paint go on as usual.
            armed = false;
            m_sampler.opening = true;
            held = WaitUntil([this] { return m_sampler.whileOpening >= 3; });
            m_sampler.opening = false;
        }
        return Event_Skip;
    }

    bool armed = false;
    bool held = false;

private:
    CScreenSampler& m_sampler;
};

}  // namespace

// The device toolbars made anew (as after the device list's dialog): until
// the main window has been drawn again the screen keeps its last picture of
// it, never a black window.
TEST_F(MainFrameWithWm, TheDeviceToolbarsMadeAnewLeaveTheWindowOnTheScreen) {
    Open();
    // The window is made to fill the screen, so that what the sampler reads is this window and not
    // the desktop around it.
    frame->SetSize(wxDisplay(0u).GetClientArea());
    frame->Maximize(true);
    ASSERT_TRUE(PumpUntil([this] { return frame->IsMaximized(); }));
    Pump();
    CScreenSampler sampler;
    CFirstPaintHold hold(sampler);
    devices->RemoveDevice(1);
    // Armed right before the command, after the earlier events have been processed, so the paint
    // that is held is one that the new toolbars cause.
    hold.armed = true;
    Command(cmd::ID_CREATE_DEVICE_TOOLBARS);
    ASSERT_TRUE(PumpUntil([&hold] { return !hold.armed; }));
    // Sampling ends before the counts are read. If the screen could not be read, zero black
    // samples would prove nothing, hence the check of IsSampling() first.
    sampler.Stop();
    ASSERT_TRUE(sampler.IsSampling()) << "the display's screen could not be read";
    EXPECT_TRUE(hold.held);
    EXPECT_EQ(sampler.blackWhileOpening, 0) << "of " << sampler.whileOpening << " samples before the window was drawn";
    EXPECT_EQ(frame->GetDeviceToolBars().size(), 1u);
}
