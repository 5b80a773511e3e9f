// The headspace sampler's settings and control window in real windows, over
// the driver with a fake host (tests/samplers/VapronRig.h) whose mode thread
// runs on the test host's clock, moved on by a ticker thread: the vial
// buttons and their pictures, the mode and status texts, the fault, hint
// and progress texts, the operator's requests, the setup page's check and
// writing, and the refresh timer.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <limits>
#include <thread>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/RecordingFixture.h"
#include "gui/ClockTicker.h"
#include "gui/Screenshot.h"
#include "gui/UiScript.h"
#include "samplers/VapronRig.h"
#include "samplers/headspace/ui/VapronSettings.h"

namespace {

// Puts a sampler with a fake host and a chromatograph into one manager and opens the settings
// sheet over them. A script drives the sheet while its modal loop runs: each step waits for a
// condition and then acts. The conditions read the sheet through the sheet pointer, which is set
// only while the sheet exists.
class VapronSheetWindows : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // The processor setting belongs to the whole program and outlives the test, so its old
        // value is kept for TearDown. The new one is set before a sheet is opened.
        m_savedProcessor = GetProgrammSetup().GetProcessor();
        GetProgrammSetup().SetProcessor(ProgrammSetup::kMaxProcessor);  // the page looks every 102 ms
        gc = static_cast<CVapronHostDevice*>(manager.AddDevice(DeviceQuarlen));
        gc->SetName(U("Хроматограф"));
        gc->MarkConnected();
        sampler = static_cast<Vapron*>(manager.AddDevice(DeviceVapron));
        fake = static_cast<CFakeVapronHost*>(sampler->GetHost());
        Vapron::Config c = sampler->GetConfig();
        // Indexes count from zero: host 0 is the chromatograph added first, and crane 2 is shown
        // as Кран-3. Of the channel bits, bit 0 is the first check box, and bit 5 is there to be
        // kept when the setup page writes its own.
        c.hostIndex = 0;
        c.craneIndex = 2;
        c.startChannelBits = 0b100001;
        sampler->SetConfig(c);
    }
    // Takes things down in reverse: the ticker and the connection stop before the manager deletes
    // the devices that the pointers here refer to, and the base class goes last.
    void TearDown() override {
        ticker.Stop();
        sampler->Disconnect();
        manager.SaveAndDeleteDevices();
        GetProgrammSetup().SetProcessor(m_savedProcessor);
        RecordingTest::TearDown();
    }

    // Runs the sheet over the driver with the script's steps; its result.
    int RunSheet(CUiScript& script, Vapron* over = nullptr) {
        // Stays -1 unless the sheet runs to its end, which no expected result equals. The sheet
        // lives on the stack of this lambda, so the pointer is cleared as soon as the modal loop
        // is left; the closing step of the scripts waits for just that.
        int result = -1;
        script.Run([&] {
            VapronSettings s(nullptr);
            sheet = &s;
            result = s.DoModalForDevice(over ? over : sampler);
            sheet = nullptr;
        });
        return result;
    }
    // Connects the sampler with its mode thread running on the ticking clock.
    void ConnectSampler() {
        // The mode thread runs on the host's clock, so the clock has to be ticking before Connect.
        // A failed assertion here returns from this function alone, and the calling test goes on.
        ticker.Start();
        ASSERT_EQ(sampler->Connect(), ConnectOk);
    }
    // The null test must come first, as a script may ask before the sheet is made or after it has
    // gone. The other helpers below use the pointer unchecked and belong in steps that follow this
    // one.
    bool Shown() const { return sheet && sheet->IsShown(); }
    wxWindow* Main() const { return &sheet->MainPage(); }
    wxWindow* Setup() const { return &sheet->SetupPage(); }
    wxString Label(int id) const { return wxStaticCast(Main()->FindWindow(id), wxStaticText)->GetLabel(); }
    bool ShownOnMain(int id) const { return Main()->FindWindow(id)->IsShown(); }
    // True if all vial buttons are in the asked state. ButtonsEnabled(false) is therefore not the
    // opposite of ButtonsEnabled(true): while the buttons are mixed, both are false, and a step
    // waiting for either keeps waiting.
    bool ButtonsEnabled(bool enabled) const {
        for (int i = 0; i < Vapron::kVials; ++i)
            if (Main()->FindWindow(VapronMain::IDC_VIAL1 + i)->IsEnabled() != enabled) return false;
        return true;
    }
    bool OnSetupPage() const { return sheet->GetBookCtrl()->GetCurrentPage() == Setup(); }
    // Changes the page with a real mouse click on the tab, so the sheet goes through the same page
    // change as with an operator. The page may not have changed yet on return; the scripts wait
    // for OnSetupPage in the next step.
    void ClickTab(int page) const {
        wxUIActionSimulator sim;
        sim.MouseMove(TabPoint(sheet->GetBookCtrl(), page));
        sim.MouseClick();
    }
    // Types the text into an edit in place of its own.
    static void TypeInto(wxWindow* page, int id, const char* text) {
        // Selecting the whole text makes the first typed character replace it. The simulator types
        // into whatever has the focus, so the focus is set and events are pumped before the keys
        // are sent. An empty text types nothing and leaves the old text selected.
        auto* edit = wxStaticCast(page->FindWindow(id), wxTextCtrl);
        edit->SetFocus();
        edit->SelectAll();
        Pump(3);
        wxUIActionSimulator().Text(text);
    }
    static wxString EditText(wxWindow* page, int id) { return wxStaticCast(page->FindWindow(id), wxTextCtrl)->GetValue(); }
    wxChoice* Choice(int id) const { return wxStaticCast(Setup()->FindWindow(id), wxChoice); }
    bool Checked(int id) const { return wxStaticCast(Setup()->FindWindow(id), wxCheckBox)->GetValue(); }

    CVapronManager manager{&store, host};
    CVapronHostDevice* gc = nullptr;
    Vapron* sampler = nullptr;
    CFakeVapronHost* fake = nullptr;
    VapronSettings* sheet = nullptr;
    CTestClockTicker ticker{host};
    CScriptedPrompt prompts;
    // Declared after prompts and so destroyed before it: the scope never holds a pointer to a
    // prompt that is gone.
    CPromptScope promptScope{&prompts};

