// The HT300/HT310L settings sheet in real windows over drivers of the
// device list, one connected to a sampler played on a pseudo-terminal: the
// channel rows, OK and Apply with good and bad values, the sample list's
// marks and names, the buttons and the status timer.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "gui/Screenshot.h"
#include "gui/UiScript.h"
#include "helpers/KindScope.h"
#include "helpers/TempDir.h"
#include "samplers/SamplerTest.h"
#include "samplers/ht300/ui/HT300Settings.h"

namespace {

using sampler_test::CommandOf;
using sampler_test::Frame;

// The sampler: waiting in mode 0 with a 10 ul syringe and a tray of 10
// vials; a silent one answers nothing.
struct CSampler {
    // Flipped by a script step while a test is running. From then on Answer returns an empty
    // string for every request. The atomic member also makes the struct non-copyable, so the
    // script has to work on the fixture's own `play` for the flip to take effect.
    std::atomic<bool> silent{false};
    // Every command gets a well-formed frame while the sampler is not silent. Commands 3 and 17
    // carry data, and any other is answered with its own number and an empty data part.
    std::string Answer(std::string_view request) {
        if (silent) return std::string();
        const int command = CommandOf(request);
        std::vector<int> data;
        if (command == 3) data = {5, 1, 'H', 'T', '3', '0', '0'};
        // SetUp waits for run state 1 and ten samples, and several tests rely on that count, so a
        // change to these bytes has to be checked against both.
        if (command == 17) data = {1, 0, 9, 0, 0, 0, 0, 0, 0x10};
        return Frame(command, 0, 0, data, false);
    }
};

// Each test gets a fresh device list with a connected HT300 first and a demo device second. A test
// builds a CUiScript of steps, each with a condition to wait for, an action and a label, and hands
// it to RunSheet, which shows the sheet modally while the script drives it. What the sheet stored
// is checked on the driver after RunSheet returns.
class HT300SheetWindows : public testing::Test {
protected:
    // The order matters: the port name must be in the store and the answering script installed
    // before Connect, because connecting opens port 2 and talks to the sampler at once.
    void SetUp() override {
        // Saved before any assertion can end SetUp early, since TearDown runs even then and puts
        // this value back.
        m_savedProcessor = GetProgrammSetup().GetProcessor();
        GetProgrammSetup().SetProcessor(ProgrammSetup::kMaxProcessor);
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        // Maps port 2 to the pseudo-terminal's path; the driver is given the same number by
        // SetComPort below.
        RegWriteString(key, CPortNames::PortName(2), wxString::FromUTF8(instrument.Path().c_str()));
        sampler_test::AnswerBy(instrument.Script(), "\r\n", play);
        driver = dynamic_cast<HT300*>(devices.AddDevice(DeviceHT300));
        ASSERT_NE(driver, nullptr);
        // The second device in the list, named so that the device choice on the first setup page
        // has a recognisable entry: "Прибор 2 (Хроматограф)".
        devices.AddDevice(DeviceDemo)->SetName(U("Хроматограф"));
        driver->SetComPort(2);
        ASSERT_EQ(driver->Connect(), ConnectOk);
        // A successful Connect is not enough to go on: events are pumped until the driver reports
        // its state and its ten samples, and only then are the samples named.
        ASSERT_TRUE(PumpUntil([&] { return driver->GetRunState() == 1 && driver->GetSampleCount() == 10; }));
        // Names count from 1 and indexes from 0, so index 0 is "Проба 1" and index 5 is "Проба 6".
        for (int i = 0; i < 10; ++i) driver->SetSampleName(i, wxString::Format(U("Проба %d"), i + 1));
    }
    // The devices are disconnected first, while the store, the instrument and the answering
    // sampler still exist. The loop also covers devices that a test added itself.
    void TearDown() override {
        for (int d = 0; d < devices.GetDeviceCount(); ++d) devices.GetDevice(d)->Disconnect();
        // The port names hold a pointer to the fixture's store, which is destroyed after this, so
        // the pointer must be cleared here.
        GetPortNames().SetSettings(nullptr);
        GetProgrammSetup().SetProcessor(m_savedProcessor);
    }

