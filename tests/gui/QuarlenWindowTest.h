// The gas chromatograph's windows against the instrument's simulator: the
// driver in a device list on the simulator's port, the program's windows of
// the instrument installed, prompts answered by the test; what a test
// changes of the access level, the processor class, the method's block
// editor and the plug-and-play runner is put back afterwards.
#pragma once
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <vector>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenPlugAndPlayHook.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gui/GuiPump.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "method/blocks/DeviceKindId.h"
#include "method/ui/MethodBlockEditors.h"

class QuarlenWindowTest : public RecordingTest {
protected:
    static constexpr int kPort = 3;

    // level: the access level the driver is made at (its parameters bound
    // by it), -1 the one the program has.
    explicit QuarlenWindowTest(int level = -1) : m_startLevel(level) {}

    void SetUp() override {
        RecordingTest::SetUp();
        m_level = GetProgrammSetup().GetAccessLevel();
        m_processor = GetProgrammSetup().GetProcessor();
        m_editor = GetInstrumentBlockEditor();
        if (m_startLevel >= 0) GetProgrammSetup().SetAccessLevel(m_startLevel);
        GetPortNames().SetSettings(&store);
        ASSERT_TRUE(gcsim::PlaceOnPort(store, kPort, sim, [this](uint64_t ms) { host.Advance(ms); }));
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        Q().SetComPort(kPort);
        InstallQuarlenWindows();
    }
    void TearDown() override {
        SetInstrumentBlockEditor(m_editor);
        SetQuarlenPlugAndPlayRunner({});
        DisconnectAll(manager);
        sim.Stop();
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
        GetProgrammSetup().SetAccessLevel(m_level);
        GetProgrammSetup().SetProcessor(m_processor);
        RecordingTest::TearDown();
    }

    CQuarlen& Q() { return *static_cast<CQuarlen*>(manager.GetDevice(0)); }
    // The modules join the instrument, in the board's stack in this order.
    void AddModules(const std::vector<gcsim::ModuleIdentity>& modules) {
        for (size_t i = 0; i < modules.size(); ++i) {
            sim.AddModule(modules[i]);
            Q().GetBoard().SetStackAddress(static_cast<int>(i), modules[i].address);
        }
    }
    // The simulator started and the driver connected to it.
    void StartAndConnect() {
        sim.Start();
        ASSERT_EQ(host.Gui([&] { return Q().Connect(); }), ConnectOk);
    }
    // The words the instrument received written to that parameter.
    std::vector<uint32_t> Writes(uint8_t address, uint16_t number) const {
        std::vector<uint32_t> words;
        for (const gcsim::ReceivedRequest& r : sim.Requests())
            if (r.write && r.address == address && r.number == number) words.push_back(r.value);
        return words;
    }
    // The instrument has received the write of that word.
    bool Written(uint8_t address, uint16_t number, uint32_t value) const {
        const auto words = Writes(address, number);
        return std::find(words.begin(), words.end(), value) != words.end();
    }
    bool WrittenFloat(uint8_t address, uint16_t number, float value) const {
        return Written(address, number, gcsim::FloatBits(value));
    }

    class CDeviceList : public CADCManager {
    public:
        using CADCManager::CADCManager;
        std::unique_ptr<CSerialADC> CreateDevice(int) override { return std::make_unique<CQuarlen>(); }
    };

    gcsim::CGcSimulator sim;
    CDeviceList manager{&store};
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};

private:
    int m_startLevel;
    int m_level = 1;
    int m_processor = 0;
    InstrumentBlockEditor m_editor;
};

// Types the text into an edit in place of its own, as a user does.
inline void TypeText(wxWindow* window, int id, const char* text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(window->FindWindow(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetFocus();
    edit->SelectAll();
    Pump(3);
    wxUIActionSimulator().Text(text);
}
