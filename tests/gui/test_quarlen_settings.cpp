// The gas chromatograph's settings window in real windows: the settings
// command over a driver connected to the instrument's simulator (the
// loading, its cancelling and the plug-and-play question, the General
// page's live values, typing and Apply, the reload when a method is applied
// from another thread), the sheet as the method editor's block editor, the
// gas channel dialog, and the method buttons.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenPlugAndPlayHook.h"
#include "gc/ui/DlgQuarlenDop.h"
#include "gc/ui/DlgQuarlenErr.h"
#include "gc/ui/DlgPlugAndPlay.h"
#include "gc/ui/DlgQuarlenFlap.h"
#include "gc/ui/DlgQuarlenMon.h"
#include "gc/ui/DlgQuarlenKran.h"
#include "gc/ui/DlgQuarlenProgIspProg.h"
#include "gc/ui/DlgQuarlenRegulator.h"
#include "gc/ui/DlgQuarlenRovel.h"
#include "gc/ui/DlgQuarlenSetGase.h"
#include "gc/ui/QuarlenModulDialogs.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gui/MethodEditorFixture.h"
#include "gui/ToolkitComplaints.h"
#include "gc/QuarlenCranes.h"
#include "gc/QuarlenGas.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenSettingsTransfer.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "gui/Screenshot.h"
#include "gui/TextFit.h"
#include "gui/QuarlenWindowTest.h"
#include "gui/UiScript.h"
#include "gc/QuarlenRovel.h"
#include "helpers/gcsim/AttachmentPeer.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "method/MethodSheet.h"
#include "method/blocks/DeviceKindId.h"
#include "method/ui/MethodBlockEditors.h"
#include "method/ui/MtdSelect.h"
#include "ui/ProgressWnd.h"
#include "ui/GridCtrl.h"
#include "views/ui/ColorRect.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenDevBU.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenTermostat.h"
#include "gc/ZoneRole.h"

namespace {

// Drives the real settings windows against a simulated instrument and checks both ends: what the
// windows show, and what the simulator, the driver or a method's block received. A test prepares
// the simulator or a block, builds a script of steps (a condition to wait for, an action, usually
// a name) and runs it around the modal call. The steps capture locals by reference, so those must
// live until Run returns, and an action often causes what the next condition waits for. The
// fixtures build on one another: sheet and driver, then page helpers, then the adjustment and
// control pages.
constexpr uint8_t kBoard = gcsim::kBoardAddress;
// A module's address is its type times 4, plus its place among modules of that type: type 16 gives
// 64 here, while further down type 2 gives 8 for a first detector and 9 for a second.
constexpr uint8_t kGas = 16 * 4;

using Cm = DlgQuarlenCm;

// The id must name a text control of the window: the cast has no fallback, unlike ShownText, which
// takes other kinds as well.
wxTextCtrl* EditCtrl(wxWindow* window, int id) { return wxStaticCast(window->FindWindow(id), wxTextCtrl); }
// Reads a control by its kind, since neither a text control's content nor a choice's selected item
// is its label. Static texts, buttons and the rest fall through to the label, so one comparison
// serves them. The id must exist in the window: a null pointer fails both casts and would be
// dereferenced at the end.
wxString ShownText(wxWindow* window, int id) {
    wxWindow* w = window->FindWindow(id);
    if (auto* e = dynamic_cast<wxTextCtrl*>(w)) return e->GetValue();
    if (auto* c = dynamic_cast<wxChoice*>(w)) return c->GetStringSelection();
    return w->GetLabel();
}

// The top-level window whose title starts so, shown.
wxWindow* ShownTitled(const wxString& start) {
    // A window being deleted stays in the toolkit's list for a while and a hidden one may still be
    // there, so both are passed over. The cast needs no check because the list holds top-level
    // windows. The first match wins, so the start given has to be distinctive.
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && !w->IsBeingDeleted() && static_cast<wxTopLevelWindow*>(w)->GetTitle().StartsWith(start))
            return w;
    return nullptr;
}

// No loading window left, not even one still being deleted: until it is
// gone from the screen it takes the clicks meant for the window below it.
bool LoadingGone() {
    // Stricter than a null from ShownTitled: neither being hidden nor being deleted excuses a
    // window here, its mere presence in the list gives false.
    for (wxWindow* w : wxTopLevelWindows)
        if (static_cast<wxTopLevelWindow*>(w)->GetTitle().StartsWith(U("Загрузка"))) return false;
    return true;
}

class QuarlenSettingsWindows : public QuarlenWindowTest {
protected:
    // The gas module is put on the simulator before a test connects, so the driver finds it on its
    // first pass; its serial is 0x100 + 64 = 0x140. Tests that need more modules add them before
    // connecting as well.
    void SetUp() override {
        QuarlenWindowTest::SetUp();
        GetProgrammSetup().SetProcessor(ProgrammSetup::kMaxProcessor);  // the page looks every 102 ms
        AddModules({{.address = kGas, .serial = 0x100u + kGas}});
    }
    void Connect() { StartAndConnect(); }
    // The settings command as the device's settings button runs it; its result.
    int RunCommand(CUiScript& script) {
        // The value tells how the command ended: 1 after OK, 0 after Cancel or a cancelled
        // loading. The start value -1 is neither, so a command that never delivered a result
        // cannot pass for a cancelled one.
        int result = -1;
        script.Run([&] { result = GetDeviceKinds().ShowSettings(Q()); });
        return result;
    }
    // Looked up at each call instead of being kept, so a step can simply test for null to learn
    // that the sheet has gone.
    static CQuarlenSettingsSheet* Sheet() { return FindShown<CQuarlenSettingsSheet>(); }
    // Needs the sheet on the screen, because the null from Sheet() would be dereferenced;
    // conditions that may run earlier test Sheet() first and rely on && to stop there.
    static DlgQuarlenCm* General() { return &Sheet()->General(); }
};

// Walks through one editing session: the sheet appears after the loading, live values arrive, a
// board field and a gas set point are typed, the page refreshes while the caret is still in the
// field, Apply writes both values, and OK closes the sheet.
TEST_F(QuarlenSettingsWindows, TheCommandWaitsForTheLoadingThenShowsTheInstrumentAndAppliesWhatWasTyped) {
    // Zone 1 reads -50 (switched off), zones 2 and 3 the bounds themselves.
    sim.SetZoneReading(1, -50.0f);
    // The three readings probe a range whose ends do not belong to it: -50 lies inside and becomes
    // "откл", while -20 and -70 are printed as "-20.00" and "-70.00". The simulator counts its
    // zones from 1, so zone 1 is kZoneMeasured[0] on the page.
    sim.SetZoneReading(2, -20.0f);
    sim.SetZoneReading(3, -70.0f);
    Connect();
    // Counts the General page's timer ticks; set back to 0 just before the counting handler is
    // bound, so it starts with the set point already typed.
    int refreshes = 0;
    CUiScript script;
    script
        .Then([&] { return Sheet() != nullptr && IsInPlace(EditCtrl(General(), Cm::kGasSet[0])); },
              [&] {
                  // Shown only once every parameter was read.
                  EXPECT_EQ(Q().GetQueue().CountPendingReads(), 0);
                  EXPECT_EQ(Sheet()->GetTitle(), U("Установки прибора Талверо ГХ-Кварлен (прибор 1)"));
                  EXPECT_NE(Sheet()->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
                  EXPECT_EQ(Sheet()->GetBookCtrl()->GetPageText(0), U("Общие"));
                  EXPECT_EQ(ShownText(General(), Cm::IDC_ZONE_NAME0), U("Колонки"));
              },
              "the sheet")
        .Then(
            [&] {
                // Gathers what the first live refresh has to fill into one condition, so the
                // action runs on a page whose readings, state and readiness have arrived together.
                return ShownText(General(), Cm::kZoneMeasured[0]) == U("откл") &&
                       ShownText(General(), Cm::kZoneMeasured[1]) == "-20.00" &&
                       ShownText(General(), Cm::kZoneMeasured[2]) == "-70.00" &&
                       wxStaticCast(General()->FindWindow(Cm::kZoneBar[0]), CColorRect)->GetScale().value == 30.0 &&
                       // The page shows the state as of its last look: the
                       // instrument's state may have moved on since.
                       !ShownText(General(), Cm::IDC_STATE).empty() &&
                       ShownText(General(), Cm::IDC_STATE) == Q().GetStateText() &&
                       ShownText(General(), Cm::IDC_READINESS) == Q().GetReadinessText();
            },
            [&] {
                SaveScreenshot(Sheet(), "quarlen_general_page");
                EXPECT_TRUE(General()->FindWindow(Cm::kGasButton[0])->IsShown());
                EXPECT_EQ(ShownText(General(), Cm::kGasButton[0]).BeforeFirst(' '), "1.");
                // The simulated keys arrive through the event queue, so the next step waits until
                // the field reads "77" before the script types anywhere else.
                TypeText(General(), Cm::kProgTemp[0], "77");
            },
            "the live values")
        .Then([&] { return ShownText(General(), Cm::kProgTemp[0]) == "77" && Sheet()->IsModified(); },
              [&] { TypeText(General(), Cm::kGasSet[0], "12.5"); }, "T1 typed")
        .Then([&] { return ShownText(General(), Cm::kGasSet[0]) == "12.5"; },
              [&] {
                  // The page records which gas channel's set point is being typed; 0 is the first
                  // channel, the one whose field took "12.5".
                  EXPECT_EQ(General()->GetTypingChannel(), 0);
                  // "12.5" has four characters, so 4 is the end of the text. A refresh that wrote
                  // the same text again would pass a comparison of the texts; the caret's position
                  // is a second witness that could give it away.
                  EXPECT_EQ(EditCtrl(General(), Cm::kGasSet[0])->GetInsertionPoint(), 4);
                  refreshes = 0;
                  // Skip passes the tick on to the page's own handler. Without it this counter
                  // would swallow the tick, the page would stop refreshing, and an unchanged field
                  // after two ticks would prove nothing.
                  General()->Bind(wxEVT_TIMER, [&](wxTimerEvent& e) {
                      ++refreshes;
                      e.Skip();
                  });
              },
              "the set point typed")
        .Then([&] { return refreshes >= 2; },
              [&] {
                  // The refresh leaves the edit being typed into alone.
                  EXPECT_EQ(ShownText(General(), Cm::kGasSet[0]), "12.5");
                  EXPECT_EQ(EditCtrl(General(), Cm::kGasSet[0])->GetInsertionPoint(), 4);
                  ClickOn(Sheet()->FindWindow(CPropertySheetMy::ID_APPLY_NOW));
              },
              "refreshed")
        .Then([&] { return Written(kBoard, 8, gcsim::FloatBits(77.0f)) && Written(kGas, 1, gcsim::FloatBits(12.5f)); },
              [&] {
                  // Both values reached the instrument as the bit patterns of floats: the
                  // programme's first temperature in the board's parameter 8, the set point in the
                  // gas module's parameter 1. Apply clears the modified mark and leaves the sheet
                  // open, and the OK that follows still makes the command return 1.
                  EXPECT_FALSE(Sheet()->IsModified());
                  ClickOn(Sheet()->FindWindow(wxID_OK));
              },
              "both writes in the instrument")
        .Then([&] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 1);
    EXPECT_TRUE(prompts.Prompts().empty()) << ::testing::PrintToString(prompts.Texts());
}

// Cancels the loading once for each row: level 2 gets no question, level 3 is asked and answers
// No, level 4 is asked and answers Yes, which starts the plug-and-play runner. In none of the
// three may the sheet open.
TEST_F(QuarlenSettingsWindows, CancellingTheLoadingOpensNoSheetAndOffersPlugAndPlayFromLevelThree) {
    struct Case {
        int level;
        int answer;         // to the question, when asked
        bool asked;
        bool runnerCalled;  // a Yes runs the installed plug-and-play
    };
    Connect();
    // Loaded and idle first, because the replies are held back from here on: a read still under
    // way would belong to the connection and not to the loading being tested.
    ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() && Q().GetQueue().IsIdle(); }));
    int runs = 0;
    wxString startLine;
    // Takes the place of the real procedure: a Yes is counted and its start line kept, and no
    // search for modules is run.
    SetQuarlenPlugAndPlayRunner([&](CQuarlen& device, const wxString& line) {
        EXPECT_EQ(&device, &Q());
        startLine = line;
        return ++runs;
    });
    // The instrument holds its replies back: the reads stay pending.
    sim.HoldReplies(24ull * 3600 * 1000);
    for (const Case& c : {Case{2, IDYES, false, false}, Case{3, IDNO, true, false}, Case{4, IDYES, true, true}}) {
        SCOPED_TRACE(c.level);
        GetProgrammSetup().SetAccessLevel(c.level);
        prompts.Clear();
        prompts.Queue(c.answer);
        runs = 0;
        // Makes every parameter pending again for this round. With the replies held for 24 h,
        // 86400000 ms, the loading cannot finish on its own and its window stands until the Cancel
        // button is clicked.
        host.Gui([&] { Q().GetQueue().MarkAllForUpload(); });
        bool sheetSeen = false;
        CUiScript script;
        script.Then([&] { return ShownTitled(U("Загрузка")) != nullptr; },
                    [&] {
                        wxWindow* progress = ShownTitled(U("Загрузка"));
                        ClickOn(progress->FindWindow(CProgressWnd::ID_CANCEL));
                    },
                    "the loading shown");
        // A cancelled loading returns 0, the same value as Cancel on the sheet itself, so the
        // absence of the sheet has to be checked separately.
        EXPECT_EQ(RunCommand(script), 0);
        sheetSeen = Sheet() != nullptr;
        EXPECT_FALSE(sheetSeen);
        // An assertion that stops the test, because the next check reads the first prompt and
        // would index an empty list.
        ASSERT_EQ(prompts.Prompts().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_TRUE(prompts.Texts()[0].StartsWith(U("Загрузка параметров отменена.\r\nВозможно, вы изменили состав")));
        }
        EXPECT_EQ(runs, c.runnerCalled ? 1 : 0);
        if (c.runnerCalled) { EXPECT_EQ(startLine, U("Начало поиска модулей")); }
    }
}

// A block with a programme of two steps (V23 = 0) and a hold after each.
CQuarlenSettings TwoStepBlock() {
    // The programme holds 50 for 2, climbs to 110 at rate 20, which takes (110 - 50) / 20 = 3, and
    // holds for 3: a total of 8. The zero in the second rate ends it there, so 130, 140, 145 and
    // the rates 7 and 8 are leftovers that must not enter a ramp or the total.
    CQuarlenSettings block;
    QuarlenCm& cm = block.GetCm();
    cm.m_progTemp = {50, 110, 130, 140, 145};
    cm.m_progHold = {2, 3, 4, 5, 6};
    cm.m_progRate = {20, 0, 7, 8};
    cm.m_zoneTemp[1] = 120.0f;
    cm.m_gasSetpoint[0] = 30.0f;
    return block;
}

