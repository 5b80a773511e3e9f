// The gas chromatograph's module service dialogs in real windows, opened
// through the Adjustment page's module dialogs with the modules of a driver
// connected to the instrument's simulator: the gas regulator's calibration
// at the service levels 5 and 4, and the electrometer's dialog by variant
// and firmware with its OK and Cancel.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>

#include "base/ProgrammSetup.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "devices/RecordingFixture.h"
#include "gc/Quarlen.h"
#include "method/blocks/DeviceKindId.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenGas.h"
#include "gc/ui/DlgQuarlenGaseCalib.h"
#include "gc/ui/DlgQuarlenKoeffIMT.h"
#include "gc/ui/DlgQuarlenSoplo.h"
#include "gc/ui/QuarlenModulDialogs.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "gui/Screenshot.h"
#include "gui/QuarlenWindowTest.h"
#include "gui/UiScript.h"
#include "helpers/gcsim/SimulatorPort.h"

namespace {

constexpr uint8_t kHydrogenAir = 17 * 4;
using Calib = DlgQuarlenGaseCalib;
using Imt = DlgQuarlenKoeffIMT;

wxString TextOf(wxWindow* window, int id) {
    wxWindow* w = window->FindWindow(id);
    if (auto* e = dynamic_cast<wxTextCtrl*>(w)) return e->GetValue();
    return w->GetLabel();
}

bool Shown(wxWindow* window, int id) { return window->FindWindow(id)->IsShown(); }

class QuarlenCalibrationDialogs : public QuarlenWindowTest {
protected:
    void SetUp() override {
        QuarlenWindowTest::SetUp();
        GetProgrammSetup().SetProcessor(ProgrammSetup::kMaxProcessor);  // the supply timer's period
        // The ambient values the dialog starts from.
        CRegKey key;
        ASSERT_TRUE(key.Create(CSettingsStore::User(), wxString::FromUTF8(kTalveroKey)));
        RegWriteDouble(key, "EnvironmentTemperature", 20.0);
        RegWriteDouble(key, "EnvironmentPressure", 762.0);
    }
    // The modules join the instrument; the driver binds their parameters
    // at the access level.
    void AddModules(int level, const std::vector<gcsim::ModuleIdentity>& modules) {
        GetProgrammSetup().SetAccessLevel(level);
        QuarlenWindowTest::AddModules(modules);
    }
    void Connect() { StartAndConnect(); }
    // The driver's module of the address once it has read everything.
    std::shared_ptr<CQuarlenParts::Modul> Module(uint8_t address) {
        std::shared_ptr<CQuarlenParts::Modul> found;
        CUiScript wait;
        wait.Then(
            [&] {
                for (const auto& m : Q().GetModules().GetModules())
                    if (m->GetAddress() == address && m->GetVersion() != 0) found = m;
                return found && Q().GetQueue().CountPendingReads() == 0;
            },
            [] {}, "the module read");
        wait.Run([] {});
        return found;
    }
    // Opens the module's dialog as the module list does.
    void Open(CUiScript& script, const std::shared_ptr<CQuarlenParts::Modul>& module) {
        ASSERT_TRUE(module);
        const QuarlenModulDialogOpener open = GetQuarlenModulDialog(module->GetType());
        ASSERT_TRUE(open);
        script.Run([&] { open(nullptr, Q(), module); });
    }
    static double StoredPressure() {
        CRegKey key;
        if (!key.Open(CSettingsStore::User(), wxString::FromUTF8(kTalveroKey))) return 0;
        return RegReadDouble(key, "EnvironmentPressure", 0);
    }
};

const gcsim::ModuleIdentity kHydrogenAirModule{.address = kHydrogenAir, .serial = 0x2211, .firmware = 0x3100};

TEST_F(QuarlenCalibrationDialogs, TheHydrogenAirModuleIsCalibratedAtLevel5) {
    // Channel 1 starts on another gas than the dialog puts there.
    AddModules(5, {kHydrogenAirModule});
    sim.SetParamFloat(kHydrogenAir, 0x2005, 0.0f);
    Connect();
    const auto module = Module(kHydrogenAir);
    const auto gas = std::dynamic_pointer_cast<CQuarlenParts::DevGas2>(module);
    ASSERT_TRUE(gas);
    constexpr uint16_t kCh1 = 0x2000;
    CUiScript script;
    script
        .Then([] { return FindShown<Calib>() != nullptr; },
              [&] {
                  Calib* d = FindShown<Calib>();
                  EXPECT_TRUE(d->GetTitle().StartsWith(U("Водород-воздух аналоговый (")));
                  // Hydrogen on channel 0 of a hydrogen-air module.
                  EXPECT_TRUE(static_cast<wxRadioButton*>(d->FindWindow(Calib::IDC_GAS0 + kGasHydrogen))->GetValue());
                  EXPECT_EQ(TextOf(d, Calib::IDC_POINT1 + 2), "300");
                  ClickOn(d->FindWindow(Calib::IDC_CHANNEL2));
              },
              "the dialog")
        .Then([&] { return Written(kHydrogenAir, 36, 1) && WrittenFloat(kHydrogenAir, kCh1 + 5, 4.0f); },
              [&] {
                  Calib* d = FindShown<Calib>();
                  EXPECT_TRUE(static_cast<wxRadioButton*>(d->FindWindow(Calib::IDC_GAS0 + kGasAir))->GetValue());
                  EXPECT_EQ(TextOf(d, Calib::IDC_POINT1 + 3), "585");
                  ClickOn(d->FindWindow(Calib::IDC_ON));
              },
              "air into channel 1")
        .Then(
            [&] {
                return WrittenFloat(kHydrogenAir, 1, 30.0f) && WrittenFloat(kHydrogenAir, kCh1 + 1, 30.0f);
            },
            [&] {
                Calib* d = FindShown<Calib>();
                EXPECT_EQ(TextOf(d, Calib::IDC_MASS_SET), "30.00");
                // Point 2 for air: 100, its band 90 to 110 (volumetric).
                ClickOn(d->FindWindow(Calib::IDC_POINT1 + 1));
            },
            "flow on in both channels")
        .Then([&] { return Shown(FindShown<Calib>(), Calib::IDC_MATCH); },
              [&] {
                  Calib* d = FindShown<Calib>();
                  EXPECT_EQ(TextOf(d, Calib::IDC_MATCH), U("Подбор 100"));
                  EXPECT_FALSE(Shown(d, Calib::IDC_CALIBRATE));
                  TypeText(d, Calib::IDC_MASS_REAL, "97.5");
              },
              "point 2")
        .Then([&] { return TextOf(FindShown<Calib>(), Calib::IDC_MASS_REAL) == "97.5"; },
              [&] {
                  Calib* d = FindShown<Calib>();
                  // In band once the real flow lies inside.
                  EXPECT_TRUE(Shown(d, Calib::IDC_CALIBRATE));
                  EXPECT_FALSE(Shown(d, Calib::IDC_WARNING));
                  SaveScreenshot(d, "quarlen_gas_calibration");
                  ClickOn(d->FindWindow(Calib::IDC_CALIBRATE));
              },
              "the real flow typed")
        .Then([&] { return WrittenFloat(kHydrogenAir, kCh1 + 11, 97.5f); },
              [&] {
                  Calib* d = FindShown<Calib>();
                  EXPECT_TRUE(TextOf(d, Calib::IDC_MASS_SET).empty());
                  ClickOn(d->FindWindow(Calib::IDC_NOZZLE));
              },
              "calibrated")
        // The nozzle check closes the flow and waits for the valve to close;
        // the set point comes back afterwards.
        .Then([&] { return FindShown<DlgQuarlenSoplo>() && gas->GetChannel(1).GetSetpoint() == 0.0f; },
              [&] {
                  DlgQuarlenSoplo* s = FindShown<DlgQuarlenSoplo>();
                  EXPECT_EQ(TextOf(s, DlgQuarlenSoplo::IDC_FLOW2), U("Расход 500"));
                  EXPECT_EQ(s->Machine().GetState(), 1);
                  ClickOn(s->FindWindow(wxID_CANCEL));
              },
              "the nozzle check")
        .Then([&] { return NoneLeft<DlgQuarlenSoplo>(); },
              [&] {
                  EXPECT_EQ(gas->GetChannel(1).GetSetpoint(), 100.0f);
                  TypeText(FindShown<Calib>(), Calib::IDC_PRESSURE, "0");
              },
              "the nozzle check closed")
        // A pressure of 0 is refused: the field shows the last usable value
        // again when it is left, the registry keeps it.
        .Then([&] { return TextOf(FindShown<Calib>(), Calib::IDC_PRESSURE) == "0"; },
              [&] { FindShown<Calib>()->FindWindow(Calib::IDC_TEMPERATURE)->SetFocus(); }, "0 typed")
        .Then([&] { return TextOf(FindShown<Calib>(), Calib::IDC_PRESSURE) == "762"; },
              [&] {
                  EXPECT_EQ(StoredPressure(), 762.0);
                  TypeText(FindShown<Calib>(), Calib::IDC_PRESSURE, "750");
              },
              "0 refused")
        .Then([&] { return StoredPressure() == 750.0; },
              [&] {
                  Calib* d = FindShown<Calib>();
                  // The real volumetric flow stays; its mass value follows the pressure.
                  EXPECT_EQ(TextOf(d, Calib::IDC_VOL_REAL), "97.24");
                  EXPECT_EQ(TextOf(d, Calib::IDC_MASS_REAL), FormatC("%.2f", d->Rules().ToMass(97.24)));
                  EXPECT_NE(TextOf(d, Calib::IDC_MASS_REAL), "97.50");
                  ClickOn(d->FindWindow(wxID_CLOSE));
              },
              "750 taken")
        .Then([&] { return FindShown<Calib>() == nullptr && Written(kHydrogenAir, 36, 0); }, [] {}, "closed");
    Open(script, module);
}

TEST_F(QuarlenCalibrationDialogs, AtLevel4TheCalibrationDialogOnlyMonitorsTheFlow) {
    AddModules(4, {kHydrogenAirModule});
    Connect();
    const auto module = Module(kHydrogenAir);
    auto gas = std::dynamic_pointer_cast<CQuarlenParts::DevGas2>(module);
    ASSERT_TRUE(gas);
    // The driver's own first writes of the channels are through.
    CUiScript settled;
    settled.Then(
        [&] {
            for (int c = 0; c < 2; ++c)
                if (gas->GetChannel(c).GetSetpointParam().IsPendingSet() ||
                    gas->GetChannel(c).GetGasTypeParam().IsPendingSet())
                    return false;
            return true;
        },
        [] {}, "the channels written");
    settled.Run([] {});
    const size_t before = sim.Requests().size();
    CUiScript script;
    script
        .Then([] { return FindShown<Calib>() != nullptr; },
              [&] {
                  Calib* d = FindShown<Calib>();
                  for (int id : {Calib::IDC_MASS_SET, Calib::IDC_ON, Calib::IDC_CALIBRATE, Calib::IDC_POINT1,
                                 Calib::IDC_GAS0, Calib::IDC_NOZZLE, Calib::IDC_CAL_ZERO})
                      EXPECT_FALSE(d->FindWindow(id)->IsEnabled()) << id;
                  EXPECT_TRUE(d->FindWindow(Calib::IDC_OPT_OFF)->IsEnabled());
                  EXPECT_TRUE(d->FindWindow(Calib::IDC_MAX_FLOW)->IsEnabled());
                  // The flow actions reached anyhow do nothing.
                  for (int id : {int{Calib::IDC_ON}, int{Calib::IDC_OFF}, int{Calib::IDC_CALIBRATE}, Calib::IDC_POINT1 + 3,
                                 int{Calib::IDC_CAL_ZERO}, int{Calib::IDC_MATCH}}) {
                      wxCommandEvent click(wxEVT_BUTTON, id);
                      click.SetEventObject(d->FindWindow(id));
                      d->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
                  }
                  static_cast<wxTextCtrl*>(d->FindWindow(Calib::IDC_MASS_SET))->SetValue("150");
                  for (int c = 0; c < 2; ++c) {
                      EXPECT_FALSE(gas->GetChannel(c).GetSetpointParam().IsPendingSet()) << c;
                      EXPECT_FALSE(gas->GetChannel(c).GetGasTypeParam().IsPendingSet()) << c;
                  }
                  EXPECT_FALSE(gas->GetCommand33().IsPendingSet());
                  // Esc does not close the dialog; the options still write.
                  d->FindWindow(Calib::IDC_MAX_FLOW)->SetFocus();
                  wxUIActionSimulator().Char(WXK_ESCAPE);
                  ClickOn(d->FindWindow(Calib::IDC_OPT_OFF + 4));
              },
              "the dialog")
        .Then([&] { return Written(kHydrogenAir, 10, 0x10); },
              [&] {
                  ASSERT_NE(FindShown<Calib>(), nullptr);
                  ClickOn(FindShown<Calib>()->FindWindow(wxID_CLOSE));
              },
              "an option written")
        .Then([] { return FindShown<Calib>() == nullptr; }, [] {}, "closed");
    Open(script, module);
    const auto requests = sim.Requests();
    for (size_t i = before; i < requests.size(); ++i) {
        const gcsim::ReceivedRequest& r = requests[i];
        if (!r.write || r.address != kHydrogenAir) continue;
        const int offset = r.number & 0x1FFF;
        EXPECT_TRUE(offset != 1 && offset != 5 && offset != 11 && r.number != 33 && r.number != 36) << r.number;
    }
}

TEST_F(QuarlenCalibrationDialogs, TheElectrometerDialogByVariantAndItsOkAndCancel) {
    struct Case {
        uint8_t address;
        uint32_t modificator;
        uint16_t firmware;
        bool supply, stand;
    };
    const Case cases[] = {
        {4, 2500, 0x302, true, false},
        {5, 2500, 0x301, false, false},
        {6, 3500, 0x302, false, true},
    };
    std::vector<gcsim::ModuleIdentity> modules;
    for (const Case& c : cases)
        modules.push_back({.address = c.address, .serial = 0x300u + c.address, .firmware = c.firmware,
                           .modificator = c.modificator});
    AddModules(4, modules);
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto module = Module(c.address);
        const bool ok = c.address == 4;
        CUiScript script;
        script
            .Then([] { return FindShown<Imt>() != nullptr; },
                  [&] {
                      Imt* d = FindShown<Imt>();
                      EXPECT_EQ(Shown(d, Imt::IDC_SUPPLY), c.supply);
                      EXPECT_EQ(Shown(d, Imt::IDC_SUPPLY_CALIBRATE), c.supply);
                      EXPECT_EQ(Shown(d, Imt::IDC_STAND), c.stand);
                      EXPECT_EQ(TextOf(d, Imt::IDC_KIND), GetModuleKindText(1, c.modificator));
                      SaveScreenshot(d, "quarlen_imt_" + std::to_string(c.address));
                      // This instrument has no valve board for the stand.
                      if (c.stand) ClickOn(d->FindWindow(Imt::IDC_STAND));
                  },
                  "the dialog")
            .Then([&] { return !c.stand || !prompts.Texts().empty(); },
                  [&] {
                      if (c.stand)
                          EXPECT_EQ(prompts.Texts(), std::vector<wxString>{U("В приборе нет платы клапанов.")});
                      EXPECT_FALSE(std::dynamic_pointer_cast<CQuarlenParts::DevImt>(module)
                                       ->GetStandFlagParam()
                                       .IsPendingSet());
                      TypeText(FindShown<Imt>(), Imt::IDC_TIME_CONSTANT, "2.5");
                  },
                  "the stand refused")
            .Then([] { return TextOf(FindShown<Imt>(), Imt::IDC_TIME_CONSTANT) == "2.5"; },
                  [&] { TypeText(FindShown<Imt>(), Imt::IDC_DIVISION, "12"); }, "time constant typed")
            .Then([&] { return TextOf(FindShown<Imt>(), Imt::IDC_DIVISION) == "12" &&
                               (!c.supply || TextOf(FindShown<Imt>(), Imt::IDC_SUPPLY) == "300.000"); },
                  [&] { ClickOn(FindShown<Imt>()->FindWindow(ok ? wxID_OK : wxID_CANCEL)); }, "division typed")
            .Then([] { return FindShown<Imt>() == nullptr; }, [] {}, "closed");
        Open(script, module);
        auto imt = std::dynamic_pointer_cast<CQuarlenParts::DevImt>(module);
        if (ok) {
            CUiScript sent;
            sent.Then([&] { return WrittenFloat(c.address, 5, 2.5f) && WrittenFloat(c.address, 6, 12.0f); },
                      [] {}, "written");
            sent.Run([] {});
        } else {
            EXPECT_NE(imt->GetTimeConstantParam().GetFloat(), 2.5f);
            EXPECT_FALSE(imt->GetTimeConstantParam().IsPendingSet());
            EXPECT_FALSE(imt->GetDivisionParam().IsPendingSet());
            EXPECT_TRUE(Writes(c.address, 5).empty());
            EXPECT_TRUE(Writes(c.address, 6).empty());
        }
    }
}

