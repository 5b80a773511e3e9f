// The journal reports in a real X display: the report window over a stand-in
// job, and the program's main window with a seeded journal, its report
// dialogs, the report window's pages printed to PDF and its RTF export; a
// long report printed begins every page with its column titles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtk/gtk.h>

#include <wx/datectrl.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/MainMenuIds.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "db/ui/SmartList.h"
#include "gui/GuiPump.h"
#include "gui/JournalWindows.h"
#include "gui/PdfCheck.h"
#include "helpers/EnvScope.h"
#include "helpers/FakeDevices.h"
#include "helpers/ReportJournal.h"
#include "helpers/TempDir.h"
#include "helpers/UnrtfText.h"
#include "reports/printengine/RptTemplate.h"
#include "reports/printengine/ui/CrystalWnd.h"
#include "ui/HtmlPrintout.h"
#include "ui/PrintService.h"
#include "reports/printengine/ui/JournalReportDlgs.h"

namespace {

// A job of some pages whose zoom can be made to fail.
class CPagesJob : public CRPEJob {
public:
    // The flag belongs to the caller and the job just points to it, so it must outlive the job.
    // The tests pass the fixture's field, which can still be read after the window has closed and
    // released the job it was given.
    CPagesJob(int pages, bool* closed) : m_pages(pages), m_closed(closed) {}
    bool OutputToWindow(CRPEOutput*) override { return true; }
    // The answer does not depend on the level asked for. Setting zoomWorks to false makes later
    // zooms fail, which shows whether the window keeps its old zoom state and check mark.
    bool ZoomPreviewWindow(int) override { return zoomWorks; }
    bool Start() override { return true; }
    // Moving past an end stays on the last page or the first: with 3 pages, next from page 3 gives
    // min(4, 3) = 3 and previous from page 1 gives max(0, 1) = 1. The shown page so stays within
    // 1..m_pages, provided the job has at least one page.
    void ShowNextPage() override { m_shown = std::min(m_shown + 1, m_pages); }
    void ShowPreviousPage() override { m_shown = std::max(m_shown - 1, 1); }
    void ShowFirstPage() override { m_shown = 1; }
    void ShowLastPage() override { m_shown = m_pages; }
    // The structure is cleared first so that fields not set here hold no values from an earlier
    // call. The page numbers are narrowed to 16 bits, enough for the few pages the tests use.
    bool GetPageInfo(CRPEJobInfo& info) override {
        info = CRPEJobInfo{};
        info.DisplayPageN = static_cast<uint16_t>(m_shown);
        info.LatestPageN = static_cast<uint16_t>(m_pages);
        info.StartPageN = 1;
        return true;
    }
    // Nothing sets the flag back, so it stays true for the rest of a test once its first job has
    // been closed.
    void Close() override { *m_closed = true; }

    bool zoomWorks = true;
    int m_pages;
    int m_shown = 1;
    bool* m_closed;
};

// Each test gets its own folder, settings, prompts and main window. The journal, however, is the
// shared database of the process, so TearDown() closes it; otherwise a later test would find the
// report commands enabled before it has opened a journal.
class JournalReportsTest : public testing::Test {
protected:
    // The templates are copied into the temporary folder that is then given to the main window, so
    // a test works on copies of the shipped files. copy_file() throws when a source is missing,
    // which fails the test here instead of later in a report.
    void SetUp() override {
        std::filesystem::create_directories(dir.Path() / "Templates");
        for (const char* name : {"date.rpt", "place.rpt", "parametr.rpt"})
            std::filesystem::copy_file(std::filesystem::path(TALVERO_SOURCE_DIR "/res/templates") / name,
                                       dir.Path() / "Templates" / name);
        docs = new CTalveroDocManager;
        devices = std::make_unique<CFakeManager>(&store);
        frame = new CMainFrame(docs, *devices, dir.Str());
        frame->Show();
        Pump();
    }
    // The order matters. The export chooser is static and would carry over into the next test.
    // Destroy() deletes a top-level window only when events are processed, so Pump() must run
    // before the document manager that the window was given is deleted.
    void TearDown() override {
        CCrystalWnd::SetExportChooser({});
        // ReportWindows() returns a list of its own, so destroying windows does not disturb the
        // loop, and it leaves out windows that are already on their way to deletion.
        for (CCrystalWnd* w : ReportWindows()) w->Destroy();
        frame->Destroy();
        Pump();
        delete docs;
        GetSharedDatabase().Close();
    }

