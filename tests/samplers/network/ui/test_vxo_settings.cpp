// The network autosampler's settings sheet in real windows over the driver
// linked to the JSON-RPC sampler played on a loopback TCP peer, whose
// threads run on the test host's clock moved on by a ticker: the grid and
// the vial combos before and after the sampler reports, the grid's edits,
// what OK sends to the sampler, the device page's ranges and access level,
// the channel boxes, the buttons and the pages' timers.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <condition_variable>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "gui/ClockTicker.h"
#include "gui/MethodEditorFixture.h"
#include "gui/UiScript.h"
#include "samplers/network/VxoTest.h"
#include "samplers/network/ui/VxoSamplerSettings.h"
#include "ui/GridCtrl.h"

namespace {

using namespace vxo_test;

// Holds the sampler's answers to "config.get" until the test lets them go.
struct CConfigGate {
    // Guards open, which the test changes while another thread may be waiting in Pass.
    std::mutex gateLock;
    std::condition_variable gateOpened;
    // Starts open, so a test that never calls Close gets its "config.get" answers without delay.
    bool open = true;

    void Close() {
        std::lock_guard<std::mutex> guard(gateLock);
        open = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> guard(gateLock);
            open = true;
        }
        // Notified after the inner block has released the lock, so a woken waiter can take it
        // straight away.
        gateOpened.notify_all();
    }
    // Blocks the calling thread, and with it the answer, while the gate is closed. Requests for
    // other methods return before the lock is touched, so they are answered even then.
    void Pass(std::string_view request) {
        if (MethodOf(request) != "config.get") return;
        std::unique_lock<std::mutex> guard(gateLock);
        // The predicate is tested under the lock before and after each sleep: an Open that came
        // first is not missed, and a spurious wake-up goes back to waiting.
        gateOpened.wait(guard, [this] { return open; });
    }
};

// Compared as raw text with the params of a "config.set", so key order and number format count:
// the speeds carry two decimals, the other values none.
const char* const kDeviceSet =
    "{\"fill_spd\":12.50,\"inject_spd\":30.25,\"tbefore_inject\":3,\"tafter_inject\":4,\"vial_depth\":20,"
    "\"injector_depth\":40,\"syringe\":2,\"syringe_in_spd\":55.50,\"syringe_out_spd\":60.00}";
// The second "config.set" that OK sends, holding the axis values, among them a negative shift and
// the zone value 65535.
const char* const kAxisSet =
    "{\"x_axis_shift\":-1200,\"z_axis_zone10\":10,\"z_axis_zone11\":11,\"z_axis_zone20\":20,\"z_axis_zone21\":65535}";

// Runs the sheet modally through RunSheet while a script polls conditions and acts on the controls
// with simulated input. The sheet pointer links the two: RunSheet sets it and the helpers below
// read it, so apart from Shown they may be called only while the sheet exists.
class VxoSettingsWindows : public VxoSamplerTest {
protected:
    void SetUp() override {
        VxoSamplerTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        // The processor and access level belong to the setup object shared by the whole program,
        // so they are kept here and put back in TearDown.
        m_savedProcessor = o.GetProcessor();
        m_savedLevel = o.GetAccessLevel();
        o.SetProcessor(3);
        o.SetAccessLevel(4);
        // Lets the gate hold an answer: the hook is called with the request before the reply goes
        // out.
        play.beforeAnswer = [this](std::string_view request) { gated.Pass(request); };
        // Replaces the method dialog with one that records the method it was given, puts
        // chooserAnswer in its place and reports acceptance. The chooser it displaces is returned
        // and kept for TearDown.
        m_previousChooser = VxoSamplerSettings::SetMethodChooser([this](wxWindow*, wxString& method) {
            ++chooserCalls;
            chooserGot = method;
            method = chooserAnswer;
            return true;
        });
        ticker.Start();
    }
    void TearDown() override {
        // Opened first, as a thread may still be waiting in Pass when a test ends with the gate
        // closed, and it could not finish while the links are being taken down.
        gated.Open();
        DisconnectAll(manager);
        // Stopped only after the disconnect, because the driver's threads run on the clock that
        // the ticker moves on.
        ticker.Stop();
        VxoSamplerSettings::SetMethodChooser(std::move(m_previousChooser));
        GetProgrammSetup().SetProcessor(m_savedProcessor);
        GetProgrammSetup().SetAccessLevel(m_savedLevel);
        VxoSamplerTest::TearDown();
    }

