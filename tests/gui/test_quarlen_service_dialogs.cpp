// The gas chromatograph's module and zone setup dialogs of the service
// level in real windows, opened through the openers the gas chromatograph's
// windows register (as the Adjustment page's module list and zone buttons
// open them) over a driver connected to the instrument's simulator: each
// module type's dialog, what the detector dialog disables by the firmware
// and writes, the cooling choices sent at once, the valve board's modes, the
// heated pipeline's power question, the zone roles kept and chosen, and the
// numbers of the crane blocks' extra zones.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenServiceSetup.h"
#include "gc/QuarlenTermostat.h"
#include "gc/ZoneRole.h"
#include "gc/ui/DlgQuarlenModulSetup.h"
#include "gc/ui/DlgQuarlenServiceSetup.h"
#include "gc/ui/QuarlenModulDialogs.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gui/Screenshot.h"
#include "gui/QuarlenWindowTest.h"
#include "gui/UiScript.h"
#include "helpers/Patience.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "method/blocks/DeviceKindId.h"

namespace {

// Drives dialogs from scripts of waiting steps: a step's condition is polled and, once it holds,
// its action clicks, types or checks. A test that needs start values puts them into the simulator
// before connecting, queues its steps, and then hands the opening call to the script's Run, so the
// steps work on the dialog while that call has not yet returned. Results are read in two places,
// the dialog's own controls and the parameter writes the simulator recorded. The simulator and the
// prompt recorder come from the base fixture and last for the whole test, so a loop over cases
// shares them.
constexpr uint8_t kBoard = gcsim::kBoardAddress;
// The modules: three amplifiers of the firmware given, an ADC module, two
// two-crane blocks, a four-crane block, the cooling system, a valve board
// and a programmable evaporator.
constexpr uint8_t kDtp804 = 2 * 4, kDtp1100 = 2 * 4 + 1, kDtp = 2 * 4 + 2, kAdc = 3 * 4;
// The two-crane blocks sit at neighbouring addresses, 72 and 73, and the four-crane block at 76.
// The last test depends on the first two: the address decides whether a block's extra zones are 8
// and 9 or 10 and 11.
constexpr uint8_t kKran2First = 18 * 4, kKran2Second = 18 * 4 + 1, kKran4 = 19 * 4;
constexpr uint8_t kFrige = 21 * 4, kFlap = 22 * 4, kProgIsp = 23 * 4;

template <class W>
W* Ctrl(wxWindow* window, int id) {
    // Null when no window has the id and also when it is a control of another class, so the class
    // asked for has to match the real control: the callers use the result directly.
    return dynamic_cast<W*>(window->FindWindow(id));
}

// The top-level window whose title is so, shown and in place.
wxWindow* ShownTitled(const wxString& title) {
    // wxWidgets deletes a top-level window later than it closes it, so the list can still hold one
    // on its way out. Without the deletion check a step could pick up the dialog of the previous
    // case, as titles may repeat from case to case.
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && !w->IsBeingDeleted() && static_cast<wxTopLevelWindow*>(w)->GetTitle() == title &&
            IsInPlace(w))
            return w;
    // Null is also what the "closed" steps wait for, so the same search serves for a dialog's
    // appearance and its disappearance.
    return nullptr;
}

// Chooses the item of a list of the shown dialog D as a user does: the list
// takes the focus, then the item.
template <class D>
void ChooseItem(CUiScript& script, int id, const wxString& item, const char* what) {
    // Two steps are needed because the simulated selection acts on the control that holds the
    // focus; selecting before the focus has arrived would miss the list. The lambdas copy the id
    // and the item, since they run after this function has returned. The dialog must already be
    // shown when the first condition is polled, so a step that waits for it comes before this
    // call.
    script.Then([=] { return IsInPlace(FindShown<D>()->FindWindow(id)); },
                [=] { FindShown<D>()->FindWindow(id)->SetFocus(); }, what)
        .Then([=] { return wxWindow::FindFocus() == FindShown<D>()->FindWindow(id); },
              [=] { wxUIActionSimulator().Select(item); }, what);
}

