// The HT3100A settings sheet in real windows over a driver connected to a
// sampler played on a loopback TCP peer: the list's columns by the vial
// options, the series count hidden with its box, names edited in place or
// in the vial dialog with the methods of the methods folder, the buttons
// by run state and the status timer.
#include <gtest/gtest.h>

#include <atomic>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/DeviceKind.h"
#include "gui/Screenshot.h"
#include "gui/UiScript.h"
#include "helpers/KindScope.h"
#include "helpers/LoopbackPeer.h"
#include "helpers/TempDir.h"
#include "samplers/SamplerTest.h"
#include "samplers/ht3100a/ui/HT3100ASettings.h"

namespace {

using sampler_test::CommandOf;

// The sampler: waiting in mode 0, a tray of 40 vials; the first takes (6)
// it is allowed answer in the injection mode 40.
struct CSampler {
    // Injections the sampler may still report. At the default 0 every command 6 is answered in
    // mode 0; a test that needs an injection sets the count before it opens the sheet.
    std::atomic<int> injections{0};

    // Only commands 3 and 17 carry data; any other command gets an empty frame with its own
    // number, so the driver still has an answer to each request.
    std::string Answer(std::string_view request) {
        const int command = CommandOf(request);
        std::vector<int> data;
        if (command == 3) data = {5, 1, 'H', 'T', '3', '1', 'A'};
        if (command == 17) data = {1, 0, 2, 0, 0, 0, 0, 0, 0x40};
        int mode = 0;
        // With injections at 1 the first command 6 takes it and gets mode 40; the next one finds 0
        // and gets mode 0 again.
        if (command == 6 && injections > 0) {
            --injections;
            mode = 40;
        }
        return sampler_test::Frame(command, 0, mode, data, false);
    }
};

// Joins the played sampler, the driver and the sheet. The order of the members matters: an object
// handed to another by address is declared before it, and destruction runs the other way round.
class HT3100ASheetWindows : public testing::Test {
protected:
    void SetUp() override {
        // The program's settings are not the fixture's own, so the values changed by the tests are
        // kept here and put back in TearDown.
        m_savedProcessor = GetProgrammSetup().GetProcessor();
        m_savedMethods = GetProgrammSetup().GetMethodPath();
        GetProgrammSetup().SetProcessor(ProgrammSetup::kMaxProcessor);
        // The answers are in place before Connect, which already talks to the sampler.
        sampler_test::AnswerBy(peer.Script(), "\r", play);
        // The order of the two AddDevice calls fixes the indexes: the sampler is device 0 and the
        // demo instrument device 1, which the run tests use as DeviceIndex.
        driver = dynamic_cast<HT3100A*>(devices.AddDevice(DeviceHT3100A));
        ASSERT_NE(driver, nullptr);
        devices.AddDevice(DeviceDemo)->SetName(U("Хроматограф"));
        driver->SetDopParam(CLoopbackPeer::kAddress);
        driver->SetTcpPort(peer.Port());
        ASSERT_EQ(driver->Connect(), ConnectOk);
        // A successful Connect is not enough: the idle state and the tray size come from later
        // answers, so events are pumped until both are known. The scripts count on 40 rows.
        ASSERT_TRUE(PumpUntil([&] { return driver->GetRunState() == 1 && driver->GetSampleCount() == 40; }));
        // Sample indexes start at 0 and names at 1: index 4 is "Проба 5". Only the first ten vials
        // are named.
        for (int i = 0; i < 10; ++i) driver->SetSampleName(i, wxString::Format(U("Проба %d"), i + 1));
    }
    void TearDown() override {
        // The peer is declared after the devices and so destroyed before them; disconnecting here
        // ends the link while the peer still exists. The loop goes by the real count because
        // TearDown also runs when an ASSERT stops SetUp halfway.
        for (int d = 0; d < devices.GetDeviceCount(); ++d) devices.GetDevice(d)->Disconnect();
        GetProgrammSetup().SetProcessor(m_savedProcessor);
        GetProgrammSetup().SetMethodPath(m_savedMethods);
    }

