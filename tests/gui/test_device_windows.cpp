// The device windows in a real X display, driven by simulated input: the
// start window of a channel over the main window, the device list dialog and
// the device dialog, and the main road from adding a device to a saved run:
// the demo device, still set up after a restart, and the electrochemical and
// the spectrophotometric detectors on a pseudo-terminal with their settings
// windows; the HT300 autosampler, set up in its sheet, starting the demo
// device's run with its sample.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/VapronQuarlenHost.h"
#include "app/ui/DocTemplates.h"
#include "app/ui/InstrumentWindows.h"
#include "app/ui/MainFrame.h"
#include "app/ui/TalveroStatusBar.h"
#include "base/CommandIds.h"
#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/MainMenuIds.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/StartWindowState.h"
#include "devices/adc4/ADC4.h"
#include "devices/adc4/FakeBox.h"
#include "devices/adc4/ui/ADC4Settings.h"
#include "devices/demo/Dummy.h"
#include "devices/ehd/DetectorPlay.h"
#include "devices/ehd/EHD.h"
#include "devices/ehd/ui/DlgEHD.h"
#include "devices/ui/ADCConnectionDlg.h"
#include "devices/ui/ConnectionDlg.h"
#include "devices/ui/PortChoice.h"
#include "devices/ui/ProgramHost.h"
#include "devices/ui/StartingDlg.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDriverRig.h"
#include "gc/ui/DlgQuarlenDop.h"
#include "gc/ui/QuarlenSettingsSheet.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodPages.h"
#include "method/ui/MethodSheetDlg.h"
#include "base/Prompt.h"
#include "devices/zelto/Zelto.h"
#include "devices/zelto/ui/DlgZelto.h"
#include "gui/DeviceRoad.h"
#include "gui/Screenshot.h"
#include "gui/UiScript.h"
#include "method/ui/MethodBlockEditors.h"
#include "helpers/FakeDevices.h"
#include "helpers/FakeInstrument.h"
#include "helpers/FakeSerialMachine.h"
#include "helpers/KindScope.h"
#include "helpers/PtyPair.h"
#include "helpers/TestLog.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "helpers/ZeltoFrame.h"
#include "samplers/headspace/Vapron.h"
#include "samplers/headspace/ui/VapronSettings.h"
#include "samplers/ht/HtFrame.h"
#include "samplers/ht200/HT200.h"
#include "samplers/ht200/ui/HT200Settings.h"
#include "samplers/ht300/HT300.h"
#include "samplers/ht300/ui/HT300Settings.h"
#include "samplers/ht3100a/HT3100A.h"
#include "samplers/network/VxoSampler.h"
#include "samplers/network/ui/VxoSamplerSettings.h"
#include "helpers/LoopbackPeer.h"
#include "gui/TextFit.h"
#include "ui/GridCtrl.h"
#include "views/ui/ChildFrame.h"
#include "views/ui/TalveroView.h"