// Holds one set of modules for the tests and the helpers that open a dialog for a module or a
// zone. Connecting is left to the test, which leaves room to give the simulator other parameter
// values before the driver reads them.
class QuarlenServiceDialogs : public QuarlenWindowTest {
protected:
    // The service parameters are bound from level 4 on.
    QuarlenServiceDialogs() : QuarlenWindowTest(4) {}
    void SetUp() override {
        QuarlenWindowTest::SetUp();
        // A module listed without a firmware keeps the identity's default. For kDtp that default
        // matters: it is the amplifier on which the detector dialog offers both the bridge limit
        // and the division, in contrast to 0x804 and 0x1100.
        AddModules({
            {.address = kDtp804, .serial = 0x108, .firmware = 0x804},
            {.address = kDtp1100, .serial = 0x109, .firmware = 0x1100},
            {.address = kDtp, .serial = 0x10a},
            {.address = kAdc, .serial = 0x10c},
            {.address = kKran2First, .serial = 0x148},
            {.address = kKran2Second, .serial = 0x149},
            {.address = kKran4, .serial = 0x14c, .modificator = 2},  // with the headspace sampler's drum
            {.address = kFrige, .serial = 0x154},
            {.address = kFlap, .serial = 0x158, .modificator = 1},
            {.address = kProgIsp, .serial = 0x15c},
        });
    }
    // Connected, every parameter read.
    void Connect() {
        // Both conditions are awaited: the settings must have been read, and the queue must have
        // nothing left to send. A dialog opened earlier could show values from before the reading,
        // and leftover traffic of the connection could mix with what the dialog causes.
        StartAndConnect();
        ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() && Q().GetQueue().IsIdle(); }));
    }
    // Looks the module up once and does not wait, so it belongs after the modules have been added;
    // an address that none of them has gives null.
    std::shared_ptr<CQuarlenParts::Modul> Modul(uint8_t address) {
        for (const auto& m : Q().GetModules().GetModules())
            if (m->GetAddress() == address) return m;
        return nullptr;
    }
    // The module's dialog as the Adjustment page opens it.
    void OpenModul(CUiScript& script, uint8_t address) {
        // The opener is chosen by the type the driver's module reports, not by the test, so a
        // wrong registration shows up as a wrong dialog. The steps have to be in the script before
        // this call, because Run returns after the dialog has been worked through and closed.
        const auto modul = Modul(address);
        ASSERT_NE(modul, nullptr) << int(address);
        const QuarlenModulDialogOpener open = GetQuarlenModulDialog(modul->GetType());
        ASSERT_TRUE(open) << modul->GetType();
        script.Run([&] { open(nullptr, Q(), modul); });
    }
    // Zone n's dialog as the Adjustment page's zone button opens it; whether it ended with OK.
    bool OpenZone(CUiScript& script, int zone, int* role) {
        // The role is passed in and out: the dialog opens on the value it points to and an OK
        // leaves the chosen role there. The check is an EXPECT since a fatal gtest assertion
        // cannot be used in a function that returns a value.
        const QuarlenZoneDialogOpener open = GetQuarlenZoneDialog();
        EXPECT_TRUE(open);
        bool ok = false;
        script.Run([&] { ok = open(nullptr, zone, role, *Q().GetBoard().GetZones().GetZone(zone)); });
        return ok;
    }
};

TEST_F(QuarlenServiceDialogs, EachModuleTypeOpensItsDialog) {
    // The button is part of the case because the dialogs are not left the same way: some are
    // closed here with Cancel, others with OK. The step after the click waits until the title is
    // gone, so the next case starts with no dialog of this one.
    struct Case {
        uint8_t address;
        const char* title;
        int close;  // the button that leaves it
        const char* shot;
    } const cases[] = {
        {kDtp, "Настройка ДТП", wxID_CANCEL, "quarlen_dtp_dialog"},
        {kAdc, "Настройка модуля АЦП", wxID_CANCEL, "quarlen_adc_dialog"},
        {kKran2First, "Краны/Т.Зоны", wxID_OK, "quarlen_kran2_dialog"},
        {kKran4, "Краны-4", wxID_OK, "quarlen_kran4_dialog"},
        {kFrige, "Система захолаживания", wxID_OK, "quarlen_cooling_dialog"},
        {kFlap, "Доступность клапанов", wxID_CANCEL, "quarlen_valve_board_dialog"},
        {kProgIsp, "Программируемый испаритель", wxID_CANCEL, "quarlen_evaporator_dialog"},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CUiScript script;
        script.Then([&] { return ShownTitled(U(c.title)) != nullptr; },
                    [&] {
                        SaveScreenshot(ShownTitled(U(c.title)), c.shot);
                        ClickOn(ShownTitled(U(c.title))->FindWindow(c.close));
                    },
                    "shown")
            .Then([&] { return !ShownTitled(U(c.title)); }, [] {}, "closed");
        OpenModul(script, c.address);
    }
    // Without a module nothing opens.
    EXPECT_EQ(DlgQuarlenTypeSpiral::RunForModule(nullptr, nullptr), 0);
    EXPECT_EQ(DlgQuarlenCoollingSystem::RunForDevice(nullptr, nullptr), 0);
    EXPECT_EQ(DlgQuarlenFlapAvail::RunForModule(nullptr, nullptr), 0);
}

