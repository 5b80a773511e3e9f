// The electrochemical detector's settings dialog in a real window: enabling
// by mode, the scale, the status without a device, "Применить" on a device
// that takes the values to its steps, a method without a detector block, the
// block put into a method file as another reader finds it, and the dialog as
// the method editor's detector block editor.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "app/ui/InstrumentWindows.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/ChromatogramFixture.h"
#include "devices/DeviceKinds.h"
#include "devices/ehd/EHD.h"
#include "devices/ehd/ui/DlgEHD.h"
#include "gui/GuiPump.h"
#include "gui/MethodEditorFixture.h"
#include "helpers/RunProcess.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodBlockEditors.h"
#include "method/ui/MethodPages.h"

namespace {

// The detector block that closes a method file, read with Python's struct
// module: the tag, the end tag and the 80 bytes' fields.
std::string DetectorBlockOf(const std::string& path) {
    const std::string script = R"(
import struct, sys
b = open(sys.argv[1], 'rb').read()
tag, = struct.unpack_from('<i', b, len(b) - 88)
fields = struct.unpack_from('<ii8dii', b, len(b) - 84)
end, = struct.unpack_from('<i', b, len(b) - 4)
print(tag, end, ' '.join('%g' % v for v in fields))
)";
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, "-c", script, path}, &out), 0);
    return out;
}
// The same as the dialog's settings should give.
std::string ExpectedBlock(const EHDSettings& s) {
    const std::string fields = wxString::Format("%d %d %g %g %g %g %g %g %g %g %d %d", s.m_mode, s.m_range,
                                                s.m_detectorTemp, s.m_columnTemp, s.m_cleaningTime,
                                                s.m_restorationTime, s.m_delayTime, s.m_workingVoltage,
                                                s.m_cleaningVoltage, s.m_restorationVoltage, s.m_detectorThermostat,
                                                s.m_columnThermostat)
                                   .utf8_string();
    return "10 -1 " + fields + "\n";
}

class DlgEHDTest : public ChromatogramTest {
protected:
    void Open(CEHD* device) {
        dlg = new DlgEHD(nullptr, device);
        dlg->Show();
        Pump(5);
    }
    void TearDown() override {
        // At once, with its timer, which reads the device: a window left to
        // be deleted when idle could still take a tick after the device went.
        delete dlg;
        dlg = nullptr;
        Pump(5);
        DlgEHD::SetMethodChooser(std::move(savedChooser));
        ChromatogramTest::TearDown();
    }
    template <class W = wxTextCtrl>
    W* Ctrl(int id) {
        return dynamic_cast<W*>(dlg->FindWindow(id));
    }
    // A click on a radio button as the user makes it.
    void Choose(int id) {
        auto* radio = Ctrl<wxRadioButton>(id);
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        event.SetInt(1);
        radio->ProcessWindowEvent(event);
    }

    CEHD device;  // outlives the dialog
    DlgEHD* dlg = nullptr;
    DlgEHD::MethodChooser savedChooser = DlgEHD::SetMethodChooser(nullptr);
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
};