// Runs the editor twice on the same block: first with Cancel, which must leave the block equal to
// its copy, then with OK, which must bring back the typed value.
TEST_F(QuarlenSettingsWindows, TheMethodEditorEditsTheBlockOnACopyWithoutLiveParts) {
    // The editor is a callable fetched from where the windows register it; the assertion stops the
    // test before an empty one is called.
    const InstrumentBlockEditor& edit = GetInstrumentBlockEditor();
    ASSERT_TRUE(edit);
    CQuarlenSettings block = TwoStepBlock();
    const CQuarlenSettings before = block;
    // Starts as the opposite of what is expected, so an editor that never came back with an answer
    // would fail the check for false.
    bool result = true;
    CUiScript cancel;
    cancel
        .Then([&] { return Sheet() != nullptr && IsInPlace(EditCtrl(General(), Cm::kProgTemp[0])); },
              [&] {
                  EXPECT_EQ(Sheet()->GetTitle(), U("Установки прибора Талверо-Кварлен"));
                  // With no device behind the sheet there is nothing to exchange with or to
                  // measure: the two method buttons do not exist, the zone marks are hidden and
                  // the measured column is empty, while the set values still come from the block.
                  EXPECT_EQ(Sheet()->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
                  EXPECT_EQ(Sheet()->FindWindow(CPropertySheetMy::ID_FROM_METHOD), nullptr);
                  for (int id : Cm::kZoneMark) EXPECT_FALSE(General()->FindWindow(id)->IsShown()) << id;
                  EXPECT_TRUE(ShownText(General(), Cm::kZoneMeasured[0]).empty());
                  // The page's first zone row is element 1 of the block's zone array, which is why
                  // TwoStepBlock puts 120 into m_zoneTemp[1] and not into element 0.
                  EXPECT_EQ(ShownText(General(), Cm::kZoneSet[0]), "120");
                  // V23 = 0: steps 3 to 5 unused; the total is t1, the first ramp and t2.
                  EXPECT_TRUE(General()->FindWindow(Cm::kProgTemp[1])->IsEnabled());
                  // Field index k is step k + 1: 0 and 1 belong to the two steps in use, 2 to 4
                  // are switched off. Ramps lie between steps, so ramp 0 has a value and ramps 1
                  // to 3 show a dash.
                  for (int k = 2; k < 5; ++k) EXPECT_FALSE(General()->FindWindow(Cm::kProgTemp[k])->IsEnabled()) << k;
                  EXPECT_EQ(ShownText(General(), Cm::kProgRamp[0]), "3.00");
                  for (int k = 1; k < 4; ++k) EXPECT_EQ(ShownText(General(), Cm::kProgRamp[k]), U("—")) << k;
                  EXPECT_EQ(ShownText(General(), Cm::IDC_TOTAL), "8.00");
                  // Raising the start from 50 to 60 shortens the ramp to (110 - 60) / 20 = 2.5, so
                  // the next step waits for a total of 2 + 2.5 + 3 = 7.50. The total thus also
                  // shows that the page has taken the new number.
                  TypeText(General(), Cm::kProgTemp[0], "60");
              },
              "the block's sheet")
        .Then([&] { return Sheet()->IsModified() && ShownText(General(), Cm::IDC_TOTAL) == "7.50"; },
              [&] { ClickOn(Sheet()->FindWindow(wxID_CANCEL)); }, "T1 typed")
        .Then([&] { return Sheet() == nullptr; }, [] {}, "cancelled");
    cancel.Run([&] { result = edit(nullptr, block); });
    EXPECT_FALSE(result);
    // The page had already recalculated with 60, so a block still equal to its copy proves that
    // the sheet worked on settings of its own.
    EXPECT_TRUE(block == before);

    CUiScript ok;
    ok.Then([&] { return Sheet() != nullptr && IsInPlace(EditCtrl(General(), Cm::kProgTemp[0])); },
            [&] { TypeText(General(), Cm::kProgTemp[0], "65"); }, "the block's sheet")
        .Then([&] { return ShownText(General(), Cm::kProgTemp[0]) == "65"; },
              [&] { ClickOn(Sheet()->FindWindow(wxID_OK)); }, "T1 typed")
        .Then([&] { return Sheet() == nullptr; }, [] {}, "confirmed");
    ok.Run([&] { result = edit(nullptr, block); });
    EXPECT_TRUE(result);
    EXPECT_EQ(block.GetCm().m_progTemp[0], 65.0f);
    // A field that was not typed into comes back as it went in: reading the page into the block on
    // OK leaves this neighbour's value alone.
    EXPECT_EQ(block.GetCm().m_progTemp[1], 110.0f);
}

// Types a letter into a number field and tries to leave: OK must keep the sheet open with the
// focus back on the field, and the page itself must refuse to be left. Cancel remains the way out.
TEST_F(QuarlenSettingsWindows, LeavingTheGeneralPageOrApplyingWithANonNumberIsRefused) {
    CQuarlenSettings block = TwoStepBlock();
    CUiScript script;
    script
        .Then([&] { return Sheet() != nullptr && IsInPlace(EditCtrl(General(), Cm::kProgHold[0])); },
              [&] { TypeText(General(), Cm::kProgHold[0], "x"); }, "the sheet")
        .Then([&] { return ShownText(General(), Cm::kProgHold[0]) == "x"; },
              [&] { ClickOn(Sheet()->FindWindow(wxID_OK)); }, "no number typed")
        .Then([&] { return EditCtrl(General(), Cm::kProgHold[0])->HasFocus(); },
              [&] {
                  EXPECT_NE(Sheet(), nullptr);
                  // The page's own answer when it is about to be left: false is a veto. It is
                  // asked for directly here, without a click on another tab.
                  EXPECT_EQ(General()->OnKillActive(), false);
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "refused, the focus on the field")
        .Then([&] { return Sheet() == nullptr; }, [] {}, "cancelled");
    script.Run([&] { GetInstrumentBlockEditor()(nullptr, block); });
    // One message is the limit for the whole run: neither the direct question to the page nor the
    // Cancel may add a second.
    EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U("Введите число.")});
}

TEST_F(QuarlenSettingsWindows, TheSheetShowsItsPagesWithoutSqueezingTheirControls) {
    // The toolkit gives the pages their room as it shows the sheet; a page
    // given less than its controls need (the valves' page, say) squeezes them
    // below their least size, which GTK complains of on the standard error.
    CQuarlenSettings block = TwoStepBlock();
    // Built before the sheet and read after it has closed, so it covers the moment when the
    // toolkit lays the pages out.
    CToolkitComplaints complaints;
    CUiScript script;
    script.Then([&] { return Sheet() != nullptr && IsInPlace(Sheet()->FindWindow(wxID_CANCEL)); },
                [&] { ClickOn(Sheet()->FindWindow(wxID_CANCEL)); }, "the sheet")
        .Then([&] { return Sheet() == nullptr; }, [] {}, "cancelled");
    script.Run([&] { GetInstrumentBlockEditor()(nullptr, block); });
    EXPECT_EQ(complaints.Lines(), std::vector<std::string>{});
}

// Opens one dialog object three times on the same record: with changes of mode, without an edit,
// and with an edit followed by Esc. RunDialog has to answer for the run just ended and not for an
// earlier one.
TEST_F(QuarlenSettingsWindows, TheGasDialogShowsTheRowsOfItsModeAndReportsOnlyItsOwnEdits) {
    // In mode 4 the programme goes from 1 to 2 at rate 5, which takes (2 - 1) / 5 = 0.20. The
    // second rate is 0, so the second duration shows "?", and the third set point stays hidden
    // although the record holds a 3 for it.
    QuarlenSetGase record(kGasHelium, 4);
    record.m_programm.m_setpoint = {1.0f, 2.0f, 3.0f, 0, 0, 0, 0};
    record.m_programm.m_rate = {5.0f, 0, 0, 0, 0, 0};
    DlgQuarlenSetGase* dialog = nullptr;
    // Reads the pointer when it is called and not when it is written, so it can be defined before
    // the dialog exists.
    auto shown = [&](int id) { return dialog->FindWindow(id)->IsShown(); };
    bool changed = false;
    {
        // The dialog edits the caller's record in place, so the later checks read the record and
        // not the dialog. The device is null here: the rows have to follow from the record's mode
        // alone.
        DlgQuarlenSetGase d(nullptr, record, nullptr, 0);
        dialog = &d;
        CUiScript script;
        script
            .Then([&] { return d.IsShown() && IsInPlace(d.FindWindow(wxID_OK)); },
                  [&] {
                      EXPECT_EQ(d.GetTitle(), U("Установки РГП"));
                      for (int k = 0; k < 7; ++k) EXPECT_EQ(shown(DlgQuarlenSetGase::kSetpoint[k]), k < 2) << k;
                      for (int id : {DlgQuarlenSetGase::IDC_COLUMN_LENGTH, DlgQuarlenSetGase::IDC_COLUMN_ID,
                                     DlgQuarlenSetGase::IDC_LEAK_TEST})
                          EXPECT_TRUE(shown(id)) << id;
                      EXPECT_FALSE(shown(DlgQuarlenSetGase::IDC_SPLIT));
                      EXPECT_EQ(ShownText(&d, DlgQuarlenSetGase::kDuration[0]), "0.20");
                      EXPECT_EQ(ShownText(&d, DlgQuarlenSetGase::kDuration[1]), "?");
                      EXPECT_TRUE(shown(DlgQuarlenSetGase::IDC_MODE));
                      // The window ends below the close button.
                      EXPECT_LE(d.FindWindow(wxID_OK)->GetRect().GetBottom(), d.GetClientSize().y);
                      // The item's index is the mode's number: 1 stands for mode 1, and the 15
                      // chosen in the next step is found in the record as mode 15.
                      ChooseItem(&d, DlgQuarlenSetGase::IDC_MODE, 1);
                  },
                  "mode 4")
            .Then([&] { return shown(DlgQuarlenSetGase::IDC_COLUMN_LENGTH) && !shown(DlgQuarlenSetGase::kSetpoint[0]); },
                  [&] {
                      // The unit follows the mode: a pressure in mode 1, a flow in mode 15, where
                      // the split field appears and the column length and leak test fields go.
                      EXPECT_EQ(d.GetSetpointUnit(), U("кгс/см2"));
                      ChooseItem(&d, DlgQuarlenSetGase::IDC_MODE, 15);
                  },
                  "mode 1")
            .Then([&] { return shown(DlgQuarlenSetGase::IDC_SPLIT); },
                  [&] {
                      EXPECT_FALSE(shown(DlgQuarlenSetGase::IDC_COLUMN_LENGTH));
                      EXPECT_FALSE(shown(DlgQuarlenSetGase::IDC_LEAK_TEST));
                      EXPECT_EQ(d.GetSetpointUnit(), U("см3/мин"));
                      ClickOn(d.FindWindow(wxID_OK));
                  },
                  "mode 15")
            .Then([&] { return !d.IsShown(); }, [] {}, "closed");
        script.Run([&] { changed = d.RunDialog(); });
        EXPECT_TRUE(changed);
        // The record has the new mode as soon as the dialog returns; no separate transfer is
        // called for.
        EXPECT_EQ(record.m_mode, 15);

        // Opened again and closed without an edit: no change.
        CUiScript again;
        again.Then([&] { return d.IsShown() && IsInPlace(d.FindWindow(wxID_OK)); },
                   [&] { ClickOn(d.FindWindow(wxID_OK)); }, "shown again")
            .Then([&] { return !d.IsShown(); }, [] {}, "closed again");
        again.Run([&] { changed = d.RunDialog(); });
        // The record still differs from the one first handed over, as it holds mode 15 by now.
        // False therefore shows that the mark of a change starts anew with each opening.
        EXPECT_FALSE(changed);

        // Esc keeps what the edits stored at once.
        CUiScript esc;
        esc.Then([&] { return d.IsShown() && IsInPlace(d.FindWindow(wxID_OK)); },
                 [&] { TypeText(&d, DlgQuarlenSetGase::IDC_SPLIT, "0.25"); }, "shown")
            .Then([&] { return ShownText(&d, DlgQuarlenSetGase::IDC_SPLIT) == "0.25"; },
                  [&] { wxUIActionSimulator().Char(WXK_ESCAPE); }, "split typed")
            .Then([&] { return !d.IsShown(); }, [] {}, "escaped");
        esc.Run([&] { changed = d.RunDialog(); });
        EXPECT_TRUE(changed);
        // 0.25 has an exact binary form, so the parsed text and the literal can be compared with
        // ==. The value arrived although the dialog was left by Esc.
        EXPECT_EQ(record.m_splitCoefficient, 0.25f);
    }
}

TEST_F(QuarlenSettingsWindows, AChannelTheInstrumentReportsOffGoesToTheIndicatorModeWithoutTheModeChoice) {
    // The first channel's flags say it only indicates.
    sim.SetParam(kGas, CQuarlenParts::GasChannel::ParFlags, CQuarlenParts::GasChannel::kFlagIndicator);
    // The flag had to be in the simulator before this: the driver learns it while it reads the
    // module's parameters.
    Connect();
    ASSERT_TRUE(WaitUntil([&] {
        // The channel object may not exist in the first moments, so it is fetched again at each
        // look and tested before IsOff is called.
        const auto channel = Q().GetModules().GetGasChannel(0);
        return Q().AreSettingsLoaded() && Q().GetQueue().IsIdle() && channel && channel->IsOff();
    }));
    auto channel = Q().GetModules().GetGasChannel(0);
    QuarlenSetGase record;
    // Binding comes before the dialog: after it the channel that reports itself off stands in mode
    // 13, and the dialog then opens without the mode choice and without its label.
    BindGasChannel(Q(), 0);
    EXPECT_EQ(channel->GetMode(), 13.0f);
    // Given the driver and its channel 0, unlike the dialog of the test before, which had a null
    // device. The record is a default one, so nothing in it asks for the choice to be hidden.
    DlgQuarlenSetGase d(nullptr, record, &Q(), 0);
    CUiScript script;
    script.Then([&] { return d.IsShown() && IsInPlace(d.FindWindow(wxID_OK)); },
                [&] {
                    EXPECT_FALSE(d.FindWindow(DlgQuarlenSetGase::IDC_MODE)->IsShown());
                    EXPECT_FALSE(d.FindWindow(DlgQuarlenSetGase::IDC_MODE_LABEL)->IsShown());
                    ClickOn(d.FindWindow(wxID_OK));
                },
                "shown")
        .Then([&] { return !d.IsShown(); }, [] {}, "closed");
    script.Run([&] { d.RunDialog(); });
}

// Applies the same method twice from a thread of its own: once while the sheet is open, which has
// to show the new value, and once after it has closed, which has to succeed without a window.
TEST_F(QuarlenSettingsWindows, AMethodAppliedFromAnotherThreadReloadsTheOpenSheetAndLaterTouchesNoWindow) {
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() && Q().GetQueue().IsIdle(); }));
    // A method whose block carries the instrument's zone names and a T1 of its own.
    CQuarlenSettings block;
    // GetZone may give null for an index; such an entry keeps the role that the new block starts
    // with.
    for (int z = 0; z < 8; ++z)
        if (const auto* zone = Q().GetBoard().GetZones().GetZone(z))
            block.GetCm().m_zoneRole[static_cast<size_t>(z)] = zone->GetRoleCode();
    block.GetCm().m_progTemp[0] = 88.0f;
    CMethodSheet method;
    method.SetQuarlenSettings(block);
    // Saved under a name because the driver is asked to apply it by name. Its T1 of 88 differs
    // from the 0 the page shows first, so the reload can be seen.
    ASSERT_TRUE(method.SaveTo(U("Перезагрузка")));
    std::thread applier;
    // Atomic because the applying thread writes it while the test's thread reads it; -1 cannot be
    // taken for the 1 of a successful application.
    std::atomic<int> applied{-1};
    CUiScript script;
    script
        .Then([&] { return Sheet() != nullptr && IsInPlace(EditCtrl(General(), Cm::kProgTemp[0])); },
              [&] {
                  EXPECT_EQ(ShownText(General(), Cm::kProgTemp[0]), "0");
                  // Started from within a step, so the sheet is open and its first value checked
                  // before the method can arrive.
                  applier = std::thread([&] { applied = Q().ApplyMethodByName(U("Перезагрузка")); });
              },
              "the sheet")
        .Then([&] { return ShownText(General(), Cm::kProgTemp[0]) == "88"; },
              [&] {
                  // Joined when 88 is already on the page. A join blocks the thread that runs the
                  // windows, so joining earlier could keep the awaited reload from being shown.
                  applier.join();
                  EXPECT_EQ(applied, 1);
                  EXPECT_EQ(Sheet()->Settings().GetCm().m_progTemp[0], 88.0f);
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "reloaded")
        .Then([&] { return Sheet() == nullptr; }, [] {}, "closed");
    // Cancel still gives 0, although the method has changed the settings meanwhile: the result
    // tells how the window was left.
    EXPECT_EQ(RunCommand(script), 0);
    // If the script ended before its joining step, the thread is still attached, and destroying a
    // joinable std::thread terminates the program.
    if (applier.joinable()) applier.join();
    // The sheet is gone: the driver has no window left to reload.
    applied = -1;
    // The join on the next line runs no event loop, so this application has to finish without a
    // window answering it.
    std::thread later([&] { applied = Q().ApplyMethodByName(U("Перезагрузка")); });
    later.join();
    EXPECT_EQ(applied, 1);
    // Lets events that the thread may have posted run now; a late reload aimed at the closed sheet
    // would come to light here and not in another test.
    Pump(5);
    EXPECT_EQ(Sheet(), nullptr);
}

