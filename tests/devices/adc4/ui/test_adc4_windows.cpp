// The settings windows of the ADC boxes in a real X display, opened by the
// device's settings button on the main window's toolbar as a user opens them,
// with the box played on a pseudo-terminal: the connection icons and the
// range line following the box, the choices kept on OK, and the detector's
// values refused out of range or applied at once.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/CommandIds.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/RecordingFixture.h"
#include "devices/adc4/ADC4.h"
#include "devices/adc4/FakeBox.h"
#include "devices/adc4/ui/ADC4Settings.h"
#include "gui/DeviceRoad.h"
#include "gui/UiScript.h"

namespace {

using adcbox::Frame;

// Drives the settings windows of two ADC devices through scripted user input, while a fake box on
// a pseudo-terminal plays the hardware. The fixture maps COM1 to the box's line and installs the
// windows before a device is added, and its helper adds that device and opens the main window.
// Each test then lines up script steps, a condition to wait for and an action to take, and runs
// them against the window opened from the toolbar. What the window shows is checked inside the
// steps; what the device kept and what bytes reached the box are checked mostly after the window
// has closed.
class AdcBoxWindows : public DeviceRoadTest<> {
protected:
    void SetUp() override {
        DeviceRoadTest::SetUp();
        GetProgrammSetup().SetProcessor(ProgrammSetup::kMaxProcessor);  // the windows look every 102 ms
        StorePort("COM1", box.line.Path());
        InstallAdcBoxWindows();
    }
    void TearDown() override {
        DeviceRoadTest::TearDown();
        // The device kinds are reached through a global accessor, so the windows installed in
        // SetUp would otherwise stay registered for tests that run later.
        for (const int kind : {DeviceBramol, DeviceKdAdc}) GetDeviceKinds().SetSettingsWindow(kind, {});
    }

    // A device of the kind on COM1 in the list of the main window.
    template <class Device>
    Device& AddOnCom1(int kind) {
        auto* device = dynamic_cast<Device*>(devices->AddDevice(kind));
        EXPECT_NE(device, nullptr);
        // Port numbers count from zero: 0 is the COM1 that SetUp pointed at the box.
        device->SetComPort(0);
        Open();
        return *device;
    }
    template <class W>
    static W* Control(wxWindow* window, int id) {
        // wxStaticCast checks the class in debug builds only, so W must match the control that
        // really has this id.
        return wxStaticCast(window->FindWindow(id), W);
    }

