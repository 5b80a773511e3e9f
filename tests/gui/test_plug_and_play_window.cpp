// The plug-and-play window in a real window over a driver connected to the
// instrument's simulator with new modules on its bus, run as the settings
// command's plug-and-play question runs it: the list in its short form
// while the procedure polls and in its full form at the plan, moving only
// within a class and never with one row, the default order again, Next
// pressed twice taken once and the modules at their new addresses; Esc in
// the list and "Отмена" ending the run, a failed run waiting for Cancel, and
// runs after them completing. The window is gone after every ending.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <algorithm>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/RecordingFixture.h"
#include "gc/QuarlenDriverRig.h"
#include "gc/QuarlenModul.h"
#include "gc/QuarlenPlugAndPlayHook.h"
#include "gc/ui/DlgPlugAndPlay.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gui/UiScript.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"

namespace {

using gcsim::ModuleIdentity;
using PlugAndPlay = CQuarlenParts::PlugAndPlay;
using Rows = std::vector<std::string>;
constexpr int kPort = 5;
constexpr uint32_t kBoardSerial = 0x00abcd;

// A module that is new on the bus: at its factory address, not in the stack.
ModuleIdentity New(int type, uint32_t serial) {
    ModuleIdentity m{static_cast<uint8_t>(type * 4), static_cast<uint8_t>(type), serial, 0x1500, 0};
    m.inStack = false;
    return m;
}

DlgPlugAndPlay* Window() { return FindShown<DlgPlugAndPlay>(); }
wxListCtrl* List() { return Window()->GetList(); }
bool Enabled(int id) { return Window()->FindWindow(id)->IsEnabled(); }
wxString Cell(int row, int column) { return List()->GetItemText(row, column); }
// Each row as "serial@new address".
Rows ListRows() {
    Rows rows;
    for (int r = 0; r < List()->GetItemCount(); ++r) rows.push_back((Cell(r, 0) + "@" + Cell(r, 4)).utf8_string());
    return rows;
}
// The window is at the plan: Next allowed, the list in its full form.
bool AtThePlan(size_t rows) {
    return Window() && IsInPlace(ListRowsArea(List())) && Enabled(wxID_OK) &&
           static_cast<size_t>(List()->GetItemCount()) == rows && !Cell(0, 4).empty();
}
void ClickRow(int row) { ClickOn(List(), ListRowPoint(List(), row, 20)); }
int RowImage(int row) {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    return List()->GetItem(item) ? item.GetImage() : -1;
}
bool RowSelected(int row) { return List()->GetItemState(row, wxLIST_STATE_SELECTED) != 0; }

class PlugAndPlayWindow : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        log.log.Start();
        rig.SetUp();
        rig.LogTo(log.log);
        rig.SetUpPacedBoard(kBoardSerial);
        InstallQuarlenWindows();
    }
    void TearDown() override {
        SetQuarlenPlugAndPlayRunner({});
        SetPlugAndPlayWindowFactory({});
        rig.TearDown();
        RecordingTest::TearDown();
    }
    CQuarlen& Q() { return rig.Q(); }
    void Connect() { rig.ConnectForFirstPass(); }
    // The installed run, as the settings command's question starts it, on
    // the window thread with the script going; its result.
    int RunPnp(CUiScript& script) {
        int result = -1;
        // A run the script gave up on is cancelled, so that the test ends.
        wxTimer giveUp;
        giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            ADD_FAILURE() << "the run was given up in state " << Q().GetPlugAndPlay().GetState() << "\n" << Log();
            if (DlgPlugAndPlay* w = Window()) w->Close();
        });
        giveUp.StartOnce(static_cast<int>(std::chrono::milliseconds(kStuckLimit).count()) + 5000);
        script.Run([&] {
            result = GetQuarlenPlugAndPlayRunner()(Q(), U("# Начало поиска модулей (Прибор 1)"));
        });
        giveUp.Stop();
        EXPECT_EQ(Window(), nullptr);
        EXPECT_FALSE(Q().GetPlugAndPlay().IsActive());
        return result;
    }
    // The driver's modules are the expected ones (address, serial), read
    // at their addresses.
    bool ModulesAre(const std::vector<std::pair<int, uint32_t>>& expected) {
        return WaitUntil([&] {
            const auto modules = Q().GetModules().GetModules();
            if (modules.size() != expected.size()) return false;
            for (size_t i = 0; i < modules.size(); ++i)
                if (modules[i]->GetAddress() != expected[i].first || modules[i]->GetSerialParam().IsPending() ||
                    static_cast<uint32_t>(modules[i]->GetSerialParam().GetInt()) != expected[i].second)
                    return false;
            return true;
        });
    }
    std::string Log() const { return log.Utf8Text(); }
    // How often the procedure told a module its address by this word.
    size_t ChecksOf(uint32_t word) const {
        const auto requests = sim.Requests();
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
            return r.write && r.number == 16355 && r.value == word;
        }));
    }
    bool Polled(uint32_t k) const {
        const auto requests = sim.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [&](const auto& r) { return r.write && r.number == 16353 && r.value == k; });
    }

    TempDir logDir;
    CTestLog log{logDir};
    CQuarlenOnSimulator rig{store, host, kPort};
    gcsim::CGcSimulator& sim = rig.sim;
    CScriptedPrompt prompt;
    CPromptScope promptScope{&prompt};
};