    int RunSheet(CUiScript& script) {
        // Stays -1 if the sheet never returns a result, so a comparison with wxID_OK or
        // wxID_CANCEL fails.
        int result = -1;
        script.Run([&] {
            HT3100ASettings sheet(nullptr);
            // The sheet lives on the stack of this lambda. The member points at it only during the
            // modal loop, where the script's steps run, and is null again before the sheet is
            // destroyed.
            this->sheet = &sheet;
            result = sheet.DoModalForDevice(driver);
            this->sheet = nullptr;
        });
        return result;
    }
    // Shown and laid out in its own size (the main page in front): clicks land where aimed.
    bool Shown() const { return sheet && sheet->IsShown() && IsInPlace(ListRowsArea(sheet->MainPage().List())); }
    // This helper and those below use the sheet without a null check, so the first condition of
    // each script begins with Shown() and && holds back the rest until the sheet is there.
    wxWindow* Main() const { return &sheet->MainPage(); }
    wxWindow* Page(int n) const { return sheet->GetBookCtrl()->GetPage(static_cast<size_t>(n)); }
    bool OnPage(int n) const { return sheet->GetBookCtrl()->GetSelection() == n; }
    wxListCtrl* List() const { return sheet->MainPage().List(); }
    // The simulated click only queues input; the page changes once the event is handled, so a
    // script waits for OnPage in its next step.
    void ClickTab(int page) const {
        wxUIActionSimulator sim;
        sim.MouseMove(TabPoint(sheet->GetBookCtrl(), page));
        sim.MouseClick();
    }
    // The titles of the list's columns.
    std::vector<wxString> Columns() const {
        std::vector<wxString> all;
        for (int c = 0; c < List()->GetColumnCount(); ++c) {
            wxListItem item;
            // GetColumn fills in only the fields named by the mask; without it the text would stay
            // empty.
            item.SetMask(wxLIST_MASK_TEXT);
            List()->GetColumn(c, item);
            all.push_back(item.GetText());
        }
        return all;
    }
    // A click (or two) at x in the row.
    void ClickRow(int row, int x, bool twice = false) {
        // Outwaits the system's double-click time, so that this click is not joined to the one
        // before. A metric of 500 gives 600 ms; an unknown one, -1, gives 300 ms.
        wxMilliSleep(std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 200) + 100);
        ClickOn(List(), ListRowPoint(List(), row, x), twice);
    }
    // The id must belong to a control of the main page, as the window found is used unchecked.
    bool Enabled(int id) const { return Main()->FindWindow(id)->IsEnabled(); }

    TempDir m_dir;
    CSettingsStore store{m_dir.File("devices.conf"), true};
    CKindScope kind{{DeviceHT3100A, U("Дозатор HT3100A"), false, [] { return std::make_unique<HT3100A>(); }}};
    sampler_test::CSamplerManager devices{&store};
    CLoopbackPeer peer;
    CSampler play;
    HT3100A* driver = nullptr;
    // Null except while RunSheet has the sheet open.
    HT3100ASettings* sheet = nullptr;
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};

private:
    int m_savedProcessor = 0;
    wxString m_savedMethods;
};

using ColumnList = std::vector<wxString>;

