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
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDriverRig.h"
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
        rig.SetUp();
        InstallQuarlenWindows();
    }
    void TearDown() override {
        SetInstrumentBlockEditor(m_editor);
        SetQuarlenPlugAndPlayRunner({});
        rig.TearDown();
        GetProgrammSetup().SetAccessLevel(m_level);
        GetProgrammSetup().SetProcessor(m_processor);
        RecordingTest::TearDown();
    }

    CQuarlen& Q() { return rig.Q(); }
    // The modules join the instrument, in the board's stack in this order.
    void AddModules(const std::vector<gcsim::ModuleIdentity>& modules) { rig.AddModules(modules); }
    // The simulator started and the driver connected to it.
    void StartAndConnect() { ASSERT_EQ(rig.Connect(), ConnectOk); }
    // The words the instrument received written to that parameter.
    std::vector<uint32_t> Writes(uint8_t address, uint16_t number) const { return rig.Writes(address, number); }
    // The instrument has received the write of that word.
    bool Written(uint8_t address, uint16_t number, uint32_t value) const { return rig.Written(address, number, value); }
    bool WrittenFloat(uint8_t address, uint16_t number, float value) const {
        return rig.WrittenFloat(address, number, value);
    }

    CQuarlenOnSimulator rig{store, host, kPort};
    gcsim::CGcSimulator& sim = rig.sim;
    CADCManager& manager = rig.manager;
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
