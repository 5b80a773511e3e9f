// The chromatogram open dialog in a real window over a folder of fixtures:
// it opens on the stored folder, previews and chooses files with the mouse,
// keeps one row in one-file mode, deletes into the trash and keeps its
// values in the user settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "gui/GuiPump.h"
#include "helpers/ChromatogramFolder.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"
#include "ui/DirTreeCtrl.h"
#include "ui/GridCtrl.h"
#include "views/ui/OpenChrmDlg.h"

namespace fs = std::filesystem;

namespace {

// Drives the dialog over a temporary folder of chromatograms and checks its list, preview,
// selection, deletion and stored values. SetUp writes the folder and seeds the user settings; Run
// then queues a test's script and enters the modal loop, where the script clicks grid rows with a
// simulated mouse and sends command events for buttons and check boxes. The fixture owns the
// dialog, so the chosen files can still be read from it after the loop ends. Questions are
// answered from a queue that the script fills beforehand.
class OpenChrmDlgTest : public testing::Test {
protected:
    void SetUp() override {
        // The open path is shared by the whole program, so TearDown has to put the old one back.
        m_savedOpenPath = GetProgrammSetup().GetOpenPath();
        GetProgrammSetup().SetOpenPath(Open());
        ASSERT_TRUE(WriteChromatogramFolder(m_dir.Path() / "open" / "data"));
        CRegKey key;
        ASSERT_TRUE(key.Create(CSettingsStore::User(), kTalveroKey));
        // Values kept by an earlier test would change how the dialog starts: the settings test,
        // for one, leaves MultiSelectMode at 1.
        for (const char* name : {"OpenDirType", "LastOpenPath1", "LastOpenPath2", "MultiSelectMode"})
            CSettingsStore::User().DeleteValue(kTalveroKey, name);
        RegWriteString(key, "LastOpenPath2", Data());
    }
    void TearDown() override { GetProgrammSetup().SetOpenPath(m_savedOpenPath); }

    wxString Open() const { return m_dir.File("open"); }
    wxString Data(const std::string& name = std::string()) const {
        return name.empty() ? m_dir.File("open/data") : m_dir.File("open/data/" + name);
    }

    // Runs the dialog with the script inside its modal loop; a script that
    // leaves it open has it cancelled.
    int Run(COpenChrmDlg::Selection selection, const std::function<void()>& script) {
        // Queued before the modal loop starts and run by it. The first Pump lets the window settle
        // before the mouse needs its cell positions, and the IsModal check leaves alone a result
        // the script has already produced, such as OK.
        dlg->CallAfter([this, script] {
            Pump();
            script();
            if (dlg->IsModal()) dlg->EndModal(wxID_CANCEL);
        });
        return dlg->DoModalEx(selection);
    }
    std::vector<wxString> Column(int col) const {
        std::vector<wxString> texts;
        for (int row = 0; row < List()->GetItemCount(); ++row) texts.push_back(List()->GetItemText(row, col));
        return texts;
    }
    CGridCtrl* List() const { return dlg->GetList(); }
    std::vector<int> Selected() const {
        std::vector<int> rows;
        for (int row = 0; row < List()->GetItemCount(); ++row)
            if (List()->IsItemSelected(row)) rows.push_back(row);
        return rows;
    }
    // CellToRect answers in unscrolled grid coordinates. They are shifted by the scroll position
    // and then converted from the inner cell window, not the whole control with its headers,
    // because the simulator wants screen points.
    wxPoint Cell(int row, int col) const {
        const wxRect r = List()->CellToRect(row, col);
        const wxPoint centre = List()->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        return List()->GetGridWindow()->ClientToScreen(centre);
    }
    void Click(int row, bool ctrl = false) {
        sim.MouseMove(Cell(row, 1));
        Pump();
        // Ctrl is held only around the press; left down, it would turn later plain clicks into
        // Ctrl-clicks.
        if (ctrl) sim.KeyDown(WXK_CONTROL);
        sim.MouseClick();
        if (ctrl) sim.KeyUp(WXK_CONTROL);
        Pump();
    }
    void Button(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dlg->FindWindow(id));
        dlg->ProcessWindowEvent(event);
        Pump();
    }
    void Check(int id, bool on) {
        auto* box = dynamic_cast<wxCheckBox*>(dlg->FindWindow(id));
        ASSERT_NE(box, nullptr);
        // SetValue raises no event in wxWidgets, so the click's event is built and sent by hand,
        // with the new state in its int as a real one has.
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(on);
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
        Pump();
    }

    TempDir m_dir;
    wxString m_savedOpenPath;
    CScriptedPrompt m_prompts;
    CPromptScope m_scope{&m_prompts};
    wxUIActionSimulator sim;
    // Built together with the fixture, before SetUp seeds the settings, so the first test passes
    // only if the stored folder is read after construction.
    std::unique_ptr<COpenChrmDlg> dlg = std::make_unique<COpenChrmDlg>();
};

}  // namespace