TEST_F(PlugAndPlayWindow, EscInTheListAndCancelEndTheRunAndARunAfterThemCompletes) {
    sim.AddModule(New(16, 0x333));
    Connect();
    struct Ending {
        const char* what;
        std::function<void()> act;
    };
    const Ending endings[] = {
        {"Esc in the list",
         [] {
             List()->SetFocus();
             wxUIActionSimulator().Char(WXK_ESCAPE);
         }},
        {"Отмена", [] { ClickOn(Window()->FindWindow(wxID_CANCEL)); }},
    };
    size_t cancelled = 0;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        CUiScript script;
        script.Then([] { return AtThePlan(1); }, [] { ClickRow(0); }, "the plan")
            .Then([] { return RowSelected(0); },
                  [&] {
                      // One row: nothing to move.
                      EXPECT_FALSE(Enabled(DlgPlugAndPlay::IDC_UP));
                      EXPECT_FALSE(Enabled(DlgPlugAndPlay::IDC_DOWN));
                      ending.act();
                  },
                  "the row selected");
        EXPECT_EQ(RunPnp(script), 0);
        EXPECT_EQ(CountOf(Log(), "# Пользователь прервал поиск модулей"), ++cancelled) << Log();
    }
    CUiScript script;
    script.Then([] { return AtThePlan(1); }, [] { ClickOn(Window()->FindWindow(wxID_OK)); }, "the plan");
    EXPECT_EQ(RunPnp(script), 1) << Log();
    EXPECT_TRUE(ModulesAre({{64, 0x40000333}}));
}