    void OpenSeededJournal() {
        SeedReportJournal(dir.File("Talvero.db"));
        OpenJournal(GetSharedDatabase(), dir.File("Talvero.db"));
    }
    // The window's handlers are asked directly with an event made here, so the answer does not
    // wait for a menu or toolbar to be refreshed in idle time.
    static CCommandState UiState(wxWindow* w, int id) {
        wxUpdateUIEvent event(cmd::ToWx(id));
        event.SetEventObject(w);
        w->ProcessWindowEvent(event);
        return {event.GetEnabled(), event.GetChecked()};
    }
    // The command is handled before ProcessWindowEvent() returns. The short Pump() afterwards is
    // for what the handler put off, such as deleting a closed window.
    static void Command(wxWindow* w, int id) {
        wxCommandEvent event(wxEVT_MENU, cmd::ToWx(id));
        event.SetEventObject(w);
        w->ProcessWindowEvent(event);
        Pump(5);
    }
    // Searches the whole tree of child windows, because a report window lies inside the main
    // window's client window and not directly under the frame. A closed window stays in the tree
    // until it is deleted, so those being deleted are not counted. The lambda is kept in a
    // std::function so that it can call itself.
    std::vector<CCrystalWnd*> ReportWindows() const {
        std::vector<CCrystalWnd*> found;
        std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
            if (auto* c = dynamic_cast<CCrystalWnd*>(w); c && !c->IsBeingDeleted()) found.push_back(c);
            for (wxWindow* child : w->GetChildren()) walk(child);
        };
        walk(frame);
        return found;
    }
    bool BandShown(int id) const { return frame->GetContextToolBar(id) && frame->GetContextToolBar(id)->IsShown(); }
    // Runs the main window's command and the script inside the dialog it opens.
    template <class Dlg>
    void RunDialog(int id, std::function<void(Dlg&)> script) {
        // The script is queued before the command because a modal dialog does not return until it
        // is closed; the queued call then runs inside the dialog's own event loop. If no dialog
        // opens, the Pump() below still runs the call while seen and script exist, and the test
        // fails on seen.
        bool seen = false;
        frame->CallAfter([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dlg = dynamic_cast<Dlg*>(w); dlg && dlg->IsModal()) {
                    seen = true;
                    script(*dlg);
                    // A script that leaves the dialog open, for example by returning early at a
                    // failed ASSERT, would otherwise keep RunCommand() from returning and hang the
                    // test.
                    if (dlg->IsModal()) dlg->EndModal(wxID_CANCEL);
                }
        });
        frame->RunCommand(id);
        Pump();
        EXPECT_TRUE(seen) << id;
    }

    // The order of the fields is that of their use: the settings file lies in dir, the prompt
    // scope points to prompts, and the device manager points to store. Destruction runs the other
    // way round, so each is gone before what it uses.
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<CFakeManager> devices;
    CMainFrame* frame = nullptr;
    bool closed = false;  // set by the stand-in jobs when their window closes them
};