    // The sampler, its exchange never given up on a busy machine, connected;
    // with read, its parameters and axes read.
    VxoSampler& Connected(bool read) {
        VxoSampler& s = Add();
        VxoSampler::Timings times;
        // 1u << 30 ms is about 12 days of test clock, so a slow machine does not run into a
        // timeout while the ticker races ahead.
        times.replyMs = times.probeMs = 1u << 30;
        s.SetTimings(times);
        // Closed before Connect, otherwise the first "config.get" could be answered before the
        // test has looked at the unfilled pages.
        if (!read) gated.Close();
        EXPECT_EQ(host.Gui([&] { return s.Connect(); }), ConnectOk);
        if (read) {
            // Parameters and axes are loaded separately, so both flags are waited for.
            EXPECT_TRUE(Eventually([&] { return s.GetSnapshot().configLoaded && s.GetSnapshot().axisLoaded; }));
        }
        return s;
    }

    // Returns the sheet's modal code. The result starts at -1, which differs from wxID_OK, so a
    // run in which the sheet never returned cannot pass for an OK.
    int RunSheet(CUiScript& script, VxoSampler& driver) {
        int result = -1;
        script.Run([&] {
            VxoSamplerSettings s(nullptr);
            sheet = &s;
            result = s.DoModalForDevice(&driver);
            // The sheet lives on this lambda's stack, so the pointer is cleared before it goes.
            sheet = nullptr;
        });
        return result;
    }
    // The null check lets a script wait on this before the sheet has been created and after it has
    // closed.
    bool Shown() const { return sheet && sheet->IsShown() && IsInPlace(sheet); }
    wxWindow* Page(int page) const { return sheet->GetBookCtrl()->GetPage(static_cast<size_t>(page)); }
    bool OnPage(int page) const { return sheet->GetBookCtrl()->GetSelection() == page; }
    void ClickTab(int page) const {
        wxUIActionSimulator sim;
        // MouseClick acts where the pointer stands, so the move has to come first. The page
        // changes once the events are handled, which is why scripts wait for OnPage in the next
        // step.
        sim.MouseMove(TabPoint(sheet->GetBookCtrl(), page));
        sim.MouseClick();
    }
    void ClickButton(int id) const { ClickOn(sheet->FindWindow(id)); }
    CGridCtrl* Grid() const { return sheet->MainPage().Grid(); }
    wxChoice* Combo(int id) const { return wxStaticCast(Page(1)->FindWindow(id), wxChoice); }
    wxString Text(int id) const { return wxStaticCast(Page(2)->FindWindow(id), wxTextCtrl)->GetValue(); }
    // Types into an edit of the device page in place of its text.
    void TypeInto(int id, const char* text) const {
        auto* edit = wxStaticCast(Page(2)->FindWindow(id), wxTextCtrl);
        edit->SetFocus();
        // With the whole text selected, the first typed character replaces it, so the new text is
        // not appended to the old.
        edit->SelectAll();
        Pump(3);
        wxUIActionSimulator().Text(text);
    }
    // Gives the raw JSON of the first request with this method since recording began, or an empty
    // string when there was none. The text is cut out between "params" and "id", so it relies on
    // that order of keys.
    std::string RequestParams(const std::string& method) {
        for (const std::string& r : Requests())
            if (MethodOf(r) == method) return Between(r, "\"params\":", ",\"id\":");
        return std::string();
    }

