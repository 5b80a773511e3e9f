// The process instrument's settings sheet in a real window, over a device
// connected to a fake instrument: the thirteen texts it reported, read-only,
// no method buttons, nothing modified.
#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/textctrl.h>

#include "base/SettingsStore.h"
#include "devices/PortNames.h"
#include "devices/tolvik/Tolvik.h"
#include "devices/tolvik/ui/TolvikSettings.h"
#include "gui/GuiPump.h"
#include "helpers/FakeInstrument.h"
#include "helpers/TempDir.h"

namespace {

// Maps port 4 to the fake instrument's path through a settings store of its own, so that the
// device's ordinary Connect reaches the instrument. The script is filled before a test connects.
class TolvikSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(4), wxString::FromUTF8(instrument.Path().c_str()));
        CPeerScript& s = instrument.Script();
        s.Add({.request = "SN\r", .reply = "SN777\r"});
        s.Add({.request = "I\r", .reply = "I1.0\r"});
        s.Add({.request = "PC\r", .reply = "PC9\r"});
        s.Add({.request = "A\r", .reply = "A1d1;f1;t1;i1;s1A2d2;f2;t2;i2;s2\r"});
        device.Init(0);
        device.SetComPort(4);
    }
    void TearDown() override {
        device.Disconnect();
        // The port names outlive the fixture, so they must let go of its store before it is
        // destroyed.
        GetPortNames().SetSettings(nullptr);
    }

    // Members are destroyed in reverse order: the device goes before its instrument, and the store
    // before the folder of its file.
    TempDir dir;
    CSettingsStore store{dir.File("devices.conf"), true};
    CFakeInstrument instrument;
    Tolvik device;
};

TEST_F(TolvikSettingsTest, TheSheetShowsTheThirteenTextsAndNoMethodButtons) {
    ASSERT_EQ(device.Connect(), ConnectOk);
    ASSERT_TRUE(instrument.WaitForReceived("SN\rSN\rI\rPC\rA\r"));
    // A request received is not yet a reply taken in, so the test waits for the last text before
    // it opens the sheet.
    ASSERT_TRUE(Eventually([&] { return device.GetInfo().texts[TolvikInfo::Count - 1] == "s2"; }));

    // Allocated with new because Destroy, not a scope, ends a wxWidgets top-level window; the last
    // Pump lets the pending deletion run.
    auto* owned = new TolvikSettings(nullptr, device);
    TolvikSettings& sheet = *owned;
    sheet.Show();
    sheet.OnInitDialog();
    Pump(5);
    EXPECT_EQ(sheet.GetTitle(), wxString::FromUTF8("Настройки Толвик"));
    ASSERT_EQ(sheet.GetBookCtrl()->GetPageCount(), 1u);
    EXPECT_EQ(sheet.GetBookCtrl()->GetPageText(0), wxString::FromUTF8("Общие"));
    const char* expected[] = {"777", "1.0", "9", "d1", "f1", "t1", "i1", "s1", "d2", "f2", "t2", "i2", "s2"};
    for (int i = 0; i < TolvikInfo::Count; ++i) {
        auto* field = dynamic_cast<wxTextCtrl*>(sheet.FindWindow(TolvikMain::kFieldIds[i]));
        ASSERT_NE(field, nullptr) << i;
        EXPECT_EQ(field->GetValue(), wxString::FromUTF8(expected[i])) << i;
        EXPECT_FALSE(field->IsEditable()) << i;
    }
    EXPECT_EQ(sheet.FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
    EXPECT_EQ(sheet.FindWindow(CPropertySheetMy::ID_FROM_METHOD), nullptr);
    EXPECT_FALSE(sheet.IsModified());
    sheet.Destroy();
    Pump(5);
}

}  // namespace