TEST_F(QuarlenServiceDialogs, TheDetectorDialogDisablesTheLimitsItsFirmwareLacks) {
    // The three amplifiers cover the steps of the firmware: 0x804 has neither limit, 0x1100 has
    // the bridge limit but no division, and the default firmware has both. A label is expected in
    // the same state as its field.
    struct Case {
        uint8_t address;
        bool bridgeLimit;
        bool division;
    } const cases[] = {{kDtp804, false, false}, {kDtp1100, true, false}, {kDtp, true, true}};
    Connect();
    using D = DlgQuarlenTypeSpiral;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.address));
        CUiScript script;
        script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                    [&] {
                        D* d = FindShown<D>();
                        EXPECT_EQ(d->FindWindow(D::IDC_MAX_BRIDGE)->IsEnabled(), c.bridgeLimit);
                        EXPECT_EQ(d->FindWindow(D::IDC_MAX_BRIDGE_LABEL)->IsEnabled(), c.bridgeLimit);
                        EXPECT_EQ(d->FindWindow(D::IDC_DIVISION)->IsEnabled(), c.division);
                        EXPECT_EQ(d->FindWindow(D::IDC_DIVISION_LABEL)->IsEnabled(), c.division);
                        ClickOn(d->FindWindow(wxID_CANCEL));
                    },
                    "shown")
            .Then([] { return !FindShown<D>(); }, [] {}, "closed");
        OpenModul(script, c.address);
    }
}

TEST_F(QuarlenServiceDialogs, TheDetectorDialogShowsTheFilamentsAndWritesWhatWasTyped) {
    // Set before the connection so that they are the values the driver reads: 2 in parameter 6
    // becomes list row 2, 1.5 in parameter 10 the time constant "1.5", and 2.0 in parameter 16 the
    // division "2".
    sim.SetParam(kDtp, 6, 2);
    sim.SetParamFloat(kDtp, 10, 1.5f);
    sim.SetParamFloat(kDtp, 16, 2.0f);
    // From here the driver has finished its reading, so the temperatures set next can reach the
    // dialog only by being read again. The values 381.4 and 377.0 are expected as "381 / 377",
    // without decimals.
    Connect();
    // The filaments warm up while the dialog is open.
    sim.SetParamFloat(kDtp, 17, 381.4f);
    sim.SetParamFloat(kDtp, 18, 377.0f);
    using D = DlgQuarlenTypeSpiral;
    // Builds an action for a later step instead of typing now. Simulated keys go to whatever holds
    // the focus, hence the focus first; selecting the old text makes the new one replace it, as
    // "0.25" would otherwise be added to "1.5".
    auto type = [](int id, const char* text) {
        return [id, text] {
            wxTextCtrl* edit = Ctrl<wxTextCtrl>(FindShown<D>(), id);
            edit->SetFocus();
            edit->SelectAll();
            Pump(3);
            wxUIActionSimulator().Text(text);
        };
    };
    // The keys arrive as events after the typing action has returned. Waiting for the full text
    // keeps the next action from moving the focus away while characters are still on their way.
    auto shows = [](int id, const char* text) {
        return [id, text] { return Ctrl<wxTextCtrl>(FindShown<D>(), id)->GetValue() == text; };
    };
    CUiScript script;
    script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                [&] {
                    D* d = FindShown<D>();
                  EXPECT_EQ(Ctrl<wxChoice>(d, D::IDC_FILAMENT_TYPE)->GetSelection(), 2);
                  EXPECT_EQ(Ctrl<wxChoice>(d, D::IDC_FILAMENT_TYPE)->GetCount(), 9u);
                  EXPECT_EQ(Ctrl<wxTextCtrl>(d, D::IDC_TIME_CONSTANT)->GetValue(), "1.5");
                  EXPECT_EQ(Ctrl<wxTextCtrl>(d, D::IDC_DIVISION)->GetValue(), "2");
              },
              "shown");
    ChooseItem<D>(script, D::IDC_FILAMENT_TYPE, GetFilamentTypeName(3), "the filament type");
    script
        .Then([] { return FindShown<D>()->FindWindow(D::IDC_FILAMENT_TEMPS)->GetLabel() ==
                          U("Температура спиралей: 381 / 377"); },
              type(D::IDC_TIME_CONSTANT, "0.25"), "the filaments' temperatures")
        .Then(shows(D::IDC_TIME_CONSTANT, "0.25"), type(D::IDC_MAX_BRIDGE, "12"), "time constant")
        .Then(shows(D::IDC_MAX_BRIDGE, "12"), type(D::IDC_PROTECTION, "390"), "bridge limit")
        .Then(shows(D::IDC_PROTECTION, "390"), [] { ClickOn(FindShown<D>()->FindWindow(D::IDC_BALANCE_OFF)); },
              "protection")
        .Then([] { return Ctrl<wxCheckBox>(FindShown<D>(), D::IDC_BALANCE_OFF)->GetValue(); },
              [] { ClickOn(FindShown<D>()->FindWindow(D::IDC_STITCH)); }, "balance off")
        // The stitching goes out while the dialog stays.
        .Then([&] { return Written(kDtp, 15, 3); }, [] { ClickOn(FindShown<D>()->FindWindow(wxID_OK)); },
              "stitched")
        .Then([] { return !FindShown<D>(); }, [] {}, "closed");
    OpenModul(script, kDtp);
    // The writes leave through the driver's queue, possibly after the dialog has closed, so they
    // are awaited and not checked at once. The values differ from the starting ones, for example
    // 0.25 against 1.5 and type 3 against 2, so a write of an old value would not satisfy the
    // wait.
    ASSERT_TRUE(WaitUntil([&] {
        return WrittenFloat(kDtp, 10, 0.25f) && Written(kDtp, 14, 1) && WrittenFloat(kDtp, 4, 390.0f) &&
               WrittenFloat(kDtp, 9, 12.0f) && Written(kDtp, 6, 3);
    }));
}