    CConfigGate gated;
    CTestClockTicker ticker{host};
    // Null except while RunSheet has a sheet open.
    VxoSamplerSettings* sheet = nullptr;
    CScriptedPrompt prompts;
    // Declared after prompts, whose address it takes: members are destroyed in reverse order, so
    // the scope ends before the prompt it points to.
    CPromptScope promptScope{&prompts};
    wxString chooserAnswer = wxString::FromUTF8("Метод А");
    wxString chooserGot;
    int chooserCalls = 0;

private:
    int m_savedProcessor = 0;
    int m_savedLevel = 0;
    VxoSamplerSettings::MethodChooser m_previousChooser;
};

// The eight combos that list vials. The test below adds up their entries, so a combo added here
// also changes the expected 8 * 54.
constexpr int kVialCombos[] = {VxoSamplerSetupWork::IDC_BEFORE_VIAL_S, VxoSamplerSetupWork::IDC_BEFORE_VIAL_W,
                               VxoSamplerSetupWork::IDC_SAMPLE_VIAL_W,  VxoSamplerSetupWork::IDC_AFTER_VIAL_S,
                               VxoSamplerSetupWork::IDC_AFTER_VIAL_W,   VxoSamplerSetupWork::IDC_HAND_VIAL_S,
                               VxoSamplerSetupWork::IDC_HAND_VIAL_W,    VxoSamplerSetupWork::IDC_STANDARD_VIAL};

TEST_F(VxoSettingsWindows, BeforeTheReportPagesAreEmptyOrDefaultAndFillAtATimerTickAfterIt) {
    VxoSampler& sampler = Connected(false);
    // A zero-based vial index: 4 must show up later as the entry labelled "5".
    sampler.EditConfig([](VxoSamplerConfig& c) { c.HandWashVialS = 4; });
    CUiScript script;
    // -1 marks a step that never ran. Zero would not do for combosBefore, as zero is the count
    // expected of empty combos.
    int combosBefore = -1, combosAfter = -1;
    bool mainTimerAlone = false, workTimerAlone = false, devTimerAlone = false;
    script.Then([&] { return Shown(); }, [&] {
              EXPECT_EQ(Grid()->GetItemCount(), 0);
              EXPECT_EQ(sheet->MainPage().Timer().GetInterval(), 1758);
              // A page's timer runs while that page is in view and the others rest. The state is
              // noted here and checked after the sheet has closed.
              mainTimerAlone = sheet->MainPage().Timer().IsRunning() && !sheet->WorkPage().Timer().IsRunning() &&
                               !sheet->DevPage().Timer().IsRunning();
              ClickTab(1);
          }, "the work page")
        .Then([&] { return OnPage(1); }, [&] {
            combosBefore = 0;
            for (const int id : kVialCombos) combosBefore += static_cast<int>(Combo(id)->GetCount());
            workTimerAlone = !sheet->MainPage().Timer().IsRunning() && sheet->WorkPage().Timer().IsRunning() &&
                             sheet->WorkPage().Timer().GetInterval() == 1758;
            ClickTab(2);
        }, "the device page")
        .Then([&] { return OnPage(2); }, [&] {
            devTimerAlone = !sheet->WorkPage().Timer().IsRunning() && sheet->DevPage().Timer().IsRunning() &&
                            sheet->DevPage().Timer().GetInterval() == 1758;
            // With no report yet the edits show the configuration's defaults: 100.00 for the
            // syringe speeds, zero for the fields below.
            for (const int id : {VxoSamplerSetupDev::IDC_SYRINGE_IN, VxoSamplerSetupDev::IDC_SYRINGE_OUT})
                EXPECT_EQ(Text(id), "100.00");
            for (const int id : {VxoSamplerSetupDev::IDC_FILL_SPEED, VxoSamplerSetupDev::IDC_INJECT_SPEED})
                EXPECT_EQ(Text(id), "0.00");
            for (const int id : {VxoSamplerSetupDev::IDC_BEFORE_TIME, VxoSamplerSetupDev::IDC_VIAL_DEPTH,
                                 VxoSamplerSetupDev::IDC_X_SHIFT, VxoSamplerSetupDev::IDC_ZONE21})
                EXPECT_EQ(Text(id), "0");
            // Releases the held answer. The page is not touched by the test after this, so the new
            // texts can only come from its own timer.
            gated.Open();
        }, "the sampler reports")
        .Then([&] { return Text(VxoSamplerSetupDev::IDC_INJECT_SPEED) == "30.25"; }, [&] {
            EXPECT_EQ(Text(VxoSamplerSetupDev::IDC_FILL_SPEED), "12.50");
            EXPECT_EQ(Text(VxoSamplerSetupDev::IDC_SYRINGE_IN), "55.50");
            EXPECT_EQ(Text(VxoSamplerSetupDev::IDC_X_SHIFT), "-1200");
            EXPECT_EQ(Text(VxoSamplerSetupDev::IDC_ZONE21), "65535");
            // The timer stops once the values are in, so no later tick can overwrite what a user
            // types.
            EXPECT_FALSE(sheet->DevPage().Timer().IsRunning());
            ClickTab(1);
        }, "the device page filled, back to the work page")
        .Then([&] { return OnPage(1) && Combo(kVialCombos[0])->GetCount() == 54; }, [&] {
            // Counted when the first combo has its 54 entries; the total then shows whether the
            // other seven were filled at the same tick.
            combosAfter = 0;
            for (const int id : kVialCombos) combosAfter += static_cast<int>(Combo(id)->GetCount());
            EXPECT_EQ(Combo(VxoSamplerSetupWork::IDC_HAND_VIAL_S)->GetSelection(), 4);
            EXPECT_EQ(Combo(VxoSamplerSetupWork::IDC_HAND_VIAL_S)->GetStringSelection(), "5");
            ClickTab(0);
        }, "the vial combos filled, back to the main page")
        .Then([&] { return OnPage(0) && Grid()->GetItemCount() == 54; }, [&] {
            // Rows count from 0 and vials from 1, so the last of 54 rows is row 53 with the text
            // "54".
            EXPECT_EQ(Grid()->GetItemText(53, 0), "54");
            EXPECT_EQ(Grid()->GetItemText(0, 2), "0.00");
            sheet->EndModal(wxID_CANCEL);
        }, "the grid filled");
    RunSheet(script, sampler);
    EXPECT_EQ(combosBefore, 0);
    EXPECT_EQ(combosAfter, 8 * 54);
    EXPECT_TRUE(mainTimerAlone);
    EXPECT_TRUE(workTimerAlone);
    EXPECT_TRUE(devTimerAlone);
}