TEST_F(JournalReportsTest, PagingFollowsThePageInfoAndAFailedZoomKeepsItsMark) {
    auto job = std::make_unique<CPagesJob>(1, &closed);
    CCrystalWnd* wnd = CCrystalWnd::Open(std::move(job), frame, U("первый"));
    ASSERT_NE(wnd, nullptr);
    Pump();
    EXPECT_TRUE(BandShown(cmd::IDR_ENGINE_REPORT));
    // With a single page even the first and last page commands are off, unlike in the three-page
    // job below, where these two stay on wherever the reader is.
    for (int id : {CCrystalWnd::ID_NEXT_PAGE, CCrystalWnd::ID_PREV_PAGE, CCrystalWnd::ID_FIRST_PAGE, CCrystalWnd::ID_LAST_PAGE})
        EXPECT_FALSE(UiState(wnd, id).enabled) << id;
    EXPECT_TRUE(UiState(wnd, CCrystalWnd::ID_ZOOM_NORMAL).checked);
    Command(wnd, cmd::ID_FILE_CLOSE);
    Pump();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ReportWindows().empty());
    EXPECT_TRUE(BandShown(cmd::IDR_MAINFRAME));

    auto three = std::make_unique<CPagesJob>(3, &closed);
    CPagesJob* pages = three.get();
    wnd = CCrystalWnd::Open(std::move(three), frame, U("третий"));
    ASSERT_NE(wnd, nullptr);
    struct Step {
        int command;  // 0: none
        int shown;
        bool next, prev;
    };
    // Each step goes on from the page the one before it left, so the rows cannot be reordered: the
    // pages shown are 1, 2, 3, 2, 1. Next is off on page 3 alone and previous on page 1 alone.
    const Step steps[] = {{0, 1, true, false},
                          {CCrystalWnd::ID_NEXT_PAGE, 2, true, true},
                          {CCrystalWnd::ID_LAST_PAGE, 3, false, true},
                          {CCrystalWnd::ID_PREV_PAGE, 2, true, true},
                          {CCrystalWnd::ID_FIRST_PAGE, 1, true, false}};
    for (const Step& s : steps) {
        if (s.command) Command(wnd, s.command);
        EXPECT_EQ(pages->m_shown, s.shown) << s.command;
        EXPECT_EQ(UiState(wnd, CCrystalWnd::ID_NEXT_PAGE).enabled, s.next) << s.command;
        EXPECT_EQ(UiState(wnd, CCrystalWnd::ID_PREV_PAGE).enabled, s.prev) << s.command;
        EXPECT_TRUE(UiState(wnd, CCrystalWnd::ID_FIRST_PAGE).enabled);
        EXPECT_TRUE(UiState(wnd, CCrystalWnd::ID_LAST_PAGE).enabled);
    }

    Command(wnd, CCrystalWnd::ID_ZOOM_WIDTH);
    EXPECT_EQ(wnd->GetZoomState(), 2);
    // From here the job refuses to zoom. The state must stay 2, set by the width command, and the
    // check mark must stay with that command instead of moving to the one that failed.
    pages->zoomWorks = false;
    Command(wnd, CCrystalWnd::ID_ZOOM_PAGE);
    EXPECT_EQ(wnd->GetZoomState(), 2);
    EXPECT_TRUE(UiState(wnd, CCrystalWnd::ID_ZOOM_WIDTH).checked);
    EXPECT_FALSE(UiState(wnd, CCrystalWnd::ID_ZOOM_PAGE).checked);
    EXPECT_FALSE(UiState(wnd, CCrystalWnd::ID_ZOOM_NORMAL).checked);
}