TEST_F(DlgEHDTest, ModeEnablesItsEditsAndRangeSetsTheScale) {
    Open(nullptr);
    const int sixEdits[] = {DlgEHD::ID_WORKING_VOLTAGE, DlgEHD::ID_CLEANING_VOLTAGE, DlgEHD::ID_RESTORATION_VOLTAGE,
                            DlgEHD::ID_DELAY_TIME,      DlgEHD::ID_CLEANING_TIME,    DlgEHD::ID_RESTORATION_TIME};
    struct Case {
        int mode;
        int range;
        int enabled;  // how many of the six, from the first
        const char* scale;
    } const cases[] = {
        {DlgEHD::ID_MODE0, DlgEHD::ID_RANGE0, 1, "-10...10 В"},
        {DlgEHD::ID_MODE2, DlgEHD::ID_RANGE1, 0, "-20...20 В"},
        {DlgEHD::ID_MODE1, DlgEHD::ID_RANGE1, 6, "-80...80 В"},
        {DlgEHD::ID_MODE1, DlgEHD::ID_RANGE0, 6, "-10...10 В"},
    };
    for (const Case& c : cases) {
        Choose(c.mode);
        Choose(c.range);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Ctrl(sixEdits[i])->IsEnabled(), i < c.enabled) << c.mode << " " << i;
        EXPECT_EQ(Ctrl(DlgEHD::ID_SCALE)->GetValue().Strip(wxString::both), U(c.scale));
    }
    EXPECT_EQ(dlg->m_settings.m_mode, 1);
    // Without a device: no method or apply buttons, and the status says so.
    for (int id : {DlgEHD::ID_FROM_METHOD, DlgEHD::ID_TO_METHOD, DlgEHD::ID_APPLY})
        EXPECT_FALSE(dlg->FindWindow(id)->IsShown()) << id;
    EXPECT_EQ(Ctrl(DlgEHD::ID_STATUS)->GetValue(), U("Прибор не подключён"));
    EXPECT_EQ(Ctrl(DlgEHD::ID_SIGNAL)->GetValue(), "???");
}

TEST_F(DlgEHDTest, ApplyShowsTheValuesTheDeviceTook) {
    Open(&device);
    EXPECT_TRUE(dlg->FindWindow(DlgEHD::ID_APPLY)->IsShown());
    EXPECT_EQ(Ctrl(DlgEHD::ID_WORKING_VOLTAGE)->GetValue(), "0.9");  // 0.8999 rounded up
    Ctrl(DlgEHD::ID_WORKING_VOLTAGE)->ChangeValue("3");
    Ctrl(DlgEHD::ID_CLEANING_TIME)->ChangeValue("50");
    dlg->OnApply();
    EXPECT_EQ(Ctrl(DlgEHD::ID_WORKING_VOLTAGE)->GetValue(), "2.5");
    EXPECT_EQ(Ctrl(DlgEHD::ID_CLEANING_TIME)->GetValue(), "40");
    EXPECT_EQ(device.GetCode(CEHD::ParWorkingVoltage), 4095);
    EXPECT_EQ(device.GetState(), 1);
    // The device took the values but is not connected: the status says so.
    EXPECT_EQ(Ctrl(DlgEHD::ID_STATUS)->GetValue(), U("Прибор не подключён"));
}

TEST_F(DlgEHDTest, MethodBlockTakenAndPut) {
    CMethodSheet plain;
    ASSERT_TRUE(plain.SaveTo(U("Без детектора")));
    DlgEHD::SetMethodChooser([](wxWindow*) { return U("Без детектора"); });
    Open(&device);
    const EHDSettings before = dlg->m_settings;
    dlg->OnFromMethod();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts().back().text, U("Метод не содержит настроек прибора"));
    EXPECT_EQ(dlg->m_settings, before);
    // Put into the method, then taken back by a dialog whose settings differ.
    Choose(DlgEHD::ID_MODE2);
    Ctrl(DlgEHD::ID_WORKING_VOLTAGE)->ChangeValue("1.25");
    dlg->OnToMethod();
    EXPECT_EQ(DetectorBlockOf(m_dir.File("methods").utf8_string() + "/Без детектора.mtd"),
              ExpectedBlock(dlg->m_settings));
    CMethodSheet saved;
    ASSERT_TRUE(saved.LoadMethod(U("Без детектора")));
    ASSERT_NE(saved.GetEHDSettings(), nullptr);
    EXPECT_EQ(saved.GetEHDSettings()->m_mode, 2);
    EXPECT_DOUBLE_EQ(saved.GetEHDSettings()->m_workingVoltage, 1.25);
    Choose(DlgEHD::ID_MODE0);
    Ctrl(DlgEHD::ID_WORKING_VOLTAGE)->ChangeValue("0");
    dlg->OnFromMethod();
    EXPECT_EQ(dlg->m_settings, *saved.GetEHDSettings());
    EXPECT_TRUE(Ctrl<wxRadioButton>(DlgEHD::ID_MODE2)->GetValue());
    EXPECT_EQ(Ctrl(DlgEHD::ID_WORKING_VOLTAGE)->GetValue(), "1.25");
}