// Keeps one sheet open with 42 typed into T1, presses the button that writes into a method once
// for each row of a table of access levels, and reads the stored method back each time. At the end
// the opposite button is pressed on a method that has no block.
TEST_F(QuarlenSettingsWindows, TheMethodButtonsAskAsTheAccessLevelWantsAndWriteTheChosenMethod) {
    GetProgrammSetup().SetAccessLevel(1);
    CMethodSheet empty;
    // Saved without device settings: this is the state from which "nothing was written" can be
    // told apart.
    ASSERT_TRUE(empty.SaveTo("NoBlock"));
    // Loads the stored method afresh at each call, so it sees what was saved and not what the
    // sheet holds. The value -1 covers both a failed load and a method without device settings.
    auto block = [] {
        CMethodSheet read;
        return read.LoadMethod("NoBlock") && read.GetDeviceSettings()
                   ? read.GetDeviceSettings()->GetCm().m_progTemp[0]
                   : -1.0f;
    };
    // The chooser answers with the method's name.
    auto choose = [](CUiScript& script, const char* what) {
        // Four steps: focus the field and select its content, type over it once it really has the
        // focus, confirm once the text is complete, then wait for the window to be gone. Simulated
        // keys go to whichever window has the focus, so typing without the second wait could land
        // elsewhere.
        script
            .Then([] { return FindShown<CMtdSelect>() != nullptr && IsInPlace(FindShown<CMtdSelect>()->GetNameField()); },
                  [] {
                      CMtdSelect* chooser = FindShown<CMtdSelect>();
                      chooser->GetNameField()->SetFocus();
                      chooser->GetNameField()->SelectAll();
                  },
                  what)
            .Then([] { return wxWindow::FindFocus() == FindShown<CMtdSelect>()->GetNameField(); },
                  [] { wxUIActionSimulator().Text("NoBlock"); }, "the name field")
            .Then([] { return FindShown<CMtdSelect>()->GetNameField()->GetValue() == "NoBlock"; },
                  [] { ClickOn(FindShown<CMtdSelect>()->FindWindow(wxID_OK)); }, "the name typed")
            .Then([] { return NoneLeft<CMtdSelect>(); }, [] {}, "chosen");
    };
    struct Case {
        int level;
        int answer;      // to the question at level 1
        size_t prompts;  // shown before the method is written (saving it may ask about its times)
        float written;   // T1 of the method afterwards
    };
    // Level 0 is told that it may not write. Level 1 is asked: No leaves the method without a
    // block, Yes writes 42. Level 2 writes unasked. The order counts: after the Yes the method
    // already holds 42, so the level 2 step first saves an empty one, or a write that failed would
    // go unnoticed.
    const std::vector<Case> cases = {{0, IDOK, 1, -1.0f}, {1, IDNO, 1, -1.0f}, {1, IDYES, 1, 42.0f}, {2, IDOK, 0, 42.0f}};
    CQuarlenSettings settings;
    // Points to the sheet while that lives inside the Run call and is null before and after, so
    // the conditions can test it first.
    CQuarlenSettingsSheet* sheet = nullptr;
    CUiScript script;
    script
        .Then([&] { return sheet && sheet->IsShown() && IsInPlace(EditCtrl(&sheet->General(), Cm::kProgTemp[0])); },
              [&] {
                  EXPECT_TRUE(sheet->FindWindow(CPropertySheetMy::ID_TO_METHOD)->IsEnabled());
                  TypeText(&sheet->General(), Cm::kProgTemp[0], "42");
              },
              "the sheet")
        .Then([&] { return ShownText(&sheet->General(), Cm::kProgTemp[0]) == "42"; }, [] {}, "T1 typed");
    // The steps capture c by reference; it refers into the vector, which outlives the run, so this
    // is valid after the loop has ended.
    for (const Case& c : cases) {
        script.Then(
            [&] {
                GetProgrammSetup().SetAccessLevel(c.level);
                prompts.Clear();
                prompts.Queue(c.answer);
                if (c.level == 2) {  // the method as it was
                    CMethodSheet again;
                    again.SaveTo("NoBlock");
                }
                ClickOn(sheet->FindWindow(CPropertySheetMy::ID_TO_METHOD));
            },
            "->В метод");
        // The chooser comes at levels 0 and 1 as well: the method is named first, and the refusal
        // or the question follows.
        choose(script, "the chooser");
        // A lower bound, since the saving may bring prompts of its own. For level 2 it is 0, so
        // the step runs as soon as the chooser has gone.
        script.Then([&] { return prompts.Prompts().size() >= c.prompts; },
                    [&] {
                        SCOPED_TRACE(c.level);
                        if (c.level == 0) {
                            EXPECT_EQ(prompts.Texts()[0],
                                      U("Ваш уровень доступа \"Начинающий\" не позволяет вам записывать в метод"));
                        }
                        if (c.level == 1) { EXPECT_EQ(prompts.Texts()[0], U("Вы действительно хотите изменить метод?")); }
                        EXPECT_EQ(block(), c.written);
                    },
                    "answered");
    }
    // A method without the instrument's settings gives nothing to take.
    script
        .Then(
            [&] {
                // Saving an empty sheet under the same name removes the block that the last row
                // wrote, so the button finds no settings to take.
                CMethodSheet again;
                again.SaveTo("NoBlock");
                prompts.Clear();
                ClickOn(sheet->FindWindow(CPropertySheetMy::ID_FROM_METHOD));
            },
            "<-Из метода");
    choose(script, "the chooser again");
    script.Then([&] { return !prompts.Prompts().empty(); },
                [&] {
                    EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U("Метод не содержит настроек прибора")});
                    EXPECT_EQ(prompts.Prompts()[0].caption, U("Предупреждение"));
                    ClickOn(sheet->FindWindow(wxID_CANCEL));
                },
                "refused")
        .Then([&] { return sheet == nullptr; }, [] {}, "closed");
    // The sheet is built here and not by the settings command, so the test can hold its address.
    // It is cleared after the modal loop, which is what the last condition waits for.
    script.Run([&] {
        CQuarlenSettingsSheet s(nullptr, settings);
        sheet = &s;
        s.DoModalForDevice(&Q());
        sheet = nullptr;
    });
}

TEST_F(QuarlenSettingsWindows, AtLevelZeroTheMethodButtonsAreOffAndTheCaptionNamesTheLastMethod) {
    GetProgrammSetup().SetAccessLevel(0);
    // Feeds the caption: the name follows "метод:" at the end of the title, a part that is missing
    // while no method has been loaded.
    Q().SetLastLoadMethod(U("Метан"));
    CQuarlenSettings settings;
    CUiScript script;
    script
        .Then([] { return Sheet() != nullptr && IsInPlace(Sheet()->FindWindow(wxID_CANCEL)); },
              [] {
                  EXPECT_EQ(Sheet()->GetTitle(), U("Установки прибора Талверо ГХ-Кварлен (прибор 1), метод: Метан"));
                  EXPECT_FALSE(Sheet()->FindWindow(CPropertySheetMy::ID_TO_METHOD)->IsEnabled());
                  EXPECT_FALSE(Sheet()->FindWindow(CPropertySheetMy::ID_FROM_METHOD)->IsEnabled());
                  EXPECT_FALSE(Sheet()->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled());
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "the sheet")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    script.Run([&] {
        CQuarlenSettingsSheet sheet(nullptr, settings);
        // Opened directly, the sheet returns the id of the button that closed it; the settings
        // command gives 0 or 1 instead.
        EXPECT_EQ(sheet.DoModalForDevice(&Q()), wxID_CANCEL);
    });
}

// ---- The pages beyond General ----

class QuarlenSettingsPages : public QuarlenSettingsWindows {
protected:
    // The titles in tab order, so comparing them with a list checks the order as well as the set
    // of pages. The sheet must be shown.
    static std::vector<wxString> PageTitles() {
        std::vector<wxString> titles;
        wxBookCtrlBase* book = Sheet()->GetBookCtrl();
        for (size_t i = 0; i < book->GetPageCount(); ++i) titles.push_back(book->GetPageText(i));
        return titles;
    }
    // The sheet's page of that class, or null.
    template <class Page>
    static Page* PageOf() {
        // Searches by class and not by tab index, because the set of pages changes with the
        // device, the access level and the options. Null is a useful answer: a test takes it as
        // the sign that a page is absent.
        wxBookCtrlBase* book = Sheet()->GetBookCtrl();
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<Page*>(book->GetPage(i))) return page;
        return nullptr;
    }
    // A click on the page's tab, as a user brings it to the front.
    static void ClickTab(wxWindow* page) {
        // The tab's place follows from the page's present index. The pointer is then really moved
        // and clicked, so the book goes through its own change of page, with the timers that stop
        // and start on the way.
        wxBookCtrlBase* book = Sheet()->GetBookCtrl();
        wxUIActionSimulator mouse;
        mouse.MouseMove(TabPoint(book, book->FindPage(page)));
        mouse.MouseClick();
    }
    // The book may name a page as current before it has its place on the screen, hence both tests;
    // a click sent too early would miss its control.
    static bool InFront(wxWindow* page) { return Sheet()->GetBookCtrl()->GetCurrentPage() == page && IsInPlace(page); }
    // The sheet shown with its tabs in place.
    static bool SheetReady() { return Sheet() != nullptr && IsInPlace(Sheet()->FindWindow(wxID_CANCEL)); }
    // The step that brings the page of that class to the front of the sheet once it is shown.
    template <class Page>
    static void ToPage(CUiScript& script, Page*& page) {
        // Takes the caller's pointer by reference and fills it when the step runs. Until then it
        // is not set, so it may be used inside later steps but not while the script is being
        // built, and the variable has to outlive the run.
        script.Then(SheetReady,
                    [&page] {
                        page = PageOf<Page>();
                        ClickTab(page);
                    },
                    "the sheet");
    }
    // A control board with the valve block whose valves of the mask are available; no valve board.
    void BoardWithValves(uint32_t available) {
        // Parameter 1001 is the mask of available valves with bit 0 for the first, 1004 holds the
        // start positions, and 1051 to 1066 are the channel numbers of the sixteen valves. The
        // last two groups start at 0, so that a later write stands out.
        sim.SetBoard(0x123, 0x1400, 0);
        sim.SetParam(kBoard, 1001, available);
        sim.SetParam(kBoard, 1004, 0);
        for (uint16_t v = 0; v < 16; ++v) sim.SetParam(kBoard, static_cast<uint16_t>(1051 + v), 0);
    }
    static wxListBox* ValveList(DlgQuarlenFlap* page) {
        return wxStaticCast(page->FindWindow(DlgQuarlenFlap::IDC_LIST), wxListBox);
    }
    static std::vector<wxString> Rows(DlgQuarlenFlap* page) {
        std::vector<wxString> rows;
        for (unsigned i = 0; i < ValveList(page)->GetCount(); ++i) rows.push_back(ValveList(page)->GetString(i));
        return rows;
    }
    static void ClickRow(DlgQuarlenFlap* page, int row) { ClickListBoxRow(ValveList(page), row); }
};

// Changes the access level and the instrument while the sheet is open: the page has to ask for
// both again at its refresh and must not keep what it found on opening.
TEST_F(QuarlenSettingsPages, TheErrorsPageFollowsTheInstrumentsFaultsAndSilentModules) {
    Connect();
    auto text = [] { return ShownText(PageOf<DlgQuarlenErr>(), DlgQuarlenErr::IDC_TEXT); };
    const wxString statistics = U("\n\nПараметры:");
    CUiScript script;
    script
        .Then(SheetReady,
              [&] {
                  EXPECT_EQ(PageTitles(),
                            (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Контроль"),
                                                   U("Краны и Термостаты"), U("Клапаны"), U("Ошибки")}));
                  // Lowered after the tabs were counted and before the page comes to the front, so
                  // the first text is written at level 1 and has no statistics.
                  GetProgrammSetup().SetAccessLevel(1);
                  ClickTab(PageOf<DlgQuarlenErr>());
              },
              "the sheet")
        .Then([&] { return InFront(PageOf<DlgQuarlenErr>()) && !text().empty(); },
              [&] {
                  EXPECT_EQ(text(), U("Нет ошибок."));
                  // The page in front is the one that asks the instrument: this timer runs, and
                  // General's has stopped with the loss of the front. The last steps check the
                  // same on the way back.
                  EXPECT_TRUE(PageOf<DlgQuarlenErr>()->Timer().IsRunning());
                  EXPECT_FALSE(General()->Timer().IsRunning());
                  GetProgrammSetup().SetAccessLevel(2);
              },
              "level 1: no statistics")
        .Then([&] { return text().StartsWith(U("Нет ошибок.") + statistics); },
              [&] { sim.SetErrorByte(0x01, 0x02); }, "level 2: the statistics")
        .Then([&] { return text().Contains(U("Перегрев")); },
              [&] {
                  EXPECT_FALSE(text().StartsWith(U("Нет ошибок.")));
                  // The gas module stops answering while the queue reads its parameters again.
                  for (uint16_t n = 0; n < 16384; ++n)
                      if (sim.Param(kGas, n)) sim.SetParamError(kGas, n, gcsim::kNoAnswer);
                  // The parameters the simulator has for the module were silenced over the whole
                  // range 0 to 16383, which takes in the serial number at its very end. Rearming
                  // makes the driver ask again and notice the silence; a number left answering
                  // might keep the module among the living.
                  Q().GetQueue().RearmAll();
              },
              "the fault report")
        .Then([&] { return text().Contains(U("Предупреждение. Следующие устройства не отвечают:")); },
              [&] {
                  SaveScreenshot(Sheet(), "quarlen_errors_page");
                  ClickTab(General());
              },
              "the module that does not answer")
        .Then([&] { return InFront(General()); },
              [&] {
                  EXPECT_FALSE(PageOf<DlgQuarlenErr>()->Timer().IsRunning());
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "back on General")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 0);
}

// Sets position, channel and text of valve 1, looks at valve 3 to see that nothing spilled over,
// applies, and goes back to valve 1, whose state field then shows the applied text.
TEST_F(QuarlenSettingsPages, TheValvesPageListsTheAvailableValvesAndWritesWhatWasSet) {
    // 0x5 is binary 101: valves 1 and 3 are there, valve 2 is not. The list has two rows, and row
    // 1 stands for valve index 2, which is what ShownValve reports after the click.
    BoardWithValves(0x5);
    Connect();
    DlgQuarlenFlap* page = nullptr;
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(DlgQuarlenFlap::IDC_POSITION2)); },
              [&] {
                  EXPECT_EQ(Rows(page), (std::vector<wxString>{U("Клапан БУ 1"), U("Клапан БУ 3")}));
                  EXPECT_TRUE(page->Timer().IsRunning());
                  EXPECT_EQ(page->ShownValve(), 0);
                  ClickOn(page->FindWindow(DlgQuarlenFlap::IDC_POSITION2));
              },
              "two valves")
        .Then([&] { return Sheet()->IsModified(); },
              [&] {
                  // Position 2 of valve index 0 sets bit 0, and 1 << 0 = 1. The edit is in the
                  // sheet's settings at once, while the instrument's parameter is looked for after
                  // Apply.
                  EXPECT_EQ(Sheet()->Settings().GetFlap().m_boardStartMask, 1u);
                  TypeText(page, DlgQuarlenFlap::IDC_CHANNEL, "2");
              },
              "position 2")
        .Then([&] { return ShownText(page, DlgQuarlenFlap::IDC_CHANNEL) == "2"; },
              [&] {
                  EXPECT_EQ(Sheet()->Settings().GetFlap().m_settings[0], 2);
                  TypeText(page, DlgQuarlenFlap::IDC_TEXT, "1.5");
              },
              "channel 2")
        .Then([&] { return ShownText(page, DlgQuarlenFlap::IDC_TEXT) == "1.5"; },
              [&] {
                  EXPECT_EQ(Sheet()->Settings().GetFlap().m_program[0], "1.5");
                  ClickRow(page, 1);
              },
              "the switching text")
        .Then([&] { return page->ShownValve() == 2; },
              [&] {
                  // Valve 3 keeps its own values.
                  EXPECT_TRUE(
                      wxStaticCast(page->FindWindow(DlgQuarlenFlap::IDC_POSITION1), wxRadioButton)->GetValue());
                  // Empty and 0 are valve 3's own values; "1.5" or "2" here would mean that the
                  // fields had kept what was typed for valve 1.
                  EXPECT_TRUE(ShownText(page, DlgQuarlenFlap::IDC_TEXT).empty());
                  EXPECT_EQ(ShownText(page, DlgQuarlenFlap::IDC_CHANNEL), "0");
                  ClickOn(Sheet()->FindWindow(CPropertySheetMy::ID_APPLY_NOW));
              },
              "valve 3")
        .Then([&] { return Written(kBoard, 1004, 1) && Written(kBoard, 1051, 2); },
              [&] {
                  // By now the start mask is in parameter 1004 and valve 1's channel in 1051, the
                  // first of the channel numbers, so the sheet has nothing left to apply.
                  EXPECT_FALSE(Sheet()->IsModified());
                  ClickRow(page, 0);
              },
              "applied")
        .Then([&] { return page->ShownValve() == 0 && ShownText(page, DlgQuarlenFlap::IDC_STATE) == "1.5"; },
              [&] {
                  SaveScreenshot(Sheet(), "quarlen_valves_page");
                  ClickOn(Sheet()->FindWindow(wxID_OK));
              },
              "the block's text shown")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 1);
}

TEST_F(QuarlenSettingsPages, WithoutAnAvailableValveNoValveIsShownAndNoTimerRuns) {
    // No bit is set, so the page keeps its tab but has nothing to follow: an empty list, no
    // running timer, a disabled text field, and -1 as the shown valve.
    BoardWithValves(0);
    Connect();
    DlgQuarlenFlap* page = nullptr;
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page); },
              [&] {
                  EXPECT_TRUE(Rows(page).empty());
                  EXPECT_FALSE(page->Timer().IsRunning());
                  EXPECT_EQ(page->ShownValve(), -1);
                  EXPECT_FALSE(page->FindWindow(DlgQuarlenFlap::IDC_TEXT)->IsEnabled());
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "no valve")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 0);
}

TEST_F(QuarlenSettingsPages, TheMethodsBlockHasNoErrorsPageAndEditsAllThirtyTwoValves) {
    CQuarlenSettings block;
    CUiScript script;
    DlgQuarlenFlap* page = nullptr;
    script
        .Then(SheetReady,
              [&] {
                  EXPECT_EQ(PageTitles(),
                            (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Краны и Термостаты"),
                                                   U("Клапаны")}));
                  page = PageOf<DlgQuarlenFlap>();
                  ClickTab(page);
              },
              "the block's sheet")
        .Then([&] { return InFront(page); },
              [&] {
                  auto* list = wxStaticCast(page->FindWindow(DlgQuarlenFlap::IDC_LIST), wxListBox);
                  // Without an instrument to ask, the list holds both sets: indexes 0 to 15 are
                  // the control board's valves, 16 to 31 the valve board's, whose numbering begins
                  // again at 1.
                  ASSERT_EQ(list->GetCount(), 32u);
                  EXPECT_EQ(list->GetString(16), U("Клапан 1"));
                  EXPECT_FALSE(page->Timer().IsRunning());
                  // Row 17 may lie outside the visible part of the list, and a click needs a point
                  // on the screen. The next step waits until the scrolling has taken effect.
                  list->EnsureVisible(17);
              },
              "32 valves")
        .Then([&] { return IsInPlace(ValveList(page)) && ListBoxRowInSight(ValveList(page), 17); },
              [&] { ClickRow(page, 17); },
              "valve 2 of the valve board in sight")
        .Then([&] { return page->ShownValve() == 17 && IsInPlace(page->FindWindow(DlgQuarlenFlap::IDC_POSITION2)); },
              [&] { ClickOn(page->FindWindow(DlgQuarlenFlap::IDC_POSITION2)); }, "valve board valve 2")
        .Then([&] { return Sheet()->IsModified(); }, [&] { ClickOn(Sheet()->FindWindow(wxID_OK)); }, "position 2")
        .Then([] { return Sheet() == nullptr; }, [] {}, "confirmed");
    bool result = false;
    script.Run([&] { result = GetInstrumentBlockEditor()(nullptr, block); });
    EXPECT_TRUE(result);
    // Index 17 is 17 - 16 = 1 on the valve board, so bit 1 is set and the mask is 1 << 1 = 2. The
    // control board's mask stays 0, which shows that the two sets are kept apart.
    EXPECT_EQ(block.GetFlap().m_moduleStartMask, 2u);
    EXPECT_EQ(block.GetFlap().m_boardStartMask, 0u);
}