TEST_F(HT3100ASheetWindows, TheColumnsFollowTheVialOptionsAndTheSeriesCountHidesWithItsBox) {
    CUiScript script;
    // Each step is a condition to wait for, an action and a label. An action sends input, and the
    // condition of the next step waits for its effect.
    script
        .Then([&] { return Shown() && List()->GetItemCount() == 40; },
              [&] {
                  SaveScreenshot(sheet, "ht3100a_main");
                  EXPECT_EQ(sheet->GetTitle(), U("Настройки дозатора HT3100A"));
                  EXPECT_EQ(Columns(), (ColumnList{U("Проба"), U("Виала")}));
                  EXPECT_EQ(List()->GetColumnWidth(0), 360);
                  // Rows count from 0 and vials from 1, so row 4 shows vial 5.
                  EXPECT_EQ(List()->GetItemText(4, 1), "5");
                  ClickTab(1);
              },
              "open")
        .Then([&] { return OnPage(1); },
              [&] {
                  SaveScreenshot(sheet, "ht3100a_setup1");
                  EXPECT_TRUE(Page(1)->FindWindow(IDC_HT300_REPEAT)->IsShown());
                  EXPECT_TRUE(Page(1)->FindWindow(IDC_HT300_REPEAT_LABEL)->IsShown());
                  // The series count hides on the click itself: the next step waits for that
                  // before Apply is pressed.
                  ClickOn(Page(1)->FindWindow(IDC_HT3100A_VARIOUS_REPEAT));
              },
              "first setup page")
        .Then([&] { return !Page(1)->FindWindow(IDC_HT300_REPEAT)->IsShown(); },
              [&] {
                  EXPECT_FALSE(Page(1)->FindWindow(IDC_HT300_REPEAT_LABEL)->IsShown());
                  // Nothing else on the page is awaited after this click, so the next condition
                  // reads the box itself; Apply pressed too early would miss the option.
                  ClickOn(Page(1)->FindWindow(IDC_HT3100A_VARIOUS_METHOD));
              },
              "the series count hidden")
        .Then([&] { return wxStaticCast(Page(1)->FindWindow(IDC_HT3100A_VARIOUS_METHOD), wxCheckBox)->GetValue(); },
              [&] { ClickOn(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)); }, "own method")
        .Then([&] { return driver->GetUserConfig()->VariousMethod; }, [&] { ClickTab(2); }, "applied")
        .Then([&] { return OnPage(2); },
              [&] {
                  SaveScreenshot(sheet, "ht3100a_setup2");
                  EXPECT_FALSE(Page(2)->FindWindow(IDC_HT300_WASH_MODE)->IsShown());
                  ClickTab(0);
              },
              "second page")
        .Then([&] { return OnPage(0) && List()->GetColumnCount() == 4; },
              [&] {
                  EXPECT_EQ(Columns(), (ColumnList{U("Проба"), U("Виала"), U("Серия"), U("Метод")}));
                  // The name column gives up 145 of its 360 to make room for the two new columns.
                  EXPECT_EQ(List()->GetColumnWidth(0), 215);
                  EXPECT_EQ(List()->GetColumnWidth(3), 100);
                  EXPECT_EQ(List()->GetItemText(0, 2), "1");
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "both options");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
    // Cancel closes the sheet but does not take back what Apply has stored.
    EXPECT_TRUE(driver->GetUserConfig()->VariousRepeat);
}

