// The folder tree over a temporary folder, and the folder picker with its
// chooser answered by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/frame.h>

#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "helpers/TempDir.h"
#include "ui/DirDialog.h"
#include "ui/DirTreeCtrl.h"

namespace fs = std::filesystem;

namespace {

// The first tests run a folder tree control over a small temporary folder; the last one runs a
// folder picker whose chooser function is replaced. The tree is checked by walking its items: a
// folder not yet opened holds one child with an empty text, expanding it reads the disk, and
// collapsing it brings the placeholder back. Selecting a path reads the folders on the way down,
// and a failed selection leaves the item count and the selection as they were. For the picker, a
// chooser is installed, BrowseForFolder is called, and what the chooser was shown is compared with
// the result the dialog kept. The chooser is shared by all dialogs, so a scope object puts the old
// one back.
class DirTreeTest : public testing::Test {
protected:
    void SetUp() override {
        // Mixed case and an order unlike the expected one test the sorting; "c/sub" makes both c
        // and its subfolder.
        for (const char* d : {"b", "A", "c/sub", ".hidden"}) fs::create_directories(dir.Path() / d);
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the tree reads the folder.
        std::ofstream(dir.Path() / "file.txt") << "not a folder";
        frame = new wxFrame(nullptr, wxID_ANY, "Tree", wxDefaultPosition, wxSize(300, 400));
        tree = new CDirTreeCtrl(frame, wxID_ANY);
        frame->Show();
        Pump();
    }
    void TearDown() override {
        // The tree is a child of the frame and is destroyed with it.
        frame->Destroy();
        Pump(5);
    }
    std::vector<wxString> Children(const wxTreeItemId& item) const {
        std::vector<wxString> names;
        // The cookie carries the position of the enumeration from GetFirstChild to GetNextChild.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
            names.push_back(tree->GetItemText(c));
        return names;
    }
    wxTreeItemId Top() const {
        wxTreeItemIdValue cookie;
        // The folder shown at the top is the first child of the control's root item, not the root
        // item itself.
        return tree->GetFirstChild(tree->GetRootItem(), cookie);
    }
    wxTreeItemId Child(const wxTreeItemId& item, const wxString& name) const {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
            if (tree->GetItemText(c) == name) return c;
        // An invalid item when no child has exactly this name; the comparison minds the case.
        return wxTreeItemId();
    }

    TempDir dir;
    wxFrame* frame = nullptr;
    CDirTreeCtrl* tree = nullptr;
};

}  // namespace

TEST_F(DirTreeTest, ShowsTheRootOpenWithPlaceholdersAndReadsAgainOnExpanding) {
    ASSERT_TRUE(tree->ShowTree(dir.Str() + "/"));
    // The root folder is kept as given, with its slash, while the item's text and the paths built
    // from it go without.
    EXPECT_EQ(tree->m_strRootFolder, dir.Str() + "/");
    const wxTreeItemId top = Top();
    EXPECT_EQ(tree->GetItemText(top), dir.Str());
    EXPECT_TRUE(tree->IsExpanded(top));
    EXPECT_EQ(Children(top), (std::vector<wxString>{".hidden", "A", "b", "c"}));  // folders only, no case

    const wxTreeItemId c = Child(top, "c");
    EXPECT_EQ(Children(c), (std::vector<wxString>{""}));  // the placeholder
    EXPECT_EQ(tree->GetItemPath(c), dir.Str() + "/c");
    tree->Expand(c);
    EXPECT_EQ(Children(c), (std::vector<wxString>{"sub"}));
    const wxTreeItemId b = Child(top, "b");
    tree->Expand(b);  // no subfolders: the placeholder goes
    EXPECT_TRUE(Children(b).empty());

    fs::create_directory(dir.Path() / "c" / "new");
    EXPECT_EQ(Children(c), (std::vector<wxString>{"sub"}));  // read at the expansion only
    tree->Collapse(c);
    // Collapsing drops the children that were read, which is what makes the next expansion read
    // the disk again and find "new".
    EXPECT_EQ(Children(c), (std::vector<wxString>{""}));
    tree->Expand(c);
    EXPECT_EQ(Children(c), (std::vector<wxString>{"new", "sub"}));
}

TEST_F(DirTreeTest, SelectsExistingPathsAndLeavesTheTreeForMissingOnes) {
    ASSERT_TRUE(tree->ShowTree(dir.Str()));
    // Folder c is still unread at this point, so the selection has to read it on the way; the
    // trailing slash is accepted and does not appear in the item's path.
    ASSERT_TRUE(tree->SelectPath(dir.Str() + "/c/sub/"));
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), dir.Str() + "/c/sub");

    // Taken before three kinds of failure: a missing last folder, a path outside the root, and a
    // file instead of a folder.
    const size_t items = tree->GetCount();
    EXPECT_FALSE(tree->SelectPath(dir.Str() + "/c/missing"));
    EXPECT_FALSE(tree->SelectPath("/elsewhere/c"));
    EXPECT_FALSE(tree->SelectPath(dir.Str() + "/file.txt"));
    EXPECT_EQ(tree->GetCount(), items);
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), dir.Str() + "/c/sub");

    // A folder made after c was read is found: each folder on the way is read again.
    fs::create_directory(dir.Path() / "c" / "later");
    EXPECT_TRUE(tree->SelectPath(dir.Str() + "/c/later"));
}

