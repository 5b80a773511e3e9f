// The HT200H's settings sheet and its vial tray in real windows: the tray's
// picture and clicks, the sample list over a driver connected to a sampler
// played on a pseudo-terminal, and the setup page's checks and writing.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <mutex>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "gui/Screenshot.h"
#include "gui/UiScript.h"
#include "helpers/FakeDevices.h"
#include "helpers/FakeInstrument.h"
#include "helpers/KindScope.h"
#include "helpers/TempDir.h"
#include "samplers/ht200/HT200.h"
#include "samplers/ht200/ui/C40VialRect.h"
#include "samplers/ht200/ui/HT200Settings.h"
#include "ui/GridCtrl.h"

namespace {

// The screen's pixels of a window's client area.
wxImage Grab(wxWindow* window) {
    // Pending painting is finished first, since the copy is taken from the screen and would
    // otherwise show the previous picture.
    window->Update();
    Pump(10);
    const wxSize size = window->GetClientSize();
    wxScreenDC screen;
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC mem(bitmap);
    const wxPoint at = window->ClientToScreen(wxPoint(0, 0));
    mem.Blit(0, 0, size.x, size.y, &screen, at.x, at.y);
    mem.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

CVialTray::Colour Pixel(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Colours are compared as texts such as "255,131,131", so a failed check prints readable numbers.
std::string Text(const CVialTray::Colour& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// A window holding a tray of 402 x 402 pixels; it counts the vials clicked
// and the tray's paints.
class CTrayOwner : public wxFrame {
public:
    // The tray is given the driver's address, so the driver must live as long as this window. The
    // tray's side is fixed at 402 pixels, which the test relies on for its pixel positions.
    explicit CTrayOwner(const HT200& driver) : wxFrame(nullptr, wxID_ANY, "Tray", wxPoint(40, 40), wxDefaultSize) {
        auto* panel = new wxPanel(this);
        tray = new C40VialRect(panel, HT200Main::IDC_TRAY, wxSize(402, 402));
        tray->SetSamples(&driver);
        // The counter only listens: without Skip the tray's own paint handler would not run and
        // nothing would be drawn.
        tray->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
        // Bound on the panel, the tray's parent, so a click is counted only if the tray's event
        // really reaches its parent.
        panel->Bind(EVT_VIAL_REGION_CLICKED, [this](wxCommandEvent& e) { clicked.push_back(e.GetInt()); });
        SetClientSize(402, 402);
    }
    C40VialRect* tray;
    std::vector<int> clicked;
    int paints = 0;
};

TEST(HT200TrayWindow, TheTrayIsPaintedByStatusAndTellsItsParentTheVialClicked) {
    HT200 driver;
    // Vials 0..4 in the five statuses; 5 unknown after a vial done; 8 waiting,
    // 9 unknown; 12 done and drawn with the thick rim, 13 done without it.
    for (int n = 0; n < 5; ++n) driver.SetSampleStatus(n, n);
    // Statuses 5 and 7 have no colour of their own, and such a vial is drawn like the one before
    // it: vial 5 comes out as vial 4 and vial 9 as vial 8.
    driver.SetSampleStatus(5, 5);
    driver.SetSampleStatus(8, HT200::kWaiting);
    driver.SetSampleStatus(9, 7);
    driver.SetSampleStatus(12, HT200::kDone);
    driver.SetSampleStatus(13, HT200::kDone);
    auto* owner = new CTrayOwner(driver);
    owner->tray->SetHighlight(12);
    owner->Show();
    owner->Raise();
    EXPECT_EQ(owner->tray->HitTest(10, 10), -1);
    // Waits until the layout has reached the tray: the 402 pixels of the window leave a tray 400
    // wide.
    ASSERT_TRUE(PumpUntil([&] { return owner->tray->GetTray().Width() == 400; }));
    const wxImage shot = Grab(owner->tray);
    SaveScreenshot(owner, "ht200_tray");
    // Stops here if the size is wrong, because the pixel reads below would then miss their vials
    // or leave the image.
    ASSERT_EQ(shot.GetWidth(), 402);

    const CVialTray& tray = owner->tray->GetTray();
    EXPECT_EQ(tray.VialRadius(), 18.0);
    // Indexed by status, 0 to 4.
    const CVialTray::Colour fills[] = {{255, 250, 225}, {255, 247, 108}, {205, 108, 255}, {108, 255, 122}, {255, 131, 131}};
    // A vial's colour above its label (13 pixels above the centre), and 16
    // pixels above it, where only the highlighted vial has its rim.
    auto inner = [&](int n) { return Pixel(shot, tray.VialCentre(n).x, tray.VialCentre(n).y - 13); };
    // With a radius of 18 this point is 2 pixels inside the vial's edge: within the thick rim, but
    // still in the fill of a vial with the thin one. The point 13 pixels up is 5 pixels inside and
    // shows the fill in both cases.
    auto nearRim = [&](int n) { return Pixel(shot, tray.VialCentre(n).x, tray.VialCentre(n).y - 16); };
    const struct {
        int vial;
        CVialTray::Colour colour;
    } cases[] = {{0, fills[0]}, {1, fills[1]}, {2, fills[2]}, {3, fills[3]}, {4, fills[4]},
                 {5, fills[4]}, {6, fills[0]}, {8, fills[1]}, {9, fills[1]}, {13, fills[3]}};
    // Both points must show the fill for the vials without the highlight. Vial 6 was never given a
    // status and looks like an unused one.
    for (const auto& c : cases) {
        EXPECT_EQ(Text(inner(c.vial)), Text(c.colour)) << "vial " << c.vial;
        EXPECT_EQ(Text(nearRim(c.vial)), Text(c.colour)) << "vial " << c.vial;
    }
    EXPECT_EQ(Text(inner(12)), Text(fills[3]));
    EXPECT_EQ(Text(nearRim(12)), Text(CVialTray::kRim));

    // A click on vial 7 tells the parent once and repaints; one between the vials does neither.
    const int paintsBefore = owner->paints;
    // The click lands 3 pixels off the centre in both directions, well within the radius of 18.
    const CVialTray::Point seven = tray.VialCentre(7);
    ClickOn(owner->tray, wxPoint(seven.x + 3, seven.y + 3));
    ASSERT_TRUE(PumpUntil([&] { return owner->paints > paintsBefore; }));
    EXPECT_EQ(owner->clicked, std::vector<int>{7});
    Pump();
    const int paintsAfter = owner->paints;
    ClickOn(owner->tray, wxPoint(tray.CentreX(), tray.CentreY()));
    // Nothing happens that could be waited for, so the events get a fixed time in which a wrong
    // click or paint would show up.
    Pump(40);
    EXPECT_EQ(owner->clicked, std::vector<int>{7});
    EXPECT_EQ(owner->paints, paintsAfter);
    // The window has to go before the driver, which is a local of this test and whose address the
    // tray holds.
    owner->Destroy();
    Pump(5);
}

// ---- The sheet over a connected driver ---------------------------------------------------

// A frame of the sampler's replies: "$", the header, the length, the data, the check, CR.
std::string Reply(int command, const std::vector<int>& data, int status) {
    // The length counts everything except the "$" and the CR: 14 characters of header, two per
    // data byte and two of the check. For command 17 with status 13 and the data 1, 0, 1 it is 16
    // + 6 = 22, giving "$1100000D000016" and then "010001".
    char part[32];
    std::snprintf(part, sizeof part, "$%02X0000%02X00%04X", command, status, 16 + 2 * static_cast<int>(data.size()));
    std::string text = part;
    for (const int d : data) {
        // The mask keeps a value to two digits, without which a negative int would print as eight
        // and upset the length.
        std::snprintf(part, sizeof part, "%02X", d & 0xFF);
        text += part;
    }
    // The check is the XOR of the characters as sent, not of the bytes they stand for, and starts
    // after the "$". In the example with the data 1, 0, 1 it comes to 73 in hex.
    int check = 0;
    for (size_t i = 1; i < text.size(); ++i) check ^= static_cast<unsigned char>(text[i]);
    std::snprintf(part, sizeof part, "%02X\r", check);
    return text + part;
}

// The sampler: ready (status 13), a 5 ml syringe; the status reply carries
// the vial under the needle, the temperatures and the time left.
struct CSampler {
    // Guards the fields below: a test changes them while the instrument may be asking for an
    // answer.
    std::mutex lock;
    int vialCode = 0;
    int hours = 0, minutes = 0, seconds = 0;

    // The command is the two hex digits after the first character, so a request must have at least
    // three characters. A command not listed here gets a reply without data, which still carries
    // the ready status.
    std::string Answer(std::string_view request) {
        std::lock_guard<std::mutex> guard(lock);
        const int command = ht::ReadHex(request.data() + 1, 2);
        std::vector<int> data;
        if (command == 1) {
            data.assign(27, 0);
            // The positions are those the sheet's texts are checked against: 61 and 72 reappear as
            // the measured oven and syringe temperatures, and 24 to 26 as the time left.
            data[12] = vialCode, data[14] = 61, data[15] = 72;
            data[24] = hours, data[25] = minutes, data[26] = seconds;
        }
        if (command == 3) data = {7, 1, 'V', '2', '.', '0', '5'};
        if (command == 17) data = {1, 0, 1};
        return Reply(command, data, 13);
    }
};

// Builds the real sampler driver for its kind and a test device for any other, so the sheet works
// with the true driver while the instrument beside it needs no port.
class CSheetDevices : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        if (kind == DeviceHT200) return std::make_unique<HT200>();
        return std::make_unique<CTestDevice>(4);
    }
};

class HT200SheetWindows : public testing::Test {
protected:
    // Prepares everything the connection needs before connecting: the port's name in the store,
    // the player's answers, then the driver's port and timings. The order of the two AddDevice
    // calls fixes the indexes used by the tests: the sampler is 0 and the instrument 1.
    void SetUp() override {
        // The processor setting and the port names are global to the program, so TearDown puts the
        // first back and detaches the second from this test's store.
        m_savedProcessor = GetProgrammSetup().GetProcessor();
        GetProgrammSetup().SetProcessor(ProgrammSetup::kMaxProcessor);  // the live texts every 102 ms
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        // Port 2 is given the pseudo-terminal's path, so the driver's SetComPort(2) below ends up
        // at the played instrument.
        RegWriteString(key, CPortNames::PortName(2), wxString::FromUTF8(instrument.Path().c_str()));
        instrument.Script().SetFraming(CPeerScript::Lines("\r\n"));
        // A single rule that matches any request and leaves the choice of the answer to the
        // sampler.
        instrument.Script().Add({.when = [](std::string_view) { return true; },
                                 .answer = [this](std::string_view r) { return sampler.Answer(r); }});
        driver = dynamic_cast<HT200*>(devices.AddDevice(DeviceHT200));
        ASSERT_NE(driver, nullptr);
        devices.AddDevice(DeviceDemo)->SetName(U("Хроматограф"));
        driver->SetComPort(2);
        driver->SetTimings({1000, 20, 50});
        // Names count from 1 and vials from 0: vial 7 holds the sample named with 8.
        for (int i = 0; i < HT200::kSamples; ++i) driver->SetSampleName(i, wxString::Format(U("Проба %d"), i + 1));
        ASSERT_EQ(driver->Connect(), ConnectOk);
        // Waits until the driver has read the ready status, since the sheet's buttons and the
        // toggling of vials depend on the mode.
        ASSERT_TRUE(PumpUntil([&] { return driver->GetMode() == 1 && driver->GetStatus().deviceStatus == 13; }));
    }
    void TearDown() override {
        // Disconnects while the instrument still exists. It is declared after the devices and is
        // therefore destroyed before them.
        for (int d = 0; d < devices.GetDeviceCount(); ++d) devices.GetDevice(d)->Disconnect();
        GetPortNames().SetSettings(nullptr);
        GetProgrammSetup().SetProcessor(m_savedProcessor);
    }

    // Runs the sheet over the driver with the script's steps; its result.
    int RunSheet(CUiScript& script, HT200* over = nullptr) {
        // The sheet lives only inside this call. The member points to it while it is modal, for
        // the helpers below, and is cleared before the local goes out of scope. A result of -1
        // means the sheet was never run to its end.
        int result = -1;
        script.Run([&] {
            HT200Settings sheet(nullptr);
            this->sheet = &sheet;
            result = sheet.DoModalForDevice(over ? over : driver);
            this->sheet = nullptr;
        });
        return result;
    }
    // Also false before the sheet is created, so it has to be the first condition of a script: the
    // other helpers use the pointer unchecked.
    bool Shown() const { return sheet && sheet->IsShown(); }
    wxWindow* Main() const { return &sheet->MainPage(); }
    wxWindow* Setup() const { return &sheet->SetupPage(); }
    CGridCtrl* List() const { return wxStaticCast(Main()->FindWindow(HT200Main::IDC_SAMPLES), CGridCtrl); }
    wxString Label(wxWindow* page, int id) const { return wxStaticCast(page->FindWindow(id), wxStaticText)->GetLabel(); }
    // The centre of the cell on the screen, with the list's scrolling taken into account.
    wxPoint Cell(int row, int col) const {
        const wxRect r = List()->CellToRect(row, col);
        return List()->GetGridWindow()->ClientToScreen(
            List()->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    }
    // Returns without waiting for the effect of the click. The next step of the script waits for
    // it or pumps before looking.
    void ClickCell(int row, int col, bool twice = false) {
        // Apart from the press before, so that no two make a double click.
        wxMilliSleep(std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 200) + 100);
        wxUIActionSimulator sim;
        sim.MouseMove(Cell(row, col));
        Pump(3);
        if (twice)
            sim.MouseDblClick();
        else
            sim.MouseClick();
    }
    // Types the text into the edit of the setup page in place of its own.
    void TypeInto(int id, const char* text) {
        // The selection makes the typed text replace the old one. Real keys are used, so the page
        // sees the change as it would from a user.
        auto* edit = wxStaticCast(Setup()->FindWindow(id), wxTextCtrl);
        edit->SetFocus();
        edit->SelectAll();
        Pump(3);
        wxUIActionSimulator().Text(text);
    }
    wxString EditText(int id) const { return wxStaticCast(Setup()->FindWindow(id), wxTextCtrl)->GetValue(); }
    void ClickTab(int page) const {
        wxUIActionSimulator sim;
        sim.MouseMove(TabPoint(sheet->GetBookCtrl(), page));
        sim.MouseClick();
    }
    void ShowSetupPage() const { ClickTab(1); }
    bool OnSetupPage() const { return sheet->GetBookCtrl()->GetCurrentPage() == Setup(); }

    TempDir m_dir;
    CSettingsStore store{m_dir.File("devices.conf"), true};
    // Declared before the devices, so the sampler's kind is known for as long as they exist.
    CKindScope kind{{DeviceHT200, U("Дозатор HT200H"), false, [] { return std::make_unique<HT200>(); }}};
    CSheetDevices devices{&store};
    CFakeInstrument instrument;
    CSampler sampler;
    HT200* driver = nullptr;
    HT200Settings* sheet = nullptr;
    // Collects the messages the sheet would show, so that none of them blocks a script. It comes
    // before the scope that is given its address.
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};

private:
    int m_savedProcessor = 0;
};

TEST_F(HT200SheetWindows, TheListShowsTheTableAndTogglesOnlyWhileTheSamplerWaits) {
    // The series is recorded by the instrument of the list, connected.
    CSerialADC* linked = devices.GetDevice(1);
    ASSERT_EQ(linked->Connect(), ConnectOk);
    // The linked instrument is connected and has a channel in use before the start is tried, so
    // that there is something to record the series.
    linked->GetChannel(0)->SetInUse(true);
    HT200::HT200Params params = driver->GetParams();
    params.DeviceIndex = 1;
    driver->SetParams(params);
    driver->SetSampleStatus(3, HT200::kDone);
    driver->SetSampleStatus(4, HT200::kNoVial);
    // Both start with the opposite of what is expected, so the checks at the end fail if the step
    // that fills them never ran.
    bool startWhileWaiting = false, stopWhileWaiting = true;
    CUiScript script;
    script
        .Then([&] { return Shown() && List()->GetItemCount() == 40; },
              [&] {
                  SaveScreenshot(sheet, "ht200_main_page");
                  EXPECT_EQ(sheet->GetTitle(), U("Настройки дозатора HT200H"));
                  EXPECT_EQ(sheet->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
                  EXPECT_EQ(sheet->FindWindow(CPropertySheetMy::ID_FROM_METHOD), nullptr);
                  ASSERT_EQ(List()->GetColumnCount(), 3);
                  EXPECT_EQ(List()->GetColumnText(0), U("Виала"));
                  EXPECT_EQ(List()->GetColumnText(1), U("Статус"));
                  EXPECT_EQ(List()->GetColumnText(2), U("Проба"));
                  EXPECT_EQ(List()->GetItemText(0, 0), "00");
                  // The label is the vial's place in rows of four, written as two digits: vial 5 =
                  // 1 * 4 + 1 is "11", vial 39 = 9 * 4 + 3 is "93".
                  EXPECT_EQ(List()->GetItemText(5, 0), "11");
                  EXPECT_EQ(List()->GetItemText(39, 0), "93");
                  EXPECT_EQ(List()->GetItemText(0, 1), "-");
                  EXPECT_EQ(List()->GetItemText(3, 1), U("Завершён"));
                  EXPECT_EQ(List()->GetItemText(4, 1), U("Нет виалы"));
                  EXPECT_EQ(List()->GetItemText(7, 2), U("Проба 8"));
                  // Read now and checked after the sheet has closed, because the buttons change
                  // later in the script.
                  startWhileWaiting = Main()->FindWindow(HT200Main::IDC_START)->IsEnabled();
                  stopWhileWaiting = Main()->FindWindow(HT200Main::IDC_STOP)->IsEnabled();
                  ClickCell(6, 1);
              },
              "the list")
        .Then([&] { return driver->GetSampleStatus(6) == HT200::kWaiting; },
              [&] {
                  // The list shows the new status as soon as the driver has it, and a second click
                  // on the cell takes the status back.
                  EXPECT_EQ(List()->GetItemText(6, 1), U("Ожидание"));
                  ClickCell(6, 1);
              },
              "vial 6 waits")
        .Then([&] { return driver->GetSampleStatus(6) == HT200::kUnused; }, [&] { ClickCell(8, 1); }, "vial 6 unused")
        .Then([&] { return driver->GetSampleStatus(8) == HT200::kWaiting; },
              [&] {
                  // Double clicks: column 2 opens the editor, 0 and 1 do not.
                  ClickCell(2, 2);
                  Pump(5);
                  ClickCell(2, 0, true);
              },
              "vial 8 waits")
        .Then([&] {
                  // A step without a condition: a refused edit changes nothing that could be
                  // waited for, so the step pumps the events and then looks.
                  Pump(10);
                  EXPECT_EQ(List()->GetEditor(), nullptr);
                  ClickCell(2, 1, true);
              },
              "column 0 refused")
        .Then([&] {
                  Pump(10);
                  EXPECT_EQ(List()->GetEditor(), nullptr);
                  ClickCell(2, 2, true);
              },
              "column 1 refused")
        .Then([&] { return List()->GetEditor() != nullptr; },
              [&] {
                  // Selecting the text makes the typed name replace the old one, and Return ends
                  // the edit.
                  List()->GetEditor()->SelectAll();
                  wxUIActionSimulator sim;
                  sim.Text("Blank 3");
                  sim.Char(WXK_RETURN);
              },
              "the name's editor")
        .Then([&] { return driver->GetSampleName(2) == "Blank 3"; },
              [&] {
                  EXPECT_EQ(List()->GetItemText(2, 2), "Blank 3");
                  // The start: Start goes grey, Stop lights up, and the list no longer toggles.
                  ClickOn(Main()->FindWindow(HT200Main::IDC_START));
              },
              "renamed")
        .Then([&] { return driver->GetMode() != 1 && !Main()->FindWindow(HT200Main::IDC_START)->IsEnabled(); },
              [&] {
                  EXPECT_TRUE(Main()->FindWindow(HT200Main::IDC_STOP)->IsEnabled());
                  // Vial 8 is the one left waiting by the earlier clicks, so it is the first to be
                  // analysed.
                  EXPECT_EQ(List()->GetItemText(8, 1), U("Анализ"));
                  // The same click made a vial wait before the start. The next step checks that it
                  // now does nothing.
                  ClickCell(10, 1);
              },
              "started")
        .Then([&] {
                  Pump(10);
                  EXPECT_EQ(driver->GetSampleStatus(10), HT200::kUnused);
                  EXPECT_EQ(List()->GetItemText(10, 1), "-");
                  ClickOn(Main()->FindWindow(HT200Main::IDC_STOP));
              },
              "no toggle while running")
        .Then([&] { return driver->GetMode() == 1 && Main()->FindWindow(HT200Main::IDC_START)->IsEnabled(); },
              [&] {
                  // A stopped analysis returns its vial to the waiting ones and not to the
                  // finished ones.
                  EXPECT_EQ(List()->GetItemText(8, 1), U("Ожидание"));
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "stopped");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
    EXPECT_TRUE(startWhileWaiting);
    EXPECT_FALSE(stopWhileWaiting);
    // The list wrote into the table at once: Cancel takes nothing back.
    EXPECT_EQ(driver->GetSampleStatus(8), HT200::kWaiting);
    EXPECT_EQ(driver->GetSampleName(2), "Blank 3");
}

TEST_F(HT200SheetWindows, TheLiveTextsFollowTheSamplerWhileTheMainPageIsInFront) {
    {
        std::lock_guard<std::mutex> guard(sampler.lock);
        // The code is read like the labels of the list: 2 * 4 + 1 = 9. The sample's name counts
        // from 1 and is therefore the tenth.
        sampler.vialCode = 21;  // vial 9
    }
    CUiScript script;
    script
        .Then([&] { return Shown() && Label(Main(), HT200Main::IDC_VIAL) == U("Виала 21, Проба 10"); },
              [&] {
                  EXPECT_EQ(Label(Main(), HT200Main::IDC_MODE), U("Ожидание"));
                  // The second number is the sampler's own reading, 61 for the oven here and 72
                  // for the syringe below.
                  EXPECT_EQ(Label(Main(), HT200Main::IDC_OVEN), "40/61");
                  EXPECT_EQ(Label(Main(), HT200Main::IDC_SYRINGE), "40/72");
                  // With hours, minutes and seconds all 0 there is no time to show, so both the
                  // value and its label are hidden.
                  EXPECT_FALSE(Main()->FindWindow(HT200Main::IDC_TIME_LEFT)->IsShown());
                  EXPECT_FALSE(Main()->FindWindow(HT200Main::IDC_TIME_LEFT_LABEL)->IsShown());
                  // The change is made under the lock, which is released at the end of this step.
                  // The texts follow at a later status reply, and the next condition waits for
                  // that.
                  std::lock_guard<std::mutex> guard(sampler.lock);
                  sampler.hours = 1, sampler.minutes = 2, sampler.seconds = 3;
              },
              "vial 21")
        .Then([&] { return Main()->FindWindow(HT200Main::IDC_TIME_LEFT)->IsShown(); },
              [&] {
                  // Minutes and seconds are filled up to two digits, the hours are not.
                  EXPECT_EQ(Label(Main(), HT200Main::IDC_TIME_LEFT), "1:02:03");
                  EXPECT_TRUE(Main()->FindWindow(HT200Main::IDC_TIME_LEFT_LABEL)->IsShown());
                  EXPECT_EQ(Label(Main(), HT200Main::IDC_TIME_LEFT_LABEL), U("Осталось времени:"));
                  ShowSetupPage();
              },
              "time left")
        .Then([&] { return OnSetupPage(); },
              [&] {
                  // The timer rests while the setup page is in front.
                  EXPECT_FALSE(sheet->MainPage().IsTimerRunning());
                  // Returning to the first page must start the timer again, which the last step
                  // waits for.
                  ClickTab(0);
              },
              "the setup page")
        .Then([&] { return !OnSetupPage() && sheet->MainPage().IsTimerRunning(); },
              [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "back");
    EXPECT_EQ(RunSheet(script), wxID_OK);
}

TEST_F(HT200SheetWindows, TheSetupPageRefusesBadValuesKeepingEverythingAndWritesGoodOnes) {
    // The copy to compare with after each refusal: a refused OK or Apply must leave the driver
    // exactly as it was.
    const HT200::HT200Params before = driver->GetParams();
    CUiScript script;
    script
        .Then([&] { return Shown(); }, [&] { ShowSetupPage(); }, "open")
        .Then([&] { return OnSetupPage(); },
              [&] {
                  SaveScreenshot(sheet, "ht200_setup_page");
                  // The stored values, the device list and the 5 ml syringe's range.
                  EXPECT_EQ(EditText(IDC_HT200_DOSE), "1");
                  EXPECT_EQ(EditText(IDC_HT200_ASP_SPEED), "100");
                  EXPECT_EQ(EditText(IDC_HT200_HOLD_TIME), "1");
                  auto* devicesChoice = wxStaticCast(Setup()->FindWindow(IDC_HT200_DEVICE), wxChoice);
                  ASSERT_EQ(devicesChoice->GetCount(), 2u);
                  EXPECT_EQ(devicesChoice->GetString(0), U("Прибор 1 (") + devices.GetDeviceName(0) + ")");
                  EXPECT_EQ(devicesChoice->GetString(1), U("Прибор 2 (Хроматограф)"));
                  EXPECT_EQ(devicesChoice->GetSelection(), 0);
                  EXPECT_EQ(Label(Setup(), IDC_HT200_DOSE_LIMIT), U("мл (0-4.5)"));
                  // The upper limit follows the dose: 1.0 with the stored dose of 1, and 2.5 once
                  // a dose of 2.5 has been typed further down.
                  EXPECT_EQ(Label(Setup(), IDC_HT200_PREFILL_LIMIT), U("мл (0-1.0)"));
                  EXPECT_FALSE(Setup()->FindWindow(IDC_HT200_PREFILL_VOLUME)->IsEnabled());
                  // Apply is grey until something on the page changes. The click on the prefill
                  // box below is the first change.
                  EXPECT_FALSE(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled());
                  ClickOn(Setup()->FindWindow(IDC_HT200_PREFILL));
              },
              "the setup page")
        .Then([&] { return Setup()->FindWindow(IDC_HT200_PREFILL_VOLUME)->IsEnabled(); },
              [&] {
                  EXPECT_TRUE(Setup()->FindWindow(IDC_HT200_PREFILL_LIMIT)->IsEnabled());
                  EXPECT_TRUE(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled());
                  // Switched off again, so the prefill volume plays no part in the checks that
                  // follow.
                  ClickOn(Setup()->FindWindow(IDC_HT200_PREFILL));
              },
              "prefill on")
        .Then([&] { return !Setup()->FindWindow(IDC_HT200_PREFILL_VOLUME)->IsEnabled(); },
              [&] {
                  EXPECT_FALSE(Setup()->FindWindow(IDC_HT200_PREFILL_LIMIT)->IsEnabled());
                  // One below the lowest temperature allowed other than 0. Later 150, the upper
                  // bound itself, is accepted.
                  TypeInto(IDC_HT200_OVEN_TEMP, "39");
              },
              "prefill off")
        .Then([&] { return EditText(IDC_HT200_OVEN_TEMP) == "39"; },
              [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "oven at 39")
        .Then([&] { return prompts.Prompts().size() == 1; },
              [&] {
                  EXPECT_EQ(prompts.Prompts()[0].text,
                            U("Температура печки (39 сек) должна находиться в пределах от 40 до 150 сек. или равняться 0."));
                  EXPECT_EQ(prompts.Prompts()[0].style, MB_OK | MB_ICONWARNING);
                  // The refusal leaves the sheet open, on the page with the bad value and with the
                  // focus in its field.
                  EXPECT_TRUE(sheet->IsModal());
                  EXPECT_TRUE(OnSetupPage());
                  EXPECT_EQ(wxWindow::FindFocus(), Setup()->FindWindow(IDC_HT200_OVEN_TEMP));
                  EXPECT_EQ(driver->GetParams(), before);
                  // Back on the main page, OK brings the setup page to the front again.
                  ClickTab(0);
              },
              "refused")
        .Then([&] { return !OnSetupPage(); }, [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "main page")
        .Then([&] { return prompts.Prompts().size() == 2 && OnSetupPage(); },
              [&] {
                  // The second OK was pressed with the setup page hidden, and the bad value was
                  // still found.
                  EXPECT_EQ(driver->GetParams(), before);
                  TypeInto(IDC_HT200_OVEN_TEMP, "150");
              },
              "refused again")
        .Then([&] { return EditText(IDC_HT200_OVEN_TEMP) == "150"; },
              [&] { TypeInto(IDC_HT200_DOSE, "abc"); }, "oven at 150")
        .Then([&] { return EditText(IDC_HT200_DOSE) == "abc"; },
              [&] { ClickOn(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)); }, "a dose that is no number")
        .Then([&] { return prompts.Prompts().size() == 3; },
              [&] {
                  EXPECT_EQ(prompts.Prompts()[2].text, U("Введите число."));
                  EXPECT_EQ(wxWindow::FindFocus(), Setup()->FindWindow(IDC_HT200_DOSE));
                  EXPECT_EQ(EditText(IDC_HT200_DOSE), "abc");  // the typed text stays to be mended
                  // The oven temperature in its field is valid by now, but it is not written
                  // either: one bad field holds back the whole page.
                  EXPECT_EQ(driver->GetParams(), before);
                  TypeInto(IDC_HT200_DOSE, "2.5");
              },
              "no number")
        .Then([&] { return EditText(IDC_HT200_DOSE) == "2.5"; },
              [&] {
                  EXPECT_EQ(Label(Setup(), IDC_HT200_PREFILL_LIMIT), U("мл (0-2.5)"));
                  // The cycle time is typed in minutes and stored in two parts: 1439 = 23 * 60 +
                  // 59, the 23 and 59 checked after Apply.
                  TypeInto(IDC_HT200_CYCLE_TIME, "1439");
              },
              "dose 2.5")
        .Then([&] { return EditText(IDC_HT200_CYCLE_TIME) == "1439"; },
              [&] { ClickOn(Setup()->FindWindow(IDC_HT200_SHAKING)); }, "cycle")
        .Then([&] { return wxStaticCast(Setup()->FindWindow(IDC_HT200_SHAKING), wxCheckBox)->GetValue(); },
              [&] {
                  // The driver's table changed behind the sheet: Apply shows it.
                  driver->SetSampleName(0, U("Новая"));
                  ClickOn(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW));
              },
              "shaking")
        .Then([&] { return driver->GetParams().VOLSAMP == 250; },
              [&] {
                  // By now the dose has arrived, stored in hundredths: 2.5 ml as 250.
                  const HT200::HT200Params p = driver->GetParams();
                  EXPECT_EQ(p.FurnCnTp, 150);
                  EXPECT_EQ(p.AnaHour, 23);
                  EXPECT_EQ(p.AnaMin, 59);
                  // The shaking time was not typed: ticking the box gives this value.
                  EXPECT_EQ(p.StirOnTm, 99);
                  EXPECT_EQ(p.AspSpeed, before.AspSpeed);
                  EXPECT_EQ(List()->GetItemText(0, 2), U("Новая"));
                  EXPECT_EQ(prompts.Prompts().size(), 3u);
                  EXPECT_TRUE(sheet->IsModal());
                  // Apply goes grey again once its values are written, and the sheet stays open.
                  EXPECT_FALSE(sheet->FindWindow(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled());
                  // Typed after Apply and then cancelled, so it separates the two: Cancel drops
                  // this value but leaves what Apply has written.
                  TypeInto(IDC_HT200_PURGE_TIME, "7");
              },
              "applied")
        .Then([&] { return EditText(IDC_HT200_PURGE_TIME) == "7"; },
              [&] { ClickOn(sheet->FindWindow(wxID_CANCEL)); }, "purge, cancelled");
    EXPECT_EQ(RunSheet(script), wxID_CANCEL);
    EXPECT_EQ(driver->GetParams().FlshTime, before.FlshTime);
    EXPECT_EQ(driver->GetParams().VOLSAMP, 250);

    // OK writes what was changed.
    CUiScript ok;
    // A second script runs over a new sheet, since the first one ended with its dialog.
    ok.Then([&] { return Shown(); }, [&] { ShowSetupPage(); }, "open")
        .Then([&] { return OnSetupPage(); }, [&] { TypeInto(IDC_HT200_PURGE_TIME, "7"); }, "setup page")
        .Then([&] { return EditText(IDC_HT200_PURGE_TIME) == "7"; }, [&] { ClickOn(sheet->FindWindow(wxID_OK)); },
              "purge");
    EXPECT_EQ(RunSheet(ok), wxID_OK);
    EXPECT_EQ(driver->GetParams().FlshTime, 7);
    // Still the three refusals of the first run: OK with a good value asks nothing.
    EXPECT_TRUE(prompts.Prompts().size() == 3u);
}

TEST_F(HT200SheetWindows, ASamplerThatHasNotToldItsSyringeTakesTwoPointTwoMillilitres) {
    HT200 silent;  // never connected: the 2.5 ml syringe
    CUiScript script;
    script.Then([&] { return Shown(); }, [&] { ShowSetupPage(); }, "open")
        .Then([&] { return OnSetupPage(); },
              [&] {
                  // The smaller syringe takes 2.2 ml, where the connected sampler's 5 ml one took
                  // 4.5.
                  EXPECT_EQ(Label(Setup(), IDC_HT200_DOSE_LIMIT), U("мл (0-2.2)"));
                  // The fixture has two devices, but the list is empty for a driver that is not
                  // among them.
                  EXPECT_EQ(wxStaticCast(Setup()->FindWindow(IDC_HT200_DEVICE), wxChoice)->GetCount(), 0u);
                  // Not connected: neither Start nor Stop.
                  EXPECT_FALSE(Main()->FindWindow(HT200Main::IDC_START)->IsEnabled());
                  EXPECT_FALSE(Main()->FindWindow(HT200Main::IDC_STOP)->IsEnabled());
                  TypeInto(IDC_HT200_DOSE, "3");
              },
              "setup page")
        .Then([&] { return EditText(IDC_HT200_DOSE) == "3"; }, [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "dose 3")
        .Then([&] { return prompts.Prompts().size() == 1; },
              [&] {
                  EXPECT_EQ(prompts.Prompts()[0].text,
                            U("Объём дозы (3.00 мкл) больше, чем возможно отобрать шприцем (2.20)\nУменьшите объём дозы."));
                  // A dose of 2 fits the syringe, so the sheet gets past the check of the dose and
                  // stops at the choice of the instrument.
                  TypeInto(IDC_HT200_DOSE, "2");
              },
              "refused")
        .Then([&] { return EditText(IDC_HT200_DOSE) == "2"; }, [&] { ClickOn(sheet->FindWindow(wxID_OK)); }, "dose 2")
        .Then([&] { return prompts.Prompts().size() == 2; },
              [&] {
                  // A driver outside the device list has no device to start.
                  EXPECT_EQ(prompts.Prompts()[1].text,
                            U("Выбор прибора для запуска анализа не верен\nПопробуйте выбрать другой прибор для записи."));
                  // The focus goes to the list of devices, the field this message is about.
                  EXPECT_EQ(wxWindow::FindFocus(), Setup()->FindWindow(IDC_HT200_DEVICE));
                  ClickOn(sheet->FindWindow(wxID_CANCEL));
              },
              "no device");
    EXPECT_EQ(RunSheet(script, &silent), wxID_CANCEL);
    // Both presses of OK were refused, so the driver still has the parameters it was created with,
    // although a valid dose had been typed.
    EXPECT_EQ(silent.GetParams(), HT200::HT200Params());
}

}  // namespace