namespace {

// Takes the place of the host's sound player and appends the file path instead of playing it, so a
// test can compare the whole list of sounds. It holds a reference to the caller's vector, which
// therefore has to exist for as long as a channel may still play something.
class CSoundLog : public ISoundPlayer {
public:
    explicit CSoundLog(std::vector<wxString>& played) : m_played(played) {}
    void Play(const wxString& file) override { m_played.push_back(file); }

private:
    std::vector<wxString>& m_played;  // GUI thread only: the channels play on it here
};

// The program's acquisition host with a clock the test moves.
class CWindowHost : public CProgramAcquisitionHost {
public:
    using CProgramAcquisitionHost::CProgramAcquisitionHost;
    // Delays measured on this clock pass when a test or one of its threads adds to now, not with
    // real time. A start delay of 1.5 minutes, for example, is over after 90000 has been added,
    // however short the test itself was.
    uint64_t MonotonicMs() const override { return now; }
    // Atomic because CClockTicker's thread adds to it while the window thread and the device
    // threads read it through MonotonicMs(). It stands still until somebody adds to it, so a test
    // without a ticker controls elapsed time to the millisecond.
    std::atomic<uint64_t> now{5000000};
};

// The window host's clock as a test peer's clock: a thread moves it on.
class CWindowPeerClock : public CMovedPeerClock {
public:
    explicit CWindowPeerClock(CWindowHost& host) : m_host(host) {}
    uint64_t NowMs() const override { return m_host.now; }
    // The addition comes before Moved(), so whoever looks at the clock because of that call
    // already reads the new time. The time itself lives in the host: a simulated instrument and
    // the program's drivers share one value and cannot drift apart.
    void Advance(uint64_t ms) {
        m_host.now += ms;
        Moved();
    }

private:
    CWindowHost& m_host;
};

// Moves the clock on, 10 ms each real millisecond, while it lives.
class CClockTicker {
public:
    // The thread starts inside the initializer list and keeps a reference to the clock, so the
    // clock has to outlive the ticker: declare the ticker after it. Local objects go in reverse
    // order, which then stops the thread first.
    explicit CClockTicker(CWindowPeerClock& clock)
        : m_thread([this, &clock] {
              while (!m_stop) {
                  // A sleep lasts at least 1 ms, so the clock runs at most about ten times as fast
                  // as real time. A run of six seconds needs roughly 0.6 s of real time, and more
                  // on a loaded machine. No test may count on an exact rate.
                  clock.Advance(10);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    // The flag has to be set before the join, or the join would wait for a loop that does not end.
    // The join cannot be left out either: destroying a std::thread that is still joinable
    // terminates the program.
    ~CClockTicker() {
        m_stop = true;
        m_thread.join();
    }
    // The thread's lambda holds this ticker's address and reads m_stop through it, so a copy at
    // another address could not control the running thread.
    CClockTicker(const CClockTicker&) = delete;
    CClockTicker& operator=(const CClockTicker&) = delete;

private:
    // Declared before m_thread on purpose: members are initialized in the order of their
    // declaration, and the thread reads this flag as soon as it starts. Swapping the two lines
    // would let the loop read a flag that has not been set up yet.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Test devices (four real channels, settable state) of two kinds: the demo
// device's and the detector's, which the fixture registers as a kind with a
// driver.
class CWindowDevices : public CADCManager {
public:
    using CADCManager::CADCManager;
    // One class serves both kinds, so the kind has to be written into the device after it is made.
    // Any other number gives null, which means this manager cannot make the program's real
    // drivers; tests that need those work over another manager.
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        if (kind != DeviceDemo && kind != DeviceEHD) return nullptr;
        auto device = std::make_unique<CTestDevice>();
        device->kind = kind;
        return device;
    }
};

// SetUp() prepares the settings, two methods and the logs, but opens no main window. A test calls
// Open() itself, usually after it has added its devices. A test that needs another device manager
// puts it into devices before Open(), because the window is built over the manager it finds there.
class DeviceWindows : public DeviceRoadTest<CWindowHost> {
protected:
    void SetUp() override {
        // The base class goes first, because host, store and m_dir, which the lines below use, are
        // its members.
        DeviceRoadTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        o.SetProcessor(ProgrammSetup::kMaxProcessor);  // the start window looks every 102 ms
        o.UseSound = 1;
        // The numbers are the length of the run in minutes and the points per second: 0.1 min is 6
        // s, and at 10 points a second that makes 60 intervals. The checks of saved runs below
        // therefore expect 61 points, or 244 bytes of 4-byte values.
        WriteRateMethod("Быстрый", 0.1f, 10.0f);
        // The same run with a start delay of 1.5 minutes. The countdown test reads it back from
        // the start window as 1.50 and lets it pass in two steps of 30000 and 60000 ms on the
        // host's clock.
        WriteRateMethod("Пауза", 0.1f, 10.0f, 1.5f);
        host->SetSoundPlayer(std::make_unique<CSoundLog>(sounds));
        // Keeps the message and drops the other two arguments. The lock allows the transport to be
        // called away from the window thread; readers go through Broadcasts(), which takes the
        // same lock.
        host->SetBroadcastTransport([this](RemoteMessage message, uint32_t, int32_t) {
            std::lock_guard<std::mutex> lock(m_broadcastLock);
            broadcasts.push_back(message);
        });
        devices = std::make_unique<CWindowDevices>(&store);
    }

    // The method chooser of the main window answers with chosenMethod.
    void Opened() override {
        // chosenMethod is read at the moment the command asks, not when the chooser is installed,
        // so a test picks the method by setting the member just before it runs the command.
        // Returning true stands for a user who confirmed the choice, so no dialog has to be
        // answered.
        frame->GetDeviceCommands().SetMethodChooser([this](CADCChannel&, CRunChoice& choice) {
            choice.method = chosenMethod;
            choice.loadDevSettings = false;
            return true;
        });
    }
    // The cast is not checked. It holds while devices is a CWindowDevices, whose devices are
    // CTestDevice objects; after a test has put another manager in place, use GetDevice() with a
    // dynamic_cast instead.
    CTestDevice* Device(int d) const { return static_cast<CTestDevice*>(devices->GetDevice(d)); }
    // Connected, and its connecting (away from the window thread) is over.
    static bool Connected(const CSerialADC* device) { return device->IsConnected() && !device->IsConnecting(); }
    // Valid under the same condition as Device(). The manager owns the device; the returned
    // pointer stays good when the list is reordered, and the tests use this to follow one device
    // through moves and removals of its neighbours.
    CTestDevice* AddNamed(const char* name) {
        auto* device = static_cast<CTestDevice*>(devices->AddDevice(DeviceDemo));
        device->SetName(U(name));
        return device;
    }
    // The start window of the channel, or null.
    static CStartingDlg* StartWindow(const CADCChannel* channel) {
        // Compares the channel because several start windows can be open at once. Windows already
        // being deleted are skipped: wx destroys a top-level window some time after it was told to
        // go and keeps it in this list until then, so a closed window would otherwise still be
        // found.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CStartingDlg*>(w);
                dlg && dlg->GetChannel() == channel && !dlg->IsBeingDeleted())
                return dlg;
        return nullptr;
    }
    // The control must exist in the dialog, as the result of FindWindow is used without a check.
    // GetLabelText() returns the label without its mnemonic marks, so the tests compare the text a
    // user sees.
    static wxString Text(wxWindow* dialog, int id) {
        return wxStaticCast(dialog->FindWindow(id), wxStaticText)->GetLabelText();
    }
    // Reads the control's own flag, not whether it can be seen on the screen; a button hidden by
    // the dialog gives false even though the dialog itself is shown. Like Text(), it needs an id
    // the dialog has.
    static bool Shown(wxWindow* dialog, int id) { return dialog->FindWindow(id)->IsShown(); }
    static bool Enabled(wxWindow* dialog, int id) { return dialog->FindWindow(id)->IsEnabled(); }
    // Runs the method on the channel through its toolbar command; its start window.
    CStartingDlg* RunMethod(CADCChannel* channel, const char* method = "Быстрый") {
        // Goes in before the command, because the chooser installed in Opened() reads it while the
        // command runs.
        chosenMethod = U(method);
        // Command numbers of channels are a base plus the channel's number across all devices,
        // with a stride of 8 per device. The toolbar tests show it: channel 1 of device 1 has
        // 40100, channel 1 of device 2 has 40108.
        frame->RunCommand(cmd::ID_CHANNEL_RUN_METHOD +
                          GlobalChannel(channel->GetDevice()->GetDeviceIndex(), channel->GetIndex()));
        // The start window appears as a result of handled events, so a few rounds are pumped
        // before it is looked for. If it has not come by then, the result is null, and the caller
        // has to check that.
        Pump(4);
        return StartWindow(channel);
    }
    // Stops the channel's run and lets its window take it.
    void StopAndHandOver(CADCChannel* channel) {
        frame->RunCommand(cmd::ID_CHANNEL_STOP +
                          GlobalChannel(channel->GetDevice()->GetDeviceIndex(), channel->GetIndex()));
        // The channel lets go of its document while events are handled, not inside the stop
        // command, so the helper pumps until it has done so. A test that looked for the result at
        // once, or started the channel again, could still meet the old run.
        EXPECT_TRUE(PumpUntil([&] { return !channel->HasDocument(); }));
    }
    // Returns a copy made under the lock, so the caller can go through it while further messages
    // may still arrive.
    std::vector<RemoteMessage> Broadcasts() {
        std::lock_guard<std::mutex> lock(m_broadcastLock);
        return broadcasts;
    }
    // Drops what earlier steps produced, so that a later check for silence speaks about the next
    // step alone. The lock is needed for broadcasts; sounds belongs to the window thread, on which
    // this is called.
    void ClearAnnouncements() {
        std::lock_guard<std::mutex> lock(m_broadcastLock);
        broadcasts.clear();
        sounds.clear();
    }
    // The device toolbar buttons of the main window, by device.
    std::vector<std::vector<int>> ToolBarCommands() const {
        // The outer list follows the order of the toolbars, one for each device in use here, and
        // the inner one the order of the buttons. An expected row such as 40000, 40010, 40100 thus
        // checks the position of a button as well as its presence.
        std::vector<std::vector<int>> all;
        for (wxAuiToolBar* bar : frame->GetDeviceToolBars()) {
            all.emplace_back();
            for (size_t i = 0; i < bar->GetToolCount(); ++i) {
                // wx holds the tool under its own id, so the id is translated back to the
                // program's command number first. Tools with a smaller number than the first
                // device command are left out of the result.
                const int id = cmd::FromWxCommand(bar->FindToolByIndex(static_cast<int>(i))->GetId());
                if (id >= cmd::ID_DEVICE_CONNECT) all.back().push_back(id);
            }
        }
        return all;
    }
    // The labels of the "Приборы" menu from the device entries on, and of each device's submenus.
    std::vector<wxString> DeviceMenuLabels() const {
        // Menu and item positions are fixed numbers: the third menu of the bar, and in it the
        // entries after the first two. Adding a menu before it, or another fixed entry at its top,
        // moves the devices and has to be followed here.
        wxMenu* menu = frame->GetMenuBar()->GetMenu(2);
        std::vector<wxString> labels;
        for (size_t i = 2; i < menu->GetMenuItemCount(); ++i) {
            wxMenuItem* item = menu->FindItemByPosition(i);
            labels.push_back(item->GetItemLabelText());
            // Inside a device's submenu just the entries that open a further submenu are listed,
            // and these are the channels. They get two leading spaces, so a flat list still shows
            // which device a channel belongs to.
            if (wxMenu* sub = item->GetSubMenu())
                for (size_t k = 0; k < sub->GetMenuItemCount(); ++k)
                    if (sub->FindItemByPosition(k)->GetSubMenu())
                        labels.push_back("  " + sub->FindItemByPosition(k)->GetItemLabelText());
        }
        return labels;
    }
    // Selects the row of the device list dialog's list by a click.
    static wxListCtrl* DeviceList(CConnectionDlg* dialog) {
        return wxStaticCast(dialog->FindWindow(CConnectionDlg::IDC_DEVICES), wxListCtrl);
    }
    // The device list dialog is shown with its rows in place.
    static bool RowsInPlace(CConnectionDlg* dialog) { return dialog && IsInPlace(ListRowsArea(DeviceList(dialog))); }
    // With twice set it is a double click, which opens the device dialog for that row; a single
    // click selects the row. The click is real pointer input, so callers first wait for
    // RowsInPlace().
    static void ClickRow(CConnectionDlg* dialog, int row, bool twice = false) {
        ClickOn(DeviceList(dialog), ListRowPoint(DeviceList(dialog), row, 60), twice);
    }
    // Clicks the mark of a row of a sampler sheet's list (x 10).
    static void ClickMark(wxListCtrl* list, int row) { ClickOn(list, ListRowPoint(list, row, 10)); }
    static void ClickTab(wxBookCtrlBase* book, int page) {
        wxUIActionSimulator sim;
        // The move has to come before the click, as the simulated click goes to wherever the
        // pointer is. The page is not switched when this returns; scripts wait for the book's
        // selection in their next step.
        sim.MouseMove(TabPoint(book, page));
        sim.MouseClick();
    }

    CRunOptionsScope runOptions;
    // Lasts as long as the fixture, so the kind lists of the dialogs offer a detector whose
    // factory makes a CTestDevice. The detector's own test registers the real driver for the same
    // number with a scope of its own inside the test.
    CKindScope detectorKind{{DeviceEHD, wxString::FromUTF8("ЭХД+КД"), true, [] {
                                 auto device = std::make_unique<CTestDevice>();
                                 device->kind = DeviceEHD;
                                 return device;
                             }}};
    wxString chosenMethod = U("Быстрый");
    std::vector<wxString> sounds;
    std::vector<RemoteMessage> broadcasts;

private:
    std::mutex m_broadcastLock;
};

// ---- The start window ---------------------------------------------------------------

TEST_F(DeviceWindows, TheStartWindowFollowsTheDeviceAndCancelDropsTheRunQuietly) {
    CTestDevice* device = AddNamed("Стенд");
    // Connected before the window opens, so the run command finds a device that can start.
    device->Connect();
    Open();
    CADCChannel* channel = device->GetChannel(0);
    CStartingDlg* window = RunMethod(channel);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(channel->IsWaitingForStart());
    EXPECT_EQ(window->GetParent(), frame);
    EXPECT_EQ(window->GetTitle(), U("Запуск, прибор 1 (Демо АЦП)"));
    EXPECT_EQ(Text(window, kChannelText), U("Канал 1   Детектор: P0   Метод: Быстрый"));
    // State 5, no delay: ready.
    EXPECT_EQ(window->GetIconId(), kReadyIcon);
    // The three buttons share one place in the user's road: with the device ready the start is
    // offered, and preparing or leaving the economy mode is not. The later steps of the test check
    // the same exclusion for the other two states.
    EXPECT_TRUE(Shown(window, wxID_OK));
    EXPECT_FALSE(Shown(window, kPrepareButton));
    EXPECT_FALSE(Shown(window, kLeaveEconomyButton));
    EXPECT_EQ(Text(window, kStateText), U("Прибор готов к записи\r\n"));
    EXPECT_EQ(wxStaticCast(window->FindWindow(wxID_OK), wxButton)->GetLabel(), U("Начать запись"));

    // State 6 without a start during the analysis: prepare.
    device->state = StateAnalysis;
    ASSERT_TRUE(PumpUntil([&] { return Shown(window, kPrepareButton); }));
    EXPECT_FALSE(Shown(window, wxID_OK));
    EXPECT_EQ(window->GetIconId(), kNotReadyIcon);
    ASSERT_TRUE(ClickInPlace(window->FindWindow(kPrepareButton)));
    // The click is simulated input and is handled later, so the counter is awaited. Expecting
    // exactly 1 also shows that the button did not prepare the device twice.
    ASSERT_TRUE(PumpUntil([&] { return device->preparations == 1; }));
    EXPECT_EQ(device->applied, 2);  // at the start of the wait, and now
    EXPECT_TRUE(window->IsShown());

    // Gas economy: the button takes the device out of it; the next tick shows "prepare".
    device->state = StateGasEconomy;
    // With the state changed from analysis to gas economy, the window has to swap one button for
    // another within its regular look; the hidden "prepare" button is checked in the next line.
    ASSERT_TRUE(PumpUntil([&] { return Shown(window, kLeaveEconomyButton); }));
    EXPECT_FALSE(Shown(window, kPrepareButton));
    ASSERT_TRUE(ClickInPlace(window->FindWindow(kLeaveEconomyButton)));
    // The device itself moves on to the state after the economy mode when the button asks it to;
    // the test does not set it. The window then has to find the new state by its own look and
    // offer the preparation again.
    ASSERT_TRUE(PumpUntil([&] { return device->state == StateAfterGasEconomy; }));
    ASSERT_TRUE(PumpUntil([&] { return Shown(window, kPrepareButton); }));
    EXPECT_FALSE(Shown(window, kLeaveEconomyButton));

    // A device that cannot offer the view of its channel leaves the button visible but disabled,
    // unlike the three buttons above, which are hidden.
    device->viewChannel = false;
    ASSERT_TRUE(PumpUntil([&] { return !Enabled(window, kViewChannelButton); }));

    // Cancel: the prepared chromatogram goes, without a sound or an announcement.
    ClearAnnouncements();
    // The logs were emptied just before this click, so the checks for no sound and no broadcast
    // below cover the cancel alone and not the run's preparation.
    ASSERT_TRUE(ClickInPlace(window->FindWindow(wxID_CANCEL)));
    ASSERT_TRUE(PumpUntil([&] { return !channel->IsWaitingForStart(); }));
    // One more round after the wait has ended: the closed window and anything sent late get their
    // chance before the test checks that there is nothing.
    Pump();
    EXPECT_EQ(StartWindow(channel), nullptr);
    EXPECT_FALSE(channel->HasDocument());
    EXPECT_FALSE(channel->IsRecording());
    // The cancel reaches the device as one deferred start. Together with the empty document list
    // it shows that the wait was given up on both sides.
    EXPECT_EQ(device->deferred, 1);
    EXPECT_TRUE(Broadcasts().empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(docs->GetDocumentsVector().empty());
}

TEST_F(DeviceWindows, TheStartButtonsRecordWithOrWithoutTheDeviceOrLeaveTheStartToIt) {
    CTestDevice* device = AddNamed("Стенд");
    device->Connect();
    Open();
    // "Начать запись": the device is commanded.
    CADCChannel* first = device->GetChannel(0);
    // The device stays in its default ready state, so the start button can be clicked as soon as
    // the window is there. started counts the commands the device received and is compared again
    // after the other two channels.
    ASSERT_TRUE(ClickInPlace(RunMethod(first)->FindWindow(wxID_OK)));
    ASSERT_TRUE(PumpUntil([&] { return first->IsRecording(); }));
    EXPECT_EQ(device->started, 1);
    EXPECT_EQ(sounds, std::vector<wxString>{m_dir.Str() + "/Sound/start.wav"});
    // "Просмотр канала": recording on this side only.
    CADCChannel* second = device->GetChannel(1);
    // The second road records without a command to the device, which is why started still has to
    // be 1 after it, the count left by the first channel.
    ASSERT_TRUE(ClickInPlace(RunMethod(second)->FindWindow(kViewChannelButton)));
    ASSERT_TRUE(PumpUntil([&] { return second->IsRecording(); }));
    EXPECT_EQ(device->started, 1);
    // A device that takes the start over: no recording, the start deferred to it.
    device->beforeStart = false;
    CADCChannel* third = device->GetChannel(2);
    ASSERT_TRUE(ClickInPlace(RunMethod(third)->FindWindow(wxID_OK)));
    // What is awaited is the end of the wait, not a recording: here the start window closes and
    // the channel stays idle, without a document. The deferred counter tells this outcome from a
    // plain failure to start.
    ASSERT_TRUE(PumpUntil([&] { return !third->IsWaitingForStart(); }));
    EXPECT_FALSE(third->IsRecording());
    EXPECT_FALSE(third->HasDocument());
    EXPECT_EQ(device->deferred, 1);
    EXPECT_EQ(device->started, 1);
    // Two channels are still recording and hold their documents. The third one needs no stop, as
    // it never got a run.
    StopAndHandOver(first);
    StopAndHandOver(second);
}

TEST_F(DeviceWindows, TheStartDelayCountsDownInTheStartWindow) {
    CTestDevice* device = AddNamed("Стенд");
    device->Connect();
    Open();
    CADCChannel* channel = device->GetChannel(3);
    // The method is put on the channel directly, so the record command of the next line can start
    // it without a start window. The command number is the base plus 3, as this is channel 4 of
    // device 1.
    channel->SetMethod(U("Пауза"), wxString(), 1, false);
    frame->RunCommand(cmd::ID_CHANNEL_RECORD + 3);
    ASSERT_TRUE(channel->IsRecording());
    StopAndHandOver(channel);
    // The first recording has been stopped and a second run is asked for. The host's clock has not
    // moved since, so the window shows the whole 1.50 minutes regardless of how long these steps
    // took in real time.
    CStartingDlg* window = RunMethod(channel, "Пауза");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(window, kStateText), U("Задержка перед запуском канала 1.50 мин"));
    EXPECT_FALSE(Shown(window, wxID_OK));
    EXPECT_EQ(window->GetIconId(), kNotReadyIcon);
    // Half a minute on the host's clock: 1.50 less 0.50 leaves 1.00, which the window shows at its
    // next look.
    host->now += 30000;
    ASSERT_TRUE(PumpUntil([&] { return Text(window, kStateText) == U("Задержка перед запуском канала 1.00 мин"); }));
    // The remaining 60000 ms bring the delay to its end exactly. The start button, hidden during
    // the countdown, appears with the ready text.
    host->now += 60000;
    ASSERT_TRUE(PumpUntil([&] { return Shown(window, wxID_OK); }));
    EXPECT_EQ(Text(window, kStateText), U("Прибор готов к записи\r\n"));
    ASSERT_TRUE(ClickInPlace(window->FindWindow(wxID_CANCEL)));
    ASSERT_TRUE(PumpUntil([&] { return !channel->IsWaitingForStart(); }));
}

TEST_F(DeviceWindows, StartWindowsCascadeAndTheDeviceCanPressOk) {
    for (int d = 0; d < 2; ++d) AddNamed("Стенд")->Connect();
    const wxRect place(60, 50, 700, 340);  // three places, then the first again
    Open(place);
    // Read back from the frame instead of taken from place, because a window manager may put the
    // frame elsewhere or give it another size. The expected corners below follow the real
    // rectangle.
    const wxRect main = frame->GetScreenRect();
    std::vector<wxPoint> corners;
    std::vector<CADCChannel*> channels;
    for (int g = 0; g < 7; ++g) {
        // Seven windows over two devices of four channels: numbers 0 to 3 fall on the first device
        // and 4 to 6 on the second, so number 4 is channel 1 of device 2.
        CADCChannel* channel = devices->GetDevice(g / 4)->GetChannel(g % 4);
        CStartingDlg* window = RunMethod(channel);
        ASSERT_NE(window, nullptr) << g;
        channels.push_back(channel);
        corners.push_back(window->GetScreenPosition());
    }
    // Each one 20 pixels lower and further right; back at the first place
    // when the next would come within 200 pixels of the frame's bottom.
    int restarts = 0;
    for (size_t i = 1; i < corners.size(); ++i) {
        const wxPoint next = corners[i - 1] + wxPoint(20, 20);
        // With a frame height of 340 the lowest allowed corner is 140 below the frame's top. The
        // windows stand at 100, 120 and 140; the next would be at 160, so it returns to 100 down
        // and 10 to the right.
        if (next.y > main.y + main.height - 200) {
            EXPECT_EQ(corners[i], wxPoint(main.x + 10, main.y + 100)) << i;
            ++restarts;
        } else {
            EXPECT_EQ(corners[i], next) << i;
        }
    }
    // At a height of exactly 340 the fourth and the seventh window return to the first place. The
    // check asks for one restart at least, so it still holds if the frame came out somewhat
    // higher, but fails if the branch was not reached at all.
    EXPECT_GE(restarts, 1);

    // The device confirms the start of the fifth channel from its own thread.
    std::thread driver([&] { channels[4]->ConfirmStart(); });
    driver.join();
    ASSERT_TRUE(PumpUntil([&] { return channels[4]->IsRecording(); }));
    EXPECT_EQ(StartWindow(channels[4]), nullptr);
    // The confirmation of one channel must close that channel's window and leave its neighbours
    // waiting.
    EXPECT_NE(StartWindow(channels[3]), nullptr);
    StopAndHandOver(channels[4]);
}

// ---- The device dialog and the device list dialog -----------------------------------

TEST_F(DeviceWindows, TheDeviceDialogOffersTheSystemsPortsAndKeepsAnUntouchedOne) {
    CPtyPair com1, com3, com10;
    // The stored ports are pseudo-terminals, so the list of the dialog does not depend on the
    // serial hardware of the machine that runs the test.
    StorePort("COM1", com1.Path());
    StorePort("COM3", com3.Path());
    StorePort("COM10", com10.Path());
    CTestDevice* device = AddNamed("Стенд");
    // Port numbers are zero-based in the code and one-based in the names: 5 is COM6, for which no
    // port was stored.
    device->SetComPort(5);
    Open();
    std::vector<wxString> entries, kinds;
    std::vector<int> ports, kindIds;
    // Starts with a value that is neither an entry's index nor wxNOT_FOUND, and kindEnabled starts
    // with the opposite of what is expected. If the script step did not run, the checks after it
    // would fail instead of passing on the defaults.
    int selected = -2;
    bool kindEnabled = true;
    CUiScript script;
    // A script is a list of steps, each with a condition to wait for, an action, and a name. It
    // runs while the modal dialog is open and the calling line below is still blocked, so the
    // steps collect values and much of the comparing is done afterwards.
    script
        .Then([] { return FindShown<CADCConnectionDlg>() != nullptr; },
              [&] {
                  auto* dialog = FindShown<CADCConnectionDlg>();
                  auto* choice = wxStaticCast(dialog->FindWindow(CADCConnectionDlg::IDC_PORT), CPortChoice);
                  for (unsigned i = 0; i < choice->GetCount(); ++i) entries.push_back(choice->GetString(i));
                  // The dialog keeps the port numbers beside the texts. They are read here because
                  // the dialog no longer exists once ChangeDevice() has returned.
                  ports = dialog->GetEntryPorts();
                  selected = choice->GetSelection();
                  auto* kindChoice = wxStaticCast(dialog->FindWindow(CADCConnectionDlg::IDC_KIND), wxChoice);
                  for (unsigned i = 0; i < kindChoice->GetCount(); ++i) kinds.push_back(kindChoice->GetString(i));
                  kindIds = dialog->GetEntryKinds();
                  EXPECT_EQ(kindChoice->GetStringSelection(), U("Демо АЦП"));
                  kindEnabled = Enabled(dialog, CADCConnectionDlg::IDC_KIND);
                  EXPECT_EQ(dialog->GetTitle(), U("Подключение прибора 1"));
                  Focus(dialog, CADCConnectionDlg::IDC_DOP_PARAM);
              },
              "the device dialog")
        .Then([] { return HasFocus(FindShown<CADCConnectionDlg>(), CADCConnectionDlg::IDC_DOP_PARAM); },
              [] { wxUIActionSimulator().Text("12345678901234567890"); }, "typing")
        .Then(
            [] {
                auto* text = FindShown<CADCConnectionDlg>()->FindWindow(CADCConnectionDlg::IDC_DOP_PARAM);
                // Twenty digits are typed and the step waits for fifteen. Waiting for twenty could
                // last for ever if the field stops taking characters at its limit; the final check
                // shows that the device ends up with the first fifteen.
                return wxStaticCast(text, wxTextCtrl)->GetValue().length() >= 15;
            },
            [] { ClickOn(FindShown<CADCConnectionDlg>()->FindWindow(wxID_OK)); }, "OK");
    int result = 0;
    // Blocks until the dialog is closed by the script. The index 0 names the device to change, and
    // the result is the button's value, IDOK.
    script.Run([&] { result = devices->ChangeDevice(false, 0, frame); });
    const auto entry = [](const char* name, const CPtyPair& pty) { return name + U(" — ") + pty.Path(); };
    // The system has no COM6: the device's port is shown as absent, in its place.
    EXPECT_EQ(entries, (std::vector<wxString>{entry("COM1", com1), entry("COM3", com3),
                                              U("COM6 — не подключён: /dev/ttyS5"), entry("COM10", com10)}));
    // The numbers behind the entries are zero-based and ascending: COM1, COM3, the absent COM6 and
    // COM10 give 0, 2, 5 and 9. Sorting by the text would put COM10 ahead of COM3. The absent port
    // is the third entry, hence the selection 2.
    EXPECT_EQ(ports, (std::vector<int>{0, 2, 5, 9}));
    EXPECT_EQ(selected, 2);
    // The kinds with a driver (the ADC boxes, the demo device, the test's
    // detector and the program's other drivers), no other, by their numbers.
    std::vector<wxString> registered;
    // The expected names are taken from the registry instead of being written out, so a newly
    // registered kind does not break the comparison. The loop further down still names the kinds
    // that must be among them.
    for (int kind : GetDeviceKinds().GetKinds()) registered.push_back(GetDeviceKinds().GetName(kind));
    EXPECT_EQ(kindIds, GetDeviceKinds().GetKinds());
    EXPECT_EQ(kinds, registered);
    for (int kind : {DeviceBramol, DeviceKdAdc, DeviceDemo, DeviceEHD, DeviceTolvik, DeviceFluorat, DeviceZelto})
        EXPECT_NE(std::find(kindIds.begin(), kindIds.end(), kind), kindIds.end()) << kind;
    EXPECT_FALSE(kindEnabled);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(devices->GetDevice(0), device);
    // The user confirmed without touching the port list, so the number stays 5 although the system
    // has no such port. Dropping an absent port here would lose the setting whenever an adapter
    // happens to be unplugged.
    EXPECT_EQ(device->GetComPort(), 5);
    EXPECT_EQ(device->GetDopParam(), "123456789012345");
}

TEST_F(DeviceWindows, TheDeviceDialogNamesEachAdapterAndTheChosenOneKeepsItsNumber) {
    // Two adapters of one model, told apart by their serial numbers.
    CFakeSerialMachine machine(m_dir);
    // The two adapters differ in nothing a user could see but the serial number, so the entries of
    // the list have to carry it.
    auto& gc = machine.Make("FTDI", "FT232R USB UART", "GC000001", 1);
    auto& sampler = machine.Make("FTDI", "FT232R USB UART", "AS000002", 2);
    machine.Plug(gc, "ttyUSB0");
    machine.Plug(sampler, "ttyUSB1");
    machine.Use(GetPortNames());
    CTestDevice* device = AddNamed("Автосамплер");
    // 32 stands for COM33. On this simulated machine ttyUSB0 is listed as COM33 and ttyUSB1 as
    // COM34, so the device starts out on the chromatograph's adapter although its name says
    // autosampler.
    device->SetComPort(32);
    Open();
    const wxString gcEntry = U("COM33 — ") + machine.Device("ttyUSB0") + U(": FTDI FT232R USB UART, серийный № GC000001");
    const wxString samplerEntry =
        U("COM34 — ") + machine.Device("ttyUSB1") + U(": FTDI FT232R USB UART, серийный № AS000002");
    // Looks the control up anew at each use: it exists just while the dialog is open, and the
    // script's steps run at different moments of that time.
    auto port = [] { return wxStaticCast(FindShown<CADCConnectionDlg>()->FindWindow(CADCConnectionDlg::IDC_PORT), CPortChoice); };
    std::vector<wxString> entries;
    wxString shown;
    int shownWidth = 0, roomWidth = 0;
    CUiScript script;
    script
        .Then([] { return FindShown<CADCConnectionDlg>() != nullptr; },
              [&] {
                  for (unsigned i = 0; i < port()->GetCount(); ++i) entries.push_back(port()->GetString(i));
                  shown = port()->GetStringSelection();
                  Focus(FindShown<CADCConnectionDlg>(), CADCConnectionDlg::IDC_PORT);
              },
              "the device dialog")
        .Then([&] { return HasFocus(FindShown<CADCConnectionDlg>(), CADCConnectionDlg::IDC_PORT); },
              [&] { wxUIActionSimulator().Select(samplerEntry); }, "the sampler's adapter")
        .Then([&] { return port()->GetStringSelection() == samplerEntry; },
              [&] {
                  // The entry shown fits its box.
                  shownWidth = textfit::TextWidth(port(), samplerEntry, port()->GetFont());
                  roomWidth = port()->GetSize().x;
                  ClickOn(FindShown<CADCConnectionDlg>()->FindWindow(wxID_OK));
              },
              "OK");
    int result = 0;
    script.Run([&] { result = devices->ChangeDevice(false, 0, frame); });
    EXPECT_EQ(entries, (std::vector<wxString>{gcEntry, samplerEntry}));
    EXPECT_EQ(shown, gcEntry);
    EXPECT_LT(shownWidth, roomWidth);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(device->GetComPort(), 33);
    // The chosen number now stays with the sampler's adapter.
    EXPECT_EQ(GetPortNames().GetPath(33), machine.ById(sampler));
    EXPECT_EQ(GetPortNames().GetPath(32), machine.Device("ttyUSB0"));
}

// A chosen adapter whose file the settings cannot keep is named in the work
// log, its device file too when it has no stable name and its number no
// default file.
TEST_F(DeviceWindows, AChosenAdapterTheSettingsCannotKeepIsNamedInTheLog) {
    CFakeSerialMachine machine(m_dir);
    auto& late = machine.Make("Prolific Technology Inc.", "USB-Serial Controller", "", 1);
    machine.Plug(late, "ttyUSB0");
    // Without the names by identity and by path, the device file ttyUSB0 is all that is left to
    // refer to the adapter.
    std::filesystem::remove(machine.ById(late).utf8_string());
    std::filesystem::remove(machine.ByPath(late).utf8_string());
    // Settings under a plain file: they take values but cannot be written.
    std::ofstream((m_dir.Path() / "plain").string()) << "x";
    CSettingsStore broken(m_dir.File("plain/user.conf"), true);
    {
        // COM33, the adapter's own number, is kept for another one.
        CRegKey key;
        // The key lives in a block of its own, so it is closed before the port names start to work
        // with these settings.
        ASSERT_TRUE(key.Create(broken, CPortNames::kPortsKey));
        RegWriteString(key, "COM33", m_dir.File("gone"));
    }
    // The port names keep a pointer to these settings, not a copy. The object is local to the
    // test, so the fixture's own settings have to be put back before the function ends.
    GetPortNames().SetSettings(&broken);
    machine.Use(GetPortNames());
    GetLogger().Start();
    Open();
    // The frame is the parent and destroys the control, so the test does not delete it.
    auto* choice = new CPortChoice(frame, wxID_ANY);
    ASSERT_TRUE(choice->Fill());
    // 64 is COM65. COM33, which belongs to ttyUSB0 by default, is taken by another file in the
    // stored settings, so the adapter shows up under a different number.
    EXPECT_NE(choice->EntryOf(64), wxNOT_FOUND);
    choice->KeepAdapter(64);
    // The log file is written in code page 1251, so it is decoded before the search; the expected
    // text is UTF-8.
    const std::string log = cp1251::Decode(ReadText(GetLogger().GetPath())).utf8_string();
    GetLogger().Stop();
    // Has to happen before broken goes out of scope, because the port names would otherwise keep
    // the address of a destroyed object.
    GetPortNames().SetSettings(&store);
    EXPECT_NE(log.find("! Не удалось сохранить файл порта COM65 (" + machine.Device("ttyUSB0").utf8_string() +
                       ") в настройках"),
              std::string::npos)
        << log;
}

TEST_F(DeviceWindows, TheListDialogMovesADeviceWithItsChannelsAndTheWindowFollowsTheChecks) {
    AddNamed("Первый");
    CTestDevice* moved = AddNamed("Второй");
    AddNamed("Третий");
    // Gives the moved device something of its own: its fourth channel is off, so the test can tell
    // whether the channels travelled with the device or stayed with the place in the list.
    moved->GetChannel(3)->SetInUse(false);
    Open();
    CConnectionDlg* dialog = nullptr;
    // Reads dialog when it is called. The pointer is null here and gets its value in the condition
    // of the first step, so this may be used from that step on.
    auto checks = [&] { return wxStaticCast(dialog->FindWindow(CConnectionDlg::IDC_CHANNELS), wxCheckListBox); };
    std::vector<bool> shownChecks;
    CUiScript script;
    script
        .Then([&] { return RowsInPlace(dialog = FindShown<CConnectionDlg>()); }, [&] { ClickRow(dialog, 1); }, "row 2")
        .Then([&] { return dialog->GetSelectedDevice() == 1; },
              [&] { ClickOn(dialog->FindWindow(CConnectionDlg::IDC_UP)); }, "up")
        .Then([&] { return devices->GetDevice(0) == moved; },
              [&] {
                  // The selection goes along with the device, not with the row: after the move up
                  // it is row 0, both in the dialog's own record and in the list control.
                  EXPECT_EQ(dialog->GetSelectedDevice(), 0);
                  auto* list = wxStaticCast(dialog->FindWindow(CConnectionDlg::IDC_DEVICES), wxListCtrl);
                  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
                  EXPECT_EQ(list->GetItemText(0, 1), U("Второй"));
                  // The first column is the number of the place, so the device that slipped down
                  // to the second row now shows 2.
                  EXPECT_EQ(list->GetItemText(1, 0), "2");
                  for (unsigned i = 0; i < checks()->GetCount(); ++i) shownChecks.push_back(checks()->IsChecked(i));
                  EXPECT_EQ(wxStaticCast(dialog->FindWindow(CConnectionDlg::IDC_NAME), wxTextCtrl)->GetValue(),
                            U("Второй"));
                  // Selects the second entry and gives the list the focus; the space key of the
                  // next step then toggles that entry. Focus arrives later than this call, so the
                  // step after it waits for it.
                  checks()->SetSelection(1);
                  checks()->SetFocus();
              },
              "the moved device")
        .Then([&] { return wxWindow::FindFocus() == checks(); }, [] { wxUIActionSimulator().Char(WXK_SPACE); },
              "uncheck channel 2")
        .Then([&] { return !checks()->IsChecked(1); }, [&] { ClickOn(dialog->FindWindow(wxID_CANCEL)); }, "close");
    // The command returns after the dialog has been closed, so the checks that follow see the
    // finished state.
    script.Run([&] { frame->RunCommand(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_EQ(shownChecks, (std::vector<bool>{true, true, true, false}));
    EXPECT_FALSE(moved->GetChannel(1)->IsInUse());
    EXPECT_EQ(moved->GetDeviceIndex(), 0);
    // The toolbars, menus and status panes follow: no button and no submenu
    // for channels 2 and 4 of the moved device.
    const auto bars = ToolBarCommands();
    ASSERT_EQ(bars.size(), 3u);
    // Channels 2 and 4 are off, so 40101 and 40103 are missing while the others keep their
    // numbers: 40100 is channel 1 and 40102 is channel 3. Switching a channel off leaves a gap and
    // does not renumber its neighbours.
    EXPECT_EQ(bars[0], (std::vector<int>{40000, 40010, 40100, 40102}));
    EXPECT_EQ(bars[1], (std::vector<int>{40001, 40011, 40108, 40109, 40110, 40111}));
    EXPECT_EQ(DeviceMenuLabels(),
              (std::vector<wxString>{U("1. Второй"), U("  Канал 1"), U("  Канал 3"), U("2. Первый"), U("  Канал 1"),
                                     U("  Канал 2"), U("  Канал 3"), U("  Канал 4"), U("3. Третий"), U("  Канал 1"),
                                     U("  Канал 2"), U("  Канал 3"), U("  Канал 4")}));
    // Field 0 holds the message, so the devices begin at field 1.
    EXPECT_EQ(frame->GetTalveroStatusBar()->GetStatusText(1), U("Второй"));
    // The list was saved when the dialog closed.
    CWindowDevices stored(&store);
    // A second manager reads the same settings, so whatever it finds was really written and is not
    // just held in memory by the first one.
    stored.Load();
    ASSERT_EQ(stored.GetDeviceCount(), 3);
    EXPECT_EQ(stored.GetDeviceName(0), U("Второй"));
    // Counted across the devices, number 1 is the second channel of the first device, the one that
    // was unchecked in the dialog.
    EXPECT_FALSE(stored.GetChannel(1)->IsInUse());
    stored.SaveAndDeleteDevices();
}

TEST_F(DeviceWindows, ListButtonsWaitWhileAChannelRecordsOrWaits) {
    // Replaced before Open(), because the main window is built over this manager. The fakes let
    // the test set recording and waiting directly, without a start window or a run.
    devices = std::make_unique<CFakeManager>(&store);
    devices->AddDevice(DeviceDemo);
    devices->AddDevice(DeviceDemo);
    auto* busy = static_cast<CFakeDevice*>(devices->GetDevice(1));
    busy->MarkConnected();
    Open();
    struct Case {
        const char* what;
        bool recording, waiting;
    };
    const int listButtons[] = {CConnectionDlg::IDC_DELETE, CConnectionDlg::IDC_DELETE_ALL, CConnectionDlg::IDC_UP};
    // The two reasons for blocking the list are tried one at a time, after a case where neither
    // applies. A rule that looked at just one of the flags would fail in one of the rounds.
    for (const Case& k : {Case{"free", false, false}, Case{"records", true, false}, Case{"waits", false, true}}) {
        busy->Channel(2)->SetRecording(k.recording);
        busy->Channel(2)->SetWaiting(k.waiting);
        // Shown without being modal, so the test can go on in a straight line and check the
        // buttons between the clicks instead of handing them to a script.
        auto* dialog = new CConnectionDlg(frame, *devices);
        dialog->Show();
        ASSERT_TRUE(PumpUntil([&] { return RowsInPlace(dialog); })) << k.what;
        ClickRow(dialog, 1);
        ASSERT_TRUE(PumpUntil([&] { return dialog->GetSelectedDevice() == 1; })) << k.what;
        // The same answer is expected of the delete, delete-all and up buttons and, with the busy
        // device selected, of its channel list.
        const bool free = !k.recording && !k.waiting;
        for (int id : listButtons) EXPECT_EQ(Enabled(dialog, id), free) << k.what << " " << id;
        EXPECT_EQ(Enabled(dialog, CConnectionDlg::IDC_CHANNELS), free) << k.what;
        EXPECT_FALSE(Enabled(dialog, CConnectionDlg::IDC_DOWN)) << k.what;         // the last device
        EXPECT_FALSE(Enabled(dialog, CConnectionDlg::IDC_CHANGE_PORT)) << k.what;  // connected
        ClickRow(dialog, 0);
        ASSERT_TRUE(PumpUntil([&] { return dialog->GetSelectedDevice() == 0; })) << k.what;
        // With the first row selected, a move down would push the busy device up, so the button
        // has to wait as well although the selected device is free.
        EXPECT_EQ(Enabled(dialog, CConnectionDlg::IDC_DOWN), free) << k.what;
        EXPECT_TRUE(Enabled(dialog, CConnectionDlg::IDC_CHANNELS)) << k.what;  // this device's channels are free
        EXPECT_TRUE(Enabled(dialog, CConnectionDlg::IDC_CHANGE_PORT)) << k.what;
        dialog->Destroy();
        // Destroy() marks the window for deletion, and the deletion happens while events are
        // handled. Pumping here keeps the old dialog from lying over the one of the next round.
        Pump(2);
    }
    // The last case leaves the channel waiting. The mark is taken away so that the fixture ends
    // with an idle device.
    busy->Channel(2)->SetWaiting(false);
}

TEST_F(DeviceWindows, RemovingTheFirstDeviceRenumbersTheOthers) {
    AddNamed("Первый");
    CTestDevice* second = AddNamed("Второй");
    AddNamed("Третий");
    Open();
    CConnectionDlg* dialog = nullptr;
    // The first row is already selected when the dialog opens, so the script can press the delete
    // button without a click into the list.
    CUiScript script;
    script
        .Then([&] { return (dialog = FindShown<CConnectionDlg>()) != nullptr && dialog->GetSelectedDevice() == 0; },
              [&] { ClickOn(dialog->FindWindow(CConnectionDlg::IDC_DELETE)); }, "delete")
        .Then([&] { return devices->GetDeviceCount() == 2; }, [&] { ClickOn(dialog->FindWindow(wxID_CANCEL)); },
              "close");
    script.Run([&] { frame->RunCommand(cmd::ID_DEVICES_CONNECTION); });
    EXPECT_EQ(devices->GetDevice(0), second);
    EXPECT_EQ(second->GetDeviceIndex(), 0);
    const auto bars = ToolBarCommands();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], (std::vector<int>{40000, 40010, 40100, 40101, 40102, 40103}));
    // Numbers belong to the place in the list. The third device had its channels from 40116 on,
    // two strides of 8 above 40100; after the removal it is the second and has them from 40108 on.
    EXPECT_EQ(bars[1], (std::vector<int>{40001, 40011, 40108, 40109, 40110, 40111}));
    const auto menu = DeviceMenuLabels();
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0], U("1. Второй"));
    // One entry for the first device and four for its channels take up the positions 0 to 4.
    EXPECT_EQ(menu[5], U("2. Третий"));
    EXPECT_EQ(frame->GetTalveroStatusBar()->GetFieldsCount(), 5);  // the message, two devices, two values
    EXPECT_EQ(frame->GetTalveroStatusBar()->GetStatusText(1), U("Второй"));
    // The help text of a command is built from the device's place and name as well and has to
    // follow the renumbering.
    EXPECT_EQ(frame->GetMessageString(cmd::ID_CHANNEL_RUN_METHOD + 1),
              U("Запустить метод на канале 2 прибора 1 (Второй)"));
    // A message written after the removal carries the new number 1, which shows that the device
    // was told of its new place and not just the window.
    second->LogMessage(MessageFlashing::Warning, "%s", "x");
    EXPECT_EQ(second->GetMessages().GetItems().back().text, U("Прибор 1: x"));
}

TEST_F(DeviceWindows, AKindChangeMakesAFreshDeviceAndAPortChangeKeepsTheDevice) {
    CPtyPair com2, com3;
    StorePort("COM2", com2.Path());
    StorePort("COM3", com3.Path());
    const wxString com3Entry = U("COM3 — ") + com3.Path();
    CTestDevice* replaced = AddNamed("Старый");
    // The device to be replaced gets a channel that is off and a method. Both have to be gone
    // after the change of kind, while the similar settings of the second device have to survive
    // the change of its port.
    replaced->GetChannel(2)->SetInUse(false);
    replaced->GetChannel(0)->SetMethod(U("Быстрый"), wxString(), 1, false);
    CTestDevice* kept = AddNamed("Оставшийся");
    kept->GetChannel(1)->SetMethod(U("Быстрый"), wxString(), 1, false);
    kept->GetChannel(3)->SetInUse(false);
    // Kept as a number because the object will be deleted. It serves for a comparison and must not
    // be turned back into a pointer.
    const auto oldAddress = reinterpret_cast<uintptr_t>(replaced);
    Open();
    CConnectionDlg* list = nullptr;
    auto device = [] { return FindShown<CADCConnectionDlg>(); };
    // Starts as true, so the check for false at the end fails if the step that reads it was not
    // reached.
    bool kindEnabledOnPortChange = true;
    CUiScript script;
    script
        .Then([&] { return RowsInPlace(list = FindShown<CConnectionDlg>()); }, [&] { ClickRow(list, 0, true); },
              "double click")
        .Then([&] { return device() != nullptr; },
              [&] {
                  EXPECT_TRUE(Enabled(device(), CADCConnectionDlg::IDC_KIND));
                  Focus(device(), CADCConnectionDlg::IDC_KIND);
              },
              "the device dialog")
        .Then([&] { return HasFocus(device(), CADCConnectionDlg::IDC_KIND); },
              [] { wxUIActionSimulator().Select(U("ЭХД+КД")); }, "the kind")
        .Then(
            [&] {
                // Waits until the choice shows the new kind before OK is pressed; pressing it
                // earlier could confirm the old one.
                return wxStaticCast(device()->FindWindow(CADCConnectionDlg::IDC_KIND), wxChoice)
                           ->GetStringSelection() == U("ЭХД+КД");
            },
            [&] { ClickOn(device()->FindWindow(wxID_OK)); }, "OK")
        .Then([&] { return device() == nullptr && devices->GetDevice(0)->GetKind() == DeviceEHD; },
              [&] { ClickRow(list, 1); }, "row 2")
        .Then([&] { return list->GetSelectedDevice() == 1; },
              [&] { ClickOn(list->FindWindow(CConnectionDlg::IDC_CHANGE_PORT)); }, "change the port")
        .Then([&] { return device() != nullptr; },
              [&] {
                  // When a port is changed through its own button, the kind is fixed: another kind
                  // would need another object, and this road keeps the one there is.
                  kindEnabledOnPortChange = Enabled(device(), CADCConnectionDlg::IDC_KIND);
                  Focus(device(), CADCConnectionDlg::IDC_PORT);
              },
              "the port dialog")
        .Then([&] { return HasFocus(device(), CADCConnectionDlg::IDC_PORT); },
              [&] { wxUIActionSimulator().Select(com3Entry); }, "the port")
        .Then(
            [&] {
                return wxStaticCast(device()->FindWindow(CADCConnectionDlg::IDC_PORT), CPortChoice)
                           ->GetStringSelection() == com3Entry;
            },
            [&] { ClickOn(device()->FindWindow(wxID_OK)); }, "OK")
        .Then([&] { return device() == nullptr && kept->GetComPort() == 2; },
              [&] { ClickOn(list->FindWindow(wxID_CANCEL)); }, "close");
    script.Run([&] { frame->RunCommand(cmd::ID_DEVICES_CONNECTION); });

    // The factory registered by the fixture makes a CTestDevice for the detector's kind too, so
    // the cast in Device() still holds.
    auto* fresh = Device(0);
    EXPECT_NE(reinterpret_cast<uintptr_t>(fresh), oldAddress);
    EXPECT_EQ(fresh->GetKind(), DeviceEHD);
    EXPECT_EQ(fresh->GetDeviceIndex(), 0);
    EXPECT_EQ(fresh->GetManager(), devices.get());
    // Nothing is carried over from the replaced device: the name is empty, the channel that was
    // off is in use again and the method is gone. The place in the list and the manager are the
    // same.
    EXPECT_EQ(fresh->GetName(), wxString());
    for (int c = 0; c < fresh->GetChannelCount(); ++c) {
        EXPECT_TRUE(fresh->GetChannel(c)->IsInUse()) << c;
        EXPECT_TRUE(fresh->GetChannel(c)->GetMethodPath().empty()) << c;
    }
    EXPECT_FALSE(kindEnabledOnPortChange);
    // The same object as before, with its method, its switched-off channel and its name: changing
    // the port altered the port and nothing else.
    EXPECT_EQ(Device(1), kept);
    EXPECT_EQ(kept->GetChannel(1)->GetMethodPath(), U("Быстрый"));
    EXPECT_FALSE(kept->GetChannel(3)->IsInUse());
    EXPECT_EQ(kept->GetName(), U("Оставшийся"));
}

TEST_F(DeviceWindows, TheSettingsButtonOpensTheWindowItsKindInstalledOrNothing) {
    TempDir logDir;
    CTestLog log{logDir};
    log.log.Start();
    CTestDevice* demo = AddNamed("Демо");
    auto* detector = static_cast<CTestDevice*>(devices->AddDevice(DeviceEHD));
    for (CTestDevice* d : {demo, detector}) d->SetMessageLog(&log.log);
    std::vector<CSerialADC*> shownFor;
    // The handler gets the device whose button was pressed and records it, so the test can check
    // which device the window opened for. It builds a plain modal dialog on the stack; wx deletes
    // the button and the sizer with it.
    GetDeviceKinds().SetSettingsWindow(DeviceEHD, [&](CSerialADC& device) {
        shownFor.push_back(&device);
        wxDialog window(frame, wxID_ANY, U("Настройки детектора"));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxButton(&window, wxID_CANCEL, U("&Отмена")), 0, wxALL, 10);
        window.SetSizerAndFit(sizer);
        return window.ShowModal() == wxID_OK ? 1 : 0;
    });
    Open();
    auto settingsButton = [&](int d) { ClickTool(d, cmd::ID_DEVICE_SETTINGS + d); };
    // Looks for any modal dialog, not for a certain class, as the window of this test is a plain
    // wxDialog. It also serves for the opposite check below, that nothing at all has opened.
    auto window = [] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal()) return dialog;
        return static_cast<wxDialog*>(nullptr);
    };
    wxString title;
    CUiScript script;
    script.Then([&] { return window() != nullptr; },
                [&] {
                    title = window()->GetTitle();
                    ClickOn(window()->FindWindow(wxID_CANCEL));
                },
                "the detector's window");
    // The click opens the modal window through the installed handler and the script closes it;
    // without the script the test would stay in the window's loop.
    script.Run([&] { settingsButton(1); });
    EXPECT_EQ(title, U("Настройки детектора"));
    EXPECT_EQ(shownFor, std::vector<CSerialADC*>{detector});

    // The demo device's kind installed no window: one line, nothing opens.
    const std::string line = "Прибор 1 (Демо): окна настроек нет";
    settingsButton(0);
    EXPECT_TRUE(PumpUntil([&] { return log.Utf8Text().find(line) != std::string::npos; }));
    // The line in the log has arrived, but a window could still be on its way. A few more rounds
    // give it time to show up before the test checks that there is none.
    Pump(10);
    EXPECT_EQ(window(), nullptr);
    const std::string text = log.Utf8Text();
    // The first and the last occurrence are at the same position, so the line was written exactly
    // once.
    EXPECT_EQ(text.find(line), text.rfind(line)) << text;
    EXPECT_EQ(shownFor.size(), 1u);
}

