// The device list and the device dialog over the ports a laboratory has:
// the list shows each device's port or address whole and offers renaming
// only with a device; the port box takes a typed device file, shows a
// device's port that the system no longer has, and warns when the port
// chosen is another device's.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <fstream>

#include "base/Prompt.h"
#include "gui/DeviceRoad.h"
#include "gui/TextFit.h"
#include "helpers/KindScope.h"
#include "helpers/PtyPair.h"
#include "devices/ui/PortChoice.h"
#include "samplers/ht3100a/HT3100A.h"

namespace {

// Drives the device list and the device dialog with simulated clicks and typing, then checks what
// they showed and what was kept. The tests set up devices or port files, open the main window and
// queue pairs of an awaited condition and an action on a CUiScript; Run then opens the dialog, and
// the steps act while it is up. Values are copied out of the controls inside the steps, because
// the dialog is closed again before the checks that follow Run. Both fixtures take the devices,
// the frame and the temporary directory from DeviceRoadTest; the second adds a scripted prompt
// that answers and records the messages.
class DeviceListWindows : public DeviceRoadTest<> {
protected:
    static wxListCtrl* List(CConnectionDlg* dialog) {
        return wxStaticCast(dialog->FindWindow(CConnectionDlg::IDC_DEVICES), wxListCtrl);
    }
    static bool Enabled(wxWindow* dialog, int id) { return dialog->FindWindow(id)->IsEnabled(); }
};

TEST_F(DeviceListWindows, ThePortColumnShowsAnAddressWhole) {
    CKindScope kind{{DeviceHT3100A, U("Дозатор HT3100A"), false, [] { return std::make_unique<HT3100A>(); },
                     HT3100A::kDefaultPort}};
    // As long as an IPv4 address with a port can be: 15 characters of address, the colon and five
    // digits, 21 in all. A column that holds this one holds shorter ones too.
    const wxString address = "192.168.100.200:20101";
    devices->AddDevice(DeviceHT3100A)->SetDopParam(address);
    Open();
    wxString shown;
    int columns = 0, room = 0, column = 0, text = 0;
    CUiScript script;
    script.Then(
        [&] {
            auto* dialog = FindShown<CConnectionDlg>();
            return dialog && IsInPlace(ListRowsArea(List(dialog)));
        },
        [&] {
            auto* dialog = FindShown<CConnectionDlg>();
            wxListCtrl* list = List(dialog);
            shown = list->GetItemText(0, 2);
            for (int c = 0; c < list->GetColumnCount(); ++c) columns += list->GetColumnWidth(c);
            room = ListRowsArea(list)->GetClientSize().x;
            column = list->GetColumnWidth(2);
            // Measured with the list's own font while the list still exists, so that the width
            // compares with the column's in the same pixels.
            text = textfit::TextWidth(list, shown, list->GetFont());
            ClickOn(dialog->FindWindow(wxID_CANCEL));
        },
        "the device list");
    script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_EQ(shown, address);
    // The column holds the address with the list's margins, and the list
    // shows every column without scrolling.
    EXPECT_GE(column, text + 8);
    // The sum of the column widths against the client width of the rows area: a wider sum would
    // bring a horizontal scroll bar.
    EXPECT_LE(columns, room);
}

TEST_F(DeviceListWindows, RenameWaitsForADevice) {
    devices->AddDevice(DeviceDemo)->SetName(U("Стенд"));
    Open();
    // Filled by the condition of the first step and used by the later steps of the same script, as
    // long as that dialog is open.
    CConnectionDlg* dialog = nullptr;
    // Each flag starts as the opposite of what is expected, so a step that never ran fails the
    // test instead of passing it.
    bool renameWithDevice = false, renameWithout = true, nameWithout = true;
    wxString nameShown;
    CUiScript script;
    script
        .Then([&] { return (dialog = FindShown<CConnectionDlg>()) != nullptr && IsInPlace(dialog); },
              [&] {
                  renameWithDevice = Enabled(dialog, CConnectionDlg::IDC_RENAME);
                  ClickOn(dialog->FindWindow(CConnectionDlg::IDC_DELETE_ALL));
              },
              "the device list")
        .Then([&] { return devices->GetDeviceCount() == 0; },
              [&] {
                  // Read only once the device count is 0: the click is handled by the event loop,
                  // and reading earlier could catch the button as it was with a device.
                  renameWithout = Enabled(dialog, CConnectionDlg::IDC_RENAME);
                  nameWithout = Enabled(dialog, CConnectionDlg::IDC_NAME);
                  nameShown = wxStaticCast(dialog->FindWindow(CConnectionDlg::IDC_NAME), wxTextCtrl)->GetValue();
                  ClickOn(dialog->FindWindow(wxID_CANCEL));
              },
              "all deleted");
    script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_TRUE(renameWithDevice);
    EXPECT_FALSE(renameWithout);
    EXPECT_FALSE(nameWithout);
    EXPECT_EQ(nameShown, wxString());

    // The list opened empty: the same.
    CUiScript again;
    // The dialog is looked up afresh, as the pointer from the first script belongs to a dialog
    // already closed. The devices were deleted there, so this list has no rows from the start.
    again.Then([&] { return (dialog = FindShown<CConnectionDlg>()) != nullptr; },
               [&] {
                   renameWithout = Enabled(dialog, CConnectionDlg::IDC_RENAME);
                   ClickOn(dialog->FindWindow(wxID_CANCEL));
               },
               "the empty list");
    again.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_FALSE(renameWithout);
}

// ---- The port box ---------------------------------------------------------------------

class DevicePortWindows : public DeviceRoadTest<> {
protected:
    // Looked up at each use and not kept: null means that no device dialog is shown, which the
    // steps use to wait for its closing.
    static CADCConnectionDlg* DeviceDialog() { return FindShown<CADCConnectionDlg>(); }
    // Call it only while the device dialog is shown, since the result of DeviceDialog() is used
    // without a check.
    static CPortChoice* PortBox() {
        return wxStaticCast(DeviceDialog()->FindWindow(CADCConnectionDlg::IDC_PORT), CPortChoice);
    }
    // Steps: the port box's text replaced by typing, then OK.
    static void TypeThePortAndPressOk(CUiScript& script, const wxString& text) {
        // Each step waits for the effect of the one before. Keystrokes go to the focused window
        // and arrive through the event queue, so typing before the focus is there would go
        // elsewhere, and OK before the whole text is there would confirm a part of it. The text is
        // captured by value, because the steps run later, when a caller's temporary is gone.
        script
            .Then([] { return DeviceDialog() != nullptr; },
                  [] { Focus(DeviceDialog(), CADCConnectionDlg::IDC_PORT); }, "the port box")
            .Then([] { return HasFocus(DeviceDialog(), CADCConnectionDlg::IDC_PORT); },
                  [text] {
                      // With everything selected, the first key replaces the old text; otherwise
                      // the typed text would be added to the port already shown.
                      PortBox()->SelectAll();
                      wxUIActionSimulator().Text(text.utf8_str());
                  },
                  "typing")
            .Then([text] { return PortBox()->GetValue() == text; },
                  [] { ClickOn(DeviceDialog()->FindWindow(wxID_OK)); }, "OK");
    }
    // The device dialog of a new device of the kind, as "&Добавить" opens it.
    void AddWithTheKind(CUiScript& script, const wxString& kind) {
        // Leaves the device dialog open with the kind chosen, so the port steps can follow. The
        // simulator's Select acts on the focused control, hence the wait for the focus first. The
        // last step does nothing but wait until the choice shows the kind.
        script
            .Then([] { return FindShown<CConnectionDlg>() != nullptr; },
                  [] { ClickOn(FindShown<CConnectionDlg>()->FindWindow(CConnectionDlg::IDC_ADD)); }, "add")
            .Then([] { return DeviceDialog() != nullptr; },
                  [] { Focus(DeviceDialog(), CADCConnectionDlg::IDC_KIND); }, "the device dialog")
            .Then([] { return HasFocus(DeviceDialog(), CADCConnectionDlg::IDC_KIND); },
                  [kind] { wxUIActionSimulator().Select(kind); }, "the kind")
            .Then([kind] {
                return wxStaticCast(DeviceDialog()->FindWindow(CADCConnectionDlg::IDC_KIND), wxChoice)
                           ->GetStringSelection() == kind;
            },
                  [] {}, "chosen");
    }
    // Closes the device list once the device dialog is gone.
    static void ThenCloseTheList(CUiScript& script) {
        script.Then([] { return DeviceDialog() == nullptr && FindShown<CConnectionDlg>() != nullptr; },
                    [] { ClickOn(FindShown<CConnectionDlg>()->FindWindow(wxID_CANCEL)); }, "close the list");
    }