TEST_F(OpenChrmDlgTest, OpensOnTheStoredFolderPreviewsAndReturnsTheDoubleClickedFile) {
    const int result = Run(COpenChrmDlg::Selection::Several, [this] {
        EXPECT_EQ(dlg->GetModel().m_strFolder, Data());
        CDirTreeCtrl* tree = dlg->GetTree();
        ASSERT_TRUE(tree->GetSelection().IsOk());
        EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), Data());
        // The clicks in these tests count rows in this order: c1 is 0, a2 is 1, a1 is 2 and broken
        // is 3. The unreadable file keeps its row.
        EXPECT_EQ(Column(2), (std::vector<wxString>{"c1", "a2", "a1", "broken"}));
        EXPECT_EQ(Column(1)[3], "????");
        EXPECT_EQ(Column(0)[2], COpenChrmModel::DateText(kFixtureTime));

        // With joint selection the chromatogram recorded 9 s later comes along.
        Check(COpenChrmDlg::ID_JOINT, true);
        Click(2);
        EXPECT_TRUE(dlg->GetPreview()->GetValue().StartsWith(U("ПРОБА: \tПроба 1"))) << dlg->GetPreview()->GetValue();
        EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
        Click(3);
        EXPECT_EQ(dlg->GetPreview()->GetValue(), U("Ошибка чтения !!!"));
        // Selects the joint pair again and leaves the pointer on row 2, which the double-click
        // needs because it makes no move of its own.
        Click(2);

        sim.MouseDblClick();
        Pump();
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(dlg->GetSelectedCount(), 2);
    EXPECT_EQ(dlg->GetSelectedFile(0), Data("a1.stg"));  // the focused row first
    EXPECT_EQ(dlg->GetSelectedFile(1), Data("a2.STG"));
    // An index past the last chosen file, here 2 of 2, gives an empty string.
    EXPECT_EQ(dlg->GetSelectedFile(2), wxString());
}

TEST_F(OpenChrmDlgTest, OneFileModeKeepsOneRow) {
    const int result = Run(COpenChrmDlg::Selection::One, [this] {
        Click(0);
        // Ctrl would normally add a row; here each click replaces the last, so rows 0, 2 and 1 in
        // turn leave just row 1, a2.
        Click(2, true);
        Click(1, true);
        EXPECT_EQ(Selected(), std::vector<int>{1});
        Button(wxID_OK);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(dlg->GetSelectedCount(), 1);
    EXPECT_EQ(dlg->GetSelectedFile(0), Data("a2.STG"));
}

TEST_F(OpenChrmDlgTest, DeleteWithYesMovesTheFileIntoTheTrash) {
    const int result = Run(COpenChrmDlg::Selection::Several, [this] {
        Click(2);
        // The answer must be queued first, since the question comes up while Button is still
        // sending its event. After No the row stays selected, so the second delete needs no new
        // click.
        m_prompts.Queue(IDNO);
        Button(COpenChrmDlg::ID_DELETE);
        EXPECT_TRUE(wxFileExists(Data("a1.stg")));
        m_prompts.Queue(IDYES);
        Button(COpenChrmDlg::ID_DELETE);
        EXPECT_EQ(Column(2), (std::vector<wxString>{"c1", "a2", "broken"}));
    });
    // The script leaves the dialog open, so Run cancels it, and a cancelled dialog reports no
    // chosen files.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg->GetSelectedCount(), 0);
    ASSERT_EQ(m_prompts.Prompts().size(), 2u);
    EXPECT_EQ(m_prompts.Prompts()[1].text, U("Удалить a1 ?"));
    EXPECT_FALSE(wxFileExists(Data("a1.stg")));
    // The trash of the home folder takes it when the file lies on the same
    // file system; otherwise the trash at the top of the file's own one.
    struct stat file {}, data {};
    const fs::path trash = fs::path(getenv("XDG_DATA_HOME")) / "Trash";
    // stat fails on a missing folder, and the trash check below would then be skipped without
    // notice.
    fs::create_directories(trash.parent_path());
    if (::stat(m_dir.Path().c_str(), &file) == 0 && ::stat(trash.parent_path().c_str(), &data) == 0 &&
        file.st_dev == data.st_dev) {
        EXPECT_TRUE(fs::exists(trash / "files" / "a1.stg"));
    }
}

TEST_F(OpenChrmDlgTest, OpenKeepsTheFourValuesInTheSettings) {
    const int result = Run(COpenChrmDlg::Selection::Several, [this] {
        Check(COpenChrmDlg::ID_JOINT, true);
        Click(0);
        Button(wxID_OK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg->GetSelectedFile(0), Data("c1.stg"));
    // Read from the file itself, so the values must have reached the disk and not just the store
    // in memory.
    const std::string text = ReadText(CSettingsStore::User().GetFile());
    // The line break ends each match at the end of its line. Open() is the beginning of Data(), so
    // without it a LastOpenPath1 holding the data folder would pass too.
    for (const wxString& line : {wxString("OpenDirType=dword:0"), "LastOpenPath1=sz:" + Open(),
                                 "LastOpenPath2=sz:" + Data(), wxString("MultiSelectMode=dword:1")})
        EXPECT_NE(text.find(line.utf8_string() + "\n"), std::string::npos) << line << "\n" << text;
}