// Follows the cranes page in both directions: what it shows of two cranes and two heated zones,
// which fields a crane's mode opens, how an edit survives the refresh, what Apply writes, and how
// the evaporator's programme dialog marks the sheet.
TEST_F(QuarlenSettingsPages, TheCranesPageShowsTheInstrumentsCranesAndZonesAndKeepsWhatIsTyped) {
    constexpr uint8_t kKran = 18 * 4;      // a two-crane block with its two zones
    constexpr uint8_t kProgIsp = 23 * 4;   // the programmable evaporator
    sim.AddModule({.address = kKran, .serial = 0x200});
    sim.AddModule({.address = kProgIsp, .serial = 0x300});
    // The modules have to be known twice: the simulator answers for them, and the addresses are
    // entered in the stack the driver keeps for the board. Both are done before connecting.
    Q().GetBoard().SetStackAddress(1, kKran);
    Q().GetBoard().SetStackAddress(2, kProgIsp);
    sim.SetParam(kKran, 2, 0x05);  // crane 1's status byte
    // The block's second channel repeats the parameters of the first 0x2000 higher, so one loop
    // serves both zones.
    for (uint16_t base : {0, 0x2000}) {
        sim.SetParamFloat(kKran, base + 12, 300.0f);  // protection
        sim.SetParamFloat(kKran, base + 27, 450.0f);  // the highest the zone can do
    }
    // -50 lies in the range shown as off, so zone 1 reads "откл"; -10 in zone 2 lies outside it
    // and is printed with one decimal.
    sim.SetParamFloat(kKran, 11, -50.0f);
    sim.SetParamFloat(kKran, 0x2000 + 11, -10.0f);
    sim.SetParamFloat(kProgIsp, 24, 120.5f);
    sim.SetParamFloat(kProgIsp, 25, 118.4f);
    Connect();
    // The driver keeps the zones' set temperatures.
    ASSERT_NE(Q().GetModules().GetKranTermostat(0), nullptr);
    // Set in the driver and not in the simulator, and after connecting, so the page finds 100 for
    // zone 1 when it opens. Zone 2 is left without a set temperature on purpose, for the
    // comparison of the two marks.
    Q().GetModules().GetKranTermostat(0)->SetSetTemp(100.0f);
    using Kran = DlgQuarlenKran;
    DlgQuarlenKran* page = nullptr;
    auto shown = [&](int id) { return page->FindWindow(id)->IsShown(); };
    auto enabled = [&](int id) { return page->FindWindow(id)->IsEnabled(); };
    auto gauge = [&](int n) { return dynamic_cast<CThreeColorRect*>(page->FindWindow(Kran::kCraneGauge[n])); };
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && ShownText(page, Kran::kZoneMeasured[0]) == U("откл"); },
              [&] {
                  EXPECT_TRUE(page->Timer().IsRunning());
                  // Two cranes, two zones; the rows the instrument lacks are hidden.
                  for (int n = 0; n < 4; ++n) {
                      // Comparing with n < 2 states both halves at once: rows 0 and 1 are shown,
                      // rows 2 and 3 are hidden.
                      EXPECT_EQ(shown(Kran::kCraneMode[n]), n < 2) << n;
                      EXPECT_EQ(shown(Kran::kCraneGauge[n]), n < 2) << n;
                      EXPECT_EQ(shown(Kran::kZoneSet[n]), n < 2) << n;
                  }
                  // Mode 0: no start state, no times, the sync channel free.
                  EXPECT_FALSE(enabled(Kran::kCraneStart[0]));
                  EXPECT_FALSE(enabled(Kran::kCraneTimes[0]));
                  EXPECT_TRUE(enabled(Kran::kCraneSync[0]));
                  EXPECT_EQ(ShownText(page, Kran::kCranePosition[0]), U("Отбор"));
                  EXPECT_EQ(ShownText(page, Kran::kZoneSet[0]), "100");
                  EXPECT_EQ(ShownText(page, Kran::kZoneMeasured[1]), "-10.0");
                  EXPECT_TRUE(shown(Kran::kZoneMark[0]));   // -50 against 100
                  EXPECT_FALSE(shown(Kran::kZoneMark[1]));  // no set temperature: ready
                  EXPECT_EQ(ShownText(page, Kran::IDC_EVAP_SET), "120.5");
                  EXPECT_EQ(ShownText(page, Kran::IDC_EVAP_MEASURED), "118.4");
                  // The gauge spans the drive's timings, shown in ms, with the status byte as its code.
                  const auto timings = Q().GetModules().GetKranChannel(0)->GetDriveTimings();
                  // The factor of 1000 turns the timings' seconds into the milliseconds shown.
                  // Entry 5 of the timings is the end of the scale, entry 3 its upper warning
                  // limit; both are taken from the driver, so the check holds for other timings
                  // too.
                  EXPECT_EQ(gauge(0)->GetScale().maximum, timings[5]);
                  EXPECT_EQ(gauge(0)->GetScale().highWarning, timings[3]);
                  EXPECT_EQ(gauge(0)->GetScale().factor, 1000.0);
                  // Crane 1's status byte was set to 0x05 in the simulator and arrives here as the
                  // code 5; crane 2's was not set and gives 0.
                  EXPECT_EQ(gauge(0)->GetScale().error, 5);
                  EXPECT_EQ(gauge(1)->GetScale().error, 0);
                  // Filling the fields must not count as an edit; otherwise Apply would offer to
                  // write values that nobody has touched.
                  EXPECT_FALSE(Sheet()->IsModified());
                  // The mode decides what may be edited: 0 opens the sync channel alone, 1 opens
                  // the start state, the times and the sync channel, 2 closes all three. Choosing
                  // 2 for crane 1 and 1 for crane 2 tests both changes from 0 together.
                  ChooseItem(page, Kran::kCraneMode[0], 2);
                  ChooseItem(page, Kran::kCraneMode[1], 1);
              },
              "two cranes and their zones")
        .Then([&] { return Sheet()->IsModified(); },
              [&] {
                  // External control also frees the sync channel; switching enables all.
                  for (int id : {Kran::kCraneStart[0], Kran::kCraneTimes[0], Kran::kCraneSync[0]})
                      EXPECT_FALSE(enabled(id)) << id;
                  for (int id : {Kran::kCraneStart[1], Kran::kCraneTimes[1], Kran::kCraneSync[1]})
                      EXPECT_TRUE(enabled(id)) << id;
                  TypeText(page, Kran::kZoneSet[1], "77");
              },
              "modes 2 and 1")
        .Then([&] { return ShownText(page, Kran::kZoneSet[1]) == "77"; },
              [&] {
                  // The number is in the sheet's settings while the field is still being edited,
                  // before Apply and without leaving the field.
                  EXPECT_EQ(Sheet()->Settings().GetKran().m_zoneTemp[1], 77.0f);
                  // Gives the refresh a visible result in the other zone: once "-80.0" appears, a
                  // refresh has passed and zone 2's field can be checked for having been spared.
                  // -80 lies below the range shown as off, so it is printed as a number.
                  sim.SetParamFloat(kKran, 11, -80.0f);
              },
              "a set temperature typed")
        .Then([&] { return ShownText(page, Kran::kZoneMeasured[0]) == "-80.0"; },
              [&] {
                  // The refresh has left the edit being typed into alone.
                  EXPECT_EQ(ShownText(page, Kran::kZoneSet[1]), "77");
                  // The focus must still be in the field, since the rule under test concerns the
                  // edit being typed into and not an idle one.
                  EXPECT_TRUE(EditCtrl(page, Kran::kZoneSet[1])->HasFocus());
                  SaveScreenshot(Sheet(), "quarlen_cranes_page");
                  ClickOn(Sheet()->FindWindow(CPropertySheetMy::ID_APPLY_NOW));
              },
              "-80 read as a number")
        .Then([&] { return Written(kKran, 0x2000 + 10, gcsim::FloatBits(77.0f)); },
              [&] {
                  // Parameter 10 of the second channel has taken 77 as zone 2's set temperature.
                  // The crane modes chosen earlier are read back from the driver, which must hold
                  // 2 and 1.
                  EXPECT_FALSE(Sheet()->IsModified());
                  EXPECT_EQ(Q().GetModules().GetKranChannel(0)->GetSoftRezhim(), 2);
                  EXPECT_EQ(Q().GetModules().GetKranChannel(1)->GetSoftRezhim(), 1);
                  // The sheet is unmodified at this point, so the mark found after the dialog has
                  // gone must come from the dialog, even though it is cancelled.
                  ClickOn(page->FindWindow(Kran::IDC_EVAP_PROGRAM));
              },
              "applied")
        .Then([&] { return FindShown<DlgQuarlenProgIspProg>() && IsInPlace(FindShown<DlgQuarlenProgIspProg>()); },
              [&] { ClickOn(FindShown<DlgQuarlenProgIspProg>()->FindWindow(wxID_CANCEL)); }, "the programme")
        .Then([&] { return NoneLeft<DlgQuarlenProgIspProg>(); },
              [&] {
                  // Cancel too counts as a change of the sheet; the text stays.
                  EXPECT_TRUE(Sheet()->IsModified());
                  EXPECT_TRUE(Sheet()->Settings().GetKran().m_evaporatorProgram.empty());
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "the programme cancelled")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    // 0 although Apply was used before: the result tells how the sheet was closed, not whether
    // something was written.
    EXPECT_EQ(RunCommand(script), 0);
    EXPECT_TRUE(prompts.Texts().empty());
}

// Puts a programme text into a block, opens the dialog on it and saves, once for each row. One set
// of expectations covers the reading of the text, the ramp and total worked out from it, and the
// uniform text written back.
TEST_F(QuarlenSettingsPages, TheEvaporatorProgrammeOpensAsItsTextReadsAndSavesItsGroups) {
    using Prog = DlgQuarlenProgIspProg;
    struct Case {
        // Numbers in the order temperature, hold, rate, temperature and so on. The first three
        // rows show that spaces, ";" and "/", or marks like "T=" lead to the same values.
        const char* text;
        // The lists may be shorter than the dialog's rows; the loop below expects "0" wherever an
        // entry is left out.
        std::vector<const char*> temps, holds, rates;  // as shown, T1.. t1.. V1..
        int segments;                                   // segments open to editing
        const char* ramp1;
        // The sum of holds and ramps. In the row of five: 20 / 10 + 20 / 5 + 20 / 4 + 20 / 2 = 21
        // for the ramps and 1 + 2 + 3 + 4 + 5 = 15 for the holds, so 36.00. In the falling row (50
        // - 250) / -20 = 10, and the hold of 2 makes it 12.00.
        const char* total;
        const char* rateTyped;                          // typed into V1 before saving, or null
        // Four decimals, single spaces, and an end at the last temperature: the final hold is not
        // written. In the row of five the 5 after 120 is therefore counted in the total but does
        // not return in the text.
        const char* saved;
    } cases[] = {
        {"50 1 10 250", {"50", "250"}, {"1", "0"}, {"10", "0"}, 2, "20.00", "21.00", nullptr,
         "50.0000 1.0000 10.0000 250.0000"},
        {"50;1/10 250", {"50", "250"}, {"1", "0"}, {"10", "0"}, 2, "20.00", "21.00", nullptr,
         "50.0000 1.0000 10.0000 250.0000"},
        {"T=50 t=1 v=10 T=250", {"50", "250"}, {"1", "0"}, {"10", "0"}, 2, "20.00", "21.00", nullptr,
         "50.0000 1.0000 10.0000 250.0000"},
        {"", {"0"}, {"0"}, {"0"}, 1, "—", "0.00", nullptr, "0.0000"},
        {"250 2 -20 50", {"250", "50"}, {"2", "0"}, {"-20", "0"}, 2, "10.00", "12.00", nullptr,
         "250.0000 2.0000 -20.0000 50.0000"},
        {"40 1 10 60 2 5 80 3 4 100 4 2 120 5", {"40", "60", "80", "100", "120"}, {"1", "2", "3", "4", "5"},
         {"10", "5", "4", "2"}, 5, "2.00", "36.00", nullptr,
         "40.0000 1.0000 10.0000 60.0000 2.0000 5.0000 80.0000 3.0000 4.0000 100.0000 4.0000 2.0000 120.0000"},
        // A rate typed opens the second segment and the text takes it.
        {"", {"0"}, {"0"}, {"0"}, 1, "—", "0.00", "5", "0.0000 0.0000 5.0000 0.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CQuarlenSettings block;
        // A fresh block in each round, so a row never starts from the text or the crane mode that
        // the one before has saved.
        block.GetKran().m_evaporatorProgram = c.text;
        DlgQuarlenKran* page = nullptr;
        Prog* dialog = nullptr;
        CUiScript script;
        ToPage(script, page);
        script
            .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(DlgQuarlenKran::IDC_EVAP_PROGRAM)); },
                  [&] {
                      // Without an instrument every row is there to edit.
                      for (int n = 0; n < 4; ++n) EXPECT_TRUE(page->FindWindow(DlgQuarlenKran::kCraneMode[n])->IsShown());
                      // Crane 4 starts in mode 0, where its times are closed; choosing item 1
                      // opens them at once, within the same step. The mode also shows at the end
                      // that an edit on the page reaches the block together with the dialog's
                      // text.
                      EXPECT_FALSE(page->FindWindow(DlgQuarlenKran::kCraneTimes[3])->IsEnabled());
                      ChooseItem(page, DlgQuarlenKran::kCraneMode[3], 1);
                      EXPECT_TRUE(page->FindWindow(DlgQuarlenKran::kCraneTimes[3])->IsEnabled());
                      ClickOn(page->FindWindow(DlgQuarlenKran::IDC_EVAP_PROGRAM));
                  },
                  "the page")
            .Then([&] { return (dialog = FindShown<Prog>()) != nullptr && IsInPlace(dialog->FindWindow(wxID_OK)); },
                  [&] {
                      // k counts the five temperature rows. Rates and ramps lie between the rows,
                      // so there are four of each: rate k is read while k < 4, and ramp k - 1 from
                      // k = 1 on.
                      for (int k = 0; k < 5; ++k) {
                          const size_t i = static_cast<size_t>(k);
                          EXPECT_EQ(ShownText(dialog, Prog::kTemp[i]), i < c.temps.size() ? c.temps[i] : "0") << k;
                          EXPECT_EQ(ShownText(dialog, Prog::kHold[i]), i < c.holds.size() ? c.holds[i] : "0") << k;
                          if (k < 4) {
                              EXPECT_EQ(ShownText(dialog, Prog::kRate[i]), i < c.rates.size() ? c.rates[i] : "0") << k;
                          }
                          // With two segments rows 0 and 1 are open, ramp 0 is a number and ramps
                          // 1 to 3 are dashes. With one segment row 0 alone is open and ramp 0 is
                          // a dash already.
                          EXPECT_EQ(dialog->FindWindow(Prog::kTemp[i])->IsEnabled(), k < c.segments) << k;
                          if (k > 0) {
                              EXPECT_EQ(ShownText(dialog, Prog::kRamp[i - 1]) == U("—"), k >= c.segments) << k;
                          }
                      }
                      EXPECT_EQ(ShownText(dialog, Prog::kRamp[0]), wxString::FromUTF8(c.ramp1));
                      EXPECT_EQ(ShownText(dialog, Prog::IDC_TOTAL), c.total);
                      // A rate of 5 typed into an empty programme opens the second row, which the
                      // next condition waits for. Saving then gives the four numbers 0 0 5 0,
                      // where the untouched empty text gives a single one.
                      if (c.rateTyped) TypeText(dialog, Prog::kRate[0], c.rateTyped);
                  },
                  "the programme as read")
            .Then([&] { return !c.rateTyped || dialog->FindWindow(Prog::kTemp[1])->IsEnabled(); },
                  [&] { ClickOn(dialog->FindWindow(wxID_OK)); }, "saved")
            .Then([&] { return NoneLeft<Prog>(); },
                  [&] {
                      // The dialog's OK puts the text into the sheet's settings; the block itself
                      // is checked after the sheet has been confirmed.
                      EXPECT_EQ(Sheet()->Settings().GetKran().m_evaporatorProgram, c.saved);
                      EXPECT_TRUE(Sheet()->IsModified());
                      ClickOn(Sheet()->FindWindow(wxID_OK));
                  },
                  "the text written")
            .Then([] { return Sheet() == nullptr; }, [] {}, "confirmed");
        bool result = false;
        script.Run([&] { result = GetInstrumentBlockEditor()(nullptr, block); });
        EXPECT_TRUE(result);
        EXPECT_EQ(block.GetKran().m_evaporatorProgram, c.saved);
        EXPECT_EQ(block.GetKran().m_craneMode[3], 1);
    }
}