// Types the text into an edit of the top-level window titled so, in place of its own.
void TypeInto(const wxString& title, int id, const char* text) {
    // Types at once into a window found by its title, which must be shown at that moment. It does
    // not wait for the text to arrive; the step that follows a call does.
    wxTextCtrl* edit = Ctrl<wxTextCtrl>(ShownTitled(title), id);
    edit->SetFocus();
    edit->SelectAll();
    Pump(3);
    wxUIActionSimulator().Text(text);
}

TEST_F(QuarlenServiceDialogs, CalibrationsAndTheDrumAdjustmentGoOutAtOnce) {
    // A case types a value, presses the button and expects that value in one parameter: 2.5 for
    // the ADC module goes to parameter 19 as 2.5. The four-crane block has nothing to type, so its
    // edit is 0, the typing is skipped, and its plus button alone must send 1.0 to parameter 35.
    struct Case {
        uint8_t address;
        const char* title;
        int edit;  // the value typed, or 0
        const char* value;
        int button;
        uint16_t number;  // what the instrument receives
        float sent;
    } const cases[] = {
        {kAdc, "Настройка модуля АЦП", DlgQuarlenDevADC::IDC_VOLTAGE, "2.5", DlgQuarlenDevADC::IDC_CALIBRATE, 19, 2.5f},
        {kProgIsp, "Программируемый испаритель", DlgQuarlenProgIsp::IDC_TEMPERATURE, "151", DlgQuarlenProgIsp::IDC_CALIBRATE,
         23, 151.0f},
        // The zone of the block's first crane, its command at 20.
        {kKran2First, "Краны/Т.Зоны", DlgQuarlenKranAvail::kCalibration[0], "99.5", DlgQuarlenKranAvail::kCalibrate[0],
         20, 99.5f},
        {kKran4, "Краны-4", 0, "", DlgQuarlenKran4Avail::IDC_PLUS, 35, 1.0f},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const wxString title = U(c.title);
        CUiScript script;
        script.Then([&] { return ShownTitled(title) != nullptr; },
                    [&] {
                        if (c.edit) TypeInto(title, c.edit, c.value);
                    },
                    "shown")
            .Then([&] { return !c.edit || Ctrl<wxTextCtrl>(ShownTitled(title), c.edit)->GetValue() == c.value; },
                  [&] { ClickOn(ShownTitled(title)->FindWindow(c.button)); }, "typed")
            // Sent while the dialog stays open; it then closes as it can.
            .Then([&] { return WrittenFloat(c.address, c.number, c.sent); },
                  [&] {
                      // The write has been seen before this click, so it cannot come from closing
                      // the dialog. FindWindow gives null for a dialog without a Cancel button,
                      // and OK is used for that one.
                      wxWindow* close = ShownTitled(title)->FindWindow(wxID_CANCEL);
                      ClickOn(close ? close : ShownTitled(title)->FindWindow(wxID_OK));
                  },
                  "sent")
            .Then([&] { return !ShownTitled(title); }, [] {}, "closed");
        OpenModul(script, c.address);
    }
}