// A journal report's tab keeps the program's menus beside the report's own,
// the devices listed as the main window lists them, and closes by the close
// button of its tab as every document's tab does.
TEST_F(JournalReportsTest, AReportTabKeepsTheProgramsMenusAndClosesByItsButton) {
    devices->AddDevice(DeviceDemo)->SetName(U("Хроматограф у окна"));
    CCrystalWnd* wnd = CCrystalWnd::Open(std::make_unique<CPagesJob>(2, &closed), frame, U("Отчёт для даты"));
    ASSERT_NE(wnd, nullptr);
    // The tab becomes active and the menu bars change places while events are processed, so the
    // test waits for both before it reads the menus.
    ASSERT_TRUE(PumpUntil([&] { return frame->GetActiveChild() == wnd && wnd->GetMenuBar()->IsShownOnScreen(); }));
    EXPECT_FALSE(frame->GetMenuBar()->IsShownOnScreen());
    wxMenuBar* bar = wnd->GetMenuBar();
    std::vector<wxString> labels;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) labels.push_back(bar->GetMenuLabelText(i));
    ASSERT_EQ(labels, (std::vector<wxString>{U("Отчёт"), U("Просмотр"), U("Хроматограмма"), U("Приборы"),
                                             U("База данных"), U("Окно"), U("Справка")}));
    wxMenu* deviceMenu = bar->GetMenu(3);
    ASSERT_EQ(deviceMenu->GetMenuItemCount(), 3u);
    EXPECT_EQ(deviceMenu->FindItemByPosition(2)->GetItemLabelText(), U("1. Хроматограф у окна"));
    // The main window handles the program's commands of the report's menu.
    EXPECT_TRUE(UiState(wnd, cmd::ID_HELP_CONTENTS).enabled);
    EXPECT_TRUE(UiState(wnd, cmd::ID_DEVICE_SETTINGS).enabled);

    // wxGTK shows the tabbed windows in a GtkNotebook, whose tab label here is a container holding
    // the title and the button. gtk_container_get_children() returns a new list: the list is freed
    // here, the widgets still belong to the tab.
    GtkNotebook* tabs = GTK_NOTEBOOK(frame->GetClientWindow()->GetHandle());
    GtkWidget* tab = gtk_notebook_get_tab_label(tabs, wnd->GetHandle());
    ASSERT_TRUE(tab && GTK_IS_CONTAINER(tab));
    GtkWidget* close = nullptr;
    wxString title;
    GList* parts = gtk_container_get_children(GTK_CONTAINER(tab));
    for (GList* p = parts; p; p = p->next) {
        if (GTK_IS_LABEL(p->data)) title = wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(p->data)));
        if (GTK_IS_BUTTON(p->data)) close = GTK_WIDGET(p->data);
    }
    g_list_free(parts);
    EXPECT_EQ(title, U("Отчёт для даты"));
    ASSERT_NE(close, nullptr);
    gtk_button_clicked(GTK_BUTTON(close));
    // Right after the click the window is marked for deletion, so the search skips it, although
    // its job may not be closed yet; that is waited for next.
    EXPECT_TRUE(ReportWindows().empty());
    // The window goes when idle, with its job; the main window's menus come back.
    EXPECT_TRUE(PumpUntil([&] { return closed && frame->GetMenuBar()->IsShownOnScreen(); }));
    EXPECT_TRUE(BandShown(cmd::IDR_MAINFRAME));
}

TEST_F(JournalReportsTest, DateReportFromTheMenuShowsPrintsAndExportsTheSeededValues) {
    EXPECT_FALSE(UiState(frame, cmd::ID_REPORT_DATE).enabled);
    OpenSeededJournal();
    for (int id : {cmd::ID_REPORT_PLACE, cmd::ID_REPORT_COMPONENT, cmd::ID_REPORT_DATE})
        EXPECT_TRUE(UiState(frame, id).enabled) << id;

    RunDialog<CDateReportDlg>(cmd::ID_REPORT_DATE, [](CDateReportDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), U("Отчёт для даты"));
        EXPECT_EQ(dlg.GetMethodCombo()->GetString(0), U("* (любой)"));
        EXPECT_EQ(dlg.GetMethodCombo()->GetValue(), U("* (любой)"));
        // SetValue() on a date control sends no change event, so the script calls Refresh() itself
        // before it reads the lists for 5 March.
        dlg.m_pDate->SetValue(wxDateTime(5, wxDateTime::Mar, 2024));
        dlg.Refresh();
        std::vector<wxString> places;
        for (long i = 0; i < dlg.m_pPlaces->GetItemCount(); ++i) {
            // Joined as station/point, since the point's name is in column 0 and the station's in
            // column 1: Т1 occurs at two stations, and the point alone would not tell the rows
            // apart.
            places.push_back(dlg.m_pPlaces->GetItemText(i, 1) + "/" + dlg.m_pPlaces->GetItemText(i, 0));
            EXPECT_TRUE(dlg.m_pPlaces->GetItemState(i, wxLIST_STATE_SELECTED));
        }
        EXPECT_EQ(places, (std::vector<wxString>{U("Ст1/Т1"), U("Ст1/Т2"), U("Ст2/Т1")}));
        ASSERT_EQ(dlg.m_pComponents->GetCount(), 3u);
        EXPECT_EQ(dlg.m_pComponents->GetString(1), "CO");
        dlg.m_pComponents->Deselect(2);  // NO2 left out
        Click(&dlg, wxID_OK);
    });
    std::vector<CCrystalWnd*> windows = ReportWindows();
    ASSERT_EQ(windows.size(), 1u) << (prompts.Texts().empty() ? wxString() : prompts.Texts()[0]);
    CCrystalWnd* wnd = windows[0];
    EXPECT_EQ(wnd->GetTitle(), U("Отчёт для даты"));
    EXPECT_TRUE(BandShown(cmd::IDR_ENGINE_REPORT));
    ASSERT_NE(wnd->GetPreviewWindow(), nullptr);
    EXPECT_EQ(wnd->GetPreviewWindow()->GetSize(), wnd->GetClientSize());
    EXPECT_FALSE(UiState(wnd, CCrystalWnd::ID_NEXT_PAGE).enabled);  // one page

    TempDir pdf;
    {
        // While the variable is set, the print command writes a PDF into this folder. The scope
        // ends with the block, so nothing printed later is redirected.
        CEnvScope target("TALVERO_PRINT_TO_PDF", pdf.Path().c_str());
        Command(wnd, CCrystalWnd::ID_PRINT);
    }
    const std::string text = PdfText((pdf.Path() / "001-dialog.pdf").string());
    for (const char* seen : {"Отчёт за 05.03.2024", "Ст1", "Т2", "1.2346", "6e+06", "мг/м3", "A\"B"})
        EXPECT_NE(text.find(seen), std::string::npos) << seen << "\n" << text;
    EXPECT_EQ(text.find("NO2"), std::string::npos);

    // A cancelled save keeps the window and says nothing.
    CCrystalWnd::SetExportChooser([](wxWindow*, wxString&) { return false; });
    Command(wnd, CCrystalWnd::ID_EXPORT);
    EXPECT_EQ(ReportWindows().size(), 1u);
    EXPECT_TRUE(prompts.Texts().empty());

    const wxString rtf = dir.File("day.rtf");
    // The path is captured by value because the chooser is kept after this statement, until
    // TearDown() replaces it.
    CCrystalWnd::SetExportChooser([rtf](wxWindow*, wxString& path) {
        path = rtf;
        return true;
    });
    Command(wnd, CCrystalWnd::ID_EXPORT);
    Pump();
    EXPECT_TRUE(ReportWindows().empty());
    EXPECT_TRUE(BandShown(cmd::IDR_MAINFRAME));
    const std::string html = UnrtfText(rtf.utf8_string());
    for (const char* seen : {"Ст1", "1.2346", "S2", "мг/м3"}) EXPECT_NE(html.find(seen), std::string::npos) << seen;
}