// Joins the driver to a simulated autosampler on a port of its own and sends a volume through it
// and back: 2.56 is typed, 26 is kept, and 2.6 is shown when the sheet is opened again.
TEST_F(QuarlenSettingsPages, TheAutosamplerPageKeepsTheVolumeInTenthsAndStopsTheSeriesAtOnce) {
    using Rovel = CQuarlenParts::DopDevRovel;
    // Ports are counted from 0 inside the program, so 5 is shown as COM6.
    constexpr int kRovelPort = 5;
    gcsim::CAttachmentPeer peer;
    {
        // The scope closes the registry key before the driver looks the port up. The entry written
        // in it leads from the port's name to the path on which the peer listens.
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kRovelPort), wxString::FromUTF8(peer.Path().c_str()));
    }
    peer.Start();
    // The peer has to be up and answering before the driver is told to use the port, because it is
    // expected to be running right after SetUse.
    peer.SetAlive(true);
    Q().GetRovel().SetPort(kRovelPort);
    Q().GetRovel().SetUse(true);
    ASSERT_TRUE(Q().GetRovel().IsRunning());
    Connect();
    DlgQuarlenRovel* page = nullptr;
    CUiScript script;
    script
        .Then(SheetReady,
              [&] {
                  EXPECT_EQ(PageTitles(),
                            (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Контроль"),
                                                   U("Краны и Термостаты"), U("Клапаны"), U("ДАЖ-Ровел"),
                                                   U("Ошибки")}));
                  // The flag set in the driver has brought a tab of its own, placed before the
                  // errors page; the tests without an autosampler do not have it.
                  page = PageOf<DlgQuarlenRovel>();
                  ClickTab(page);
              },
              "the sheet")
        .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(DlgQuarlenRovel::IDC_VOLUME)); },
              [&] {
                  EXPECT_EQ(ShownText(page, DlgQuarlenRovel::IDC_PORT), "COM6");
                  // One decimal more than is kept: 2.56 is 25.6 tenths, and the 26 expected after
                  // Apply shows that it is rounded; cutting off would give 25.
                  TypeText(page, DlgQuarlenRovel::IDC_VOLUME, "2.56");
              },
              "the page")
        .Then([&] { return ShownText(page, DlgQuarlenRovel::IDC_VOLUME) == "2.56" && Sheet()->IsModified(); },
              [&] { ClickOn(Sheet()->FindWindow(CPropertySheetMy::ID_APPLY_NOW)); }, "the volume typed")
        .Then([&] { return !Sheet()->IsModified(); },
              [&] {
                  EXPECT_EQ(Q().GetRovel().GetParam(Rovel::SampleVolume), 26);
                  EXPECT_EQ(Q().GetRovel().GetPort(), kRovelPort);
                  // Started in the driver just before the click, so the stop button has a series
                  // to end.
                  Q().GetRovel().StartSeries();
                  ClickOn(page->FindWindow(DlgQuarlenRovel::IDC_STOP));
              },
              "applied")
        .Then([&] { return Q().GetRovel().GetCommand() == Rovel::CommandStop; },
              [&] {
                  // The stop has gone straight to the driver without Apply and is no edit, so the
                  // sheet stays unmodified.
                  EXPECT_FALSE(Sheet()->IsModified());
                  ClickOn(Sheet()->FindWindow(wxID_OK));
              },
              "the series stopped")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 1);

    CUiScript reload;
    reload
        .Then(SheetReady, [&] { ClickTab(PageOf<DlgQuarlenRovel>()); }, "the sheet again")
        .Then([&] { return InFront(PageOf<DlgQuarlenRovel>()); },
              [&] {
                  // The page shows what the driver holds, 26 tenths, and not the text once typed.
                  EXPECT_EQ(ShownText(PageOf<DlgQuarlenRovel>(), DlgQuarlenRovel::IDC_VOLUME), "2.6");
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "the page again")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(reload), 0);
    // The driver lets go of the port first and the peer stops afterwards, so the driver is not
    // left talking to a closed end.
    DisconnectAll(manager);
    peer.Stop();
}

// Covers the autosampler's page without a driver: its defaults, a stop button without effect, and
// a field holding no number, which blocks OK but not Cancel.
TEST_F(QuarlenSettingsPages, ANewBlockWithTheAutosamplerShowsItsDefaults) {
    CQuarlenSettings block;
    // This flag adds the autosampler's tab to the block's sheet; a block with its defaults has
    // four tabs.
    block.GetDop().m_rovelUse = 1;
    DlgQuarlenRovel* page = nullptr;
    CUiScript script;
    script
        .Then(SheetReady,
              [&] {
                  EXPECT_EQ(PageTitles(),
                            (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Краны и Термостаты"),
                                                   U("Клапаны"), U("ДАЖ-Ровел")}));
                  page = PageOf<DlgQuarlenRovel>();
                  ClickTab(page);
              },
              "the block's sheet")
        .Then([&] { return InFront(page); },
              [&] {
                  EXPECT_EQ(ShownText(page, DlgQuarlenRovel::IDC_PORT), "COM2");
                  EXPECT_EQ(ShownText(page, DlgQuarlenRovel::IDC_CHANNEL), U("канал 1"));
                  EXPECT_EQ(ShownText(page, DlgQuarlenRovel::IDC_FIRST_VIAL), "0");
                  // The stop has no attachment to reach here and changes nothing.
                  ClickOn(page->FindWindow(DlgQuarlenRovel::IDC_STOP));
              },
              "the defaults")
        .Then([&] { return page->FindWindow(DlgQuarlenRovel::IDC_STOP)->HasFocus(); },
              [&] {
                  // The focus on the button was the sign that the click had arrived, as the click
                  // has no other effect to wait for. An unmodified sheet is therefore a finding
                  // and not a check made too early.
                  EXPECT_FALSE(Sheet()->IsModified());
                  TypeText(page, DlgQuarlenRovel::IDC_LAST_VIAL, "x");
              },
              "the stop clicked")
        .Then([&] { return ShownText(page, DlgQuarlenRovel::IDC_LAST_VIAL) == "x"; },
              [&] { ClickOn(Sheet()->FindWindow(wxID_OK)); }, "no number typed")
        .Then([&] { return EditCtrl(page, DlgQuarlenRovel::IDC_LAST_VIAL)->HasFocus(); },
              [&] { TypeText(page, DlgQuarlenRovel::IDC_LAST_VIAL, "12"); }, "refused, the focus on the field")
        .Then([&] { return ShownText(page, DlgQuarlenRovel::IDC_LAST_VIAL) == "12"; },
              [&] { ClickOn(Sheet()->FindWindow(wxID_OK)); }, "a number typed")
        .Then([] { return Sheet() == nullptr; }, [] {}, "confirmed");
    bool result = false;
    script.Run([&] { result = GetInstrumentBlockEditor()(nullptr, block); });
    EXPECT_TRUE(result);
    EXPECT_EQ(block.GetRovel().m_lastVial, 12);
    // One refusal, one message: the second OK, with 12 in the field, must pass without a word.
    EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U("Введите число.")});

    // Cancel leaves a field without a number without a word.
    CUiScript cancel;
    // Opens a new sheet on the block confirmed above, so the page pointer is filled anew; the old
    // page went with its sheet.
    ToPage(cancel, page);
    cancel.Then([&] { return InFront(page); }, [&] { TypeText(page, DlgQuarlenRovel::IDC_FIRST_VIAL, "y"); }, "the page")
        .Then([&] { return ShownText(page, DlgQuarlenRovel::IDC_FIRST_VIAL) == "y"; },
              [&] { ClickOn(Sheet()->FindWindow(wxID_CANCEL)); }, "no number typed")
        .Then([] { return Sheet() == nullptr; }, [] {}, "cancelled");
    cancel.Run([&] { result = GetInstrumentBlockEditor()(nullptr, block); });
    EXPECT_FALSE(result);
    // Still the one message of the first run: Cancel does not check the field.
    EXPECT_EQ(prompts.Texts().size(), 1u);
}

// ---- "Наладка" ----

class QuarlenAdjustmentPage : public QuarlenSettingsPages {
protected:
    using Page = DlgQuarlenRegulator;

    // Keeps the openers the windows have installed for types 2 and 16 before a test can put its
    // own in their place.
    void SetUp() override {
        QuarlenSettingsPages::SetUp();
        for (const int type : kFakeTypes) m_openers[type] = GetQuarlenModulDialog(type);
    }
    // The dialogs the windows installed come back.
    void TearDown() override {
        // A test's opener captures that test's locals, which are gone by now; left in place, it
        // would reach into them when a later test opens such a module. Hence the restoring comes
        // before the base class takes its parts down.
        for (const int type : kFakeTypes) SetQuarlenModulDialog(type, m_openers[type]);
        QuarlenSettingsPages::TearDown();
    }
    // The types whose dialogs a test replaces by its own.
    static constexpr int kFakeTypes[] = {2, 16};
    // The opener by module type, as it was found at the start of the test.
    std::map<int, QuarlenModulDialogOpener> m_openers;

    // The board's regulator values (all 1.0), its hardware word and options.
    void BoardWithRegulators(uint16_t version, uint32_t hardware) {
        // Seven values for each of eight zones, stored at base + zone: zone 4 of the group at 104
        // is parameter 108. The 1.0 in them differs from the 0 of a field that was never read, so
        // the page tells the two apart.
        sim.SetBoard(0x123, version, 0);
        for (int z = 0; z < 8; ++z)
            for (const int base : {104, 112, 120, 128, 136, 208, 152})
                sim.SetParamFloat(kBoard, static_cast<uint16_t>(base + z), 1.0f);
        sim.SetParamFloat(kBoard, 160, 1.0f);
        sim.SetParam(kBoard, 170, 0);
        sim.SetParam(kBoard, 218, hardware);
        sim.SetParamFloat(kBoard, 171, 0.5f);
        sim.SetParamFloat(kBoard, 172, 1.0f);
    }
    // The words written into a parameter of the board, in order.
    std::vector<uint32_t> BoardWrites(uint16_t number) const {
        // Keeps the order and the repeats of what the simulator received, so a test can tell one
        // write from two and can see in which order the words came.
        std::vector<uint32_t> words;
        for (const gcsim::ReceivedRequest& r : sim.Requests())
            if (r.write && r.address == kBoard && r.number == number) words.push_back(r.value);
        return words;
    }
    // Connected at the level, every parameter read before the settings
    // command runs (its loading window then has nothing to wait for).
    void ConnectAtLevel(int level) {
        // The level comes before the connection, because it decides whether the service parameters
        // are asked for at all, as the test at level 3 shows.
        GetProgrammSetup().SetAccessLevel(level);
        Connect();
        ASSERT_TRUE(WaitUntil([&] { return Q().GetQueue().CountPendingReads() == 0; }));
    }
    // Looks at reads and writes alike, so false means that the board was never asked about the
    // parameter in either direction.
    bool AnyRequestOf(uint16_t number) const {
        const auto requests = sim.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [&](const gcsim::ReceivedRequest& r) { return r.address == kBoard && r.number == number; });
    }
    // A double click in the middle of the module list's row.
    static void DoubleClickRow(Page* page, int row) {
        ClickListBoxRow(wxStaticCast(page->FindWindow(Page::IDC_MODULES), wxListBox), row, true);
    }
    // The module list's row of the first module of the type.
    int RowOfType(int type) {
        // The index in the driver's list is also the row of the list box. A missing type gives -1,
        // so callers ask for types they have put on the bus.
        const auto modules = Q().GetModules().GetModules();
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i]->GetType() == type) return static_cast<int>(i);
        return -1;
    }
};