TEST_F(VxoSettingsWindows, GridEditsReachTheConfigurationAtOnce) {
    VxoSampler& sampler = Connected(true);
    // The sampler has already reported, so these edits are made on top of the loaded configuration
    // and the grid shows them when it opens.
    sampler.EditConfig([](VxoSamplerConfig& c) {
        c.SetSampleUse(2, true);
        c.SetSampleMethod(1, wxString::FromUTF8("Старый"));
    });
    // The list reaches up to the last used row: row 2 in use gives 3, and ticking row 9 later
    // gives 10.
    ASSERT_EQ(sampler.GetConfig().GetUseListSize(), 3);
    CUiScript script;
    script.Then([&] { return Shown() && Grid()->GetItemCount() == 54; }, [&] {
              EXPECT_EQ(Grid()->GetItemImage(2), VxoSamplerSetupMain::kImageUsed);
              // The use column toggles without an editor.
              EXPECT_EQ(Grid()->EditCell(9, 0), nullptr);
              EXPECT_EQ(Grid()->GetItemImage(9), VxoSamplerSetupMain::kImageUsed);
              EXPECT_TRUE(sheet->IsModified());
              const struct {
                  int column;
                  const char* typed;
                  const char* shown;
              } edits[] = {{1, "Проба-1", "Проба-1"}, {2, "7.5", "7.50"}, {3, "3.9", "3"}};
              // Typed text is read and then shown again from the stored value: "7.5" comes back
              // with two decimals as "7.50", and the count "3.9" is cut to "3".
              for (const auto& e : edits) {
                  ASSERT_TRUE(EditCell(Grid(), 9, e.column, wxString::FromUTF8(e.typed)));
                  EXPECT_EQ(Grid()->GetItemText(9, e.column).utf8_string(), e.shown);
              }
              // A text without a leading number is taken as zero and not refused.
              ASSERT_TRUE(EditCell(Grid(), 10, 2, "abc"));
              EXPECT_EQ(Grid()->GetItemText(10, 2), "0.00");
              // The method column asks the chooser with the cell's method.
              EXPECT_EQ(Grid()->EditCell(1, 4), nullptr);
              EXPECT_EQ(Grid()->GetItemText(1, 4).utf8_string(), "Метод А");
              // Cancel does not take the edits back: they went into the configuration as they were
              // made, and the checks after RunSheet find them there.
              sheet->EndModal(wxID_CANCEL);
          });
    RunSheet(script, sampler);
    const VxoSamplerConfig c = sampler.GetConfig();
    EXPECT_EQ(c.GetUseListSize(), 10);
    EXPECT_TRUE(c.GetSampleUse(9));
    // Row 8 stays unused though the list is 10 long, as its size follows the last used row and not
    // the number of used ones.
    EXPECT_FALSE(c.GetSampleUse(8));
    EXPECT_EQ(c.GetSampleName(9).utf8_string(), "Проба-1");
    EXPECT_FLOAT_EQ(c.GetSampleVolume(9), 7.5f);
    EXPECT_EQ(c.GetSampleCount(9), 3);
    EXPECT_FLOAT_EQ(c.GetSampleVolume(10), 0.0f);
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(chooserGot.utf8_string(), "Старый");
    EXPECT_EQ(c.GetSampleMethod(1).utf8_string(), "Метод А");
}

