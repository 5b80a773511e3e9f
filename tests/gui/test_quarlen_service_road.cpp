// The service road through the gas chromatograph's windows as a service
// engineer walks it: the connected instrument's settings command at the
// service level, the "Наладка" page, and a double click on each module of
// its module list opening that module's own dialog (the real ones the
// windows install), each left with its own button, then the sheet cancelled.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <iterator>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/DeviceKinds.h"
#include "devices/RecordingFixture.h"
#include "gc/QuarlenDriverRig.h"
#include "gc/QuarlenModul.h"
#include "gc/QuarlenModulList.h"
#include "gc/ui/DlgQuarlenGaseCalib.h"
#include "gc/ui/DlgQuarlenKoeffIMT.h"
#include "gc/ui/DlgQuarlenModulSetup.h"
#include "gc/ui/DlgQuarlenRegulator.h"
#include "gc/ui/DlgQuarlenServiceSetup.h"
#include "gc/ui/QuarlenModulDialogs.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gui/UiScript.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"

namespace {

// Drives the settings command of a simulated instrument at access level 5 and opens, from the
// module list of the adjustment page, the dialogs named in one table, kRoads. The fixture builds
// the simulator's modules from that table and checks that a dialog is registered for each row; the
// test turns the same rows into script steps, so a new row brings its own module, check and steps.
// Rows and dialogs are matched by address: address / 4 is the module type under which the dialog
// is registered.
constexpr int kPort = 3;
constexpr uint8_t kGas = kModGasCarrier * 4;
using Page = DlgQuarlenRegulator;

// A module of the table: its address, and its dialog found shown by class
// with the button that leaves it.
struct ModulRoad {
    uint8_t address;
    const char* what;
    // Searched for again at each call, so no pointer to a closed dialog is kept; null while the
    // dialog is not shown.
    wxDialog* (*shown)();
    int close;
};

// Gives dialogs of different classes one signature, so that the table can hold the search as a
// plain function pointer.
template <class D>
wxDialog* ShownDialog() {
    return FindShown<D>();
}

// The rows are visited in this order, and the sheet is cancelled once the dialog of whichever row
// stands last has gone.
const ModulRoad kRoads[] = {
    {kGas, "the gas regulator's calibration", &ShownDialog<DlgQuarlenGaseCalib>, wxID_CLOSE},
    {kModImt * 4, "the electrometer's dialog", &ShownDialog<DlgQuarlenKoeffIMT>, wxID_CANCEL},
    {kModDtp * 4, "the detector's dialog", &ShownDialog<DlgQuarlenTypeSpiral>, wxID_CANCEL},
    {kModKran2 * 4, "the crane block's dialog", &ShownDialog<DlgQuarlenKranAvail>, wxID_OK},
};

class QuarlenServiceRoad : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // Kept for TearDown: the programme setup is shared, and level 5 would otherwise leak into
        // the tests that follow.
        m_level = GetProgrammSetup().GetAccessLevel();
        GetProgrammSetup().SetAccessLevel(5);
        log.log.Start();
        rig.SetUp();
        rig.LogTo(log.log);
        rig.SetUpPacedBoard(0x123);
        std::vector<gcsim::ModuleIdentity> modules;
        // The serial follows from the address, so the modules differ: address 8 would give 0x108.
        for (const ModulRoad& road : kRoads) modules.push_back({.address = road.address, .serial = 0x100u + road.address});
        rig.AddModules(modules);
        InstallQuarlenWindows();
        // Every registered dialog is the real one.
        for (const ModulRoad& road : kRoads) ASSERT_TRUE(GetQuarlenModulDialog(road.address / 4)) << road.what;
    }
    void TearDown() override {
        rig.TearDown();
        GetProgrammSetup().SetAccessLevel(m_level);
        RecordingTest::TearDown();
    }
    CQuarlen& Q() { return rig.Q(); }
    // Connected, every parameter read before the settings command runs.
    void Connect() {
        rig.ConnectForFirstPass();
        // With no read pending the command has nothing to load, so the loading window met later
        // can be taken for the identification wait.
        ASSERT_TRUE(WaitUntil([&] { return Q().AreSettingsLoaded() && Q().GetQueue().CountPendingReads() == 0; }));
    }
    static CQuarlenSettingsSheet* Sheet() { return FindShown<CQuarlenSettingsSheet>(); }
    static Page* AdjustmentPage() {
        wxBookCtrlBase* book = Sheet()->GetBookCtrl();
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<Page*>(book->GetPage(i))) return page;
        return nullptr;
    }
    static wxListBox* Modules(Page* page) { return dynamic_cast<wxListBox*>(page->FindWindow(Page::IDC_MODULES)); }
    // The module list's row of the module at the address.
    int RowOf(uint8_t address) {
        // The list box shows the modules in the driver's order, so the index found is also the row
        // to click; -1 means that no module has the address.
        const auto modules = Q().GetModules().GetModules();
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i]->GetAddress() == address) return static_cast<int>(i);
        return -1;
    }

    // Members are built in this order: the log needs its directory, sim refers into the rig, and
    // the scope, which holds a pointer to the prompts, is destroyed before them.
    TempDir logDir;
    CTestLog log{logDir};
    CQuarlenOnSimulator rig{store, host, kPort};
    gcsim::CGcSimulator& sim = rig.sim;
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};