// The method editor's acquisition page with the windows the program installs.
class DlgEHDInTheMethodEditor : public MethodEditorTest {
protected:
    void SetUp() override {
        MethodEditorTest::SetUp();
        m_savedEditor = SetDetectorBlockEditor({});
        m_savedWindow = GetDeviceKinds().SetSettingsWindow(DeviceEHD, {});
        InstallInstrumentWindows();
    }
    void TearDown() override {
        SetDetectorBlockEditor(std::move(m_savedEditor));
        GetDeviceKinds().SetSettingsWindow(DeviceEHD, std::move(m_savedWindow));
        MethodEditorTest::TearDown();
    }

private:
    DetectorBlockEditor m_savedEditor;
    DeviceSettingsWindow m_savedWindow;
};

TEST_F(DlgEHDInTheMethodEditor, CreatingTheDetectorBlockOpensTheDialogAndOkStoresItsSettings) {
    bool confirm = false;
    EHDSettings shown;
    CWhenModal<DlgEHD> detector([&](DlgEHD& d) {
        // Without a device: the method and apply buttons are hidden.
        EXPECT_FALSE(d.FindWindow(DlgEHD::ID_APPLY)->IsShown());
        ChooseRadio(&d, DlgEHD::ID_MODE1);
        ChooseRadio(&d, DlgEHD::ID_RANGE1);
        EXPECT_EQ(TextOf(&d, DlgEHD::ID_SCALE).Strip(wxString::both), U("-80...80 В"));
        Type(&d, DlgEHD::ID_WORKING_VOLTAGE, "1.25");
        Type(&d, DlgEHD::ID_DELAY_TIME, "120");
        Type(&d, DlgEHD::ID_DET_TEMP, "35");
        Toggle(&d, DlgEHD::ID_COL_THERMOSTAT);
        Click(&d, confirm ? wxID_OK : wxID_CANCEL);
        shown = d.m_settings;
    });
    CMethodSheet sheet;
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        ASSERT_TRUE(EnabledOf(capture, CMtdCapturePage::IDC_EHD_CREATE));
        Click(capture, CMtdCapturePage::IDC_EHD_CREATE);  // cancelled: no block
        EXPECT_EQ(sheet.GetEHDSettings(), nullptr);
        EXPECT_TRUE(capture->FindWindow(CMtdCapturePage::IDC_EHD_CREATE)->IsShown());
        confirm = true;
        Click(capture, CMtdCapturePage::IDC_EHD_CREATE);
        ASSERT_NE(sheet.GetEHDSettings(), nullptr);
        EXPECT_TRUE(capture->FindWindow(CMtdCapturePage::IDC_EHD_EDIT)->IsShown());
        m_saveAsPaths = {U("Детектор.mtd")};
        Click(&dlg, wxID_OK);
    });
    EXPECT_EQ(detector.Runs(), 2);
    EXPECT_EQ(shown.m_mode, 1);
    EXPECT_EQ(shown.m_range, 1);
    EXPECT_DOUBLE_EQ(shown.m_workingVoltage, 1.25);
    EXPECT_DOUBLE_EQ(shown.m_delayTime, 120);
    EXPECT_DOUBLE_EQ(shown.m_detectorTemp, 35);
    EXPECT_NE(shown.m_columnThermostat, EHDSettings().m_columnThermostat);
    CMethodSheet read;
    ASSERT_TRUE(read.LoadMethod(U("Детектор")));
    ASSERT_NE(read.GetEHDSettings(), nullptr);
    EXPECT_EQ(*read.GetEHDSettings(), shown);
    EXPECT_EQ(DetectorBlockOf(MethodFile(U("Детектор")).string()), ExpectedBlock(shown));
}

}  // namespace
