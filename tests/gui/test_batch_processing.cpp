// The batch-processing window in a real display: one window at a time, the
// list and its counters, opening a row's file, and runs over real
// chromatogram files that are read back afterwards: a full run, a file gone
// from disk, a file that cannot be written, and a run cancelled in its
// progress window.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/button.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/ChromatogramDocFixture.h"
#include "gui/GuiPump.h"
#include "helpers/FileSizeLimit.h"
#include "method/ui/BatchProcessingDlg.h"
#include "ui/GridCtrl.h"
#include "ui/ProgressWnd.h"

namespace {

// Every test drives the window through its single instance. Files are made in m_dir, put in the
// list, run, then read back from disk, so what is checked is the written file and not the
// program's memory. Messages collect in m_prompts, and tests that count them call Clear() first.
class BatchProcessingTest : public ChromatogramDocTest {
protected:
    void SetUp() override {
        ChromatogramDocTest::SetUp();
        CMethodSheet method;
        method.m_peeksPage.m_fMinHeight = 0.5f;
        // Written under the name that Unmarked puts in the passports, so the files made there
        // refer to a method that exists.
        WriteMethod(U("Метод 1"), method);
    }
    void TearDown() override {
        // Destroying a top-level window is deferred, so events have to be pumped before the
        // instance can be expected to be null. A test that has already closed its window skips the
        // Destroy. The base class is torn down last, after the window is gone.
        if (CBatchProcessingDlg* dlg = CBatchProcessingDlg::GetInstance()) dlg->Destroy();
        Pump(5);
        EXPECT_EQ(CBatchProcessingDlg::GetInstance(), nullptr);
        ChromatogramDocTest::TearDown();
    }

    // A chromatogram file of the sample signal without peaks, processed by
    // "Метод 1"; samples: the length of the signal.
    wxString Unmarked(const std::string& name, const wxString& sample, int samples = 1000) {
        CChromatogram c;
        FillSample(c);
        // The signal of FillSample stays when it already has the wanted length. Otherwise a new
        // one is made with peaks at 3.0 and 6.0, the times that the tests look for after a run.
        if (samples != c.m_lattice.GetSize()) {
            SyntheticSignal g;
            g.samples = samples;
            g.peaks = {{3.0, 40.0, 0.08}, {6.0, 15.0, 0.1}};
            c.m_lattice = g.Make();
        }
        // With the peaks cleared, any peak read back later was found by the run and not left over
        // from the sample.
        c.m_peaks.clear();
        c.m_passport.m_strMethod = U("Метод 1");
        c.m_passport.m_strSample = sample;
        const wxString path = m_dir.File(name);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so compiles only in
        // a void function.
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }
    // The peaks of a file as read back.
    static CPeeksTable PeaksOf(const wxString& path) {
        CChromatogram c;
        EXPECT_TRUE(c.ReadStg(path));
        return c.m_peaks;
    }
    static bool HasPeakNear(const CPeeksTable& peaks, double time) {
        // The tolerance is strict and applies to both sides: for a time of 3.0 a peak at 3.04 is
        // accepted and one at 3.06 is not.
        for (const cmpeek& p : peaks)
            if (std::abs(p.m_dTime - time) < 0.05) return true;
        return false;
    }
    static std::vector<uint8_t> Bytes(const wxString& path) {
        std::vector<uint8_t> bytes;
        // A failed read already fails the test here, so a later comparison of two unread files
        // cannot pass unnoticed.
        EXPECT_TRUE(ReadFileBytes(path, bytes));
        return bytes;
    }
    static CBatchProcessingDlg* Show() {
        ShowBatchProcessingDlg(nullptr);
        Pump(5);
        return CBatchProcessingDlg::GetInstance();
    }
    static wxString Label(CBatchProcessingDlg* dlg, int id) { return dlg->FindWindow(id)->GetLabel(); }
    static int CountWindows() {
        int n = 0;
        // Counts what GetInstance cannot show, a second window of this class. A window can stay in
        // the toolkit's list for a while after Destroy, so those being deleted are left out. The
        // condition adds 0 or 1.
        for (wxWindow* w : wxTopLevelWindows) n += dynamic_cast<CBatchProcessingDlg*>(w) != nullptr && !w->IsBeingDeleted();
        return n;
    }
};

}  // namespace