    // Blocks until the sheet closes and returns the button id that ended it, or -1 if the body
    // never got as far as showing it. `over` selects another driver than the fixture's. Each call
    // builds a new sheet, so a second call shows what the driver holds and not leftover edits.
    int RunSheet(CUiScript& script, HT300* over = nullptr) {
        int result = -1;
        script.Run([&] {
            HT300Settings sheet(nullptr);
            // The local variable hides the member, hence `this->`. The member is valid only during
            // the modal loop and goes back to null before the sheet is destroyed; the helpers
            // below may be used only from script steps.
            this->sheet = &sheet;
            result = sheet.DoModalForDevice(over ? over : driver);
            this->sheet = nullptr;
        });
        return result;
    }
    // Shown and laid out in its own size (the main page in front): clicks land where aimed.
    bool Shown() const { return sheet && sheet->IsShown() && IsInPlace(ListRowsArea(sheet->MainPage().List())); }
    wxWindow* Main() const { return &sheet->MainPage(); }
    // Page 0 is the main page with the sample list; pages 1 and 2 are the setup pages.
    wxWindow* Page(int n) const { return sheet->GetBookCtrl()->GetPage(static_cast<size_t>(n)); }
    bool OnPage(int n) const { return sheet->GetBookCtrl()->GetSelection() == n; }
    wxListCtrl* List() const { return sheet->MainPage().List(); }
    wxWindow* Control(int page, int id) const { return Page(page)->FindWindow(id); }
    // IsShown reports the control's own flag and ignores hidden parents, so a control on a page
    // that is not in front can still count as visible.
    bool Visible(int page, int id) const { return Control(page, id)->IsShown(); }
    wxString EditText(int page, int id) const { return wxStaticCast(Control(page, id), wxTextCtrl)->GetValue(); }
    // Only simulates the mouse. The page may change later, so the next step has to wait for OnPage
    // before it touches the page's controls.
    void ClickTab(int page) const {
        wxUIActionSimulator sim;
        sim.MouseMove(TabPoint(sheet->GetBookCtrl(), page));
        sim.MouseClick();
    }
    // Replaces the whole text, because everything is selected first. The pumping lets the focus
    // change settle before the keys are sent. The text may arrive after the return, so callers
    // wait for EditText to equal it in the next step's condition.
    void TypeInto(int page, int id, const char* text) {
        auto* edit = wxStaticCast(Control(page, id), wxTextCtrl);
        edit->SetFocus();
        edit->SelectAll();
        Pump(3);
        wxUIActionSimulator().Text(text);
    }
    // Chooses the text in the choice as a user does with the keyboard.
    void Choose(int page, int id, const char* text) {
        Control(page, id)->SetFocus();
        Pump(3);
        wxUIActionSimulator().Select(U(text));
    }
    wxString Chosen(int page, int id) const { return wxStaticCast(Control(page, id), wxChoice)->GetStringSelection(); }
    // A click (or two) at x in the row of the list, apart from the one before.
    void ClickRow(int row, int x, bool twice = false) {
        // Waits longer than the system's double-click time, so that two separate calls are not
        // joined into one double click. With 500 ms the pause is 600 ms; if the metric is
        // unavailable (-1), the floor of 200 gives 300 ms.
        wxMilliSleep(std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 200) + 100);
        ClickOn(List(), ListRowPoint(List(), row, x), twice);
    }
    // Asks for the image only, so no other field of the item is meaningful here.
    int Icon(int row) const {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        List()->GetItem(item);
        return item.GetImage();
    }
    // The configuration's block and choices, to see that nothing was written.
    std::vector<int> Written(HT300* of = nullptr) const {
        // Returns the parameter block's bytes followed by the choices as integers. Two such
        // vectors compare equal only if none of these values changed, which is how a refused OK or
        // Apply is checked.
        HT300UserConfig& c = *(of ? of : driver)->GetUserConfig();
        uint8_t block[HT300UserConfig::kBlockSize];
        c.GetParamBlock(block);
        std::vector<int> all(block, block + HT300UserConfig::kBlockSize);
        for (const int v : {c.DeviceIndex, int(c.StartChannelBits[0]), int(c.StartChannelBits[1]), c.Injectors,
                            c.Repeat, c.IntStandartVial, c.PredSolvent, c.PostSolvent, c.HandWashSolvent,
                            c.HandWashCount, int(c.HandWashUnits())})
            all.push_back(v);
        return all;
    }

    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the store's file, and the store before the device manager that keeps a pointer to it.
    TempDir m_dir;
    CSettingsStore store{m_dir.File("devices.conf"), true};
    CKindScope kind{{DeviceHT300, U("Дозатор HT300"), false, [] { return std::make_unique<HT300>(); }}};
    sampler_test::CSamplerManager devices{&store};
    CFakeInstrument instrument;
    CSampler play;
    HT300* driver = nullptr;
    // Null except while RunSheet shows a sheet; Shown tests it first, which makes it fit to be the
    // first condition of a script.
    HT300Settings* sheet = nullptr;
    // Collects the message boxes in order, so that tests can check their text, style and number
    // without a real dialog blocking the script.
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};