TEST_F(HT3100ASheetWindows, ADoubleClickEditsTheNameOrWithAnOptionOpensTheVialDialog) {
    // The methods folder: two method files, a folder named like one and another file.
    const wxString methods = m_dir.File("methods");
    ASSERT_TRUE(wxFileName::Mkdir(methods));
    GetProgrammSetup().SetMethodPath(methods);
    // Created out of alphabetical order and with one extension in capitals: the dialog must list
    // "Азот" before "Быстрый", both without extension, and leave out notes.txt. Each temporary
    // wxFFile closes its file at the end of the statement.
    for (const char* name : {"Быстрый.mtd", "Азот.MTD", "notes.txt"}) wxFFile(methods + "/" + U(name), "w").Write("x");
    // The name matches a method file, so only a check for folders keeps it out of the list.
    ASSERT_TRUE(wxFileName::Mkdir(methods + "/" + U("Папка.mtd")));

    CUiScript script;
    script
        .Then([&] { return Shown() && List()->GetItemCount() == 40 && ListRowInSight(List(), 2, 60); },
              [&] { ClickRow(2, 60, true); }, "open")
        .Then([&] { return List()->GetEditControl() != nullptr; },
              [&] {
                  // Selected text is replaced by typing; otherwise the new name would be mixed
                  // with "Проба 3".
                  List()->GetEditControl()->SelectAll();
                  wxUIActionSimulator sim;
                  sim.Text("Blank 3");
                  sim.Char(WXK_RETURN);
              },
              "the name's editor")
        .Then([&] { return driver->GetSample(2).name == "Blank 3" && List()->GetItemText(2, 0) == "Blank 3"; },
              [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "renamed");
    EXPECT_EQ(RunSheet(script), wxID_OK);

    // Set directly in the configuration between the two sheets, so the second one opens with the
    // option on and the same double click leads to the dialog.
    driver->GetUserConfig()->VariousMethod = true;
    // Looked up afresh at each call, since the dialog comes and goes during the script; null means
    // none is shown.
    auto dialog = [] { return FindShown<DlgHT3100AOneSample>(); };
    CUiScript vial;
    vial.Then([&] { return Shown() && List()->GetItemCount() == 40 && ListRowInSight(List(), 4, 60); },
              [&] { ClickRow(4, 60, true); }, "open")
        .Then([&] { return dialog() != nullptr; },
              [&] {
                  SaveScreenshot(dialog(), "ht3100a_vial");
                  EXPECT_EQ(dialog()->GetTitle(), U("Настройка виал"));
                  EXPECT_EQ(wxStaticCast(dialog()->FindWindow(DlgHT3100AOneSample::IDC_VIAL), wxStaticText)->GetLabel(),
                            U("Виала 5"));
                  // No step ticks this box: it is already set when the dialog opens, so OK puts
                  // the vial in work.
                  EXPECT_TRUE(
                      wxStaticCast(dialog()->FindWindow(DlgHT3100AOneSample::IDC_IN_WORK), wxCheckBox)->GetValue());
                  EXPECT_TRUE(dialog()->FindWindow(DlgHT3100AOneSample::IDC_METHOD)->IsShown());
                  EXPECT_FALSE(dialog()->FindWindow(DlgHT3100AOneSample::IDC_REPEAT)->IsShown());
                  auto* combo = wxStaticCast(dialog()->FindWindow(DlgHT3100AOneSample::IDC_METHOD), wxComboBox);
                  const wxArrayString titles = combo->GetStrings();
                  EXPECT_EQ(std::vector<wxString>(titles.begin(), titles.end()),
                            (std::vector<wxString>{U("Азот"), U("Быстрый")}));
                  combo->SetFocus();
                  combo->SelectAll();
                  // "Slow" is not among the titles listed, which shows that a method may also be
                  // typed freely.
                  wxUIActionSimulator().Text("Slow");
              },
              "the vial dialog")
        .Then([&] {
                  // Keystrokes arrive one by one; OK waits until the whole word is in the box.
                  return wxStaticCast(dialog()->FindWindow(DlgHT3100AOneSample::IDC_METHOD), wxComboBox)->GetValue() ==
                         "Slow";
              },
              [&] { ClickOn(dialog()->FindWindow(wxID_OK)); }, "a method typed")
        .Then([&] { return dialog() == nullptr && driver->IsSampleInWork(4); },
              [&] {
                  EXPECT_EQ(driver->GetSample(4).method, "Slow");
                  EXPECT_EQ(driver->GetSample(4).name, U("Проба 5"));
                  // The method is column 2 here because the series option is off; with both
                  // options on it is column 3.
                  EXPECT_EQ(List()->GetItemText(4, 2), "Slow");
                  EXPECT_TRUE(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled());
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "vial 5 in work");
    EXPECT_EQ(RunSheet(vial), wxID_CANCEL);
    // The vial dialog's OK wrote to the driver at once, so cancelling the sheet leaves vial 5 in
    // work.
    EXPECT_TRUE(driver->IsSampleInWork(4));
}

TEST_F(HT3100ASheetWindows, StartWaitsForTheIdleStateAndTheStatusTimerRunsWhileTheMainPageIsInFront) {
    // Replaces the value from SetUp before the sheet opens; the timer period of 1758 is checked
    // under this setting.
    GetProgrammSetup().SetProcessor(3);
    // The series is recorded by the instrument of the list, connected.
    ASSERT_EQ(devices.GetDevice(1)->Connect(), ConnectOk);
    driver->GetUserConfig()->DeviceIndex = 1;
    CUiScript script;
    script
        .Then([&] { return Shown() && sheet->MainPage().IsTimerRunning() && ListRowInSight(List(), 6); },
              [&] {
                  EXPECT_EQ(sheet->MainPage().TimerPeriod(), 1758);
                  EXPECT_TRUE(Enabled(HT3100AMain::IDC_START));
                  EXPECT_FALSE(Enabled(HT3100AMain::IDC_STOP));
                  EXPECT_EQ(wxStaticCast(Main()->FindWindow(HT3100AMain::IDC_VIAL), wxStaticText)->GetLabel(),
                            U("Виала 1, Проба 1"));
                  // A single click near the row's left edge, at x 10, toggles the mark of vial 7,
                  // while the name tests click at x 60.
                  ClickRow(6, 10);
              },
              "open")
        .Then([&] { return driver->IsSampleInWork(6); },
              [&] { ClickOn(Main()->FindWindow(HT3100AMain::IDC_START)); }, "vial 7 marked")
        .Then([&] { return driver->GetRunState() != 1 && !Enabled(HT3100AMain::IDC_START); },
              [&] {
                  EXPECT_TRUE(Enabled(HT3100AMain::IDC_STOP));
                  // No injections are allowed in this test, so command 6 keeps getting mode 0 and
                  // the run is ended by Stop.
                  ClickOn(Main()->FindWindow(HT3100AMain::IDC_STOP));
              },
              "started")
        .Then([&] { return driver->GetRunState() == 1 && Enabled(HT3100AMain::IDC_START); }, [&] { ClickTab(1); },
              "stopped")
        .Then([&] { return OnPage(1); },
              [&] {
                  EXPECT_FALSE(sheet->MainPage().IsTimerRunning());
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "setup page");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
}

TEST_F(HT3100ASheetWindows, AVialInjectedWhileTheRunStaysOnItLosesItsIconWithinOneTimerPeriod) {
    // Two injections a vial: the first clears the mark, the run stays on the
    // vial and waits for its second injection, which never comes.
    auto* linked = dynamic_cast<CTestDevice*>(devices.GetDevice(1));
    ASSERT_NE(linked, nullptr);
    ASSERT_EQ(linked->Connect(), ConnectOk);
    driver->GetUserConfig()->DeviceIndex = 1;
    driver->GetUserConfig()->Repeat = 2;
    driver->SetSampleInWork(2, true);
    // One injection for a vial that needs two: the first command 6 is answered in mode 40, all
    // later ones in mode 0, which holds the run on row 2.
    play.injections = 1;
    // Reads the image from the list control, so the test sees what the row shows and not what the
    // driver knows.
    const auto icon = [&](int row) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        List()->GetItem(item);
        return item.GetImage();
    };
    // If the mark goes at tick 5, unmarkedAt is 5 and the icon is checked from tick 6 on, after
    // one more timer event.
    int ticks = 0, unmarkedAt = -1;
    // The click on Start is the sheet's first input: it goes once the X
    // server has the pointer over the button (a sheet shown a moment ago
    // may not be mapped yet, and a click then would be lost).
    bool overStart = false;
    // A lambda and not a pointer, because the sheet does not exist yet when this line runs.
    const auto start = [&] { return Main()->FindWindow(HT3100AMain::IDC_START); };
    CUiScript script;
    script
        .Then([&] { return Shown() && sheet->MainPage().IsTimerRunning(); },
              [&] {
                  Main()->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
                      ++ticks;
                      // Passes the event on to the page's own handler; without it the status would
                      // not be refreshed and the icon would stay.
                      event.Skip();
                  });
                  EXPECT_EQ(icon(2), HT3100AMain::kIconInWork);
                  start()->Bind(wxEVT_ENTER_WINDOW, [&](wxMouseEvent& event) {
                      overStart = true;
                      event.Skip();
                  });
              },
              "open")
        .Then(
            [&] {
                // Repeated at each check of the condition until the enter event arrives, so a move
                // lost before the window was mapped does no harm.
                if (!overStart)
                    wxUIActionSimulator().MouseMove(start()->ClientToScreen(wxPoint(start()->GetClientSize().x / 2,
                                                                                    start()->GetClientSize().y / 2)));
                return overStart && start()->IsEnabled();
            },
            [&] { ClickOn(start()); }, "the pointer on Start")
        .Then([&] { return !driver->IsSampleInWork(2); }, [&] { unmarkedAt = ticks; }, "injected")
        .Then([&] { return ticks > unmarkedAt; },
              [&] {
                  // Still at row 2 and waiting for injection 2: the vial has not changed, so the
                  // icon had to be refreshed without a move to another vial.
                  EXPECT_EQ(driver->GetSamplePosition(), 2);
                  EXPECT_EQ(driver->GetInjectionNumber(), 2);
                  EXPECT_EQ(icon(2), HT3100AMain::kIconIdle);
                  // The run would wait for its second injection without end, so it is stopped and
                  // the idle state awaited before the sheet closes.
                  ClickOn(Main()->FindWindow(HT3100AMain::IDC_STOP));
              },
              "one period on")
        .Then([&] { return driver->GetRunState() == 1; }, [&] { ClickOn(sheet->FindWindow(wxID_CANCEL)); },
              "stopped");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
}

}  // namespace