TEST_F(PlugAndPlayWindow, SeveralModulesAreListedMovedWithinTheirClassSortedAgainAndAddressedOnce) {
    // Two detectors at the same factory address and a gas regulator.
    for (const auto& m : {New(1, 0x111), New(1, 0x222), New(16, 0x333)}) sim.AddModule(m);
    // The poll past the modules holds the instrument: the procedure polls on.
    sim.HoldSlotsAtPoll(3);
    Connect();
    // Row r selected: whether Up and Down may be used.
    struct Moving {
        int row;
        bool up, down;
    };
    const Moving moving[] = {
        {0, false, true},   // the first detector: nothing above, a detector below
        {1, true, false},   // the second: a detector above, the regulator below
        {2, false, false},  // the regulator: a detector above, nothing below
    };
    CUiScript script;
    script
        .Then(
            [&] {
                if (!Window() || !Polled(3)) return false;
                if (List()->GetItemCount() == 3) return true;
                // The instrument's clock stands: the host's, moved here,
                // ends the window's pause, and the list is filled again.
                host.Advance(600);
                return false;
            },
            [&] {
                EXPECT_EQ(Q().GetPlugAndPlay().GetState(), 4);
                EXPECT_FALSE(Enabled(wxID_OK));
                const char* serials[] = {"0111", "0222", "0333"};
                for (int r = 0; r < 3; ++r) {
                    SCOPED_TRACE(r);
                    EXPECT_EQ(Cell(r, 0), serials[r]);
                    EXPECT_FALSE(Cell(r, 2).empty());
                    EXPECT_EQ(Cell(r, 3), r < 2 ? "04" : "40");
                    for (int c = 4; c < 8; ++c) EXPECT_TRUE(Cell(r, c).empty()) << c;
                }
                sim.HoldSlots(false);
            },
            "the modules found, polling on")
        .Then([] { return AtThePlan(3); },
              [&] {
                  // The first of two at one address moves to the next index.
                  EXPECT_EQ(ListRows(), (Rows{"0111@05", "0222@04", "0333@40"}));
                  EXPECT_EQ(Cell(0, 2), U("ИМТ  (M2)"));
                  EXPECT_EQ(Cell(1, 5), U("Детектор 2"));
                  EXPECT_EQ(Cell(2, 6), U("Газ носитель 1..2"));
                  // Nothing selected: no moving.
                  EXPECT_FALSE(Enabled(DlgPlugAndPlay::IDC_UP));
                  EXPECT_FALSE(Enabled(DlgPlugAndPlay::IDC_DOWN));
              },
              "the plan");
    for (const Moving& m : moving)
        script.Then([] { return true; }, [&m] { ClickRow(m.row); }, "a row clicked")
            .Then([&m] { return RowSelected(m.row); },
                  [&m] {
                      SCOPED_TRACE(m.row);
                      EXPECT_EQ(Enabled(DlgPlugAndPlay::IDC_UP), m.up);
                      EXPECT_EQ(Enabled(DlgPlugAndPlay::IDC_DOWN), m.down);
                  },
                  "the row selected");
    script.Then([] { ClickRow(0); }, "the first detector clicked")
        .Then([] { return RowSelected(0) && Enabled(DlgPlugAndPlay::IDC_DOWN); },
              [] { ClickOn(Window()->FindWindow(DlgPlugAndPlay::IDC_DOWN)); }, "the first detector selected")
        .Then([] { return RowSelected(1) && Cell(1, 0) == "0111"; },
              [] {
                  // The detectors changed places and addresses.
                  EXPECT_EQ(ListRows(), (Rows{"0222@05", "0111@04", "0333@40"}));
                  EXPECT_TRUE(Enabled(DlgPlugAndPlay::IDC_UP));
                  EXPECT_FALSE(Enabled(DlgPlugAndPlay::IDC_DOWN));
                  ClickOn(Window()->FindWindow(DlgPlugAndPlay::IDC_DEFAULT_ORDER));
              },
              "moved down")
        .Then([] { return Cell(0, 0) == "0111"; },
              [] {
                  // By serial word, then the indexes settled: the one at
                  // index 0 comes first and keeps it.
                  EXPECT_EQ(ListRows(), (Rows{"0111@04", "0222@05", "0333@40"}));
                  // Twice before the procedure looks: one request.
                  ClickOn(Window()->FindWindow(wxID_OK));
                  ClickOn(Window()->FindWindow(wxID_OK));
              },
              "the default order");
    EXPECT_EQ(RunPnp(script), 1) << Log();
    EXPECT_EQ(CountOf(Log(), "# Завершение поиска модулей"), 1u) << Log();
    EXPECT_TRUE(ModulesAre({{4, 0x04000111}, {5, 0x05000222}, {64, 0x40000333}})) << Log();
    // The instrument's modules at their new addresses, each told once.
    const auto modules = sim.Modules();
    ASSERT_EQ(modules.size(), 4u);
    EXPECT_EQ(modules[1].address, 4);
    EXPECT_EQ(modules[2].address, 5);
    EXPECT_EQ(modules[3].address, 64);
    EXPECT_EQ(ChecksOf(0x05000222), 1u);
    EXPECT_EQ(ChecksOf(0x40000333), 1u);
    EXPECT_EQ(sim.Param(gcsim::kBoardAddress, 176), 4u);
    EXPECT_EQ(sim.Param(gcsim::kBoardAddress, 177), 5u);
    EXPECT_EQ(sim.Param(gcsim::kBoardAddress, 178), 64u);
}