private:
    int m_level = 1;
};

wxWindow* ShownLoading() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && !w->IsBeingDeleted() && static_cast<wxTopLevelWindow*>(w)->GetTitle() == U("Загрузка"))
            return w;
    return nullptr;
}

TEST_F(QuarlenServiceRoad, EachModuleOfTheAdjustmentPageOpensItsOwnDialogAndTheSheetIsCancelled) {
    Connect();
    Page* page = nullptr;
    bool waitedFirst = false;
    CUiScript script;
    script
        .Then([] { return Sheet() != nullptr && IsInPlace(Sheet()->FindWindow(wxID_CANCEL)); },
              [&] {
                  page = AdjustmentPage();
                  ASSERT_NE(page, nullptr);
                  wxBookCtrlBase* book = Sheet()->GetBookCtrl();
                  EXPECT_EQ(book->GetPageText(size_t(book->FindPage(page))), U("Наладка"));
                  wxUIActionSimulator mouse;
                  mouse.MouseMove(TabPoint(book, book->FindPage(page)));
                  mouse.MouseClick();
              },
              "the sheet")
        .Then([&] { return Sheet()->GetBookCtrl()->GetCurrentPage() == page && IsInPlace(Modules(page)); },
              [&] { EXPECT_EQ(Modules(page)->GetCount(), std::size(kRoads)); }, "the page in front");
    for (const ModulRoad& road : kRoads) {
        // Captured by value below: the steps run after the loop, when this local is gone, while
        // road refers to a row of the static table and stays valid.
        const bool gas = road.address == kGas;
        script.Then([&] { return road.shown() == nullptr && ShownLoading() == nullptr && IsInPlace(Modules(page)); },
                    [&, gas] {
                        if (gas) {
                            // The regulator's serial number is read again and goes
                            // unanswered for now: the identification wait comes first.
                            sim.SetParamError(kGas, 16383, gcsim::kNoAnswer);
                            sim.HoldSlots(true);
                            // Marked dirty last, once the module is silent and the slots are held;
                            // otherwise the serial might be answered before the double click and
                            // no wait would appear.
                            Q().GetModules().GetModules()[size_t(RowOf(kGas))]->GetSerialParam().SetDirty();
                        }
                        ClickListBoxRow(Modules(page), RowOf(road.address), true);
                    },
                    road.what);
        if (gas)
            script.Then([] { return ShownLoading() != nullptr; },
                        [&] {
                            // True if the dialog is still absent while the loading window is up;
                            // the replies are then released so that the dialog can follow.
                            waitedFirst = road.shown() == nullptr;
                            sim.SetParamError(kGas, 16383, 0);
                            sim.HoldSlots(false);
                        },
                        "the identification wait");
        script.Then([&] { return road.shown() != nullptr && IsInPlace(road.shown()->FindWindow(road.close)); },
                    [&] {
                        EXPECT_EQ(road.shown()->GetParent(), page) << road.what;
                        ClickOn(road.shown()->FindWindow(road.close));
                    },
                    road.what);
    }
    script
        .Then([&] { return kRoads[std::size(kRoads) - 1].shown() == nullptr; },
              [] { ClickOn(Sheet()->FindWindow(wxID_CANCEL)); }, "the last dialog closed")
        .Then([] { return Sheet() == nullptr; }, [] {}, "the sheet cancelled");
    int result = -1;
    script.Run([&] { result = GetDeviceKinds().ShowSettings(Q()); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(waitedFirst);
    EXPECT_TRUE(prompts.Prompts().empty()) << ::testing::PrintToString(prompts.Texts());
}

}  // namespace