// ---- The main road ------------------------------------------------------------------

TEST_F(DeviceWindows, AddADemoDeviceRunAMethodAndFindItAllAgainAfterARestart) {
    CSharedJournal journal = RunsSavedToTheJournal();
    OpenOverTheProgramsDrivers();

    auto* demo = AddThroughTheDialogs<CDummy>(U("Демо АЦП"));
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetComPort(), 0);
    ASSERT_EQ(ToolBarCommands().size(), 1u);
    // Replaces the driver's own waiting by 5 ms per pass, so the 61 points need about a third of a
    // second instead of six.
    demo->SetSleeper([](int) { wxMilliSleep(5); });

    // The same command connects and disconnects, depending on the device's state; it is used again
    // before the restart to take the device off.
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(demo); }));
    // The second channel, not the first, so the check after the restart shows that the method came
    // back on the right channel.
    CADCChannel* channel = demo->GetChannel(1);
    CStartingDlg* window = RunMethod(channel);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(window, kStateText), U("Прибор готов к записи\r\n"));
    ASSERT_TRUE(ClickInPlace(window->FindWindow(wxID_OK)));
    // The demo's points come every 5 ms: its run of 61 may be over before a
    // loaded machine lets this thread look, so the run is known by its file.
    const wxString path = m_dir.File("open") + U("/Быстрый.stg");
    // All three conditions are needed: the channel has stopped, its document has been handed over,
    // and the file is on the disk. The file alone could already exist while the window is still at
    // work on the run.
    ASSERT_TRUE(PumpUntil([&] { return !channel->IsRecording() && !channel->HasDocument() && wxFileExists(path); }));
    // Reads the saved run with an independent library and prints each stream with its size, so the
    // format is checked by something other than the program's own reader.
    const std::string streams = Python(R"(
import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
print(*sorted('/'.join(e) + ':' + str(ole.get_size('/'.join(e))) for e in ole.listdir()))
)",
                                       {path.utf8_string()});
    EXPECT_NE(streams.find("Raw_data:244"), std::string::npos) << streams;  // 61 points of 4 bytes
    // The journal's rows come out with a bar between the columns and a line end after each.
    // Comparing the whole output also shows that exactly one run was entered.
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT Method, FileName FROM Analyses"),
              U("Быстрый|").utf8_string() + path.utf8_string() + "\n");

    // The program ends and starts again: the device and the channel's method are back.
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    RestartProgram();
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    EXPECT_NE(dynamic_cast<CDummy*>(devices->GetDevice(0)), nullptr);
    // The manager counts channels across its devices, so 1 is the second channel of the single
    // device.
    EXPECT_EQ(devices->GetChannel(1)->GetMethodPath(), U("Быстрый"));
    Open();
    // The demo device has three channels, so its bar ends at 40102.
    EXPECT_EQ(ToolBarCommands(), (std::vector<std::vector<int>>{{40000, 40010, 40100, 40101, 40102}}));
}