// At level 3 the sheet has no tab for the page, and its OK must not touch the page's parameters
// either.
TEST_F(QuarlenAdjustmentPage, OnlyAboveLevelThreeTheSheetHasThePageAndTransfersItsParameters) {
    BoardWithRegulators(0x1500, 0);
    ConnectAtLevel(3);
    CUiScript script;
    script
        .Then(SheetReady,
              [&] {
                  EXPECT_EQ(PageTitles(), (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Контроль"), U("Краны и Термостаты"), U("Клапаны"), U("Ошибки")}));
                  EXPECT_EQ(PageOf<Page>(), nullptr);
                  ClickOn(Sheet()->FindWindow(wxID_OK));
              },
              "the sheet at level 3")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 1);
    // Looked for after OK, so it covers the loading, the display and the transfer on closing. The
    // list names zone 0 of the groups and the single values.
    for (const uint16_t number : {104, 112, 120, 128, 136, 152, 160, 171, 172, 208, 218})
        EXPECT_FALSE(AnyRequestOf(number)) << "parameter " << number;
}

TEST_F(QuarlenAdjustmentPage, AMethodsBlockHasNoAdjustmentPageEvenAtTheServiceLevel) {
    // Level 5 is enough for the page with a connected instrument; a method's block has no device,
    // so the tab must stay away even here.
    GetProgrammSetup().SetAccessLevel(5);
    CQuarlenSettings block;
    CUiScript script;
    script
        .Then(SheetReady,
              [&] {
                  EXPECT_EQ(PageTitles(), (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Краны и Термостаты"), U("Клапаны")}));
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "the block's sheet")
        .Then([] { return Sheet() == nullptr; }, [] {}, "cancelled");
    bool result = true;
    script.Run([&] { result = GetInstrumentBlockEditor()(nullptr, block); });
    EXPECT_FALSE(result);
}

TEST_F(QuarlenAdjustmentPage, AFiveZoneBoardShowsAndWritesZonesZeroToFourAndOnlyTheChosenBit) {
    // Version 0x700 gives a board with five zones, and level 4 is the lowest at which the page
    // appears. The hardware word 0x1F0 has bits above the lowest one set, so it shows whether
    // changing one bit keeps the others.
    BoardWithRegulators(0x700, 0x1F0);
    ConnectAtLevel(4);
    Page* page = nullptr;
    CUiScript script;
    script.Then(SheetReady, [&] {
        EXPECT_EQ(PageTitles(), (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Контроль"), U("Краны и Термостаты"), U("Клапаны"), U("Наладка"), U("Ошибки")}));
    });
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(Page::kZoneEdits[0][0])); },
              [&] {
                  // Zones 0 to 4 are shown and 5 to 7 hidden, edits and button alike. The buttons
                  // of the shown zones are there but disabled.
                  for (int z = 0; z < 8; ++z) {
                      SCOPED_TRACE(::testing::Message() << "zone " << z);
                      for (const int id : Page::kZoneEdits[size_t(z)])
                          EXPECT_EQ(page->FindWindow(id)->IsShown(), z < 5);
                      wxWindow* button = page->FindWindow(Page::IDC_ZONE_BUTTON0 + z);
                      EXPECT_EQ(button->IsShown(), z < 5);
                      if (z < 5) { EXPECT_FALSE(button->IsEnabled()); }
                  }
                  for (const int id : Page::kUpperZoneLabels) EXPECT_FALSE(page->FindWindow(id)->IsShown());
                  // The last value of zone 4 is the 1.0 read from the board, while the hidden zone
                  // 5 has its initial 0: its 1.0 in the simulator was not fetched.
                  EXPECT_EQ(ShownText(page, Page::kZoneEdits[4][6]), "1");
                  EXPECT_EQ(ShownText(page, Page::kZoneEdits[5][0]), "0");
                  EXPECT_EQ(ShownText(page, Page::IDC_FLAP_MOTOR), U("ST-35 (2014 г.)"));
                  EXPECT_EQ(ShownText(page, Page::IDC_BLOW_OUT_FAN), U("старый/медленный выдув"));
                  EXPECT_EQ(ShownText(page, Page::IDC_DOOR_PULSE), "0.5");
                  EXPECT_EQ(ShownText(page, Page::IDC_CALIBRATION), U("Комнатная температура"));
                  EXPECT_EQ(ShownText(page, Page::IDC_CALIBRATION_UNIT), U("°C"));
                  // The first value of zone 4 is parameter 104 + 4 = 108, the number under which
                  // the write is looked for after Apply.
                  TypeText(page, Page::kZoneEdits[4][0], "12.5");
              },
              "five rows")
        .Then([&] { return ShownText(page, Page::kZoneEdits[4][0]) == "12.5" && Sheet()->IsModified(); },
              [&] {
                  // Item 1 of the fan choice stands for the lowest bit, so 0x1F0 has to become
                  // 0x1F1. Item 1 of the calibration choice needs no value, and its field and unit
                  // disappear.
                  ChooseItem(page, Page::IDC_BLOW_OUT_FAN, 1);
                  ChooseItem(page, Page::IDC_CALIBRATION, 1);
              },
              "typed")
        .Then([&] { return !page->FindWindow(Page::IDC_CALIBRATION_VALUE)->IsShown(); },
              [&] {
                  EXPECT_FALSE(page->FindWindow(Page::IDC_CALIBRATION_UNIT)->IsShown());
                  SaveScreenshot(Sheet(), "quarlen_adjustment_page");
                  ClickOn(Sheet()->FindWindow(CPropertySheetMy::ID_APPLY_NOW));
              },
              "all gases off: no value")
        .Then([&] { return Written(kBoard, 108, gcsim::FloatBits(12.5f)) && !BoardWrites(218).empty(); },
              [&] {
                  // A single write with the whole word: bits 4 to 8 kept, bit 0 added. The loop
                  // that follows guards the zones the board lacks: writing the page's zeros to
                  // them would replace values that were never read.
                  EXPECT_EQ(BoardWrites(218), (std::vector<uint32_t>{0x1F1}));
                  // Zones 5-7 hold 0 on the page and were neither read nor written.
                  for (int z = 5; z < 8; ++z)
                      for (const int base : {104, 112, 120, 128, 136, 208, 152})
                          EXPECT_TRUE(BoardWrites(static_cast<uint16_t>(base + z)).empty()) << base + z;
                  ClickOn(Sheet()->FindWindow(wxID_OK));
              },
              "applied")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 1);
    EXPECT_TRUE(prompts.Prompts().empty()) << ::testing::PrintToString(prompts.Texts());
}

// Several tools of the page in one run: four presses of the lamp test, a raw exchange with its
// reply, the same with the reply held back, a bad address, and plug-and-play, which closes the
// sheet.
TEST_F(QuarlenAdjustmentPage, TheLampTestTheRawExchangeWithItsTimeoutAndABadAddressThenPlugAndPlay) {
    BoardWithRegulators(0x1500, 0);
    // The parameter of the raw exchange starts at 0, so the value written to it later stands out.
    sim.SetParam(kBoard, 1500, 0);
    ConnectAtLevel(5);
    Page* page = nullptr;
    std::vector<wxString> plugAndPlay;
    SetQuarlenPlugAndPlayRunner([&](CQuarlen& device, const wxString& line) {
        EXPECT_EQ(&device, &Q());
        plugAndPlay.push_back(line);
        return 1;
    });
    // The words of four presses: the lamp test has three of them, and the fourth press begins
    // again with 0x1F. No two neighbours are equal, so lampsWritten can drop a repeated word
    // without hiding a press.
    const std::vector<uint32_t> lampWords = {0x1F, 0x1F1F, 0, 0x1F};
    size_t lampsBefore = 0;
    // The words written into the lamps since the first press, a word sent
    // again counted once: on a loaded machine the instrument's reply may
    // come after the driver's time for it, and the driver writes it again.
    auto lampsWritten = [&] {
        const std::vector<uint32_t> all = BoardWrites(80);
        std::vector<uint32_t> words;
        // Starts behind the writes counted before the first press, and min keeps the start inside
        // the list. A word is dropped when it equals the last one kept: 0x1F, 0x1F, 0x1F1F becomes
        // 0x1F, 0x1F1F.
        for (size_t i = std::min(lampsBefore, all.size()); i < all.size(); ++i)
            if (words.empty() || words.back() != all[i]) words.push_back(all[i]);
        return words;
    };
    // Each press once the word before it has reached the instrument.
    auto lampsSent = [&](size_t n) {
        // Compares the whole list with the first n expected words, so a wrong or additional word
        // holds the script up just as a missing one does.
        return lampsWritten() == std::vector<uint32_t>(lampWords.begin(), lampWords.begin() + static_cast<long>(n));
    };
    CUiScript script;
    ToPage(script, page);
    script.Then([&] { return InFront(page) && IsInPlace(page->FindWindow(Page::IDC_LAMPS)); },
                [&] {
                    lampsBefore = BoardWrites(80).size();
                    ClickOn(page->FindWindow(Page::IDC_LAMPS));
                },
                "the page");
    // Three more presses after the first one. n is captured by value because the steps run when
    // the loop is over; a reference would point at a variable that no longer exists.
    for (size_t n = 1; n < lampWords.size(); ++n)
        script.Then([&, n] { return lampsSent(n); }, [&] { ClickOn(page->FindWindow(Page::IDC_LAMPS)); }, "a press");
    script
        .Then([&] { return lampsSent(4); },
              [&] {
                  // After four presses the counter stands at the first step again: it has gone
                  // once round its three words.
                  EXPECT_EQ(page->LampTest().GetStep(), 1);
                  // The three fields are filled one at a time, each awaited before the next is
                  // typed into, because keys go to the control with the focus. 124 is the board's
                  // address, as the check of the write confirms.
                  TypeText(page, Page::IDC_RAW_ADDRESS, "124");
              },
              "four words")
        .Then([&] { return ShownText(page, Page::IDC_RAW_ADDRESS) == "124"; },
              [&] { TypeText(page, Page::IDC_RAW_NUMBER, "1500"); })
        .Then([&] { return ShownText(page, Page::IDC_RAW_NUMBER) == "1500"; },
              [&] { TypeText(page, Page::IDC_RAW_VALUE, "-4321"); })
        .Then([&] { return ShownText(page, Page::IDC_RAW_VALUE) == "-4321"; },
              [&] { ClickOn(page->FindWindow(Page::IDC_RAW_ULONG)); }, "the fields")
        .Then([&] { return ShownText(page, Page::IDC_RAW_REPLY) == "-4321"; },
              [&] {
                  // -4321 is sent as its 32-bit two's complement, 4294962975, and the reply is
                  // shown with its sign again.
                  EXPECT_TRUE(Written(kBoard, 1500, static_cast<uint32_t>(-4321)));
                  // A hold of 5 s outlasts the 2 s the page waits, so the repeated exchange must
                  // end in "Timeout". It is lifted right after, since the rest of the run needs
                  // the instrument's replies.
                  sim.HoldReplies(5000);
                  ClickOn(page->FindWindow(Page::IDC_RAW_ULONG));
              },
              "the answer")
        .Then([&] { return ShownText(page, Page::IDC_RAW_REPLY) == "Timeout"; },
              [&] {
                  sim.HoldReplies(0);
                  TypeText(page, Page::IDC_RAW_ADDRESS, "abc");
              },
              "no answer within 2 s")
        .Then([&] { return ShownText(page, Page::IDC_RAW_ADDRESS) == "abc"; },
              [&] { TypeText(page, Page::IDC_RAW_NUMBER, "1501"); })
        .Then([&] { return ShownText(page, Page::IDC_RAW_NUMBER) == "1501"; },
              [&] { ClickOn(page->FindWindow(Page::IDC_RAW_ULONG)); }, "a bad address")
        .Then([&] { return !prompts.Prompts().empty(); },
              [&] {
                  // The refusal comes before anything is queued: the old reply is cleared from the
                  // page, the queue waits for no raw answer, and the instrument has never been
                  // asked about 1501.
                  EXPECT_EQ(prompts.Texts(), (std::vector<wxString>{U("Неверный адрес, номер параметра или значение.")}));
                  EXPECT_EQ(ShownText(page, Page::IDC_RAW_REPLY), "");
                  EXPECT_NE(Q().GetQueue().GetRawResult(), CQuarlenParts::ParamQueue::kRawAwaiting);
                  EXPECT_FALSE(AnyRequestOf(1501));
                  ClickOn(page->FindWindow(Page::IDC_PLUG_AND_PLAY));
              },
              "refused")
        .Then([] { return Sheet() == nullptr; }, [] {}, "plug-and-play closes the sheet");
    // Plug-and-play closes the sheet with the result of a Cancel. The lamps' words are printed on
    // a failure to tell at which press the script stopped.
    EXPECT_EQ(RunCommand(script), 0) << "the lamps' words: " << ::testing::PrintToString(lampsWritten());
    // The start line names the instrument here and begins with "#", unlike the one given after a
    // cancelled loading.
    EXPECT_EQ(plugAndPlay, (std::vector<wxString>{U("# Начало поиска модулей (Прибор 1)")}));
}

// The module dialogs are replaced by counters, because the order of events and the access rule are
// under test: the gas module waits for its serial and opens at level 4 but not at 3, while the
// detector opens at level 3.
TEST_F(QuarlenAdjustmentPage, AGasModuleOpensAfterTheIdentificationWaitAndNotBelowLevelFour) {
    constexpr uint8_t kDtp = 2 * 4;
    BoardWithRegulators(0x1500, 0);
    sim.AddModule({.address = kDtp, .serial = 0x100u + kDtp});
    ConnectAtLevel(4);
    int gasOpened = 0, dtpOpened = 0;
    // Whether the loading window was up while the gas module's dialog had not been opened yet.
    bool waitShownBefore = false;
    SetQuarlenModulDialog(16, [&](wxWindow*, CQuarlen& device, const std::shared_ptr<CQuarlenParts::Modul>& modul) {
        EXPECT_EQ(&device, &Q());
        EXPECT_EQ(modul->GetType(), 16);
        ++gasOpened;
    });
    SetQuarlenModulDialog(2, [&](wxWindow*, CQuarlen&, const std::shared_ptr<CQuarlenParts::Modul>& modul) {
        EXPECT_EQ(modul->GetType(), 2);
        ++dtpOpened;
    });
    Page* page = nullptr;
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(Page::IDC_MODULES)); },
              [&] {
                  auto* list = wxStaticCast(page->FindWindow(Page::IDC_MODULES), wxListBox);
                  ASSERT_EQ(list->GetCount(), 2u);
                  EXPECT_EQ(list->GetString(unsigned(RowOfType(16))), Q().GetModules().GetModules()[size_t(RowOfType(16))]->GetLongName());
                  // The gas module's serial number is read again and goes unanswered for now;
                  // the instrument's clock stands, so its attempts do not run out.
                  sim.SetParamError(kGas, 16383, gcsim::kNoAnswer);
                  sim.HoldSlots(true);
                  // A pending serial is what brings the identification wait, hence the dirty mark.
                  // The module was silenced first, so the read cannot end before the window shows.
                  Q().GetModules().GetModules()[size_t(RowOfType(16))]->GetSerialParam().SetDirty();
                  DoubleClickRow(page, RowOfType(16));
              },
              "the modules")
        .Then([&] { return ShownTitled(U("Загрузка")) != nullptr; },
              [&] {
                  // Taken before the replies are released: from then on the dialog may open, and
                  // the two could no longer be put in order.
                  waitShownBefore = gasOpened == 0;
                  sim.SetParamError(kGas, 16383, 0);
                  sim.HoldSlots(false);
              },
              "the identification wait")
        .Then([&] { return gasOpened > 0 && LoadingGone(); },
              [&] {
                  // Lowered with the page still open, so it is the double click that has to look
                  // at the level, not the building of the sheet.
                  GetProgrammSetup().SetAccessLevel(3);
                  DoubleClickRow(page, RowOfType(16));
              },
              "the gas module's dialog")
        .Then([&] { return wxStaticCast(page->FindWindow(Page::IDC_MODULES), wxListBox)->GetSelection() == RowOfType(16); },
              [&] { DoubleClickRow(page, RowOfType(2)); }, "level 3: the gas module again")
        .Then([&] { return dtpOpened > 0; },
              [&] { ClickOn(Sheet()->FindWindow(wxID_CANCEL)); }, "the detector's dialog")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 0);
    EXPECT_TRUE(waitShownBefore);
    // One opening for two double clicks: the second came at level 3 and must not have added to it.
    EXPECT_EQ(gasOpened, 1);
}

// ---- "Дополнительные" ----

using Dop = DlgQuarlenDop;

CGridCtrl* StartList(Dop* page) { return wxStaticCast(page->FindWindow(Dop::IDC_START_LIST), CGridCtrl); }
// The middle of the start list's cell on the screen.
wxPoint StartCell(Dop* page, int row, int col) {
    // The grid gives the cell in the coordinates of its unscrolled content. CalcScrolledPosition
    // turns the middle of the cell into a visible position, and the inner grid window, which
    // leaves the headers out, turns that into a point on the screen.
    CGridCtrl* grid = StartList(page);
    const wxRect r = grid->CellToRect(row, col);
    return grid->GetGridWindow()->ClientToScreen(
        grid->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
}
// Channels are counted from 1 as on the screen, the array of ids from 0, so channel 3 is
// kChannel[2].
wxCheckBox* ChannelBox(CDlgQuarlenButtonAction* dialog, int channel) {
    return wxStaticCast(dialog->FindWindow(CDlgQuarlenButtonAction::kChannel[static_cast<size_t>(channel - 1)]),
                        wxCheckBox);
}
wxChoice* SourceCombo(CDlgQuarlenButtonAction* dialog) {
    return wxStaticCast(dialog->FindWindow(CDlgQuarlenButtonAction::IDC_SOURCE), wxChoice);
}
// Null until the dialog is shown with its OK button in place, so one call serves both to wait for
// the dialog and to use it.
CDlgQuarlenButtonAction* ActionDialog() {
    auto* dialog = FindShown<CDlgQuarlenButtonAction>();
    return dialog && IsInPlace(dialog->FindWindow(wxID_OK)) ? dialog : nullptr;
}
// A choice as a user makes it: the item, then the control tells its owner.
void Choose(wxChoice* choice, int item) {
    // SetSelection sends no event, so the page would not learn of the choice. The event is made by
    // hand and handled within this call, which means that its effect is there on return.
    choice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(item);
    choice->GetEventHandler()->ProcessEvent(event);
}

// One long session that keeps sheet, driver and simulator apart: live texts come from the
// instrument, the extra channel and the ignition act at once, and the start list changes the
// sheet's masks, which reach the board at Apply. The module list is opened once at level 2 and
// once refused by a cancelled loading.
TEST_F(QuarlenSettingsPages, TheAdditionalPageFollowsTheInstrumentAndEditsTheStartList) {
    constexpr uint8_t kDtp = 2 * 4;
    sim.AddModule({.address = kDtp, .serial = 0x000201});
    // The second detector of type 2, at address 9. Its firmware and modificator are given so that
    // the module list can be checked down to the texts "12.03" and "2".
    sim.AddModule({.address = kDtp + 1, .serial = 0x000202, .firmware = 0x1203, .modificator = 2});
    // Currents in amperes: 0.12 and 0.08 appear as 120 and 80 mA on the page.
    sim.SetParamFloat(kDtp, 3, 0.12f);
    sim.SetParamFloat(kDtp + 1, 3, 0.08f);
    Q().GetBoard().SetStackAddress(1, kDtp);
    Q().GetBoard().SetStackAddress(2, kDtp + 1);
    // Level 2 is the lowest at which the extra channels are shown, as the test on a new block
    // confirms.
    GetProgrammSetup().SetAccessLevel(2);
    Connect();
    // The settings read before the command: no loading window.
    ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() && Q().GetQueue().IsIdle(); }));
    Dop* page = nullptr;
    auto text = [&](int id) { return ShownText(page, id); };
    auto shown = [&](int id) { return page->FindWindow(id)->IsShown(); };
    auto dtpName = [&](int n) { return Q().GetModules().GetDtp(n)->GetShortName(); };
    auto masks = [&] { return Sheet()->Settings().GetDop().m_startMask; };
    std::array<int32_t, 8> before{};
    int row = 0;
    // The board's ignition commands the instrument has received.
    auto ignitionWrites = [&] {
        // Counts writes to the board alone. A command sent again is counted again, so callers
        // compare with an earlier count and do not ask for a fixed number.
        const auto requests = sim.Requests();
        return std::count_if(requests.begin(), requests.end(), [](const gcsim::ReceivedRequest& r) {
            return r.write && r.address == kBoard && r.number == CQuarlenParts::DevBU::ParamIgnition;
        });
    };
    std::ptrdiff_t ignitions = 0;
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(Dop::IDC_READINESS_TIME)) && !text(Dop::IDC_CURRENTS).empty(); },
              [&] {
                  EXPECT_EQ(PageTitles()[1], U("Дополнительные"));
                  EXPECT_TRUE(page->Timer().IsRunning());
                  // Conductivity detectors 0 and 1: two entries, the second filament on a line of its own.
                  EXPECT_EQ(text(Dop::IDC_CURRENTS), dtpName(0) + U("-120мА ") + dtpName(1) + U("-80мА "));
                  // The escape character 0 switches off wxSplit's escaping, so a backslash in the
                  // text could not swallow a line break.
                  const wxArrayString filaments = wxSplit(text(Dop::IDC_FILAMENTS), '\n', 0);
                  ASSERT_EQ(filaments.size(), 2u);
                  EXPECT_TRUE(filaments[0].StartsWith(dtpName(0) + "-"));
                  EXPECT_TRUE(filaments[1].StartsWith(dtpName(1) + "-"));
                  for (int n = 0; n < 4; ++n) {
                      EXPECT_EQ(shown(Dop::kBridgeVoltage[static_cast<size_t>(n)]), n < 2) << n;
                      // The instrument's flame detectors' zones are zones 2 and 4 (codes 48 and 49).
                      EXPECT_EQ(shown(Dop::kFlameLevel[static_cast<size_t>(n)]), n < 2) << n;
                  }
                  EXPECT_EQ(text(Dop::kDtpLabel[1]), dtpName(1));
                  EXPECT_EQ(text(Dop::kFlameLabel[1]), GetZoneRoleName(49));
                  EXPECT_EQ(text(Dop::kZoneLabel[0]), GetZoneRoleName(16));
                  // Inversion for the detectors there are, named by their channels' zones.
                  for (int n = 0; n < 4; ++n) {
                      wxWindow* inversion = page->FindWindow(Dop::kInversion[static_cast<size_t>(n)]);
                      // Presence is asked of the driver, so the check follows whichever detectors
                      // the simulated instrument has.
                      const bool present = Q().GetModules().GetDetector(n) != nullptr;
                      EXPECT_EQ(inversion->IsEnabled(), present) << n;
                      if (present) {
                          EXPECT_EQ(inversion->GetLabel(),
                                    U("Инверсия ") + Q().GetBoard().GetZones().GetChannelZoneName(n));
                      }
                  }
                  EXPECT_EQ(text(Dop::IDC_COMPOSITION), Q().GetModules().GetCompositionText());
                  // The instrument's start sources: a row each (the new row comes after them).
                  before = masks();
                  row = StartList(page)->GetItemCount();
                  // Source 3 must not have channels 1 and 3 already, or the mask 5 looked for
                  // later would prove nothing.
                  EXPECT_NE(before[3], 5);
                  // The extra channels act on the driver at once.
                  auto* extra = wxStaticCast(page->FindWindow(Dop::kExtraChannel[0]), wxChoice);
                  ASSERT_TRUE(extra->IsShown());
                  ASSERT_EQ(extra->GetCount(), static_cast<unsigned>(CQuarlen::kMonitoredValues));
                  EXPECT_EQ(extra->GetString(7), Q().GetMonitorValueName(7));
                  Choose(extra, 7);
              },
              "the page")
        .Then([&] { return Q().GetMonitorSelection(0) == 7; },
              [&] {
                  EXPECT_TRUE(Sheet()->IsModified());
                  // Counted just before the click, so the next condition sees an increase and not
                  // a command sent earlier.
                  ignitions = ignitionWrites();
                  ClickOn(page->FindWindow(Dop::IDC_IGNITE));
              },
              "the extra channel written")
        .Then([&] { return ignitionWrites() > ignitions; },
            [&] { ClickOn(page->FindWindow(Dop::IDC_ADD)); }, "the ignition command sent")
        .Then([&] { return ActionDialog() != nullptr; },
              [&] {
                  // The board without the buttons' feature: the first table's names.
                  EXPECT_EQ(SourceCombo(ActionDialog())->GetStrings(),
                            wxSplit(U("Анализ 1,Анализ 2,Внешний 1,Внешний 2,Внешний 3"), ','));
                  EXPECT_EQ(SourceCombo(ActionDialog())->GetSelection(), 0);
                  // The list's items and the source numbers do not run in step: item 2 is source
                  // 3, item 1 is source 1. The masks are indexed by the source.
                  SourceCombo(ActionDialog())->SetSelection(2);  // "Внешний 1", source 3
                  ClickOn(ChannelBox(ActionDialog(), 1));
              },
              "the start dialog")
        .Then([&] { return ActionDialog() && ChannelBox(ActionDialog(), 1)->GetValue(); },
              [&] { ClickOn(ChannelBox(ActionDialog(), 3)); }, "channel 1")
        .Then([&] { return ActionDialog() && ChannelBox(ActionDialog(), 3)->GetValue(); },
              [&] { ClickOn(ActionDialog()->FindWindow(wxID_OK)); }, "channel 3")
        .Then([&] { return ActionDialog() == nullptr && StartList(page)->GetItemCount() == row + 1; },
              [&] {
                  EXPECT_EQ(StartList(page)->GetItemText(row, 0), U("Внешний 1"));
                  EXPECT_EQ(StartList(page)->GetItemText(row, 1), U("Каналы [1, 3]"));
                  // One bit for each channel, bit 0 for channel 1: channels 1 and 3 give 1 + 4 =
                  // 5.
                  EXPECT_EQ(masks()[3], 5);
                  ClickOn(Sheet()->FindWindow(CPropertySheetMy::ID_APPLY_NOW));
              },
              "a row added")
        .Then([&] { return !Sheet()->IsModified(); },
              [&] {
                  // Apply has carried the mask from the sheet's settings into the driver's board
                  // object, under the same source number.
                  EXPECT_EQ(Q().GetBoard().GetButtonMask(3), 5);
                  wxUIActionSimulator mouse;
                  mouse.MouseMove(StartCell(page, row, 1));
                  mouse.MouseClick();
              },
              "applied")
        .Then([&] { return StartList(page)->GetGridCursorRow() == row && StartList(page)->IsItemSelected(row); },
              [&] {
                  // The double click has a step of its own, sent once the first click is seen to
                  // have selected the row.
                  wxUIActionSimulator mouse;
                  mouse.MouseMove(StartCell(page, row, 1));
                  mouse.MouseDblClick();
              },
              "the row selected")
        .Then([&] { return ActionDialog() != nullptr; },
              [&] {
                  // The dialog instead of an editor in the cell, preset to the row.
                  EXPECT_EQ(StartList(page)->GetEditor(), nullptr);
                  EXPECT_EQ(SourceCombo(ActionDialog())->GetStringSelection(), U("Внешний 1"));
                  EXPECT_TRUE(ChannelBox(ActionDialog(), 1)->GetValue());
                  EXPECT_TRUE(ChannelBox(ActionDialog(), 3)->GetValue());
                  SourceCombo(ActionDialog())->SetSelection(1);  // "Анализ 2", source 1
                  ClickOn(ChannelBox(ActionDialog(), 3));
              },
              "the row's dialog")
        .Then([&] { return ActionDialog() && !ChannelBox(ActionDialog(), 3)->GetValue(); },
              [&] { ClickOn(ActionDialog()->FindWindow(wxID_OK)); }, "channel 3 off")
        .Then([&] { return ActionDialog() == nullptr && StartList(page)->GetItemText(row, 0) == U("Анализ 2"); },
              [&] {
                  EXPECT_EQ(StartList(page)->GetEditor(), nullptr);
                  EXPECT_EQ(StartList(page)->GetItemText(row, 1), U("Каналы [1]"));
                  // The row has moved from source 3 to source 1: the old source has to be emptied
                  // as well as the new one filled. Channel 1 alone is the mask 1.
                  EXPECT_EQ(masks()[3], 0);
                  EXPECT_EQ(masks()[1], 1);
              },
              "the row edited")
        .Then([&] { return StartList(page)->GetSelectedItem() == row; },
              [&] { ClickOn(page->FindWindow(Dop::IDC_DELETE)); }, "the row still selected")
        .Then([&] { return StartList(page)->GetItemCount() == row; },
              [&] {
                  // The deleted row's source has no channels left; the others keep theirs.
                  std::array<int32_t, 8> expected = before;
                  // Source 3 was emptied by the edit and source 1 by the deletion, so both are
                  // expected at 0 whatever the instrument had in them before; the other six must
                  // be as they were.
                  expected[1] = expected[3] = 0;
                  EXPECT_EQ(masks(), expected);
                  ClickOn(page->FindWindow(Dop::IDC_COMPOSITION));
              },
              "the row deleted")
        .Then([&] { return FindShown<DlgQuarlenDopModuls>() && IsInPlace(FindShown<DlgQuarlenDopModuls>()->List()); },
              [&] {
                  wxListCtrl* list = FindShown<DlgQuarlenDopModuls>()->List();
                  const std::vector<wxString> headers = {U("Модуль"), U("Адр."), U("Серийный номер"),
                                                         U("Прошивка"), U("Модификатор"), U("Комментарий")};
                  for (int c = 0; c < 6; ++c) {
                      wxListItem column;
                      // GetColumn fills in what the mask asks for; without the text bit the header
                      // would come back empty.
                      column.SetMask(wxLIST_MASK_TEXT);
                      list->GetColumn(c, column);
                      EXPECT_EQ(column.GetText(), headers[static_cast<size_t>(c)]);
                  }
                  // The board's row, then the gas module and the two detectors in the bus's order.
                  ASSERT_EQ(list->GetItemCount(), 4);
                  EXPECT_EQ(list->GetItemText(0, 0), U("БУ"));
                  EXPECT_EQ(list->GetItemText(0, 3), Q().GetBoard().GetVersionText());
                  // The serial and the firmware are hexadecimal texts of fixed width, 0x202 as
                  // "000202" and 0x1203 as "12.03", and the address is padded to two digits.
                  const std::vector<wxString> detector = {Q().GetModules().GetDtp(1)->GetLongName(),
                                                          "09", "000202", "12.03", "2",
                                                          U("Постоянного напряжения ТХД")};
                  for (int c = 0; c < 6; ++c) EXPECT_EQ(list->GetItemText(3, c), detector[static_cast<size_t>(c)]) << c;
                  EXPECT_EQ(list->GetItemText(2, 1), "08");
                  SaveScreenshot(FindShown<DlgQuarlenDopModuls>(), "quarlen_module_list");
                  ClickOn(FindShown<DlgQuarlenDopModuls>()->FindWindow(wxID_CANCEL));
              },
              "the module list")
        .Then([&] { return NoneLeft<DlgQuarlenDopModuls>(); },
              [&] {
                  SaveScreenshot(Sheet(), "quarlen_additional_page");
                  // The instrument holds its replies back: the service parameters stay pending.
                  sim.HoldReplies(24ull * 3600 * 1000);
                  // Marked pending after the replies are held back, so the button finds reads that
                  // cannot finish and opens the loading window.
                  Q().GetQueue().MarkAllForUpload();
                  GetProgrammSetup().SetAccessLevel(1);
                  ClickOn(page->FindWindow(Dop::IDC_COMPOSITION));
              },
              "the list closed")
        .Then([&] { return ShownTitled(U("Загрузка")) != nullptr; },
              [&] { ClickOn(ShownTitled(U("Загрузка"))->FindWindow(CProgressWnd::ID_CANCEL)); }, "the loading shown")
        .Then([&] { return LoadingGone() && IsInPlace(Sheet()->FindWindow(wxID_CANCEL)); },
              [&] {
                  // The list would be open by now: it follows the wait in the same call.
                  EXPECT_EQ(FindShown<DlgQuarlenDopModuls>(), nullptr);
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "the loading cancelled")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 0);
    // The extra channel is the driver's, whatever became of the sheet.
    EXPECT_EQ(Q().GetMonitorSelection(0), 7);
}