TEST_F(QuarlenServiceDialogs, TheEvaporatorsRegulatorIsWrittenOnSave) {
    Connect();
    using D = DlgQuarlenProgIsp;
    const wxString title = U("Программируемый испаритель");
    CUiScript script;
    script.Then([&] { return ShownTitled(title) != nullptr; }, [&] { TypeInto(title, D::IDC_P, "3.5"); }, "shown")
        .Then([&] { return Ctrl<wxTextCtrl>(ShownTitled(title), D::IDC_P)->GetValue() == "3.5"; },
              [&] { TypeInto(title, D::IDC_I, "0.25"); }, "P")
        .Then([&] { return Ctrl<wxTextCtrl>(ShownTitled(title), D::IDC_I)->GetValue() == "0.25"; },
              [&] { TypeInto(title, D::IDC_D, "7"); }, "I")
        .Then([&] { return Ctrl<wxTextCtrl>(ShownTitled(title), D::IDC_D)->GetValue() == "7"; },
              [&] { ClickOn(ShownTitled(title)->FindWindow(wxID_OK)); }, "D")
        .Then([&] { return !ShownTitled(title); }, [] {}, "closed");
    OpenModul(script, kProgIsp);
    // Three different numbers tell the parameters apart: P 3.5 must arrive in 20, I 0.25 in 21 and
    // D 7.0 in 22. With equal values two swapped fields would go unnoticed.
    ASSERT_TRUE(WaitUntil([&] {
        return WrittenFloat(kProgIsp, 20, 3.5f) && WrittenFloat(kProgIsp, 21, 0.25f) && WrittenFloat(kProgIsp, 22, 7.0f);
    }));
}

TEST_F(QuarlenServiceDialogs, AZoneValueOutOfItsRangeIsRefusedAndTheDialogStays) {
    // The values lie just outside the limits: 101 above a power of 100, 451 above a temperature of
    // 450, and -1 below 0.
    struct Case {
        int edit;
        const char* value;
        const char* message;
    } const cases[] = {
        {DlgQuarlen_ZoneType::IDC_MAX_POWER, "101", "Введите число от 0 до 100."},
        {DlgQuarlen_ZoneType::IDC_MAX_TEMP, "451", "Введите число от 0 до 450."},
        {DlgQuarlen_ZoneType::IDC_MAX_POWER, "-1", "Введите число от 0 до 100."},
    };
    Connect();
    using D = DlgQuarlen_ZoneType;
    constexpr int kZone = 3;
    const wxString title = wxString::Format(U("Установки температурной зоны %d"), kZone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The recorder outlives a case. Without clearing it, the message of the previous case
        // would satisfy the "refused" wait before this case has been refused at all.
        prompts.Clear();
        // A role the zone does not have in the driver. It shows two things after the Cancel: the
        // caller's variable comes back unchanged, and the value has not been handed on to the
        // zone.
        int role = 0x31;
        CUiScript script;
        script.Then([&] { return ShownTitled(title) != nullptr; }, [&] { TypeInto(title, c.edit, c.value); }, "shown")
            .Then([&] { return Ctrl<wxTextCtrl>(ShownTitled(title), c.edit)->GetValue() == c.value; },
                  [&] { ClickOn(ShownTitled(title)->FindWindow(wxID_OK)); }, "typed")
            .Then([&] { return !prompts.Prompts().empty(); },
                  [&] {
                      // The text must fit the field that was wrong, so the temperature's message
                      // names 450 and the power's 100. The Cancel that follows is clicked in the
                      // same dialog, which therefore has to be still open after the refusal.
                      EXPECT_EQ(prompts.Texts()[0], U(c.message));
                      ClickOn(FindShown<D>()->FindWindow(wxID_CANCEL));
                  },
                  "refused")
            .Then([] { return !FindShown<D>(); }, [] {}, "closed");
        EXPECT_FALSE(OpenZone(script, kZone, &role));
        EXPECT_EQ(role, 0x31);
    }
    // Nothing of the refused dialogs reached the zone.
    EXPECT_EQ(Q().GetBoard().GetZones().GetZone(kZone)->GetMaxHeaterPowerParam().GetFloat(), 100.0f);
    EXPECT_EQ(Q().GetBoard().GetZones().GetZone(kZone)->GetServiceMaxTempParam().GetFloat(), 450.0f);
    EXPECT_NE(Q().GetBoard().GetZones().GetZone(kZone)->GetRoleCode(), 0x31);
}

