// The detector's settings window in a real dialog: its defaults, the ranges
// it refuses with a message, and the setpoints it hands to the device.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "base/Prompt.h"
#include "devices/DeviceKinds.h"
#include "devices/zelto/Zelto.h"
#include "devices/zelto/ui/DlgZelto.h"
#include "gui/GuiPump.h"

namespace {

// Drives the dialog without a user: the scope puts the scripted prompt in place of message boxes,
// so a refusal is recorded as text and doesn't block the test.
class DlgZeltoTest : public testing::Test {
protected:
    wxTextCtrl* Field(wxDialog& dlg, int id) { return dynamic_cast<wxTextCtrl*>(dlg.FindWindow(id)); }
    static void Click(wxDialog& dlg, int id) {
        // The event is handled before Click returns, so a test can check the outcome on the next
        // line.
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(dlg.FindWindow(id));
        dlg.FindWindow(id)->HandleWindowEvent(e);
    }
    wxString LastPrompt() const { return prompts.Prompts().empty() ? wxString() : prompts.Prompts().back().text; }

    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CZelto device;
};

TEST_F(DlgZeltoTest, ShowsTheDefaultsAndAppliesOnlyValuesInRange) {
    DlgZelto dlg(nullptr, device);
    EXPECT_EQ(dlg.GetTitle(), wxString::FromUTF8("Параметры работы Зелто"));
    EXPECT_EQ(Field(dlg, DlgZelto::ID_WAVELENGTH)->GetValue(), "400");
    EXPECT_EQ(Field(dlg, DlgZelto::ID_COEFFICIENT)->GetValue(), "64");
    const struct {
        const char* wavelength;
        const char* coefficient;
        const char* message;  // empty: applied
    } cases[] = {
        {"750", "64", "Введите число от 200 до 700."},
        {"199", "64", "Введите число от 200 до 700."},
        {"650", "0", "Введите число от 1 до 127."},
        {"650", "128", "Введите число от 1 до 127."},
        {"650", "abc", "Введите целое число."},
        {"650", "64", ""},
        {"200", "127", ""},
    };
    // What the device should hold now. It starts at 0 and 0 although the window shows 400 and 64:
    // showing defaults applies nothing, and the five refused cases must leave both zeros.
    int wavelength = 0, coefficient = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.wavelength + std::string(" ") + k.coefficient);
        const size_t before = prompts.Prompts().size();
        // ChangeValue, unlike SetValue, sends no text event, so only the click can cause a change.
        Field(dlg, DlgZelto::ID_WAVELENGTH)->ChangeValue(k.wavelength);
        Field(dlg, DlgZelto::ID_COEFFICIENT)->ChangeValue(k.coefficient);
        Click(dlg, DlgZelto::ID_APPLY);
        if (*k.message) {
            ASSERT_EQ(prompts.Prompts().size(), before + 1);
            EXPECT_EQ(LastPrompt(), wxString::FromUTF8(k.message));
        } else {
            EXPECT_EQ(prompts.Prompts().size(), before);
            wavelength = atoi(k.wavelength);
            coefficient = atoi(k.coefficient);
        }
        EXPECT_EQ(device.GetWavelength(), wavelength);
        EXPECT_EQ(device.GetCoefficient(), coefficient);
    }
}

TEST_F(DlgZeltoTest, TheSettingsCommandRunsItAndOkEndsOnlyWithValuesInRange) {
    InstallZeltoWindows();
    // Values other than the defaults 400 and 64 show that the window reads the device.
    device.SetSetpoints(500, 10);
    bool refusedStayedOpen = false;
    // Queued before ShowSettings because that call blocks in the modal loop, which then runs this
    // lambda. The captured locals stay valid, since the test is still inside that call.
    wxTheApp->CallAfter([&] {
        DlgZelto* dlg = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<DlgZelto*>(w)) dlg = d;
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Field(*dlg, DlgZelto::ID_WAVELENGTH)->GetValue(), "500");
        EXPECT_EQ(Field(*dlg, DlgZelto::ID_COEFFICIENT)->GetValue(), "10");
        Field(*dlg, DlgZelto::ID_WAVELENGTH)->ChangeValue("750");
        // 750 is above the limit of 700, so OK must leave the dialog modal; the second OK, with
        // 650, ends it and lets ShowSettings return 1.
        Click(*dlg, wxID_OK);
        refusedStayedOpen = dlg->IsModal();
        Field(*dlg, DlgZelto::ID_WAVELENGTH)->ChangeValue("650");
        Click(*dlg, wxID_OK);
    });
    EXPECT_EQ(GetDeviceKinds().ShowSettings(device), 1);
    EXPECT_TRUE(refusedStayedOpen);
    EXPECT_EQ(device.GetWavelength(), 650);
    EXPECT_EQ(device.GetCoefficient(), 10);
    // The table of kinds is shared by the process, so the window installed above is removed for
    // later tests.
    GetDeviceKinds().SetSettingsWindow(DeviceZelto, {});
}

}  // namespace
