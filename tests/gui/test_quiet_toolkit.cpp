// Windows that the toolkit has nothing to complain about: no call with a
// window that is not there (yet) and no rectangle of negative size, seen as
// GTK's critical warnings and pixman's complaints on the standard error.
// Under a window manager, which holds a new window back until it knows its
// frame.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <fstream>
#include <memory>
#include <string>

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "app/ui/TalveroStatusBar.h"
#include "base/MainMenuIds.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/ToolkitComplaints.h"
#include "helpers/FakeDevices.h"
#include "helpers/TempDir.h"
#include "ui/DocFrames.h"
#include "ui/NotebookPageNames.h"

namespace {

// A document that opens any file as it is.
class CQuietDoc : public wxDocument {
public:
    bool OnOpenDocument(const wxString& file) override {
        SetFilename(file, true);
        return true;
    }
    wxDECLARE_DYNAMIC_CLASS(CQuietDoc);
};
wxIMPLEMENT_DYNAMIC_CLASS(CQuietDoc, wxDocument);

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class QuietToolkitWithWm : public testing::Test {
protected:
    void SetUp() override {
        devices = std::make_unique<CFakeManager>(&store);
        devices->AddDevice(DeviceDemo)->SetName(U("Демо у окна"));
        devices->AddDevice(DeviceDemo);
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        Pump();
        delete docs;
    }
    // The main window as the program shows it: maximized, filling the screen.
    void ShowMainWindow() {
        docs = new CTalveroDocManager;
        frame = new CMainFrame(docs, *devices, dir.Str());
        frame->SetSize(wxDisplay(0u).GetClientArea());
        frame->Maximize(true);
        frame->Show();
        ASSERT_TRUE(PumpUntil([this] { return OnScreen(frame) && frame->GetClientSize().x > 400; }));
    }
    // The window is on the screen, laid out (a window manager may hold its
    // showing back until it knows its frame).
    static bool OnScreen(wxWindow* window) {
        if (!gtk_widget_get_mapped(window->GetHandle())) return false;
        Pump();
        return true;
    }

    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    std::unique_ptr<CFakeManager> devices;
    CTalveroDocManager* docs = nullptr;
    CMainFrame* frame = nullptr;
};

// (The first window of the suite's program, as the main window is the
// program's: the toolkit holds back only the first window of a kind, before
// it knows the frame the window manager gives such windows.)
TEST_F(QuietToolkitWithWm, TheMainWindowShowsMaximizedWithItsMenusAndPanes) {
    CToolkitComplaints complaints;
    ShowMainWindow();
    EXPECT_EQ(Joined(complaints.Lines()), "");
}

TEST_F(QuietToolkitWithWm, ADocumentWindowHidesAsAPageOfTheMainWindow) {
    ShowMainWindow();
    new wxDocTemplate(docs, "Quiet", "*.qt", wxString(), "qt", "QuietDoc", "QuietView", wxCLASSINFO(CQuietDoc),
                      wxCLASSINFO(CPlainView));
    std::ofstream((dir.Path() / "a.qt").string()) << "x";
    wxDocument* doc = docs->CreateDocument(dir.File("a.qt"), wxDOC_SILENT);
    ASSERT_NE(doc, nullptr);
    wxWindow* child = doc->GetFirstView()->GetFrame();
    ASSERT_TRUE(PumpUntil([&] { return child->IsShownOnScreen(); }));

    CToolkitComplaints complaints;
    child->Hide();
    Pump();
    EXPECT_FALSE(child->IsShownOnScreen());
    EXPECT_EQ(Joined(complaints.Lines()), "");
    doc->DeleteAllViews();
}

TEST_F(QuietToolkitWithWm, AStatusTextSetWhileANewPageWaitsForItsPlaceLeavesTheDrawingToTheToolkit) {
    // (A view sets the pane as the pointer moves over its chart, whatever
    // else the main window has just been given to show.)
    ShowMainWindow();
    new wxDocTemplate(docs, "Quiet", "*.qt", wxString(), "qt", "QuietDoc", "QuietView", wxCLASSINFO(CQuietDoc),
                      wxCLASSINFO(CPlainView));
    std::ofstream((dir.Path() / "b.qt").string()) << "x";

    CToolkitComplaints complaints;
    wxDocument* doc = docs->CreateDocument(dir.File("b.qt"), wxDOC_SILENT);
    ASSERT_NE(doc, nullptr);
    frame->SetStatusPane(0, U("Время 1.25 мин"));
    wxWindow* child = doc->GetFirstView()->GetFrame();
    ASSERT_TRUE(PumpUntil([&] { return child->IsShownOnScreen(); }));
    Pump();
    EXPECT_EQ(Joined(complaints.Lines()), "");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), U("Время 1.25 мин"));
    doc->DeleteAllViews();
}