TEST_F(VxoSettingsWindows, OkSendsTheReportedParametersBackOnlyOnceTheyWereRead) {
    VxoSampler& sampler = Connected(true);
    // Requests made while connecting are left out of the counts below.
    const size_t mark = Mark();
    CUiScript script;
    script.Then([&] { return Shown(); }, [&] { ClickButton(wxID_OK); }, "OK without changes");
    EXPECT_EQ(RunSheet(script, sampler), wxID_OK);
    // OK leads to two "config.set" requests, sent after the sheet has closed, so the test waits
    // for both before comparing.
    ASSERT_TRUE(Eventually([&] { return !First("config.set", mark).empty() && Count("config.set", mark) == 2; }));
    EXPECT_EQ(RequestParams("config.set"), kDeviceSet);
    std::vector<std::string> sets;
    for (const std::string& r : Requests(mark))
        if (MethodOf(r) == "config.set") sets.push_back(Between(r, "\"params\":", ",\"id\":"));
    // The order matters too: device parameters first, axes second, with the values just as the
    // sampler reported them.
    EXPECT_EQ(sets, (std::vector<std::string>{kDeviceSet, kAxisSet}));
}

TEST_F(VxoSettingsWindows, OkBeforeTheSamplerAnsweredSendsNoParameters) {
    VxoSampler& sampler = Connected(false);
    CUiScript script;
    // The device page is opened first so that its default values are on screen when OK is pressed;
    // even so they must not be sent over the sampler's own.
    script.Then([&] { return Shown(); }, [&] { ClickTab(2); }, "the device page")
        .Then([&] { return OnPage(2); }, [&] { ClickButton(wxID_OK); }, "OK");
    EXPECT_EQ(RunSheet(script, sampler), wxID_OK);
    // A pending save would go out as soon as the gate opens, so the queue is checked as well as
    // the dialog's result.
    EXPECT_FALSE(sampler.IsCommandPending(VxoSampler::CmdSaveConfig));
    EXPECT_FALSE(sampler.IsCommandPending(VxoSampler::CmdSaveCalibration));
    EXPECT_FLOAT_EQ(sampler.GetConfig().syringe_in_spd, 100.0f);
}

