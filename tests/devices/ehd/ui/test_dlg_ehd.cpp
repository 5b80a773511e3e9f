// The electrochemical detector's settings dialog in a real window: enabling
// by mode, the scale, the status without a device, "Применить" on a device
// that takes the values to its steps, and a method without a detector block.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/ChromatogramFixture.h"
#include "devices/ehd/EHD.h"
#include "devices/ehd/ui/DlgEHD.h"
#include "gui/GuiPump.h"
#include "method/MethodSheet.h"

namespace {

class DlgEHDTest : public ChromatogramTest {
protected:
    void Open(CEHD* device) {
        dlg = new DlgEHD(nullptr, device);
        dlg->Show();
        Pump(5);
    }
    void TearDown() override {
        if (dlg) dlg->Destroy();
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
    CEHD device;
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
    EXPECT_EQ(Ctrl(DlgEHD::ID_STATUS)->GetValue(), U("Установка параметров"));
}

TEST_F(DlgEHDTest, MethodBlockTakenAndPut) {
    CMethodSheet plain;
    ASSERT_TRUE(plain.SaveTo(U("Без детектора")));
    DlgEHD::SetMethodChooser([](wxWindow*) { return U("Без детектора"); });
    CEHD device;
    Open(&device);
    const EHDSettings before = dlg->m_settings;
    dlg->OnFromMethod();
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts().back().text, U("Метод не содержит настроек пибора"));
    EXPECT_EQ(dlg->m_settings, before);
    // Put into the method, then taken back by a dialog whose settings differ.
    Choose(DlgEHD::ID_MODE2);
    Ctrl(DlgEHD::ID_WORKING_VOLTAGE)->ChangeValue("1.25");
    dlg->OnToMethod();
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

}  // namespace
