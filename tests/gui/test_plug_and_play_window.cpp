// The plug-and-play window in a real window over a driver connected to the
// instrument's simulator with a new module on its bus, run as the settings
// command's plug-and-play question runs it: the list in its full form at
// the plan, no moving with one row, Esc in the list and "Отмена" ending the
// run, and a run after them giving the module its new address. The window
// is gone after every ending.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenModul.h"
#include "gc/QuarlenPlugAndPlayHook.h"
#include "gc/ui/DlgPlugAndPlay.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gui/UiScript.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "method/blocks/DeviceKindId.h"

namespace {

using gcsim::ModuleIdentity;
using PlugAndPlay = CQuarlenParts::PlugAndPlay;
constexpr int kPort = 5;
constexpr uint32_t kBoardSerial = 0x00abcd;

class CDeviceList : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int) override { return std::make_unique<CQuarlen>(); }
};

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
// The window is at the plan: Next allowed, the list in its full form.
bool AtThePlan(size_t rows) {
    return Window() && IsInPlace(ListRowsArea(List())) && Enabled(wxID_OK) &&
           static_cast<size_t>(List()->GetItemCount()) == rows && !Cell(0, 4).empty();
}
void ClickRow(int row) { ClickOn(List(), ListRowPoint(List(), row, 20)); }
bool RowSelected(int row) { return List()->GetItemState(row, wxLIST_STATE_SELECTED) != 0; }

class PlugAndPlayWindow : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        log.log.Start();
        GetPortNames().SetSettings(&store);
        ASSERT_TRUE(gcsim::PlaceOnPort(store, kPort, sim, [this](uint64_t ms) { host.Advance(ms); }));
        sim.SetBoard(kBoardSerial, 0x1500, 0);
        sim.SetReaderPaced(true);
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        Q().SetMessageLog(&log.log);
        Q().GetBoard().SetLog(&log.log);
        Q().SetComPort(kPort);
        Q().SetCompositionStore([](const wxString&) {});
        InstallQuarlenWindows();
    }
    void TearDown() override {
        SetQuarlenPlugAndPlayRunner({});
        SetPlugAndPlayWindowFactory({});
        DisconnectAll(manager);
        sim.Stop();
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }
    CQuarlen& Q() { return *static_cast<CQuarlen*>(manager.GetDevice(0)); }
    void Connect() {
        sim.Start();
        ASSERT_EQ(host.Gui([&] { return Q().Connect(); }), ConnectOk);
        ASSERT_TRUE(WaitUntil([&] { return Q().IsFirstPassDone() || !Q().IsConnected(); }));
    }
    // The installed run, as the settings command's question starts it, on
    // the window thread with the script going; its result.
    int RunPnp(CUiScript& script) {
        int result = -1;
        script.Run([&] {
            result = GetQuarlenPlugAndPlayRunner()(Q(), U("# Начало Plug-and-Play (Прибор 1)"));
        });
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

    TempDir logDir;
    CTestLog log{logDir};
    gcsim::CGcSimulator sim;
    CDeviceList manager{&store};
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
        EXPECT_EQ(CountOf(Log(), "# Прользователь оборвал процесс Plug-and-Play"), ++cancelled) << Log();
    }
    CUiScript script;
    script.Then([] { return AtThePlan(1); }, [] { ClickOn(Window()->FindWindow(wxID_OK)); }, "the plan");
    EXPECT_EQ(RunPnp(script), 1) << Log();
    EXPECT_TRUE(ModulesAre({{64, 0x40000333}}));
}

}  // namespace