TEST_F(BatchProcessingTest, OneWindowWhoseListFillsAndWhoseCountersReset) {
    CBatchProcessingDlg* dlg = Show();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetTitle(), U("Пакетная обработка"));
    ShowBatchProcessingDlg(nullptr);  // an open window is left as it is
    EXPECT_EQ(CBatchProcessingDlg::GetInstance(), dlg);
    EXPECT_EQ(CountWindows(), 1);

    CGridCtrl* list = dlg->GetList();
    EXPECT_EQ(list->GetColumnText(0), U("Файл"));
    EXPECT_EQ(list->GetColumnText(1), U("Проба"));
    const wxString a = Unmarked("a.stg", U("Нефть 1"));
    const wxString b = Unmarked("b.stg", U("Газ"));
    // 64 equal bytes, a file that exists but is no chromatogram.
    ASSERT_TRUE(WriteFileAtomically(m_dir.File("bad.stg"), std::vector<uint8_t>(64, 0x41)));
    // The bad file stands between two good ones, which shows that a failed opening neither drops
    // its own row nor stops the rows after it.
    dlg->AddFiles({a, m_dir.File("bad.stg"), b});
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 0), a);
    EXPECT_EQ(list->GetItemText(0, 1), U("Нефть 1"));
    EXPECT_EQ(list->GetItemText(1, 1), "");  // cannot be opened: no sample (the opening said why)
    EXPECT_EQ(list->GetItemText(2, 1), U("Газ"));
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_FILE_COUNT), "3");

    dlg->Execute();
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_DONE_COUNT), "2");
    // The selected rows lie on both sides of the one that stays. Deleting row 0 moves the last row
    // from 2 to 1, so a deletion that ignored the shift would take the wrong row.
    list->SetItemSelected(0, true);
    list->SetItemSelected(2, true);
    dlg->DeleteSelected();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), m_dir.File("bad.stg"));
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_FILE_COUNT), "1");
    // Two files were done before the deletion; deleting rows starts the done count and the bar
    // again from zero, while the file count follows the list.
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_DONE_COUNT), "0");
    EXPECT_EQ(dlg->GetBarPosition(), 0);

    dlg->DeleteAll();
    // Drops the messages of the bad file, so that the single one counted below is that of the
    // empty list.
    m_prompts.Clear();
    dlg->Execute();  // an empty list: the message, nothing else
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Выберите хроматограммы для пакетной обработки"));
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_FILE_COUNT), "0");

    // Закрыть ends the window and its object; the next call makes a new, empty one.
    wxCommandEvent close(wxEVT_BUTTON, wxID_OK);
    // After this event and the pump dlg points to a deleted window and must not be used; the
    // checks go through GetInstance.
    dlg->GetEventHandler()->ProcessEvent(close);
    Pump(5);
    EXPECT_EQ(CBatchProcessingDlg::GetInstance(), nullptr);
    EXPECT_EQ(CountWindows(), 0);
    CBatchProcessingDlg* again = Show();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetList()->GetItemCount(), 0);
}

TEST_F(BatchProcessingTest, AMinimizedWindowIsRestored) {
    CBatchProcessingDlg* dlg = Show();
    ASSERT_NE(dlg, nullptr);
    // The test display has no window manager: the toolkit minimizes a window
    // by itself only while it is not on the screen.
    dlg->Hide();
    dlg->Iconize(true);
    Pump(5);
    // Without a minimized window the rest would pass without restoring anything, so the test stops
    // here.
    ASSERT_TRUE(dlg->IsIconized());
    ShowBatchProcessingDlg(nullptr);
    Pump(5);
    EXPECT_FALSE(dlg->IsIconized());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(CBatchProcessingDlg::GetInstance(), dlg);
    EXPECT_EQ(CountWindows(), 1);
}

TEST_F(BatchProcessingTest, TheWindowEndsWithItsParent) {
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
    ShowBatchProcessingDlg(main);
    ASSERT_NE(CBatchProcessingDlg::GetInstance(), nullptr);
    EXPECT_EQ(CBatchProcessingDlg::GetInstance()->GetParent(), main);
    // A parent takes its child windows with it, so the dialog is not destroyed separately and
    // TearDown finds no instance.
    main->Destroy();
    Pump(5);
    EXPECT_EQ(CBatchProcessingDlg::GetInstance(), nullptr);
    EXPECT_EQ(CountWindows(), 0);
}

TEST_F(BatchProcessingTest, TheEditGestureOpensTheRowsFileInAWindow) {
    CBatchProcessingDlg* dlg = Show();
    const wxString a = Unmarked("a.stg", U("Нефть"));
    dlg->AddFiles({a});
    // The null result means that no cell editor was made; the gesture opens the document instead,
    // which is looked for after the pump.
    EXPECT_EQ(dlg->GetList()->EditCell(0, 1), nullptr);  // no editing
    Pump(5);
    const wxList& docs = m_manager->GetDocuments();
    ASSERT_EQ(docs.GetCount(), 1u);
    auto* doc = wxDynamicCast(docs.GetFirst()->GetData(), CTalveroDoc);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetFilename(), a);
    EXPECT_NE(doc->GetFirstView(), nullptr);
}