TEST_F(DeviceWindows, AddTheDetectorConnectItSetItUpAndRecordARunFromItsStartWindow) {
    CSharedJournal journal = RunsSavedToTheJournal();
    // The detector behind COM1 streams 5000 mV; its clock, the program's,
    // runs on a thread of the test, faster than real time.
    CWindowPeerClock clock{*host};
    // Plays the detector's side on the same clock the driver reads, so the pace of the streamed
    // readings and the driver's waiting times stay in step however fast that clock is moved.
    ehdplay::CDetectorPlay play{clock};
    play.reading = ehdplay::k5000mV;
    CFakeInstrument detector{&clock};
    ehdplay::PlayDetector(detector, play);
    StorePort("COM1", detector.Path());
    // Declared after the clock, the player and the instrument, so it is destroyed before them and
    // its thread no longer touches the clock when they go.
    CClockTicker ticking{clock};
    // The program's driver and the windows it installs at start-up.
    CKindScope kind = CKindScope::Of<CEHD>(DeviceEHD, "ЭХД+КД");
    struct EditorScope {
        // Takes the editor out when the scope is made and puts it back at the end.
        // InstallInstrumentWindows() sets this global value, and the next test must not find the
        // one of this test.
        DetectorBlockEditor saved = SetDetectorBlockEditor({});
        ~EditorScope() { SetDetectorBlockEditor(std::move(saved)); }
    } editorScope;
    InstallInstrumentWindows();
    OpenOverTheProgramsDrivers();

    auto* ehd = AddThroughTheDialogs<CEHD>(U("ЭХД+КД"));
    ASSERT_NE(ehd, nullptr);
    EXPECT_EQ(ehd->GetComPort(), 0);
    // One channel, so one run button beside the two buttons of the device.
    ASSERT_EQ(ToolBarCommands(), (std::vector<std::vector<int>>{{40000, 40010, 40100}}));

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ehd); }));

    // Its settings window from the toolbar: a new working voltage goes to the detector.
    wxString status;
    CUiScript settings;
    settings
        .Then([] { return FindShown<DlgEHD>() != nullptr; },
              [&] {
                  DlgEHD* dialog = FindShown<DlgEHD>();
                  EXPECT_TRUE(dialog->FindWindow(DlgEHD::ID_APPLY)->IsShown());
                  status = wxStaticCast(dialog->FindWindow(DlgEHD::ID_STATUS), wxTextCtrl)->GetValue();
                  // ChangeValue() sets the text without sending a change event, so what counts is
                  // that the dialog reads the field when OK is pressed.
                  wxStaticCast(dialog->FindWindow(DlgEHD::ID_WORKING_VOLTAGE), wxTextCtrl)->ChangeValue("1.5");
                  ClickOn(dialog->FindWindow(wxID_OK));
              },
              "the detector's settings window");
    // Opens the window from the toolbar of device 0 and runs the script in it; it returns after
    // the window has closed, and the values noted by the script can be checked then.
    ThroughItsSettings<DlgEHD>(0, settings);
    EXPECT_NE(status, U("Прибор не подключён"));
    EXPECT_FALSE(status.empty());
    // The code is stored in full, but the register gets it without its lowest six bits: 3276 >> 6
    // is 51, and this is the value the wait below looks for in what the detector received.
    EXPECT_EQ(ehd->GetCode(CEHD::ParWorkingVoltage), 3276);
    ASSERT_TRUE(PumpUntil([&] { return detector.Received().find(ehdplay::Reg(1, 3276 >> 6)) != std::string::npos; }));

    // A run from the start window once the detector is ready.
    CADCChannel* channel = ehd->GetChannel(0);
    // Set by hand because the button in the toolbar is clicked here and RunMethod(), which would
    // set it, is not used.
    chosenMethod = U("Быстрый");
    ClickTool(0, cmd::ID_CHANNEL_RUN_METHOD);
    CStartingDlg* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (window = StartWindow(channel)) != nullptr; }));
    // The method set the detector up again (state 1); the window offers the
    // start once it is ready.
    ASSERT_TRUE(PumpUntil([&] {
        // The driver's state, the text and the button are checked together. The window looks at
        // the device at intervals, so the driver may already be ready while the window still shows
        // the earlier state.
        return ehd->GetState() == 5 && Text(window, kStateText) == U("Прибор готов к записи\r\n") &&
               window->FindWindow(wxID_OK)->IsShown();
    }));
    ASSERT_TRUE(ClickInPlace(window->FindWindow(wxID_OK)));
    // The run of six seconds may be over before a loaded machine lets the
    // test look at it recording: the saved run and the released channel stay.
    const wxString path = m_dir.File("open") + U("/Быстрый.stg");
    ASSERT_TRUE(PumpUntil([&] { return !channel->IsRecording() && !channel->HasDocument() && wxFileExists(path); }));
    // The detector was told of the start (state 6 writes register 14) and,
    // after it, of the end (register 15).
    EXPECT_TRUE(PumpUntil([&] {
        const std::string sent = detector.Received();
        const size_t start = sent.find(ehdplay::Reg(14, 0));
        // The search for the end begins where the start was found. A write to register 15 from
        // before the run, such as one during the set-up, does not count.
        return start != std::string::npos && sent.find(ehdplay::Reg(15, 0), start) != std::string::npos;
    }));
    // Prints the number of points and the number of those that differ from the expected reading,
    // so 61 0 means a complete run without a single deviation.
    const std::string check = Python(ehdplay::kRawDataCheck, {path.utf8_string()});
    EXPECT_EQ(check, "61 0\n");
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT Method, FileName FROM Analyses"),
              U("Быстрый|").utf8_string() + path.utf8_string() + "\n");

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    EXPECT_TRUE(PumpUntil([&] { return !ehd->IsConnected(); }));
}

TEST_F(DeviceWindows, AddAZeltoSetItsWavelengthAndRecordARunItsEventStarts) {
    CSharedJournal journal = RunsSavedToTheJournal();
    // The detector behind COM1, at 400 nm: it streams, so the port's purges
    // are answered with a frame (the connection's probe waits for one).
    CFakeInstrument detector;
    // The frame carries the event byte 0, the wavelength 400 and the coefficient 64; the checks
    // further down read the last two back from the window and the driver.
    detector.OnInputFlush([&](int) { detector.Send(ZeltoFrame(0, 0, 400, 64)); });
    StorePort("COM1", detector.Path());
    InstallZeltoWindows();
    struct Uninstall {
        // The settings window is registered globally for the kind, so it is taken away again when
        // the test ends, also when an ASSERT leaves it early.
        ~Uninstall() { GetDeviceKinds().SetSettingsWindow(DeviceZelto, {}); }
    } uninstall;
    OpenOverTheProgramsDrivers();

    auto* zelto = AddThroughTheDialogs<CZelto>(U("Зелто"));
    ASSERT_NE(zelto, nullptr);
    ASSERT_EQ(ToolBarCommands(), (std::vector<std::vector<int>>{{40000, 40010, 40100}}));
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(zelto); }));
    // From here on the detector sends nothing by itself. The frames the test sends are then the
    // only ones, which the count and the values of the saved points depend on.
    detector.OnInputFlush({});

    // The settings button opens "Параметры работы Зелто"; 650 nm typed and applied.
    wxTextCtrl* wavelength = nullptr;
    CUiScript settings;
    settings
        .Then([] { return FindShown<DlgZelto>() != nullptr; },
              [&] {
                  EXPECT_EQ(FindShown<DlgZelto>()->GetTitle(), U("Параметры работы Зелто"));
                  wavelength = wxStaticCast(FindShown<DlgZelto>()->FindWindow(DlgZelto::ID_WAVELENGTH), wxTextCtrl);
                  EXPECT_EQ(wavelength->GetValue(), "400");
                  wavelength->SetFocus();
                  // The whole field is selected so that the typed 650 replaces the 400 instead of
                  // being added to it.
                  wavelength->SelectAll();
              },
              "the detector's window")
        .Then([&] { return wxWindow::FindFocus() == wavelength; }, [] { wxUIActionSimulator().Text("650"); },
              "the wavelength typed")
        .Then([&] { return wavelength->GetValue() == "650"; },
              [] { ClickOn(FindShown<DlgZelto>()->FindWindow(DlgZelto::ID_APPLY)); }, "Применить")
        .Then([&] { return zelto->GetWavelength() == 650; },
              [] { ClickOn(FindShown<DlgZelto>()->FindWindow(wxID_OK)); }, "OK");
    // The wavelength is applied with its own button and awaited in the driver before OK is
    // pressed, so the script shows that applying works without closing the window.
    ThroughItsSettings<DlgZelto>(0, settings);
    // The coefficient shown in the frames is kept when the wavelength alone is changed.
    EXPECT_EQ(zelto->GetCoefficient(), 64);
    // The detector, still at 400 nm, is sent the new wavelength within two frames.
    const std::string set650 = ZeltoBytes(CZelto::MakeCommand(CZelto::CodeSetValue, CZelto::ParamWavelength, 650));
    // The driver sends its command in answer to a frame that still reports another wavelength, so
    // the frames have to come from the test; without them the wait below would have nothing to
    // bring it about.
    for (int i = 0; i < 2; ++i) detector.Send(ZeltoFrame(0, 0, 400, 64));
    EXPECT_TRUE(detector.WaitForReceived(set650));

    // The channel's button runs the method; the start window waits until
    // the detector's event byte changes, and the run then fills its time.
    CADCChannel* channel = zelto->GetChannel(0);
    ClickTool(0, cmd::ID_CHANNEL_RUN_METHOD);
    ASSERT_TRUE(PumpUntil([&] { return StartWindow(channel) != nullptr; }));
    // A frame with the new wavelength and an unchanged event byte. The channel must not start on
    // it: frames arriving are no reason to record, the change of the event is.
    detector.Send(ZeltoFrame(0, 0, 650, 64));
    Pump(4);
    EXPECT_FALSE(channel->IsRecording());
    // The event byte goes from 0 to 1, and this change starts the run.
    detector.Send(ZeltoFrame(0, 1, 650, 64));
    ASSERT_TRUE(PumpUntil([&] { return channel->IsRecording(); }));
    EXPECT_TRUE(detector.WaitForReceived(ZeltoBytes(CZelto::MakeCommand(CZelto::CodeStart))));
    // More frames than needed: 61 points fill the run of 0.1 min, and the remaining nine must not
    // be recorded. Their first numbers rise in steps of 100, so each saved point can be traced to
    // its frame.
    for (int i = 1; i <= 70; ++i) detector.Send(ZeltoFrame(i * 100, 1, 650, 64));
    ASSERT_TRUE(PumpUntil([&] { return !channel->IsRecording() && !channel->HasDocument(); }));

    const wxString path = m_dir.File("open") + U("/Быстрый.stg");
    ASSERT_TRUE(wxFileExists(path));
    // Point i must be (i + 1) * 100 / 1000, so 0.1 for the first and 6.1 for the last. The
    // expected value is rounded to four bytes and back, because 0.1 stored in four bytes differs
    // from the 0.1 of a Python number.
    const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
