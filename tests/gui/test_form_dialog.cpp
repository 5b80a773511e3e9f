// The resizable dialog base in a real window.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "gui/GuiPump.h"
#include "ui/FormDialog.h"

namespace {

// A dialog of 400 x 300 with one control per resize mode, each at (100, 60)
// sized 40 x 30: a quarter of the width and a fifth of the height from the corner.
class CModesDlg : public CFormDialog {
public:
    // Control n gets id 1000 + n, so a resize mode doubles as the index of its control. The
    // controls are children of the dialog, which deletes them with itself.
    explicit CModesDlg(bool minSize) : CFormDialog(nullptr, wxID_ANY, "Modes", minSize) {
        SetClientSize(400, 300);
        for (int mode = 0; mode <= 4; ++mode) new wxWindow(this, kFirst + mode, wxPoint(100, 60), wxSize(40, 30));
    }
    // Gives control n mode n on both axes. It is kept apart from the constructor because the modal
    // test registers only once the dialog is already running.
    void Register() {
        for (int mode = 0; mode <= 4; ++mode) AddResizeControl(kFirst + mode, mode, mode);
    }
    wxRect Place(int mode) const { return FindWindow(kFirst + mode)->GetRect(); }
    // The flag can only add the minimized state: while it is false, the real window state decides.
    bool IsIconized() const override { return iconic || CFormDialog::IsIconized(); }

    static constexpr int kFirst = 1000;
    bool iconic = false;  // a window manager would report it; the test display has none
};

class FormDialogTest : public testing::Test {
protected:
    // Destroy only queues a top-level window for deletion, so the events are pumped to let it go
    // before the next test. dlg is null if a test failed before creating it.
    void TearDown() override {
        if (dlg) dlg->Destroy();
        Pump(5);
    }
    void Open(bool minSize) {
        dlg = new CModesDlg(minSize);
        dlg->Register();
        dlg->Show();
        Pump();
    }
    // Sets the client size, not the outer one, so the expected pixels do not depend on the
    // window's frame.
    void Resize(int w, int h) {
        dlg->SetClientSize(w, h);
        Pump();
    }

    CModesDlg* dlg = nullptr;
};

}  // namespace

TEST_F(FormDialogTest, ControlsFollowTheTableAndReturnToTheExactPixels) {
    Open(false);
    ASSERT_EQ(dlg->GetInitialClient(), (CRectI{0, 0, 400, 300}));
    const wxRect start(100, 60, 40, 30);

    Resize(500, 350);  // +100, +50
    EXPECT_EQ(dlg->Place(RESIZE_KEEP), start);
    EXPECT_EQ(dlg->Place(RESIZE_MOVE), wxRect(200, 110, 40, 30));
    EXPECT_EQ(dlg->Place(RESIZE_GROW), wxRect(100, 60, 140, 80));
    // The control starts at 100/400 of the width and 60/300 of the height, so it moves by 100 / 4
    // = 25 and 50 / 5 = 10.
    EXPECT_EQ(dlg->Place(RESIZE_MOVE_SHARE), wxRect(125, 70, 40, 30));
    // Here the size takes its share as well: 100 * 40/400 = 10 wider and 50 * 30/300 = 5 higher.
    EXPECT_EQ(dlg->Place(RESIZE_SHARE), wxRect(125, 70, 50, 35));

    Resize(437, 313);  // shares that round: 37 / 4 = 9.25 -> 9, 13 / 5 = 2.6 -> 3
    EXPECT_EQ(dlg->Place(RESIZE_MOVE_SHARE), wxRect(109, 63, 40, 30));

    Resize(400, 300);
    // Coming back after a rounded step must leave no drift, which holds if places are computed
    // from the initial ones and not from the last.
    for (int mode = 0; mode <= 4; ++mode) EXPECT_EQ(dlg->Place(mode), start) << "mode " << mode;

    // Registering again replaces the entry: the control now stays.
    dlg->AddResizeControl(CModesDlg::kFirst + RESIZE_MOVE, RESIZE_KEEP, RESIZE_KEEP);
    EXPECT_EQ(dlg->GetResizeMap().size(), 5u);
    Resize(480, 300);
    EXPECT_EQ(dlg->Place(RESIZE_MOVE), start);
    EXPECT_EQ(dlg->Place(RESIZE_GROW), wxRect(100, 60, 120, 30));
}

TEST_F(FormDialogTest, MinimumSizeKeepsTheWindowFromShrinking) {
    Open(true);
    const wxSize initial = dlg->GetSize();
    dlg->SetSize(150, 120);
    Pump();
    EXPECT_EQ(dlg->GetSize(), initial);
    EXPECT_EQ(dlg->GetClientSize(), wxSize(400, 300));
    Resize(450, 320);  // growing is allowed
    EXPECT_EQ(dlg->GetClientSize(), wxSize(450, 320));
}

TEST_F(FormDialogTest, WithoutTheMinimumTheWindowShrinks) {
    Open(false);
    Resize(300, 250);
    EXPECT_EQ(dlg->GetClientSize(), wxSize(300, 250));
    // 100 pixels narrower and 50 lower: x = 100 - 100 = 0, y = 60 - 50 = 10.
    EXPECT_EQ(dlg->Place(RESIZE_MOVE), wxRect(0, 10, 40, 30));
    EXPECT_EQ(dlg->Place(RESIZE_GROW).GetSize(), wxSize(0, 0));  // 40 - 100 and 30 - 50: nothing left
}

TEST_F(FormDialogTest, MinimizedWindowMovesNothing) {
    Open(false);
    dlg->iconic = true;
    Resize(600, 500);
    EXPECT_EQ(dlg->Place(RESIZE_MOVE), wxRect(100, 60, 40, 30));
    dlg->iconic = false;  // restored: placed for the restored size
    Resize(600, 500);
    // The client area may already be 600 x 500 from the minimized step, and setting an equal size
    // need not raise a size event, so one is sent explicitly.
    dlg->SendSizeEvent();
    Pump();
    EXPECT_EQ(dlg->Place(RESIZE_MOVE), wxRect(300, 260, 40, 30));
}

TEST_F(FormDialogTest, ModalDialogTakesItsReferenceWhenShown) {
    dlg = new CModesDlg(false);
    wxRect moved;
    // ShowModal blocks, so the steps are queued beforehand and run inside its event loop.
    // Capturing moved by reference works because ShowModal returns only after EndModal has been
    // called here.
    dlg->CallAfter([this, &moved] {
        dlg->Register();
        dlg->SetClientSize(450, 300);
        Pump();
        moved = dlg->Place(RESIZE_MOVE);
        dlg->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dlg->ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(dlg->HasReference());
    EXPECT_EQ(moved, wxRect(150, 60, 40, 30));
}