// The calibration stand run from the electrometer's dialog against the
// instrument: a module that answers its status request with the stand's
// steps has the run follow them to the end (each new valve mask into the
// valve board once, then its message, then the run command back at 0); a
// module gone silent ends the run on its 10-second time-out as before.
TEST_F(QuarlenCalibrationDialogs, TheStandRunFollowsTheModuleToItsEndOrEndsOnItsTimeOut) {
    constexpr uint8_t kFlap = 22 * 4;
    struct Case {
        const char* name;
        uint8_t address;
        bool silent;
        const char* message;
        std::vector<uint32_t> masks;
    };
    const Case cases[] = {
        {"the module runs its stand", 4, false, "Калибровка ИМТ завершена успешно.", {3, 12}},
        {"the module is silent", 5, true, "Модуль ИМТ не отвечает.", {}},
    };
    AddModules(4, {{.address = 4, .serial = 0x304, .modificator = 3500},
                   {.address = 5, .serial = 0x305, .modificator = 3500},
                   {.address = kFlap, .serial = 0x358}});
    sim.SetParam(kFlap, 1, 0xFFFF);  // every valve available
    // The simulated module hands out its next word for every request of it, a
    // request the driver sent again after its reply came late included: each
    // step lasts three requests, so that one such repeat cannot skip a step.
    sim.SetStand(4, {0x10003, 0x10003, 0x10003, 0x1000C, 0x1000C, 0x1000C, 0x20000});
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto module = Module(c.address);
        ASSERT_TRUE(Module(kFlap));
        if (c.silent)
            for (const uint16_t n : {16, 17, 18}) sim.SetParamError(c.address, n, gcsim::kNoAnswer);
        const size_t prompted = prompts.Texts().size();
        // What the connection still had to write has gone out: the words
        // counted below are the run's.
        ASSERT_TRUE(PumpUntil([&] { return Q().GetQueue().IsIdle() != 0; }));
        const size_t before = sim.Requests().size();
        // The words written to that parameter since the run began. A write
        // whose reply came late is sent again by the queue: a word repeated
        // at once counts once.
        auto written = [&](uint8_t address, uint16_t number) {
            std::vector<uint32_t> words;
            const auto requests = sim.Requests();
            for (size_t i = before; i < requests.size(); ++i)
                if (requests[i].write && requests[i].address == address && requests[i].number == number &&
                    (words.empty() || words.back() != requests[i].value))
                    words.push_back(requests[i].value);
            return words;
        };
        CUiScript script;
        script
            .Then([] { return FindShown<Imt>() != nullptr && Shown(FindShown<Imt>(), Imt::IDC_STAND); },
                  [] { ClickOn(FindShown<Imt>()->FindWindow(Imt::IDC_STAND)); }, "the dialog")
            .Then([&] { return prompts.Texts().size() > prompted; },
                  [&] {
                      EXPECT_EQ(prompts.Texts().back(), U(c.message));
                      ClickOn(FindShown<Imt>()->FindWindow(wxID_CANCEL));
                  },
                  "the run's end")
            .Then([] { return FindShown<Imt>() == nullptr; }, [] {}, "closed");
        Open(script, module);
        const auto requests = sim.Requests();
        EXPECT_EQ(written(kFlap, 2), c.masks)
            << std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
                             [&](const gcsim::ReceivedRequest& r) { return r.address == c.address && r.number == 17; })
            << " requests of the status word";
        // The run command: 1, then 0 at the end (an unanswered one is sent again).
        CUiScript stopped;
        stopped.Then(
            [&] {
                const auto words = written(c.address, 16);
                return !words.empty() && words.front() == 1 && words.back() == 0;
            },
            [] {}, "the run command back at 0");
        stopped.Run([] {});
        if (!c.silent) {
            EXPECT_EQ(written(c.address, 16), (std::vector<uint32_t>{1, 0}));
        }
    }
}

}  // namespace
