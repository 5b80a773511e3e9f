// The alarm window in a real X display: two devices with faults, the looping
// alarm sound through the program's sound player, dismissal for 20 seconds
// (a clock the test moves) and the faults cleared.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/display.h>

#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ui/ErrorDialog.h"
#include "devices/ui/ProgramHost.h"
#include "gui/GuiPump.h"
#include "gui/TextFit.h"
#include "helpers/FakeDevices.h"
#include "helpers/TestLog.h"

namespace {

// Writes down what the window asks of the sound player.
class CPlayerLog : public ISoundPlayer {
public:
    explicit CPlayerLog(std::vector<wxString>& calls) : m_calls(calls) {}
    void Play(const wxString& path) override { m_calls.push_back("play " + path); }
    void PlayLooped(const wxString& path) override { m_calls.push_back("loop " + path); }
    void StopLooped() override { m_calls.push_back("stop"); }

private:
    std::vector<wxString>& m_calls;  // GUI thread only
};

class ErrorDialog : public testing::Test {
protected:
    void SetUp() override {
        m_savedUseSound = GetProgrammSetup().GetUseSound();
        GetProgrammSetup().UseSound = 1;
        log.log.Start();
        host.SetSoundPlayer(std::make_unique<CPlayerLog>(sounds));
        SetAcquisitionHost(&host);
        for (const char* name : {"Левый", "Правый"}) {
            CSerialADC* device = devices.AddDevice(DeviceDemo);
            device->SetName(U(name));
            device->SetMessageLog(&log.log);
            device->GetErrorList().SetAlarmTexts(&texts);
        }
        dialog = new CErrorDialog(nullptr, devices, texts, [this] { return now; }, &log.log);
        Pump();
    }
    void TearDown() override {
        dialog->Destroy();
        Pump();
        SetAcquisitionHost(nullptr);
        GetProgrammSetup().UseSound = m_savedUseSound;
    }
    void Close() {
        wxWindow* button = dialog->FindWindow(wxID_CANCEL);
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        Pump();
    }
    void Tick() {
        dialog->OnTimer();
        Pump();
    }

    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    // Outlives the devices, whose fault lists write into it to their end.
    CDeviceAlarmTexts texts;
    CFakeManager devices{&store};
    CTestLog log{dir};
    std::vector<wxString> sounds;
    CProgramAcquisitionHost host{nullptr, dir.Str()};
    uint64_t now = 100000;
    CErrorDialog* dialog = nullptr;
    int m_savedUseSound = 0;
};

TEST_F(ErrorDialog, ShownWithItsSoundUntilDismissedAgainAfterTwentySecondsHiddenWhenCleared) {
    const wxString loop = "loop " + dir.Str() + "/Sound/error.wav";
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), U("Выявлены ошибки в работе с приборами"));
    EXPECT_EQ(dialog->GetDisplayText(), U("Ошибка в приборе:"));
    EXPECT_FALSE(dialog->FindWindow(CErrorDialog::ID_HELP_BUTTON)->IsShown());
    Tick();
    EXPECT_FALSE(dialog->IsShown());

    devices.GetDevice(1)->GetErrorList().Add(44, U(" горелка 2"));
    devices.GetDevice(0)->GetErrorList().AddCode(2);
    devices.GetDevice(0)->GetErrorList().AddCode(5);  // not the first: not shown
    Tick();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetDisplayText(),
              U("Прибор 1 (Левый): \nПерегрев колонок.\n\nПрибор 2 (Правый): \nПропало пламя.\n горелка 2\n"));
    EXPECT_EQ(sounds, std::vector<wxString>{loop});

    Close();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(sounds, (std::vector<wxString>{loop, "stop"}));
    EXPECT_NE(log.Utf8Text().find("~ Все ошибки временно пропущены оператором"), std::string::npos);
    now += 20000;
    Tick();
    EXPECT_FALSE(dialog->IsShown());
    now += 1;
    Tick();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(sounds, (std::vector<wxString>{loop, "stop", loop}));

    devices.GetDevice(0)->GetErrorList().Clear();
    Tick();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetDisplayText(), U("Прибор 2 (Правый): \nПропало пламя.\n горелка 2\n"));
    devices.GetDevice(1)->GetErrorList().Clear();
    Tick();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(sounds, (std::vector<wxString>{loop, "stop", loop, "stop"}));
}

// A lost link's fault says what happened and what to check in a long text:
// the window shows it whole, wrapped to its width, and keeps the text as the
// fault list gave it.
TEST_F(ErrorDialog, ALongFaultIsShownWholeWrappedToTheWindow) {
    const wxString reason =
        U("Ошибка связи.\nCOM1 (/dev/pts/1): порт не работает: линия оборвана (прибор закрыл её, или кабель либо "
          "адаптер отсоединён). Прибор отключён. Проверьте, что прибор включён, кабель подключён к этому порту, а "
          "адрес прибора и скорость обмена совпадают с заданными в программе.");
    devices.GetDevice(0)->GetErrorList().Add(44, "\n" + reason);
    devices.GetDevice(1)->GetErrorList().Add(44, "\n" + reason);
    Tick();
    ASSERT_TRUE(dialog->IsShown());
    EXPECT_TRUE(dialog->GetDisplayText().Contains(reason)) << dialog->GetDisplayText();
    EXPECT_EQ(CutTexts(dialog), std::vector<std::string>{});
    EXPECT_LT(dialog->GetSize().x, 700);
    EXPECT_LE(dialog->GetRect().GetBottom(), wxDisplay(dialog).GetClientArea().GetBottom() + 1);
}

}  // namespace