print(len(values), sum(1 for i, v in enumerate(values) if v != struct.unpack('<f', struct.pack('<f', (i + 1) * 100 / 1000.0))[0]))
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "61 0\n");  // 61 points of the first 61 frames
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT Method, FileName FROM Analyses"),
              U("Быстрый|").utf8_string() + path.utf8_string() + "\n");
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    EXPECT_TRUE(PumpUntil([&] { return !zelto->IsConnected(); }));
}

// The mask keeps the value within one byte, so the result has exactly two digits, also for a
// negative number; the buffer has room for them and the end mark.
std::string HexByte(int b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b & 0xFF);
    return text;
}

// A reply of the HT samplers: the text after "$" up to the check, then the check and CR.
std::string HtReply(const std::string& text) {
    // The check is the exclusive-or of the characters after the dollar sign. For $11000000000010
    // the fourteen characters cancel out except for one difference between 1 and 0, which gives
    // 01; the complete text is $1100000000001001, as the sampler tests expect it.
    int check = 0;
    for (size_t i = 1; i < text.size(); ++i) check ^= static_cast<unsigned char>(text[i]);
    return text + HexByte(check) + "\r";
}

// An HT3100A on a loopback port: every request answered in mode 0.
void AnswerEveryHtRequest(CLoopbackPeer& sampler) {
    // The lines on this TCP link end in CR alone, while the samplers on the serial port below are
    // read with CR and LF. The wrong ending would leave the script waiting for the end of a
    // request.
    sampler.Script().SetFraming(CPeerScript::Lines("\r"));
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [](std::string_view request) {
                              // The two digits after the dollar sign are the command. The reply
                              // repeats them, so it fits whatever was asked, and the fixed rest
                              // reports mode 0.
                              return HtReply(std::string("$") + HexByte(ht::ReadHex(request.data() + 1, 2)) +
                                             "000000000010");
                          }});
}

TEST_F(DeviceWindows, AddAnHT300ConnectItAndFindItsSampleNamesAfterARestart) {
    // The sampler on the pseudo-terminal behind COM1: every request answered
    // in mode 0, the tray of 40 vials.
    CFakeInstrument sampler;
    sampler.Script().SetFraming(CPeerScript::Lines("\r\n"));
    // One rule accepts every request, and the answer is chosen by the command number. The driver
    // asks for several things during its start, so leaving some of them unanswered would hold up
    // the connection.
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [](std::string_view request) {
                              const int command = ht::ReadHex(request.data() + 1, 2);
                              if (command == 17)  // 10 ul syringe, 40 vials
                                  return HtReply("$11000000000022010002000000000040");
                              if (command == 3)  // "HT300"
                                  return HtReply("$0300000000001E05014854333030");
                              return HtReply(std::string("$") + HexByte(command) + "000000000010");
                          }});
    StorePort("COM1", sampler.Path());
    // Registers the driver for the length of this test, so that the device dialog offers it and
    // the manager can make it, also when the list is loaded after the restart.
    CKindScope kind{{DeviceHT300, U("Дозатор HT300"), false, [] { return std::make_unique<HT300>(); }}};
    OpenOverTheProgramsDrivers();

    auto* ht300 = AddThroughTheDialogs<HT300>(U("Дозатор HT300"));
    ASSERT_NE(ht300, nullptr);
    EXPECT_EQ(ht300->GetComPort(), 0);
    ASSERT_EQ(ToolBarCommands().size(), 1u);

    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht300); }));
    // The link start: 2 with 1, 3 and 17; the tray's answer gives 40 vials.
    ASSERT_TRUE(sampler.WaitForReceived("$020000000000120100\r\n"));
    ASSERT_TRUE(sampler.WaitForReceived("$1100000000001001\r\n"));
    // The number of vials comes with the answer to command 17, after the connection itself. The
    // names are set when it is known, and the restart is checked against the same forty.
    ASSERT_TRUE(PumpUntil([&] { return ht300->GetSampleCount() == 40; }));
    for (int i = 0; i < 40; ++i) ht300->SetSampleName(i, wxString::Format(U("Образец %d"), i + 1));
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    EXPECT_FALSE(ht300->IsConnected());

    // The program ends and starts again.
    RestartProgram();
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    // The restart deletes the devices, so the earlier pointer is no longer valid and has to be
    // fetched anew from the list.
    ht300 = dynamic_cast<HT300*>(devices->GetDevice(0));
    ASSERT_NE(ht300, nullptr);
    EXPECT_EQ(ht300->GetComPort(), 0);
    Open();
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht300); }));
    ASSERT_TRUE(PumpUntil([&] { return ht300->GetSampleCount() == 40; }));
    // The names are compared after the sampler has been connected again and has reported its tray,
    // so the test also shows that the tray's answer does not wipe the loaded names.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(ht300->GetSampleName(i), wxString::Format(U("Образец %d"), i + 1));
}

TEST_F(DeviceWindows, AddAnHT200HConnectItAndFindItsSampleNamesAfterARestart) {
    // The sampler behind COM1: ready (status 13), a 5 ml syringe, version "V2.05".
    CFakeInstrument sampler;
    sampler.Script().SetFraming(CPeerScript::Lines("\r\n"));
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [](std::string_view request) {
                              const int command = ht::ReadHex(request.data() + 1, 2);
                              // The answer to the status request is much longer than the others;
                              // the zeros fill up the fields this test does not look at.
                              if (command == 1) return HtReply("$0100000D000046" + std::string(54, '0'));
                              if (command == 3) return HtReply("$0300000000001E070156322E3035");
                              if (command == 17) return HtReply("$11000000000016010001");
                              return HtReply(std::string("$") + HexByte(command) + "000000000010");
                          }});
    StorePort("COM1", sampler.Path());
    CKindScope kind{{DeviceHT200, U("Дозатор HT200H"), false, [] { return std::make_unique<HT200>(); }}};
    OpenOverTheProgramsDrivers();

    auto* ht200 = AddThroughTheDialogs<HT200>(U("Дозатор HT200H"));
    ASSERT_NE(ht200, nullptr);
    ASSERT_EQ(ToolBarCommands().size(), 1u);

    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht200); }));
    // The probe, then the link start and the polls of a sampler at rest.
    const uint8_t one = 1;
    // The expected requests are built with the program's own function, check included, so the test
    // states which commands are sent and in what form without repeating their text.
    ASSERT_TRUE(sampler.WaitForReceived(ht::BuildRequest(3, 0, nullptr, true)));
    ASSERT_TRUE(sampler.WaitForReceived(ht::BuildRequest(2, 1, &one, true)));
    ASSERT_TRUE(sampler.WaitForReceived(ht::BuildRequest(17, 0, nullptr, true)));
    ASSERT_TRUE(sampler.WaitForReceived(ht::BuildRequest(1, 0, nullptr, true)));
    // Two answers are awaited together: the mode follows from the status, the version from the
    // answer to command 3. They arrive one after the other, so neither stands for both.
    ASSERT_TRUE(PumpUntil([&] { return ht200->GetMode() == 1 && ht200->GetStatus().version == "V2.05"; }));
    // The largest dose is less than the syringe holds: 4.5 ml for the syringe of 5 ml that the
    // sampler reports.
    EXPECT_EQ(ht200->GetMaxDoseVolume(), 4.5);
    for (int i = 0; i < 40; ++i) ht200->SetSampleName(i, wxString::Format(U("Образец %d"), i + 1));
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    EXPECT_FALSE(ht200->IsConnected());

    // The program ends and starts again.
    RestartProgram();
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    ht200 = dynamic_cast<HT200*>(devices->GetDevice(0));
    ASSERT_NE(ht200, nullptr);
    // Read before the window is opened and without a connection, so the names can have come from
    // the stored list alone.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(ht200->GetSampleName(i), wxString::Format(U("Образец %d"), i + 1));
}

TEST_F(DeviceWindows, AddAnHT3100AConnectItOverTcpAndFindItAfterARestart) {
    CLoopbackPeer sampler;
    AnswerEveryHtRequest(sampler);
    CKindScope kind{{DeviceHT3100A, U("Дозатор HT3100A"), false, [] { return std::make_unique<HT3100A>(); }}};
    OpenOverTheProgramsDrivers();

    auto* ht = AddThroughTheDialogs<HT3100A>(U("Дозатор HT3100A"), "127.0.0.1");
    ASSERT_NE(ht, nullptr);
    EXPECT_EQ(ht->GetDopParam(), "127.0.0.1");
    // The peer listens on a port that is known at run time, so the driver's own port is replaced.
    // This has to come before the connect command, which uses it.
    ht->SetTcpPort(sampler.Port());
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht); }));
    ASSERT_TRUE(sampler.WaitForReceived("$0300000000001002\r"));
    for (int i = 0; i < 15; ++i) ht->SetSampleName(i, wxString::Format(U("Образец %d"), i + 1));
    // One sample out of fifteen is marked, so that the mark is seen to be stored beside the names;
    // index 4 is the fifth sample.
    ht->SetSampleInWork(4, true);
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    EXPECT_FALSE(ht->IsConnected());

    RestartProgram();
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    ht = dynamic_cast<HT3100A*>(devices->GetDevice(0));
    ASSERT_NE(ht, nullptr);
    EXPECT_EQ(ht->GetDopParam(), "127.0.0.1");
    for (int i = 0; i < 15; ++i) EXPECT_EQ(ht->GetSample(i).name, wxString::Format(U("Образец %d"), i + 1));
    EXPECT_TRUE(ht->IsSampleInWork(4));
}

// A network sampler is added by its address: the device dialog asks for the
// host and the TCP port (its kind's own port at first) instead of a serial
// port; the list shows the address, the device finds it again after a
// restart, and a connection that fails names the address and the reason.
TEST_F(DeviceWindows, AddANetworkSamplerByItsAddressAndHearWhyItDoesNotConnect) {
    CLoopbackPeer sampler;
    AnswerEveryHtRequest(sampler);
    // The last value gives the kind a TCP port of its own. With it the device dialog asks for a
    // host and a port; in the test above, without it, the address is entered as the extra
    // parameter.
    CKindScope kind{{DeviceHT3100A, U("Дозатор HT3100A"), false, [] { return std::make_unique<HT3100A>(); },
                     HT3100A::kDefaultPort}};
    // Answers and keeps the program's message boxes. The failed connection at the end is read from
    // there, and no real box is left open on the screen.
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};
    // The plain manager makes devices through the registered kinds and so can make the sampler of
    // this test; the fixture's own manager would return null for it. It has to be in place before
    // the window opens.
    devices = std::make_unique<CADCManager>(&store);
    Open();
    const wxString port = wxString::Format("%u", static_cast<unsigned>(sampler.Port()));
    const wxString address = "127.0.0.1:" + port;

    CConnectionDlg* list = nullptr;
    auto device = [] { return FindShown<CADCConnectionDlg>(); };
    // Finds a field of the dialog that is open at the moment. The same helper serves both scripts,
    // before and after the restart.
    auto field = [&](int id) { return wxStaticCast(device()->FindWindow(id), wxTextCtrl); };
    CUiScript script;
    script
        .Then([&] { return (list = FindShown<CConnectionDlg>()) != nullptr; },
              [&] { ClickOn(list->FindWindow(CConnectionDlg::IDC_ADD)); }, "add")
        .Then([&] { return device() != nullptr; }, [&] { Focus(device(), CADCConnectionDlg::IDC_KIND); },
              "the device dialog")
        .Then([&] { return HasFocus(device(), CADCConnectionDlg::IDC_KIND); },
              [&] { wxUIActionSimulator().Select(U("Дозатор HT3100A")); }, "the kind")
        .Then([&] { return field(CADCConnectionDlg::IDC_HOST)->IsShownOnScreen(); },
              [&] {
                  // The address instead of the serial port and the extra parameters.
                  EXPECT_FALSE(device()->FindWindow(CADCConnectionDlg::IDC_PORT)->IsShown());
                  EXPECT_FALSE(device()->FindWindow(CADCConnectionDlg::IDC_DOP_PARAM)->IsShown());
                  // The port field starts with the kind's own port. The test replaces it, as the
                  // peer listens elsewhere.
                  EXPECT_EQ(field(CADCConnectionDlg::IDC_TCP_PORT)->GetValue(), "20101");
                  Focus(device(), CADCConnectionDlg::IDC_HOST);
              },
              "the address fields")
        .Then([&] { return HasFocus(device(), CADCConnectionDlg::IDC_HOST); },
              [&] { wxUIActionSimulator().Text("127.0.0.1"); }, "the host")
        .Then([&] { return field(CADCConnectionDlg::IDC_HOST)->GetValue() == "127.0.0.1"; },
              [&] { Focus(device(), CADCConnectionDlg::IDC_TCP_PORT); }, "the port field")
        .Then([&] { return HasFocus(device(), CADCConnectionDlg::IDC_TCP_PORT); },
              [&] {
                  // Selects the suggested port so that the typed one replaces it.
                  field(CADCConnectionDlg::IDC_TCP_PORT)->SelectAll();
                  wxUIActionSimulator().Text(port.utf8_str());
              },
              "the port")
        .Then([&] { return field(CADCConnectionDlg::IDC_TCP_PORT)->GetValue() == port; },
              [&] { ClickOn(device()->FindWindow(wxID_OK)); }, "OK")
        .Then([&] { return device() == nullptr && devices->GetDeviceCount() == 1; },
              [&] {
                  // The third column, which shows the serial port of other devices, shows host and
                  // port here.
                  EXPECT_EQ(DeviceList(list)->GetItemText(0, 2), address);
                  ClickOn(list->FindWindow(wxID_CANCEL));
              },
              "close");
    script.Run([&] { ChooseMenuItem(cmd::ID_DEVICES_CONNECTION); });

    auto* ht = dynamic_cast<HT3100A*>(devices->GetDevice(0));
    ASSERT_NE(ht, nullptr);
    // Host and port are kept as one text, host:port, in the place of the extra parameter, and the
    // link text is the same. The dialog takes it apart again when it is opened after the restart.
    EXPECT_EQ(ht->GetDopParam(), address);
    EXPECT_EQ(ht->GetLinkText(), address);
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht); }));
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    EXPECT_FALSE(ht->IsConnected());

    RestartProgram();
    Open();
    ht = dynamic_cast<HT3100A*>(devices->GetDevice(0));
    ASSERT_NE(ht, nullptr);
    EXPECT_EQ(ht->GetLinkText(), address);
    // The device dialog shows the address in its own fields.
    CUiScript again;
    again.Then([&] { return device() != nullptr; },
               [&] {
                   EXPECT_EQ(field(CADCConnectionDlg::IDC_HOST)->GetValue(), "127.0.0.1");
                   EXPECT_EQ(field(CADCConnectionDlg::IDC_TCP_PORT)->GetValue(), port);
                   EXPECT_FALSE(device()->FindWindow(CADCConnectionDlg::IDC_PORT)->IsShown());
                   ClickOn(device()->FindWindow(wxID_CANCEL));
               },
               "the device dialog");
    // Opens the dialog for the device directly; it is closed with Cancel, so the stored address
    // stays as it is for the last part.
    again.Run([&] { devices->ChangeDevice(false, 0, frame); });

    // Nobody listens at the address any more: the message and the work log
    // name the address and the reason.
    sampler.Refuse(true);
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    // The attempts pause on the program's clock, which the test moves on.
    ASSERT_TRUE(PumpUntil([&] {
        // The clock moves 100 ms on at each round of the wait. The pauses between the attempts
        // pass on this clock, so without this line the last attempt would not come and the message
        // would not appear.
        host->now += 100;
        return !prompts.Prompts().empty();
    }));
    EXPECT_FALSE(ht->IsConnected());
    // The most recent message is taken. It has to name the address and give the reason in the
    // program's language, without the technical name of a socket error.
    const wxString told = prompts.Prompts().back().text;
    EXPECT_NE(told.find(address), wxString::npos) << told;
    EXPECT_NE(told.find(U("подключение отвергнуто")), wxString::npos) << told;
    EXPECT_EQ(told.find("WSA"), wxString::npos) << told;
}

