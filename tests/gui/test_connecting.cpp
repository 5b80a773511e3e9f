// Connecting devices from the main window while the window goes on working:
// the real drivers on a silent pseudo-terminal port, the window thread's own
// ticks and the time it stands blocked watched all the while, the connect
// button and menu item showing the connecting and cancelling it; the
// headspace sampler without its gas chromatograph and the valve controller on
// a missing or a silent port ending not connected with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <unistd.h>

#include <wx/aui/auibar.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include "app/VapronQuarlenHost.h"
#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/CommandIds.h"
#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/LinkTrouble.h"
#include "devices/PortNames.h"
#include "devices/ehd/EHD.h"
#include "gc/Quarlen.h"
#include "gui/GuiPump.h"
#include "gui/UiScript.h"
#include "helpers/FakeDevices.h"
#include "helpers/FakeInstrument.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"
#include "samplers/headspace/Vapron.h"
#include "samplers/ht300/HT300.h"
#include "samplers/valves/KranValco.h"
#include "ui/ToolBitmaps.h"

namespace {

constexpr int kSilentPort = 3;   // the fake instrument that never answers
constexpr int kMissingPort = 6;  // a device file that does not exist

// The program's acquisition host (tasks to the wx event loop) with a clock
// that stands until the test moves it.
class CStandingClockHost : public CAcquisitionHost {
public:
    CStandingClockHost() { SetAcquisitionHost(this); }
    ~CStandingClockHost() override { SetAcquisitionHost(nullptr); }
    uint64_t MonotonicMs() const override { return now; }
    std::atomic<uint64_t> now{1000000};
};

// The real drivers of the kinds the tests connect.
class CDriverDevices : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        switch (kind) {
            case DeviceQuarlen: {
                auto gc = std::make_unique<CQuarlen>();
                gc->SetKind(kind);
                return gc;
            }
            case DeviceHT300: return std::make_unique<HT300>();
            case DeviceEHD: return std::make_unique<CEHD>();
            case DeviceKranValco: return std::make_unique<KranValco>();
            case DeviceVapron: {
                auto sampler = std::make_unique<Vapron>();
                sampler->SetHost(MakeVapronQuarlenHost(*sampler));
                return sampler;
            }
            case DeviceDemo: return std::make_unique<CFakeDevice>();  // scripted results
            default: return nullptr;
        }
    }
};

// Counts the window thread's own ticks (a 10 ms timer) and keeps the
// longest time the thread stood blocked between two of them: the time it
// neither ran nor waited for a processor, as the kernel accounts it for the
// thread, nor waited for the X server or another thread of the program while
// that waited for a processor (the toolkit asks the server and waits for its
// answer now and then; a device's thread may hold a lock the window thread
// wants for a moment, and a loaded machine may take the processor from it
// in that moment). A loaded machine only delays the ticks; a wait on the
// window thread (a port read, a pause between attempts) shows here whatever
// the load.
class CWindowWatchdog : public wxTimer {
public:
    void Watch() {
        m_xServer = XServerPid();
        m_last = Now();
        m_longestBlocked = 0;
        m_ticks = 0;
        Start(10);
    }
    void Notify() override {
        const Sample now = Now();
        m_longestBlocked = std::max(m_longestBlocked, Blocked(m_last, now));
        m_last = now;
        ++m_ticks;
    }
    int Ticks() const { return m_ticks; }
    // Read on the window thread, after the last tick.
    long LongestBlockedMs() const { return static_cast<long>(std::max(m_longestBlocked, Blocked(m_last, Now())) / 1000000); }

private:
    struct Sample {
        int64_t wallNs = 0;
        int64_t runNs = 0;
        int64_t queuedNs = 0;
        int64_t serverQueuedNs = 0;
        std::map<std::string, int64_t> othersQueuedNs;  // the program's other threads, by id
    };
    Sample Now() const {
        Sample s;
        s.wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
        // "time on the processor, time waiting on a run queue, slices", in ns
        std::ifstream stat("/proc/thread-self/schedstat");
        stat >> s.runNs >> s.queuedNs;
        if (m_xServer > 0) {
            int64_t serverRunNs = 0;
            std::ifstream server("/proc/" + std::to_string(m_xServer) + "/schedstat");
            server >> serverRunNs >> s.serverQueuedNs;
        }
        const std::string self = std::to_string(gettid());
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const std::string id = task.path().filename().string();
            if (id == self) continue;
            int64_t runNs = 0, queuedNs = 0;
            std::ifstream stat(task.path() / "schedstat");
            if (stat >> runNs >> queuedNs) s.othersQueuedNs[id] = queuedNs;
        }
        return s;
    }
    // The wait of the window thread that neither it nor the server nor
    // another thread of the program spent waiting for a processor (the
    // longest such wait of one of them, as the window thread waits for one
    // at a time).
    static int64_t Blocked(const Sample& from, const Sample& to) {
        int64_t othersQueued = to.serverQueuedNs - from.serverQueuedNs;
        for (const auto& [id, queuedNs] : to.othersQueuedNs) {
            const auto before = from.othersQueuedNs.find(id);
            othersQueued = std::max(othersQueued, queuedNs - (before == from.othersQueuedNs.end() ? 0 : before->second));
        }
        return (to.wallNs - from.wallNs) - (to.runNs - from.runNs) - (to.queuedNs - from.queuedNs) - othersQueued;
    }
    int m_xServer = 0;
    Sample m_last;
    int64_t m_longestBlocked = 0;
    int m_ticks = 0;
};