TEST_F(JournalReportsTest, ComponentDialogWantsAComponentAndListsItsPlaces) {
    OpenSeededJournal();
    RunDialog<CParametrReport>(cmd::ID_REPORT_COMPONENT, [this](CParametrReport& dlg) {
        EXPECT_EQ(dlg.GetTitle(), U("Отчёт для компонента"));
        wxListItem station;
        station.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(dlg.m_pPlaces->GetColumn(1, station));
        EXPECT_EQ(station.GetText(), U("Пункт отбора"));
        EXPECT_EQ(dlg.m_pFrom->GetValue().GetYear(), 1970);
        EXPECT_EQ(dlg.m_pPlaces->GetItemCount(), 0);
        // OK without a component must leave the dialog open with one message, so the same dialog
        // can then be filled in and accepted.
        Click(&dlg, wxID_OK);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_EQ(prompts.Texts(), (std::vector<wxString>{U("Необходимо указать компонент")}));

        Choose(dlg.m_pComponent, dlg.m_pComponent->FindString("A\"B"));
        ASSERT_EQ(dlg.m_pPlaces->GetItemCount(), 1);
        EXPECT_EQ(dlg.m_pPlaces->GetItemText(0, 0), U("Т1"));
        dlg.m_pFrom->SetValue(wxDateTime(1, wxDateTime::Mar, 2024));
        dlg.m_pTo->SetValue(wxDateTime(31, wxDateTime::Mar, 2024));
        Click(&dlg, wxID_OK);
        EXPECT_FALSE(dlg.IsModal());
    });
    std::vector<CCrystalWnd*> windows = ReportWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->GetTitle(), U("Отчёт для компонента"));
    ASSERT_EQ(windows[0]->GetJob()->GetResult().rows.size(), 1u);
    EXPECT_EQ(windows[0]->GetJob()->GetResult().rows[0].cells[3], "7");
}