// Goes through the same new block at levels 0, 1 and 2: the defaults must not differ, while the
// extra channels appear at level 2. Each round ends with a refused OK and an accepted one.
TEST_F(QuarlenSettingsPages, ANewBlocksAdditionalPageHoldsTheDefaultsAndShowsExtraChannelsFromLevelTwo) {
    for (const int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        GetProgrammSetup().SetAccessLevel(level);
        prompts.Clear();
        CQuarlenSettings block;
        Dop* page = nullptr;
        CUiScript script;
        ToPage(script, page);
        script
            .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(Dop::IDC_READINESS_TIME)); },
                  [&] {
                      auto text = [&](int id) { return ShownText(page, id); };
                      auto checked = [&](int id) { return wxStaticCast(page->FindWindow(id), wxCheckBox)->GetValue(); };
                      for (size_t z = 0; z < 8; ++z) {
                          EXPECT_EQ(text(Dop::kMaxTemp[z]), "150") << z;
                          EXPECT_EQ(text(Dop::kTolerance[z]), "1") << z;
                      }
                      for (size_t n = 0; n < 4; ++n) {
                          EXPECT_EQ(text(Dop::kFlameLevel[n]), "0.05") << n;
                          EXPECT_EQ(text(Dop::kBridgeVoltage[n]), "0") << n;
                          EXPECT_FALSE(checked(Dop::kInversion[n])) << n;
                      }
                      EXPECT_EQ(text(Dop::IDC_FLOW_TOLERANCE), "1");
                      EXPECT_EQ(text(Dop::IDC_PRESSURE_TOLERANCE), "0.05");
                      EXPECT_EQ(text(Dop::IDC_IGNITION_ATTEMPTS), "5");
                      EXPECT_EQ(text(Dop::IDC_READINESS_TIME), "10");
                      EXPECT_TRUE(checked(Dop::IDC_SILENT));
                      EXPECT_TRUE(checked(Dop::IDC_FAST_BLOW_OUT));
                      EXPECT_FALSE(checked(Dop::IDC_ROVEL));
                      EXPECT_FALSE(checked(Dop::IDC_CLOSE_FLAP));
                      EXPECT_EQ(StartList(page)->GetItemCount(), 0);
                      // The choices and the frame around them go by one rule: levels 0 and 1 show
                      // neither, level 2 shows both.
                      for (int id : Dop::kExtraChannel) EXPECT_EQ(page->FindWindow(id)->IsShown(), level >= 2) << id;
                      EXPECT_EQ(page->FindWindow(Dop::IDC_EXTRA_GROUP)->IsShown(), level >= 2);
                      // TypeText replaces the content: after this "x" the field is later expected
                      // to read "7" and not "x7".
                      TypeText(page, Dop::IDC_IGNITION_ATTEMPTS, "x");
                  },
                  "the defaults")
            .Then([&] { return ShownText(page, Dop::IDC_IGNITION_ATTEMPTS) == "x"; },
                  [&] { ClickOn(Sheet()->FindWindow(wxID_OK)); }, "no whole number typed")
            .Then([&] { return EditCtrl(page, Dop::IDC_IGNITION_ATTEMPTS)->HasFocus(); },
                  [&] { TypeText(page, Dop::IDC_IGNITION_ATTEMPTS, "7"); }, "refused, the focus on the field")
            .Then([&] { return ShownText(page, Dop::IDC_IGNITION_ATTEMPTS) == "7"; },
                  [&] { ClickOn(Sheet()->FindWindow(wxID_OK)); }, "a number typed")
            .Then([] { return Sheet() == nullptr; }, [] {}, "confirmed");
        bool result = false;
        script.Run([&] { result = GetInstrumentBlockEditor()(nullptr, block); });
        EXPECT_TRUE(result);
        EXPECT_EQ(block.GetDop().m_ignitionAttempts, 7);
        // One message for each round, because the prompts are cleared when a round starts.
        EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U("Введите число.")});
    }
}

// ---- "Контроль" ----

class QuarlenControlPage : public QuarlenSettingsPages {
protected:
    using Mon = DlgQuarlenMon;
    // By the rule of kGas, type 17 gives 68; the electrometer's 4 below is type 1.
    static constexpr uint8_t kHydrogenAir = 17 * 4;
    static constexpr uint8_t kImt = 4;

    // The instrument of the page's tests: the fixture's carrier-gas module
    // (its second channel switched off), a hydrogen-air module and a flame
    // electrometer, all in the board's stack.
    void Instrument() {
        // Called before a test connects, so the driver meets the modules and flags on its first
        // reading. The gas module's second channel has its parameters 0x2000 higher, which makes
        // 0x2000 + 10 its flag word.
        sim.SetReaderPaced(true);
        sim.SetParam(kGas, 0x2000 + 10, CQuarlenParts::GasChannel::kFlagIndicator);
        sim.AddModule({.address = kHydrogenAir, .serial = 0x200});
        sim.AddModule({.address = kImt, .serial = 0x300});
        sim.SetBaseline(0, -0.4);  // clear of the noise either way: -0.4 unlit, 0.1 lit
        Q().GetBoard().SetStackAddress(1, kHydrogenAir);
        Q().GetBoard().SetStackAddress(2, kImt);
        Q().GetBoard().SetIgnitionAttempts(0);
        Q().SetMessageLog(&log.log);
        log.log.Start();
    }
    // Connected; with fastData the instrument then sends types 3 and 4,
    // which carry the atmosphere, the cooling and the valve voltages (the
    // link is found on types 0 and 1).
    void ConnectQuietly(bool fastData = true) {
        Connect();
        // Ends on a lost connection too, so the wait does not run to its limit when the first pass
        // can no longer be finished.
        ASSERT_TRUE(WaitUntil([&] { return Q().IsFirstPassDone() || !Q().IsConnected(); }));
        sim.SetFastData(fastData);
        // The settings command opens the sheet at once.
        ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() && Q().GetQueue().IsIdle(); }));
        // The buttons start nothing: their lamps alone are watched.
        for (int b = 0; b < CQuarlenParts::DevBU::kButtons; ++b) Q().GetBoard().SetButtonMask(b, 0);
    }
    static bool Shown(Mon* page, int id) { return page->FindWindow(id)->IsShown(); }
    static bool Shown(Mon* page, std::initializer_list<int> ids) {
        return std::all_of(ids.begin(), ids.end(), [page](int id) { return Shown(page, id); });
    }
    // True when none is visible, which is more than the opposite of Shown: with one control of
    // three visible both functions give false.
    static bool Hidden(Mon* page, std::initializer_list<int> ids) {
        return std::none_of(ids.begin(), ids.end(), [page](int id) { return Shown(page, id); });
    }
    // A live value as the page writes it: "%.3f".
    static bool ThreeDecimals(const wxString& text) {
        // "-0.412" has its dot at 2 and a length of 2 + 4 = 6. The dash of an unknown value has no
        // dot and "1.5" is too short, so both are refused, and a wait on this function ends with a
        // real reading.
        const int dot = text.Find('.');
        return dot > 0 && static_cast<int>(text.length()) == dot + 4 && text.find_first_not_of("-0123456789.") == wxString::npos;
    }
    // The lamps of the buttons shown, as a bit mask.
    static int ButtonLamps(Mon* page) {
        // Bit j stands for button j + 1: with the lamps of buttons 1, 3 and 8 shown the result is
        // 1 + 4 + 128 = 0x85, the same form in which the simulator is given its inputs.
        int bits = 0;
        for (size_t j = 0; j < Mon::kButton.size(); ++j)
            if (Shown(page, Mon::kButton[j])) bits |= 1 << j;
        return bits;
    }
    std::string Log() const { return log.Utf8Text(); }

    // Declared before the log that takes it, hence built first and destroyed last.
    TempDir logDir;
    CTestLog log{logDir};
};