TEST_F(DeviceWindows, AddAnAdcBoxConnectItOpenItsWindowAndRecordARun) {
    CSharedJournal journal = RunsSavedToTheJournal();
    adcbox::CFakeBox box{nullptr, 2400};  // on the real clock
    // The second channel reads 1000 above the middle value 0x7FFFFF, the first exactly the middle.
    // The run is recorded on the second one, so its points have a value that can be told from
    // zero.
    box.SetSteady(adcbox::Frame(0x7FFFFF, 0x7FFFFF + 1000));
    StorePort("COM1", box.line.Path());
    InstallAdcBoxWindows();
    struct Uninstall {
        ~Uninstall() {
            // Two kinds of box share the installed window, so both registrations are taken back at
            // the end of the test.
            for (const int kind : {DeviceBramol, DeviceKdAdc}) GetDeviceKinds().SetSettingsWindow(kind, {});
        }
    } uninstall;
    OpenOverTheProgramsDrivers();

    auto* adc = AddThroughTheDialogs<CADC4>(U("Талверо Брамол"));
    ASSERT_NE(adc, nullptr);
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(adc); }));

    // The device's settings command opens the box's window.
    CUiScript script;
    script.Then([] { return FindShown<CADC4Settings>() != nullptr; },
                [] {
                    EXPECT_EQ(FindShown<CADC4Settings>()->GetIconId(), kReadyIcon);
                    ClickOn(FindShown<CADC4Settings>()->FindWindow(wxID_OK));
                },
                "the box's window");
    // Goes through the settings command of device 0 and returns after the script has closed the
    // window.
    script.Run([&] { frame->RunCommand(cmd::ID_DEVICE_SETTINGS); });

    CADCChannel* channel = adc->GetChannel(1);
    CStartingDlg* window = RunMethod(channel);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ClickInPlace(window->FindWindow(wxID_OK)));
    // The six-second run is known by what stays: the saved run, the released channel.
    const wxString path = m_dir.File("open") + U("/Быстрый.stg");
    ASSERT_TRUE(PumpUntil([&] { return !channel->IsRecording() && !channel->HasDocument() && wxFileExists(path); }));
    // Every point must be 1000 * 10850 / 8388607, about 1.2934: the deviation of 1000 counts,
    // scaled with 10850 over the middle value 0x7FFFFF. The number is rounded to four bytes like
    // the stored points, so the comparison can be exact.
    const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
f = struct.unpack('<f', struct.pack('<f', 1000 * 10850 / 8388607))[0]
print(len(values), sum(1 for v in values if v != f))
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "61 0\n");
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT Method FROM Analyses"), U("Быстрый\n").utf8_string());
}

TEST_F(DeviceWindows, AddTheGasChromatographConnectItAndRecordARunOnceTheStartWindowShowsItReady) {
    CSharedJournal journal = RunsSavedToTheJournal();
    // The instrument behind COM1 with a peak at 3 s of its run; its packets
    // move the program's clock on, faster than real time.
    CWindowPeerClock clock{*host};
    // The simulator exists before the port is connected to it and is started later, after the
    // device has been added, shortly before the connect button.
    gcsim::CGcSimulator sim;
    // Height and position are chosen so that the saved run can be checked for them: 3 s at 10
    // points a second is point 30, and a height of 50 stands well above the limit of 45 used
    // there.
    sim.AddPeak({.channel = 0, .atSec = 3.0, .height = 50.0, .sigmaSec = 0.5});
    ASSERT_TRUE(gcsim::PlaceOnPort(store, 0, sim, [&clock](uint64_t ms) { clock.Advance(ms); }));
    CDeviceKinds gcKinds;
    RegisterQuarlen(gcKinds);
    // The driver registers itself in a list of the test's own, and the entry is then moved from
    // there into a scope. In this way the driver's real registration is used, and the program's
    // list is restored at the end of the test.
    CKindScope kind{gcKinds.Unregister(DeviceQuarlen)};
    OpenOverTheProgramsDrivers();

    auto* gc = AddThroughTheDialogs<CQuarlen>(U("Талверо ГХ-Кварлен"));
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->GetComPort(), 0);
    gc->SetReadinessDelay(300);  // the start window counts the delay before readiness down
    sim.Start();
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(gc); }));

    // The start window from the channel's button shows the instrument's
    // state and readiness until it is ready, and only then offers the start.
    CADCChannel* channel = gc->GetChannel(0);
    chosenMethod = U("Быстрый");
    ClickTool(0, cmd::ID_CHANNEL_RUN_METHOD);
    CStartingDlg* window = nullptr;
    // The assignment inside the condition keeps the window found by the last look, so it can be
    // used after the wait.
    ASSERT_TRUE(PumpUntil([&] { return (window = StartWindow(channel)) != nullptr; }));
    const wxString ready = U("Прибор готов к записи");
    bool offeredEarly = false;
    std::vector<wxString> texts;
    ASSERT_TRUE(PumpUntil([&] {
        const wxString text = Text(window, kStateText);
        // Notes a text when it differs from the last one, which gives the sequence the user saw
        // without thousands of repeats.
        if (texts.empty() || texts.back() != text) texts.push_back(text);
        // Becomes true, and stays so, if the start button was seen while the instrument was not
        // ready. One look at the end could not show such a moment in between.
        offeredEarly |= window->FindWindow(wxID_OK)->IsShown() && gc->GetState() != StateReady;
        return text.StartsWith(ready) && window->FindWindow(wxID_OK)->IsShown();
    }));
    EXPECT_FALSE(offeredEarly);
    // The countdown has to have been among the texts. If the instrument had been ready from the
    // start, the check for an early offer would prove nothing.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const wxString& text) {
        return text.Contains(U("Задержка перед готовностью"));
    })) << ::testing::PrintToString(texts);
    // The exchange's first stop of every channel has reached the instrument
    // (arriving after the start, it would end the instrument's run).
    ASSERT_TRUE(PumpUntil([&] {
        const auto requests = sim.Requests();
        return std::any_of(requests.begin(), requests.end(), [](const gcsim::ReceivedRequest& r) {
            return r.address == gcsim::kBroadcastAddress && r.number == 16369 && r.write && r.value == 0xFFFF;
        });
    }));
    // The instrument's time stands while the run starts (see CHeldStart).
    {
        // The scope holds the instrument's time from the click until the start has been seen; at
        // its end the time runs on. The braces therefore set the length of the pause and must not
        // be removed.
        CHeldStart held(sim, *gc, [&clock](uint64_t ms) { clock.Advance(ms); });
        ASSERT_TRUE(ClickInPlace(window->FindWindow(wxID_OK)));
        ASSERT_TRUE(PumpUntil([&] { return held.Look(); })) << held.Describe() << "\n" << WindowsOnScreen();
    }
    // In the instrument's fast time the 0.1-min run may be over within one
    // turn of the event loop: its file and journal row show it.
    const wxString path = m_dir.File("open") + U("/Быстрый.stg");
    ASSERT_TRUE(PumpUntil([&] {
        // The closed start window is part of the condition, because a channel that has not begun
        // yet is not recording either and has no finished run.
        return StartWindow(channel) == nullptr && !channel->IsRecording() && !channel->HasDocument() &&
               wxFileExists(path);
    }));
    EXPECT_TRUE(PumpUntil([&] { return gc->GetState() == StateReady; }));

    // The run's file: the peak stands clear of the baseline, 3 s into the
    // run at 10 points a second (a packet of two points that left before
    // the instrument's time stood may come first).
    const std::string check = Python(R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
print(len(values), max(values) - sorted(values)[len(values) // 2] > 45, abs(values.index(max(values)) - 30) <= 2)
)",
                                     {path.utf8_string()});
    EXPECT_EQ(check, "61 True True\n");
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT Method, FileName FROM Analyses"),
              U("Быстрый|").utf8_string() + path.utf8_string() + "\n");

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    EXPECT_TRUE(PumpUntil([&] { return !gc->IsConnected(); }));
}

TEST_F(DeviceWindows, TheGasChromatographsSettingsButtonOpensItsSheetAndTheMethodEditorItsBlock) {
    // The instrument behind COM1; its packets move the program's clock on.
    CWindowPeerClock clock{*host};
    gcsim::CGcSimulator sim;
    ASSERT_TRUE(gcsim::PlaceOnPort(store, 0, sim, [&clock](uint64_t ms) { clock.Advance(ms); }));
    CDeviceKinds gcKinds;
    RegisterQuarlen(gcKinds);
    CKindScope kind{gcKinds.Unregister(DeviceQuarlen)};
    // The program's windows as the shell installs them at start-up.
    struct WindowsScope {
        // Keeps the editor that was set before the test. The destructor also removes the settings
        // windows and the chooser for the file name, all of them global, so the following tests
        // start without them.
        InstrumentBlockEditor editor = GetInstrumentBlockEditor();
        ~WindowsScope() {
            SetInstrumentBlockEditor(editor);
            for (const int k : {DeviceSelvit, DeviceQuarlen}) GetDeviceKinds().SetSettingsWindow(k, {});
            CMethodSheetDlg::SetSaveAsChooser({});
        }
    } windowsScope;
    InstallInstrumentWindows();
    CScriptedPrompt prompts;
    // The button type is cut out of the style bits: a question with Yes and No is answered with
    // Yes, everything else with OK. Messages that come up on the way therefore do not stop the
    // script.
    prompts.SetFallback([](unsigned style) { return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK; });
    CPromptScope promptScope{&prompts};
    OpenOverTheProgramsDrivers();

    auto* gc = AddThroughTheDialogs<CQuarlen>(U("Талверо ГХ-Кварлен"));
    ASSERT_NE(gc, nullptr);
    sim.Start();
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(gc); }));

    // The settings button: the sheet of instrument 1 once its parameters are read.
    auto sheet = [] { return FindShown<CQuarlenSettingsSheet>(); };
    CUiScript settings;
    settings
        .Then([&] { return sheet() != nullptr && IsInPlace(sheet()->FindWindow(wxID_CANCEL)); },
              [&] {
                  EXPECT_EQ(sheet()->GetTitle(), U("Установки прибора Талверо ГХ-Кварлен (прибор 1)"));
                  // No read request is left waiting when the sheet is shown, so its pages show
                  // values the instrument has sent.
                  EXPECT_EQ(gc->GetQueue().CountPendingReads(), 0);
                  EXPECT_EQ(sheet()->GetBookCtrl()->GetPageText(1), U("Дополнительные"));
                  // The button that copies into a method exists when the sheet belongs to the
                  // instrument. Opened for a method's block further down, the same class has to
                  // come without it.
                  EXPECT_NE(sheet()->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
                  ClickOn(sheet()->FindWindow(wxID_CANCEL));
              },
              "the instrument's sheet");
    ThroughItsSettings<CQuarlenSettingsSheet>(0, settings);

    // "Метод > Новый": the acquisition page's button makes the instrument
    // block in the sheet's method mode; OK there, then the method saved.
    CMethodSheetDlg::SetSaveAsChooser([](wxWindow*, const wxString&, const wxString&, wxString& path) {
        path = U("Кварлен.mtd");
        return true;
    });
    auto editor = [] { return FindShown<CMethodSheetDlg>(); };
    auto capture = [&] { return editor()->GetPage(CMethodSheetDlg::kCapturePage); };
    // Set in the condition of the step that waits for the sheet and used by the steps after it. It
    // belongs to that sheet and is of no use once the sheet has closed.
    wxTextCtrl* t1 = nullptr;
    auto additional = [&] { return sheet()->GetBookCtrl()->GetPage(1); };
    auto addRow = [&] { return additional()->FindWindow(DlgQuarlenDop::IDC_ADD); };
    auto action = [] { return FindShown<CDlgQuarlenButtonAction>(); };
    auto channel2 = [&] { return action()->FindWindow(CDlgQuarlenButtonAction::kChannel[1]); };
    CUiScript method;
    method
        .Then(
            [&] {
                // The page and the buttons have to be laid out before the tab is clicked, as the
                // click goes to a point on the screen.
                return editor() != nullptr && editor()->GetActivePage() != nullptr &&
                       IsInPlace(editor()->GetBookCtrl()) && IsInPlace(editor()->FindWindow(wxID_OK));
            },
            [&] { ClickTab(editor()->GetBookCtrl(), CMethodSheetDlg::kCapturePage); }, "the method editor")
        .Then(
            [&] {
                // (The page lays its buttons out by hand: GTK's and wx's places differ.)
                wxWindow* create = capture()->FindWindow(CMtdCapturePage::IDC_GC_CREATE);
                return editor()->GetActivePage() == capture() && create->IsShownOnScreen() &&
                       IsInPlace(capture()) && gtk_widget_get_mapped(create->GetHandle());
            },
            [&] {
                SaveScreenshot(editor(), "gc_capture_page");
                EXPECT_TRUE(capture()->FindWindow(CMtdCapturePage::IDC_GC_CREATE)->IsEnabled());
                ClickOn(capture()->FindWindow(CMtdCapturePage::IDC_GC_CREATE));
            },
            "the acquisition page")
        .Then(
            [&] {
                // The steps before have closed no sheet, but this one is opened by a click that is
                // handled later, so the condition has to bear a missing sheet at first.
                if (!sheet()) return false;
                t1 = wxStaticCast(sheet()->General().FindWindow(DlgQuarlenCm::kProgTemp[0]), wxTextCtrl);
                return IsInPlace(t1);
            },
            [&] {
                EXPECT_EQ(sheet()->GetTitle(), U("Установки прибора Талверо-Кварлен"));
                EXPECT_EQ(sheet()->FindWindow(CPropertySheetMy::ID_TO_METHOD), nullptr);
                t1->SetFocus();
                t1->SelectAll();
            },
            "the block's sheet")
        .Then([&] { return wxWindow::FindFocus() == t1; }, [] { wxUIActionSimulator().Text("95"); }, "T1 focused")
        .Then([&] { return t1->GetValue() == "95"; }, [&] { ClickTab(sheet()->GetBookCtrl(), 1); }, "T1 typed")
        // A start row on the Additional page: "Анализ" starts channel 2.
        .Then([&] {
                  // Two things are awaited: the book has switched, and a control of the new page
                  // is at its place. The button for a new row is clicked straight after.
                  return sheet()->GetBookCtrl()->GetSelection() == 1 &&
                         IsInPlace(additional()->FindWindow(DlgQuarlenDop::IDC_READINESS_TIME));
              },
              [&] { ClickOn(addRow()); }, "the Additional page")
        .Then([&] { return action() != nullptr && IsInPlace(action()->FindWindow(wxID_OK)); },
              [&] { ClickOn(channel2()); },
              "the start dialog")
        .Then([&] { return action() && wxStaticCast(channel2(), wxCheckBox)->GetValue(); },
              [&] { ClickOn(action()->FindWindow(wxID_OK)); }, "channel 2 ticked")
        .Then([&] { return action() == nullptr && sheet()->Settings().GetDop().m_startMask[0] == 2; },
              [&] { ClickOn(sheet()->FindWindow(wxID_OK)); }, "the row added")
        .Then([&] { return sheet() == nullptr && editor()->GetSheet().GetDeviceSettings() != nullptr; },
              [&] { ClickOn(editor()->FindWindow(wxID_OK)); }, "the block made")
        .Then([&] { return editor() == nullptr; }, [] {}, "saved");
    // The menu entry opens the method editor, and the call returns once the editor has closed. By
    // then the method has been saved.
    method.Run([&] { ChooseMenuItem(cmd::ID_METHOD_NEW); });
    CMethodSheet read;
    // A new object reads the method back from the disk, so the checks cover the file and not the
    // values still held by the editor.
    ASSERT_TRUE(read.LoadMethod(U("Кварлен")));
    ASSERT_NE(read.GetDeviceSettings(), nullptr);
    EXPECT_EQ(read.GetDeviceSettings()->GetCm().m_progTemp[0], 95.0f);
    // The channels are kept as bits, the first channel in the lowest one: channel 2 alone gives
    // the mask 2.
    EXPECT_EQ(read.GetDeviceSettings()->GetDop().m_startMask[0], 2);

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    EXPECT_TRUE(PumpUntil([&] { return !gc->IsConnected(); }));
}