TEST_F(VxoSettingsWindows, DevicePageChecksRangesAtOnceReloadsOnReturnAndHidesServiceFieldsBelowLevelFour) {
    VxoSampler& sampler = Connected(true);
    const int ids[] = {VxoSamplerSetupDev::IDC_X_SHIFT, VxoSamplerSetupDev::IDC_ZONE10, VxoSamplerSetupDev::IDC_ZONE11,
                       VxoSamplerSetupDev::IDC_ZONE20, VxoSamplerSetupDev::IDC_ZONE21};
    // Both levels run the same steps; the service fields differ in being hidden at 3 and shown at
    // 4. The values checked after OK must match, so a hidden field may not lose its value.
    for (const int level : {3, 4}) {
        SCOPED_TRACE(level);
        GetProgrammSetup().SetAccessLevel(level);
        sampler.EditConfig([](VxoSamplerConfig& c) { c.x_axis_shift = -1200; });
        // Messages from the first pass would otherwise satisfy the wait for a prompt in the second
        // and upset its count.
        prompts.Clear();
        CUiScript script;
        script.Then([&] { return Shown(); }, [&] { ClickTab(2); }, "the device page")
            .Then([&] { return OnPage(2) && IsInPlace(Page(2)->FindWindow(VxoSamplerSetupDev::IDC_INJECT_SPEED)); },
                  [&] {
                      for (const int id : ids) EXPECT_EQ(Page(2)->FindWindow(id)->IsShown(), level >= 4) << id;
                      TypeInto(VxoSamplerSetupDev::IDC_INJECT_SPEED, "5");
                  }, "5 typed")
            .Then([&] { return !prompts.Texts().empty(); }, [&] {
                EXPECT_EQ(prompts.Texts().front().utf8_string(), "Введите число от 30 до 300.");
                // 5 is below the lower limit of 30, so the page's values keep the last accepted
                // speed, 30.25, while the edit shows the typed text.
                EXPECT_FLOAT_EQ(sheet->DevPage().GetValues().inject_spd, 30.25f);
                // 9 is accepted here although the injection speed refused 5: the limits of 30 to
                // 300 do not hold for this field.
                TypeInto(VxoSamplerSetupDev::IDC_FILL_SPEED, "9");
            }, "the range message")
            .Then([&] { return sheet->DevPage().GetValues().fill_spd == 9.0f; }, [&] {
                // Typing over a text empties the edit on the way: no message for that.
                EXPECT_EQ(prompts.Texts().size(), 1u);
                // The refused text is typed right before the page is left.
                TypeInto(VxoSamplerSetupDev::IDC_INJECT_SPEED, "45");
            }, "a fill speed taken")
            .Then([&] { return sheet->DevPage().GetValues().inject_spd == 45.0f; }, [&] { ClickTab(0); }, "away")
            .Then([&] { return OnPage(0); }, [&] { ClickTab(2); }, "and back")
            .Then([&] { return OnPage(2); }, [&] {
                // Coming back reloads the page from the configuration, which 9 and 45 never
                // reached: accepted edits stay in the page's own values until OK.
                EXPECT_EQ(Text(VxoSamplerSetupDev::IDC_FILL_SPEED), "12.50");
                EXPECT_EQ(Text(VxoSamplerSetupDev::IDC_INJECT_SPEED), "30.25");
                ClickButton(wxID_OK);
            }, "the configuration's values again, OK");
        EXPECT_EQ(RunSheet(script, sampler), wxID_OK);
        const VxoSamplerConfig c = sampler.GetConfig();
        EXPECT_EQ(c.x_axis_shift, -1200);
        EXPECT_EQ(c.z_axis_zone21, 65535);
        EXPECT_FLOAT_EQ(c.inject_spd, 30.25f);
    }
}

