// The settings windows of devices just added through the device dialogs, of
// every kind the program has a window for: each takes OK as it opens, after
// a look at each of its pages, without a word; a new sampler's window names
// the first device that records as its instrument, or none while no device
// records.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/propdlg.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/InstrumentDrivers.h"
#include "app/ui/InstrumentWindows.h"
#include "base/Prompt.h"
#include "gui/DeviceRoad.h"
#include "helpers/KindScope.h"
#include "samplers/ht/HtPages.h"

namespace {

class NewDeviceSettingsWindows : public DeviceRoadTest<> {
protected:
    void SetUp() override {
        DeviceRoadTest::SetUp();
        // The program's drivers of every kind, with their windows.
        CDeviceKinds instruments;
        RegisterInstrumentDrivers(instruments);
        for (int kind : instruments.GetKinds()) m_kinds.emplace_back(instruments.Unregister(kind));
        InstallInstrumentWindows();
    }
    // The settings window shown modally, or null.
    static wxDialog* SettingsWindow() {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal() && dialog->IsShown())
                return dialog;
        return nullptr;
    }
    // Steps: each page of the window in front in turn (a sheet's tabs
    // clicked), then OK; the window must close with no message.
    void EveryPageThenOk(CUiScript& script, wxString& title) {
        script.Then([this] { return (m_window = SettingsWindow()) != nullptr && IsInPlace(m_window); },
                    [&title, this] {
                        title = m_window->GetTitle();
                        m_book = nullptr;
                        if (auto* sheet = dynamic_cast<wxPropertySheetDialog*>(m_window)) m_book = sheet->GetBookCtrl();
                        m_page = 0;
                    },
                    "the settings window");
        for (size_t page = 1; page < kMostPages; ++page)
            script.Then(
                [this, page] {
                    return !m_book || page >= m_book->GetPageCount() ||
                           (IsInPlace(m_book) && static_cast<size_t>(m_book->GetSelection()) == m_page);
                },
                [this, page] {
                    if (!m_book || page >= m_book->GetPageCount()) return;
                    wxUIActionSimulator sim;
                    sim.MouseMove(TabPoint(m_book, static_cast<int>(page)));
                    sim.MouseClick();
                    m_page = page;
                },
                "a page");
        OkCloses(script, [this] { return !m_book || static_cast<size_t>(m_book->GetSelection()) == m_page; });
    }
    // Steps: OK once ready, then the window closes, or a message refuses it
    // (the test then fails and the window goes).
    void OkCloses(CUiScript& script, std::function<bool()> ready) {
        script.Then(std::move(ready), [this] { ClickOn(m_window->FindWindow(wxID_OK)); }, "OK")
            .Then([this] { return SettingsWindow() != m_window || !prompts.Prompts().empty(); },
                  [this] {
                      if (SettingsWindow() == m_window) m_window->EndModal(wxID_CANCEL);
                  },
                  "closed");
    }

    static constexpr size_t kMostPages = 8;
    std::vector<CKindScope> m_kinds;
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};
    wxDialog* m_window = nullptr;
    wxBookCtrlBase* m_book = nullptr;
    size_t m_page = 0;
};

TEST_F(NewDeviceSettingsWindows, EveryNewDevicesWindowTakesOkUnchanged) {
    int windows = 0;
    for (int kind : GetDeviceKinds().GetKinds()) {
        if (!GetDeviceKinds().HasSettingsWindow(kind)) continue;
        const wxString name = GetDeviceKinds().GetName(kind);
        SCOPED_TRACE(name.utf8_string());
        ++windows;
        OpenOverTheProgramsDrivers();
        // A kind on the network asks for an address.
        AddDeviceThroughTheDialogs(name, GetDeviceKinds().TcpPort(kind) != 0 ? "127.0.0.1" : "");
        ASSERT_EQ(devices->GetDeviceCount(), 1);
        prompts.Clear();
        wxString title;
        CUiScript script;
        EveryPageThenOk(script, title);
        ThroughItsSettings<wxDialog>(0, script);
        EXPECT_FALSE(title.empty());
        EXPECT_TRUE(prompts.Prompts().empty()) << title.utf8_string() << ": " << prompts.Texts().front().utf8_string();
        frame->Destroy();
        frame = nullptr;
        Pump();
    }
    // The samplers, valves, boxes, detectors and gas chromatographs of the program.
    EXPECT_GE(windows, 14);
}

TEST_F(NewDeviceSettingsWindows, ANewSamplersInstrumentIsTheFirstDeviceThatRecordsOrNone) {
    OpenOverTheProgramsDrivers();
    // The headspace sampler records nothing: the HT300 added next links to
    // none, which its window shows as no device chosen, and takes OK so.
    AddDeviceThroughTheDialogs(U("ДРП-Вапрон Талверо"));
    AddDeviceThroughTheDialogs(U("Дозатор HT300"));
    AddDeviceThroughTheDialogs(U("Демо АЦП"));
    AddDeviceThroughTheDialogs(U("Дозатор HT3100A"), "127.0.0.1");
    ASSERT_EQ(devices->GetDeviceCount(), 4);
    std::vector<wxString> shown;
    for (int d : {1, 3}) {
        // The instrument as the first setup page shows it.
        CUiScript look;
        look.Then([this] { return (m_window = SettingsWindow()) != nullptr && IsInPlace(m_window); },
                  [&] {
                      wxWindow* page = static_cast<wxPropertySheetDialog*>(m_window)->GetBookCtrl()->GetPage(1);
                      shown.push_back(wxStaticCast(page->FindWindow(IDC_HT300_DEVICE), wxChoice)->GetStringSelection());
                  },
                  "the sheet");
        OkCloses(look, [] { return true; });
        ThroughItsSettings<wxDialog>(d, look);
    }
    EXPECT_EQ(shown, (std::vector<wxString>{wxString(), U("Прибор 3 (Демо АЦП)")}));
    EXPECT_TRUE(prompts.Prompts().empty()) << prompts.Texts().front().utf8_string();
}

}  // namespace