    // Declared before the scope that points to it, so it is destroyed after that scope.
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};
};

TEST_F(DevicePortWindows, ATypedDeviceFileIsChosenAndKeptAfterARestart) {
    CPtyPair pty;
    const wxString file = wxString::FromUTF8(pty.Path());
    Open();
    CUiScript script;
    AddWithTheKind(script, U("ЭХД+КД"));
    TypeThePortAndPressOk(script, file);
    ThenCloseTheList(script);
    script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // prompt, so front() has an element to return.
    EXPECT_TRUE(prompts.Prompts().empty()) << prompts.Texts().front();
    // The file has the first number no device file has by default.
    EXPECT_EQ(devices->GetDevice(0)->GetComPort(), 64);
    EXPECT_EQ(GetPortNames().GetPath(64), file);

    RestartProgram();
    Open();
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    EXPECT_EQ(devices->GetDevice(0)->GetComPort(), 64);
    wxString shown;
    CUiScript again;
    // This step comes before the typing, which would overwrite the text it records.
    again.Then([] { return DeviceDialog() != nullptr; }, [&] { shown = PortBox()->GetValue(); }, "the device dialog");
    // A port typed by its name is that port.
    TypeThePortAndPressOk(again, "com3");
    again.Then([] { return DeviceDialog() == nullptr; }, [] {}, "closed");
    // ChangeDevice opens the device dialog directly, without the list, so there is no list to
    // close at the end.
    again.Run([&] { devices->ChangeDevice(false, 0, frame); });
    // Port numbers count from 0 and names from 1: number 64 is shown as COM65, and the typed
    // "com3" gives number 2 below.
    EXPECT_EQ(shown, U("COM65 — ") + file);
    EXPECT_EQ(devices->GetDevice(0)->GetComPort(), 2);
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(DevicePortWindows, APathThatIsNoDeviceFileIsRefusedWithItsReason) {
    std::filesystem::create_directories(m_dir.Path() / "folder");
    std::ofstream((m_dir.Path() / "plain").string()) << "x";
    struct Case {
        wxString typed;
        const char* reason;
    };
    // Each path fails for a different reason. The last one is a character device that exists but
    // is no terminal, so being a device file is not enough.
    const Case cases[] = {
        {m_dir.File("plain"), "это обычный файл, а не файл устройства"},
        {m_dir.File("folder"), "это папка"},
        {m_dir.File("missing"), "такого файла нет"},
        {"/dev/null", "это не терминал"},
    };
    Open();
    CUiScript script;
    AddWithTheKind(script, U("ЭХД+КД"));
    // Counts the refusals already seen. It changes while the script runs, not while the loop
    // queues the steps: for the second path it is 1, so the step waits for the second prompt
    // before the third path is typed. The steps hold it by reference, so it must outlive Run.
    size_t told = 0;
    for (const Case& c : cases) {
        TypeThePortAndPressOk(script, c.typed);
        script.Then([&told, this] { return prompts.Prompts().size() == told + 1; }, [&told] { ++told; }, "refused");
    }
    // A refusal leaves the dialog open, so it has to be cancelled here before the list can be
    // closed.
    script.Then([] { return DeviceDialog() != nullptr; }, [] { ClickOn(DeviceDialog()->FindWindow(wxID_CANCEL)); },
                "cancel");
    ThenCloseTheList(script);
    script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_EQ(devices->GetDeviceCount(), 0);
    // Stops the test on a wrong count, since the loop below reads one prompt for each case by
    // index, in the order of typing.
    ASSERT_EQ(prompts.Prompts().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const wxString text = prompts.Prompts()[i].text;
        EXPECT_NE(text.find(U("«") + cases[i].typed + U("» не может быть последовательным портом: ") + U(cases[i].reason)),
                  wxString::npos)
            << text;
    }
    // Nothing stored for any of them.
    for (int port = CPortNames::kDefaultPorts; port < CPortNames::kDefaultPorts + 4; ++port)
        EXPECT_EQ(GetPortNames().GetPath(port), wxString()) << port;
}

TEST_F(DevicePortWindows, APortTheSystemNoLongerHasIsShownAbsentAndKept) {
    // COM3's stored file is gone; COM6's default file is not among the kernel's ports.
    StorePort("COM3", m_dir.File("gone").utf8_string());
    // Numbers 2 and 5 are COM3 and COM6.
    devices->AddDevice(DeviceEHD)->SetComPort(2);
    devices->AddDevice(DeviceEHD)->SetComPort(5);
    Open();
    std::vector<wxString> shown;
    for (int d = 0; d < 2; ++d) {
        CUiScript script;
        script.Then([] { return DeviceDialog() != nullptr; },
                    [&] {
                        shown.push_back(PortBox()->GetValue());
                        ClickOn(DeviceDialog()->FindWindow(wxID_OK));
                    },
                    "the device dialog")
            .Then([] { return DeviceDialog() == nullptr; }, [] {}, "closed");
        // OK is pressed with the port box untouched; the dialog must accept the absent port, and
        // the numbers checked below must be the same as before.
        script.Run([&] { EXPECT_EQ(devices->ChangeDevice(false, d, frame), IDOK); });
    }
    EXPECT_EQ(shown, (std::vector<wxString>{U("COM3 — не подключён: ") + m_dir.File("gone"),
                                            U("COM6 — не подключён: /dev/ttyS5")}));
    EXPECT_EQ(devices->GetDevice(0)->GetComPort(), 2);
    EXPECT_EQ(devices->GetDevice(1)->GetComPort(), 5);
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(DevicePortWindows, APortOfAnotherDeviceIsTakenOnlyAfterAWarning) {
    CPtyPair pty;
    StorePort("COM1", pty.Path());
    CSerialADC* detector = devices->AddDevice(DeviceEHD);
    detector->SetName(U("Детектор"));
    detector->SetComPort(0);
    // The demo device plays its instrument itself: its port number is no port.
    devices->AddDevice(DeviceDemo)->SetComPort(0);
    Open();
    // The answers are used in order: no to the warning for COM1 as shown, yes to the one after its
    // file is typed.
    prompts.Queue(IDNO);
    prompts.Queue(IDYES);
    CUiScript script;
    AddWithTheKind(script, U("ЭХД+КД"));
    // COM1 shown for the new device: no, stay; then its file typed: yes.
    script.Then([] { return DeviceDialog() != nullptr; }, [] { ClickOn(DeviceDialog()->FindWindow(wxID_OK)); },
                "OK on COM1");
    // Waits for the first warning to be answered; typing sooner could mix with the OK still being
    // handled.
    script.Then([this] { return prompts.Prompts().size() == 1; }, [] {}, "warned");
    TypeThePortAndPressOk(script, wxString::FromUTF8(pty.Path()));
    ThenCloseTheList(script);
    script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    ASSERT_EQ(devices->GetDeviceCount(), 3);
    // The typed path is the file stored for COM1, so the new device gets number 0 and not a new
    // number such as 64.
    EXPECT_EQ(devices->GetDevice(2)->GetComPort(), 0);
    const wxString warning = U("Порт COM1 (") + wxString::FromUTF8(pty.Path()) +
                             U(") уже выбран для: прибор 1 (Детектор).\nДва прибора на одном порту не могут быть "
                               "подключены одновременно.\n\nОставить этот порт?");
    // The same warning twice, since the shown name and the typed file lead to one port. It names
    // device 1 only, although the demo device has number 0 as well.
    EXPECT_EQ(prompts.Texts(), (std::vector<wxString>{warning, warning}));
    // No number was made for the typed file: COM1 reaches it.
    EXPECT_EQ(GetPortNames().GetPath(CPortNames::kDefaultPorts), wxString());

    // The device keeping its own port is not asked again.
    CUiScript again;
    again.Then([] { return DeviceDialog() != nullptr; }, [] { ClickOn(DeviceDialog()->FindWindow(wxID_OK)); },
               "the device dialog")
        .Then([] { return DeviceDialog() == nullptr; }, [] {}, "closed");
    again.Run([&] { EXPECT_EQ(devices->ChangeDevice(false, 2, frame), IDOK); });
    // Still the two prompts from adding the device, although the detector shares its port.
    EXPECT_EQ(prompts.Prompts().size(), 2u);
}

}  // namespace