TEST_F(JournalReportsTest, PlaceDialogFillsPointsOfTheChosenStationAndRefusesALongName) {
    OpenSeededJournal();
    // The rows are added by the sqlite3 program from outside while the journal is open. Both
    // points carry Station 1, the key of Ст1, which is how the dialog finds them once that station
    // is chosen.
    ASSERT_EQ(RunProcess({"sqlite3", dir.File("Talvero.db").utf8_string(),
                          "INSERT INTO Stations (KeyStation, Station) VALUES (1, 'Ст1');"
                          "INSERT INTO Places (Place, Station) VALUES ('Т1', 1), ('Т2', 1);"}),
              0);
    RunDialog<CDynamicsReportDlg>(cmd::ID_REPORT_PLACE, [this](CDynamicsReportDlg& dlg) {
        EXPECT_EQ(dlg.m_pComponents->GetCount(), 0u);  // no station, no point
        Choose(dlg.m_pStation, 0);
        EXPECT_EQ(dlg.m_pPlace->GetCount(), 2u);
        Choose(dlg.m_pPlace, 1);  // Т2
        ASSERT_EQ(dlg.m_pComponents->GetCount(), 1u);
        EXPECT_EQ(dlg.m_pComponents->GetString(0), "CO");

        // 51 characters are one more than the field takes. The dialog stays open after the message
        // and is then cancelled by RunDialog(), so no report window may appear.
        dlg.GetMethodCombo()->SetValue(wxString('m', 51));
        Click(&dlg, wxID_OK);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_EQ(prompts.Texts(), (std::vector<wxString>{U("Введите не более 50 символов.")}));
    });
    EXPECT_TRUE(ReportWindows().empty());
}

}  // namespace

TEST(JournalReportPrintout, ALongReportBeginsEveryPageWithItsColumnTitles) {
    // 150 results of 30 analyses at two points.
    CRptResult report;
    report.title = U("Отчёт для точки отбора");
    report.columnTitles = {U("Компонент"), U("Значение"), U("Ед. изм.")};
    constexpr int kRows = 150;
    for (int r = 1; r <= kRows; ++r) {
        CRptRow row;
        // Five rows make one analysis: rows 1 to 5 give (r - 1) / 5 = 0 and rows 146 to 150 give
        // 29. The station changes after row 75, exactly between analyses 14 and 15, so no analysis
        // is split over two points.
        row.groupKeys = {r <= 75 ? "1" : "2", FormatC("%d", (r - 1) / 5)};
        row.groupTexts = {r <= 75 ? U("Пункт отбора: Ст1") : U("Пункт отбора: Ст2"), U("Проба ") + FormatC("%d", (r - 1) / 5)};
        row.cells = {U("Вещество ") + FormatC("%03d", r), FormatC("%d.5", r), U("мг/м3")};
        report.rows.push_back(row);
    }
    CHtmlPrintout printout(report.title);
    printout.SetHtmlText(RptToHtml(report));
    TempDir out;
    const std::string pdf = (out.Path() / "report.pdf").string();
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    ASSERT_TRUE(CPrintService::RenderToPdf(printout, data, wxString::FromUTF8(pdf), nullptr, true));

    const std::vector<CHtmlPrintout::Page>& pages = printout.GetPages();
    // With fewer pages the loop below would say little about the pages that continue a table.
    ASSERT_GE(pages.size(), 3u);
    std::istringstream text(PdfText(pdf, true));
    int page = 0, row = 1;
    // The text has a form feed between pages. row is the next result expected and is carried from
    // page to page: if a page ends with result 040, row is 41 and the next page must hold 041
    // after its titles. Three digits keep one name from being found inside another, as "1" would
    // be in "10".
    for (std::string lines; std::getline(text, lines, '\f') && page < static_cast<int>(pages.size()); ++page) {
        SCOPED_TRACE(page + 1);
        const size_t titles = lines.find("Ед. изм.");
        const size_t first = lines.find((U("Вещество ") + FormatC("%03d", row)).utf8_string());
        EXPECT_NE(titles, std::string::npos) << lines;
        ASSERT_NE(first, std::string::npos) << row << "\n" << lines;
        EXPECT_LT(titles, first);
        while (lines.find((U("Вещество ") + FormatC("%03d", row)).utf8_string()) != std::string::npos) ++row;
    }
    // 151 means that the results from 001 to 150 were found in order, with none lost at a page
    // break.
    EXPECT_EQ(row, kRows + 1);
}