TEST_F(QuarlenServiceDialogs, TheCoolingSystemSendsEachChoiceAtOnce) {
    Connect();
    using D = DlgQuarlenCoollingSystem;
    CUiScript script;
    script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                [] {
                    EXPECT_EQ(Ctrl<wxChoice>(FindShown<D>(), D::IDC_PUMP)->GetStringSelection(), U("Нормальная работа"));
                    EXPECT_EQ(Ctrl<wxChoice>(FindShown<D>(), D::IDC_COMPRESSOR)->GetCount(), 3u);
                },
                "shown");
    ChooseItem<D>(script, D::IDC_PUMP, U("Принудительное включение"), "the pump");
    script
        .Then([&] { return Written(kBoard, 198, 1); },
              [&] {
                  // Sent while the dialog is still open; the compressor's mode is not.
                  EXPECT_TRUE(FindShown<D>());
                  // The pump's mode travels in parameter 198 and the compressor's in 199. When the
                  // pump's 1 has arrived, neither 1 nor 2 may have gone to the compressor, so a
                  // choice in one list does not send the other along.
                  EXPECT_FALSE(Written(kBoard, 199, 1) || Written(kBoard, 199, 2));
                  ClickOn(FindShown<D>()->FindWindow(wxID_OK));
              },
              "the pump's mode sent")
        .Then([] { return !FindShown<D>(); }, [] {}, "closed");
    OpenModul(script, kFrige);
}

TEST_F(QuarlenServiceDialogs, ModeOneOfTheValveBoardLeavesOnlyValvesOneToThree) {
    // Parameter 1 is a mask with one bit for each valve, lowest bit first. 0xFFFF sets sixteen
    // bits, which is why the boxes are expected checked at the start.
    sim.SetParam(kFlap, 1, 0xFFFF);
    Connect();
    using D = DlgQuarlenFlapAvail;
    // Takes a valve index that counts from 0, so check(3) is valve 4, the first one that mode 1
    // takes away.
    auto check = [](int v) { return Ctrl<wxCheckBox>(FindShown<D>(), D::kValve[static_cast<size_t>(v)]); };
    // The control board's own block has no mode.
    {
        CUiScript script;
        script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                    [] {
                        EXPECT_FALSE(FindShown<D>()->FindWindow(D::IDC_MODE)->IsShown());
                        EXPECT_FALSE(FindShown<D>()->FindWindow(D::IDC_MODE_LABEL)->IsShown());
                        ClickOn(FindShown<D>()->FindWindow(wxID_CANCEL));
                    },
                    "the board's block")
            .Then([] { return !FindShown<D>(); }, [] {}, "closed");
        // "Клапана БУ" opens it as a valve board's module the page does not own.
        const std::shared_ptr<CQuarlenParts::Modul> block(&Q().GetBoardValveBlock(), [](CQuarlenParts::Modul*) {});
        // The block belongs to the driver's board, so the pointer has a deleter that does nothing;
        // an ordinary shared pointer would destroy the block when the dialog is done. The opener
        // is asked for by the valve board's type directly, whatever type the block itself reports.
        script.Run([&] { GetQuarlenModulDialog(kModFlap)(nullptr, Q(), block); });
    }
    CUiScript script;
    script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                [&] {
                    EXPECT_TRUE(FindShown<D>()->FindWindow(D::IDC_MODE)->IsShown());
                    for (int v = 0; v < D::kValves; ++v) EXPECT_TRUE(check(v)->GetValue() && check(v)->IsEnabled()) << v;
                },
                "shown");
    ChooseItem<D>(script, D::IDC_MODE, U("3 клапана по 50 переключений"), "the mode");
    script
        .Then([&] { return !check(3)->IsEnabled(); },
              [&] {
                  // Indexes 0, 1 and 2 stay checked and enabled and the rest lose both. The bits
                  // left are 1 + 2 + 4 = 7, the mask expected in parameter 1 after OK, with the
                  // mode itself in parameter 5.
                  for (int v = 0; v < D::kValves; ++v) {
                      EXPECT_EQ(check(v)->GetValue(), v < 3) << v;
                      EXPECT_EQ(check(v)->IsEnabled(), v < 3) << v;
                  }
                  ClickOn(FindShown<D>()->FindWindow(wxID_OK));
              },
              "valves 4-16 cleared")
        .Then([] { return !FindShown<D>(); }, [] {}, "closed");
    OpenModul(script, kFlap);
    ASSERT_TRUE(WaitUntil([&] { return Written(kFlap, 1, 0x7) && Written(kFlap, 5, 1); }));
}