TEST_F(VxoSettingsWindows, WorkPageStoresChannelBitsAndTheMethodAtTheEnd) {
    VxoSampler& sampler = Connected(true);
    // Bit 0 stands for channel 1. Ticking channel 4 adds bit 3, so 0b0001 becomes 0b1001 and the
    // bit already set must survive.
    sampler.EditConfig([](VxoSamplerConfig& c) { c.StartChannelBits = 0b0001; });
    CUiScript script;
    script.Then([&] { return Shown(); }, [&] { ClickTab(1); }, "the work page")
        .Then([&] { return OnPage(1) && IsInPlace(Page(1)->FindWindow(VxoSamplerSetupWork::IDC_CHANNEL1 + 3)); },
              [&] { ClickOn(Page(1)->FindWindow(VxoSamplerSetupWork::IDC_CHANNEL1 + 3)); }, "channel 4 ticked")
        .Then([&] { return sheet->WorkPage().Values().StartChannelBits == 0b1001; },
              [&] { ClickOn(Page(1)->FindWindow(VxoSamplerSetupWork::IDC_CHOOSE_END_METHOD)); }, "the method chooser")
        .Then([&] { return chooserCalls == 1; }, [&] {
            // The label takes the chooser's answer at once, while the configuration is checked
            // only after OK.
            EXPECT_EQ(Page(1)->FindWindow(VxoSamplerSetupWork::IDC_END_METHOD)->GetLabel().utf8_string(), "Метод А");
            ClickButton(wxID_OK);
        }, "OK");
    EXPECT_EQ(RunSheet(script, sampler), wxID_OK);
    const VxoSamplerConfig c = sampler.GetConfig();
    EXPECT_EQ(c.StartChannelBits, 0b1001);
    EXPECT_EQ(c.MethodAtTheEnd.utf8_string(), "Метод А");
}

TEST_F(VxoSettingsWindows, ButtonsQueueTheirCommandsAndAreDisabledForADisconnectedDriver) {
    {
        // Added but not connected, which is what must disable the four buttons.
        VxoSampler& idle = Add();
        CUiScript script;
        script.Then([&] { return Shown(); }, [&] {
            for (const int id : {VxoSamplerSetupMain::IDC_START, VxoSamplerSetupMain::IDC_STOP,
                                 VxoSamplerSetupMain::IDC_WASH, VxoSamplerSetupMain::IDC_CALIBRATE})
                EXPECT_FALSE(sheet->FindWindow(id)->IsEnabled()) << id;
            sheet->EndModal(wxID_CANCEL);
        });
        idle.EditConfig([](VxoSamplerConfig& c) { c.vials = 3; });
        // Passes once the sheet is hidden or gone, so the script ends after the modal call has
        // been told to close.
        script.Then([&] { return !Shown(); }, [] {});
        RunSheet(script, idle);
    }
    // A connected driver whose sampler holds the first reply: the commands stay queued.
    VxoSampler& sampler = Connected(false);
    CUiScript script;
    // Waits for the effect of one button before pressing the next. Start and Stop show in the
    // driver's mode, washing and calibration as pending commands, which stay visible because the
    // closed gate holds up the exchange.
    script.Then([&] { return Shown(); }, [&] { ClickButton(VxoSamplerSetupMain::IDC_START); }, "Старт")
        .Then([&] { return sampler.GetMode() == VxoStart; }, [&] { ClickButton(VxoSamplerSetupMain::IDC_STOP); },
              "Стоп")
        .Then([&] { return sampler.GetMode() == VxoStop; }, [&] { ClickButton(VxoSamplerSetupMain::IDC_WASH); },
              "Промывка")
        .Then([&] { return sampler.IsCommandPending(VxoSampler::CmdWashing); },
              [&] { ClickButton(VxoSamplerSetupMain::IDC_CALIBRATE); }, "Юстировка")
        .Then([&] { return sampler.IsCommandPending(VxoSampler::CmdCalibration); }, [&] {
            sheet->EndModal(wxID_CANCEL);
        }, "both queued");
    RunSheet(script, sampler);
}

}  // namespace