class Connecting : public testing::Test {
protected:
    void SetUp() override {
        GetProgrammSetup().SetConfirmDisconnect(0);
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kSilentPort), wxString::FromUTF8(instrument.Path().c_str()));
        RegWriteString(key, CPortNames::PortName(kMissingPort), dir.File("ttyGone"));
        docs = new CTalveroDocManager;
        GetLogger().Start();
    }
    void TearDown() override {
        clockRuns = false;
        if (ticker.joinable()) ticker.join();
        if (frame) frame->Destroy();
        Pump();
        devices.reset();
        delete docs;
        GetLogger().Stop();
        GetPortNames().SetSettings(nullptr);
        GetProgrammSetup().SetConfirmDisconnect(1);
    }

    CSerialADC* Add(int kind, int port) {
        CSerialADC* device = devices->AddDevice(kind);
        EXPECT_NE(device, nullptr) << kind;
        if (device) device->SetComPort(port);
        return device;
    }
    void Open() {
        frame = new CMainFrame(docs, *devices, dir.Str());
        frame->Show();
        Pump();
    }
    // The host's clock runs on, 10 ms per real millisecond.
    void RunTheClock() {
        clockRuns = true;
        ticker = std::thread([this] {
            while (clockRuns) {
                host.now += 10;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The connect button of a device as the toolbar has it.
    wxAuiToolBarItem* ConnectTool(int device) {
        return frame->GetDeviceToolBars()[static_cast<size_t>(device)]->FindTool(
            cmd::ToWx(cmd::ID_DEVICE_CONNECT + device));
    }
    void ClickConnect(int device) {
        wxAuiToolBar* bar = frame->GetDeviceToolBars()[static_cast<size_t>(device)];
        const wxRect rect = bar->GetToolRect(cmd::ToWx(cmd::ID_DEVICE_CONNECT + device));
        ASSERT_FALSE(rect.IsEmpty());
        ClickOn(bar, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    }
    // The label of the connect item of the device's menu, as it shows when opened.
    wxString ConnectItemLabel(int device) {
        std::unique_ptr<wxMenu> menu(devices->CreateDeviceMenu(device));
        menu->SetInvokingWindow(frame);
        menu->UpdateUI(frame);
        const wxString label = menu->FindItem(cmd::ToWx(cmd::ID_DEVICE_CONNECT + device))->GetItemLabel();
        menu->SetInvokingWindow(nullptr);
        return label;
    }
    // The connect button shows that picture (the same pixels at 16 x 16).
    bool ConnectShows(int device, const wxBitmapBundle& picture) {
        const wxImage shown = ConnectTool(device)->GetBitmapBundle().GetBitmap(wxSize(16, 16)).ConvertToImage();
        const wxImage expected = picture.GetBitmap(wxSize(16, 16)).ConvertToImage();
        return shown.IsOk() && expected.IsOk() && shown.GetSize() == expected.GetSize() &&
               std::equal(shown.GetData(), shown.GetData() + 16 * 16 * 3, expected.GetData());
    }
    std::vector<wxString> PromptTexts() const {
        std::vector<wxString> texts;
        for (const auto& p : prompts.Prompts()) texts.push_back(p.text);
        return texts;
    }
    wxString Log() { return cp1251::Decode(ReadText(GetLogger().GetPath())); }

    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CStandingClockHost host;
    CFakeInstrument instrument;
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<CDriverDevices> devices = std::make_unique<CDriverDevices>(&store);
    CMainFrame* frame = nullptr;
    std::atomic<bool> clockRuns{false};
    std::thread ticker;
};

TEST_F(Connecting, TheWindowKeepsWorkingWhileADeviceTriesAndCancelEndsTheAttempts) {
    struct Case {
        const char* name;
        int kind;
    };
    for (const Case& c : {Case{"the gas chromatograph", DeviceQuarlen}, Case{"the HT300", DeviceHT300},
                          Case{"the detector", DeviceEHD}}) {
        SCOPED_TRACE(c.name);
        devices = std::make_unique<CDriverDevices>(&store);
        Add(c.kind, kSilentPort);
        Open();
        prompts.Clear();
        CWindowWatchdog watchdog;
        watchdog.Watch();
        const int flushes = instrument.Flushes();

        ClickConnect(0);
        // The attempt clears the line and waits for the silent instrument
        // (the clock stands, so it would wait for ever) while the window
        // thread ticks on.
        ASSERT_TRUE(PumpUntil([&] { return instrument.Flushes() > flushes; }));
        const int ticks = watchdog.Ticks();
        ASSERT_TRUE(PumpUntil([&] { return watchdog.Ticks() >= ticks + 20; }));
        CSerialADC* device = devices->GetDevice(0);
        EXPECT_TRUE(device->IsConnecting());
        EXPECT_FALSE(ConnectTool(0)->GetState() & wxAUI_BUTTON_STATE_CHECKED);
        EXPECT_TRUE(ConnectShows(0, GetDeviceConnectingBitmap()));
        EXPECT_EQ(ConnectItemLabel(0), U("&Отменить подключение"));
        EXPECT_TRUE(ConnectTool(0)->GetShortHelp().StartsWith(U("Идёт подключение прибора 1")));

        // The same button cancels.
        ClickConnect(0);
        ASSERT_TRUE(PumpUntil([&] { return !device->IsConnecting(); }));
        Pump();
        EXPECT_LT(watchdog.LongestBlockedMs(), 100) << "the window thread stood blocked";
        watchdog.Stop();
        EXPECT_FALSE(device->IsConnected());
        EXPECT_FALSE(ConnectTool(0)->GetState() & wxAUI_BUTTON_STATE_CHECKED);
        EXPECT_TRUE(ConnectShows(0, GetToolBitmap(cmd::ID_DEVICE_CONNECT)));
        EXPECT_EQ(ConnectItemLabel(0), LoadStr(352));
        EXPECT_TRUE(prompts.Prompts().empty()) << "a cancel is no failure to report";
        const wxString log = Log();
        EXPECT_TRUE(log.Contains(U("~ Отмена подключения прибора 1")));
        EXPECT_TRUE(log.Contains(U("~ Подключение прибора 1 (") + devices->GetDeviceName(0) + U(") на COM4 отменено")));

        frame->Destroy();
        frame = nullptr;
        Pump();
    }
}

TEST_F(Connecting, TheHeadspaceSamplerAndTheValveControllerWithoutTheirInstrumentEndNotConnectedWithTheirMessage) {
    Add(DeviceQuarlen, kMissingPort);        // the sampler's host, never connected
    Add(DeviceVapron, kMissingPort);         // no port of its own
    Add(DeviceKranValco, kMissingPort);      // nothing behind the port's name
    Add(DeviceKranValco, kSilentPort);       // a port where nobody answers
    Open();
    RunTheClock();
    struct Case {
        int device;
        wxString message;
    };
    const Case cases[] = {
        {1, LoadStr(178) + U("\n\nПрибор 2 (ДРП-Вапрон Талверо). ") +
                U("Прибор Талверо ГХ-Кварлен не подключён. Подключите прибор Талверо ГХ-Кварлен (руки)")},
        {2, LoadStr(210)},
        {3, LoadStr(178) + U("\n\nПрибор 4 (Кран Валко). COM4 (") + wxString::FromUTF8(instrument.Path()) +
                U("): прибор не ответил: 3 попытки по 5 с, всего {wait} с. ") + LinkAdvice(LinkKind::Serial)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        prompts.Clear();
        frame->RunCommand(cmd::ID_DEVICE_CONNECT + c.device);
        CSerialADC* device = devices->GetDevice(c.device);
        ASSERT_TRUE(PumpUntil([&] { return !device->IsConnecting(); }));
        Pump();
        EXPECT_FALSE(device->IsConnected());
        wxString expected = c.message;
        if (c.device == 2) {
            // The port has no file: the message tells why it did not open.
            EXPECT_FALSE(device->GetPortFailure().empty());
            expected += "\n\n" + device->GetPortFailure();
        }
        if (expected.Contains("{wait}") && PromptTexts().size() == 1) {
            // The whole wait of the three attempts and their two pauses, as
            // long as the clock took.
            const wxString shown = PromptTexts()[0];
            const int at = shown.Find(U("всего "));
            const wxString wait = at == wxNOT_FOUND ? wxString() : shown.Mid(static_cast<size_t>(at) + 6).BeforeFirst(' ');
            double seconds = 0;
            EXPECT_TRUE(wait.ToCDouble(&seconds) && seconds >= 19) << shown;
            expected.Replace("{wait}", wait);
        }
        EXPECT_EQ(PromptTexts(), std::vector<wxString>{expected});
        EXPECT_FALSE(ConnectTool(c.device)->GetState() & wxAUI_BUTTON_STATE_CHECKED);
    }
    // The valve controller asked its first valve where it stands.
    EXPECT_NE(instrument.Received().find("CP\r"), std::string::npos);
}

TEST_F(Connecting, AFailureIsReportedOnceTheThreeAttemptsAreOverAndASuccessEndsThem) {
    auto* fake = static_cast<CFakeDevice*>(Add(DeviceDemo, 1));
    fake->GetChannel(2)->SetInUse(false);
    Open();
    RunTheClock();
    struct Case {
        std::deque<int> results;
        int attempts;
        std::vector<wxString> messages;
    };
    const Case cases[] = {
        {{ConnectPortNotOpened, ConnectPortNotOpened, ConnectPortNotOpened}, 3, {LoadStr(210)}},
        {{ConnectNoAnswer, ConnectNoAnswer, ConnectNoAnswer}, 3, {U("{no answer}")}},
        {{ConnectNoAnswer, ConnectOk}, 2, {}},
    };
    CConnectFailureReport noAnswer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempts);
        prompts.Clear();
        fake->results = c.results;
        fake->connectCalls = 0;
        fake->TakeAttemptTimes();
        frame->RunCommand(cmd::ID_DEVICE_CONNECT);
        ASSERT_TRUE(PumpUntil([&] { return !fake->IsConnecting(); }));
        Pump();  // the buttons' states follow when the window is idle
        EXPECT_EQ(fake->connectCalls.load(), c.attempts);
        // Two seconds of the host's clock pass between attempts.
        const std::vector<uint64_t> times = fake->TakeAttemptTimes();
        ASSERT_EQ(times.size(), static_cast<size_t>(c.attempts));
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 2000u) << i;
        std::vector<wxString> expected = c.messages;
        if (expected == std::vector<wxString>{U("{no answer}")}) {
            // The three attempts with the whole wait the message gave, at
            // least the time from the first attempt to the last.
            const wxString shown = PromptTexts().empty() ? wxString() : PromptTexts()[0];
            const int at = shown.Find(U("всего "));
            double seconds = 0;
            if (at != wxNOT_FOUND) shown.Mid(static_cast<size_t>(at) + 6).BeforeFirst(' ').ToCDouble(&seconds);
            const auto waited = static_cast<uint64_t>(std::llround(seconds * 1000));
            EXPECT_GE(waited + 50, times.back() - times.front()) << shown;  // told to a tenth
            noAnswer = ConnectFailureReport(*fake, ConnectNoAnswer, CConnectAttempts{3, waited});
            expected = {noAnswer.message};
        }
        EXPECT_EQ(PromptTexts(), expected);
        EXPECT_EQ(fake->IsConnected(), c.messages.empty());
        EXPECT_EQ(ConnectTool(0)->GetState() & wxAUI_BUTTON_STATE_CHECKED ? 1 : 0, c.messages.empty() ? 1 : 0);
    }
    const wxString log = Log();
    EXPECT_TRUE(log.Contains(U(". Подключение прибора 1 (Демо АЦП) на COM2 каналы:12-4")));
    EXPECT_TRUE(log.Contains(U("! Ошибка подключения прибора 1 (Демо АЦП) на COM2. Не удается открыть COM-порт.")));
    // A driver that tells nothing more: the place, the result's words with
    // the attempts and the whole wait, and what to check.
    EXPECT_TRUE(noAnswer.logLine.Contains(U("прибор не ответил; 3 попытки, всего "))) << noAnswer.logLine;
    EXPECT_TRUE(log.Contains(noAnswer.logLine + "\r\n"));
    EXPECT_TRUE(log.Contains(U("! Ошибка подключения прибора 1 (Демо АЦП). COM2 (")));
}

TEST_F(Connecting, ClosingWhileADeviceConnectsCancelsItAndThenCloses) {
    Add(DeviceEHD, kSilentPort);
    Open();
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == frame) destroyed = true;
        e.Skip();
    });
    const int flushes = instrument.Flushes();
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    // The attempt clears the line and waits for an answer.
    ASSERT_TRUE(PumpUntil([&] { return instrument.Flushes() > flushes; }));
    frame->Close();
    ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
    frame = nullptr;
    EXPECT_FALSE(devices->GetDevice(0)->IsConnecting());
    EXPECT_FALSE(devices->GetDevice(0)->IsConnected());
}

}  // namespace
