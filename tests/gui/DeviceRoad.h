// The main road of the device windows, one set of steps for every window
// test that walks it: the program's acquisition host over a document
// manager, the port table in the test's folder, the device list (the
// program's own drivers) and the main window over it; and what a user does
// there: a port given a device file, a device added through the device
// list's "&Добавить" and the device dialog, a menu item chosen, a button of a
// device's toolbar clicked, its settings window walked through, and the
// program ended and started again with its devices.
#pragma once
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibar.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/CommandIds.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCManager.h"
#include "devices/PortNames.h"
#include "devices/ui/ADCConnectionDlg.h"
#include "devices/ui/ConnectionDlg.h"
#include "devices/ui/ProgramHost.h"
#include "gui/GuiPump.h"
#include "gui/UiScript.h"
#include "views/ui/TalveroView.h"

// Host: the program's acquisition host, or a test's kind of it (one with a
// clock the test moves), made over the chromatogram template and the
// test's folder.
template <class Host = CProgramAcquisitionHost>
class DeviceRoadTest : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        // Devices disconnect without a question.
        ProgrammSetup& o = GetProgrammSetup();
        m_savedOptions = {o.GetConfirmDisconnect(), o.GetDisconect2(), o.GetProcessor()};
        o.SetConfirmDisconnect(0);
        o.SetDisconect2(0);
        docs = new CTalveroDocManager;
        wxDocTemplate* chromatograms = docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        host = std::make_unique<Host>(chromatograms, m_dir.Str());
        SetAcquisitionHost(host.get());
        std::filesystem::create_directories(m_dir.Path() / "tty");
        GetPortNames().SetSettings(&store);
        GetPortNames().SetTtyFolder(m_dir.File("tty"));
        devices = std::make_unique<CADCManager>(&store);
    }
    void TearDown() override {
        for (int d = 0; devices && d < devices->GetDeviceCount(); ++d) devices->GetDevice(d)->Disconnect();
        Pump();
        if (frame) frame->Destroy();  // open start windows go with it, cancelled
        Pump();
        delete docs;
        devices.reset();
        SetAcquisitionHost(nullptr);
        host.reset();
        GetPortNames().SetSettings(nullptr);
        GetPortNames().SetTtyFolder(CPortNames::kSystemTtyFolder);
        GetPortNames().SetDevFolder(CPortNames::kSystemDevFolder);
        ProgrammSetup& o = GetProgrammSetup();
        o.SetConfirmDisconnect(m_savedOptions[0]);
        o.SetDisconect2(m_savedOptions[1]);
        o.SetProcessor(m_savedOptions[2]);
        ChromatogramTest::TearDown();
    }

    // The main window over the devices, at a known place.
    void Open(wxRect place = wxRect(40, 30, 900, 700)) {
        frame = new CMainFrame(docs, *devices, m_dir.Str());
        frame->SetSize(place);
        frame->Show();
        Opened();
        Pump();
    }
    // What a test sets on the main window as soon as it is shown.
    virtual void Opened() {}
    // The main window over a new device list of the program's own drivers
    // (the kinds in the table of kinds), in place of the test's list.
    void OpenOverTheProgramsDrivers() {
        devices = std::make_unique<CADCManager>(&store);
        Open();
    }
    // The port of that name ("COM1") is the device file at path.
    void StorePort(const char* name, const std::string& path) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, name, wxString::FromUTF8(path));
    }
    // Runs are saved as files and into the program's journal, a new one in
    // the test's folder, while the result lives.
    CSharedJournal RunsSavedToTheJournal() {
        GetProgrammSetup().SetAutoSave(1);
        GetProgrammSetup().SetCheckSaveDb(1);
        return CSharedJournal(m_dir.File("Talvero.db"));
    }

    // Adds a device of the kind named through the device list's "&Добавить"
    // and the device dialog, as a user does; the title of the device dialog
    // is checked on the way. With extra, its text is typed into the extra
    // parameters' field in place of what the field holds; for a kind on the
    // network, into the address field.
    void AddDeviceThroughTheDialogs(const wxString& kind, const wxString& extra = wxString()) {
        CConnectionDlg* list = nullptr;
        auto device = [] { return FindShown<CADCConnectionDlg>(); };
        // The extra parameters, or the address the dialog asks for in their place.
        auto extraId = [&] {
            return device()->FindWindow(CADCConnectionDlg::IDC_HOST)->IsShown() ? CADCConnectionDlg::IDC_HOST
                                                                                : CADCConnectionDlg::IDC_DOP_PARAM;
        };
        auto extraField = [&] { return wxStaticCast(device()->FindWindow(extraId()), wxTextCtrl); };
        const int before = devices->GetDeviceCount();
        CUiScript script;
        script
            .Then([&] { return (list = FindShown<CConnectionDlg>()) != nullptr; },
                  [&] { ClickOn(list->FindWindow(CConnectionDlg::IDC_ADD)); }, "add")
            .Then([&] { return device() != nullptr; },
                  [&] {
                      EXPECT_EQ(device()->GetTitle(), U("Добавление нового прибора"));
                      Focus(device(), CADCConnectionDlg::IDC_KIND);
                  },
                  "the device dialog")
            .Then([&] { return HasFocus(device(), CADCConnectionDlg::IDC_KIND); },
                  [&] { wxUIActionSimulator().Select(kind); }, "the kind")
            .Then(
                [&] {
                    return wxStaticCast(device()->FindWindow(CADCConnectionDlg::IDC_KIND), wxChoice)
                               ->GetStringSelection() == kind;
                },
                [&] { Focus(device(), extraId()); }, "the extra parameters' field")
            .Then([&] { return HasFocus(device(), extraId()); },
                  [&] {
                      extraField()->SelectAll();
                      if (!extra.empty()) wxUIActionSimulator().Text(extra.utf8_str());
                  },
                  "the extra parameters")
            .Then([&] { return extraField()->GetValue() == extra; },
                  [&] { ClickOn(device()->FindWindow(wxID_OK)); }, "OK")
            .Then([&] { return device() == nullptr && devices->GetDeviceCount() == before + 1; },
                  [&] { ClickOn(list->FindWindow(wxID_CANCEL)); }, "close");
        script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    }
    // The same for a device whose driver is of the class Device: the new
    // device, or null when none was added or it is of another class.
    template <class Device>
    Device* AddThroughTheDialogs(const wxString& kind, const wxString& extra = wxString()) {
        const int before = devices->GetDeviceCount();
        AddDeviceThroughTheDialogs(kind, extra);
        if (devices->GetDeviceCount() != before + 1) return nullptr;
        return dynamic_cast<Device*>(devices->GetDevice(before));
    }
    // Chooses the main menu's item of the command as a click on it does
    // (the item must be there and enabled).
    void ChooseMenuItem(int command) {
        wxMenuItem* item = frame->GetMenuBar()->FindItem(cmd::ToWx(command));
        ASSERT_NE(item, nullptr) << command;
        item->GetMenu()->UpdateUI();
        ASSERT_TRUE(item->IsEnabled()) << command;
        gtk_menu_item_activate(GTK_MENU_ITEM(item->GetMenuItem()));
    }
    // Clicks the button of the command on the device's toolbar (the
    // command of that device: cmd::ID_DEVICE_SETTINGS + device, ...).
    void ClickTool(int device, int command) {
        wxAuiToolBar* bar = frame->GetDeviceToolBars().at(static_cast<size_t>(device));
        const wxRect rect = bar->GetToolRect(cmd::ToWx(command));
        ASSERT_FALSE(rect.IsEmpty()) << command;
        ClickOn(bar, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    }
    // The device's settings button opens its window of that class, where
    // the script's steps are taken; the last of them closes it.
    template <class Window>
    void ThroughItsSettings(int device, CUiScript& script) {
        script.Then([] { return FindShown<Window>() == nullptr; }, [] {}, "closed");
        script.Run([&] { ClickTool(device, cmd::ID_DEVICE_SETTINGS + device); });
    }
    // The program ends (its frame closed, the devices saved) and starts
    // again with the devices loaded; Open shows the main window again.
    void RestartProgram() {
        frame->Destroy();
        frame = nullptr;
        Pump();
        devices->SaveAndDeleteDevices();
        devices = std::make_unique<CADCManager>(&store);
        devices->Load();
    }

    // Gives the control the keyboard focus (a step waits for it before typing).
    static void Focus(wxWindow* dialog, int id) { dialog->FindWindow(id)->SetFocus(); }
    static bool HasFocus(wxWindow* dialog, int id) { return wxWindow::FindFocus() == dialog->FindWindow(id); }

    CSettingsStore store{m_dir.File("devices.conf"), true};
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<Host> host;
    std::unique_ptr<CADCManager> devices;
    CMainFrame* frame = nullptr;

private:
    std::vector<int> m_savedOptions;
};