TEST_F(QuietToolkitWithWm, TheMainWindowIsNeverNarrowerThanItsMenuBar) {
    // A user narrows the main window as far as it goes, with the program's
    // own menus and with a chromatogram's.
    docs = new CTalveroDocManager;
    frame = new CMainFrame(docs, *devices, dir.Str());
    frame->SetSize(60, 40, 900, 500);
    frame->Show();
    ASSERT_TRUE(PumpUntil([this] { return OnScreen(frame); }));
    for (const int menus : {cmd::IDR_MAINFRAME, cmd::IDR_CHROMATOGRAM}) {
        SCOPED_TRACE(menus);
        CToolkitComplaints complaints;
        frame->ShowMenu(menus);
        frame->SetSize(300, 400);
        Pump();
        gint least = 0;
        gtk_widget_get_preferred_width(frame->GetMenuBar()->GetHandle(), &least, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return frame->GetClientSize().x >= least; })) << frame->GetClientSize().x;
        Pump();
        EXPECT_EQ(Joined(complaints.Lines()), "");
    }
}

TEST_F(QuietToolkitWithWm, APageLeavesItsNotebookUnderTheEyesOfAScreenReader) {
    KeepNotebookPageNames();
    auto* window = new wxFrame(nullptr, wxID_ANY, "pages");
    auto* book = new wxNotebook(window, wxID_ANY);
    book->AddPage(new wxPanel(book, wxID_ANY, wxDefaultPosition, wxSize(300, 200)), U("Первая"));
    book->AddPage(new wxPanel(book, wxID_ANY, wxDefaultPosition, wxSize(300, 200)), U("Вторая"));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(book, 1, wxEXPAND);
    window->SetSizerAndFit(sizer);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(window); }));

    // What a screen reader's bridge does when a page is told gone: it reads
    // the page's name and state.
    AtkObject* notebook = gtk_widget_get_accessible(book->GetHandle());
    AtkObject* page = atk_object_ref_accessible_child(notebook, 0);
    ASSERT_NE(page, nullptr);
    struct Told {
        std::string name;
        int times = 0;
    } told;
    g_signal_connect(page, "state-change", G_CALLBACK(+[](AtkObject* gone, gchar*, gboolean, Told* seen) {
                         const gchar* name = atk_object_get_name(gone);
                         seen->name = name ? name : "";
                         ++seen->times;
                         g_object_unref(atk_object_ref_state_set(gone));
                     }),
                     &told);

    {
        CToolkitComplaints complaints;
        book->DeletePage(0);
        Pump();
        EXPECT_EQ(Joined(complaints.Lines()), "");
    }
    EXPECT_GE(told.times, 1);
    EXPECT_EQ(told.name, "Первая");
    g_object_unref(page);
    // The tabs show again, for the page that stays.
    EXPECT_TRUE(gtk_notebook_get_show_tabs(GTK_NOTEBOOK(book->GetHandle())));
    EXPECT_EQ(book->GetPageCount(), 1u);
    window->Destroy();
}

TEST_F(QuietToolkitWithWm, StatusPanesWithNoRoomOnTheScreenTakeTheirTexts) {
    // A window narrower than the status bar's fixed panes leaves no room for
    // the message pane (and a bar not laid out yet has none for any pane).
    auto* window = new wxFrame(nullptr, wxID_ANY, "status", wxDefaultPosition, wxSize(120, 100));
    auto* bar = new CTalveroStatusBar(window, *devices);
    window->SetStatusBar(bar);
    window->Show();
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(window); }));

    CToolkitComplaints complaints;
    bar->SetStatusText(U("Подсказка к команде"), 0);
    bar->SetValuePane(12.5, 3.25);
    Pump();
    EXPECT_EQ(Joined(complaints.Lines()), "");
    EXPECT_EQ(bar->GetStatusText(0), U("Подсказка к команде"));
    window->Destroy();
}

}  // namespace