// The board does not take its stack: the window closes at the failure, and
// the run as the pages start it tells the user that it was not done.
TEST_F(PlugAndPlayWindow, AStackTheBoardDoesNotTakeIsToldAsNotDone) {
    sim.AddModule(New(16, 0x333));
    sim.SetParamReadOnly(gcsim::kBoardAddress, 176, true);
    Connect();
    CUiScript script;
    script.Then([] { return AtThePlan(1); }, [] { ClickOn(Window()->FindWindow(wxID_OK)); }, "the plan");
    EXPECT_EQ(RunPnp(script), 0) << Log();
    host.Drain();
    std::vector<wxString> texts = prompt.Texts();
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<wxString>{
                         U("Поиск модулей не выполнен: Таймаут. Ошибка записи стека.\r\nСостав прибора мог измениться не "
                           "полностью. Запустите поиск модулей ещё раз кнопкой «Plug & Play»."),
                         U("Таймаут. Ошибка записи стека."),
                     }));
    EXPECT_EQ(CountOf(Log(), "# Поиск модулей не выполнен: Таймаут. Ошибка записи стека."), 1u) << Log();
    EXPECT_EQ(CountOf(Log(), "# Завершение поиска модулей"), 0u);
}

TEST_F(PlugAndPlayWindow, AFailedRunWaitsForCancelAndRunsAfterItAndAfterADoneOneComplete) {
    sim.AddModule(New(16, 0x333));
    Connect();
    // The board does not tell its serial number: the procedure fails.
    sim.SetParamError(gcsim::kBoardAddress, 16383, gcsim::kNoAnswer);
    CUiScript failing;
    failing.Then([&] { return Window() && !Q().GetPlugAndPlay().IsActive(); },
                 [&] {
                     // Its message is out; nothing is left but Cancel.
                     host.Drain();
                     EXPECT_EQ(prompt.Texts(), std::vector<wxString>{U("Таймаут. Ошибка чтения серийного номера CPU.")});
                     EXPECT_FALSE(Enabled(wxID_OK));
                     EXPECT_EQ(List()->GetItemCount(), 0);
                     ClickOn(Window()->FindWindow(wxID_CANCEL));
                 },
                 "the run failed");
    EXPECT_EQ(RunPnp(failing), 0);
    EXPECT_EQ(CountOf(Log(), "# Пользователь прервал поиск модулей"), 1u) << Log();
    sim.SetParamError(gcsim::kBoardAddress, 16383, 0);
    // A new module, then the same instrument again, known by the board's
    // stack: both runs complete.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        CUiScript script;
        script.Then([] { return AtThePlan(1); },
                    [run] {
                        EXPECT_EQ(ListRows(), Rows{"0333@40"});
                        if (run == 1) {
                            EXPECT_EQ(RowImage(0), 0);
                        }
                        ClickOn(Window()->FindWindow(wxID_OK));
                    },
                    "the plan");
        EXPECT_EQ(RunPnp(script), 1) << Log();
        EXPECT_TRUE(ModulesAre({{64, 0x40000333}})) << Log();
    }
    EXPECT_EQ(CountOf(Log(), "# Завершение поиска модулей"), 2u) << Log();
}

}  // namespace