    adcbox::CFakeBox box{nullptr, 2400};  // on the real clock
};

TEST_F(AdcBoxWindows, TheBoxWindowFollowsTheConnectionAndTheRangeAndKeepsTheChoicesOnOk) {
    CADC4& device = AddOnCom1<CADC4>(DeviceBramol);
    // The window is looked up afresh at each use, so the same lambda tells that it has opened, and
    // gives null once it has closed.
    auto window = [] { return FindShown<CADC4Settings>(); };
    // The label is compared whole, so the four spaces after each range, the last ones included,
    // belong to the expected text.
    const wxString tenVolts = U("Канал 1: 10В    Канал 2: 10В    ");
    CUiScript script;
    script
        .Then([&] { return window() != nullptr; },
              [&] {
                  EXPECT_EQ(window()->GetTitle(), U("Параметры работы АЦП4"));
                  EXPECT_EQ(window()->GetIconId(), 272);
                  EXPECT_FALSE(window()->FindWindow(CADC4Settings::IDC_INVERT3)->IsShown());
                  EXPECT_FALSE(window()->FindWindow(CADC4Settings::IDC_INVERT4)->IsShown());
                  EXPECT_EQ(Control<wxChoice>(window(), CADC4Settings::IDC_BUTTON2)->GetStringSelection(), U("Канал 2"));
                  // Connecting while the window is already open makes the icon change from 272 to
                  // 171 under the window's eyes, which the next step waits for.
                  EXPECT_EQ(device.Connect(), ConnectOk);
              },
              "the window, then the box connects")
        .Then([&] { return window()->GetIconId() == 171; },
              [&] {
                  EXPECT_EQ(Control<wxStaticText>(window(), CADC4Settings::IDC_RANGES)->GetLabelText(), tenVolts);
                  box.Queue(Frame(0x7FFFFF, 0x7FFFFF, false, false, 0x65, 0x02));
              },
              "connected; the box reports the millivolt range on channel 2")
        .Then(
            [&] {
                // The range text alone is not enough to go on: the action clicks a checkbox, so
                // the buttons must have reached their final places too.
                return Control<wxStaticText>(window(), CADC4Settings::IDC_RANGES)->GetLabelText() ==
                           U("Канал 1: 10В    Канал 2: 1мВ    ") &&
                       IsInPlace(window()->FindWindow(wxID_OK));
            },
            [&] { ClickOn(window()->FindWindow(CADC4Settings::IDC_INVERT2)); }, "the range line")
        .Then([&] { return Control<wxCheckBox>(window(), CADC4Settings::IDC_INVERT2)->GetValue(); },
              [&] { window()->FindWindow(CADC4Settings::IDC_BUTTON2)->SetFocus(); }, "channel 2 inverted")
        .Then([&] { return wxWindow::FindFocus() == window()->FindWindow(CADC4Settings::IDC_BUTTON2); },
              [&] { wxUIActionSimulator().Select(U("Канал 1")); }, "button 2")
        .Then(
            [&] { return Control<wxChoice>(window(), CADC4Settings::IDC_BUTTON2)->GetSelection() == 0; },
            [&] {
                // The link is dropped with the choices still unsaved; OK must keep them although
                // the box is gone.
                device.Disconnect();
            },
            "button 2 on channel 1; the box goes")
        .Then([&] { return window()->GetIconId() == 272; }, [&] { ClickOn(window()->FindWindow(wxID_OK)); },
              "disconnected; OK");
    script.Run([&] { ClickTool(0, cmd::ID_DEVICE_SETTINGS); });
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(device.GetInvert(0), 0);
    EXPECT_EQ(device.GetInvert(1), 1);
    EXPECT_EQ(device.GetButtonAction(0), 0);
    // Button 2 began on channel 2 and was moved to the first entry, so its stored action is the
    // zero-based 0, the same as button 1's.
    EXPECT_EQ(device.GetButtonAction(1), 0);
}

TEST_F(AdcBoxWindows, TheDetectorWindowRefusesValuesOutOfRangeAndAppliesTheOthersAtOnce) {
    CADC4_1& device = AddOnCom1<CADC4_1>(DeviceKdAdc);
    device.SetOffset(300);
    device.SetTemperature(30);
    // The command is built from 300 and 30 before connecting, so that these are the values the box
    // receives first.
    device.BuildCommand();
    ASSERT_EQ(device.Connect(), ConnectOk);
    // After two 0x3A bytes come the offset, low byte first, the temperature and the low byte of
    // their sum: 300 is 0x012C, 30 is 0x1E, and 0x2C + 0x01 + 0x1E = 0x4B.
    const std::string first("\x3A\x3A\x2C\x01\x1E\x4B", 6);
    ASSERT_TRUE(box.line.WaitForReceived(first));
    CScriptedPrompt prompts;
    // From here to the end of the test messages go to the scripted prompt, where the steps read
    // their texts.
    CPromptScope scope{&prompts};
    auto window = [] { return FindShown<CADC4_1Settings>(); };
    struct Case {
        const char* offset;
        const char* temperature;
        const char* message;
    };
    // Each row has one bad field, so the message shows which one was refused. The numbers lie just
    // outside the limits, and the last row is not a number at all.
    const Case refused[] = {
        {"0", "30", "Введите целое число от 1 до 1022."},
        {"1023", "30", "Введите целое число от 1 до 1022."},
        {"300", "101", "Введите целое число от 0 до 100."},
        {"три", "30", "Введите целое число от 1 до 1022."},
    };
    auto enter = [&](const char* offset, const char* temperature) {
        // ChangeValue, unlike SetValue, sends no text event, so nothing reacts to the fields until
        // a button is clicked.
        Control<wxTextCtrl>(window(), CADC4_1Settings::IDC_OFFSET)->ChangeValue(U(offset));
        Control<wxTextCtrl>(window(), CADC4_1Settings::IDC_TEMPERATURE)->ChangeValue(U(temperature));
    };
    CUiScript script;
    // (Each click waits for GTK to have placed the window's buttons: a
    // window just shown is first laid out in a provisional size.)
    script.Then([&] { return window() && window()->GetIconId() == 171 && IsInPlace(window()->FindWindow(wxID_OK)); },
                [&] {
                    EXPECT_EQ(window()->GetTitle(), U("Параметры работы КД+АЦП"));
                    EXPECT_EQ(Control<wxTextCtrl>(window(), CADC4_1Settings::IDC_OFFSET)->GetValue(), "300");
                    EXPECT_EQ(Control<wxTextCtrl>(window(), CADC4_1Settings::IDC_TEMPERATURE)->GetValue(), "30");
                },
                "the window, connected");
    // The loop only queues steps, which run later in script.Run. They may keep c by reference
    // because it names an element of refused, which outlives the script; a copy made per iteration
    // would be gone by then.
    for (const Case& c : refused) {
        script.Then([&] {
            enter(c.offset, c.temperature);
            ClickOn(window()->FindWindow(CADC4_1Settings::IDC_APPLY));
        });
        script.Then([&] { return prompts.Texts().size() == 1; },
                    [&] {
                        EXPECT_EQ(prompts.Texts()[0], U(c.message)) << c.offset << " " << c.temperature;
                        // The next case again waits for exactly one message, so the list must be
                        // emptied here.
                        prompts.Clear();
                    },
                    "refused");
    }
    script
        .Then([&] {
            // Both values are the highest allowed, so the limits themselves must be accepted.
            enter("1022", "100");
            ClickOn(window()->FindWindow(CADC4_1Settings::IDC_INVERT));
        })
        .Then([&] { return Control<wxCheckBox>(window(), CADC4_1Settings::IDC_INVERT)->GetValue(); },
              [&] {
                  EXPECT_EQ(device.GetOffset(), 300);
                  EXPECT_EQ(device.GetTemperature(), 30);
                  // Neither the four refusals nor typing and ticking the box has changed the
                  // device or sent a byte; only Apply may do that.
                  EXPECT_EQ(box.line.Received(), first);
                  ClickOn(window()->FindWindow(CADC4_1Settings::IDC_APPLY));
              },
              "apply")
        .Then([&] { return box.line.Received().size() > first.size(); },
              [&] { ClickOn(window()->FindWindow(wxID_CANCEL)); }, "sent; cancel");
    int result = -1;
    script.Run([&] { ClickTool(0, cmd::ID_DEVICE_SETTINGS); });
    ASSERT_TRUE(PumpUntil([&] { return window() == nullptr; }));
    EXPECT_TRUE(prompts.Texts().empty());
    // 1022 is 0x03FE and 100 is 0x64; the sum 0x165 keeps only its low byte, 0x65.
    ASSERT_TRUE(box.line.WaitForReceived(first + std::string("\x3A\x3A\xFE\x03\x64\x65", 6)));
    // The window was left by Cancel, yet the values stay: Apply had already handed them over.
    EXPECT_EQ(device.GetOffset(), 1022);
    EXPECT_EQ(device.GetTemperature(), 100);
    EXPECT_EQ(device.GetInvertAll(), 1);

    // OK applies and closes; a refused value keeps the window open.
    CUiScript again;
    again
        .Then([&] { return window() && IsInPlace(window()->FindWindow(wxID_OK)); },
              [&] {
                  // The offset is good and the temperature too high, so a single message is
                  // expected.
                  enter("5", "200");
                  ClickOn(window()->FindWindow(wxID_OK));
              },
              "out of range")
        .Then([&] { return prompts.Texts().size() == 1; },
              [&] {
                  EXPECT_NE(window(), nullptr);
                  enter("5", "20");
                  ClickOn(window()->FindWindow(wxID_OK));
              },
              "refused; in range");
    // The window is opened by a direct call here, because the toolbar click does not give back the
    // result that OK returns.
    again.Run([&] { result = GetDeviceKinds().ShowSettings(device); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(device.GetOffset(), 5);
    EXPECT_EQ(device.GetTemperature(), 20);
    // The explicit length is needed: the offset's high byte is zero and would end a plain C string
    // early.
    ASSERT_TRUE(box.line.WaitForReceived(std::string("\x3A\x3A\x05\x00\x14\x19", 6)));
}

}  // namespace