TEST_F(QuarlenServiceDialogs, TheDiscreteInputsOpenOnTheirWordAndSaveItPacked) {
    using D = DlgQuarlenDiscreteInput;
    // The word packs four inputs of two bits, the fourth in the top pair. In 0xFF each pair is 3.
    // The first three lists have three rows, so 3 is no row of theirs and they show "Кран"; the
    // fourth list has four rows and shows "Дверь". Nothing here needs the instrument, so the test
    // does not connect.
    int word = 0xFF;
    CUiScript script;
    script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                [] {
                    const char* const shown[] = {"Кран", "Кран", "Кран", "Дверь"};
                    for (size_t k = 0; k < D::kInput.size(); ++k) {
                        wxChoice* input = Ctrl<wxChoice>(FindShown<D>(), D::kInput[k]);
                        EXPECT_EQ(input->GetStringSelection(), U(shown[k])) << k;
                        EXPECT_EQ(input->GetCount(), k < 3 ? 3u : 4u) << k;
                    }
                    ClickOn(FindShown<D>()->FindWindow(wxID_OK));
                },
                "shown")
        .Then([] { return !FindShown<D>(); }, [] {}, "closed");
    bool saved = false;
    script.Run([&] { saved = GetQuarlenDiscreteInputDialog()(nullptr, word); });
    EXPECT_TRUE(saved);
    // 0xC0 is 11 00 00 00 in binary: the fourth input keeps its 3, and the three that could not
    // show theirs are saved as 0.
    EXPECT_EQ(word, 0xC0);
    // "Отмена" leaves the word as it was.
    CUiScript cancel;
    cancel.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                [] { ClickOn(FindShown<D>()->FindWindow(D::IDC_CANCEL)); }, "shown")
        .Then([] { return !FindShown<D>(); }, [] {}, "closed");
    // In binary 00 01 10 11, a different value in each pair. The lowest pair is 3, which the first
    // list cannot show, so an OK would not give this word back unchanged; getting it back proves
    // that the Cancel wrote nothing.
    word = 0x1B;
    cancel.Run([&] { saved = GetQuarlenDiscreteInputDialog()(nullptr, word); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(word, 0x1B);
}

TEST_F(QuarlenServiceDialogs, AHeatedPipelineAsksForItsPowerOnlyAtFullPower) {
    // The two powers lie on either side of the condition: at 99 the choice is taken without a
    // question and the power stays, while at 100 the question comes and a yes puts 8 into the
    // field.
    struct Case {
        int zone;
        float power;
        bool asked;
        const char* shown;  // the power after the choice
    } const cases[] = {{6, 99.0f, false, "99"}, {7, 100.0f, true, "8"}};
    // The maximum powers lie from parameter 328 on, one for each zone, so zone 6 uses 334 and zone
    // 7 uses 335. They must be in place before the connection, because the dialog shows what the
    // driver has read.
    for (const Case& c : cases) sim.SetParamFloat(kBoard, static_cast<uint16_t>(328 + c.zone), c.power);
    Connect();
    using D = DlgQuarlen_ZoneType;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        prompts.Clear();
        // The answer has to be ready before the dialog opens: the question comes up during the
        // selection itself, when no step of the script could reply. In the case of 99 nothing asks
        // for it.
        prompts.Queue(IDYES);
        int role = Q().GetBoard().GetZones().GetZone(c.zone)->GetRoleCode();
        // A role is its type code times 16 plus a number from 0 to 15. The number is kept aside
        // because changing the type to the pipeline must leave it as it was. Row 18, awaited
        // below, is a position in the list and not the type code.
        const int number = role % 16;
        CUiScript script;
        script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                    [&] {
                        EXPECT_EQ(FindShown<D>()->GetTitle(), wxString::Format(U("Установки температурной зоны %d"), c.zone));
                    },
                    "shown");
        ChooseItem<D>(script, D::IDC_TYPE, U("Обогреваемый трубопровод"), "the pipeline");
        script
            .Then([] { return Ctrl<wxChoice>(FindShown<D>(), D::IDC_TYPE)->GetSelection() == 18; },
                  [&] {
                      EXPECT_EQ(prompts.Prompts().size(), c.asked ? 1u : 0u);
                      if (c.asked) {
                          EXPECT_TRUE(prompts.Texts()[0].StartsWith(U("Выбрана зона обогреваемый трубопровод\n")));
                      }
                      EXPECT_EQ(Ctrl<wxTextCtrl>(FindShown<D>(), D::IDC_MAX_POWER)->GetValue(), c.shown);
                      ClickOn(FindShown<D>()->FindWindow(wxID_OK));
                  },
                  "chosen")
            .Then([] { return !FindShown<D>(); }, [] {}, "closed");
        EXPECT_TRUE(OpenZone(script, c.zone, &role));
        EXPECT_EQ(role, QuarlenZoneType::kCodeHeatedPipeline * 16 + number);
        const uint16_t zone = static_cast<uint16_t>(c.zone);
        if (c.asked) {
            ASSERT_TRUE(WaitUntil([&] { return WrittenFloat(kBoard, 328 + zone, 8.0f); }));
        }
        ASSERT_TRUE(WaitUntil([&] { return Written(kBoard, 320 + zone, static_cast<uint32_t>(role)); }));
    }
}

