// The dosing-valve controller's settings sheet in a real X display, driven
// by simulated input: its pages and check box, what OK writes into a
// connected controller and what Cancel leaves; and the main road from
// adding the controller in the device dialog, connecting it and opening its
// settings from its toolbar to finding it again after a restart.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/CommandIds.h"
#include "gui/DeviceRoad.h"
#include "gui/UiScript.h"
#include "helpers/FakeInstrument.h"
#include "helpers/KindScope.h"
#include "samplers/valves/KranValco.h"
#include "samplers/valves/ui/KranValcoSettings.h"

namespace {

class KranValcoWindows : public DeviceRoadTest<> {
protected:
    void SetUp() override {
        DeviceRoadTest::SetUp();
        InstallKranValcoWindows();
        // The valves behind COM1: "CW" and "CC" turn valve 0 (or the
        // addressed one), "CP" answers where it stands.
        valves.Script().SetFraming(CPeerScript::Lines("\r"));
        valves.Script().Add({.when = [](std::string_view) { return true; },
                             .answer = [this](std::string_view r) { return Answer(r); }});
        StorePort("COM1", valves.Path());
    }

    std::string Answer(std::string_view request) {
        std::lock_guard<std::mutex> guard(m_lock);
        int address = 0;
        if (request.size() == 4) {
            address = request[0] - '0';
            request.remove_prefix(1);
        }
        if (address < 0 || address > 9) return {};
        if (request == "CW\r") m_positions[address] = 0;
        if (request == "CC\r") m_positions[address] = 1;
        if (request != "CP\r") return {};
        const std::string line = std::string("Position is \"") + static_cast<char>('A' + m_positions[address]) + "\"\r";
        return m_several ? std::to_string(address) + " " + line : line;
    }
    // A controller of the list with that many valves, on COM1.
    KranValco* AddController(const char* count) {
        auto* kran = dynamic_cast<KranValco*>(devices->AddDevice(DeviceKranValco));
        EXPECT_NE(kran, nullptr);
        kran->SetDopParam(U(count));
        kran->SetComPort(0);
        Prepare(*kran);
        return kran;
    }
    void Prepare(KranValco& kran) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_several = kran.GetValveCount() > 1;
        // Replies are never late here, however busy the machine.
        kran.SetTimings({50, 3600000});
    }
    // The sheet, once it is on the screen with the keyboard focus in it,
    // its OK and Cancel where GTK has placed them, and has stayed where it
    // is since it was last looked at (clicks before then may miss).
    static KranValcoSettings* ShownSheet() {
        static wxRect last;
        KranValcoSettings* sheet = FindShown<KranValcoSettings>();
        wxWindow* focus = wxWindow::FindFocus();
        if (!sheet || !focus || wxGetTopLevelParent(focus) != sheet || !IsInPlace(sheet->FindWindow(wxID_OK)) ||
            !IsInPlace(sheet->FindWindow(wxID_CANCEL))) {
            last = wxRect();
            return nullptr;
        }
        const wxRect place = sheet->GetScreenRect();
        const bool settled = place == last;
        last = place;
        return settled ? sheet : nullptr;
    }
    // Opens the controller's settings and takes the steps in the sheet, one
    // after another, each when its condition holds; the last one closes it.
    using SheetStep = std::pair<std::function<bool(KranValcoSettings&)>, std::function<void(KranValcoSettings&)>>;
    static void InSheet(KranValco& kran, const std::vector<SheetStep>& steps, std::function<void()> open = {}) {
        CUiScript script;
        for (const SheetStep& step : steps)
            script.Then(
                [&step] {
                    KranValcoSettings* sheet = ShownSheet();
                    return sheet && (!step.first || step.first(*sheet));
                },
                [&step] { step.second(*ShownSheet()); }, "a step in the sheet");
        script.Then([] { return FindShown<KranValcoSettings>() == nullptr; }, [] {}, "closed");
        script.Run([&] {
            if (open)
                open();
            else
                kran.ShowSettings();
        });
    }
    static wxWindow* Control(KranValcoSettings& sheet, int page, int id) {
        return sheet.GetPages().at(static_cast<size_t>(page))->FindWindow(id);
    }
    // The steps that type the text into an edit of a page in place of what
    // it holds, as a user does: the edit takes the focus, then the keys.
    static std::vector<SheetStep> Retype(int page, int id, const char* text) {
        return {{{},
                 [=](KranValcoSettings& sheet) {
                     sheet.GetBookCtrl()->SetSelection(static_cast<size_t>(page));
                     Control(sheet, page, id)->SetFocus();
                 }},
                {[=](KranValcoSettings& sheet) { return wxWindow::FindFocus() == Control(sheet, page, id); },
                 [=](KranValcoSettings& sheet) {
                     wxStaticCast(Control(sheet, page, id), wxTextCtrl)->SelectAll();
                     wxUIActionSimulator().Text(text);
                 }},
                {[=](KranValcoSettings& sheet) { return Typed(sheet, page, id) == U(text); }, [](KranValcoSettings&) {}}};
    }
    // The steps that press the space bar on a control, as a user does who
    // tabs to a check box or radio button: it takes the focus, then the key.
    static std::vector<SheetStep> Press(std::function<wxWindow*(KranValcoSettings&)> control) {
        return {{{}, [=](KranValcoSettings& sheet) { control(sheet)->SetFocus(); }},
                {[=](KranValcoSettings& sheet) { return wxWindow::FindFocus() == control(sheet); },
                 [](KranValcoSettings&) { wxUIActionSimulator().Char(WXK_SPACE); }}};
    }
    static std::vector<SheetStep> Join(std::vector<std::vector<SheetStep>> parts) {
        std::vector<SheetStep> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    static wxString Typed(KranValcoSettings& sheet, int page, int id) {
        return wxStaticCast(Control(sheet, page, id), wxTextCtrl)->GetValue();
    }
    KranValco::KranValcoConfig Config(KranValco& kran, int valve) {
        KranValco::KranValcoConfig c;
        kran.WithConfig([&](bool&, std::vector<KranValco::KranValcoConfig>& v) { c = v.at(static_cast<size_t>(valve)); });
        return c;
    }

    CKindScope kind{{DeviceKranValco, U("Кран Валко"), false, [] { return std::make_unique<KranValco>(); }}};
    CFakeInstrument valves;

private:
    std::mutex m_lock;
    int m_positions[10] = {};
    bool m_several = false;
};

TEST_F(KranValcoWindows, APagePerValveAndTheCheckBoxLeftOfOk) {
    KranValco* kran = AddController("3");
    kran->SetAutoWork(true);
    std::vector<wxString> titles;
    wxRect box, ok;
    bool checked = false, apply = true;
    InSheet(*kran, {{{}, [&](KranValcoSettings& sheet) {
        wxBookCtrlBase* book = sheet.GetBookCtrl();
        for (size_t i = 0; i < book->GetPageCount(); ++i) titles.push_back(book->GetPageText(i));
        auto* check = wxStaticCast(sheet.FindWindow(KranValcoSettings::AutoWorkId()), wxCheckBox);
        box = check->GetRect();
        ok = sheet.FindWindow(wxID_OK)->GetRect();
        checked = check->GetValue();
        apply = sheet.FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled();
        EXPECT_EQ(check->GetLabel(), U("Автономная работа"));
        EXPECT_EQ(sheet.GetTitle(), U("Настройки кранов Валко"));
        EXPECT_EQ(sheet.FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
        ClickOn(sheet.FindWindow(wxID_CANCEL));
    }}});
    EXPECT_EQ(titles, (std::vector<wxString>{U("Кран 1"), U("Кран 2"), U("Кран 3")}));
    EXPECT_LT(box.GetRight(), ok.GetLeft());
    EXPECT_LT(box.GetTop(), ok.GetBottom());
    EXPECT_GT(box.GetBottom(), ok.GetTop());
    EXPECT_TRUE(checked);
    EXPECT_FALSE(apply);
}

TEST_F(KranValcoWindows, OkWritesTheValvesAndANewStartPositionIsDrivenTo) {
    KranValco* kran = AddController("1");
    ASSERT_EQ(kran->Connect(), ConnectOk);
    ASSERT_TRUE(valves.WaitForReceived("CW\rCP\r"));
    ASSERT_TRUE(PumpUntil([&] { return kran->GetValveState(0).nCurrent == 0; }));

    // Only the times change: the valve stays where it is.
    InSheet(*kran, Join({Retype(0, KranValcoMain::IDC_TIME1, "0.25"), Retype(0, KranValcoMain::IDC_TIME2, "-1"),
                         {{{}, [](KranValcoSettings& sheet) {
                               EXPECT_TRUE(sheet.IsModified());
                               ClickOn(sheet.FindWindow(wxID_OK));
                           }}}}));
    KranValco::KranValcoConfig c = Config(*kran, 0);
    EXPECT_EQ(c.Time1, 0.25);
    EXPECT_EQ(c.Time2, -1.0);  // no range checks
    EXPECT_TRUE(c.bStartApplied);

    // The start position changes: the controller turns the valve at its next pass.
    auto second = [](KranValcoSettings& sheet) {
        return wxStaticCast(Control(sheet, 0, KranValcoMain::IDC_POSITION2), wxRadioButton);
    };
    InSheet(*kran, Join({Press(second), {{[&](KranValcoSettings& sheet) { return second(sheet)->GetValue(); },
                                          [](KranValcoSettings& sheet) { ClickOn(sheet.FindWindow(wxID_OK)); }}}}));
    EXPECT_EQ(Config(*kran, 0).Position, 1);
    ASSERT_TRUE(PumpUntil([&] { return kran->GetValveState(0).nCurrent == 1; }));
    // (The first "CP" is the connection's question to the valve.)
    EXPECT_EQ(valves.Received(), "CP\rCW\rCP\rCC\rCP\r");
}

TEST_F(KranValcoWindows, CancelLeavesTheControllerAsItWas) {
    KranValco* kran = AddController("2");
    kran->WithConfig([](bool&, std::vector<KranValco::KranValcoConfig>& v) { v[1].Time1 = 3.5; });
    auto check = [](KranValcoSettings& sheet) {
        return wxStaticCast(sheet.FindWindow(KranValcoSettings::AutoWorkId()), wxCheckBox);
    };
    InSheet(*kran, Join({Press(check), {{[&](KranValcoSettings& sheet) { return check(sheet)->GetValue(); },
                     [](KranValcoSettings& sheet) {
                         EXPECT_TRUE(sheet.IsModified());
                         sheet.GetBookCtrl()->SetSelection(1);
                         EXPECT_EQ(Typed(sheet, 1, KranValcoMain::IDC_TIME1), "3.5");
                         ClickOn(sheet.FindWindow(wxID_CANCEL));
                     }}}}));
    EXPECT_FALSE(kran->GetAutoWork());
    EXPECT_EQ(Config(*kran, 1).Time1, 3.5);
}

TEST_F(KranValcoWindows, AddTheControllerConnectItAndFindItsValvesAfterARestart) {
    Open();

    // "Кран Валко" through the device list's "&Добавить" and the device dialog, with three valves.
    auto* kran = AddThroughTheDialogs<KranValco>(U("Кран Валко"), "3");
    ASSERT_NE(kran, nullptr);
    EXPECT_EQ(kran->GetComPort(), 0);
    EXPECT_EQ(kran->GetValveCount(), 3);
    Prepare(*kran);
    ASSERT_EQ(frame->GetDeviceToolBars().size(), 1u);

    // Connected from its toolbar: each valve is sent to its start position.
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return kran->IsConnected(); }));
    ASSERT_TRUE(valves.WaitForReceived("0CW\r0CP\r1CW\r1CP\r2CW\r2CP\r"));
    ASSERT_TRUE(PumpUntil([&] { return kran->GetValveState(2).nCurrent == 0; }));

    // Its settings button opens the sheet: three pages; valve 1 gets its times.
    size_t pages = 0;
    InSheet(*kran,
            Join({{{{}, [&](KranValcoSettings& sheet) { pages = sheet.GetBookCtrl()->GetPageCount(); }}},
                  Retype(1, KranValcoMain::IDC_TIME1, "0.5"), Retype(1, KranValcoMain::IDC_TIME2, "1.75"),
                  {{{}, [](KranValcoSettings& sheet) { ClickOn(sheet.FindWindow(wxID_OK)); }}}}),
            [&] { ClickTool(0, cmd::ID_DEVICE_SETTINGS); });
    EXPECT_EQ(pages, 3u);
    EXPECT_EQ(Config(*kran, 1).Time1, 0.5);
    EXPECT_EQ(Config(*kran, 1).Time2, 1.75);

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return !kran->IsConnected(); }));

    // The program ends and starts again.
    RestartProgram();
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    kran = dynamic_cast<KranValco*>(devices->GetDevice(0));
    ASSERT_NE(kran, nullptr);
    EXPECT_EQ(kran->GetValveCount(), 3);
    EXPECT_EQ(kran->GetComPort(), 0);
    EXPECT_EQ(Config(*kran, 1).Time1, 0.5);
    EXPECT_EQ(Config(*kran, 1).Time2, 1.75);
}

}  // namespace
