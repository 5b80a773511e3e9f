// The main pages of the samplers' settings windows say that a device is not
// connected instead of a state they cannot know ("Инициализация",
// "Ожидание", "Загрузка параметров").
#include <gtest/gtest.h>

#include "samplers/ht200/HT200.h"
#include "samplers/ht200/HT200Pages.h"
#include "samplers/ht300/HT300.h"
#include "samplers/ht/HtPages.h"
#include "samplers/ht3100a/HT3100A.h"
#include "samplers/ht3100a/HT3100APages.h"
#include "samplers/headspace/VapronPages.h"

namespace {

TEST(SamplerPages, ADeviceNotConnectedShowsSoInsteadOfAState) {
    const wxString notConnected = CSerialADC::NotConnectedText();
    HT300 ht300;
    // A driver just made and never given Connect() must count as not connected; otherwise the
    // texts below would prove nothing, so the test stops here.
    ASSERT_FALSE(ht300.IsConnected());
    const HTLiveTexts a = HTLiveTexts::Of(ht300);
    EXPECT_EQ(a.runState, notConnected);
    EXPECT_EQ(a.mode, notConnected);
    EXPECT_TRUE(a.vial.empty());

    HT3100A ht3100a;
    const HTLiveTexts b = HTLiveTexts::Of(ht3100a);
    EXPECT_EQ(b.runState, notConnected);
    EXPECT_EQ(b.mode, notConnected);

    HT200 ht200;
    const HT200LiveTexts c = HT200LiveTexts::Of(ht200);
    EXPECT_EQ(c.mode, notConnected);
    // With no vial known the HT200 page shows a dash, where the HT300 texts above leave the field
    // empty.
    EXPECT_EQ(c.vial, "-");

    // The view is filled by hand, without a sampler: its mode is Init, so the text comes out right
    // only if connected == false outweighs the mode.
    Vapron::View view;
    view.connected = false;
    view.mode = VapronDM_Init;
    const VapronMainTexts d = VapronMainTexts::Of(view);
    EXPECT_EQ(d.mode, notConnected);

    // The comparisons above would still pass if NotConnectedText() itself contained a state's
    // name; this substring search rules that out.
    for (const wxString& shown : {a.runState, a.mode, b.runState, c.mode, d.mode})
        for (const char* state : {"Инициализация", "Ожидание", "Загрузка параметров"})
            EXPECT_EQ(shown.find(wxString::FromUTF8(state)), wxString::npos) << state;
}

}  // namespace
