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
#include "samplers/ht3100a/HT3100A.h"

namespace {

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
            text = textfit::TextWidth(list, shown, list->GetFont());
            ClickOn(dialog->FindWindow(wxID_CANCEL));
        },
        "the device list");
    script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_EQ(shown, address);
    // The column holds the address with the list's margins, and the list
    // shows every column without scrolling.
    EXPECT_GE(column, text + 8);
    EXPECT_LE(columns, room);
}

TEST_F(DeviceListWindows, RenameWaitsForADevice) {
    devices->AddDevice(DeviceDemo)->SetName(U("Стенд"));
    Open();
    CConnectionDlg* dialog = nullptr;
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
    again.Then([&] { return (dialog = FindShown<CConnectionDlg>()) != nullptr; },
               [&] {
                   renameWithout = Enabled(dialog, CConnectionDlg::IDC_RENAME);
                   ClickOn(dialog->FindWindow(wxID_CANCEL));
               },
               "the empty list");
    again.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_FALSE(renameWithout);
}

}  // namespace
