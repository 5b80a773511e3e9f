/*
 * Exercises the manager's device list: loading and saving it, creating devices, finding channels,
 * and reordering or shortening the list while devices are busy or running. A test builds a manager
 * on the fixture's temporary store, changes the list through it, and checks either the stored keys
 * or a second manager loaded from the same store. The manager also saves when it is destroyed, so
 * tests of that path put it in a block of its own and read the store after the block. Fake devices
 * serve most cases; the factory test and the threading test use the plain manager with the
 * program's own drivers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "base/StringTable.h"
#include "base/SettingsStore.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceKinds.h"
#include "devices/adc4/ADC4.h"
#include "devices/demo/Dummy.h"
#include "devices/ehd/EHD.h"
#include "devices/fluorat/Fluorat.h"
#include "devices/tolvik/Tolvik.h"
#include "devices/zelto/Zelto.h"
#include "helpers/FakeDevices.h"
#include "helpers/Patience.h"
#include "helpers/TempDir.h"
#include "helpers/TestHost.h"
#include "helpers/TestLog.h"

namespace {


// A user hive in a temporary folder with a device list written into it.
class DeviceListTest : public testing::Test {
protected:
    // Writes a device's key without touching the count, so WriteCount has to cover the index.
    // Channel 1 is stored as not in use and channel 0 with a method; leaving out the name or the
    // port lets a test see the defaults that loading puts in.
    void WriteDevice(int index, int kind, const char* name = nullptr, bool withPort = true) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CADCManager::FormatDeviceKey(index)));
        RegWriteDword(key, "ID", static_cast<uint32_t>(kind));
        if (name) RegWriteString(key, "Name", U(name));
        if (withPort) RegWriteDword(key, "ComPort", 4);
        RegWriteDword(key, "InUse1", 0);
        RegWriteString(key, "LastMethod0", U("Бензин"));
    }
    void WriteCount(uint32_t count) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, kTalveroKey));
        RegWriteDword(key, "ADCCount", count);
    }
    // Returns def both for a missing key and for a missing value. 999 is written by no test, so it
    // cannot be mistaken for a stored count or kind.
    uint32_t ReadDword(const wxString& keyPath, const char* name, uint32_t def = 999) {
        CRegKey key;
        if (!key.Open(store, keyPath)) return def;
        return RegReadDword(key, name, def);
    }

    // Declared before the store, whose file lies in it. Members go in reverse order, so the store
    // is closed before the folder is removed.
    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
};

// The middle entry has no driver. Loading closes the gap, so stored entry 2 becomes device 1, and
// writing that shorter list back would put it over the key of the skipped one.
TEST_F(DeviceListTest, LoadSkipsKindsWithoutDriverAndKeepsTheStoredListAtExit) {
    WriteCount(3);
    WriteDevice(0, DeviceDemo, "Демо у окна");
    WriteDevice(1, DeviceQuarlen, "ГХ");  // no driver for it
    WriteDevice(2, DeviceDemo, nullptr, false);
    {
        // The block ends the manager's life, and with it comes the save at exit that is under
        // test.
        CFakeManager manager(&store);
        manager.Load();
        ASSERT_EQ(manager.GetDeviceCount(), 2);
        EXPECT_EQ(manager.GetDeviceName(0), U("Демо у окна"));
        EXPECT_EQ(manager.GetDeviceName(1), U("Демо АЦП"));  // no name: the kind's name
        EXPECT_EQ(manager.GetDeviceName(2), "???");
        EXPECT_EQ(manager.GetDevice(1)->GetDeviceIndex(), 1);
        EXPECT_EQ(manager.GetDevice(0)->GetComPort(), 4);
        EXPECT_EQ(manager.GetDevice(1)->GetComPort(), 2);  // "ComPort" missing
        // Global numbers 0 to 3 are the channels of the first device. InUse1 = 0 therefore shows
        // at number 1, while number 2, with nothing stored, counts as in use.
        const CADCChannel* channel = manager.GetChannel(0);
        EXPECT_EQ(channel->GetMethodPath(), U("Бензин"));
        EXPECT_FALSE(manager.GetChannel(1)->IsInUse());
        EXPECT_TRUE(manager.GetChannel(2)->IsInUse());
        // Makes a wrong save visible: it would put this name into key 1, where "ГХ" has to stay.
        manager.GetDevice(1)->SetName(U("Второй"));
    }
    // The device without a driver keeps its place and its settings: the list
    // is not written back over it.
    EXPECT_EQ(ReadDword(kTalveroKey, "ADCCount"), 3u);
    EXPECT_EQ(ReadDword(CADCManager::FormatDeviceKey(1), "ID"), static_cast<uint32_t>(DeviceQuarlen));
    CRegKey key;
    ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(1)));
    wxString name;
    RegReadString(name, key, "Name");
    EXPECT_EQ(name, U("ГХ"));
}

// The counterpart of the test above: nothing was skipped, so positions and keys agree and the list
// may be written back.
TEST_F(DeviceListTest, SavesTheListAtExitWhenEveryDeviceWasCreated) {
    WriteCount(2);
    WriteDevice(0, DeviceDemo, "Демо у окна");
    WriteDevice(1, DeviceDemo, nullptr, false);
    {
        CFakeManager manager(&store);
        manager.Load();
        ASSERT_EQ(manager.GetDeviceCount(), 2);
        manager.GetDevice(1)->SetName(U("Второй"));
    }
    EXPECT_EQ(ReadDword(kTalveroKey, "ADCCount"), 2u);
    EXPECT_EQ(ReadDword(CADCManager::FormatDeviceKey(1), "ID"), static_cast<uint32_t>(DeviceDemo));
    CRegKey key;
    ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(1)));
    wxString name;
    RegReadString(name, key, "Name");
    EXPECT_EQ(name, U("Второй"));
    // The port was not stored; the default taken at loading is now written. 99 would show that the
    // value is still missing.
    EXPECT_EQ(RegReadDword(key, "ComPort", 99), 2u);

    CFakeManager again(&store);
    again.Load();
    EXPECT_EQ(again.GetDeviceCount(), 2);
    EXPECT_EQ(again.GetDeviceName(1), U("Второй"));
}

// After the explicit save the list is empty. A second save from the destructor would store a count
// of 0 over the 1.
TEST_F(DeviceListTest, ExplicitSaveIsNotRepeatedByTheDestructor) {
    {
        CFakeManager manager(&store);
        ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
        manager.SaveAndDeleteDevices();
        EXPECT_EQ(manager.GetDeviceCount(), 0);
    }
    EXPECT_EQ(ReadDword(kTalveroKey, "ADCCount"), 1u);
}

// DeviceKindCount is the first number past the valid kinds and -1 lies before them; DeviceQuarlen
// is a valid kind that this manager has no driver for. None of these attempts may use up one of
// the ten places.
TEST_F(DeviceListTest, AddDeviceRefusesAnEleventhDeviceAndUnknownKinds) {
    CFakeManager manager(&store);
    EXPECT_EQ(manager.AddDevice(DeviceKindCount), nullptr);
    EXPECT_EQ(manager.AddDevice(-1), nullptr);
    EXPECT_EQ(manager.AddDevice(DeviceQuarlen), nullptr);
    for (int i = 0; i < CADCManager::kMaxDevices; ++i) ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
    EXPECT_EQ(manager.AddDevice(DeviceDemo), nullptr);
    EXPECT_EQ(manager.GetDeviceCount(), 10);
}

// The loop goes over the whole range of kinds, so a driver added without an entry in the table
// fails the test just as a missing one does.
TEST_F(DeviceListTest, TheProgramsFactoryMakesTheDeviceLayersKindsOnly) {
    // The device layer's drivers, each with its class and channels; every
    // other kind gives no device.
    struct Made {
        // The lambdas capture nothing and so convert to plain function pointers. The first one
        // also rules out CADC4_1, because a dynamic_cast to CADC4 alone would accept a class
        // derived from it.
        int kind;
        bool (*isDriver)(CSerialADC*);
        int channels;
    } const made[] = {
        {DeviceBramol, [](CSerialADC* d) { return dynamic_cast<CADC4*>(d) && !dynamic_cast<CADC4_1*>(d); }, 2},
        {DeviceKdAdc, [](CSerialADC* d) { return dynamic_cast<CADC4_1*>(d) != nullptr; }, 2},
        {DeviceDemo, [](CSerialADC* d) { return dynamic_cast<CDummy*>(d) != nullptr; }, 3},
        {DeviceEHD, [](CSerialADC* d) { return dynamic_cast<CEHD*>(d) != nullptr; }, 1},
        {DeviceTolvik, [](CSerialADC* d) { return dynamic_cast<Tolvik*>(d) != nullptr; }, 2},
        {DeviceFluorat, [](CSerialADC* d) { return dynamic_cast<CFluorat*>(d) != nullptr; }, 1},
        {DeviceZelto, [](CSerialADC* d) { return dynamic_cast<CZelto*>(d) != nullptr; }, 1},
    };
    std::vector<int> expectedKinds;
    for (const Made& m : made) expectedKinds.push_back(m.kind);
    // Compares the order too: the table has to list the kinds as GetKinds returns them.
    EXPECT_EQ(GetDeviceKinds().GetKinds(), expectedKinds);
    // The seven devices made here stay below the limit of ten, so a null from AddDevice means a
    // kind without a driver and not a full list.
    CADCManager manager(&store);
    for (int kind = 0; kind < DeviceKindCount; ++kind) {
        const Made* expected = nullptr;
        for (const Made& m : made)
            if (m.kind == kind) expected = &m;
        CSerialADC* device = manager.AddDevice(kind);
        ASSERT_EQ(device != nullptr, expected != nullptr) << kind;
        if (!device) continue;
        EXPECT_TRUE(expected->isDriver(device)) << kind;
        EXPECT_EQ(device->GetKind(), kind);
        EXPECT_EQ(device->GetChannelCount(), expected->channels) << kind;
        EXPECT_EQ(device->GetManager(), &manager);
    }
}

// The fake devices have four channels, so 3 is the last valid index and 4 must not run over into
// the next device. A device past the end and a negative number give null as well.
TEST_F(DeviceListTest, ChannelLookupByGlobalNumber) {
    CFakeManager manager(&store);
    manager.AddDevice(DeviceDemo);
    manager.AddDevice(DeviceDemo);
    EXPECT_EQ(manager.GetChannel(GlobalChannel(1, 3)), manager.GetDevice(1)->GetChannel(3));
    EXPECT_EQ(manager.GetChannel(GlobalChannel(1, 3))->GetIndex(), 3);
    EXPECT_EQ(manager.GetChannel(GlobalChannel(1, 4)), nullptr);  // four channels
    EXPECT_EQ(manager.GetChannel(GlobalChannel(2, 0)), nullptr);
    EXPECT_EQ(manager.GetChannel(-1), nullptr);
}

TEST_F(DeviceListTest, ChannelsFreeAndRecordingCountOnlyEnabledChannels) {
    CFakeManager manager(&store);
    CFakeDevice* device = static_cast<CFakeDevice*>(manager.AddDevice(DeviceDemo));
    // Set before the device is connected: the flag of a disabled channel must not count until
    // MarkConnected enables it.
    device->Channel(1)->SetRecording(true);
    EXPECT_TRUE(device->AllChannelsFree());  // not connected: channels disabled
    EXPECT_FALSE(device->IsRecording());
    device->MarkConnected();
    EXPECT_FALSE(device->AllChannelsFree());
    EXPECT_TRUE(device->IsRecording());
    EXPECT_TRUE(manager.IsAnyConnected());
    device->Channel(1)->SetRecording(false);
    // A waiting channel is not free but does not record either, so the two questions get different
    // answers here.
    device->Channel(2)->SetWaiting(true);
    EXPECT_FALSE(device->AllChannelsFree());
    EXPECT_FALSE(device->IsRecording());
    // The channel still waits, but it is disabled now and no longer counts.
    device->Disconnect();
    EXPECT_TRUE(device->AllChannelsFree());
    EXPECT_FALSE(manager.IsAnyConnected());
}

// Each refused call breaks one condition: the device is not connected, channel 1 is not in use,
// channel 7 does not exist. A refusal shows as an empty list of sent commands.
TEST_F(DeviceListTest, SetChannelMethodOnlyOnAConnectedDeviceAndAChannelInUse) {
    CFakeManager manager(&store);
    CFakeDevice* device = static_cast<CFakeDevice*>(manager.AddDevice(DeviceDemo));
    std::vector<int> sent;
    manager.SetCommandSink([&](int id) { sent.push_back(id); });
    manager.SetChannelMethod(0, 2, U("Метан"));
    EXPECT_TRUE(sent.empty());  // not connected
    device->MarkConnected();
    device->GetChannel(1)->SetInUse(false);
    manager.SetChannelMethod(0, 1, U("Метан"));
    manager.SetChannelMethod(0, 7, U("Метан"));
    EXPECT_TRUE(sent.empty());
    manager.SetChannelMethod(0, 2, U("Метан"));
    // One command for the one accepted call. The caller gave just a name; the single run and the
    // loading of the device settings checked below are filled in by the manager.
    EXPECT_EQ(sent, std::vector<int>{40342});
    EXPECT_EQ(device->GetChannel(2)->GetMethodPath(), U("Метан"));
    EXPECT_EQ(device->GetChannel(2)->GetRepeatCount(), 1);
    EXPECT_TRUE(device->GetChannel(2)->GetLoadDevSettings());
}

// ---- Changes of the list ----------------------------------------------------------

// The names of the listed devices in order, and whether each one's index is its position.
std::vector<wxString> Names(const CADCManager& manager) {
    std::vector<wxString> names;
    for (int d = 0; d < manager.GetDeviceCount(); ++d) {
        names.push_back(manager.GetDeviceName(d));
        // An EXPECT, as ASSERT cannot be used in a function that returns a value. Every comparison
        // of names thus checks the indices as well.
        EXPECT_EQ(manager.GetDevice(d)->GetDeviceIndex(), d);
    }
    return names;
}

// Returns the manager it was given. AddDevice is used without a null check, so the list needs
// three free places.
CFakeManager& ThreeNamed(CFakeManager& manager) {
    for (const char* name : {"А", "Б", "В"}) manager.AddDevice(DeviceDemo)->SetName(U(name));
    return manager;
}

// The device that was second becomes the first, and what is derived from its index has to change
// with it. The pointer taken before the removal stays good, as the devices behind are renumbered
// and not created again.
TEST_F(DeviceListTest, RemovingADeviceRenumbersTheOnesBehindIt) {
    CFakeManager manager(&store);
    ThreeNamed(manager);
    CFakeDevice* second = manager.Device(1);
    CTestLog log(dir);
    second->SetMessageLog(&log.log);
    // One past the last and below the first: refused, with the list left alone.
    EXPECT_FALSE(manager.RemoveDevice(3));
    EXPECT_FALSE(manager.RemoveDevice(-1));
    ASSERT_TRUE(manager.RemoveDevice(0));
    EXPECT_EQ(Names(manager), (std::vector<wxString>{U("Б"), U("В")}));
    // Channel numbers, command ids and messages follow the new position.
    EXPECT_EQ(manager.GetChannel(GlobalChannel(0, 2)), second->GetChannel(2));
    EXPECT_EQ(manager.GetChannel(GlobalChannel(2, 0)), nullptr);
    second->LogMessage(MessageFlashing::Warning, "%s", "перегрев");
    ASSERT_EQ(second->GetMessages().GetItems().size(), 1u);
    // Its index is 0 now, shown counting from 1; before the removal the text would have said 2.
    EXPECT_EQ(second->GetMessages().GetItems()[0].text, U("Прибор 1: перегрев"));
}

// Moving the first up, the last down or a position that does not exist returns false and changes
// nothing. From А Б В, position 1 up gives Б А В, and position 1 down then gives Б В А.
TEST_F(DeviceListTest, MovesSwapNeighboursAndTheirIndices) {
    CFakeManager manager(&store);
    ThreeNamed(manager);
    EXPECT_FALSE(manager.MoveDeviceUp(0));
    EXPECT_FALSE(manager.MoveDeviceDown(2));
    EXPECT_FALSE(manager.MoveDeviceUp(3));
    EXPECT_EQ(Names(manager), (std::vector<wxString>{U("А"), U("Б"), U("В")}));
    ASSERT_TRUE(manager.MoveDeviceUp(1));
    EXPECT_EQ(Names(manager), (std::vector<wxString>{U("Б"), U("А"), U("В")}));
    ASSERT_TRUE(manager.MoveDeviceDown(1));
    EXPECT_EQ(Names(manager), (std::vector<wxString>{U("Б"), U("В"), U("А")}));
    EXPECT_TRUE(manager.RemoveAllDevices());
    EXPECT_EQ(manager.GetDeviceCount(), 0);
}

// The alarm window names a device by its number: a device's alarm text goes
// with it when it moves in the list and leaves with it, never landing on the
// device that takes its number.
TEST_F(DeviceListTest, ADevicesAlarmTextFollowsItsMovesAndLeavesWithIt) {
    // Texts and log are declared before the manager, so they outlive the devices that hold
    // pointers to them.
    CDeviceAlarmTexts alarm;
    CTestLog log(dir);
    CFakeManager manager(&store);
    ThreeNamed(manager);
    for (int d = 0; d < 3; ++d) {
        manager.GetDevice(d)->GetErrorList().SetAlarmTexts(&alarm);
        manager.GetDevice(d)->GetErrorList().SetLog(&log.log);
    }
    const auto texts = [&] {
        return std::vector<wxString>{alarm.GetDeviceText(0), alarm.GetDeviceText(1), alarm.GetDeviceText(2)};
    };
    // The first and third device get a fault and the second none, so a text that stayed at its
    // number would turn up at the wrong device or at Б.
    manager.Device(0)->GetErrorList().Add(44, U(" горелка 1"));                     // А
    manager.Device(2)->GetErrorList().Raise(93, U("COM3: от прибора нет данных"));  // В
    // Kept from before the moves: the later checks expect the very same texts under new numbers.
    const wxString a = alarm.GetDeviceText(0), v = alarm.GetDeviceText(2);
    ASSERT_TRUE(a.Contains(U("горелка 1")) && v.Contains(U("нет данных")));
    ASSERT_TRUE(manager.MoveDeviceUp(2));  // А В Б
    EXPECT_EQ(texts(), (std::vector<wxString>{a, v, ""}));
    ASSERT_TRUE(manager.MoveDeviceUp(1));  // В А Б
    EXPECT_EQ(texts(), (std::vector<wxString>{v, a, ""}));
    ASSERT_TRUE(manager.RemoveDevice(0));  // А Б
    EXPECT_EQ(texts(), (std::vector<wxString>{a, "", ""}));
    ASSERT_TRUE(manager.RemoveDevice(0));  // Б, without faults, is device 1 now
    EXPECT_FALSE(alarm.AnyFaults()) << alarm.FormatFaults(manager).utf8_string();
    // Gives the last device a fault, so that RemoveAllDevices has something to clear.
    manager.Device(0)->GetErrorList().AddCode(7);
    EXPECT_TRUE(manager.RemoveAllDevices());
    EXPECT_FALSE(alarm.AnyFaults());
}

TEST_F(DeviceListTest, ADeviceWithARunInHandIsNeverDeleted) {
    // A start window or a chromatogram window still points at such a device,
    // also when it was disconnected meanwhile.
    struct Case {
        const char* what;
        bool connected;
        std::function<void(CFakeChannel&)> busy;
    };
    // Recording needs a connected device to count, as disabled channels are left out there.
    // Waiting and holding a document must block the removal even without a connection.
    const Case cases[] = {
        {"records", true, [](CFakeChannel& c) { c.SetRecording(true); }},
        {"waits for its start", false, [](CFakeChannel& c) { c.SetWaiting(true); }},
        {"holds a chromatogram", false, [](CFakeChannel& c) { c.holdsDocument = true; }},
    };
    for (const Case& k : cases) {
        CFakeManager manager(&store);
        ThreeNamed(manager);
        if (k.connected) manager.Device(1)->MarkConnected();
        k.busy(*manager.Device(1)->Channel(3));
        EXPECT_FALSE(manager.RemoveDevice(1)) << k.what;
        // Both calls are all or nothing: with one busy device RemoveAllDevices removes none, and
        // the count stays 3.
        EXPECT_FALSE(manager.RemoveAllDevices()) << k.what;
        EXPECT_EQ(manager.GetDeviceCount(), 3) << k.what;
        // Index 2 lies behind the busy device, which therefore keeps index 1 for the lines below.
        EXPECT_TRUE(manager.RemoveDevice(2)) << k.what;  // the others may go
        // Clears the three states whichever the case has set, after which the same device may go.
        manager.Device(1)->Channel(3)->SetRecording(false);
        manager.Device(1)->Channel(3)->SetWaiting(false);
        manager.Device(1)->Channel(3)->holdsDocument = false;
        EXPECT_TRUE(manager.RemoveAllDevices()) << k.what;
    }
}

// A device that notes whether it was still listed, and at which position,
// when it was disconnected.
class CListedDevice : public CFakeDevice {
public:
    // The position is looked up before the base disconnects, so it shows the list as it is when
    // the manager makes the call.
    void Disconnect() override {
        int at = -1;
        for (int d = 0; d < GetManager()->GetDeviceCount(); ++d)
            if (GetManager()->GetDevice(d) == this) at = d;
        if (onDisconnect) onDisconnect(at);
        CFakeDevice::Disconnect();
    }
    // Too late to disconnect here: once this destructor has run, a call from the base would no
    // longer reach the override above. The manager has to have done it before.
    ~CListedDevice() override { EXPECT_FALSE(IsConnected()); }
    // The position of the device in the list when it is disconnected (-1: not listed).
    std::function<void(int)> onDisconnect;
};

// Creates CListedDevice for the demo kind and nothing for others, which makes the cast in Device
// hold.
class CListedManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        return kind == DeviceDemo ? std::make_unique<CListedDevice>() : nullptr;
    }
    CListedDevice* Device(int index) const { return dynamic_cast<CListedDevice*>(GetDevice(index)); }
};

TEST_F(DeviceListTest, AConnectedDeviceIsDisconnectedWhileStillListed) {
    CListedManager manager(&store);
    for (int i = 0; i < 3; ++i) manager.AddDevice(DeviceDemo);
    manager.Device(0)->MarkConnected();
    manager.Device(2)->MarkConnected();
    // Neither a position nor the -1 for "not listed", so it would show that Disconnect was never
    // called.
    int listedAt = -2;
    manager.Device(0)->onDisconnect = [&](int at) { listedAt = at; };
    ASSERT_TRUE(manager.RemoveDevice(0));  // its destructor sees it disconnected
    EXPECT_EQ(listedAt, 0);
    std::vector<int> atExit;
    // After the removal the former devices 1 and 2 stand at 0 and 1, and just the latter is
    // connected. The callbacks point to a local vector, which is safe because the devices are gone
    // before it is.
    for (int d = 0; d < 2; ++d) manager.Device(d)->onDisconnect = [&](int at) { atExit.push_back(at); };
    ASSERT_TRUE(manager.RemoveAllDevices());
    EXPECT_EQ(atExit, std::vector<int>{1});  // only the connected one, still listed
}

// Unlike SaveAndDeleteDevices this leaves the devices in place. The second manager loads while the
// first is still alive, so the order it sees comes from SaveDevices and not from a destructor.
TEST_F(DeviceListTest, SaveDevicesWritesTheListAndKeepsTheDevices) {
    CFakeManager manager(&store);
    ThreeNamed(manager);
    manager.MoveDeviceUp(2);
    ASSERT_TRUE(manager.SaveDevices());
    EXPECT_EQ(manager.GetDeviceCount(), 3);
    EXPECT_EQ(ReadDword(kTalveroKey, "ADCCount"), 3u);
    CFakeManager again(&store);
    again.Load();
    EXPECT_EQ(Names(again), (std::vector<wxString>{U("А"), U("В"), U("Б")}));
}

// Devices with their own threads keep running while the list is reordered
// and shortened on the GUI thread, and a driver's thread looks at the list
// under the manager's lock meanwhile (as the linked devices do).
TEST_F(DeviceListTest, ReorderingAndRemovingWhileDevicesRunTheirThreads) {
    // Declared before the manager, so it is still there when the manager and its devices go.
    CTestHost host;
    CADCManager manager(&store);
    std::vector<CDummy*> demos;
    for (int i = 0; i < 3; ++i) {
        auto* demo = dynamic_cast<CDummy*>(manager.AddDevice(DeviceDemo));
        ASSERT_NE(demo, nullptr);
        // Replaces the driver's own pause by 1 ms, so the generators pass often enough to meet the
        // changes.
        demo->SetSleeper([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        demos.push_back(demo);
    }
    host.Gui([&] {
        // An ASSERT in a lambda leaves just the lambda; a failed connection shows again in the
        // wait below.
        for (CDummy* demo : demos) ASSERT_EQ(demo->Connect(), ConnectOk);
    });
    // Every generator is under way before the list changes under it.
    for (CDummy* demo : demos) ASSERT_TRUE(WaitUntil([&] { return demo->GetPassCount() > 0; }));
    std::atomic<bool> stop{false};
    std::atomic<int> misplaced{0}, looks{0};
    std::thread linked([&] {
        while (!stop) {
            // The lock covers the whole walk. Position and index have to change together under it,
            // or a look in mid-move would count a device as misplaced.
            manager.Lock();
            for (int d = 0; d < manager.GetDeviceCount(); ++d)
                if (manager.GetDevice(d)->GetDeviceIndex() != d) ++misplaced;
            manager.Unlock();
            ++looks;
            std::this_thread::yield();
        }
    });
    host.Gui([&] {
        for (int k = 0; k < 100; ++k) {
            // Alternates between positions 1 and 2, so each of the three places is involved in the
            // swaps.
            EXPECT_TRUE(manager.MoveDeviceUp(1 + k % 2));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Removes a device whose generator is running, while the other thread goes on reading the
        // list.
        EXPECT_TRUE(manager.RemoveDevice(0));
        EXPECT_TRUE(manager.MoveDeviceDown(0));
    });
    while (looks < 10) std::this_thread::yield();
    // Set after at least ten looks, so a count of 0 misplaced cannot come from a thread that never
    // got to run.
    stop = true;
    linked.join();
    EXPECT_EQ(misplaced, 0);
    ASSERT_EQ(manager.GetDeviceCount(), 2);
    // The generators of the devices left go on at their new places.
    for (int d = 0; d < 2; ++d) {
        const CDummy* demo = dynamic_cast<CDummy*>(manager.GetDevice(d));
        // Taken after the changes, so the wait needs a new pass and not one from before.
        const int passes = demo->GetPassCount();
        EXPECT_TRUE(WaitUntil([&] { return demo->GetPassCount() > passes; })) << d;
    }
    // Done on the GUI thread, where the devices were connected, while the host still runs.
    host.Gui([&] { EXPECT_TRUE(manager.RemoveAllDevices()); });
}

}  // namespace