// At level 3: the channels' rows by their kind, the values live, the
// atmosphere in three units, the shutters, the flame and the buttons
// following the instrument, the test values and the plug-and-play button.
TEST_F(QuarlenControlPage, ShowsWhatTheInstrumentMeasuresAndFollowsIt) {
    Instrument();
    // Given in kgf/cm2: the page has to turn 1.0 into 98.07 kPa and 735.56 mm of mercury and to
    // show it as 1.0000 beside them.
    sim.SetAtmosphere(1.0);
    sim.SetStatusFloats({1.5f, -2.0f, 0.25f, 4.0f});
    GetProgrammSetup().SetAccessLevel(3);
    ConnectQuietly();
    Mon* page = nullptr;
    auto text = [&page](int id) { return ShownText(page, id); };
    struct Shutter {
        double position;
        const char* text;
    };
    // The ends 0 and 100 are shown as words, 50 as a number with a percent sign, and 102, beyond
    // the range, reads as closing.
    const Shutter shutters[] = {{50.0, "50.0%"}, {0.0, "Закрыты"}, {100.0, "Открыты"}, {102.0, "Закрытие"}};
    // Index of the position last given to the simulator. A step waits for that entry's text and
    // then moves the index on, so what is set and what is expected stay together.
    size_t shutter = 0;
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && ThreeDecimals(text(Mon::kFlow[0])); },
              [&] {
                  EXPECT_TRUE(page->Timer().IsRunning());
                  EXPECT_FALSE(General()->Timer().IsRunning());
                  // Carrier gas: the whole row; switched off: title and flow;
                  // hydrogen-air: no outlet pressure; no module: nothing.
                  EXPECT_TRUE(Shown(page, {Mon::kTitle[0], Mon::kFlow[0], Mon::kInlet[0], Mon::kOutlet[0], Mon::kValve[0]}));
                  EXPECT_TRUE(Shown(page, {Mon::kTitle[1], Mon::kFlow[1]}));
                  EXPECT_TRUE(Hidden(page, {Mon::kInlet[1], Mon::kOutlet[1], Mon::kValve[1]}));
                  // The hydrogen-air module's channels come after the two of the carrier-gas
                  // module, so they have indexes 2 and 3.
                  for (size_t n : {2, 3}) {
                      EXPECT_TRUE(Shown(page, {Mon::kTitle[n], Mon::kFlow[n], Mon::kInlet[n], Mon::kValve[n]})) << n;
                      EXPECT_FALSE(Shown(page, Mon::kOutlet[n])) << n;
                  }
                  for (size_t n = 4; n < 16; ++n)
                      EXPECT_TRUE(Hidden(page, {Mon::kTitle[n], Mon::kFlow[n], Mon::kInlet[n], Mon::kOutlet[n],
                                                Mon::kValve[n]}))
                          << n;
                  EXPECT_TRUE(text(Mon::kTitle[0]).StartsWith("1. ")) << text(Mon::kTitle[0]);
                  // The number in a title counts the channels across modules from 1, so index 3 is
                  // titled "4.".
                  EXPECT_TRUE(text(Mon::kTitle[3]).StartsWith("4. ")) << text(Mon::kTitle[3]);
                  for (int id : {Mon::kInlet[0], Mon::kOutlet[0], Mon::kValve[0], Mon::kInlet[2], Mon::kSignal[0]})
                      EXPECT_TRUE(ThreeDecimals(text(id))) << id << ": " << text(id);
                  EXPECT_EQ(text(Mon::kDetectorLabel[0]), Q().GetBoard().GetZones().GetChannelZoneName(0));
                  EXPECT_TRUE(Shown(page, {Mon::IDC_PLUG_AND_PLAY, Mon::IDC_TEST_VALUES, Mon::IDC_SHUTTER,
                                           Mon::IDC_SHUTTER_LABEL, Mon::IDC_PRESSURE_CHOICE}));
                  // No cooling module.
                  EXPECT_TRUE(Hidden(page, {Mon::IDC_COOLING, Mon::IDC_COOLING_LABEL}));
                  auto* choice = wxStaticCast(page->FindWindow(Mon::IDC_PRESSURE_CHOICE), wxChoice);
                  EXPECT_EQ(choice->GetStringSelection(), U("Давление в дозе 1"));
                  // Item 4 is the atmosphere. As in Choose, the event has to be sent by hand after
                  // SetSelection.
                  choice->SetSelection(4);
                  wxCommandEvent chosen(wxEVT_CHOICE, Mon::IDC_PRESSURE_CHOICE);
                  chosen.SetEventObject(choice);
                  chosen.SetInt(4);
                  choice->GetEventHandler()->ProcessEvent(chosen);
              },
              "the rows")
        .Then([&] { return Shown(page, Mon::IDC_PRESSURE) && text(Mon::IDC_PRESSURE).StartsWith("98.07"); },
              [&] {
                  EXPECT_EQ(text(Mon::IDC_PRESSURE), U("98.07 кПа; 735.56 мм рт.ст.; 1.0000 кгс/см2"));
                  // The four status floats in their order, printed without trailing zeros: -2.0
                  // becomes -2 and 4.0 becomes 4.
                  EXPECT_EQ(text(Mon::IDC_TEST_VALUES), "FX0=1.5  FX1=-2  FX2=0.25 FX3=4 ");
                  EXPECT_EQ(text(Mon::IDC_MODERNISATION), wxString());
                  sim.SetFlapPosition(shutters[0].position);
              },
              "the atmosphere in three units")
        .Then([&] { return text(Mon::IDC_SHUTTER) == U(shutters[shutter].text); },
              [&] {
                  // Goes from entry 0 to entry 1. The next two steps move on to 2 and 3, and the
                  // fourth, with no position left, turns to the flame.
                  if (++shutter < std::size(shutters)) sim.SetFlapPosition(shutters[shutter].position);
              },
              "shutter 50")
        .Then([&] { return text(Mon::IDC_SHUTTER) == U(shutters[shutter].text); },
              [&] { sim.SetFlapPosition(shutters[++shutter].position); }, "shutter 0")
        .Then([&] { return text(Mon::IDC_SHUTTER) == U(shutters[shutter].text); },
              [&] { sim.SetFlapPosition(shutters[++shutter].position); }, "shutter 100")
        .Then([&] { return text(Mon::IDC_SHUTTER) == U(shutters[shutter].text); },
              [&] { sim.SetFlame(gcsim::CGcSimulator::Flame::Never); }, "shutter 102")
        // Detector 1 has its flame zone; the others are absent.
        .Then([&] { return Shown(page, Mon::kFlameOut[0]) && !Shown(page, Mon::kFlameLit[0]); },
              [&] {
                  // A detector that is absent shows neither lamp, which keeps it apart from one
                  // whose flame is out.
                  for (size_t n = 1; n < 4; ++n) EXPECT_TRUE(Hidden(page, {Mon::kFlameLit[n], Mon::kFlameOut[n]})) << n;
                  sim.SetFlame(gcsim::CGcSimulator::Flame::Always);
              },
              "the flame out")
        .Then([&] { return Shown(page, Mon::kFlameLit[0]) && !Shown(page, Mon::kFlameOut[0]); },
              [&] {
                  // No lamp is shown before an input is set, so the pattern seen next comes from
                  // SetInputs. The 0x02 given after it shows that lamps go out again as well as
                  // come on.
                  EXPECT_EQ(ButtonLamps(page), 0);
                  sim.SetInputs(0x85);
              },
              "the flame burning")
        .Then([&] { return ButtonLamps(page) == 0x85; }, [&] { sim.SetInputs(0x02); }, "buttons 1, 3 and 8 pressed")
        .Then([&] { return ButtonLamps(page) == 0x02; },
              [&] {
                  // Texts cut off by their controls are looked for while the page is filled with
                  // live values, not when it is empty.
                  EXPECT_EQ(CutTexts(Sheet()), std::vector<std::string>{});
                  SaveScreenshot(Sheet(), "quarlen_control_page");
                  ClickTab(General());
              },
              "button 2 pressed")
        .Then([&] { return InFront(General()); },
              [&] {
                  // The page must stop asking the instrument once it has lost the front.
                  EXPECT_FALSE(page->Timer().IsRunning());
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "back on General")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 0);
}

// An instrument never connected: no page shows a value it never read (the
// readings, the composition, the errors, the unused ramps show that nothing
// is known) and its zones go by their numbers from 1; the window of a
// "Сельвит" is titled with its kind and its name. Once connected and read,
// the same fields show the instrument's values.
TEST_F(QuarlenControlPage, NeverConnectedNoPageShowsAnInventedValueAndOnceReadTheInstrumentsOwn) {
    Instrument();
    sim.SetStatusFloats({1.5f, -2.0f, 0.25f, 4.0f});
    sim.SetMains(231.0);
    GetProgrammSetup().SetAccessLevel(3);
    Q().SetKind(DeviceSelvit);
    Q().SetName(U("Колонка 2"));
    const wxString none = U("—");
    // The static text with the label, among the page's.
    auto labelled = [](wxWindow* page, const wxString& label) {
        // Looks at the page's direct children and takes static texts alone, so a button with the
        // same wording does not count.
        for (wxWindow* child : page->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == label) return true;
        return false;
    };
    // Makes the same tour of the pages twice, and read tells on which side of the connection it
    // is. Comparing "is it the dash" with !read states both halves in one line: a dash before,
    // something else after.
    auto walk = [&](bool read) {
        DlgQuarlenDop* dop = nullptr;
        Mon* mon = nullptr;
        DlgQuarlenErr* err = nullptr;
        auto errors = [&err] { return ShownText(err, DlgQuarlenErr::IDC_TEXT); };
        CUiScript script;
        script
            .Then(SheetReady,
                  [&] {
                      EXPECT_EQ(Sheet()->GetTitle(), U("Установки прибора Талверо Сельвит «Колонка 2» (прибор 1)"));
                      // The simulator's zones 7 and 8 have codes that name no role.
                      const char* const named[] = {"Колонки", "Испаритель-1", "ПИД-1", "Испаритель-2",
                                                   "ПИД-2",   "ДТП-1",        "Зона 7", "Зона 8"};
                      // Before the reading a zone goes by its number: z = 0 gives "Зона 1".
                      // Afterwards six zones have the names of their roles, and the last two still
                      // show a number, now through their codes.
                      for (int z = 0; z < 8; ++z)
                          EXPECT_EQ(ShownText(General(), Cm::IDC_ZONE_NAME0 + z),
                                    read ? U(named[z]) : wxString::Format(U("Зона %d"), z + 1));
                      for (const int id : std::initializer_list<int>{Cm::IDC_OVEN_SET, Cm::IDC_OVEN_MEASURED, Cm::kZoneMeasured[0], Cm::kZoneMeasured[6]})
                          EXPECT_EQ(ShownText(General(), id) == none, !read) << id << ": " << ShownText(General(), id);
                      // A dash on both tours: first no programme is known, and then the
                      // instrument's own has no ramp in use.
                      for (int k = 0; k < 4; ++k) EXPECT_EQ(ShownText(General(), Cm::kProgRamp[k]), none) << k;
                      if (!read)
                          for (int id : Cm::kZoneMark) EXPECT_FALSE(General()->FindWindow(id)->IsShown()) << id;
                      dop = PageOf<DlgQuarlenDop>();
                      ClickTab(dop);
                  },
                  "the sheet")
            .Then([&] { return InFront(dop); },
                  [&] {
                      for (int z = 0; z < 8; ++z)
                          EXPECT_EQ(ShownText(dop, DlgQuarlenDop::kZoneLabel[static_cast<size_t>(z)]),
                                    ShownText(General(), Cm::IDC_ZONE_NAME0 + z));
                      EXPECT_EQ(ShownText(dop, DlgQuarlenDop::IDC_COMPOSITION),
                                read ? U("БУ, ГН-1.2, ВВ-9.10, ИМТ-1") : U("нет данных"));
                      mon = PageOf<Mon>();
                      ClickTab(mon);
                  },
                  "Дополнительные")
            .Then([&] { return InFront(mon) && (!read || ThreeDecimals(ShownText(mon, Mon::kSignal[0]))); },
                  [&] {
                      EXPECT_TRUE(labelled(mon, U("220 В")));
                      for (const int id : std::initializer_list<int>{Mon::IDC_MAINS, Mon::IDC_SHUTTER, Mon::IDC_TEST_VALUES, Mon::kSignal[0]})
                          EXPECT_EQ(ShownText(mon, id) == none, !read) << id << ": " << ShownText(mon, id);
                      // Detectors the instrument has not: nothing known, read or not.
                      for (size_t n = 1; n < 4; ++n) EXPECT_EQ(ShownText(mon, Mon::kSignal[n]), none) << n;
                      if (read) EXPECT_EQ(ShownText(mon, Mon::IDC_MAINS), U("231.0"));
                      err = PageOf<DlgQuarlenErr>();
                      ClickTab(err);
                  },
                  "Контроль")
            .Then([&] { return InFront(err) && !errors().empty(); },
                  [&] {
                      // Without a connection the page must not claim that there are no errors, as
                      // nothing has been asked; it says that there are no data.
                      EXPECT_TRUE(errors().StartsWith(read ? U("Нет ошибок.") : U("Нет данных: прибор не подключён.")))
                          << errors();
                      ClickOn(Sheet()->FindWindow(wxID_CANCEL));
                  },
                  "Ошибки")
            .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
        EXPECT_EQ(RunCommand(script), 0);
    };
    // The tour without data has to come before the connection that brings them.
    walk(false);
    ConnectQuietly();
    walk(true);
}

// At level 2: neither the plug-and-play button nor the test values; a
// modernised instrument has no shutters; without a cooling module no cooling
// line; without an atmosphere or a hydrogen-air channel no pressure to choose.
TEST_F(QuarlenControlPage, AtLevelTwoTheServicePartsAreHiddenAndTheOptionalLinesFollowTheInstrument) {
    sim.SetAtmosphere(0.0);
    // Parameter 170 tells of the modernisation: the 2 brings the text checked below and takes the
    // shutters' line away.
    sim.SetParam(kBoard, 170, 2);
    GetProgrammSetup().SetAccessLevel(2);
    ConnectQuietly();
    Mon* page = nullptr;
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && !ShownText(page, Mon::IDC_MODERNISATION).empty(); },
              [&] {
                  EXPECT_EQ(ShownText(page, Mon::IDC_MODERNISATION), U("Модернизация с ТРП"));
                  EXPECT_TRUE(Shown(page, Mon::IDC_MODERNISATION));
                  // One list for two causes: the plug-and-play button and the test values are
                  // missing because of the level, the others because of the instrument.
                  EXPECT_TRUE(Hidden(page, {Mon::IDC_PLUG_AND_PLAY, Mon::IDC_TEST_VALUES, Mon::IDC_SHUTTER,
                                            Mon::IDC_SHUTTER_LABEL, Mon::IDC_PRESSURE_CHOICE, Mon::IDC_PRESSURE,
                                            Mon::IDC_COOLING, Mon::IDC_COOLING_LABEL}));
                  ClickOn(Sheet()->FindWindow(wxID_CANCEL));
              },
              "the page at level 2")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(script), 0);
}

// The page's button runs plug-and-play over a new module: the module gets
// its address, the sheet closes unapplied, the instrument stays connected
// and its settings command opens the sheet again.
TEST_F(QuarlenControlPage, PlugAndPlayFromThePageAddressesTheNewModuleAndClosesTheSheet) {
    sim.SetReaderPaced(true);
    gcsim::ModuleIdentity fresh{kHydrogenAir, 17, 0x333, 0x1500, 0};
    // Not in the stack yet, which makes it a module still to be addressed. Its serial 0x333
    // identifies it afterwards, whatever address it is given.
    fresh.inStack = false;
    sim.AddModule(fresh);
    Q().SetMessageLog(&log.log);
    // Takes the composition text and drops it, so the procedure stores nothing during the test.
    Q().SetCompositionStore([](const wxString&) {});
    log.log.Start();
    GetProgrammSetup().SetAccessLevel(3);
    // The fast data types stay off here; none of the values they carry is looked at.
    ConnectQuietly(false);
    Mon* page = nullptr;
    CUiScript script;
    ToPage(script, page);
    script
        .Then([&] { return InFront(page) && IsInPlace(page->FindWindow(Mon::IDC_PLUG_AND_PLAY)); },
              [&] { ClickOnLater(page->FindWindow(Mon::IDC_PLUG_AND_PLAY)); }, "the page")
        // The procedure's window, over the sheet, takes the user's click.
        .Then([] {
                  auto* w = FindShown<DlgPlugAndPlay>();
                  return w && w->FindWindow(wxID_OK)->IsEnabled() && IsInPlace(w->FindWindow(wxID_OK));
              },
              [] { ClickOnLater(FindShown<DlgPlugAndPlay>()->FindWindow(wxID_OK)); }, "the procedure's plan")
        .Then([] { return Sheet() == nullptr; }, [] {}, "the sheet closed");
    // A run whose window takes no click is cancelled, so that the test ends.
    wxTimer giveUp;
    giveUp.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        ADD_FAILURE() << "the procedure's window took no click";
        if (auto* w = FindShown<DlgPlugAndPlay>()) w->Close();
    });
    // Half of kStuckLimit, so it fires before that limit is reached. The count is in milliseconds,
    // as wxTimer wants it.
    giveUp.StartOnce(static_cast<int>(std::chrono::milliseconds(kStuckLimit).count()) / 2);
    EXPECT_EQ(RunCommand(script), 0);
    // Stopped as soon as the command has returned; otherwise it could fire during the waits below
    // and report a failure that did not happen.
    giveUp.Stop();
    EXPECT_EQ(FindShown<DlgPlugAndPlay>(), nullptr);
    // Once for the start line and once for the end line: a single click must give a single
    // complete run.
    EXPECT_EQ(CountOf(Log(), "# Начало поиска модулей (Прибор 1)"), 1u) << Log();
    EXPECT_EQ(CountOf(Log(), "# Завершение поиска модулей"), 1u) << Log();
    // The driver reads the instrument's modules where they are now, the new
    // one at the address the procedure gave it.
    std::vector<std::pair<int, uint32_t>> onTheBus;
    // The board is left out, because the driver's list compared with this one has no entry for it.
    for (const gcsim::ModuleIdentity& m : sim.Modules())
        if (m.address != kBoard) onTheBus.emplace_back(m.address, m.serial);
    ASSERT_EQ(onTheBus.size(), 2u);
    EXPECT_TRUE(std::any_of(onTheBus.begin(), onTheBus.end(), [](const auto& m) { return m.second == 0x333u; }));
    // The list changes while the driver reads the modules again, so it is copied and compared
    // afresh at each look, and a pending serial means that it is too early. The mask keeps the
    // lower 24 bits of the serial. Both lists are sorted, so a different order on the bus and in
    // the driver does not matter.
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::pair<int, uint32_t>> read;
        for (const auto& m : Q().GetModules().GetModules()) {
            if (m->GetSerialParam().IsPending()) return false;
            read.emplace_back(m->GetAddress(), static_cast<uint32_t>(m->GetSerialParam().GetInt()) & 0xFFFFFFu);
        }
        std::sort(read.begin(), read.end());
        std::sort(onTheBus.begin(), onTheBus.end());
        return read == onTheBus;
    }));
    EXPECT_TRUE(Q().IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() && Q().GetQueue().IsIdle(); }));
    // The driver has to be usable after the procedure: the command opens the sheet once more, with
    // the tabs of level 3, which do not include the adjustment page.
    CUiScript again;
    again.Then(SheetReady,
               [&] {
                   EXPECT_EQ(PageTitles(), (std::vector<wxString>{U("Общие"), U("Дополнительные"), U("Контроль"), U("Краны и Термостаты"),
                                                          U("Клапаны"), U("Ошибки")}));
                   ClickOn(Sheet()->FindWindow(wxID_CANCEL));
               },
               "the sheet again")
        .Then([] { return Sheet() == nullptr; }, [] {}, "closed");
    EXPECT_EQ(RunCommand(again), 0);
}

}  // namespace
