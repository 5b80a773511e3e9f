// F1 in the program's dialogs: a dialog with a page of its own opens it, any
// other the help's contents (the application object takes the key that no
// window took, as it does in the program).
#include <gtest/gtest.h>

#include <memory>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "base/SettingsStore.h"
#include "devices/ui/ADCConnectionDlg.h"
#include "devices/ui/ConnectionDlg.h"
#include "gui/GuiPump.h"
#include "gui/HelpPages.h"
#include "gui/UiScript.h"
#include "helpers/FakeDevices.h"
#include "helpers/TempDir.h"

namespace {

// The modal dialogs get a parent frame and a device manager with one demo device, so the device
// list has an entry whose own dialog can be opened. The pages asked for are collected in
// help.opened, which the scripts wait on and the tests compare.
class HelpKey : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "help key", wxDefaultPosition, wxSize(400, 300));
        frame->Show();
        devices = std::make_unique<CFakeManager>(&store);
        devices->AddDevice(DeviceDemo);
    }
    void TearDown() override {
        frame->Destroy();
        Pump();
    }
    // F1 with the focus in the window (a step of a script).
    static void PressF1In(wxWindow* window) {
        // The key goes to whatever window has the focus, so the focus decides which dialog is
        // asked for its page.
        window->SetFocus();
        wxUIActionSimulator().Char(WXK_F1);
    }

    // The order matters: the store's file lies in the directory and the manager holds the store's
    // address. Members are destroyed in reverse, so each outlives its user.
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    std::unique_ptr<CFakeManager> devices;
    wxFrame* frame = nullptr;
    CHelpPages help;
};

TEST_F(HelpKey, TheConnectionDialogsOpenTheirPage) {
    CConnectionDlg dialog(frame, *devices);
    // Looked up anew at each use, because the device dialog exists only during the middle steps.
    auto device = [] { return FindShown<CADCConnectionDlg>(); };
    CUiScript script;
    // ShowModal blocks, so the steps run from within its event loop: each waits for its condition
    // and then acts. The growing number of opened pages shows that a key press has been dealt
    // with.
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] { PressF1In(dialog.FindWindow(CConnectionDlg::IDC_DEVICES)); }, "F1 in the device list")
        .Then([&] { return help.opened.size() == 1; },
              [&] { ClickOn(dialog.FindWindow(CConnectionDlg::IDC_CHANGE_PORT)); }, "the device dialog")
        .Then([&] { return device() && device()->IsShownOnScreen(); },
              [&] { PressF1In(device()->FindWindow(CADCConnectionDlg::IDC_DOP_PARAM)); }, "F1 in the device dialog")
        .Then([&] { return help.opened.size() == 2; }, [&] { device()->EndModal(wxID_CANCEL); }, "its end")
        .Then([&] { return NoneLeft<CADCConnectionDlg>(); }, [&] { dialog.EndModal(wxID_CANCEL); }, "the end");
    script.Run([&] { dialog.ShowModal(); });
    // Both dialogs lead to the same page, so it has to appear once for each key press.
    EXPECT_EQ(help.opened, (std::vector<wxString>{"Connect.html", "Connect.html"}));
}

TEST_F(HelpKey, ADialogWithoutAPageOfItsOwnOpensTheContents) {
    wxDialog dialog(frame, wxID_ANY, "no page");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The button gives the dialog something to hold the focus, from which the unhandled key can
    // travel up to the application.
    auto* button = new wxButton(&dialog, wxID_OK, "OK");
    sizer->Add(button, 0, wxALL, 20);
    dialog.SetSizerAndFit(sizer);
    CUiScript script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, [&] { PressF1In(button); }, "F1")
        .Then([&] { return !help.opened.empty(); }, [&] { dialog.EndModal(wxID_CANCEL); }, "the end");
    script.Run([&] { dialog.ShowModal(); });
    EXPECT_EQ(help.opened, std::vector<wxString>{"index.html"});
}

}  // namespace