TEST_F(DirTreeTest, WholeFileSystemStartsClosedAtTheRoot) {
    // An empty root stands for the whole file system: the member stays empty, while the top item
    // is named "/" and holds only its placeholder.
    ASSERT_TRUE(tree->ShowTree(""));
    EXPECT_TRUE(tree->m_strRootFolder.empty());
    const wxTreeItemId top = Top();
    EXPECT_EQ(tree->GetItemText(top), "/");
    EXPECT_EQ(tree->GetItemPath(top), "/");
    EXPECT_EQ(Children(top), (std::vector<wxString>{""}));
    ASSERT_TRUE(tree->SelectPath(dir.Str() + "/A"));
    EXPECT_EQ(tree->GetItemPath(tree->GetSelection()), dir.Str() + "/A");
}

TEST_F(DirTreeTest, MissingRootFails) {
    EXPECT_FALSE(tree->ShowTree(dir.Str() + "/none"));
    EXPECT_EQ(tree->m_strLastError, "Error Gettting SystemFileInfo!");
    // The folder exists, but no tree was shown, so there is nothing to select it in.
    EXPECT_FALSE(tree->SelectPath(dir.Str()));
}

namespace {

// A picker that refuses folders named "bad".
class CPickyDirDialog : public CDirDialog {
public:
    // Returning false refuses the folder, whatever the status text says.
    bool OnSelectionChanged(const wxString& path, wxString& status) override {
        status = "bad";
        return !path.EndsWith("/bad");
    }
};

// Installs a chooser that records what it was shown and answers with the given folder.
class CChooserScope {
public:
    CChooserScope(bool ok, const wxString& answer) {
        // The lambda holds this scope's address, so the scope has to stay alive while its chooser
        // is installed. SetChooser hands back the previous chooser, which the destructor restores.
        m_old = CDirDialog::SetChooser([this, ok, answer](wxWindow*, const wxString& title, const wxString& start,
                                                           wxString& chosen) {
            shownTitle = title;
            shownStart = start;
            // Written only on acceptance, so a cancelled choice leaves the caller's string as it
            // was.
            if (ok) chosen = answer;
            return ok;
        });
    }
    ~CChooserScope() { CDirDialog::SetChooser(std::move(m_old)); }

    wxString shownTitle;
    wxString shownStart;

private:
    CDirDialog::Chooser m_old;
};

}  // namespace

TEST(DirDialog, CaptionStartFolderAndResult) {
    TempDir dir;
    {
        CChooserScope chooser(true, dir.Str());
        CDirDialog dlg;
        EXPECT_EQ(dlg.m_strPrompt, "Open");
        dlg.m_strCaption = U("Сохранять копии в папку");
        dlg.m_strPrompt = U("Папка");
        // The slash, blank and tab at the end are all cut before the chooser sees the folder.
        dlg.m_strStartFolder = dir.Str() + "/ \t";
        ASSERT_TRUE(dlg.BrowseForFolder(nullptr));
        EXPECT_EQ(chooser.shownTitle, U("Сохранять копии в папку"));
        EXPECT_EQ(chooser.shownStart, dir.Str());
        EXPECT_EQ(dlg.m_strResultPath, dir.Str());

        // Uses the same chooser, whose records are overwritten by this second call.
        CDirDialog plain;  // no caption: the prompt titles the chooser
        plain.m_strPrompt = U("Папка");
        ASSERT_TRUE(plain.BrowseForFolder(nullptr));
        EXPECT_EQ(chooser.shownTitle, U("Папка"));
        EXPECT_EQ(chooser.shownStart, "");
    }
    {
        CChooserScope cancel(false, wxString());
        CDirDialog dlg;
        // An earlier result has to survive a cancelled choice.
        dlg.m_strResultPath = "/kept";
        EXPECT_FALSE(dlg.BrowseForFolder(nullptr));
        EXPECT_EQ(dlg.m_strResultPath, "/kept");

        dlg.m_strRootFolder = dir.Str() + "/missing";  // a root that does not exist: no chooser at all
        // The cancelled call above filled in the title; cleared here, it stays empty only if the
        // chooser is not called again.
        cancel.shownTitle.clear();
        EXPECT_FALSE(dlg.BrowseForFolder(nullptr));
        EXPECT_TRUE(cancel.shownTitle.empty());
    }
    {
        CChooserScope bad(true, dir.Str() + "/bad");
        CPickyDirDialog dlg;
        // The chooser accepts, yet the refusal by OnSelectionChanged makes the whole call fail and
        // leaves no result.
        EXPECT_FALSE(dlg.BrowseForFolder(nullptr));
        EXPECT_TRUE(dlg.m_strResultPath.empty());
    }
}