TEST_F(BatchProcessingTest, ARunMarksAndWritesEveryFileThatOpens) {
    const wxString a = Unmarked("a.stg", "A");
    const wxString b = Unmarked("b.stg", "B");
    const wxString c = Unmarked("c.stg", "C");
    CBatchProcessingDlg* dlg = Show();
    dlg->AddFiles({a, b, c});
    // Removed after AddFiles has listed it, so the run meets a row whose file has vanished.
    std::filesystem::remove(m_dir.Path() / "b.stg");
    m_prompts.Clear();
    dlg->Execute();
    EXPECT_EQ(dlg->GetProcessedCount(), 2);
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_DONE_COUNT), "2");
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_FILE_COUNT), "3");
    // The bar counts the files gone through, not those that succeeded: 3 of 3 gives 100 although
    // two were processed.
    EXPECT_EQ(dlg->GetBarPosition(), 100);
    // The file gone is told by its opening only.
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text,
              U("Ошибка открытия хроматограммы ") + b + U(".\nФайл не открывается: ") + ErrnoText(ENOENT) + ".");
    for (const wxString& path : {a, c}) {
        SCOPED_TRACE(path.utf8_string());
        const CPeeksTable peaks = PeaksOf(path);
        EXPECT_TRUE(HasPeakNear(peaks, 3.0));
        EXPECT_TRUE(HasPeakNear(peaks, 6.0));
    }
    // The failed opening must not leave a new file under the old name.
    EXPECT_FALSE(wxFileExists(b));
    EXPECT_TRUE(dlg->IsEnabled());
    EXPECT_FALSE(dlg->IsRunning());
}

TEST_F(BatchProcessingTest, AFileThatCannotBeWrittenIsNotCountedAndIsNamed) {
    const wxString small = Unmarked("small.stg", "S");
    const wxString big = Unmarked("big.stg", "B", 200000);  // some 800 KB
    const std::vector<uint8_t> bigBefore = Bytes(big);
    CBatchProcessingDlg* dlg = Show();
    // The file that will fail comes first, so the count of 1 also shows that the run goes on after
    // a failed write.
    dlg->AddFiles({big, small});
    m_prompts.Clear();

    int processed = 0;
    {  // files of the process may not grow beyond 256 KB during the run
        // The limit is 262,144 bytes, which the big file exceeds and the small one stays well
        // under. It ends with this block, before the files are read back.
        CFileSizeLimit limit(256 * 1024);
        processed = dlg->Run();
    }

    EXPECT_EQ(processed, 1);
    EXPECT_EQ(Bytes(big), bigBefore);  // the old file stays whole
    EXPECT_TRUE(HasPeakNear(PeaksOf(small), 3.0));
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Не удалось записать хроматограммы:\n") + big);
}

TEST_F(BatchProcessingTest, CancelInTheProgressWindowStopsAfterTheFileInHand) {
    const wxString a = Unmarked("a.stg", "A");
    const wxString b = Unmarked("b.stg", "B");
    const wxString c = Unmarked("c.stg", "C");
    // Both contents and times are kept, because a file rewritten with the same bytes would differ
    // in its time alone.
    const std::vector<uint8_t> bBefore = Bytes(b), cBefore = Bytes(c);
    const auto bTime = std::filesystem::last_write_time(m_dir.Path() / "b.stg");
    const auto cTime = std::filesystem::last_write_time(m_dir.Path() / "c.stg");
    CBatchProcessingDlg* dlg = Show();
    dlg->AddFiles({a, b, c});

    // The first events the run lets through (after its first file) press Cancel.
    bool pressed = false;
    // Only queued here, since the progress window does not exist until Execute runs. The lambda
    // holds a reference to the local pressed, so it has to run before the test ends.
    wxTheApp->CallAfter([&pressed] {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* cancel = dynamic_cast<wxButton*>(w->FindWindow(CProgressWnd::ID_CANCEL));
            auto* frame = dynamic_cast<wxFrame*>(w);
            // Other top-level windows, such as the batch window itself, are passed over; the
            // progress window is the frame that has the Cancel button.
            if (!cancel || !frame) continue;
            EXPECT_TRUE(frame->GetTitle().StartsWith(U("Пакетная обработка")));
            wxCommandEvent click(wxEVT_BUTTON, CProgressWnd::ID_CANCEL);
            click.SetEventObject(cancel);
            cancel->HandleWindowEvent(click);
            pressed = true;
            // Leaves at once, because the click may change the list of windows being walked.
            return;
        }
    });
    dlg->Execute();
    // Tells a run that let no events through from one that ignored the button.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(dlg->GetProcessedCount(), 1);
    EXPECT_EQ(Label(dlg, CBatchProcessingDlg::IDC_DONE_COUNT), "1");
    // One file of three: 100 / 3 is 33 in whole percent, and the bar stays there after the cancel.
    EXPECT_EQ(dlg->GetBarPosition(), 33);
    EXPECT_TRUE(HasPeakNear(PeaksOf(a), 3.0));
    EXPECT_EQ(Bytes(b), bBefore);
    EXPECT_EQ(Bytes(c), cBefore);
    EXPECT_EQ(std::filesystem::last_write_time(m_dir.Path() / "b.stg"), bTime);
    EXPECT_EQ(std::filesystem::last_write_time(m_dir.Path() / "c.stg"), cTime);
    EXPECT_TRUE(dlg->IsEnabled());
}