private:
    int m_savedProcessor = 0;
};

// Takes the sheet from no connection through Init and Standby to a vial at the arm. The sheet is
// open all the while, so each change in the driver has to reach the page by its own refresh, and
// the steps wait for the texts and pictures rather than for a fixed time.
TEST_F(VapronSheetWindows, VialButtonsWaitForTheConnectionAndTheInitialisationThenShowTheirPictures) {
    // Vials are counted from zero in the driver and from one on the page: 0 and 2 are the first
    // and third vials. They are marked before there is a connection, and the page has to show the
    // marks even so.
    sampler->ToggleVialWorking(0);
    sampler->ToggleVialWorking(2);
    sampler->SetVialName(1, U("Образец 2"));
    fake->queueIdle = false;  // the sampler stays in Init once connected
    CUiScript script;
    script
        .Then([&] { return Shown() && Label(VapronMain::IDC_STATUS) != wxString(); },
              [&] {
                  SaveScreenshot(sheet, "vapron_main_page");
                  EXPECT_EQ(sheet->GetTitle(), U("Настройки дозатора Талверо-ДРП"));
                  EXPECT_EQ(sheet->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
                  EXPECT_EQ(sheet->FindWindow(CPropertySheetMy::ID_FROM_METHOD), nullptr);
                  EXPECT_EQ(sheet->GetBookCtrl()->GetPageText(0), U("Общие"));
                  EXPECT_EQ(sheet->GetBookCtrl()->GetPageText(1), U("Основные настройки"));
                  EXPECT_TRUE(ButtonsEnabled(false));
                  EXPECT_EQ(Label(VapronMain::IDC_STATUS), U("Дозатор не подключён: подключите его вручную"));
                  EXPECT_EQ(Label(VapronMain::IDC_MODE), U("Прибор не подключён"));
                  EXPECT_TRUE(wxStaticCast(Main()->FindWindow(VapronMain::IDC_LOADING), wxRadioButton)->GetValue());
                  EXPECT_EQ(EditText(Main(), VapronMain::IDC_NAME1 + 1), U("Образец 2"));
                  // A vial nobody named shows a default name with its number counted from one, so
                  // index 5 gives "Проба 6".
                  EXPECT_EQ(EditText(Main(), VapronMain::IDC_NAME1 + 5), U("Проба 6"));
                  EXPECT_TRUE(wxStaticCast(Main()->FindWindow(VapronMain::IDC_WORKING1), wxCheckBox)->GetValue());
                  EXPECT_FALSE(wxStaticCast(Main()->FindWindow(VapronMain::IDC_WORKING1 + 1), wxCheckBox)->GetValue());
                  // Times only for the eligible vials 0 and 2.
                  for (int i = 0; i < Vapron::kVials; ++i)
                      EXPECT_EQ(ShownOnMain(VapronMain::IDC_TIME1 + i), i == 0 || i == 2) << i;
                  EXPECT_EQ(Label(VapronMain::IDC_TIME1), "00:00");
                  // Connects from inside the step, with the sheet already open, so that the
                  // following steps see the page change from disconnected to Init.
                  ConnectSampler();
              },
              "disconnected")
        .Then(
            [&] {
                // The mechanism as the steps see it: ready, or moving the needle out at Init's request.
                const wxString status = Label(VapronMain::IDC_STATUS);
                return status == U("Готов") || status == U("Перемещение флакона к игле") ||
                       status == U("Флакон снят с иглы");
            },
              [&] {
                  EXPECT_EQ(sampler->GetMode(), VapronDM_Init);
                  EXPECT_EQ(Label(VapronMain::IDC_MODE), U("Инициализация"));
                  EXPECT_TRUE(ButtonsEnabled(false));
                  // Lets Init finish; the next step waits for the standby it leads to. The checks
                  // above come first, as the mode may change as soon as this is set.
                  fake->queueIdle = true;
              },
              "initialising")
        .Then([&] { return Label(VapronMain::IDC_MODE) == U("Ожидание") && ButtonsEnabled(true); },
              [&] {
                  // Vials 0 and 2 carry the working picture from the marks made at the start, and
                  // vial 1, which was merely named, is shown as not in work.
                  auto& page = sheet->MainPage();
                  EXPECT_EQ(page.GetVialPicture(0), VapronPicWorking);
                  EXPECT_EQ(page.GetVialPicture(1), VapronPicNotInWork);
                  EXPECT_EQ(page.GetVialPicture(2), VapronPicWorking);
                  // Vial 5 to the arm, where it waits for the operator.
                  ClickOn(Main()->FindWindow(VapronMain::IDC_VIAL1 + 4));
              },
              "standby")
        .Then([&] { return sheet->MainPage().GetVialPicture(4) == VapronPicLoadReady; },
              [&] {
                  // The click on a vial button started the loading, and the driver stays in this
                  // mode with the vial at the arm. The sheet is closed in that state, without
                  // waiting for the operator's part.
                  EXPECT_EQ(sampler->GetMode(), VapronDM_Upload);
                  EXPECT_EQ(Label(VapronMain::IDC_MODE), U("Загрузка флакона"));
                  EXPECT_EQ(Label(VapronMain::IDC_STATUS), U("Флакон готов для загрузки"));
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "vial 5 at the arm")
        .Then([&] { return sheet == nullptr; }, [] {}, "closed");
    RunSheet(script);
}

// Walks through the three texts in turn: a fault hides the hint, standby without a working vial
// shows the hint, and incubation hides it and shows the progress. The checks on what is hidden
// matter as much as those on what is shown.
TEST_F(VapronSheetWindows, AFaultShowsItsTextTheHintWantsTheOperatorAndProgressShowsOnlyWhereItCounts) {
    // Set before connecting, so the mode thread meets the wrong crane on its first run and the
    // sheet opens on the fault.
    fake->craneAvailable = false;  // 106: the dosing crane is wrong
    Vapron::Config c = sampler->GetConfig();
    c.showInfo = 1;
    sampler->SetConfig(c);
    ConnectSampler();
    CUiScript script;
    script
        .Then([&] { return Shown() && ShownOnMain(VapronMain::IDC_FAULT); },
              [&] {
                  // The text names the crane as the operator counts it: the configured index 2
                  // becomes кран-3.
                  EXPECT_EQ(sheet->MainPage().GetFaultText(),
                            U("Настройка дозирующего крана не верна. В настройках дозатора выберите другой кран для "
                              "дозирования (не кран-3)"));
                  // The label holds the text broken into lines to fit the page. Turning the line
                  // breaks back into spaces must give the page's unbroken text, so nothing was
                  // lost in the wrapping.
                  wxString wrapped = Label(VapronMain::IDC_FAULT);
                  wrapped.Replace("\n", " ");
                  EXPECT_EQ(wrapped, sheet->MainPage().GetFaultText());
                  EXPECT_TRUE(ShownOnMain(VapronMain::IDC_FAULT_ICON));
                  EXPECT_FALSE(ShownOnMain(VapronMain::IDC_HINT));
                  EXPECT_FALSE(ShownOnMain(VapronMain::IDC_HINT_ICON));
                  EXPECT_EQ(sampler->GetMode(), VapronDM_Error);
                  EXPECT_TRUE(ButtonsEnabled(false));
                  SaveScreenshot(sheet, "vapron_fault");
                  // The crane is mended before the click: the click on Work makes the driver try
                  // again, and with the crane still wrong it would meet the same fault.
                  fake->craneAvailable = true;
                  ClickOn(Main()->FindWindow(VapronMain::IDC_WORK));
              },
              "the fault")
        .Then([&] { return Label(VapronMain::IDC_MODE) == U("Ожидание") && ShownOnMain(VapronMain::IDC_HINT); },
              [&] {
                  // No vial is working: the operator is needed.
                  EXPECT_FALSE(ShownOnMain(VapronMain::IDC_FAULT));
                  EXPECT_TRUE(ShownOnMain(VapronMain::IDC_HINT_ICON));
                  EXPECT_EQ(Label(VapronMain::IDC_HINT), U("Загрузите следующую виалу"));
                  // Puts the second vial to work, which ends the need for the operator; the next
                  // step waits for its incubation, where the page counts it as vial 2.
                  ClickOn(Main()->FindWindow(VapronMain::IDC_WORKING1 + 1));
              },
              "the hint")
        .Then([&] { return Label(VapronMain::IDC_PROGRESS).StartsWith(U("Ожидание термостатирования флакона 2.")); },
              [&] {
                  EXPECT_EQ(sampler->GetMode(), VapronDM_Incubation);
                  EXPECT_FALSE(ShownOnMain(VapronMain::IDC_HINT));
                  EXPECT_EQ(sheet->MainPage().GetVialPicture(1), VapronPicDosing);
                  // A second click on the same check box takes the vial out of work again, and
                  // with nothing left to do the driver goes back to standby.
                  ClickOn(Main()->FindWindow(VapronMain::IDC_WORKING1 + 1));
              },
              "incubation counts down")
        // The mode and the progress lines are refreshed one after the other.
        .Then([&] { return Label(VapronMain::IDC_MODE) == U("Ожидание") && Label(VapronMain::IDC_PROGRESS).empty(); },
              [&] {
                  EXPECT_EQ(Label(VapronMain::IDC_PROGRESS), wxString());
                  // The page and not the driver decides whether progress is shown: in standby the
                  // label is empty although the driver's text is not.
                  EXPECT_NE(sampler->GetProgressText(), wxString());  // the driver still holds it
                  ClickOn(sheet->FindWindow(wxID_OK));
              },
              "standby again")
        .Then([&] { return sheet == nullptr; }, [] {}, "closed");
    RunSheet(script);
}

// Checks the order in which a request takes effect. The run kind changes with the click itself,
// while the mode follows when the mode thread gets past the crane block. The test holds and
// releases that thread through the fake host's flags, so the states in between last long enough to
// be seen.
TEST_F(VapronSheetWindows, RequestsReachTheDriverAtOnceAndAModeChangeWaitsForTheCraneBlockInTheModeThread) {
    ConnectSampler();
    ASSERT_TRUE(PumpUntil([&] { return sampler->GetMode() == VapronDM_Standby; }));
    // No clock value gets past the largest one, so the crane block stays busy until a step sets
    // this back to 0.
    fake->blockBusyUntil = std::numeric_limits<uint64_t>::max();
    CUiScript script;
    script
        .Then([&] { return Shown() && ButtonsEnabled(true); },
              [&] { ClickOn(Main()->FindWindow(VapronMain::IDC_WORK)); }, "the sheet")
        .Then([&] { return sampler->IsModeChanging(); },
              [&] {
                  // The click came back while the mode thread waits for the crane block.
                  EXPECT_EQ(sampler->GetRunKind(), VapronWork);
                  EXPECT_EQ(sampler->GetMode(), VapronDM_Standby);
                  EXPECT_TRUE(fake->polling);
                  // The order matters: released first, the mode thread could pass through Init
                  // before the next step had looked, and that step would wait for a mode already
                  // left.
                  fake->queueIdle = false;  // holds Init once it is entered
                  fake->blockBusyUntil = 0;
              },
              "waiting for the crane block")
        .Then([&] { return sampler->GetMode() == VapronDM_Init && Label(VapronMain::IDC_MODE) == U("Инициализация"); },
              [&] {
                  // Lets Init go on and, without waiting for it, marks the fourth vial, so the
                  // request is made while the driver may still be initialising.
                  fake->queueIdle = true;
                  ClickOn(Main()->FindWindow(VapronMain::IDC_WORKING1 + 3));
              },
              "Init entered")
        .Then([&] { return (sampler->GetVials()[3].flags & Vapron::kWorking) != 0; },
              [&] { TypeInto(Main(), VapronMain::IDC_NAME1 + 3, "A-17"); }, "vial 4 working")
        .Then([&] { return sampler->GetVials()[3].name == "A-17"; },
              [&] {
                  // Holds the next Init before it is asked for, for the same reason as above: the
                  // step after this must find the driver still in it.
                  fake->queueIdle = false;
                  ClickOn(Main()->FindWindow(VapronMain::IDC_LOADING));
              },
              "named")
        .Then([&] { return sampler->GetMode() == VapronDM_Init && ButtonsEnabled(false); },
              [&] {
                  // Choosing loading sends the driver through Init once more, with the new run
                  // kind already in place.
                  EXPECT_EQ(sampler->GetRunKind(), VapronLoading);
                  fake->queueIdle = true;
              },
              "loading: Init again")
        .Then([&] { return sampler->GetMode() == VapronDM_Standby && ButtonsEnabled(true); },
              [&] { ClickOn(Main()->FindWindow(VapronMain::IDC_VIAL1 + 5)); }, "standby")
        .Then([&] { return sampler->GetLoadVial() == 5; }, [&] { ClickOn(sheet->FindWindow(wxID_CANCEL)); },
              "vial 6 to load")
        .Then([&] { return sheet == nullptr; }, [] {}, "closed");
    RunSheet(script);
    // Cancel leaves what the main page did.
    EXPECT_EQ(sampler->GetVials()[3].name, "A-17");
}

// Tries OK with a dosing time over the limit, then corrects it and changes the other fields one by
// one. Each field has its own step that waits for the previous change to show, since simulated
// input arrives through the event queue and not at once.
TEST_F(VapronSheetWindows, TheSetupPageRefusesALongDosingTimeAndWritesTheRestKeepingHigherChannelBits) {
    // Taken before the sheet opens; it serves twice, to show that the refused OK wrote nothing and
    // as the base of the expected result.
    const Vapron::Config before = sampler->GetConfig();
    CUiScript script;
    script
        .Then([&] { return Shown(); }, [&] { ClickTab(1); }, "the sheet")
        .Then([&] { return OnSetupPage(); },
              [&] {
                  SaveScreenshot(sheet, "vapron_setup_page");
                  // An assertion that fails in here leaves this step's function only, so the lists
                  // are not indexed past their ends.
                  ASSERT_EQ(Choice(VapronSetup1::IDC_HOST)->GetCount(), 2u);
                  EXPECT_EQ(Choice(VapronSetup1::IDC_HOST)->GetString(0), U("Прибор 1 (Хроматограф)"));
                  EXPECT_EQ(Choice(VapronSetup1::IDC_HOST)->GetSelection(), 0);
                  ASSERT_EQ(Choice(VapronSetup1::IDC_CRANE)->GetCount(), 4u);
                  EXPECT_EQ(Choice(VapronSetup1::IDC_CRANE)->GetString(3), U("Кран-4"));
                  // The selection is the configured crane index itself, 2 for Кран-3; entry 3,
                  // checked above, is Кран-4.
                  EXPECT_EQ(Choice(VapronSetup1::IDC_CRANE)->GetSelection(), 2);
                  EXPECT_TRUE(Checked(VapronSetup1::IDC_CHANNEL1));
                  EXPECT_FALSE(Checked(VapronSetup1::IDC_CHANNEL1 + 1));
                  EXPECT_EQ(EditText(Setup(), VapronSetup1::IDC_DOSING), "15");
                  EXPECT_EQ(EditText(Setup(), VapronSetup1::IDC_INCUBATION), "20");
                  // 200 is over the limit of 180 seconds. The script then goes to the main page
                  // before OK, so that the refusal has to bring the setup page back by itself.
                  TypeInto(Setup(), VapronSetup1::IDC_DOSING, "200");
              },
              "the setup page")
        .Then([&] { return EditText(Setup(), VapronSetup1::IDC_DOSING) == "200"; },
              [&] { ClickTab(0); }, "200 s typed")
        .Then([&] { return !OnSetupPage(); }, [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "the main page")
        .Then([&] { return prompts.Prompts().size() == 1; },
              [&] {
                  EXPECT_EQ(prompts.Prompts()[0].text,
                            U("Время дозирования (200.00 сек.) слишком большое, больше 180 сек.\nУменьшите время "
                              "дозирования."));
                  EXPECT_EQ(prompts.Prompts()[0].style, MB_OK | MB_ICONWARNING);
                  // The refusal leaves the sheet open, turns to the page with the wrong value and
                  // puts the focus into its edit.
                  EXPECT_TRUE(sheet->IsModal());
                  EXPECT_TRUE(OnSetupPage());
                  EXPECT_EQ(wxWindow::FindFocus(), Setup()->FindWindow(VapronSetup1::IDC_DOSING));
                  // The whole configuration is compared, so a field written before the check
                  // failed would show here.
                  EXPECT_EQ(sampler->GetConfig(), before);
                  // Exactly the limit, which is accepted: only more than 180 is refused.
                  TypeInto(Setup(), VapronSetup1::IDC_DOSING, "180");
              },
              "refused")
        .Then([&] { return EditText(Setup(), VapronSetup1::IDC_DOSING) == "180"; },
              [&] {
                  // Typing an empty text does no more than select the old one; the Delete after it
                  // removes the selection and leaves the edit empty.
                  TypeInto(Setup(), VapronSetup1::IDC_INCUBATION, "");
                  wxUIActionSimulator().Char(WXK_DELETE);
              },
              "180 s")
        .Then([&] { return EditText(Setup(), VapronSetup1::IDC_INCUBATION).empty(); },
              [&] { TypeInto(Setup(), VapronSetup1::IDC_DOSES, "3"); }, "incubation emptied")
        .Then([&] { return EditText(Setup(), VapronSetup1::IDC_DOSES) == "3"; },
              [&] { TypeInto(Setup(), VapronSetup1::IDC_CYCLE, "45.5"); }, "three doses")
        .Then([&] { return EditText(Setup(), VapronSetup1::IDC_CYCLE) == "45.5"; },
              [&] { ClickOn(Setup()->FindWindow(VapronSetup1::IDC_CHANNEL1)); }, "cycle")
        .Then([&] { return !Checked(VapronSetup1::IDC_CHANNEL1); },
              [&] { ClickOn(Setup()->FindWindow(VapronSetup1::IDC_CHANNEL1 + 3)); }, "channel 1 off")
        .Then([&] { return Checked(VapronSetup1::IDC_CHANNEL1 + 3); },
              [&] { ClickOn(Setup()->FindWindow(VapronSetup1::IDC_INFO)); }, "channel 4 on")
        .Then([&] { return Checked(VapronSetup1::IDC_INFO); },
              [&] { ClickOn(Setup()->FindWindow(VapronSetup1::IDC_ONE_PUMPING)); }, "info on")
        .Then([&] { return !Checked(VapronSetup1::IDC_ONE_PUMPING); },
              [&] {
                  // The simulator's Select works on the control that has the focus. The focus is
                  // therefore asked for in this step and waited for in the next, before the entry
                  // is chosen.
                  Choice(VapronSetup1::IDC_CRANE)->SetFocus();
                  Pump(3);
              },
              "one pumping off")
        .Then([&] { return wxWindow::FindFocus() == Choice(VapronSetup1::IDC_CRANE); },
              [&] { wxUIActionSimulator().Select(U("Кран-4")); }, "the crane list")
        .Then([&] { return Choice(VapronSetup1::IDC_CRANE)->GetSelection() == 3; },
              [&] {
                  // The same two steps as for the crane: focus first, then the choice.
                  Choice(VapronSetup1::IDC_HOST)->SetFocus();
                  Pump(3);
              },
              "crane 4")
        .Then([&] { return wxWindow::FindFocus() == Choice(VapronSetup1::IDC_HOST); },
              [&] { wxUIActionSimulator().Select(Choice(VapronSetup1::IDC_HOST)->GetString(1)); }, "the host list")
        .Then([&] { return Choice(VapronSetup1::IDC_HOST)->GetSelection() == 1; },
              [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "host 2")
        .Then([&] { return sheet == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunSheet(script), wxID_OK);
    // Starts from the old configuration, so fields that the script did not touch are expected to
    // be unchanged.
    Vapron::Config expected = before;
    expected.hostIndex = 1;
    expected.craneIndex = 3;
    expected.dosingSec = 180.0;
    expected.dosesPerVial = 3;
    expected.cycleMin = 45.5;
    expected.showInfo = 1;
    expected.onlyOnePumping = 0;
    expected.startChannelBits = 0b101000;  // bit 5 kept, bit 0 cleared, bit 3 set
    EXPECT_EQ(sampler->GetConfig(), expected);  // the emptied incubation time kept its value
    // Still the one prompt of the refused time: neither the 180 nor the emptied incubation time
    // raised another.
    EXPECT_EQ(prompts.Prompts().size(), 1u);
}

TEST_F(VapronSheetWindows, WithoutADeviceListTheHostListIsEmptyAndTheMainPageTimerRunsOnlyWhileItIsInFront) {
    // Replaces the fixture's setting before the sheet is made; with this value the page's timer is
    // expected at 1758 ms instead of 102.
    GetProgrammSetup().SetProcessor(3);
    // This sampler is made directly and not by the manager, so it knows no other devices, and the
    // setup page has no host to offer. It is declared outside the script and outlives the sheet
    // opened over it.
    Vapron alone;
    CUiScript script;
    script
        .Then([&] { return Shown(); },
              [&] {
                  EXPECT_TRUE(sheet->MainPage().Timer().IsRunning());
                  EXPECT_EQ(sheet->MainPage().Timer().GetInterval(), 1758);
                  EXPECT_EQ(Choice(VapronSetup1::IDC_HOST)->GetCount(), 0u);
                  ClickTab(1);
              },
              "the main page")
        .Then([&] { return OnSetupPage(); },
              [&] {
                  // The main page's refresh stops while the setup page covers it and starts again
                  // when the operator comes back.
                  EXPECT_FALSE(sheet->MainPage().Timer().IsRunning());
                  ClickTab(0);
              },
              "the setup page")
        .Then([&] { return !OnSetupPage(); },
              [&] {
                  EXPECT_TRUE(sheet->MainPage().Timer().IsRunning());
                  ClickOn(sheet->FindWindow(wxID_OK));
              },
              "the main page again")
        .Then([&] { return sheet == nullptr; }, [] {}, "closed");
    // The OK goes through although no host could be chosen and the sampler was never connected.
    EXPECT_EQ(RunSheet(script, &alone), wxID_OK);
}

}  // namespace