TEST_F(DeviceWindows, TheHeadspaceSamplerWorksThroughTheGasChromatographItWasAddedNextTo) {
    // The instrument behind COM1 with a four-crane block that carries the
    // sampler: crane 1 an ordinary drive, crane 4 the sampler's drive (type
    // 30) reporting "Готов".
    constexpr uint8_t kBlock = 19 * 4;
    CWindowPeerClock clock{*host};
    gcsim::CGcSimulator sim;
    sim.AddModule({.address = kBlock, .type = 19, .serial = 0x000419, .modificator = 2});
    // The parameters of the fourth crane lie from 0x3000 on. Those of the first, numbers 4 and 30
    // in the waits below, carry no such offset.
    sim.SetParam(kBlock, 0x3000 + 14, 30);
    sim.SetParam(kBlock, 0x3000 + 13, 15 << 4);
    ASSERT_TRUE(gcsim::PlaceOnPort(store, 0, sim, [&clock](uint64_t ms) { clock.Advance(ms); }));
    CDeviceKinds kinds;
    RegisterQuarlen(kinds);
    // The sampler has no port of its own in this test and works through the instrument. The
    // function passed here provides the connection between the two drivers.
    RegisterVapron(kinds, MakeVapronQuarlenHost);
    CKindScope gcKind{kinds.Unregister(DeviceQuarlen)};
    CKindScope samplerKind{kinds.Unregister(DeviceVapron)};
    InstallVapronWindows();
    OpenOverTheProgramsDrivers();

    // The order matters for the numbers used below: the instrument is device 0 and the sampler
    // device 1, which its log lines call the second device.
    AddDeviceThroughTheDialogs(U("Талверо ГХ-Кварлен"));
    AddDeviceThroughTheDialogs(U("ДРП-Вапрон Талверо"));
    ASSERT_EQ(devices->GetDeviceCount(), 2);
    auto* gc = dynamic_cast<CQuarlen*>(devices->GetDevice(0));
    auto* sampler = dynamic_cast<Vapron*>(devices->GetDevice(1));
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(sampler, nullptr);
    ASSERT_EQ(ToolBarCommands().size(), 2u);
    TempDir logDir;
    CTestLog log{logDir};
    log.log.Start();
    // This log is given to the sampler alone, so the counted lines come from it and not from the
    // instrument.
    sampler->SetMessageLog(&log.log);  // its work modes, one line each
    auto logged = [&](const char* line) { return CountOf(log.Utf8Text(), line); };
    sim.Start();
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    // The block found; crane 1 set to external control, as the sampler wants
    // it, moved to position 1 with a delay of 5 s, and these in the instrument.
    auto crane1 = [&](auto use) {
        CManagerLock lock(*devices);
        const auto k = gc->GetModules().GetKranChannel(0);
        return k && k->GetBlock() && use(*k);
    };
    ASSERT_TRUE(PumpUntil([&] {
        return Connected(gc) && crane1([](CQuarlenParts::KranChannel& k) { return k.IsAvailable(); });
    }));
    // The crane gets a position and a delay different from zero. If both were zero already, the
    // sampler's initialization could not be seen in the instrument.
    crane1([](CQuarlenParts::KranChannel& k) {
        k.SetSoftRezhim(2);
        k.SetPosition(1);
        k.GetRollBackParam().SetFloat(5.0f);
        return true;
    });
    ASSERT_TRUE(PumpUntil([&] {
        // Waits until both settings have arrived in the simulated instrument. The requests counted
        // next would otherwise still include these writes.
        return sim.Param(kBlock, 30) == gcsim::FloatBits(5.0f) && sim.Param(kBlock, 4).value_or(0) != 0;
    }));

    // Connected from its toolbar, the sampler's mode thread runs Init: the
    // dosing crane to position 0 and its delay to 0 reach the instrument.
    const size_t requestsBefore = sim.Requests().size();
    ClickTool(1, cmd::ID_DEVICE_CONNECT + 1);
    ASSERT_TRUE(PumpUntil([&] { return Connected(sampler); }));
    auto written = [&](uint16_t number, uint32_t value) {
        const auto requests = sim.Requests();
        return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore), requests.end(),
                           [&](const gcsim::ReceivedRequest& r) {
                               return r.address == kBlock && r.write && r.number == number && r.value == value;
                           });
    };
    EXPECT_TRUE(PumpUntil([&] { return written(30, gcsim::FloatBits(0.0f)); }));
    EXPECT_TRUE(PumpUntil([&] { return written(4, 0); }));

    // Its settings button opens the sheet: "Работа" takes it through Init
    // and Init2 to Standby; a vial name typed there goes into the driver.
    auto sheet = [] { return FindShown<VapronSettings>(); };
    auto mode = [&] {
        return wxStaticCast(sheet()->MainPage().FindWindow(VapronMain::IDC_MODE), wxStaticText)->GetLabel();
    };
    CUiScript script;
    script
        .Then([&] { return sheet() != nullptr && mode() == U("Ожидание") && logged("Прибор 2: Ожидание") == 1; },
              [&] {
                  EXPECT_EQ(sheet()->GetTitle(), U("Настройки дозатора Талверо-ДРП"));
                  // Connecting has already run the initialization once, so the counts start from 1
                  // here and have to reach 2 after the work button.
                  EXPECT_EQ(logged("Прибор 2: Инициализация 2"), 1u);
                  ClickOn(sheet()->MainPage().FindWindow(VapronMain::IDC_WORK));
              },
              "the sheet in standby")
        .Then(
            [&] {
                // The log, the driver and the text in the sheet are all asked. They change one
                // after another, and the sheet also shows standby before the button is pressed, so
                // the counts of 2 are what proves the second pass.
                return sampler->GetRunKind() == VapronWork && logged("Прибор 2: Инициализация 2") == 2 &&
                       logged("Прибор 2: Ожидание") == 2 && sampler->GetMode() == VapronDM_Standby &&
                       mode() == U("Ожидание");
            },
            [&] {
                // The text searched for is also the beginning of the line for the second
                // initialization, so both lines are counted: two of each make 4.
                EXPECT_EQ(logged("Прибор 2: Инициализация"), 4u);  // Init and Init2, twice each
                auto* name = wxStaticCast(sheet()->MainPage().FindWindow(VapronMain::IDC_NAME1 + 2), wxTextCtrl);
                name->SetFocus();
                name->SelectAll();
                // Lets the focus arrive before the typing starts, because the keys go to whichever
                // control has it.
                Pump(3);
                wxUIActionSimulator().Text("Headspace-3");
            },
            "work: Init, Init2, Standby")
        .Then([&] { return sampler->GetVials()[2].name == "Headspace-3"; },
              [&] { ClickOn(sheet()->FindWindow(wxID_OK)); }, "the name typed");
    ThroughItsSettings<VapronSettings>(1, script);

    // The gas chromatograph goes: the sampler disconnects itself at its next step.
    {
        // With the instrument connected, its packets moved the clock. They end with the
        // disconnection, so the ticker takes over; without it the sampler would not come to its
        // next step and would stay connected.
        CClockTicker ticker{clock};
        ClickTool(0, cmd::ID_DEVICE_CONNECT);
        ASSERT_TRUE(PumpUntil([&] { return !gc->IsConnected(); }));
        EXPECT_TRUE(PumpUntil([&] { return !sampler->IsConnected(); }));
    }

    // The program saves its device list and starts again: the name is there.
    RestartProgram();
    ASSERT_EQ(devices->GetDeviceCount(), 2);
    sampler = dynamic_cast<Vapron*>(devices->GetDevice(1));
    ASSERT_NE(sampler, nullptr);
    // Index 2 is the third vial, the one whose field was filled in the sheet as the first name
    // field plus 2.
    EXPECT_EQ(sampler->GetVials()[2].name, "Headspace-3");
}

TEST_F(DeviceWindows, TheHT300SettingsButtonOpensItsSheetWhereASampleIsMarkedAndItsSetupWritten) {
    // The sampler behind COM1: waiting in mode 0, a 10 ul syringe, 40 vials.
    CFakeInstrument sampler;
    sampler.Script().SetFraming(CPeerScript::Lines("\r\n"));
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [](std::string_view request) {
                              const int command = ht::ReadHex(request.data() + 1, 2);
                              if (command == 17) return HtReply("$11000000000022010009000000000040");
                              if (command == 3) return HtReply("$0300000000001E05014854333030");
                              return HtReply(std::string("$") + HexByte(command) + "000000000010");
                          }});
    StorePort("COM1", sampler.Path());
    CKindScope kind{{DeviceHT300, U("Дозатор HT300"), false, [] { return std::make_unique<HT300>(); }}};
    InstallHT300Windows();
    OpenOverTheProgramsDrivers();
    auto* ht300 = AddThroughTheDialogs<HT300>(U("Дозатор HT300"));
    ASSERT_NE(ht300, nullptr);

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht300) && ht300->GetSampleCount() == 40; }));
    // Set before the sheet is opened, so the first row has to show it when the list is filled.
    ht300->SetSampleName(0, U("Проба-1"));

    auto sheet = [] { return FindShown<HT300Settings>(); };
    auto page = [&](int n) { return sheet()->GetBookCtrl()->GetPage(static_cast<size_t>(n)); };
    CUiScript script;
    script
        .Then(
            [&] {
                // The number of rows and their layout are both awaited. The mark is hit by a point
                // inside the first row, which has to be on the screen.
                return sheet() != nullptr && sheet()->MainPage().List()->GetItemCount() == 40 &&
                       IsInPlace(ListRowsArea(sheet()->MainPage().List()));
            },
            [&] {
                EXPECT_EQ(sheet()->GetTitle(), U("Настройки дозатора"));
                EXPECT_EQ(sheet()->MainPage().List()->GetItemText(0, 0), U("Проба-1"));
                ClickMark(sheet()->MainPage().List(), 0);
            },
            "the sheet")
        .Then([&] { return ht300->IsSampleInWork(0); },
              [&] {
                  // The fields for the far injector are hidden in this set-up, and the script
                  // checks it before it turns to the page.
                  auto* far = wxStaticCast(page(1)->FindWindow(IDC_HT300_FAR_CHANNEL1), wxCheckBox);
                  EXPECT_FALSE(far->IsShown());
                  ClickTab(sheet()->GetBookCtrl(), 1);
              },
              "sample 0 marked")
        .Then([&] { return sheet()->GetBookCtrl()->GetSelection() == 1; },
              [&] { ClickOn(page(1)->FindWindow(IDC_HT300_NEAR_CHANNEL1 + 1)); }, "the first setup page")
        .Then([&] { return wxStaticCast(page(1)->FindWindow(IDC_HT300_NEAR_CHANNEL1 + 1), wxCheckBox)->GetValue(); },
              [&] { ClickOn(sheet()->FindWindow(wxID_OK)); }, "channel 2 ticked");
    ThroughItsSettings<HT300Settings>(0, script);
    // Checked again after the sheet has closed: OK must not take back the mark that went into the
    // driver at the click.
    EXPECT_TRUE(ht300->IsSampleInWork(0));
    // The first number is the injector, 0 for the near one, the second the channel counted from 0.
    // The box that was ticked, the first near channel plus 1, is channel 2.
    EXPECT_TRUE(ht300->GetUserConfig()->GetChannelBit(0, 1));
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return !ht300->IsConnected(); }));
}

TEST_F(DeviceWindows, AnHT300StartsTheDemoChannelAndTheRunIsSavedWithItsSampleAndVial) {
    // The sampler behind COM1 with a 10 ul syringe and 40 vials: the take (6)
    // makes it ready to inject (15), the injection (4) ends in 18, a wash or
    // stop (7, 10) brings it back to waiting (0). It notes whether the demo
    // channel recorded when it was told to inject, and each start (10).
    std::atomic<int> mode{0}, starts{0}, injections{0};
    std::atomic<bool> recordingBeforeInjection{false};
    // Read when the sampler is told to inject. It gets its value before the sampler is connected,
    // so the answers find it set.
    CADCChannel* channel = nullptr;
    CFakeInstrument sampler;
    sampler.Script().SetFraming(CPeerScript::Lines("\r\n"));
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [&](std::string_view request) {
                              const int command = ht::ReadHex(request.data() + 1, 2);
                              if (command == 6) mode = 15;
                              if (command == 4) {
                                  // Notes the state at the first injection alone; a later one
                                  // could come while the channel is recording and would hide the
                                  // answer.
                                  if (injections++ == 0) recordingBeforeInjection = channel->IsRecording();
                                  mode = 18;
                              }
                              if (command == 10) ++starts;
                              // Comes after the count of the starts, as command 10 does both: it
                              // is counted and brings the sampler back to waiting.
                              if (command == 7 || command == 10) mode = 0;
                              // The mode goes into every reply, after the command has changed it.
                              // The answer to a take, command 6, therefore begins $0600000F00, as
                              // 15 is 0F, and the driver learns at once that the sampler is ready
                              // to inject.
                              const std::string head = "$" + HexByte(command) + "0000" + HexByte(mode) + "00";
                              if (command == 17) return HtReply(head + "0022010009000000000040");
                              if (command == 3) return HtReply(head + "001E05014854333030");
                              return HtReply(head + "0010");
                          }});
    StorePort("COM1", sampler.Path());
    CSharedJournal journal = RunsSavedToTheJournal();
    CKindScope kind{{DeviceHT300, U("Дозатор HT300"), false, [] { return std::make_unique<HT300>(); }}};
    InstallHT300Windows();
    OpenOverTheProgramsDrivers();
    AddDeviceThroughTheDialogs(U("Дозатор HT300"));
    AddDeviceThroughTheDialogs(U("Демо АЦП"));
    ASSERT_EQ(devices->GetDeviceCount(), 2);
    auto* ht300 = dynamic_cast<HT300*>(devices->GetDevice(0));
    auto* demo = dynamic_cast<CDummy*>(devices->GetDevice(1));
    ASSERT_NE(ht300, nullptr);
    ASSERT_NE(demo, nullptr);
    // The demo device's channel 1 with the 0.1-min method, its passes in real
    // time. The device is ready (state 5) while connected: the readiness it
    // announces every 301 passes is a broadcast the sampler does not wait for.
    demo->SetSleeper([](int) { wxMilliSleep(5); });
    ClickTool(1, cmd::ID_DEVICE_CONNECT + 1);
    ASSERT_TRUE(PumpUntil([&] { return Connected(demo); }));
    // The method has to be on the channel before the sampler starts, because the run is begun by
    // the sampler and nobody chooses a method then.
    channel = demo->GetChannel(0);
    channel->SetMethod(U("Быстрый"), wxString(), 1, false);

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht300) && ht300->GetSampleCount() == 40; }));
    ht300->SetSampleName(0, U("Проба-1"));

    // The sheet from the toolbar: sample 0 marked, the demo device linked
    // with its channel 1 on the near injector.
    CMouseTrace trace;  // what the mark's click brought the rows
    auto sheet = [] { return FindShown<HT300Settings>(); };
    auto page = [&](int n) { return sheet()->GetBookCtrl()->GetPage(static_cast<size_t>(n)); };
    auto device = [&] { return wxStaticCast(page(1)->FindWindow(IDC_HT300_DEVICE), wxChoice); };
    auto near = [&] { return wxStaticCast(page(1)->FindWindow(IDC_HT300_NEAR_CHANNEL1), wxCheckBox); };
    CUiScript setup;
    setup
        .Then([&] { return sheet() != nullptr && IsInPlace(ListRowsArea(sheet()->MainPage().List())); },
              [&] {
                  // An ASSERT in a step leaves that step's function and not the test. The script
                  // then waits for the next condition, which does not come true without the click.
                  ASSERT_EQ(sheet()->MainPage().List()->GetItemCount(), 40);
                  EXPECT_EQ(sheet()->MainPage().List()->GetItemText(0, 0), U("Проба-1"));
                  trace.Watch(ListRowsArea(sheet()->MainPage().List()));
                  ClickMark(sheet()->MainPage().List(), 0);
              },
              "the sheet")
        .Then([&] { return ht300->IsSampleInWork(0); }, [&] { ClickTab(sheet()->GetBookCtrl(), 1); },
              "sample 0 marked")
        .Then([&] { return sheet()->GetBookCtrl()->GetSelection() == 1; },
              [&] {
                  // The demo device is the entry with index 1 in the list of devices a sampler can
                  // be linked to, and there are no more than two entries.
                  ASSERT_EQ(device()->GetCount(), 2u);
                  EXPECT_EQ(device()->GetString(1), U("Прибор 2 (Демо АЦП)"));
                  device()->SetFocus();
              },
              "the first setup page")
        .Then([&] { return wxWindow::FindFocus() == device(); },
              [&] { wxUIActionSimulator().Select(device()->GetString(1)); }, "the device choice")
        .Then([&] { return device()->GetSelection() == 1 && IsInPlace(near()); },
              [&] {
                  // A click toggles the box, so it is made when the box is not ticked yet;
                  // otherwise it would take the channel out again.
                  if (!near()->GetValue()) ClickOn(near());
              },
              "the demo device")
        .Then([&] { return near()->GetValue(); }, [&] { ClickOn(sheet()->FindWindow(wxID_OK)); },
              "channel 1 ticked");
    ThroughItsSettings<HT300Settings>(0, setup);
    EXPECT_TRUE(ht300->IsSampleInWork(0)) << "the rows took " << trace.Text();
    // The link is stored as the device's zero-based place in the list: the demo device is the
    // second one, so 1.
    EXPECT_EQ(ht300->GetUserConfig()->DeviceIndex, 1);
    EXPECT_TRUE(ht300->GetUserConfig()->GetChannelBit(0, 0));
    // Value 1 is the state at rest here. The last wait of the test looks for the same value to see
    // that the sampler has finished.
    EXPECT_EQ(ht300->GetRunState(), 1);

    // The driver polls on the host's clock, which moves on from here. Start
    // on the sheet opened again: the whole run may pass before OK.
    CWindowPeerClock clock(*host);
    // Started after the set-up, so that the driver's waits run out while the sheet is opened for
    // the start and the run goes its way.
    CClockTicker ticker(clock);
    wxWindow* start = nullptr;
    CUiScript run;
    run.Then([&] {
           // The start button is clicked when the sheet's timer runs and the button is at its
           // place. The assignment in the condition keeps the button for the action and its check.
           return sheet() != nullptr && sheet()->MainPage().IsTimerRunning() &&
                  IsInPlace(start = sheet()->MainPage().FindWindow(HT300Main::IDC_START));
       },
             [&] {
                 EXPECT_TRUE(start->IsEnabled());
                 ClickOn(start);
             },
             "the sheet again")
        .Then([&] { return starts > 0; }, [&] { ClickOn(sheet()->FindWindow(wxID_OK)); }, "started");
    ThroughItsSettings<HT300Settings>(0, run);

    // The injection starts the demo channel; its run ends and is saved with
    // the sample's name and vial; the sampler waits again with nothing to do.
    wxArrayString saved;
    ASSERT_TRUE(PumpUntil([&] {
        // GetAllFiles() appends to the array, so it is emptied at each look; the same file would
        // otherwise be counted many times.
        saved.clear();
        wxDir::GetAllFiles(m_dir.File("open"), &saved, "*.stg");
        return !saved.empty() && !channel->IsRecording() && !channel->HasDocument() && ht300->GetRunState() == 1;
    })) << ht300->GetRunState();
    EXPECT_EQ(injections, 1);
    // The channel was not recording when the sampler was told to inject, so the recording was
    // started by the injection and had not begun before it.
    EXPECT_FALSE(recordingBeforeInjection);
    EXPECT_TRUE(ht300->IsSampleInWork(0));
    ASSERT_EQ(saved.size(), 1u);
    CChromatogram chromatogram;
    ASSERT_TRUE(chromatogram.ReadStg(saved[0]));
    EXPECT_EQ(chromatogram.m_passport.m_strSample, U("Проба-1"));
    // The vial is stored as an index, so the first place in the tray is 0.
    EXPECT_EQ(chromatogram.m_passport.m_nVial, 0);
    EXPECT_EQ(Sqlite(m_dir.File("Talvero.db"), "SELECT Method, FileName FROM Analyses"),
              U("Быстрый|").utf8_string() + saved[0].utf8_string() + "\n");

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return !ht300->IsConnected(); }));
}