private:
    int m_savedProcessor = 0;
};

// Steps through near, far and both, checking that the channel rows follow the choice at once,
// without Apply. Cancel at the end must leave the stored Injectors at 0.
TEST_F(HT300SheetWindows, TheInjectorChoiceShowsTheChannelRowsOfItsInjectorsAtOnce) {
    CUiScript script;
    script.Then([&] { return Shown(); }, [&] { ClickTab(1); }, "open")
        .Then([&] { return OnPage(1); },
              [&] {
                  SaveScreenshot(sheet, "ht300_setup1");
                  EXPECT_EQ(sheet->GetTitle(), U("Настройки дозатора"));
                  EXPECT_EQ(sheet->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
                  EXPECT_EQ(Chosen(1, IDC_HT300_INJECTORS), U("Ближний"));
                  EXPECT_TRUE(Visible(1, IDC_HT300_NEAR_ROW));
                  EXPECT_FALSE(Visible(1, IDC_HT300_FAR_ROW));
                  // The control itself must be hidden, not just its row, since Visible looks at
                  // the control's own flag.
                  EXPECT_FALSE(Visible(1, IDC_HT300_FAR_CHANNEL1 + 3));
                  auto* choice = wxStaticCast(Control(1, IDC_HT300_DEVICE), wxChoice);
                  // A failed ASSERT leaves only this lambda, so the choice below would not be made
                  // and the next step's condition would not come true.
                  ASSERT_EQ(choice->GetCount(), 2u);
                  EXPECT_EQ(choice->GetString(1), U("Прибор 2 (Хроматограф)"));
                  Choose(1, IDC_HT300_INJECTORS, "Дальний");
              },
              "the first setup page")
        .Then([&] { return Chosen(1, IDC_HT300_INJECTORS) == U("Дальний"); },
              [&] {
                  EXPECT_FALSE(Visible(1, IDC_HT300_NEAR_ROW));
                  EXPECT_FALSE(Visible(1, IDC_HT300_NEAR_CHANNEL1));
                  EXPECT_TRUE(Visible(1, IDC_HT300_FAR_ROW));
                  EXPECT_TRUE(Visible(1, IDC_HT300_FAR_CHANNEL1 + 3));
                  // Changing the choice enables Apply, although nothing has been written to the
                  // driver yet.
                  EXPECT_TRUE(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled());
                  Choose(1, IDC_HT300_INJECTORS, "Оба");
              },
              "far")
        .Then([&] { return Chosen(1, IDC_HT300_INJECTORS) == U("Оба"); },
              [&] {
                  EXPECT_TRUE(Visible(1, IDC_HT300_NEAR_ROW));
                  EXPECT_TRUE(Visible(1, IDC_HT300_FAR_ROW));
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "both");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
    EXPECT_EQ(driver->GetUserConfig()->Injectors, 0);
}

// A valid dose on page 1 and a bad post-wash volume on page 2 are confirmed from page 0. The
// refusal must bring page 2 forward and write neither value. The bad text is then tried through
// Apply, and only good values get through.
TEST_F(HT300SheetWindows, OkWithABadSecondPageShowsItAndWritesNothingThenGoodValuesAreWritten) {
    const std::vector<int> before = Written();
    CUiScript script;
    script.Then([&] { return Shown(); }, [&] { ClickTab(1); }, "open")
        .Then([&] { return OnPage(1); },
              [&] {
                  EXPECT_EQ(EditText(1, IDC_HT300_DOSE), "1");
                  TypeInto(1, IDC_HT300_DOSE, "2.5");
              },
              "first page")
        .Then([&] { return EditText(1, IDC_HT300_DOSE) == "2.5"; }, [&] { ClickTab(2); }, "dose")
        .Then([&] { return OnPage(2); },
              [&] {
                  SaveScreenshot(sheet, "ht300_setup2");
                  // The internal standard's vials: the driver's list, from 0.
                  auto* vials = wxStaticCast(Control(2, IDC_HT300_IS_VIAL), wxChoice);
                  ASSERT_EQ(vials->GetCount(), 10u);
                  EXPECT_EQ(vials->GetString(0), U("Виала 0, Проба 1"));
                  // The last of the ten vials, as the selection counts from 0.
                  EXPECT_EQ(vials->GetSelection(), 9);
                  // 12 is a valid number but exceeds the 10.00 µl syringe, so it fails the range
                  // check and not the number check.
                  TypeInto(2, IDC_HT300_POST_VOLUME, "12");
              },
              "second page")
        .Then([&] { return EditText(2, IDC_HT300_POST_VOLUME) == "12"; }, [&] { ClickTab(0); }, "post-wash 12")
        .Then([&] { return OnPage(0); }, [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "main page")
        .Then([&] { return prompts.Prompts().size() == 1 && OnPage(2); },
              [&] {
                  EXPECT_EQ(prompts.Prompts()[0].text,
                            U("Объём промывки после дозирования (12.00 мкл) больше, чем объём шприца (10.00 мкл)\n"
                              "Уменьшите объём промывки после дозирования."));
                  EXPECT_EQ(prompts.Prompts()[0].style, MB_OK | MB_ICONWARNING);
                  // OK was pressed on the main page, so both the page and the focus must have
                  // moved to the field at fault.
                  EXPECT_EQ(wxWindow::FindFocus(), Control(2, IDC_HT300_POST_VOLUME));
                  EXPECT_TRUE(sheet->IsModal());
                  // Covers the dose too: 2.5 was acceptable, yet it must not be stored while
                  // another page is refused.
                  EXPECT_EQ(Written(), before);
                  TypeInto(2, IDC_HT300_POST_VOLUME, "abc");
              },
              "refused")
        .Then([&] { return EditText(2, IDC_HT300_POST_VOLUME) == "abc"; },
              [&] { ClickOn(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)); }, "no number")
        .Then([&] { return prompts.Prompts().size() == 2; },
              [&] {
                  EXPECT_EQ(prompts.Prompts()[1].text, U("Введите число."));
                  // The refused text stays in the field for the user to correct.
                  EXPECT_EQ(EditText(2, IDC_HT300_POST_VOLUME), "abc");
                  EXPECT_EQ(Written(), before);
                  TypeInto(2, IDC_HT300_POST_VOLUME, "3.5");
              },
              "refused again")
        .Then([&] { return EditText(2, IDC_HT300_POST_VOLUME) == "3.5"; },
              [&] {
                  // The name changes in the driver after the vial list was shown with "Проба 1";
                  // OK must still close the sheet without a further prompt.
                  driver->SetSampleName(0, U("Новая"));
                  ClickOn(sheet->FindWindow(wxID_OK));
              },
              "post-wash 3.5");
    EXPECT_EQ(RunSheet(script), wxID_OK);
    EXPECT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_DOUBLE_EQ(driver->GetUserConfig()->GetSampleVolume(), 2.5);
    EXPECT_DOUBLE_EQ(driver->GetUserConfig()->GetPostWashVolume(), 3.5);
}

// Uses a second sampler that is never connected: its settings can be edited and applied, but its
// buttons stay disabled. The dose is kept in whole tenths, so 2.34 is stored as VOLSAMP 23 and
// reads back as 2.3.
TEST_F(HT300SheetWindows, AnHT310LDoseGoesInTenthsAndItsButtonsWaitForTheConnection) {
    auto* idle = dynamic_cast<HT310L*>(devices.AddDevice(DeviceHT310L));
    ASSERT_NE(idle, nullptr);
    CUiScript script;
    script.Then([&] { return Shown(); },
                [&] {
                    for (const int id : {HT300Main::IDC_START, HT300Main::IDC_STOP, HT300Main::IDC_WASH})
                        EXPECT_FALSE(Main()->FindWindow(id)->IsEnabled()) << id;
                    ClickTab(1);
                },
                "open")
        .Then([&] { return OnPage(1); }, [&] { TypeInto(1, IDC_HT300_DOSE, "2.34"); }, "first page")
        .Then([&] { return EditText(1, IDC_HT300_DOSE) == "2.34"; },
              [&] { ClickOn(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)); }, "dose")
        .Then([&] { return !sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled(); },
              [&] { ClickOn(sheet->FindWindow(wxID_CANCEL)); }, "applied");
    // Cancel only closes the sheet here; what Apply has already written stays, as the checks below
    // show.
    EXPECT_EQ(RunSheet(script, idle), wxID_CANCEL);
    EXPECT_TRUE(prompts.Prompts().empty());
    EXPECT_DOUBLE_EQ(idle->GetUserConfig()->GetSampleVolume(), 2.3);
    EXPECT_EQ(idle->GetUserConfig()->VOLSAMP, 23);

    // Opened again, the page shows what the sampler keeps.
    CUiScript again;
    again.Then([&] { return Shown(); }, [&] { ClickTab(1); }, "open")
        .Then([&] { return OnPage(1); },
              [&] {
                  EXPECT_EQ(EditText(1, IDC_HT300_DOSE), "2.3");
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "first page");
    EXPECT_EQ(RunSheet(again, idle), wxID_CANCEL);
}

// The x of a click decides its effect: 10 falls on the icon and toggles the mark, while 30 and 60
// fall on the name, where a single click marks nothing and a double click opens the editor. Marks
// and names go straight to the driver, so the closing Cancel does not undo them.
TEST_F(HT300SheetWindows, TheListMarksByItsIconAreaAndRenamesByADoubleClickOnTheName) {
    CUiScript script;
    script
        .Then([&] { return Shown() && List()->GetItemCount() == 10; },
              [&] {
                  SaveScreenshot(sheet, "ht300_main");
                  EXPECT_EQ(List()->GetColumnCount(), 2);
                  EXPECT_EQ(List()->GetColumnWidth(0), 300);
                  // The second column shows the vial number counted from 0, so row 3 reads "3".
                  EXPECT_EQ(List()->GetItemText(3, 1), "3");
                  EXPECT_EQ(Icon(3), HT300Main::kIconIdle);
                  for (const int id : {HT300Main::IDC_START, HT300Main::IDC_STOP, HT300Main::IDC_WASH})
                      EXPECT_TRUE(Main()->FindWindow(id)->IsEnabled()) << id;
                  // Nothing marked: Start only says so.
                  ClickOn(Main()->FindWindow(HT300Main::IDC_START));
              },
              "the list")
        .Then([&] { return prompts.Prompts().size() == 1; },
              [&] {
                  EXPECT_EQ(prompts.Prompts()[0].text, U("Ни одна из проб не помечена как рабочая."));
                  // With no sample marked, Start must leave the sampler waiting in state 1.
                  EXPECT_EQ(driver->GetRunState(), 1);
                  ClickRow(3, 10);
              },
              "nothing marked")
        .Then([&] { return driver->IsSampleInWork(3); },
              [&] {
                  EXPECT_EQ(Icon(3), HT300Main::kIconInWork);
                  ClickRow(4, 30);
              },
              "vial 3 marked")
        .Then([&] {
                  // This step has no condition, because a click that should do nothing gives no
                  // change to wait for. Pumping gives a wrong mark time to appear before the
                  // checks.
                  Pump(20);
                  EXPECT_FALSE(driver->IsSampleInWork(4));
                  EXPECT_EQ(Icon(4), HT300Main::kIconIdle);
                  ClickRow(5, 60, true);
              },
              "a click on the name marks nothing")
        .Then([&] { return List()->GetEditControl() != nullptr; },
              [&] {
                  EXPECT_FALSE(driver->IsSampleInWork(5));
                  // Row 5 starts as "Проба 6"; selecting it all makes the typed name replace it,
                  // and Return commits the edit.
                  List()->GetEditControl()->SelectAll();
                  wxUIActionSimulator sim;
                  sim.Text("Blank 6");
                  sim.Char(WXK_RETURN);
              },
              "the name's editor")
        .Then([&] { return driver->GetSampleName(5) == "Blank 6" && List()->GetItemText(5, 0) == "Blank 6"; },
              [&] { ClickRow(3, 10); }, "renamed")
        .Then([&] { return !driver->IsSampleInWork(3) && Icon(3) == HT300Main::kIconIdle; },
              [&] { ClickOn(sheet->FindWindow(wxID_CANCEL)); }, "vial 3 unmarked");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
    // The list wrote into the driver at once.
    EXPECT_EQ(driver->GetSampleName(5), "Blank 6");
}

// The sampler stops answering while the sheet is open. Without any user action the labels must
// change to the not-connected text and the buttons must be disabled.
TEST_F(HT300SheetWindows, ASamplerFallingSilentWhileTheSheetShowsIsShownNotConnected) {
    const wxString notConnected = CSerialADC::NotConnectedText();
    // Reads through the open sheet, so it may be called only after Shown has been found true.
    const auto label = [&](int id) { return wxStaticCast(Main()->FindWindow(id), wxStaticText)->GetLabel(); };
    CUiScript script;
    script
        .Then([&] { return Shown() && label(HT300Main::IDC_RUN_STATE) == U("Ожидание"); },
              [&] {
                  EXPECT_TRUE(Main()->FindWindow(HT300Main::IDC_START)->IsEnabled());
                  // No event marks the loss; the next step waits until the driver has given up on
                  // the connection and the sheet has shown it.
                  play.silent = true;
              },
              "open")
        .Then([&] { return !driver->IsConnected() && label(HT300Main::IDC_RUN_STATE) == notConnected; },
              [&] {
                  EXPECT_EQ(label(HT300Main::IDC_MODE), notConnected);
                  for (const int id : {HT300Main::IDC_START, HT300Main::IDC_STOP, HT300Main::IDC_WASH})
                      EXPECT_FALSE(Main()->FindWindow(id)->IsEnabled()) << id;
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "silent");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
    // The lost connection is recorded as a single fault, not once per unanswered request.
    EXPECT_EQ(driver->GetErrorList().GetFaults().size(), 1u);
}

// The timer must run only while the main page is in front: leaving for page 2 stops it, and coming
// back starts it again.
TEST_F(HT300SheetWindows, TheStatusTimerRunsAtTheProcessorsPeriodWhileTheMainPageIsInFront) {
    // Replaces the maximum set in SetUp before the sheet is built, since the expected period of
    // 1758 belongs to this value. TearDown restores the saved setting.
    GetProgrammSetup().SetProcessor(3);
    CUiScript script;
    script
        .Then([&] { return Shown() && sheet->MainPage().IsTimerRunning(); },
              [&] {
                  EXPECT_EQ(sheet->MainPage().TimerPeriod(), 1758);
                  EXPECT_EQ(wxStaticCast(Main()->FindWindow(HT300Main::IDC_RUN_STATE), wxStaticText)->GetLabel(),
                            U("Ожидание"));
                  EXPECT_EQ(wxStaticCast(Main()->FindWindow(HT300Main::IDC_INJECTION), wxStaticText)->GetLabel(),
                            U("1/1, ближний испаритель"));
                  ClickTab(2);
              },
              "open")
        .Then([&] { return OnPage(2); },
              [&] {
                  EXPECT_FALSE(sheet->MainPage().IsTimerRunning());
                  ClickTab(0);
              },
              "second page")
        .Then([&] { return OnPage(0) && sheet->MainPage().IsTimerRunning(); },
              [&] { ClickOn(sheet->FindWindow(wxID_CANCEL)); }, "back");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
}

}  // namespace