TEST_F(QuarlenServiceDialogs, AZoneOpensOnItsRoleAndOkOnThePlaceholderKeepsIt) {
    // The roles split as type times 16 plus object: 0x31 is 3 * 16 + 1, so object row 1 is
    // selected and row 0 is 0x30. 176 is 11 * 16 + 0, a type whose object list is disabled. 2096
    // is 131 * 16 + 0, and the placeholder shown for it lists the objects from 130 * 16 = 2080 on.
    struct Case {
        int zone;
        int role;
        const char* type;
        int object;  // selected
        bool objectsEnabled;
        int firstObjectRole;
    } const cases[] = {
        {3, 0x31, "ПИД", 1, true, 0x30},
        {1, 176, "Другое", 0, false, 176},
        // 131 is no type of the list: the first row stands for it.
        {2, 2096, "Выберите тип объекта", 0, true, 130 * 16},
    };
    // Zone roles start at parameter 320, so this is zone 2. The driver itself must hold 2096 for
    // the last checks, whereas the other cases just pass their role to the dialog.
    sim.SetParam(kBoard, 322, 2096);
    Connect();
    using D = DlgQuarlen_ZoneType;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        int role = c.role;
        CUiScript script;
        script.Then([] { return FindShown<D>() && IsInPlace(FindShown<D>()); },
                    [&] {
                        wxChoice* objects = Ctrl<wxChoice>(FindShown<D>(), D::IDC_OBJECT);
                        EXPECT_EQ(Ctrl<wxChoice>(FindShown<D>(), D::IDC_TYPE)->GetStringSelection(), U(c.type));
                        EXPECT_EQ(Ctrl<wxChoice>(FindShown<D>(), D::IDC_TYPE)->GetCount(), 27u);
                        EXPECT_EQ(objects->GetSelection(), c.object);
                        EXPECT_EQ(objects->IsEnabled(), c.objectsEnabled);
                        EXPECT_EQ(objects->GetString(0), GetZoneRoleName(c.firstObjectRole));
                        SaveScreenshot(FindShown<D>(), "quarlen_zone_dialog");
                        ClickOn(FindShown<D>()->FindWindow(wxID_OK));
                    },
                    "shown")
            .Then([] { return !FindShown<D>(); }, [] {}, "closed");
        EXPECT_TRUE(OpenZone(script, c.zone, &role));
        EXPECT_EQ(role, c.role);
    }
    // The zone of the placeholder row kept its role in the driver too.
    EXPECT_EQ(Q().GetBoard().GetZones().GetZone(2)->GetRoleCode(), 2096);
    // 2080 would go out if OK took the placeholder row for a real choice, and the zone would
    // silently lose the role it had.
    EXPECT_FALSE(Written(kBoard, 322, 130 * 16));
}

TEST_F(QuarlenServiceDialogs, TheExtraZonesOfATwoCraneBlockAreNumberedByTheBlock) {
    // Numbering starts at 8 with two zones for each block: the first block has 8 and 9, and the
    // second crane of the second block gets 8 + 2 + 1 = 11.
    struct Case {
        uint8_t block;
        int zones[2];
    } const cases[] = {{kKran2First, {8, 9}}, {kKran2Second, {10, 11}}};
    Connect();
    using D = DlgQuarlenKranAvail;
    using Z = DlgQuarlen_ZoneType;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.block));
        CUiScript script;
        // Queues the steps for both cranes before anything is opened. The crane and the title are
        // captured by copy, because these loop variables are gone when the steps run. Each round
        // first waits until no zone dialog is left, since the block's dialog can take the next
        // click only after the one above it has closed.
        for (int crane = 0; crane < 2; ++crane) {
            const wxString title = wxString::Format(U("Установки температурной зоны %d"), c.zones[crane]);
            script
                .Then([] { return FindShown<D>() && NoneLeft<Z>() && IsInPlace(FindShown<D>()); },
                      [crane] { ClickOn(FindShown<D>()->FindWindow(D::kExtraZone[static_cast<size_t>(crane)])); },
                      "the block's dialog")
                .Then([title] { return ShownTitled(title) != nullptr; },
                      [title] { ClickOn(ShownTitled(title)->FindWindow(wxID_CANCEL)); }, "the zone's dialog");
        }
        // The same wait is needed once more before OK, for the second zone's dialog may still be
        // closing.
        script.Then([] { return FindShown<D>() && NoneLeft<Z>() && IsInPlace(FindShown<D>()); },
                    [] { ClickOn(FindShown<D>()->FindWindow(wxID_OK)); }, "back")
            .Then([] { return !FindShown<D>(); }, [] {}, "closed");
        OpenModul(script, c.block);
    }
}

}  // namespace