TEST_F(DeviceWindows, TheHT200HSettingsButtonOpensItsSheetAndAVialMarkedThereWaitsAfterARestart) {
    // The sampler behind COM1: ready, a 5 ml syringe, vial 12 under the needle.
    CFakeInstrument sampler;
    sampler.Script().SetFraming(CPeerScript::Lines("\r\n"));
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [](std::string_view request) {
                              const int command = ht::ReadHex(request.data() + 1, 2);
                              if (command == 1)
                                  return HtReply("$0100000D000046" + std::string(24, '0') + "0C" + std::string(28, '0'));
                              if (command == 3) return HtReply("$0300000000001E070156322E3035");
                              if (command == 17) return HtReply("$11000000000016010001");
                              return HtReply(std::string("$") + HexByte(command) + "000000000010");
                          }});
    StorePort("COM1", sampler.Path());
    CKindScope kind{{DeviceHT200, U("Дозатор HT200H"), false, [] { return std::make_unique<HT200>(); }}};
    InstallHT200Windows();
    OpenOverTheProgramsDrivers();
    auto* ht200 = AddThroughTheDialogs<HT200>(U("Дозатор HT200H"));
    ASSERT_NE(ht200, nullptr);
    // In this tray index 6 is vial 12, as the sheet shows below, and index 5 is vial 11. The
    // number of the vial is 6 higher than its index.
    ht200->SetSampleName(6, U("Образец у иглы"));

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(ht200) && ht200->GetMode() == 1; }));

    auto sheet = [] { return FindShown<HT200Settings>(); };
    auto list = [&] { return wxStaticCast(sheet()->MainPage().FindWindow(HT200Main::IDC_SAMPLES), CGridCtrl); };
    auto clickCell = [&](int row, int col) {
        // The grid gives a cell's place within its whole content. It is converted for the scrolled
        // position before the click, so the middle of the cell is hit also when the list has been
        // scrolled.
        const wxRect r = list()->CellToRect(row, col);
        ClickOn(list()->GetGridWindow(), list()->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    };
    auto label = [&](int id) {
        return wxStaticCast(sheet()->MainPage().FindWindow(id), wxStaticText)->GetLabel();
    };
    CUiScript script;
    script
        .Then([&] { return sheet() != nullptr && label(HT200Main::IDC_VIAL) == U("Виала 12, Образец у иглы"); },
              [&] {
                  EXPECT_EQ(sheet()->GetTitle(), U("Настройки дозатора HT200H"));
                  EXPECT_EQ(label(HT200Main::IDC_MODE), U("Ожидание"));
                  EXPECT_TRUE(sheet()->MainPage().FindWindow(HT200Main::IDC_START)->IsEnabled());
                  // A click into the status cell of row 5 marks vial 11 as waiting. The mark is
                  // awaited in the driver before the sheet is closed.
                  clickCell(5, 1);
              },
              "the sheet with vial 12")
        .Then([&] { return ht200->GetSampleStatus(5) == HT200::kWaiting; },
              [&] { ClickOn(sheet()->FindWindow(wxID_OK)); }, "vial 11 waits");
    ThroughItsSettings<HT200Settings>(0, script);
    EXPECT_EQ(ht200->GetSampleStatus(5), HT200::kWaiting);
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return !ht200->IsConnected(); }));

    // The program ends and starts again: the list shows the vial waiting.
    RestartProgram();
    ht200 = dynamic_cast<HT200*>(devices->GetDevice(0));
    ASSERT_NE(ht200, nullptr);
    // Checked before the window opens, so the mark comes from the stored list; the sheet opened
    // afterwards has to show the same in its text.
    EXPECT_EQ(ht200->GetSampleStatus(5), HT200::kWaiting);
    Open();
    wxString shown;
    CUiScript again;
    again
        .Then([&] { return sheet() != nullptr && list()->GetItemCount() == 40; },
              [&] {
                  shown = list()->GetItemText(5, 1);
                  ClickOn(sheet()->FindWindow(wxID_CANCEL));
              },
              "the sheet again");
    ThroughItsSettings<HT200Settings>(0, again);
    EXPECT_EQ(shown, U("Ожидание"));
}

TEST_F(DeviceWindows, AddTheNetworkSamplerConnectItAndFindItAfterARestart) {
    // The sampler on a loopback port: every request accepted.
    CLoopbackPeer sampler;
    sampler.Script().SetFraming(CPeerScript::JsonObjects());
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [](std::string_view request) {
                              // The reply ends with the tail of the request from its last id on,
                              // closing brace included. A request that ends in ,"id":1234} gets
                              // {"jsonrpc":"2.0","result":true,"id":1234}, so the number fits
                              // whatever the driver chose.
                              const size_t at = request.rfind(",\"id\":");
                              return "{\"jsonrpc\":\"2.0\",\"result\":true" + std::string(request.substr(at));
                          }});
    CKindScope kind{{DeviceVxoSampler, U("Талверо ДАЖ-Ривол"), false, [] { return std::make_unique<VxoSampler>(); }}};
    OpenOverTheProgramsDrivers();

    auto* vxo = AddThroughTheDialogs<VxoSampler>(U("Талверо ДАЖ-Ривол"), "127.0.0.1");
    ASSERT_NE(vxo, nullptr);
    EXPECT_EQ(vxo->GetDopParam(), "127.0.0.1");
    // Set before the connect command, because the peer's port is known at run time and differs
    // from the driver's own.
    vxo->SetTcpPort(sampler.Port());
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Connected(vxo); }));
    ASSERT_TRUE(sampler.WaitForReceived("{\"jsonrpc\":\"2.0\",\"method\":\"dev.enable\",\"params\":null,\"id\":1234}"));
    ASSERT_TRUE(sampler.WaitForReceived("\"method\":\"config.get\",\"params\":[\"version\",\"vials\""));
    // The settings are changed inside one call instead of being fetched, altered and written back.
    // The values are chosen to differ from an untouched configuration, so a restart that lost them
    // would be noticed.
    vxo->EditConfig([](VxoSamplerConfig& c) {
        c.WashMode = 1;
        c.HandWashVolume = 12.5f;
        c.SetSampleName(3, U("Толуол"));
        c.SetSampleUse(3, true);
    });
    frame->RunCommand(cmd::ID_DEVICE_CONNECT);
    EXPECT_FALSE(vxo->IsConnected());
    EXPECT_TRUE(sampler.WaitForReceived("\"method\":\"dev.disable\",\"params\":null,\"id\":1234}"));

    RestartProgram();
    ASSERT_EQ(devices->GetDeviceCount(), 1);
    vxo = dynamic_cast<VxoSampler*>(devices->GetDevice(0));
    ASSERT_NE(vxo, nullptr);
    EXPECT_EQ(vxo->GetDopParam(), "127.0.0.1");
    const VxoSamplerConfig c = vxo->GetConfig();
    // The last value follows from the sample: index 3 is in use, so the list reaches up to it and
    // has a length of 4. Comparing tuples reports all values together when one of them is wrong.
    EXPECT_EQ(std::make_tuple(c.WashMode, c.HandWashVolume, c.GetSampleName(3), c.GetSampleUse(3), c.GetUseListSize()),
              std::make_tuple(1, 12.5f, U("Толуол"), true, 4));
}

TEST_F(DeviceWindows, TheNetworkSamplerSheetLinksTheDemoChannelAndItsStartEndsInASavedRunOfTheSample) {
    // The sampler on a loopback port with 54 vials: its status tells the
    // injection from an "inject" on until the next "sampling".
    std::atomic<bool> injected{false};
    CLoopbackPeer sampler;
    sampler.Script().SetFraming(CPeerScript::JsonObjects());
    sampler.Script().Add({.when = [](std::string_view) { return true; },
                          .answer = [&](std::string_view request) {
                              // The 10 is the length of the searched text, "method":" with its
                              // quotes, so the name begins right after it and ends at the next
                              // quote.
                              const size_t at = request.find("\"method\":\"") + 10;
                              const std::string method(request.substr(at, request.find('"', at) - at));
                              const std::string id(request.substr(request.rfind(",\"id\":")));
                              // Handled before the status reply is put together, so a status asked
                              // for after the injection already reports it, and a new take sets it
                              // back.
                              if (method == "sampling") injected = false;
                              if (method == "inject") injected = true;
                              std::string result = "true";
                              if (method == "status")
                                  result = std::string("{\"status\":0,\"error\":0,\"inject\":") +
                                           (injected ? "true" : "false") + "}";
                              else if (method == "config.get" && request.find("\"version\"") != std::string_view::npos)
                                  result = "{\"version\":\"1.4\",\"vials\":54,\"fill_spd\":12.5,\"inject_spd\":30,"
                                           "\"syringe_in_spd\":50,\"syringe_out_spd\":50}";
                              else if (method == "config.get")
                                  result = "{\"x_axis_shift\":0,\"z_axis_zone10\":10,\"z_axis_zone11\":11,"
                                           "\"z_axis_zone20\":20,\"z_axis_zone21\":21}";
                              return "{\"jsonrpc\":\"2.0\",\"result\":" + result + id;
                          }});
    CSharedJournal journal = RunsSavedToTheJournal();
    CKindScope kind{{DeviceVxoSampler, U("Талверо ДАЖ-Ривол"), false, [] { return std::make_unique<VxoSampler>(); }}};
    InstallVxoSamplerWindows();
    OpenOverTheProgramsDrivers();
    AddDeviceThroughTheDialogs(U("Талверо ДАЖ-Ривол"), "127.0.0.1");
    AddDeviceThroughTheDialogs(U("Демо АЦП"));
    ASSERT_EQ(devices->GetDeviceCount(), 2);
    auto* vxo = dynamic_cast<VxoSampler*>(devices->GetDevice(0));
    auto* demo = dynamic_cast<CDummy*>(devices->GetDevice(1));
    ASSERT_NE(vxo, nullptr);
    ASSERT_NE(demo, nullptr);
    vxo->SetTcpPort(sampler.Port());
    // The sampler polls on the host's clock, which moves on from here; no
    // reply is given up on a busy machine.
    VxoSampler::Timings times;
    // 1 << 30 ms is more than twelve days. The ticker makes the clock run fast, so ordinary limits
    // could pass on it while a real reply is still on its way.
    times.replyMs = times.probeMs = 1u << 30;
    vxo->SetTimings(times);
    CWindowPeerClock clock(*host);
    CClockTicker ticker(clock);

    // The demo device's channel 1 with the 0.1-min method, its passes in real time.
    demo->SetSleeper([](int) { wxMilliSleep(5); });
    ClickTool(1, cmd::ID_DEVICE_CONNECT + 1);
    // Connected is not enough here: the device also has to report that it is ready, because the
    // run will be started from the sampler and not from a start window that would wait for it.
    ASSERT_TRUE(PumpUntil([&] { return Connected(demo) && demo->GetState() == StateReady; }));
    CADCChannel* channel = demo->GetChannel(0);
    channel->SetMethod(U("Быстрый"), wxString(), 1, false);
    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    // The axis values come with the second configuration request, so this waits until the whole
    // start of the link is over.
    ASSERT_TRUE(PumpUntil([&] { return Connected(vxo) && vxo->GetSnapshot().axisLoaded; }));

    // The sheet from the toolbar: sample 1 named and used, the demo device's
    // channel 1 linked and applied, then "Старт".
    auto sheet = [] { return FindShown<VxoSamplerSettings>(); };
    auto device = [&] { return wxStaticCast(sheet()->WorkPage().FindWindow(VxoSamplerSetupWork::IDC_DEVICE), wxChoice); };
    auto channel1 = [&] { return sheet()->WorkPage().FindWindow(VxoSamplerSetupWork::IDC_CHANNEL1); };
    auto grid = [&] { return sheet()->MainPage().Grid(); };
    auto button = [&](int id) { return sheet()->FindWindow(id); };
    CGridCtrlEditCell* editor = nullptr;
    CUiScript script;
    script
        .Then([&] { return sheet() && IsInPlace(grid()) && grid()->GetItemCount() == 54; },
              [&] {
                  EXPECT_EQ(grid()->EditCell(0, 0), nullptr);  // the use column toggles
                  // Opens the editor in the name column. The pointer is kept for the next step,
                  // which waits for the focus before it types.
                  editor = grid()->EditCell(0, 1);
                  ASSERT_NE(editor, nullptr);
                  editor->SetFocus();
              },
              "the sheet")
        .Then([&] { return wxWindow::FindFocus() == editor; },
              [&] {
                  editor->ChangeValue(U("Проба-1"));
                  // The return key ends the editing and stores the name. ChangeValue() before it
                  // alters the text in the editor alone, so without the key the sampler's
                  // configuration would not change.
                  wxUIActionSimulator().Char(WXK_RETURN);
              },
              "the sample's name typed")
        .Then([&] { return vxo->GetConfig().GetSampleName(0) == U("Проба-1"); },
              [&] { ClickTab(sheet()->GetBookCtrl(), 1); }, "the name stored")
        .Then([&] { return sheet()->GetBookCtrl()->GetSelection() == 1 && IsInPlace(device()); },
              [&] {
                  ASSERT_EQ(device()->GetCount(), 2u);
                  EXPECT_EQ(device()->GetString(1), U("Прибор 2 (Демо АЦП)"));
                  device()->SetFocus();
              },
              "the work page")
        .Then([&] { return wxWindow::FindFocus() == device(); },
              [&] { wxUIActionSimulator().Select(device()->GetString(1)); }, "the device choice")
        .Then([&] { return device()->GetSelection() == 1 && IsInPlace(channel1()); },
              [&] { ClickOn(channel1()); }, "the demo device")
        .Then([&] { return wxStaticCast(channel1(), wxCheckBox)->GetValue() && button(CPropertySheetMy::ID_APPLY_NOW)->IsEnabled(); },
              [&] { ClickOn(button(CPropertySheetMy::ID_APPLY_NOW)); }, "channel 1 ticked")
        .Then([&] { return vxo->GetConfig().DeviceIndex == 1 && vxo->GetConfig().IsChannelLinked(0); },
              [&] { ClickTab(sheet()->GetBookCtrl(), 0); }, "applied")
        .Then([&] { return sheet()->GetBookCtrl()->GetSelection() == 0 && IsInPlace(button(VxoSamplerSetupMain::IDC_START)); },
              [&] { ClickOn(button(VxoSamplerSetupMain::IDC_START)); }, "the main page")
        .Then([&] { return injected.load(); }, [&] { ClickOn(button(wxID_OK)); }, "injected");
    // The sheet stays open during the start: OK is pressed once the sampler has been told to
    // inject, and the run of the demo channel may end before or after the sheet closes.
    ThroughItsSettings<VxoSamplerSettings>(0, script);

    // The injection starts the demo channel; its run ends and is saved with the sample's name.
    wxArrayString saved;
    ASSERT_TRUE(PumpUntil([&] {
        saved.clear();
        wxDir::GetAllFiles(m_dir.File("open"), &saved, "*.stg");
        return !saved.empty() && !channel->IsRecording() && !channel->HasDocument();
    }));
    // Picks the three working steps out of all requests; status and configuration requests come
    // between them in a number that depends on timing and would make a full comparison impossible.
    std::vector<std::string> steps;
    for (const std::string& request : sampler.Script().Requests())
        for (const char* method : {"\"calibration\"", "\"sampling\"", "\"inject\""})
            if (request.find(method) != std::string::npos) steps.push_back(method);
    // One calibration, one take and one injection, in this order: a single sample was marked, so a
    // repeated step or a different order would show here.
    EXPECT_EQ(steps, (std::vector<std::string>{"\"calibration\"", "\"sampling\"", "\"inject\""}));
    ASSERT_EQ(saved.size(), 1u);
    CChromatogram chromatogram;
    ASSERT_TRUE(chromatogram.ReadStg(saved[0]));
    // The name typed into the grid has travelled through the sampler's configuration and the
    // started channel into the saved file.
    EXPECT_EQ(chromatogram.m_passport.m_strSample, U("Проба-1"));

    ClickTool(0, cmd::ID_DEVICE_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return !vxo->IsConnected(); }));
}

}  // namespace
